// Server-supplied texts: dated headers and dotted versions are parsed or refused, never crash.
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "core/versions.h"
#include "remote/distribution.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)remote::client_version_from_last_modified(text);
  } catch (const std::runtime_error&) {
  }
  try {
    (void)core::version_less(text, "1.2.3");
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
