#include "wscfetch/fetch_run.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>

#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/replace_file.hpp"

namespace quellix::wscfetch {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct Existing {
  bool usable = false;  // exists and is the provider's file of the station
  std::size_t bytes = 0;
  BodyCheck check;
};

Existing look_at_existing(const StationJob& job) {
  Existing out;
  std::string bytes;
  if (!platform::read_whole(job.path, bytes)) return out;
  out.check = check_body(bytes, job.station);
  out.usable = out.check.valid;
  out.bytes = bytes.size();
  return out;
}

void describe_file(StationReport& report, std::size_t bytes, const BodyCheck& check) {
  report.has_file = true;
  report.bytes = bytes;
  report.readings = check.readings;
  report.latest = check.latest;
}

// Saves a checked body over today's file: 0 or an errno value.
int save(const std::string& path, const std::string& body) {
  int error = 0;
  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(path, error);
  if (!file) return error;
  if ((error = file->write(body.data(), body.size())) != 0) return error;
  bool held = false;
  return file->commit(held);
}

}  // namespace

std::vector<StationReport> fetch_stations(HttpClient& client, const std::vector<StationJob>& jobs,
                                          const FetchSettings& settings, const ProgressFn& progress,
                                          const WarningFn& warn) {
  const std::size_t n = jobs.size();
  std::vector<StationReport> reports(n);
  std::vector<HttpRequest> requests(n);
  for (std::size_t i = 0; i < n; ++i) {
    reports[i].station = jobs[i].station;
    requests[i].url = jobs[i].url;
    std::time_t mtime = 0;
    // Only a file that is the provider's may be kept by a 304: anything else
    // under its name is fetched whole and replaced.
    if (platform::modification_time(jobs[i].path, mtime) && look_at_existing(jobs[i]).usable) {
      requests[i].if_modified_since = http_date(std::min(mtime, std::time(nullptr)));
    }
  }

  std::deque<std::size_t> ready;
  for (std::size_t i = 0; i < n; ++i) ready.push_back(i);
  std::vector<std::pair<SteadyClock::time_point, std::size_t>> waiting;  // retries and when
  std::size_t done = 0;
  const auto jobs_at_once = static_cast<std::size_t>(std::max(settings.jobs, 1));

  const auto finish = [&](std::size_t i, Outcome outcome, std::string reason) {
    StationReport& r = reports[i];
    r.outcome = outcome;
    r.reason = std::move(reason);
    if (outcome == Outcome::failed) {
      const Existing earlier = look_at_existing(jobs[i]);
      if (earlier.usable) describe_file(r, earlier.bytes, earlier.check);
    }
    ++done;
    if (progress) progress(done, n);
  };

  while (done < n) {
    const auto now = SteadyClock::now();
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (it->first <= now) {
        ready.push_back(it->second);
        it = waiting.erase(it);
      } else {
        ++it;
      }
    }
    while (client.running() < jobs_at_once && !ready.empty()) {
      const std::size_t i = ready.front();
      ready.pop_front();
      ++reports[i].attempts;
      client.start(i, requests[i]);
    }
    int wait_ms = 200;
    if (!waiting.empty()) {
      auto next = waiting.front().first;
      for (const auto& w : waiting) next = std::min(next, w.first);
      const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
      wait_ms = static_cast<int>(std::clamp<long long>(until, 1, wait_ms));
    }
    if (client.running() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
      continue;
    }
    for (HttpClient::Finished& f : client.wait(wait_ms)) {
      const std::size_t i = f.tag;
      const StationJob& job = jobs[i];
      const Decision d = decide(f.response, reports[i].attempts, settings.retry);
      switch (d.verdict) {
        case Verdict::retry:
          waiting.emplace_back(SteadyClock::now() + std::chrono::milliseconds(d.delay_ms), i);
          break;
        case Verdict::missing:
          finish(i, Outcome::missing, d.reason);
          break;
        case Verdict::fail:
          finish(i, Outcome::failed, d.reason);
          break;
        case Verdict::keep: {
          const Existing kept = look_at_existing(job);
          if (!kept.usable) {
            finish(i, Outcome::failed, "HTTP 304 without a file of today to keep");
            break;
          }
          describe_file(reports[i], kept.bytes, kept.check);
          finish(i, Outcome::unchanged, {});
          break;
        }
        case Verdict::store: {
          const BodyCheck check = check_body(f.response.body, job.station);
          if (!check.valid) {
            finish(i, Outcome::failed, "rejected: " + check.reason);
            break;
          }
          if (const int error = save(job.path, f.response.body); error != 0) {
            finish(i, Outcome::failed,
                   "cannot write " + job.path + ": " + std::string(std::strerror(error)));
            break;
          }
          describe_file(reports[i], f.response.body.size(), check);
          if (check.readings == 0 && warn) {
            warn(job.station + ": the provider's file holds its heading only, no reading; saved");
          }
          finish(i, Outcome::new_file, {});
          break;
        }
      }
    }
  }
  return reports;
}

}  // namespace quellix::wscfetch
