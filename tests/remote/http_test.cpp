#include "remote/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "remote/distribution.h"
#include "remote/endpoints.h"
#include "remote/provider.h"
#include "support/files.h"
#include "support/http_date.h"
#include "support/https_server.h"

namespace fs = std::filesystem;
using testing_support::HttpsServer;
using testing_support::read_file;

namespace {
class Http : public testing::Test {
 protected:
  void SetUp() override { server.use_as_endpoints(); }
  HttpsServer server;
};
}  // namespace

TEST_F(Http, GetFollowsRedirectsAndKeepsTheFinalHeaders) {
  server.redirect("/a", "/b", 301);
  server.redirect("/b", "/c", 302);
  server.serve("/c", 200, "body", {{"X-Thing", "final"}});
  const remote::response r = remote::get(server.url("/a"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "body");
  EXPECT_EQ(r.header("x-thing"), "final");
  EXPECT_EQ(r.header("Location"), std::nullopt);
}

TEST_F(Http, ErrorStatusesAreAnswersNotFailures) {
  server.serve("/missing", 404, "nope");
  server.serve("/broken", 500, "");
  EXPECT_EQ(remote::get(server.url("/missing")).status, 404);
  EXPECT_EQ(remote::get(server.url("/missing")).body, "nope");
  EXPECT_EQ(remote::get(server.url("/broken")).status, 500);
  EXPECT_EQ(remote::get_headers(server.url("/broken")).status, 500);
}

TEST_F(Http, FailedExchangesAreTransferErrors) {
  server.redirect("/loop", "/loop");
  HttpsServer rogue(/*trusted=*/false);
  rogue.serve("/", 200, "x");
  const std::string refused = "https://127.0.0.1:" + std::to_string(testing_support::closed_port()) + "/";
  for (const std::string& url : {server.url("/loop"), rogue.url("/"), refused, std::string("https://name.invalid/"),
                                 std::string("not an address")}) {
    EXPECT_THROW(remote::get(url), remote::transfer_error) << url;
    EXPECT_THROW(remote::get_headers(url), remote::transfer_error) << url;
    EXPECT_THROW(remote::download(url, "out.bin"), remote::transfer_error) << url;
  }
  EXPECT_FALSE(fs::exists("out.bin"));
}

TEST_F(Http, PlainHttpIsRefusedFirstOrAfterARedirect) {
  httplib::Server plain;
  plain.Get("/Euroscope.zip", [](const httplib::Request&, httplib::Response& res) { res.set_content("exe", "x/y"); });
  const int port = plain.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { plain.listen_after_bind(); });
  while (!plain.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string insecure = "http://127.0.0.1:" + std::to_string(port) + "/Euroscope.zip";
  server.redirect("/Installer/Euroscope.zip", insecure);
  for (const std::string& url : {insecure, server.url("/Installer/Euroscope.zip")}) {
    EXPECT_THROW(remote::get(url), remote::transfer_error) << url;
    EXPECT_THROW(remote::get_headers(url), remote::transfer_error) << url;
    EXPECT_THROW(remote::download(url, "out.zip"), remote::transfer_error) << url;
  }
  EXPECT_FALSE(fs::exists("out.zip"));
  plain.stop();
  serving.join();
}

TEST_F(Http, HeaderOnlyGetNeverReadsTheBody) {
  constexpr std::size_t size = 256u << 20;
  std::atomic<std::size_t> served{0};
  server.http().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Last-Modified", "Tue, 03 Dec 2024 14:05:09 GMT");
    res.set_content_provider(size, "application/zip", [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      static const std::string block(1 << 20, 'z');
      served = offset;
      return sink.write(block.data(), std::min(block.size(), size - offset));
    });
  });
  const remote::response r = remote::get_headers(server.url("/big"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("last-modified"), "Tue, 03 Dec 2024 14:05:09 GMT");
  EXPECT_TRUE(r.body.empty());
  EXPECT_LT(served.load(), size / 4);  // only what the socket buffers took before we hung up
}

TEST_F(Http, HeaderOnlyGetEndsWithTheHeadersNotAtTheBodysFirstByte) {
  // The body starts only once the test lets it, after the request has returned: a request that
  // waited for its first byte would run into its bound instead.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  server.http().Get("/slow", [released](const httplib::Request&, httplib::Response& res) {
    res.set_header("Last-Modified", "Tue, 03 Dec 2024 14:05:09 GMT");
    res.set_content_provider(1 << 20, "application/zip", [released](std::size_t, std::size_t, httplib::DataSink& sink) {
      released.wait_for(std::chrono::seconds(30));
      return sink.write("z", 1);
    });
  });
  const auto answer = remote::attempt([&] { return remote::get_headers(server.url("/slow"), {.total_seconds = 10}); });
  release->set_value();
  ASSERT_FALSE(answer.failure);
  EXPECT_EQ(answer.value->header("Last-Modified"), "Tue, 03 Dec 2024 14:05:09 GMT");
}

TEST_F(Http, DownloadStreamsToTheFileAndReportsProgress) {
  std::string payload(3 << 20, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
  server.serve("/Installer/Euroscope.zip", 200, payload, {}, "application/zip");
  testing_support::write_file("out.zip", "old content to be replaced, longer than nothing");
  std::uint64_t last_done = 0;
  std::optional<std::uint64_t> last_total;
  remote::download(server.url("/Installer/Euroscope.zip"), "out.zip", [&](std::uint64_t done, auto total) {
    EXPECT_GE(done, last_done);
    last_done = done;
    if (total) last_total = total;
  });
  EXPECT_EQ(read_file("out.zip"), payload);
  EXPECT_EQ(last_done, payload.size());
  EXPECT_EQ(last_total, payload.size());
}

TEST_F(Http, DownloadRefusesErrorStatusesAndShortBodies) {
  server.serve("/gone", 404, "not the archive");
  server.cut_short("/short", 100000, 4000);
  try {
    remote::download(server.url("/gone"), "a.zip");
    ADD_FAILURE() << "no error";
  } catch (const remote::status_error& e) {
    EXPECT_EQ(e.status, 404);
  }
  EXPECT_FALSE(fs::exists("a.zip"));  // nothing of an error answer is written
  EXPECT_THROW(remote::download(server.url("/short"), "b.zip"), remote::transfer_error);
}

TEST_F(Http, DownloadOfAnEmptyBodyStillReplacesTheFile) {
  server.serve("/empty", 200, "");
  testing_support::write_file("c.zip", "old");
  remote::download(server.url("/empty"), "c.zip");
  EXPECT_TRUE(fs::exists("c.zip"));
  EXPECT_EQ(fs::file_size("c.zip"), 0u);
}

TEST(LastModified, BecomesAClientVersionOnlyInTheHttpDateForm) {
  // A clock long after every date here: only the form is in question.
  const auto later = std::chrono::sys_days(std::chrono::year(2100) / 1 / 1);
  const auto version = [&](const char* value) { return remote::client_version_from_last_modified(value, later); };
  EXPECT_EQ(version("Tue, 03 Dec 2024 14:05:09 GMT"), "2024.12.03.14.05.09");
  EXPECT_EQ(version("Sun, 6 Jan 2030 4:5:9 GMT"), "2030.01.06.04.05.09");
  EXPECT_EQ(version("Thu, 29 Feb 2024 23:59:59 UTC"), "2024.02.29.23.59.59");
  for (const char* bad :
       {"", "Tue, 03 Dec 2024 14:05:09", "Tuesday, 03-Dec-24 14:05:09 GMT", "Tue Dec  3 14:05:09 2024",
        "2024-12-03T14:05:09Z", "Tue, 03 Dez 2024 14:05:09 GMT", "Tue, 32 Dec 2024 14:05:09 GMT",
        "Thu, 29 Feb 2023 10:00:00 GMT", "Tue, 03 Dec 2024 24:00:00 GMT", "Tue, 03 Dec 24 14:05:09 GMT",
        " Tue, 03 Dec 2024 14:05:09 GMT"})
    EXPECT_THROW(version(bad), std::runtime_error) << bad;
}

using testing_support::http_date;

TEST(LastModified, MoreThanADayAheadOfTheClockIsNotBelieved) {
  using namespace std::chrono;
  const sys_seconds now = sys_days(2024y / December / 3) + 14h;
  struct row {
    const char* value;
    bool believed;
  };
  for (const row& r : {row{"Tue, 03 Dec 2024 14:00:00 GMT", true}, row{"Wed, 04 Dec 2024 14:00:00 GMT", true},
                       row{"Wed, 04 Dec 2024 14:00:01 GMT", false}, row{"Thu, 05 Dec 2024 14:00:00 GMT", false},
                       row{"Fri, 31 Dec 9999 23:59:59 GMT", false}, row{"Mon, 01 Jan 1900 00:00:00 GMT", true}}) {
    if (r.believed)
      EXPECT_NO_THROW(remote::client_version_from_last_modified(r.value, now)) << r.value;
    else
      EXPECT_THROW(remote::client_version_from_last_modified(r.value, now), std::runtime_error) << r.value;
  }
}

TEST_F(Http, PublishedClientVersionNeedsAWellFormedLastModified) {
  server.serve("/Installer/Euroscope.zip", 200, "zip", {{"Last-Modified", "Mon, 02 Dec 2024 08:00:00 GMT"}});
  EXPECT_EQ(remote::published_client_version(), "2024.12.02.08.00.00");

  HttpsServer other;
  other.use_as_endpoints();
  other.serve("/Installer/Euroscope.zip", 404, "");
  try {
    remote::published_client_version();
    ADD_FAILURE() << "no error";
  } catch (const remote::transfer_error&) {
    ADD_FAILURE() << "a missing header is no transfer failure";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Last-Modified"), std::string::npos);
  }

  // Against this computer's clock: a day ahead is forgiven, more is not.
  for (const auto& [ahead, believed] :
       {std::pair{std::chrono::hours(23), true}, std::pair{std::chrono::hours(25), false}}) {
    HttpsServer dated;
    dated.use_as_endpoints();
    const std::string value = http_date(std::chrono::system_clock::now() + ahead);
    dated.serve("/Installer/Euroscope.zip", 200, "zip", {{"Last-Modified", value}});
    if (believed)
      EXPECT_NO_THROW(remote::published_client_version()) << value;
    else
      EXPECT_THROW(remote::published_client_version(), std::runtime_error) << value;
  }
}

TEST_F(Http, AMissingLastModifiedNamesTheErrorStatusItCameWith) {
  for (const auto& [status, named] : {std::pair{404, true}, std::pair{503, true}, std::pair{200, false}}) {
    HttpsServer answering;
    answering.use_as_endpoints();
    answering.serve("/Installer/Euroscope.zip", status, "");
    try {
      remote::published_client_version();
      ADD_FAILURE() << status << ": no error";
    } catch (const std::runtime_error& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("\"Last-Modified\""), std::string::npos) << text;
      EXPECT_EQ(text.find("status " + std::to_string(status)) != std::string::npos, named) << text;
    }
  }
}

TEST_F(Http, LastModifiedIsJudgedAgainstTheServersOwnDate) {
  using namespace std::chrono;
  const system_clock::time_point now = system_clock::now();
  struct row {
    const char* what;
    std::optional<std::string> date;
    system_clock::time_point modified;
    bool believed;
  };
  for (const row& r : {
           row{"this computer's clock days behind", http_date(now + 72h), now + 48h, true},
           row{"a day ahead of the server's date", http_date(now + 72h), now + 95h, true},
           row{"more than a day ahead of the server's date", http_date(now), now + 48h, false},
           row{"ahead of a server whose clock is slow", http_date(now - 120h), now - 72h, false},
           row{"no date: this computer's clock", std::nullopt, now + 48h, false},
           row{"a date of another form: this computer's clock", "tomorrow", now + 48h, false},
           row{"this computer's clock weeks behind", http_date(now + 24h * 21), now + 24h * 20, true},
           row{"server and date both years ahead", http_date(now + 24h * 365 * 3), now + 24h * 365 * 3 - 1h, false},
           row{"more than a month ahead of this computer's clock", http_date(now + 24h * 32), now + 24h * 31, false},
       }) {
    HttpsServer dated;
    dated.use_as_endpoints();
    httplib::Headers headers{{"Last-Modified", http_date(r.modified)}};
    if (r.date) headers.emplace("Date", *r.date);
    dated.serve("/Installer/Euroscope.zip", 200, "zip", headers);
    if (r.believed)
      EXPECT_NO_THROW(remote::published_client_version()) << r.what;
    else
      EXPECT_THROW(remote::published_client_version(), remote::date_ahead) << r.what;
  }
}

TEST_F(Http, ATransferBelowTheLowestSpeedFails) {
  // A byte every 100 ms: the connection lives, the transfer never gets anywhere. The server gives
  // up after 40 s, so without a lowest speed the transfer would complete.
  server.http().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= 400) {
        sink.done();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return sink.write("x", 1);
    });
  });
  const remote::limits window{.stall_seconds = 2};
  EXPECT_THROW(remote::get(server.url("/slow"), window), remote::transfer_error);
  EXPECT_THROW(remote::download(server.url("/slow"), "slow.bin", {}, window), remote::transfer_error);
}

TEST_F(Http, ProviderPageIsReadWithinItsStatusAndSizeLimitsAndDecodedByItsCharset) {
  server.serve("/provider/QKVT", 200, "<td>\xB5\xE1\xEB</td>", {}, "text/html; charset=ISO-8859-2");
  EXPECT_EQ(remote::fetch_provider_page(), "<td>ľáë</td>");

  // From 400 to 599 a status is a failed transfer; around those limits the body is read. A body
  // past the limit is refused as the page it cannot be, announced or not, unless its status
  // already makes the transfer a failure.
  enum class outcome { page, transfer_failure, other_error };
  struct row {
    int status;
    std::string content_type, body;
    outcome expected;
    bool chunked = false;
  };
  const std::string oversized(remote::max_page_bytes + 1, ' ');
  for (const row& r :
       {row{399, "text/html", "at 399", outcome::page}, row{400, "text/html", "", outcome::transfer_failure},
        row{404, "text/html", "", outcome::transfer_failure}, row{599, "text/html", "", outcome::transfer_failure},
        row{600, "text/html", "at 600", outcome::page},
        row{200, "text/html; charset=\"no-such-charset\"", "x", outcome::other_error},
        row{200, "text/html", oversized, outcome::other_error},
        row{200, "text/html", oversized, outcome::other_error, true},
        row{404, "text/html", oversized, outcome::transfer_failure, true},
        row{200, "text/html", std::string(remote::max_page_bytes, ' '), outcome::page, true}}) {
    HttpsServer other;
    other.use_as_endpoints();
    if (r.chunked) {
      other.http().Get("/provider/QKVT", [&r](const httplib::Request&, httplib::Response& res) {
        res.status = r.status;
        res.set_chunked_content_provider(r.content_type, [&r](std::size_t offset, httplib::DataSink& sink) {
          if (offset < r.body.size())
            sink.write(r.body.data() + offset, std::min<std::size_t>(64 << 10, r.body.size() - offset));
          else
            sink.done();
          return true;
        });
      });
    } else {
      other.serve("/provider/QKVT", r.status, r.body, {}, r.content_type);
    }
    const std::string name =
        std::to_string(r.status) + (r.chunked ? " chunked, " : ", ") + std::to_string(r.body.size()) + " bytes";
    switch (r.expected) {
      case outcome::page:
        EXPECT_EQ(remote::fetch_provider_page(), r.body) << name;
        break;
      case outcome::transfer_failure:
        EXPECT_THROW(remote::fetch_provider_page(), remote::transfer_error) << name;
        break;
      case outcome::other_error:
        try {
          remote::fetch_provider_page();
          ADD_FAILURE() << name << ": no error";
        } catch (const remote::transfer_error& e) {
          ADD_FAILURE() << name << ": a transfer failure: " << e.what();
        } catch (const std::runtime_error&) {
        }
        break;
    }
  }

  HttpsServer plain;
  plain.use_as_endpoints();
  plain.serve("/provider/QKVT", 200, "caf\xC3\xA9", {}, "text/html");
  EXPECT_EQ(remote::fetch_provider_page(), "café");  // no charset named: UTF-8
}

// The update check's two servers, each waiting before it answers, as far ones do.
class PublishedTogether : public testing::Test {
 protected:
  void SetUp() override {
    distribution.use_as_endpoints();
    remote::endpoints().PROVIDER_URL = provider.url("/provider/");
  }
  void answer_after(HttpsServer& server, const std::string& path, int status, const std::string& body,
                    const httplib::Headers& headers = {}) {
    server.http().Get(path, [=](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(wait);
      res.status = status;
      for (const auto& [name, value] : headers) res.set_header(name, value);
      res.set_content(body, "text/html");
    });
  }
  static constexpr std::chrono::milliseconds wait{1000};
  HttpsServer distribution, provider;
};

TEST_F(PublishedTogether, TheHeaderRequestAndThePageReachTheirServersAtOnce) {
  answer_after(distribution, "/Installer/Euroscope.zip", 200, "zip",
               {{"Last-Modified", "Tue, 03 Dec 2024 14:05:09 GMT"}});
  answer_after(provider, "/provider/QKVT", 200, "<p>page</p>");
  const remote::published_answers answers = remote::fetch_published();
  EXPECT_EQ(answers.client_version.get(), "2024.12.03.14.05.09");
  EXPECT_EQ(answers.provider_page.get(), "<p>page</p>");
  const auto header = distribution.arrivals(), page = provider.arrivals();
  ASSERT_EQ(header.size(), 1u);
  ASSERT_EQ(page.size(), 1u);
  // One after the other, the second would arrive a whole wait after the first.
  const auto apart = header[0].at > page[0].at ? header[0].at - page[0].at : page[0].at - header[0].at;
  EXPECT_LT(apart, wait / 2);
}

TEST_F(PublishedTogether, EachAnswerFailsOnItsOwn) {
  // The page fails, the version stands.
  answer_after(distribution, "/Installer/Euroscope.zip", 200, "zip",
               {{"Last-Modified", "Tue, 03 Dec 2024 14:05:09 GMT"}});
  answer_after(provider, "/provider/QKVT", 404, "gone");
  remote::published_answers answers = remote::fetch_published();
  EXPECT_EQ(answers.client_version.get(), "2024.12.03.14.05.09");
  EXPECT_THROW(answers.provider_page.get(), remote::transfer_error);

  // The header request fails, the page stands.
  HttpsServer other_provider;
  other_provider.serve("/provider/QKVT", 200, "<p>page</p>", {}, "text/html");
  remote::endpoints().URL = "https://127.0.0.1:" + std::to_string(testing_support::closed_port()) + "/Installer/";
  remote::endpoints().PROVIDER_URL = other_provider.url("/provider/");
  answers = remote::fetch_published();
  EXPECT_THROW(answers.client_version.get(), remote::transfer_error);
  EXPECT_EQ(answers.provider_page.get(), "<p>page</p>");
}
