// A small HTTP/1.1 server on 127.0.0.1 for the download tests: it serves files
// and scripted replies (errors, slow or cut-short bodies, redirects) and
// records every request. Loopback only, a free port chosen by the operating system,
// one thread per connection, every reply closes its connection. Where the
// tests are built with OpenSSL (Linux), it also serves HTTPS with a
// certificate the test makes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quellix::testing {

// One reply. `serve_file` replies with the path's file (set_file, or under the
// root folder): 200 with Last-Modified, or 304 when the request's
// If-Modified-Since is not older than the file.
struct Reply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool serve_file = false;
  // Content-Length announced; when larger than the body, the connection is
  // closed after the body (a transfer cut short). npos: the body's size.
  std::size_t declared_length = std::string::npos;
  int delay_ms = 0;  // before anything is sent
  // No Content-Length: the body ends where the connection is closed.
  bool no_length = false;
};

struct SeenRequest {
  std::chrono::steady_clock::time_point when;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
};

class TestServer {
 public:
  // Serves files from `root` (URL path "/a/b" is root/a/b) when no script or
  // set file matches; an empty root serves nothing else (404).
  explicit TestServer(std::filesystem::path root = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Binds 127.0.0.1 on a free port and starts serving. False with `error` set.
  bool start(std::string& error);
  // The same over TLS, with the certificate (chain) and key of these PEM
  // files. False with `error` set, always where the tests have no OpenSSL.
  bool start_tls(const std::string& cert_file, const std::string& key_file, std::string& error);
  // True where start_tls can work.
  static bool tls_available();
  void stop();

  int port() const { return port_; }
  std::string base_url() const {
    return (tls_ != nullptr ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
  }

  // The file at URL `path`, last modified at `modified` (seconds since 1970 UTC).
  void set_file(const std::string& path, std::string bytes, std::time_t modified);
  // Replies for `path` in order; the last one repeats.
  void script(const std::string& path, std::vector<Reply> replies);
  // The requests that came for `path`, in order.
  std::vector<SeenRequest> requests(const std::string& path) const;

 private:
  void accept_loop();
  void handle(std::intptr_t socket);
  Reply reply_for(const SeenRequest& request);

  std::filesystem::path root_;
  void* tls_ = nullptr;  // the OpenSSL context when serving HTTPS
  std::intptr_t listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::map<std::string, std::pair<std::string, std::time_t>> files_;
  std::map<std::string, std::vector<Reply>> scripts_;
  std::map<std::string, std::vector<SeenRequest>> seen_;
};

}  // namespace quellix::testing
