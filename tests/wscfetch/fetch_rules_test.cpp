// The download's rules as plain values: names, body checks, what a response
// means, backoff, dates and the summary line.
#include "wscfetch/fetch_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellix::wscfetch {
namespace {

// The literal is split after \xe9 because a hex escape takes in every hex digit that follows, and
// the b of "bit" is one. The byte is e-acute in Latin-1, so the heading is not valid UTF-8 and has
// to be compared as bytes.
const std::string kHeading =
    "ID,Date,Water Level / Niveau d'eau (m),Grade,Symbol / Symbole,QA/QC,"
    "Discharge / D\xe9"
    "bit (cms),Grade,Symbol / Symbole,QA/QC";

// The number becomes part of a file name and an address, so a slash, a backslash or dots must not
// get through.
TEST(StationNumber, OnlySevenDigitsAndCapitalsGoIntoNames) {
  struct Row {
    const char* name;
    std::string id;
    bool valid;
  };
  // The padded number has seven characters, so checking the length alone would let it pass. The
  // byte above ASCII is negative where char is signed, a case the character test has to stand.
  const std::vector<Row> rows = {
      {"usual", "02GA003", true},
      {"with a T", "05TD001", true},
      {"all digits", "0123456", true},
      {"blank padded short number", "02GA03 ", false},
      {"six characters", "02GA03", false},
      {"eight characters", "02GA0031", false},
      {"lower case", "02ga003", false},
      {"path separator", "02/A003", false},
      {"dot dot", "..GA003", false},
      {"backslash", "02\\A003", false},
      {"byte above ASCII", "02GA00\xe9", false},
      {"empty", "", false},
  };
  for (const Row& r : rows) EXPECT_EQ(valid_station(r.id), r.valid) << r.name;
}

// Both cases of letters pass and no particular length is asked for here, but an empty text is
// refused, as it would leave an empty folder name in the address.
TEST(Province, LettersOnly) {
  EXPECT_TRUE(valid_province("ON"));
  EXPECT_TRUE(valid_province("qc"));
  EXPECT_FALSE(valid_province(""));
  EXPECT_FALSE(valid_province("O1"));
  EXPECT_FALSE(valid_province("O/"));
  EXPECT_FALSE(valid_province("ON_"));
}

// The province stands twice in the address, as the folder and at the start of the name. Slashes at
// the end of the base are dropped, so "x//" does not lead to "x///MB".
TEST(SourceUrl, ProvinceFolderAndDailyName) {
  EXPECT_EQ(source_url(kDefaultBaseUrl, "ON", "02GA003"),
            "https://dd.weather.gc.ca/today/hydrometric/csv/ON/daily/"
            "ON_02GA003_daily_hydrometric.csv");
  EXPECT_EQ(source_url("http://127.0.0.1:8080/x//", "MB", "05TD001"),
            "http://127.0.0.1:8080/x/MB/daily/MB_05TD001_daily_hydrometric.csv");
}

TEST(BaseUrl, HttpOrHttpsWithAHost) {
  EXPECT_TRUE(valid_base_url("https://dd.weather.gc.ca/today/hydrometric/csv"));
  EXPECT_TRUE(valid_base_url("HTTP://127.0.0.1:8080"));
  EXPECT_FALSE(valid_base_url("ftp://example.org/csv"));
  EXPECT_FALSE(valid_base_url("file:///etc"));
  EXPECT_FALSE(valid_base_url("https://"));
  EXPECT_FALSE(valid_base_url("https:///path"));
  EXPECT_FALSE(valid_base_url("https://host/a b"));
  EXPECT_FALSE(valid_base_url("dd.weather.gc.ca"));
}

// A body is taken whole or not at all: one line of another station refuses it and the count of
// readings goes back to 0, even when good lines came before.
TEST(CheckBody, TheProvidersFileOfTheStationOnly) {
  struct Row {
    const char* name;
    std::string body;
    bool valid;
    std::size_t readings;
    // Holds the expected latest date-time for a valid body and the expected reason for a refused
    // one.
    std::string latest_or_reason;
  };
  const std::string a = "02GA003,2026-12-13T09:50:00-05:00,163.203,,,1,,,,\n";
  const std::string b = "02GA003,2026-12-13T09:55:00-05:00,163.210,,,1,,,,\n";
  // The order of the checks shows in the reasons. An HTML page is called that even when its last
  // line end is missing, and a missing line end comes before the heading and the station, so a
  // line cut to "02GA" counts as cut short and not as foreign. A CR alone does not end a line. A
  // heading without readings is valid. A reading with an unreadable date-time is counted but
  // leaves latest empty, which keeps control characters out of the output.
  const std::vector<Row> rows = {
      {"usual", kHeading + "\n" + a + b, true, 2, "2026-12-13T09:55:00-05:00"},
      {"CRLF", kHeading + "\r\n" + "02GA003,2026-12-13T09:50:00-05:00,1,,,1,,,,\r\n", true, 1,
       "2026-12-13T09:50:00-05:00"},
      {"byte-order mark and blank before ID", "\xEF\xBB\xBF ID,Date,Level\n" + a, true, 1,
       "2026-12-13T09:50:00-05:00"},
      {"blank lines anywhere after the heading", kHeading + "\n\n" + a + "  \r\n" + b + "\n", true,
       2, "2026-12-13T09:55:00-05:00"},
      {"last line without its end", kHeading + "\n" + a + b.substr(0, b.size() - 1), false, 0,
       "the last line has no line end: cut short"},
      {"cut inside the station number", kHeading + "\n" + a + "02GA", false, 0,
       "the last line has no line end: cut short"},
      {"heading without its end", kHeading, false, 0, "the last line has no line end: cut short"},
      {"ends with CR only", kHeading + "\n" + a + b.substr(0, b.size() - 1) + "\r", false, 0,
       "the last line has no line end: cut short"},
      {"an HTML page without a last line end", "<html><body>busy</body></html>", false, 0,
       "an HTML page, not the provider's CSV file"},
      {"heading only", kHeading + "\r\n", true, 0, ""},
      {"a date-time that is not one is not shown", kHeading + "\n02GA003,\x1b[2J,1\n", true, 1, ""},
      {"empty", "", false, 0, "empty body"},
      {"HTML page", "<!DOCTYPE html>\n<html><body>Maintenance</body></html>\n", false, 0,
       "an HTML page, not the provider's CSV file"},
      {"heading without Date", "ID,When,Level\n" + a, false, 0,
       "the first line is not the provider's heading"},
      {"heading not first", a + kHeading + "\n", false, 0,
       "the first line is not the provider's heading"},
      {"another station's data", kHeading + "\n02GA014,2026-12-13T09:50:00-05:00,1,,,1,,,,\n",
       false, 0, "line 2 is a reading of another station, 02GA014"},
      {"one line of another station among ours",
       kHeading + "\n" + a + "02GA014,2026-12-13T09:55:00-05:00,1,,,1,,,,\n", false, 0,
       "line 3 is a reading of another station, 02GA014"},
      {"longer number starting with ours", kHeading + "\n02GA0031,2026,1\n", false, 0,
       "line 2 is not a reading of 02GA003"},
      {"garbage line", kHeading + "\n" + a + "<html>\n", false, 0,
       "line 3 is not a reading of 02GA003"},
  };
  for (const Row& r : rows) {
    const BodyCheck c = check_body(r.body, "02GA003");
    EXPECT_EQ(c.valid, r.valid) << r.name;
    // The flag is set for the missing line end and for no other reason in the table, so that a cut
    // body can be told from a wrong one: decide_cut_body() grants the first another attempt.
    EXPECT_EQ(c.cut, r.latest_or_reason == "the last line has no line end: cut short") << r.name;
    EXPECT_EQ(c.readings, r.readings) << r.name;
    // Just one of the two texts applies to a body, picked by the outcome.
    EXPECT_EQ(c.valid ? c.latest : c.reason, r.latest_or_reason) << r.name;
  }
}

// Builds a response that arrived completely unless told otherwise, so the table rows name just
// what differs. The transport and cause come last because few rows need them.
HttpResponse response(int status, std::string body = {},
                      std::vector<std::pair<std::string, std::string>> headers = {},
                      Transport transport = Transport::complete, std::string error = {},
                      Cause cause = Cause::other) {
  HttpResponse r;
  r.cause = cause;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  r.transport = transport;
  r.error = std::move(error);
  return r;
}

TEST(Decide, WhatEachResponseMeans) {
  RetryPolicy policy;  // 3 retries, 1 s doubling, Retry-After up to 60 s
  struct Row {
    const char* name;
    HttpResponse response;
    // Counts from 1, so with 3 retries attempt 4 is the last.
    int attempt;
    Verdict verdict;
    int delay_ms;
    std::string reason;
  };
  // The wait before the next attempt is 1000 ms after the first, 2000 after the second and 4000
  // after the third. Retry-After takes the place of that wait: 7 gives 7000, 86400 is capped at
  // 60000, and a date counts from the server's own Date, 08:49:37 - 08:49:25 = 12 s, so the local
  // clock does not matter. "after 4 attempts" is added where retries ran out; a response that is
  // final at once, such as 403, keeps its plain reason.
  const std::vector<Row> rows = {
      {"200 stores", response(200, "abc", {{"content-length", "3"}}), 1, Verdict::store, 0, ""},
      {"200 without a length stores", response(200, "abc"), 1, Verdict::store, 0, ""},
      {"200 shorter than its length is retried", response(200, "ab", {{"content-length", "300"}}),
       1, Verdict::retry, 1000, "the transfer ended before the whole file came (2 of 300 bytes)"},
      {"cut short on the last attempt fails", response(200, "ab", {{"content-length", "300"}}), 4,
       Verdict::fail, 0,
       "the transfer ended before the whole file came (2 of 300 bytes) after 4 attempts"},
      {"a transfer error is retried",
       response(200, "ab", {}, Transport::failed, "Transferred a partial file", Cause::cut_short),
       2, Verdict::retry, 2000,
       "the transfer ended before the whole file came (Transferred a partial file)"},
      {"connection refused is retried",
       response(0, "", {}, Transport::failed, "Connection refused", Cause::cannot_connect), 3,
       Verdict::retry, 4000, "could not connect to the server (Connection refused)"},
      {"a timeout is retried", response(0, "", {}, Transport::timed_out, "timeout"), 1,
       Verdict::retry, 1000, "timed out"},
      {"a timeout on the last attempt fails", response(0, "", {}, Transport::timed_out), 4,
       Verdict::fail, 0, "timed out after 4 attempts"},
      {"a body too large is not retried",
       response(200, "", {}, Transport::too_large, "the body is larger than 9 bytes"), 1,
       Verdict::fail, 0, "the body is larger than 9 bytes"},
      {"a refused transfer is not retried",
       response(302, "", {}, Transport::refused, "Number of redirects hit maximum amount",
                Cause::too_many_redirects),
       1, Verdict::fail, 0, "too many redirects (Number of redirects hit maximum amount)"},
      {"304 keeps", response(304), 1, Verdict::keep, 0, ""},
      {"404 is missing", response(404, "nope"), 1, Verdict::missing, 0,
       "no real-time file (HTTP 404)"},
      {"410 is missing", response(410), 1, Verdict::missing, 0, "no real-time file (HTTP 410)"},
      {"500 is retried", response(500), 1, Verdict::retry, 1000, "HTTP 500"},
      {"502 on the last attempt fails", response(502), 4, Verdict::fail, 0,
       "HTTP 502 after 4 attempts"},
      {"503 honours Retry-After", response(503, "", {{"retry-after", "7"}}), 1, Verdict::retry,
       7000, "HTTP 503"},
      {"Retry-After is capped", response(503, "", {{"retry-after", "86400"}}), 1, Verdict::retry,
       60000, "HTTP 503"},
      {"Retry-After as a date without the server's Date falls back to the backoff",
       response(503, "", {{"retry-after", "Sun, 06 Nov 1994 08:49:37 GMT"}}), 2, Verdict::retry,
       2000, "HTTP 503"},
      {"Retry-After as a date counts from the server's Date",
       response(503, "",
                {{"date", "Sun, 06 Nov 1994 08:49:25 GMT"},
                 {"retry-after", "Sun, 06 Nov 1994 08:49:37 GMT"}}),
       1, Verdict::retry, 12000, "HTTP 503"},
      {"Retry-After as a date already past retries at once",
       response(503, "",
                {{"date", "Sun, 06 Nov 1994 08:50:00 GMT"},
                 {"retry-after", "Sun, 06 Nov 1994 08:49:37 GMT"}}),
       1, Verdict::retry, 0, "HTTP 503"},
      {"429 is retried", response(429, "", {{"retry-after", "0"}}), 1, Verdict::retry, 0,
       "HTTP 429"},
      {"408 is retried", response(408), 1, Verdict::retry, 1000, "HTTP 408"},
      {"403 is final", response(403), 1, Verdict::fail, 0, "HTTP 403"},
      {"400 is final", response(400), 1, Verdict::fail, 0, "HTTP 400"},
      {"a redirect left unfollowed is final", response(302), 1, Verdict::fail, 0, "HTTP 302"},
      {"204 is final", response(204), 1, Verdict::fail, 0, "HTTP 204"},
  };
  for (const Row& r : rows) {
    const Decision d = decide(r.response, r.attempt, policy);
    EXPECT_EQ(d.verdict, r.verdict) << r.name;
    // Checked for every verdict: a result that is not retried must carry a delay of 0.
    EXPECT_EQ(d.delay_ms, r.delay_ms) << r.name;
    EXPECT_EQ(d.reason, r.reason) << r.name;
  }
}

// With no retries the first attempt is also the last, and the reason stays "HTTP 500" without a
// count of attempts.
TEST(Decide, NoRetriesMeansOneAttempt) {
  RetryPolicy policy;
  policy.retries = 0;
  EXPECT_EQ(decide(response(500), 1, policy).verdict, Verdict::fail);
  EXPECT_EQ(decide(response(500), 1, policy).reason, "HTTP 500");
}

TEST(Backoff, DoublesUpToItsCap) {
  RetryPolicy policy;
  policy.base_delay_ms = 1000;
  policy.max_delay_ms = 30000;
  // The delay is 1000 * 2^(attempt - 1): attempt 5 gives 16000, and attempt 6 would give 32000 and
  // is cut to 30000. Attempt 60 guards against overflow, since 1000 * 2^59 does not fit in 64
  // bits; the cap must take hold before such a product is formed.
  const std::vector<std::pair<int, int>> rows = {{1, 1000},  {2, 2000},  {3, 4000},
                                                 {5, 16000}, {6, 30000}, {60, 30000}};
  for (const auto& [attempt, ms] : rows) EXPECT_EQ(backoff_ms(attempt, policy), ms) << attempt;
}

// An empty result means the header is of no use, and decide() then falls back to its own backoff.
// That differs from 0, which asks for a retry at once.
TEST(RetryAfter, SecondsOrADateLessTheServersDate) {
  const std::string date = "Wed, 21 Oct 2015 07:28:00 GMT";
  EXPECT_EQ(retry_after_seconds("120"), 120);
  EXPECT_EQ(retry_after_seconds("0"), 0);
  // A plain number of seconds needs no server date, so giving one changes nothing.
  EXPECT_EQ(retry_after_seconds("120", date), 120);
  EXPECT_FALSE(retry_after_seconds(""));
  EXPECT_FALSE(retry_after_seconds("-5"));
  EXPECT_FALSE(retry_after_seconds("5s"));
  // More digits than an integer can hold are refused and not wrapped to some other number.
  EXPECT_FALSE(retry_after_seconds("99999999999999999999"));
  EXPECT_FALSE(retry_after_seconds("Wed, 21 Oct 2015 07:28:00 GMT"));
  // 07:30:30 less 07:28:00 is 150 s. A date one minute in the past gives 0 below, not -60.
  EXPECT_EQ(retry_after_seconds("Wed, 21 Oct 2015 07:30:30 GMT", date), 150);
  EXPECT_EQ(retry_after_seconds("Wed, 21 Oct 2015 07:27:00 GMT", date), 0);
  // A server date that cannot be read counts as none, as there is nothing to subtract from.
  EXPECT_FALSE(retry_after_seconds("Wed, 21 Oct 2015 07:30:30 GMT", "yesterday"));
}

TEST(HttpDate, ParsedOnlyInTheFormItIsWritten) {
  struct Row {
    const char* text;
    long long seconds;  // -1: refused
  };
  // The weekday is checked against the date, so a text with a wrong one is refused even though the
  // rest could be read. The fixed width matters too: a day without its leading zero or a blank at
  // the end is enough to fail.
  const std::vector<Row> rows = {
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Thu, 29 Feb 2024 00:00:00 GMT", 1709164800},
      {"Sun, 13 Dec 2026 23:59:59 GMT", 1797206399},
      {"Mon, 06 Nov 1994 08:49:37 GMT", -1},   // the wrong weekday
      {"Fri, 29 Feb 2023 00:00:00 GMT", -1},   // no such day
      {"Sun, 06 Nov 1994 24:00:00 GMT", -1},   // no such hour
      {"Sun, 06 Nov 1994 08:49:60 GMT", -1},   // a leap second is not written
      {"Sun, 06 Nov 1994 08:49:37 UTC", -1},   // not GMT
      {"Sunday, 06-Nov-94 08:49:37 GMT", -1},  // the obsolete forms
      {"Sun Nov  6 08:49:37 1994", -1},
      {"Wed, 31 Dec 1969 23:59:59 GMT", -1},  // before 1970
      {"Sun, 06 Nov 1994 08:49:37 GMT ", -1},
      {"Sun, 6 Nov 1994 08:49:37 GMT", -1},
      {"", -1},
  };
  for (const Row& r : rows) {
    const std::optional<long long> t = parse_http_date(r.text);
    EXPECT_EQ(t.value_or(-1), r.seconds) << r.text;
    if (t) {
      // Whatever the parser accepts, the writer must give back letter for letter, so the two
      // functions cannot drift apart in format.
      EXPECT_EQ(http_date(static_cast<std::time_t>(*t)), r.text);
    }
  }
}

TEST(ReadingTime, TheProvidersDateTimeInUtc) {
  struct Row {
    const char* text;
    long long seconds;  // -1: refused
  };
  // The accepted rows all name one instant, 14:55 UTC: 09:55 with -05:00 adds five hours and 15:55
  // with +01:00 takes one off. A time without an offset is read as UTC, seconds may be left out,
  // and a fraction is dropped. An offset needs its minutes, and nothing may follow it.
  const std::vector<Row> rows = {
      {"2026-12-13T09:55:00-05:00", 1797173700},
      {"2026-12-13T14:55:00Z", 1797173700},
      {"2026-12-13T14:55:00", 1797173700},
      {"2026-12-13T14:55", 1797173700},
      {"2026-12-13T15:55:00+01:00", 1797173700},
      {"2026-12-13T14:55:00.5Z", 1797173700},
      {"2026-02-29T00:00:00-05:00", -1},
      {"2026-12-13T09:55:00-05", -1},
      {"2026-12-13 09:55:00-05:00", -1},
      {"2026-12-13T09:55:00-05:00x", -1},
      {"2026-12-13", -1},
      {"", -1},
  };
  for (const Row& r : rows) EXPECT_EQ(reading_time(r.text).value_or(-1), r.seconds) << r.text;
}

TEST(StaleReading, MoreThanADayBeforeTheClock) {
  // The limit is tested on both sides: exactly 24 hours is not yet stale, one second more is. A
  // reading ahead of the clock is not stale, and neither is one whose date cannot be read, as its
  // age is unknown.
  const long long reading = 1797173700;  // 2026-12-13T09:55:00-05:00
  EXPECT_FALSE(stale_reading("2026-12-13T09:55:00-05:00", reading + 24 * 3600));
  EXPECT_TRUE(stale_reading("2026-12-13T09:55:00-05:00", reading + 24 * 3600 + 1));
  EXPECT_FALSE(stale_reading("2026-12-13T09:55:00-05:00", reading - 3600));
  EXPECT_FALSE(stale_reading("", reading + 100 * 24 * 3600));
  EXPECT_FALSE(stale_reading("not a date", reading + 100 * 24 * 3600));
}

// An empty answer lets the new body replace today's file; any text is the reason for keeping the
// old one.
TEST(WorseThanToday, ABodyMayReplaceTodaysFileOnlyWhenNotOlder) {
  // Makes a valid check result with just the two fields that vary between the rows.
  const auto check = [](std::size_t readings, std::string latest) {
    BodyCheck c;
    c.valid = true;
    c.readings = readings;
    c.latest = std::move(latest);
    return c;
  };
  const BodyCheck today = check(972, "2026-12-13T08:55:00-05:00");
  struct Row {
    const char* name;
    BodyCheck body, today;
    std::string why;
  };
  // The last readings are compared as instants, not as text: 13:55Z equals 08:55-05:00 and may
  // replace it. The number of readings does not count against a body, so 10 may replace 972 when
  // they end at the same time. A body without a dated reading loses to a file that has one. Where
  // today's file is absent or has no date, there is nothing to lose to and the body is accepted.
  const std::vector<Row> rows = {
      {"newer", check(980, "2026-12-13T09:00:00-05:00"), today, ""},
      {"as new, fewer readings", check(10, "2026-12-13T08:55:00-05:00"), today, ""},
      {"the same instant in another offset", check(972, "2026-12-13T13:55:00Z"), today, ""},
      {"older", check(648, "2026-12-12T05:55:00-05:00"), today,
       "the server's file ends at 2026-12-12T05:55:00-05:00, today's file at "
       "2026-12-13T08:55:00-05:00: kept"},
      {"one minute older", check(972, "2026-12-13T08:54:00-05:00"), today,
       "the server's file ends at 2026-12-13T08:54:00-05:00, today's file at "
       "2026-12-13T08:55:00-05:00: kept"},
      {"heading only", check(0, ""), today,
       "the server's file ends at its heading (no reading), today's file at "
       "2026-12-13T08:55:00-05:00: kept"},
      {"undated last reading", check(5, ""), today,
       "the server's file ends at an undated reading, today's file at 2026-12-13T08:55:00-05:00: "
       "kept"},
      {"today's file holds no reading", check(0, ""), check(0, ""), ""},
      {"today's file has no date to compare", check(3, "2026-12-01T00:00:00-05:00"), check(3, ""),
       ""},
      {"no file today", check(0, ""), BodyCheck{}, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(worse_than_today(r.body, r.today), r.why) << r.name;
}

// One phrase per cause, whichever client saw it; the client's own text is
// only a detail in parentheses.
TEST(TransferReason, PlainWordsForEachCauseWithTheClientsTextAsADetail) {
  // Status 0 and an empty body leave the cause, the client's text and the location header as the
  // inputs that shape the phrase.
  const auto ended = [](Cause cause, std::string error, Transport transport = Transport::failed,
                        std::vector<std::pair<std::string, std::string>> headers = {}) {
    HttpResponse r = response(0, "", std::move(headers), transport, std::move(error), cause);
    return r;
  };
  struct Row {
    const char* name;
    HttpResponse response;
    std::string reason;
  };
  const std::vector<Row> rows = {
      {"partial file", ended(Cause::cut_short, "Transferred a partial file"),
       "the transfer ended before the whole file came (Transferred a partial file)"},
      {"receive failure", ended(Cause::cut_short, "Failure when receiving data from the peer"),
       "the transfer ended before the whole file came (Failure when receiving data from the "
       "peer)"},
      {"redirect to file:",
       ended(Cause::redirect_refused, "Unsupported protocol", Transport::refused,
             {{"location", "file:///etc/passwd"}}),
       "the server redirected to a file: address, which is refused (Unsupported protocol)"},
      {"redirect to FTP:",
       ended(Cause::redirect_refused, "Unsupported protocol", Transport::refused,
             {{"location", "FTP://mirror/x.csv"}}),
       "the server redirected to a ftp: address, which is refused (Unsupported protocol)"},
      {"redirect from https to http",
       ended(Cause::redirect_refused, "Unsupported protocol", Transport::refused,
             {{"location", "http://mirror/x.csv"}}),
       "the server redirected from https to http, which is refused (Unsupported protocol)"},
      {"redirect without a location", ended(Cause::redirect_refused, "WinHTTP error 12156"),
       "the server redirected to an address that is not http or https, which is refused "
       "(WinHTTP error 12156)"},
      {"proxy refusal",
       ended(Cause::proxy_refused, "Received HTTP code 403 from proxy after CONNECT",
             Transport::refused),
       "the proxy refused the connection (Received HTTP code 403 from proxy after CONNECT)"},
      {"connection refused",
       ended(Cause::cannot_connect,
             "Failed to connect to 127.0.0.1 port 9 after 0 ms: Connection refused"),
       "could not connect to the server (Failed to connect to 127.0.0.1 port 9 after 0 ms: "
       "Connection refused)"},
      {"name not resolved", ended(Cause::name_not_resolved, "Could not resolve host: x.invalid"),
       "the server name could not be resolved (Could not resolve host: x.invalid)"},
      {"certificate", ended(Cause::certificate_not_trusted, "self-signed certificate"),
       "the server's certificate is not trusted (self-signed certificate)"},
      {"timeout: the words alone",
       ended(Cause::timed_out, "Operation timed out after 2001 milliseconds", Transport::timed_out),
       "timed out"},
      {"another cause", ended(Cause::other, "Some libcurl text"),
       "the transfer failed (Some libcurl text)"},
      {"no detail", ended(Cause::connection_lost, ""),
       "the connection was reset or closed before the answer came"},
  };
  for (const Row& r : rows) EXPECT_EQ(transfer_reason(r.response), r.reason) << r.name;
}

// For a body that arrived without a transfer error but lacks its last line end. With one retry
// allowed, attempt 1 waits the first backoff step of 1000 ms and attempt 2 gives up with the count
// in its reason.
TEST(CutBody, RetriedLikeATransferCutShort) {
  RetryPolicy policy;
  policy.retries = 1;
  Decision d = decide_cut_body(1, policy);
  EXPECT_EQ(d.verdict, Verdict::retry);
  EXPECT_EQ(d.delay_ms, 1000);
  d = decide_cut_body(2, policy);
  EXPECT_EQ(d.verdict, Verdict::fail);
  EXPECT_EQ(d.reason,
            "the transfer ended before the whole file came (the last line has no line end) after 2 "
            "attempts");
}

// Compares the writer with fixed texts, apart from the parser, so a mistake shared by both would
// still show. The dates take in second 0 and a leap day.
TEST(HttpDate, ImfFixdate) {
  EXPECT_EQ(http_date(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(http_date(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(http_date(1709164800), "Thu, 29 Feb 2024 00:00:00 GMT");
  EXPECT_EQ(http_date(1797206399), "Sun, 13 Dec 2026 23:59:59 GMT");
}

TEST(SummaryLine, OneLinePerResult) {
  StationReport r;
  r.station = "02GA003";
  r.result = FetchResult::new_file;
  r.has_file = true;
  r.bytes = 431200;
  r.readings = 8928;
  r.latest = "2026-12-13T09:55:00-05:00";
  // The result word is padded to a fixed width and the numbers are aligned to the right, so lines
  // of different stations stand in columns.
  EXPECT_EQ(summary_line(r),
            "02GA003  new           431200 bytes    8928 readings  latest "
            "2026-12-13T09:55:00-05:00");
  // The same report is used again with its bytes left in place. No readings and an empty latest
  // must still print, as 0 and "none".
  r.result = FetchResult::unchanged;
  r.readings = 0;
  r.latest.clear();
  EXPECT_EQ(summary_line(r), "02GA003  unchanged     431200 bytes       0 readings  latest none");

  StationReport m;
  m.station = "02GA099";
  m.result = FetchResult::missing;
  m.reason = "no real-time file (HTTP 404)";
  // Without a file there are no sizes to show, so the reason follows the padded result word
  // directly.
  EXPECT_EQ(summary_line(m), "02GA099  missing    no real-time file (HTTP 404)");

  StationReport f;
  f.station = "02GA041";
  f.result = FetchResult::failed;
  f.reason = "HTTP 500 after 4 attempts";
  EXPECT_EQ(summary_line(f), "02GA041  failed     HTTP 500 after 4 attempts");
  // The station failed now but has a file from earlier today. The line must tell both, the reason
  // first and then what was kept, here without column padding.
  f.has_file = true;
  f.bytes = 120;
  f.readings = 2;
  f.latest = "2026-12-13T06:00:00-05:00";
  EXPECT_EQ(summary_line(f),
            "02GA041  failed     HTTP 500 after 4 attempts; today's earlier file kept: 120 "
            "bytes, 2 readings, latest 2026-12-13T06:00:00-05:00");

  StationReport odd;
  // A refused number may hold anything the user typed. The escape byte and the byte above ASCII
  // are each printed as "?", so they cannot steer the terminal, and the six characters are padded
  // to seven to keep the columns.
  odd.station = "02\x1b[A\xe9";
  odd.result = FetchResult::failed;
  odd.reason = "not a station number";
  EXPECT_EQ(summary_line(odd), "02?[A?   failed     not a station number");
}

}  // namespace
}  // namespace quellix::wscfetch
