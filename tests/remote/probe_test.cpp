#include "remote/probe.h"

#include <gtest/gtest.h>

#include "support/https_server.h"

using testing_support::HttpsServer;

TEST(Probe, AnyAnswerMeansOnline) {
  HttpsServer server;
  server.use_as_endpoints();
  server.serve("/ok", 200, "hello");
  server.serve("/missing", 404, "");
  server.serve("/broken", 500, "");
  // The redirect ends at a 404, so following it must still count as an answer.
  server.redirect("/moved", "/missing");
  for (const char* path : {"/ok", "/missing", "/broken", "/moved"})
    EXPECT_TRUE(remote::check_internet(server.url(path))) << path;
}

TEST(Probe, NoAnswerMeansOffline) {
  HttpsServer server;
  server.use_as_endpoints();  // trusts the test CA, not the rogue one
  HttpsServer rogue(/*trusted=*/false);
  rogue.serve("/", 200, "");
  testing_support::SilentServer silent;
  const std::string refused = "https://127.0.0.1:" + std::to_string(testing_support::closed_port()) + "/";
  for (const std::string& url : {silent.url(), refused, std::string("https://name.invalid/"), rogue.url("/")})
    EXPECT_FALSE(remote::check_internet(url)) << url;
}
