// Windows' proxy settings, as the user's Internet settings store them, read through WinHTTP.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/proxy.h"

namespace {

constexpr wchar_t internet_settings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr wchar_t connections[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// What Settings > Network > Proxy writes: the values of "Internet Settings" and the binary
// "DefaultConnectionSettings" (version, counter, flags, then the proxy list, the bypass list and the
// script's address, each as a length and its bytes) that WinHTTP reads. Restored when it ends: the
// test prefix serves every test.
class ProxySettings {
 public:
  ProxySettings(const std::string& proxies, const std::string& bypass, const std::string& script = {}) {
    RegCreateKeyExW(HKEY_CURRENT_USER, connections, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &connections_, nullptr);
    RegCreateKeyExW(HKEY_CURRENT_USER, internet_settings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &settings_, nullptr);
    DWORD flags = 1;  // direct
    if (!proxies.empty()) flags |= 2;
    if (!script.empty()) flags |= 4;
    std::vector<BYTE> blob;
    const auto add_dword = [&blob](DWORD value) {
      for (int i = 0; i < 4; ++i) blob.push_back(static_cast<BYTE>(value >> (8 * i)));
    };
    const auto add_text = [&](const std::string& text) {
      add_dword(static_cast<DWORD>(text.size()));
      blob.insert(blob.end(), text.begin(), text.end());
    };
    add_dword(0x46);
    add_dword(1);
    add_dword(flags);
    add_text(proxies);
    add_text(bypass);
    add_text(script);
    blob.resize(blob.size() + 32, 0);
    EXPECT_EQ(RegSetValueExW(connections_, L"DefaultConnectionSettings", 0, REG_BINARY, blob.data(),
                             static_cast<DWORD>(blob.size())),
              ERROR_SUCCESS);
    const DWORD enable = proxies.empty() ? 0 : 1;
    RegSetValueExW(settings_, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
    set_text(L"ProxyServer", proxies);
    set_text(L"ProxyOverride", bypass);
    if (!script.empty()) set_text(L"AutoConfigURL", script);
  }
  ~ProxySettings() {
    RegDeleteValueW(connections_, L"DefaultConnectionSettings");
    for (const wchar_t* name : {L"ProxyEnable", L"ProxyServer", L"ProxyOverride", L"AutoConfigURL"})
      RegDeleteValueW(settings_, name);
    RegCloseKey(connections_);
    RegCloseKey(settings_);
  }

 private:
  void set_text(const wchar_t* name, const std::string& text) {
    const std::wstring wide(text.begin(), text.end());
    RegSetValueExW(settings_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  }
  HKEY connections_ = nullptr, settings_ = nullptr;
};

TEST(ProxyContract, TheManualProxyOfTheUsersSettingsIsUsedOutsideItsBypassList) {
  for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) _putenv_s(variable, "");
  const std::string url = "https://127.0.0.1:8443/Installer/Euroscope.zip";
  struct row {
    const char* proxies;
    const char* bypass;
    platform::proxy_route how;
    const char* server;
  };
  for (const row& r : {
           row{"127.0.0.1:3128", "", platform::proxy_route::server, "127.0.0.1:3128"},
           row{"127.0.0.1:3128", "<local>;127.0.0.*", platform::proxy_route::direct, ""},
           row{"http=127.0.0.1:80;https=127.0.0.1:3129", "", platform::proxy_route::server, "127.0.0.1:3129"},
           row{"", "", platform::proxy_route::direct, ""},
       }) {
    SCOPED_TRACE(std::string(r.proxies) + " / " + r.bypass);
    const ProxySettings settings(r.proxies, r.bypass);
    const platform::proxy_setting setting = platform::proxy_for(url);
    EXPECT_EQ(setting.how, r.how);
    EXPECT_EQ(setting.server, r.server);
  }
}

TEST(ProxyContract, AnEnvironmentVariableWinsOverTheUsersSettings) {
  const ProxySettings settings("127.0.0.1:3128", "");
  _putenv_s("https_proxy", "http://127.0.0.1:9999");
  EXPECT_EQ(platform::proxy_for("https://127.0.0.1:8443/").how, platform::proxy_route::environment);
}

}  // namespace
