// Dotted versions and AIRAC-version keys, and how each kind is ordered.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace core {

// "1.2.10" -> {1, 2, 10}. Every piece must be a decimal number; anything else throws
// std::invalid_argument naming the text.
std::vector<std::uint64_t> version_tuple(std::string_view dotted);

// Dotted versions compare number by number; a version that begins a longer one is the smaller.
bool version_less(std::string_view a, std::string_view b);

// AIRAC-version keys compare as plain text, character code by character code.
inline bool airac_key_less(std::string_view a, std::string_view b) { return a < b; }

}  // namespace core
