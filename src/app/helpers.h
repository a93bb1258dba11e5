// Small helpers that every part of the launcher shares.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// Creates, where missing and in this order: temp, Customfiles, Customfiles/{FIR} and its five
// subfolders. Existing folders and their contents are left alone. Throws when one cannot be made.
void ensure_skeleton();

// "1.2.10" -> {1, 2, 10}. Every piece must be a decimal number; anything else throws
// std::invalid_argument naming the text.
std::vector<std::uint64_t> version_tuple(std::string_view dotted);

// Dotted versions compare number by number; a version that begins a longer one is the smaller.
bool version_less(std::string_view a, std::string_view b);

// AIRAC-version keys compare as plain text, character code by character code.
inline bool airac_key_less(std::string_view a, std::string_view b) { return a < b; }

// Runs one button action. A failure ends the action only: it is written to the error stream
// and the windows stay usable.
void run_action(const std::function<void()>& action);

}  // namespace app
