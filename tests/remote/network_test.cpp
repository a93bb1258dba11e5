// How the launcher's exchanges meet a hostile or unreachable network: every exchange bounded in
// time, failures said in plain words, downloads never written through a link, the proxy followed.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "remote/distribution.h"
#include "remote/endpoints.h"
#include "remote/http.h"
#include "remote/probe.h"
#include "remote/provider.h"
#include "support/connect_proxy.h"
#include "support/endless_redirect.h"
#include "support/files.h"
#include "support/https_server.h"

namespace fs = std::filesystem;
using testing_support::HttpsServer;
using testing_support::read_file;
using testing_support::write_file;

namespace {

class Network : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      ::unsetenv(variable);
    server.use_as_endpoints();
  }
  HttpsServer server;
};

// The message of the transfer_error `run` throws; empty when it throws none.
template <typename F>
std::string transfer_failure(F run) {
  try {
    run();
  } catch (const remote::transfer_error& e) {
    return e.what();
  }
  return {};
}

}  // namespace

TEST_F(Network, AnEndlessRedirectBodyEndsTheProbeAndTheVersionNoteWithinTheirBound) {
  testing_support::serve_endless_redirect(server, "/");
  testing_support::serve_endless_redirect(server, "/Installer/installerversion.txt");
  server.serve("/elsewhere", 200, "1.0.0.0\n");
  EXPECT_FALSE(remote::check_internet(remote::endpoints().probe_url));
  const std::string failure = transfer_failure([] { remote::published_installer_version(); });
  EXPECT_TRUE(failure.starts_with("The connection timed out or was too slow")) << failure;
}

TEST_F(Network, RedirectsEndAfterAHandful) {
  for (int i = 0; i < 6; ++i) server.redirect("/r" + std::to_string(i), "/r" + std::to_string(i + 1));
  server.serve("/r6", 200, "end");
  // Five redirects are followed, a sixth is not.
  EXPECT_EQ(remote::get(server.url("/r1")).body, "end");
  const std::string failure = transfer_failure([&] { remote::get(server.url("/r0")); });
  EXPECT_TRUE(failure.starts_with("The server redirected too often")) << failure;
}

TEST_F(Network, EachFailureBeginsWithItsCauseInPlainWordsThenLibcurlsOwnText) {
  HttpsServer untrusted(/*trusted=*/false);
  untrusted.serve("/", 200, "x");
  testing_support::SilentServer silent;
  server.cut_short("/short", 100000, 4000);
  struct row {
    std::string url;
    std::string cause;
  };
  for (const row& r : {
           row{"https://127.0.0.1:" + std::to_string(testing_support::closed_port()) + "/",
               "No network, or the server does not answer"},
           row{"https://name.invalid/", "The server's name could not be found"},
           row{untrusted.url("/"),
               "The server's certificate is not trusted (security software that inspects HTTPS connections"},
           row{silent.url("/"), "The connection timed out or was too slow"},
           row{server.url("/short"), "The connection broke off"},
       }) {
    const std::string failure =
        transfer_failure([&] { remote::download(r.url, "out.bin", {}, remote::limits{.connect_seconds = 2}); });
    EXPECT_TRUE(failure.starts_with(r.cause)) << failure;
    EXPECT_NE(failure.find("(GET " + r.url + ": "), std::string::npos) << failure;
    EXPECT_GT(failure.size(), failure.find("(GET " + r.url + ": ") + r.url.size() + 8) << "no text of libcurl's";
  }
  EXPECT_FALSE(fs::exists("out.bin"));
}

TEST_F(Network, AProxyOutOfReachIsNamedUnlessTheAddressBypassesIt) {
  const std::string closed = "127.0.0.1:" + std::to_string(testing_support::closed_port());
  ::setenv("https_proxy", ("http://" + closed).c_str(), 1);
  const std::string unreachable = "https://127.0.0.1:" + std::to_string(testing_support::closed_port()) + "/";
  std::string failure = transfer_failure([&] { remote::get(unreachable); });
  EXPECT_TRUE(failure.starts_with("No connection to the proxy http://" + closed + ": ")) << failure;
  ::setenv("no_proxy", "localhost, 127.0.0.1", 1);
  failure = transfer_failure([&] { remote::get(unreachable); });
  EXPECT_TRUE(failure.starts_with("No network, or the server does not answer")) << failure;
}

TEST(PlainCause, EveryLibcurlFailureHasItsWords) {
  struct row {
    int code;
    long proxy_status;
    const char* proxy;
    const char* words;
  };
  for (const row& r : {
           row{CURLE_COULDNT_CONNECT, 0, "", "No network, or the server does not answer"},
           row{CURLE_COULDNT_CONNECT, 0, "proxy.school:3128",
               "No connection to the proxy proxy.school:3128: no network, or the proxy does not answer"},
           row{CURLE_COULDNT_RESOLVE_HOST, 0, "",
               "The server's name could not be found: no network, or no name server answers"},
           row{CURLE_COULDNT_RESOLVE_PROXY, 0, "proxy.school:3128",
               "The proxy proxy.school:3128 could not be found by its name"},
           row{CURLE_RECV_ERROR, 407, "proxy.school:3128",
               "The proxy proxy.school:3128 asked for a login, which the launcher does not give"},
           row{CURLE_RECV_ERROR, 403, "proxy.school:3128",
               "The proxy proxy.school:3128 refused the connection (status 403)"},
           row{CURLE_PROXY, 0, "proxy.school:3128", "The proxy proxy.school:3128 refused the connection"},
           row{CURLE_PEER_FAILED_VERIFICATION, 0, "",
               "The server's certificate is not trusted (security software that inspects HTTPS connections, an "
               "antivirus or a company firewall, may cause this)"},
           row{CURLE_SSL_CONNECT_ERROR, 0, "",
               "The secure connection to the server failed (security software that inspects HTTPS connections, an "
               "antivirus or a company firewall, may cause this)"},
           row{CURLE_OPERATION_TIMEDOUT, 0, "", "The connection timed out or was too slow"},
           row{CURLE_RECV_ERROR, 0, "", "The connection broke off"},
           row{CURLE_GOT_NOTHING, 0, "", "The connection broke off"},
           row{CURLE_TOO_MANY_REDIRECTS, 0, "", "The server redirected too often"},
           row{CURLE_UNSUPPORTED_PROTOCOL, 0, "", "The address, or one the server redirected to, is not HTTPS"},
           row{CURLE_OUT_OF_MEMORY, 0, "", "The transfer failed"},
       })
    EXPECT_EQ(remote::plain_cause(r.code, r.proxy_status, r.proxy), r.words) << r.code;
}

TEST(SslOptions, RevocationIsBestEffortWithSchannelOnly) {
  EXPECT_EQ(remote::ssl_options_for("Schannel"), CURLSSLOPT_REVOKE_BEST_EFFORT);
  EXPECT_EQ(remote::ssl_options_for("OpenSSL/3.0.19"), 0);
  EXPECT_EQ(remote::ssl_options_for(""), 0);
}

TEST_F(Network, ADownloadReplacesALinkAtItsNameAndNeverWritesItsTarget) {
  server.serve("/Installer/Euroscope.zip", 200, "new archive");
  server.cut_short("/short", 100000, 4000);
  write_file("elsewhere/symlinked.txt", "the user's file");
  write_file("elsewhere/hardlinked.txt", "another file of the user's");
  fs::create_directories("temp");
  fs::create_symlink(fs::absolute("elsewhere/symlinked.txt"), "temp/a.zip");
  fs::create_hard_link("elsewhere/hardlinked.txt", "temp/b.zip");

  // A failed download leaves the link as it is, and nothing beside it.
  EXPECT_THROW(remote::download(server.url("/short"), "temp/a.zip"), remote::transfer_error);
  EXPECT_TRUE(fs::is_symlink("temp/a.zip"));
  EXPECT_EQ(testing_support::files_below("temp"), (std::vector<std::string>{"a.zip", "b.zip"}));

  for (const char* name : {"temp/a.zip", "temp/b.zip"}) {
    remote::download(server.url("/Installer/Euroscope.zip"), name);
    EXPECT_FALSE(fs::is_symlink(name));
    EXPECT_EQ(read_file(name), "new archive");
  }
  EXPECT_EQ(read_file("elsewhere/symlinked.txt"), "the user's file");
  EXPECT_EQ(read_file("elsewhere/hardlinked.txt"), "another file of the user's");
  EXPECT_EQ(testing_support::files_below("temp"), (std::vector<std::string>{"a.zip", "b.zip"}));
}

TEST_F(Network, EveryRequestGoesThroughTheProxyOfTheEnvironmentUnlessBypassed) {
  server.serve("/", 200, "");
  server.serve("/Installer/installerversion.txt", 200, "1.0.0.0\n");
  server.serve("/Installer/Euroscope.zip", 200, "archive", {{"Last-Modified", "Tue, 03 Dec 2024 14:05:09 GMT"}});
  server.serve("/provider/QKVT", 200, "<html><body></body></html>", {}, "text/html");
  const std::string tunnel = "127.0.0.1:" + std::to_string(server.port());
  const auto every_request = [] {
    EXPECT_TRUE(remote::check_internet(remote::endpoints().probe_url));
    EXPECT_EQ(remote::published_installer_version(), "1.0.0.0");
    EXPECT_EQ(remote::published_client_version(), "2024.12.03.14.05.09");
    remote::download(remote::endpoints().URL + "Euroscope.zip", "client.zip");
    remote::fetch_provider_page();
  };

  // Requests to the same server share a connection where they can: every connection the server
  // sees is then one of the proxy's tunnels.
  testing_support::ConnectProxy proxy;
  ::setenv("https_proxy", proxy.address().c_str(), 1);
  every_request();
  EXPECT_EQ(server.requests, 5);
  const std::size_t tunnels = proxy.tunnels().size();
  EXPECT_GE(tunnels, 1u);
  EXPECT_EQ(proxy.tunnels(), std::vector<std::string>(tunnels, tunnel));
  EXPECT_EQ(server.connections(), tunnels);

  ::setenv("no_proxy", "127.0.0.1", 1);
  every_request();
  EXPECT_EQ(server.requests, 10);
  EXPECT_EQ(proxy.tunnels().size(), tunnels);  // no more
}

TEST_F(Network, AProxyThatAsksForALoginIsNamed) {
  server.serve("/", 200, "x");
  testing_support::ConnectProxy proxy(/*login_required=*/true);
  const std::string with_login = "http://jana:secret@127.0.0.1:" + std::to_string(proxy.port());
  ::setenv("https_proxy", with_login.c_str(), 1);
  const std::string failure = transfer_failure([&] { remote::get(server.url("/")); });
  EXPECT_TRUE(failure.starts_with("The proxy http://127.0.0.1:" + std::to_string(proxy.port()) +
                                  " asked for a login, which the launcher does not give"))
      << failure;
  EXPECT_EQ(failure.find("secret"), std::string::npos);
  EXPECT_EQ(proxy.tunnels().size(), 1u);
}
