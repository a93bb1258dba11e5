// Per-user protection of secret settings. The blob is opaque; only the same user on the same
// machine (Windows: DPAPI; Linux: a per-user key file) can turn it back into the clear text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Short name of the scheme this platform protects with; stored in front of every protected value
// so that a value protected elsewhere is recognised as protected, not taken as a clear text.
std::string_view secret_scheme();

// Every scheme any build of the launcher writes.
inline constexpr std::string_view known_secret_schemes[] = {"dpapi", "sodium"};

// Throws std::runtime_error when the platform refuses.
std::string protect_secret(std::string_view clear);

// nullopt when the blob cannot be opened by this user (another account, another machine, damage).
std::optional<std::string> unprotect_secret(std::string_view blob);

}  // namespace platform
