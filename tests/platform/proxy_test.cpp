// Windows' manual proxy list and bypass list, as the settings hold them.
#include "platform/proxy.h"

#include <gtest/gtest.h>

#include <string>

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
