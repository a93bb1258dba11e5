// Windows' manual proxy list and bypass list, as the settings hold them, and the list a
// configuration script answers with.
#include "platform/proxy.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

TEST(ManualProxy, TheListsEntryForHttpsIsUsedOutsideTheBypassList) {
  using platform::proxy_route;
  struct row {
    const char* url;
    const char* proxies;
    const char* bypass;
    proxy_route how;
    const char* server;
  };
  for (const row& r : {
           row{"https://dist.example/Installer/", "proxy:3128", "", proxy_route::server, "proxy:3128"},
           row{"https://dist.example/", "http=web:80;https=secure:8443;ftp=f:21", "", proxy_route::server,
               "secure:8443"},
           row{"https://dist.example/", "http=web:80", "", proxy_route::direct, ""},
           row{"https://dist.example/", "  HTTPS=secure:8443 ", "", proxy_route::server, "secure:8443"},
           row{"https://dist.example/", "", "", proxy_route::direct, ""},
           row{"https://dist.example/", "proxy:3128", "*.example", proxy_route::direct, ""},
           row{"https://DIST.example:443/", "proxy:3128", "other.org; dist.EXAMPLE", proxy_route::direct, ""},
           row{"https://dist.example:8443/", "proxy:3128", "dist.example:443", proxy_route::server, "proxy:3128"},
           row{"https://dist.example/", "proxy:3128", "https://dist.*", proxy_route::direct, ""},
           row{"https://dist.example/", "proxy:3128", "http://dist.*", proxy_route::server, "proxy:3128"},
           row{"https://intranet/", "proxy:3128", "<local>", proxy_route::direct, ""},
           row{"https://dist.example/", "proxy:3128", "<local>", proxy_route::server, "proxy:3128"},
           row{"https://10.1.2.3/", "proxy:3128", "10.*", proxy_route::direct, ""},
           row{"https://user@dist.example/", "proxy:3128", "dist.example", proxy_route::direct, ""},
       }) {
    const platform::proxy_setting setting = platform::manual_proxy_for(r.url, r.proxies, r.bypass);
    EXPECT_EQ(setting.how, r.how) << r.url << " " << r.proxies << " / " << r.bypass;
    EXPECT_EQ(setting.server, r.server) << r.url << " " << r.proxies << " / " << r.bypass;
  }
}

TEST(ScriptProxies, TheListIsKeptInOrderUpToItsFirstDirect) {
  using platform::proxy_route;
  using routes = std::vector<std::pair<proxy_route, std::string>>;
  const routes direct{{proxy_route::direct, ""}};
  struct row {
    const char* answer;
    routes expected;
  };
  for (const row& r : {
           row{"127.0.0.1:1;DIRECT", {{proxy_route::server, "127.0.0.1:1"}, {proxy_route::direct, ""}}},
           row{"PROXY a:3128; PROXY b:3128", {{proxy_route::server, "a:3128"}, {proxy_route::server, "b:3128"}}},
           row{"a:3128 direct b:3128", {{proxy_route::server, "a:3128"}, {proxy_route::direct, ""}}},
           row{"DIRECT; a:3128", direct},
           row{"http=web:80;https=secure:8443", {{proxy_route::server, "secure:8443"}}},
           row{"http=web:80", direct},
           row{"", direct},
       }) {
    routes got;
    for (const platform::proxy_setting& s : platform::script_proxies_for("https://dist.example/", r.answer))
      got.emplace_back(s.how, s.server);
    EXPECT_EQ(got, r.expected) << r.answer;
  }
}
