#include "platform/proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/windows/text.h"

namespace platform {

namespace {

// A configuration script or automatic detection may wait on the network; a start-up must not.
constexpr auto auto_lookup_bound = std::chrono::seconds(5);

struct ie_config {
  bool auto_detect = false;
  std::wstring script, proxies, bypass;
};

std::optional<ie_config> read_ie_config() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG raw{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&raw)) return std::nullopt;
  ie_config config;
  config.auto_detect = raw.fAutoDetect;
  for (auto [from, to] : {std::pair{raw.lpszAutoConfigUrl, &config.script}, std::pair{raw.lpszProxy, &config.proxies},
                          std::pair{raw.lpszProxyBypass, &config.bypass}})
    if (from) {
      *to = from;
      GlobalFree(from);
    }
  return config;
}

// What automatic detection or the script says for `url`; nullopt where it gives no answer.
std::optional<proxy_setting> ask_winhttp(const std::wstring& url, const ie_config& config) {
  HINTERNET session =
      WinHttpOpen(L"QKVT-Launcher", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return std::nullopt;
  const int bound = static_cast<int>(std::chrono::milliseconds(auto_lookup_bound).count());
  WinHttpSetTimeouts(session, bound, bound, bound, bound);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (config.auto_detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (!config.script.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = config.script.c_str();
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  std::optional<proxy_setting> answer;
  if (WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy)
      answer = manual_proxy_for(win::narrow(url), win::narrow(info.lpszProxy), "");
    else
      answer = proxy_setting{proxy_route::direct, {}};
  }
  if (info.lpszProxy) GlobalFree(info.lpszProxy);
  if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
  WinHttpCloseHandle(session);
  return answer;
}

// ask_winhttp within auto_lookup_bound: a lookup that takes longer is left to finish on its own.
std::optional<proxy_setting> ask_winhttp_bounded(const std::wstring& url, const ie_config& config) {
  struct shared {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::optional<proxy_setting> answer;
  };
  auto state = std::make_shared<shared>();
  try {
    std::thread([state, url, config] {
      std::optional<proxy_setting> answer = ask_winhttp(url, config);
      const std::lock_guard<std::mutex> hold(state->lock);
      state->answer = std::move(answer);
      state->finished = true;
      state->done.notify_all();
    }).detach();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::unique_lock<std::mutex> hold(state->lock);
  if (!state->done.wait_for(hold, auto_lookup_bound + std::chrono::seconds(1), [&] { return state->finished; }))
    return std::nullopt;
  return state->answer;
}

}  // namespace

proxy_setting proxy_for(const std::string& url) {
  try {
    // The environment variables win, as libcurl's convention is; libcurl reads them itself.
    for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      if (const char* value = std::getenv(variable); value && *value) return {};
    const std::optional<ie_config> config = read_ie_config();
    if (!config) return {proxy_route::direct, {}};
    if (config->auto_detect || !config->script.empty()) {
      // One lookup per server and run, its failure included: a script is fetched and run,
      // detection asks the network.
      static std::mutex cache_lock;
      static std::map<std::string, std::optional<proxy_setting>> cache;
      const std::string key = url.substr(0, url.find('/', url.find("://") + 3));
      std::optional<proxy_setting> answer;
      std::unique_lock<std::mutex> hold(cache_lock);
      if (const auto found = cache.find(key); found != cache.end()) {
        answer = found->second;
      } else {
        hold.unlock();
        answer = ask_winhttp_bounded(win::widen(url), *config);
        hold.lock();
        cache[key] = answer;
      }
      if (answer) return *answer;
    }
    // No automatic answer: the manual proxy where one is set, otherwise direct.
    return manual_proxy_for(url, win::narrow(config->proxies), win::narrow(config->bypass));
  } catch (const std::exception&) {
    return {proxy_route::direct, {}};
  }
}

}  // namespace platform
