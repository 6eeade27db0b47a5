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

namespace quellix::testing {
namespace {

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

bool send_all(socket_t s, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
#ifdef MSG_NOSIGNAL
    const int flags = MSG_NOSIGNAL;  // a client that gave up must not end the tests
#else
    const int flags = 0;
#endif
    const int n = ::send(s, data.data() + sent, static_cast<int>(data.size() - sent), flags);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

long long days_from_civil(long long y, long long m, long long d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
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

std::time_t parse_http_date(const std::string& text) {
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // "Sun, 06 Nov 1994 08:49:37 GMT"
  if (text.size() != 29 || text.compare(25, 4, " GMT") != 0) return -1;
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    if (text.compare(8, 3, months[i]) == 0) month = i + 1;
  }
  if (month == 0) return -1;
  const auto num = [&text](std::size_t at, std::size_t n) {
    long long v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1LL;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  const long long d = num(5, 2), y = num(12, 4), hh = num(17, 2), mm = num(20, 2), ss = num(23, 2);
  if (d < 0 || y < 0 || hh < 0 || mm < 0 || ss < 0) return -1;
  return static_cast<std::time_t>(days_from_civil(y, month, d) * 86400 + hh * 3600 + mm * 60 + ss);
}

TestServer::TestServer(std::filesystem::path root) : root_(std::move(root)) {
#ifdef _WIN32
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
#endif
}

TestServer::~TestServer() {
  stop();
#ifdef _WIN32
  WSACleanup();
#endif
}

bool TestServer::start(std::string& error) {
  const socket_t s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == static_cast<socket_t>(-1)) {
    error = "socket() failed";
    return false;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 64) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    error = "cannot listen on 127.0.0.1";
    CLOSE_SOCKET(s);
    return false;
  }
  listener_ = static_cast<std::intptr_t>(s);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
  return true;
}

void TestServer::stop() {
  if (stopping_.exchange(true)) return;
  if (acceptor_.joinable()) acceptor_.join();
  if (listener_ != -1) CLOSE_SOCKET(static_cast<socket_t>(listener_));
  listener_ = -1;
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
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
    const auto file = root_ / request.path.substr(1);
    std::ifstream in(file, std::ios::binary);
    if (!in) return Reply{404, "not found\n", {}, false, std::string::npos, reply.delay_ms};
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
    modified = 1700000000;
  } else {
    return Reply{404, "not found\n", {}, false, std::string::npos, reply.delay_ms};
  }
  Reply out = reply;
  out.serve_file = false;
  const auto ims = request.headers.find("if-modified-since");
  if (ims != request.headers.end()) {
    const std::time_t since = parse_http_date(ims->second);
    if (since >= 0 && since >= modified) {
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
  std::string data;
  char buf[4096];
  while (data.find("\r\n\r\n") == std::string::npos && data.size() < 65536) {
    const int n = ::recv(s, buf, sizeof buf, 0);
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
  for (int waited = 0; waited < reply.delay_ms && !stopping_; waited += 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!stopping_) {
    const std::size_t length =
        reply.declared_length == std::string::npos ? reply.body.size() : reply.declared_length;
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                       "\r\nConnection: close\r\n";
    if (reply.status != 304) head += "Content-Length: " + std::to_string(length) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    if (send_all(s, head) && reply.status != 304) send_all(s, reply.body);
  }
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
    timeval tv{0, 20000};
    if (::select(static_cast<int>(s + 1), &set, nullptr, nullptr, &tv) <= 0) break;
    if (::recv(s, buf, sizeof buf, 0) <= 0) break;
  }
  CLOSE_SOCKET(s);
}

}  // namespace quellix::testing
