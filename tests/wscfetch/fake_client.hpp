// An HttpClient without a network for the download tests: each address gets
// scripted responses by attempt (the last repeats), handed back one per wait.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "wscfetch/http_client.hpp"

namespace quellix::testing {

// A request is answered the moment it is started; the answer then waits in a queue until wait()
// hands it out. A test fills script first, lets the code under test run, and reads seen and
// most_running afterwards.
class FakeClient final : public wscfetch::HttpClient {
 public:
  std::map<std::string, std::vector<wscfetch::HttpResponse>> script;
  std::vector<wscfetch::HttpRequest> seen;
  // The largest number of requests started and not yet handed back, for checking a limit on
  // parallel transfers.
  std::size_t most_running = 0;
  // Also records each request here, when set: it outlives the client.
  std::vector<wscfetch::HttpRequest>* record = nullptr;

  void start(std::size_t tag, const wscfetch::HttpRequest& request) override {
    // Must run before the request is added to seen, so that the first attempt at an address counts
    // as 0.
    const std::size_t attempt = static_cast<std::size_t>(std::count_if(
        seen.begin(), seen.end(), [&](const auto& r) { return r.url == request.url; }));
    seen.push_back(request);
    if (record != nullptr) record->push_back(request);
    wscfetch::HttpResponse response;
    response.transport = wscfetch::Transport::failed;
    response.error = "no script";
    if (const auto it = script.find(request.url); it != script.end() && !it->second.empty()) {
      // With two scripted responses, attempts 0, 1 and 2 get entries 0, 1 and 1. The test for an
      // empty list above keeps size() - 1 from wrapping round.
      response = it->second[std::min(attempt, it->second.size() - 1)];
    }
    pending_.push_back({tag, std::move(response)});
    most_running = std::max(most_running, pending_.size());
  }

  // Ignores the time limit and returns at once, oldest request first. With nothing pending the
  // result is empty.
  std::vector<Finished> wait(int) override {
    std::vector<Finished> out;
    if (pending_.empty()) return out;
    out.push_back(std::move(pending_.front()));
    pending_.pop_front();
    return out;
  }

  std::size_t running() const override { return pending_.size(); }

 private:
  std::deque<Finished> pending_;
};

inline wscfetch::HttpResponse reply(int status, std::string body = {},
                                    std::vector<std::pair<std::string, std::string>> headers = {}) {
  wscfetch::HttpResponse r;
  r.transport = wscfetch::Transport::complete;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

inline wscfetch::HttpResponse transport_error(wscfetch::Transport t, std::string error) {
  wscfetch::HttpResponse r;
  r.transport = t;
  r.error = std::move(error);
  return r;
}

}  // namespace quellix::testing
