// At start-up: tell the user, in a small notice, when a newer launcher is published.
#pragma once

#include <future>
#include <optional>
#include <string>
#include <string_view>

namespace install {

// The launcher's own four-part version from the executable at core::exe_path(); nullopt when the
// file is missing or carries no version.
std::optional<std::string> own_version();

// Whether the own version is older than the published one, both dotted versions. Throws
// std::invalid_argument when either is not one.
bool installer_outdated(std::string_view own, std::string_view published);

// Compares the own version with the published one (nullopt: fetching it failed) and shows the
// notice when the own one is older. Never fails towards its caller, and says nothing when
// anything goes wrong.
void installercheck(const std::optional<std::string>& published);

// The same, fetching the published version first.
void installercheck();

// Fetches the published version on a worker thread, so that start-up can wait for it and for the
// connectivity probe at the same time. Never fails: a failed fetch gives nullopt.
std::future<std::optional<std::string>> prefetch_installer_version();

}  // namespace install
