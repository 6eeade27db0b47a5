// The HTTP client on Windows: WinHTTP, part of the operating system. Each transfer runs
// WinHTTP's blocking calls on a thread of its own; finished transfers are
// handed to the calling thread through a queue.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/platform.hpp"
#include "wscfetch/http_client.hpp"

namespace quellix::wscfetch {
namespace {

// WinHTTP's own text for `code` (from winhttp.dll's messages, where the
// operating system has them), with its number: a detail after the cause's words.
std::string describe(DWORD code) {
  std::string out = "WinHTTP error " + std::to_string(code);
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                     FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 GetModuleHandleW(L"winhttp.dll"), code, 0,
                                 reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n > 0 && text != nullptr) {
    std::wstring message(text, n);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L' ' || message.back() == L'.')) {
      message.pop_back();
    }
    if (!message.empty()) out += ": " + platform::to_utf8(message);
  }
  if (text != nullptr) LocalFree(text);
  return out;
}

// The cause of the WinHTTP error `code`, and whether it is worth another
// attempt. `in_body`: the error came while the body was read.
void classify(DWORD code, bool in_body, HttpResponse& out) {
  out.transport = Transport::failed;
  out.cause = Cause::other;
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // what wine's WinHTTP reports for the same
      out.transport = Transport::timed_out;
      out.cause = Cause::timed_out;
      break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      out.cause = Cause::name_not_resolved;
      break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      out.cause = Cause::cannot_connect;
      break;
    case ERROR_WINHTTP_CONNECTION_ERROR:
      out.cause = in_body ? Cause::cut_short : Cause::connection_lost;
      break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      out.cause = Cause::bad_response;
      break;
    case ERROR_WINHTTP_REDIRECT_FAILED:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      out.transport = Transport::refused;
      out.cause = Cause::redirect_refused;
      break;
    case ERROR_WINHTTP_SECURE_FAILURE:
      out.transport = Transport::refused;
      out.cause = Cause::certificate_not_trusted;
      break;
    default:
      break;
  }
  out.error = code == ERROR_WINHTTP_SECURE_FAILURE ? "not verified by the Windows certificate store"
                                                   : describe(code);
}

struct Handle {
  HINTERNET h = nullptr;
  Handle() = default;
  explicit Handle(HINTERNET x) : h(x) {}
  ~Handle() {
    if (h != nullptr) WinHttpCloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

class WinHttpClient final : public HttpClient {
 public:
  explicit WinHttpClient(HttpSettings settings) : settings_(std::move(settings)) {}
  ~WinHttpClient() override {
    // Every transfer ends within its timeouts.
    for (auto& [tag, thread] : threads_) thread.join();
    if (session_ != nullptr) WinHttpCloseHandle(session_);
  }

  bool init(std::string& error) {
    const std::wstring agent = platform::to_utf16(settings_.user_agent);
    // Windows' proxy settings, automatic configuration included (Windows
    // 8.1 and later); older systems and wine fall back to the configured proxy.
    session_ = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                           WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (session_ == nullptr) {
      session_ = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (session_ == nullptr) {
      error = "WinHTTP could not be initialised: " + describe(GetLastError());
      return false;
    }
    return true;
  }

  void start(std::size_t tag, const HttpRequest& request) override {
    std::lock_guard lock(mutex_);
    ++running_;
    threads_.emplace(tag, std::thread([this, tag, request] {
                       HttpResponse response = transfer(request);
                       std::lock_guard inner(mutex_);
                       done_.push_back({tag, std::move(response)});
                       ready_.notify_one();
                     }));
  }

  std::vector<Finished> wait(int wait_ms) override {
    std::unique_lock lock(mutex_);
    if (running_ == 0) return {};
    ready_.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] { return !done_.empty(); });
    std::vector<Finished> out = std::move(done_);
    done_.clear();
    running_ -= out.size();
    std::vector<std::thread> ended;
    for (const auto& f : out) {
      auto it = threads_.find(f.tag);
      ended.push_back(std::move(it->second));
      threads_.erase(it);
    }
    lock.unlock();
    for (auto& t : ended) t.join();
    return out;
  }

  std::size_t running() const override {
    std::lock_guard lock(mutex_);
    return running_;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // One GET: the request opened and sent, the response's head read, then its
  // body up to the size limit and the deadline.
  HttpResponse transfer(const HttpRequest& request) const {
    const auto deadline = Clock::now() + std::chrono::seconds(settings_.total_timeout_s);
    HttpResponse out;
    Handle connection;
    Handle req;
    if (const DWORD code = open_request(request.url, connection, req); code != 0) {
      return failed(out, code);
    }
    if (!send(req.h, request)) {
      const DWORD code = GetLastError();
      // A refused redirect still has the redirect's head: its Location names
      // the address that was refused.
      if (code == ERROR_WINHTTP_REDIRECT_FAILED) read_head(req.h, out);
      return failed(out, code);
    }
    if (!read_head(req.h, out)) return failed(out, GetLastError());
    return read_body(req.h, deadline, out);
  }

  // `out` as a transfer ended by the WinHTTP error `code`.
  static HttpResponse failed(HttpResponse& out, DWORD code, bool in_body = false) {
    classify(code, in_body, out);
    return out;
  }

  // The connection and the GET request of `url_text`, with the settings'
  // timeouts and redirect rules. 0, or the WinHTTP error.
  DWORD open_request(const std::string& url_text, Handle& connection, Handle& req) const {
    const std::wstring url = platform::to_utf16(url_text);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return GetLastError();
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    connection.h = WinHttpConnect(session_, host.c_str(), parts.nPort, 0);
    if (connection.h == nullptr) return GetLastError();
    // Certificates are verified by default; no security flag is ever lowered.
    req.h = WinHttpOpenRequest(connection.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                               WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0);
    if (req.h == nullptr) return GetLastError();
    const int connect_ms = settings_.connect_timeout_s * 1000;
    const int total_ms = settings_.total_timeout_s * 1000;
    WinHttpSetTimeouts(req.h, connect_ms, connect_ms, total_ms, total_ms);
    // Waiting for the response's headers has a timeout of its own (90 s by default).
    DWORD response_ms = static_cast<DWORD>(total_ms);
    WinHttpSetOption(req.h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_ms,
                     sizeof response_ms);
    DWORD redirects = static_cast<DWORD>(settings_.max_redirects);
    WinHttpSetOption(req.h, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects,
                     sizeof redirects);
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    WinHttpSetOption(req.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    return 0;
  }

  // Sends the request (with If-Modified-Since when asked for) and waits for
  // the response. False on a WinHTTP error (GetLastError).
  static bool send(HINTERNET req, const HttpRequest& request) {
    std::wstring extra;
    if (!request.if_modified_since.empty()) {
      extra = L"If-Modified-Since: " + platform::to_utf16(request.if_modified_since) + L"\r\n";
    }
    if (!WinHttpSendRequest(req, extra.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : extra.c_str(),
                            extra.empty() ? 0 : static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0,
                            0, 0)) {
      return false;
    }
    return WinHttpReceiveResponse(req, nullptr);
  }

  // The final response's status and header fields into `out`. False on a
  // WinHTTP error (GetLastError).
  static bool read_head(HINTERNET req, HttpResponse& out) {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return false;
    }
    out.status = static_cast<int>(status);
    DWORD header_bytes = 0;
    WinHttpQueryHeaders(req, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr,
                        &header_bytes, WINHTTP_NO_HEADER_INDEX);
    if (header_bytes > 0) {
      std::wstring raw(header_bytes / sizeof(wchar_t) + 1, L'\0');
      if (WinHttpQueryHeaders(req, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                              raw.data(), &header_bytes, WINHTTP_NO_HEADER_INDEX)) {
        raw.resize(header_bytes / sizeof(wchar_t));
        out.headers = parse_header_lines(platform::to_utf8(raw));
      }
    }
    return true;
  }

  // The body into `out`, up to the size limit and `deadline`; says how the
  // transfer ended.
  HttpResponse read_body(HINTERNET req, Clock::time_point deadline, HttpResponse& out) const {
    char buffer[64 * 1024];
    for (;;) {
      DWORD got = 0;
      if (!WinHttpReadData(req, buffer, sizeof buffer, &got)) {
        return failed(out, GetLastError(), true);
      }
      if (got == 0) break;
      if (out.body.size() + got > settings_.max_body) {
        out.transport = Transport::too_large;
        out.error = "the body is larger than " + std::to_string(settings_.max_body) + " bytes";
        return out;
      }
      out.body.append(buffer, got);
      if (Clock::now() > deadline) return failed(out, ERROR_WINHTTP_TIMEOUT);
    }
    out.transport = Transport::complete;
    return out;
  }

  HttpSettings settings_;
  HINTERNET session_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::map<std::size_t, std::thread> threads_;
  std::vector<Finished> done_;
  std::size_t running_ = 0;
};

}  // namespace

std::unique_ptr<HttpClient> make_http_client(const HttpSettings& settings, std::string& error) {
  auto client = std::make_unique<WinHttpClient>(settings);
  if (!client->init(error)) return nullptr;
  return client;
}

}  // namespace quellix::wscfetch
