/*
 * Serves HTTP on loopback with an acceptor thread that passes each connection to a worker thread.
 * The worker reads the request head, gets a reply from a script or a file, sends it and closes the
 * connection. The acceptor, the workers and the calling test share the scripts, files, recorded
 * requests and worker list under one mutex, and an atomic flag tells both kinds of thread to end.
 * The socket and any TLS context must be in place before the acceptor starts, and stopping joins
 * the acceptor before it collects the workers.
 */
#include "tests/wscfetch/test_server.hpp"

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "wscfetch/fetch_rules.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
using socket_t = SOCKET;
#define CLOSE_SOCKET closesocket
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using socket_t = int;
#define CLOSE_SOCKET ::close
#endif
#ifdef QUELLIX_TEST_TLS
#include <openssl/err.h>
#include <openssl/ssl.h>
#endif

namespace quellix::testing {
namespace {

std::string lower(std::string s) {
  for (char& c : s) {
    // ASCII letters are mapped by hand, so the locale has no say in how header names compare.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string trim(const std::string& s) {
  // The carriage return is in the set because getline splits at LF and leaves it on: " gzip\r"
  // becomes "gzip", and a lone "\r" becomes empty.
  const auto a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// One connection's bytes, over TLS when `ssl` is set.
struct Connection {
  socket_t s;
  // Held as void* so that the struct also compiles without the OpenSSL headers.
  void* ssl = nullptr;

  int receive(char* buf, int n) const {
#ifdef QUELLIX_TEST_TLS
    if (ssl != nullptr) return SSL_read(static_cast<SSL*>(ssl), buf, n);
#endif
    return ::recv(s, buf, n, 0);
  }
};

bool send_all(const Connection& c, const std::string& data) {
#ifdef QUELLIX_TEST_TLS
  if (c.ssl != nullptr) {
    // Empty data counts as sent without a call, because SSL_write does not define its result for
    // zero bytes.
    return data.empty() ||
           SSL_write(static_cast<SSL*>(c.ssl), data.data(), static_cast<int>(data.size())) > 0;
  }
#endif
  const socket_t s = c.s;
  std::size_t sent = 0;
  while (sent < data.size()) {
#ifdef MSG_NOSIGNAL
    const int flags = MSG_NOSIGNAL;  // a client that gave up must not end the tests
#else
    const int flags = 0;
#endif
    // send may take part of the data, so the loop goes on from the first unsent byte until all is
    // out or the connection fails.
    const int n = ::send(s, data.data() + sent, static_cast<int>(data.size() - sent), flags);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

}  // namespace

TestServer::TestServer(std::filesystem::path root) : root_(std::move(root)) {
#ifdef _WIN32
  // Winsock must be started before the first socket call; the destructor's WSACleanup balances
  // this one.
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
#endif
}

TestServer::~TestServer() {
  // Workers use the TLS context, so they are joined before it is freed.
  stop();
#ifdef QUELLIX_TEST_TLS
  if (tls_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
#endif
#ifdef _WIN32
  WSACleanup();
#endif
}

bool TestServer::start(std::string& error) {
  const socket_t s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // On Windows SOCKET is unsigned and INVALID_SOCKET has all bits set, so -1 cast to the type fits
  // both platforms.
  if (s == static_cast<socket_t>(-1)) {
    error = "socket() failed";
    return false;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the system for a free port; getsockname then writes the chosen one back into addr,
  // where port_ is read from.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 64) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    error = "cannot listen on 127.0.0.1";
    CLOSE_SOCKET(s);
    return false;
  }
  // Both members are set before the thread is created, since accept_loop reads listener_ without
  // the lock.
  listener_ = static_cast<std::intptr_t>(s);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
  return true;
}

bool TestServer::tls_available() {
#ifdef QUELLIX_TEST_TLS
  return true;
#else
  return false;
#endif
}

bool TestServer::start_tls(const std::string& cert_file, const std::string& key_file,
                           std::string& error) {
#ifdef QUELLIX_TEST_TLS
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    error = "the TLS server cannot use " + cert_file + " and " + key_file;
    if (ctx != nullptr) SSL_CTX_free(ctx);
    return false;
  }
  // Set before start, because handle looks at tls_ to decide on a handshake and base_url to choose
  // https. If start fails, the destructor still frees the context.
  tls_ = ctx;
  return start(error);
#else
  (void)cert_file;
  (void)key_file;
  error = "the tests were built without OpenSSL: no TLS server";
  return false;
#endif
}

void TestServer::stop() {
  // The first call does the work and later ones return at once, so the destructor may follow an
  // explicit stop. The flag is not reset.
  if (stopping_.exchange(true)) return;
  // With the acceptor gone, nobody selects on the listener when it is closed and no worker is
  // added after the swap.
  if (acceptor_.joinable()) acceptor_.join();
  if (listener_ != -1) CLOSE_SOCKET(static_cast<socket_t>(listener_));
  listener_ = -1;
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  // Joined outside the lock: a worker may still need mutex_ in reply_for, and holding it here
  // would deadlock.
  for (auto& w : workers) w.join();
}

void TestServer::set_file(const std::string& path, std::string bytes, std::time_t modified) {
  std::lock_guard lock(mutex_);
  files_[path] = {std::move(bytes), modified};
}

void TestServer::script(const std::string& path, std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  scripts_[path] = std::move(replies);
}

std::vector<SeenRequest> TestServer::requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = seen_.find(path);
  return it == seen_.end() ? std::vector<SeenRequest>{} : it->second;
}

void TestServer::accept_loop() {
  const socket_t ls = static_cast<socket_t>(listener_);
  while (!stopping_) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(ls, &set);
    // The 50 ms limit lets the loop notice stopping_ without a client. Set and timeout are rebuilt
    // each turn because select may change both.
    timeval tv{0, 50000};
    if (::select(static_cast<int>(ls + 1), &set, nullptr, nullptr, &tv) <= 0) continue;
    const socket_t c = ::accept(ls, nullptr, nullptr);
    if (c == static_cast<socket_t>(-1)) continue;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, c] { handle(static_cast<std::intptr_t>(c)); });
  }
}

Reply TestServer::reply_for(const SeenRequest& request) {
  std::lock_guard lock(mutex_);
  auto& seen = seen_[request.path];
  seen.push_back(request);
  Reply reply;
  reply.status = 404;
  reply.body = "not found\n";
  if (const auto it = scripts_.find(request.path); it != scripts_.end() && !it->second.empty()) {
    // The count includes the current request: with two replies, requests 1, 2 and 3 get indexes 0,
    // 1 and 1. Requests made before script was called count too.
    reply = it->second[std::min(seen.size(), it->second.size()) - 1];
    if (!reply.serve_file) return reply;
  } else {
    reply.serve_file = true;
  }
  std::string bytes;
  std::time_t modified = 0;
  if (const auto f = files_.find(request.path); f != files_.end()) {
    bytes = f->second.first;
    modified = f->second.second;
  } else if (!root_.empty() && request.path.find("..") == std::string::npos) {
    // The leading slash is dropped because joining an absolute path would discard root_.
    const auto file = root_ / request.path.substr(1);
    std::ifstream in(file, std::ios::binary);
    if (!in) return Reply{404, "not found\n", {}, false, std::string::npos, reply.delay_ms};
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
    // Files from disk share one fixed time, so 304 answers do not depend on when they were
    // written.
    modified = 1700000000;
  } else {
    return Reply{404, "not found\n", {}, false, std::string::npos, reply.delay_ms};
  }
  // A scripted file reply keeps its delay, headers and length settings; status and body are
  // replaced below.
  Reply out = reply;
  out.serve_file = false;
  const auto ims = request.headers.find("if-modified-since");
  if (ims != request.headers.end()) {
    const std::optional<long long> since = wscfetch::parse_http_date(ims->second);
    // Equal times count as unchanged: for a file of 1000, a date of 1000 gives 304 and 999 gives
    // 200. A date that does not parse is ignored.
    if (since && *since >= modified) {
      out.status = 304;
      out.body.clear();
      return out;
    }
  }
  out.status = 200;
  out.body = std::move(bytes);
  out.headers.emplace_back("Last-Modified", wscfetch::http_date(modified));
  return out;
}

void TestServer::handle(std::intptr_t socket) {
  const socket_t s = static_cast<socket_t>(socket);
  Connection c{s};
#ifdef QUELLIX_TEST_TLS
  if (tls_ != nullptr) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(tls_));
    SSL_set_fd(ssl, static_cast<int>(s));
    // A client that refuses the certificate ends here: no request is seen.
    if (SSL_accept(ssl) != 1) {
      SSL_free(ssl);
      CLOSE_SOCKET(s);
      return;
    }
    c.ssl = ssl;
  }
#endif
  std::string data;
  char buf[4096];
  // The whole buffer is searched each time because the blank line may be split between two reads.
  // The size limit ends a head that has no blank line.
  while (data.find("\r\n\r\n") == std::string::npos && data.size() < 65536) {
    const int n = c.receive(buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  SeenRequest request;
  request.when = std::chrono::steady_clock::now();
  std::istringstream lines(data);
  std::string line;
  std::getline(lines, line);
  {
    std::istringstream first(line);
    std::string method;
    first >> method >> request.path;
  }
  while (std::getline(lines, line) && trim(line) != "") {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    request.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
  }
  const Reply reply = reply_for(request);
  // Waiting in 20 ms steps lets stop cut a long delay short; a delay of 50 becomes three steps, 60
  // ms.
  for (int waited = 0; waited < reply.delay_ms && !stopping_; waited += 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!stopping_) {
    const std::size_t length =
        reply.declared_length == std::string::npos ? reply.body.size() : reply.declared_length;
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                       "\r\nConnection: close\r\n";
    // A 304 has no body, so no length is announced for it.
    if (reply.status != 304 && !reply.no_length) {
      head += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    if (send_all(c, head) && reply.status != 304) send_all(c, reply.body);
  }
#ifdef QUELLIX_TEST_TLS
  if (c.ssl != nullptr) {
    SSL_shutdown(static_cast<SSL*>(c.ssl));
    // SSL_free leaves the socket open, because SSL_set_fd does not hand over its ownership; it is
    // closed at the end.
    SSL_free(static_cast<SSL*>(c.ssl));
  }
#endif
#ifdef _WIN32
  ::shutdown(s, SD_SEND);
#else
  ::shutdown(s, SHUT_WR);
#endif
  // Drain what the client still sends so that closing does not reset the connection.
  for (int i = 0; i < 50; ++i) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // A quiet 20 ms ends the drain, and 50 rounds bound it to about a second of waiting.
    timeval tv{0, 20000};
    if (::select(static_cast<int>(s + 1), &set, nullptr, nullptr, &tv) <= 0) break;
    if (::recv(s, buf, sizeof buf, 0) <= 0) break;
  }
  CLOSE_SOCKET(s);
}

}  // namespace quellix::testing
