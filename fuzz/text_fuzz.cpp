// Server-supplied texts: dated headers and dotted versions are parsed or refused, never crash, and
// quoted into a message they come out as one bounded line of UTF-8.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/quote.h"
#include "core/versions.h"
#include "remote/distribution.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)remote::client_version_from_last_modified(text, std::chrono::system_clock::now());
  } catch (const std::runtime_error&) {
  }
  try {
    (void)core::version_less(text, "1.2.3");
  } catch (const std::invalid_argument&) {
  }
  const std::string shown = core::quoted(text);
  // 100 characters of at most 4 bytes or escapes of 6 ("\u009b"), the quotes and the cut mark.
  if (shown.size() > 100 * 6 + 2 + 3) std::abort();
  for (const char c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  return 0;
}
