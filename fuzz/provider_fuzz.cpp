// Any text as the provider's package page, parsed by libxml2's HTML parser: the key extraction
// either refuses it with an error of one line or gives a key of an AIRAC part, "-" and a version
// part of at least four characters. Deep nesting, broken markup and bytes that are not UTF-8
// included.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "remote/provider.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  try {
    const auto key = remote::airac_key_from_page(page);
    if (!key) return 0;
    // Either part may hold a "-" of its own, so the separator is somewhere before the last four.
    if (key->size() < 5 || key->find('-') > key->size() - 5) std::abort();
  } catch (const std::runtime_error& e) {
    // Cell texts are quoted into the error: they must not bring control characters with them.
    for (const char c : std::string(e.what()))
      if (static_cast<unsigned char>(c) < 0x20) std::abort();
  }
  return 0;
}
