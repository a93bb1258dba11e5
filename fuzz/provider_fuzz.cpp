// Any text as the provider's package page: the key extraction either refuses it with an error or
// gives a key of an AIRAC part, "-" and a version part of at least four characters.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "remote/provider.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  try {
    const auto key = remote::airac_key_from_page(page);
    if (!key) return 0;
    // Either part may hold a "-" of its own, so the separator is somewhere before the last four.
    if (key->size() < 5 || key->find('-') > key->size() - 5) std::abort();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
