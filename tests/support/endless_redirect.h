// A redirect whose chunked body never ends, a KiB every quarter second: every byte-rate rule holds,
// and libcurl reads a redirect's body outside the body's own bound.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "support/https_server.h"

namespace testing_support {

inline void serve_endless_redirect(HttpsServer& server, const std::string& path) {
  server.http().Get(path, [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/elsewhere");
    res.set_chunked_content_provider("text/html", [](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= (std::size_t(8) << 20)) {  // the server's own end, long after any bound
        sink.done();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      static const std::string block(1024, 'r');
      return sink.write(block.data(), block.size());  // false once the client is gone
    });
  });
}

}  // namespace testing_support
