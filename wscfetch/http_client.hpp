// The one door to the network: HTTP GET transfers run side by side.
//
// A client starts transfers and hands back each one's outcome as it ends. It
// never retries, never looks at a body and never touches a file: deciding what
// a response means is the caller's (fetch_rules.hpp). Two implementations,
// chosen when building: libcurl's multi interface on Linux, WinHTTP on Windows.
// Both always verify TLS certificates, follow a bounded number of redirects
// (never from https to http), take the proxy from the operating system (Linux: the
// environment's http_proxy / https_proxy / no_proxy; Windows: the operating system's
// automatic proxy settings) and send the configured User-Agent.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quellix::wscfetch {

struct HttpRequest {
  std::string url;                // http:// or https://, ASCII
  std::string if_modified_since;  // an HTTP date (RFC 9110 IMF-fixdate), or empty: not sent
};

// How a transfer ended, apart from its HTTP status.
enum class Transport {
  complete,   // the whole response came (as far as the transport layer knows)
  failed,     // no response, or a response cut short (connection reset, closed early)
  timed_out,  // the connect or total timeout passed
  too_large,  // the body grew past HttpSettings::max_body; the transfer was stopped
  refused,    // a rule of the client said no: too many redirects, a redirect to a
              // protocol not allowed, a certificate that does not verify
};

// What ended a transfer that did not complete, as each client tells it from
// its own error codes. The words a station's line gives each cause are the
// same for both clients (transfer_reason, fetch_rules.hpp); the client's own
// text stays only as a detail.
enum class Cause {
  other,                     // none of those below
  cut_short,                 // the response ended before the whole body came
  connection_lost,           // the connection was reset or closed before a response came
  cannot_connect,            // no connection to the server (refused, unreachable)
  name_not_resolved,         // the server's name
  proxy_name_not_resolved,   // the proxy's name
  proxy_refused,             // the proxy answered CONNECT with an error status
  timed_out,                 // the connect or total timeout passed
  redirect_refused,          // a redirect to an address of a scheme not allowed
  too_many_redirects,        // more redirects than HttpSettings::max_redirects
  certificate_not_trusted,   // the server's certificate does not verify
  secure_connection_failed,  // TLS could not be set up for another reason
  bad_response,              // the answer is not HTTP
};

struct HttpResponse {
  Transport transport = Transport::failed;
  Cause cause = Cause::other;  // when not complete
  std::string error;           // the client's own text when not complete (a detail)
  int status = 0;              // the final response's status (after redirects); 0 when none came
  // The final response's header fields, names in lower case, values trimmed.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // bytes as received (no content decoding is asked for)

  // The value of the first header field `name` (lower case), or nullptr.
  const std::string* header(std::string_view name) const;
};

struct HttpSettings {
  std::string user_agent;
  // A PEM file whose certificates are trusted in place of the operating system's (libcurl
  // only; WinHTTP trusts the Windows certificate store). Empty: the operating system's.
  std::string ca_file;
  int connect_timeout_s = 10;  // establishing the connection (TLS included)
  int total_timeout_s = 60;    // the whole transfer, redirects included
  int max_redirects = 5;
  std::size_t max_body = std::size_t{256} << 20;
};

class HttpClient {
 public:
  struct Finished {
    std::size_t tag;
    HttpResponse response;
  };

  virtual ~HttpClient() = default;

  // Starts a GET of `request`; its outcome comes back from `wait` under `tag`.
  // Every started transfer ends (complete or not) within its timeouts.
  virtual void start(std::size_t tag, const HttpRequest& request) = 0;

  // Lets the running transfers progress for at most `wait_ms` milliseconds,
  // returning early when one ends, and hands back those that ended (possibly
  // none). Never blocks when nothing is running.
  virtual std::vector<Finished> wait(int wait_ms) = 0;

  // Transfers started and not yet handed back.
  virtual std::size_t running() const = 0;
};

// The platform's client, or nullptr with `error` set when it cannot be set up.
std::unique_ptr<HttpClient> make_http_client(const HttpSettings& settings, std::string& error);

// Header fields from raw header lines ("Name: value\r\n" ...), names lowered,
// values trimmed; a status line and lines without a colon are skipped.
std::vector<std::pair<std::string, std::string>> parse_header_lines(std::string_view raw);

}  // namespace quellix::wscfetch
