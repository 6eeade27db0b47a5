// The HTTP client on Linux: libcurl's multi interface, one easy handle per
// transfer, all driven from the calling thread.
#include <curl/curl.h>

#include <cstring>
#include <list>
#include <memory>
#include <string>

#include "wscfetch/http_client.hpp"

namespace quellix::wscfetch {
namespace {

// One transfer's state, which libcurl reaches through raw pointers: both callbacks, the private
// pointer and the error buffer all lead into it. It must therefore keep its address until its easy
// handle is cleaned up. It owns easy and request_headers, but has no destructor for them;
// release() frees both.
struct Transfer {
  std::size_t tag = 0;
  CURL* easy = nullptr;
  curl_slist* request_headers = nullptr;
  std::string raw_headers;  // the latest response's header block (a redirect starts a new one)
  HttpResponse response;
  std::size_t max_body = 0;
  bool too_large = false;
  char error_text[CURL_ERROR_SIZE] = {};  // libcurl's own words for the failure
};

// The limit is tested before anything is appended, so the body never grows past max_body: with a
// limit of 100 and 90 bytes held, a piece of 10 is kept, while a piece of 11 ends the transfer and
// leaves the 90.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->response.body.size() + n > t->max_body) {
    t->too_large = true;
    return 0;  // stops the transfer with CURLE_WRITE_ERROR
  }
  t->response.body.append(data, n);
  return n;
}

// libcurl passes one complete header line per call, without a terminating zero, so the length must
// come from the arguments. Returning anything but n would make libcurl fail the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  // Each response of a redirect chain begins with its status line: only the
  // last one's fields describe the body.
  if (line.starts_with("HTTP/")) t->raw_headers.clear();
  t->raw_headers.append(line);
  return n;
}

// The cause of a transfer that failed with `code` where another attempt may
// do better: its transport stays `failed`.
Cause failure_cause(CURLcode code) {
  switch (code) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
      return Cause::cut_short;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
      return Cause::connection_lost;
    case CURLE_COULDNT_CONNECT:
      return Cause::cannot_connect;
    case CURLE_COULDNT_RESOLVE_HOST:
      return Cause::name_not_resolved;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Cause::proxy_name_not_resolved;
    case CURLE_SSL_CONNECT_ERROR:
      return Cause::secure_connection_failed;
    case CURLE_WEIRD_SERVER_REPLY:
      return Cause::bad_response;
    default:
      return Cause::other;
  }
}

// The cause and transport of a transfer that ended with `code` refused (the
// next attempt would be refused the same) or timed out; false for any other
// code.
bool refusal_cause(CURLcode code, Transport& transport, Cause& cause) {
  switch (code) {
#if LIBCURL_VERSION_NUM >= 0x074900
    case CURLE_PROXY:
      cause = Cause::proxy_refused;
      transport = Transport::refused;
      return true;
#endif
    case CURLE_OPERATION_TIMEDOUT:
      cause = Cause::timed_out;
      transport = Transport::timed_out;
      return true;
    case CURLE_UNSUPPORTED_PROTOCOL:  // the first address is always http or https
      cause = Cause::redirect_refused;
      transport = Transport::refused;
      return true;
    case CURLE_TOO_MANY_REDIRECTS:
      cause = Cause::too_many_redirects;
      transport = Transport::refused;
      return true;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
      cause = Cause::certificate_not_trusted;
      transport = Transport::refused;
      return true;
    default:
      return false;
  }
}

// The cause of a transfer that ended with `code`, and whether it is worth
// another attempt. `connect_code` is the proxy's answer to CONNECT (0: none).
void classify(CURLcode code, long connect_code, HttpResponse& response) {
  Transport transport = Transport::failed;
  Cause cause = Cause::other;
  if (connect_code >= 300) {
    // A proxy that refuses the tunnel answers the same to the next attempt,
    // unless it is only busy.
    cause = Cause::proxy_refused;
    if (connect_code < 500) transport = Transport::refused;
  } else if (!refusal_cause(code, transport, cause)) {
    cause = failure_cause(code);
  }
  response.transport = transport;
  response.cause = cause;
}

// Transfers advance only inside wait(), on the caller's thread. A tag sits either in transfers_,
// with its easy handle in the multi handle, or in finished_early_ when it could not be started;
// wait() empties both into its result.
class CurlClient final : public HttpClient {
 public:
  explicit CurlClient(HttpSettings settings) : settings_(std::move(settings)) {}
  // Transfers still running are abandoned. Each easy handle leaves the multi handle before its own
  // cleanup, and the multi handle goes last.
  ~CurlClient() override {
    for (auto& t : transfers_) {
      if (multi_ != nullptr && t.easy != nullptr) curl_multi_remove_handle(multi_, t.easy);
      release(t);
    }
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }

  // Must succeed before any other method is used, since they take multi_ as valid without a check.
  bool init(std::string& error) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      error = "libcurl could not be initialised";
      return false;
    }
    multi_ = curl_multi_init();
    if (multi_ == nullptr) {
      error = "libcurl could not be initialised";
      return false;
    }
    return true;
  }

  // Failures to start are not reported here: they are queued and come out of the next wait(), so
  // the caller handles them like other finished transfers. Nothing is sent until wait() drives the
  // multi handle.
  void start(std::size_t tag, const HttpRequest& request) override {
    transfers_.emplace_back();
    Transfer& t = transfers_.back();
    t.tag = tag;
    t.max_body = settings_.max_body;
    t.easy = curl_easy_init();
    if (t.easy == nullptr) {
      t.response.error = "libcurl could not start a transfer";
      finished_early_.push_back({tag, std::move(t.response)});
      transfers_.pop_back();
      return;
    }
    CURL* e = t.easy;
    // libcurl copies string options such as this one, so the request need not outlive the call.
    // The error buffer and the header list are not copied, which is why they live in the Transfer.
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_USERAGENT, settings_.user_agent.c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings_.connect_timeout_s));
    curl_easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(settings_.total_timeout_s));
    // Keeps libcurl from using signals for its timeouts, which could disturb the rest of the
    // process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(settings_.max_redirects));
    // Certificates are always verified (libcurl's default, restated so that no
    // build setting can change it), and a redirect never leaves https.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.ca_file.empty()) {
      curl_easy_setopt(e, CURLOPT_CAINFO, settings_.ca_file.c_str());
      // Without this, a default certificate directory built into libcurl would still be accepted
      // beside the configured file.
      curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_text);
    const bool secure = request.url.starts_with("https:");
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request that starts on http may be redirected to either scheme.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
#else
    curl_easy_setopt(e, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS,
                     secure ? CURLPROTO_HTTPS : (CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    if (!request.if_modified_since.empty()) {
      const std::string field = "If-Modified-Since: " + request.if_modified_since;
      t.request_headers = curl_slist_append(nullptr, field.c_str());
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.request_headers);
    }
    if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
      t.response.error = "libcurl could not start a transfer";
      // The response is moved out before pop_back() destroys the element that t refers to.
      finished_early_.push_back({tag, std::move(t.response)});
      release(t);
      transfers_.pop_back();
    }
  }

  // Polls at most once, for up to wait_ms, and not at all when a result is already at hand. The
  // result can be empty while transfers still run, so callers repeat the call until running() is
  // 0.
  std::vector<Finished> wait(int wait_ms) override {
    std::vector<Finished> done = std::move(finished_early_);
    finished_early_.clear();
    if (transfers_.empty()) return done;
    int still_running = 0;
    curl_multi_perform(multi_, &still_running);
    collect(done);
    if (done.empty() && still_running > 0) {
      curl_multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
      curl_multi_perform(multi_, &still_running);
      collect(done);
    }
    return done;
  }

  // Early failures count too, so that a loop on running() does not stop before wait() has
  // delivered them.
  std::size_t running() const override { return transfers_.size() + finished_early_.size(); }

 private:
  void collect(std::vector<Finished>& done) {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      // Copied now because msg is no longer valid once the handle is removed from the multi handle
      // below.
      const CURLcode code = msg->data.result;
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      t->response.status = static_cast<int>(status);
      t->response.headers = parse_header_lines(t->raw_headers);
      // The HTTP status plays no part here: a 404 received in full is complete as well.
      if (code == CURLE_OK) {
        t->response.transport = Transport::complete;
      } else if (t->too_large) {
        // Tested before classify(), which would see only the write error that on_body provoked.
        t->response.transport = Transport::too_large;
        t->response.error = "the body is larger than " + std::to_string(t->max_body) + " bytes";
      } else {
        long connect_code = 0;
        curl_easy_getinfo(t->easy, CURLINFO_HTTP_CONNECTCODE, &connect_code);
        classify(code, connect_code, t->response);
        // libcurl's own words, the more precise first: a detail after the cause's words.
        t->response.error = t->error_text[0] != '\0' ? t->error_text : curl_easy_strerror(code);
      }
      done.push_back({t->tag, std::move(t->response)});
      // The handle leaves the multi handle, is then freed, and only then is its list element
      // erased; t dangles after that. The element is found by address, so equal tags cannot be
      // confused.
      curl_multi_remove_handle(multi_, t->easy);
      release(*t);
      transfers_.remove_if([t](const Transfer& x) { return &x == t; });
    }
  }

  // The easy handle goes first because it still refers to the header list. It must already be out
  // of the multi handle. Nulling the pointers makes a second call harmless.
  static void release(Transfer& t) {
    if (t.easy != nullptr) curl_easy_cleanup(t.easy);
    t.easy = nullptr;
    if (t.request_headers != nullptr) curl_slist_free_all(t.request_headers);
    t.request_headers = nullptr;
  }

  HttpSettings settings_;
  CURLM* multi_ = nullptr;
  std::list<Transfer> transfers_;  // a list: the easy handles point at their element
  std::vector<Finished> finished_early_;
};

}  // namespace

std::unique_ptr<HttpClient> make_http_client(const HttpSettings& settings, std::string& error) {
  auto client = std::make_unique<CurlClient>(settings);
  // On failure error holds the reason, and the destructor copes with a multi_ that is still null.
  if (!client->init(error)) return nullptr;
  return client;
}

}  // namespace quellix::wscfetch
