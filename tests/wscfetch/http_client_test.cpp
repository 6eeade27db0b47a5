// The platform's HTTP client (libcurl on Linux, WinHTTP on Windows) against
// the tests' server on 127.0.0.1.
#include "wscfetch/http_client.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <optional>

#include "tests/common/scoped_variable.hpp"
#include "tests/wscfetch/test_server.hpp"
#include "wscfetch/fetch_rules.hpp"

namespace quellix::wscfetch {
namespace {

using testing::Reply;
using testing::ScopedVariable;
using testing::TestServer;

// Runs the platform's HTTP client against a local scripted server and checks both the raw response
// and what decide makes of it: store, retry or fail. Each test starts with a running server and a
// client with short timeouts. A request is started with a tag, and wait is polled until a finished
// transfer comes back. Most tests go through get; those that need another address or a client of
// their own drive start and wait themselves.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure in SetUp keeps the test body from running, so the tests can use server and
    // client without checking them again.
    ASSERT_TRUE(server.start(error)) << error;
    settings.user_agent = "wscfetch/test";
    // Two seconds keep failing transfers quick, and the total must stay below the 4000 ms delay of
    // the slow-response test for that test to mean anything.
    settings.connect_timeout_s = 2;
    settings.total_timeout_s = 2;
    client = make_http_client(settings, error);
    ASSERT_NE(client, nullptr) << error;
  }

  HttpResponse get(const std::string& path, const std::string& if_modified_since = {}) {
    client->start(7, {server.base_url() + path, if_modified_since});
    // wait may return nothing when its 50 ms are up, so it is polled; 600 rounds bound the whole
    // wait at about 30 s, well past the client's own timeouts.
    for (int i = 0; i < 600; ++i) {
      auto done = client->wait(50);
      if (!done.empty()) {
        EXPECT_EQ(done[0].tag, 7u);
        // Once its result has been handed out, a transfer no longer counts as running.
        EXPECT_EQ(client->running(), 0u);
        return std::move(done[0].response);
      }
    }
    ADD_FAILURE() << "no response within 30 s";
    // ADD_FAILURE records the failure without leaving the function, so the caller still gets an
    // empty response to look at.
    return {};
  }

  // Members are destroyed in reverse order, so the client goes before the server it talks to.
  TestServer server;
  HttpSettings settings;
  std::unique_ptr<HttpClient> client;
};

TEST_F(HttpClientTest, BodyAndHeadersAsServedUserAgentAndIfModifiedSinceSent) {
  // A byte that is not valid UTF-8, CRLF line ends and a final NUL show that the body passes
  // through unchanged. The literal is split after \xe9 because the b of "bit" would otherwise be
  // read as another hex digit.
  std::string bytes =
      "ID,Date,D\xe9"
      "bit\r\n02GA003,2026-12-13T00:00:00-05:00,1\r\n";
  // The NUL is appended separately, since building a string from a literal stops at the first one.
  bytes.push_back('\0');
  server.set_file("/ON/daily/f.csv", bytes, 1797206399);
  // A date one minute before the file's own makes the file newer, so the full body is due with
  // status 200.
  HttpResponse r = get("/ON/daily/f.csv", http_date(1797206399 - 60));
  EXPECT_EQ(r.transport, Transport::complete) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, bytes);
  ASSERT_NE(r.header("last-modified"), nullptr);
  EXPECT_EQ(*r.header("last-modified"), "Sun, 13 Dec 2026 23:59:59 GMT");
  ASSERT_NE(r.header("content-length"), nullptr);
  EXPECT_EQ(*r.header("content-length"), std::to_string(bytes.size()));
  const auto seen = server.requests("/ON/daily/f.csv");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].headers.at("user-agent"), "wscfetch/test");
  EXPECT_EQ(seen[0].headers.at("if-modified-since"), "Sun, 13 Dec 2026 23:58:59 GMT");

  // With the date equal to the file's own, nothing is newer: 304 with an empty body, which is
  // still a complete transfer.
  r = get("/ON/daily/f.csv", http_date(1797206399));
  EXPECT_EQ(r.transport, Transport::complete) << r.error;
  EXPECT_EQ(r.status, 304);
  EXPECT_EQ(r.body, "");

  // Without a date, no If-Modified-Since goes out.
  r = get("/ON/daily/f.csv");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(server.requests("/ON/daily/f.csv").back().headers.count("if-modified-since"), 0u);
}

TEST_F(HttpClientTest, RedirectsAreFollowedAndBounded) {
  server.set_file("/new.csv", "moved here\n", 1000);
  server.script("/old.csv", {Reply{302, "", {{"Location", "/new.csv"}}}});
  HttpResponse r = get("/old.csv");
  EXPECT_EQ(r.transport, Transport::complete) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "moved here\n");

  // The target redirects to itself, so following without a limit would never end.
  server.script("/loop.csv", {Reply{302, "", {{"Location", "/loop.csv"}}}});
  r = get("/loop.csv");
  // How the client reports a redirect loop is left open; what is fixed is that nothing is stored
  // and that no retry follows, as the loop would only repeat.
  EXPECT_NE(decide(r, 1, RetryPolicy{}).verdict, Verdict::store);
  EXPECT_NE(decide(r, 1, RetryPolicy{}).verdict, Verdict::retry) << r.error;
  EXPECT_LE(server.requests("/loop.csv").size(), 12u);
}

TEST_F(HttpClientTest, StatusesComeBackAsTheyAre) {
  server.script("/busy", {Reply{503, "busy", {{"Retry-After", "3"}}}});
  HttpResponse r = get("/busy");
  // An error status is still a complete transfer: transport tells whether the exchange worked,
  // status what the server said. Retry-After must survive, as a caller needs it to time the next
  // attempt.
  EXPECT_EQ(r.transport, Transport::complete);
  EXPECT_EQ(r.status, 503);
  ASSERT_NE(r.header("retry-after"), nullptr);
  EXPECT_EQ(*r.header("retry-after"), "3");
  r = get("/nothing-here");
  EXPECT_EQ(r.status, 404);
}

TEST_F(HttpClientTest, ABodyCutShortIsNeverTakenWhole) {
  Reply cut;
  cut.body = "ID,Date\n02GA003,2026";
  // The body has 20 bytes against 5000 announced, so the connection ends long before the promised
  // length.
  cut.declared_length = 5000;
  server.script("/cut.csv", {cut});
  const HttpResponse r = get("/cut.csv");
  const Decision d = decide(r, 1, RetryPolicy{});
  EXPECT_EQ(d.verdict, Verdict::retry) << d.reason;
}

TEST_F(HttpClientTest, ASlowResponseTimesOut) {
  Reply slow;
  slow.body = "late\n";
  slow.delay_ms = 4000;
  server.script("/slow.csv", {slow});
  const auto start = std::chrono::steady_clock::now();
  const HttpResponse r = get("/slow.csv");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.transport, Transport::timed_out) << r.error;
  // The server answers only after 4000 ms; returning before 3900 ms shows that the client gave up
  // by itself and did not merely report late.
  EXPECT_LT(took, std::chrono::milliseconds(3900));
}

// What a station's line says when the transfer ends badly: plain words for
// the cause, the client's own text only after them in parentheses.
TEST_F(HttpClientTest, EachCauseIsSaidInPlainWords) {
  // With no retries allowed, the first attempt is also the last, so the reason read below is that
  // of a transfer given up.
  RetryPolicy once;
  once.retries = 0;
  Reply cut;
  cut.body = "ID,Date\n02GA003,2026";
  cut.declared_length = 5000;
  server.script("/cut.csv", {cut});
  server.script("/to-file.csv", {Reply{302, "", {{"Location", "file:///etc/passwd"}}}});
  TestServer gone;
  std::string error;
  ASSERT_TRUE(gone.start(error)) << error;
  // Starting and stopping a second server yields an address where nothing listens any more; the
  // address is copied while that server is still up.
  const std::string gone_address = gone.base_url();
  gone.stop();
  struct Row {
    const char* name;
    std::string url;
    std::string words;  // the reason begins with these, then " (" and the client's text
  };
  const std::vector<Row> rows = {
      {"a response cut short", server.base_url() + "/cut.csv",
       "the transfer ended before the whole file came"},
      {"a redirect to file:", server.base_url() + "/to-file.csv",
       "the server redirected to a file: address, which is refused"},
      {"a refused connection", gone_address + "/x.csv", "could not connect to the server"},
  };
  for (const Row& r : rows) {
    client->start(1, {r.url, {}});
    std::vector<HttpClient::Finished> done;
    // Up to 200 waits of 50 ms give 10 s, ample beside the two-second timeouts.
    for (int i = 0; i < 200 && done.empty(); ++i) done = client->wait(50);
    ASSERT_EQ(done.size(), 1u) << r.name;
#ifdef _WIN32
    // Wine's WinHTTP asks the same server for the file: address's path in
    // place of refusing the redirect (Windows' fails it with
    // ERROR_WINHTTP_REDIRECT_FAILED): nothing local is read, but the words
    // cannot be seen here.
    if (r.words.starts_with("the server redirected") &&
        done[0].response.transport == Transport::complete) {
      // Where the redirect was followed, the least that must hold is that it did not succeed.
      EXPECT_NE(done[0].response.status, 200) << r.name;
      std::cout << "[   NOTE   ] " << r.name << ": this WinHTTP followed it (HTTP "
                << done[0].response.status << "), the words not checked\n";
      continue;
    }
#endif
    const std::string reason = decide(done[0].response, 1, once).reason;
    EXPECT_TRUE(reason.starts_with(r.words + " (")) << r.name << ": " << reason;
    EXPECT_TRUE(reason.ends_with(")")) << r.name << ": " << reason;
  }
}

// A proxy that answers CONNECT with 403: the proxy refused, and no attempt
// follows (it would answer the same).
TEST_F(HttpClientTest, AProxyThatRefusesTheTunnelIsNamed) {
  Reply refusal;
  refusal.status = 403;
  refusal.body = "no tunnel for you\n";
  // A CONNECT request names host and port instead of a path, so the reply is scripted under that
  // name. The .invalid domain is reserved and never resolves, so an answer can come only through
  // the proxy.
  server.script("provider.invalid:443", {refusal});
  const ScopedVariable https_proxy("https_proxy", server.base_url());
  const ScopedVariable http_proxy("http_proxy", server.base_url());
  // Both spellings are unset, since an exemption inherited from the environment could make the
  // client bypass the proxy.
  const ScopedVariable no_proxy("no_proxy", std::nullopt);
  const ScopedVariable no_proxy_upper("NO_PROXY", std::nullopt);
  std::string error;
  // A client made now sees the proxy (WinHTTP reads it when it is set up).
  client = make_http_client(settings, error);
  ASSERT_NE(client, nullptr) << error;
  client->start(1, {"https://provider.invalid/ON/daily/x.csv", {}});
  std::vector<HttpClient::Finished> done;
  for (int i = 0; i < 200 && done.empty(); ++i) done = client->wait(50);
  ASSERT_EQ(done.size(), 1u);
  // The server's own record tells whether the proxy was used. If it was not, the refusal never
  // happened and the test is skipped, not failed.
  if (server.requests("provider.invalid:443").empty()) {
    GTEST_SKIP() << "this HTTP client did not use the proxy of https_proxy / http_proxy (got: "
                 << done[0].response.error << ")";
  }
  const Decision d = decide(done[0].response, 1, RetryPolicy{});
  EXPECT_EQ(d.verdict, Verdict::fail) << d.reason;
  EXPECT_TRUE(d.reason.starts_with("the proxy refused the connection (")) << d.reason;
}

TEST_F(HttpClientTest, NoServerIsAConnectionError) {
  TestServer gone;
  std::string error;
  ASSERT_TRUE(gone.start(error)) << error;
  const std::string address = gone.base_url();
  gone.stop();
  client->start(1, {address + "/x.csv", {}});
  std::vector<HttpClient::Finished> done;
  for (int i = 0; i < 200 && done.empty(); ++i) done = client->wait(50);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].response.transport, Transport::failed);
  // A refused connection may pass, so the first attempt earns a retry, unlike the proxy's refusal
  // above.
  EXPECT_EQ(decide(done[0].response, 1, RetryPolicy{}).verdict, Verdict::retry);
}

}  // namespace
}  // namespace quellix::wscfetch
