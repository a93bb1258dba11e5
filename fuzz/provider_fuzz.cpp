// Any text as the provider's package page: the key extraction either refuses it with an error or
// gives a key made as the package row's cells say, with no blank and no "/" in its AIRAC part.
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
    const std::size_t dash = key->rfind('-', key->size() >= 5 ? key->size() - 5 : 0);
    if (key->size() < 5 || dash == std::string::npos) std::abort();  // "-" and at least four characters
    for (std::size_t i = 0; i < dash; ++i)
      if ((*key)[i] == ' ' || (*key)[i] == '\t' || (*key)[i] == '/') std::abort();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
