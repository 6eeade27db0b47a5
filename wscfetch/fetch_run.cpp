#include "wscfetch/fetch_run.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>

#include "common/files.hpp"
#include "common/interrupt.hpp"
#include "common/platform.hpp"
#include "common/replace_file.hpp"

namespace quellix::wscfetch {
namespace {

std::atomic<std::size_t> g_files_stored{0};

using SteadyClock = std::chrono::steady_clock;

struct Existing {
  bool exists = false;
  bool usable = false;  // exists and is the provider's file of the station
  std::size_t bytes = 0;
  BodyCheck check;
  std::string content;  // the file's bytes
};

Existing look_at_existing(const StationJob& job) {
  Existing out;
  std::string bytes;
  // Read without waiting: a pipe under today's file's name must not hold the
  // run, and with it the download folder's lock.
  if (!platform::read_whole(job.path, bytes)) return out;
  out.exists = true;
  out.check = check_body(bytes, job.station);
  out.usable = out.check.valid;
  out.bytes = bytes.size();
  out.content = std::move(bytes);
  return out;
}

// Why the download of `job` may not be stored: something that is not a
// regular file (a folder, a pipe, a device) has today's file's name. Saving
// would write into a device or a pipe in place, or wait for a pipe's reader
// for ever; it stays as it is and the station fails. Empty when it may.
std::string not_storable(const StationJob& job) {
  const platform::Kind kind = platform::file_info(job.path).kind;
  if (kind == platform::Kind::missing || kind == platform::Kind::regular) return {};
  return job.path + " is not a file: the download is not stored over it";
}

void describe_file(StationReport& report, std::size_t bytes, const BodyCheck& check) {
  report.has_file = true;
  report.bytes = bytes;
  report.readings = check.readings;
  report.latest = check.latest;
  report.latest_level = check.latest_level;
}

// Saves a checked body over today's file: 0 or an errno value.
int save(const std::string& path, const std::string& body) {
  int error = 0;
  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(path, error);
  if (!file) return error;
  if ((error = file->write(body.data(), body.size())) != 0) return error;
  if ((error = file->finish()) != 0) return error;
  // Renamed and counted together: the line an interrupt leaves tells the
  // files stored exactly.
  const interrupt::Hold hold;
  bool held = false;
  error = file->commit(held);
  if (error == 0) ++g_files_stored;
  return error;
}

// One round of transfers: which jobs are ready to start, which wait for a
// retry and until when, and each job's report as it ends.
class Round {
 public:
  Round(HttpClient& client, const std::vector<StationJob>& jobs, const FetchSettings& settings,
        const ProgressFn& progress, const WarningFn& warn)
      : client_(client),
        jobs_(jobs),
        settings_(settings),
        progress_(progress),
        warn_(warn),
        reports_(jobs.size()),
        requests_(jobs.size()) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      reports_[i].station = jobs[i].station;
      requests_[i].url = jobs[i].url;
      if (std::string why = not_storable(jobs[i]); !why.empty()) {
        conclude(i, FetchResult::failed, std::move(why), false);
        continue;
      }
      std::time_t mtime = 0;
      // Only a file that is the provider's may be kept by a 304: anything else
      // under its name is fetched whole and replaced.
      if (platform::modification_time(jobs[i].path, mtime) && look_at_existing(jobs[i]).usable) {
        requests_[i].if_modified_since = http_date(std::min(mtime, std::time(nullptr)));
      }
      ready_.push_back(i);
    }
  }

  std::vector<StationReport> run() {
    while (done_ < jobs_.size()) {
      const auto now = SteadyClock::now();
      release_due(now);
      start_ready();
      const int wait_ms = wait_for(now);
      if (client_.running() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
        continue;
      }
      for (HttpClient::Finished& f : client_.wait(wait_ms)) settle(f.tag, f.response);
    }
    return std::move(reports_);
  }

 private:
  // Retries whose time has come join the ready ones.
  void release_due(SteadyClock::time_point now) {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if (it->first <= now) {
        ready_.push_back(it->second);
        it = waiting_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void start_ready() {
    const auto at_once = static_cast<std::size_t>(std::max(settings_.jobs, 1));
    while (client_.running() < at_once && !ready_.empty()) {
      const std::size_t i = ready_.front();
      ready_.pop_front();
      ++reports_[i].attempts;
      client_.start(i, requests_[i]);
    }
  }

  // How long to wait for transfers: 200 ms, or less when a retry is due sooner.
  int wait_for(SteadyClock::time_point now) const {
    int wait_ms = 200;
    if (!waiting_.empty()) {
      auto next = waiting_.front().first;
      for (const auto& w : waiting_) next = std::min(next, w.first);
      const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
      wait_ms = static_cast<int>(std::clamp<long long>(until, 1, wait_ms));
    }
    return wait_ms;
  }

  // What the ended transfer of job `i` means for it.
  void settle(std::size_t i, const HttpResponse& response) {
    const Decision d = decide(response, reports_[i].attempts, settings_.retry);
    switch (d.verdict) {
      case Verdict::retry:
        retry_later(i, d.delay_ms);
        break;
      case Verdict::missing:
        reports_[i].status = response.status;
        conclude(i, FetchResult::missing, d.reason);
        break;
      case Verdict::fail:
        conclude(i, FetchResult::failed, d.reason);
        break;
      case Verdict::keep:
        keep(i);
        break;
      case Verdict::store:
        store(i, response.body);
        break;
    }
  }

  void retry_later(std::size_t i, int delay_ms) {
    waiting_.emplace_back(SteadyClock::now() + std::chrono::milliseconds(delay_ms), i);
  }

  // 304: today's file stays, when it is the provider's.
  void keep(std::size_t i) {
    const Existing kept = look_at_existing(jobs_[i]);
    if (!kept.usable) {
      conclude(i, FetchResult::failed, "HTTP 304 without a file of today to keep");
      return;
    }
    describe_file(reports_[i], kept.bytes, kept.check);
    conclude(i, FetchResult::unchanged, {});
  }

  // A whole 200 response: saved over today's file when it is the station's
  // file and not worse than today's. A body cut at the end of a line is
  // fetched again.
  void store(std::size_t i, const std::string& body) {
    const StationJob& job = jobs_[i];
    const BodyCheck check = check_body(body, job.station);
    if (check.cut) {
      const Decision d = decide_cut_body(reports_[i].attempts, settings_.retry);
      if (d.verdict == Verdict::retry) {
        retry_later(i, d.delay_ms);
      } else {
        conclude(i, FetchResult::failed, d.reason);
      }
      return;
    }
    if (!check.valid) {
      conclude(i, FetchResult::failed, "rejected: " + check.reason);
      return;
    }
    const Existing today = look_at_existing(job);
    // A server that ignores If-Modified-Since sends today's file again: it is
    // unchanged, and stays as it is.
    if (today.usable && today.content == body) {
      describe_file(reports_[i], today.bytes, today.check);
      conclude(i, FetchResult::unchanged, {});
      return;
    }
    if (std::string worse = worse_than_today(check, today.check); !worse.empty()) {
      // The reason already says that today's file stays.
      conclude(i, FetchResult::failed, std::move(worse), false);
      return;
    }
    if (std::string why = not_storable(job); !why.empty()) {
      conclude(i, FetchResult::failed, std::move(why), false);
      return;
    }
    if (const int error = save(job.path, body); error != 0) {
      conclude(i, FetchResult::failed,
               "cannot write " + job.path + ": " + std::string(std::strerror(error)));
      return;
    }
    describe_file(reports_[i], body.size(), check);
    if (today.exists && !today.usable && warn_) {
      warn_(job.station + ": today's file did not pass the check (" + today.check.reason +
            "): replaced by the server's");
    }
    if (check.readings == 0 && warn_) {
      warn_(job.station + ": the provider's file holds its heading only, no reading; saved");
    }
    conclude(i, FetchResult::new_file, {});
  }

  // Station i ends with `result`. `describe_earlier`: a failed station's line
  // tells of today's file that stays.
  void conclude(std::size_t i, FetchResult result, std::string reason,
                bool describe_earlier = true) {
    StationReport& r = reports_[i];
    r.result = result;
    r.reason = std::move(reason);
    if (result == FetchResult::failed && describe_earlier) {
      const Existing earlier = look_at_existing(jobs_[i]);
      if (earlier.usable) describe_file(r, earlier.bytes, earlier.check);
    }
    ++done_;
    if (progress_) progress_(done_, jobs_.size());
  }

  HttpClient& client_;
  const std::vector<StationJob>& jobs_;
  const FetchSettings& settings_;
  const ProgressFn& progress_;
  const WarningFn& warn_;
  std::vector<StationReport> reports_;
  std::vector<HttpRequest> requests_;
  std::deque<std::size_t> ready_;
  std::vector<std::pair<SteadyClock::time_point, std::size_t>> waiting_;  // retries and when
  std::size_t done_ = 0;
};

}  // namespace

std::size_t files_stored() noexcept { return g_files_stored.load(); }

std::vector<StationReport> fetch_stations(HttpClient& client, const std::vector<StationJob>& jobs,
                                          const FetchSettings& settings, const ProgressFn& progress,
                                          const WarningFn& warn) {
  return Round(client, jobs, settings, progress, warn).run();
}

}  // namespace quellix::wscfetch
