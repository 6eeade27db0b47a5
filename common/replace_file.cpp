#include "common/replace_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

#include "common/interrupt.hpp"
#include "common/platform.hpp"
#include "common/writeback.hpp"

namespace quellix {

std::string write_problem(int error, bool held) {
  if (held) return "another program holds it open";
  if (error == ENXIO) return "no program reads this named pipe";
  return std::strerror(error);
}

std::string kept_file(const std::string& path, Document kind) {
  if (!platform::device_name(path).empty()) return {};
  if (platform::file_info(path).kind != platform::Kind::regular) return {};
  const char* what = kind == Document::html_page ? "an HTML page" : "an SVG chart";
  std::FILE* in = platform::open_stream(path, "rb");
  if (in == nullptr) {
    return std::string("the file there cannot be read to see that it is ") + what + ": " +
           std::strerror(errno);
  }
  char bytes[512];
  const std::size_t n = std::fread(bytes, 1, sizeof bytes, in);
  std::fclose(in);
  if (n == 0) return {};
  std::string head(bytes, n);
  for (char& c : head) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string_view text(head);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t\r\n")));
  const bool html = text.find("<html") != std::string_view::npos ||
                    text.find("<!doctype html") != std::string_view::npos;
  const bool svg = text.find("<svg") != std::string_view::npos;
  if (text.starts_with('<') && (kind == Document::html_page ? html : svg && !html)) return {};
  return std::string("the file there is not ") + what + ", and is kept";
}

std::unique_ptr<ReplacingFile> ReplacingFile::open(const std::string& path, int& error,
                                                   bool* held) {
  error = 0;
  if (path.empty()) {
    error = ENOENT;
    return nullptr;
  }
  std::unique_ptr<ReplacingFile> out(new ReplacingFile());
  out->path_ = path;
  // A symbolic link (a product linked into the model's folder) stays a link:
  // the file it leads to is replaced, from a temporary file in that file's
  // folder, so that the rename is atomic there.
  out->dest_ = platform::link_target(path);
  if (out->dest_.empty()) out->dest_ = path;

  const platform::FileInfo st = platform::file_info(path);
  const bool exists = st.kind != platform::Kind::missing;
  // Found now, before the whole file is written for nothing.
  bool refused_as_held = false;
  if ((error = check_target(path, refused_as_held)) != 0) {
    if (held != nullptr) *held = refused_as_held;
    return nullptr;
  }
  // A Windows device name (NUL) is written in place even where it looks like a
  // file: "NUL.tmp<pid>_0" beside it would name the same device again.
  const bool device = !platform::device_name(path).empty();
  if ((exists && st.kind != platform::Kind::regular) || device) {
    out->fd_ = platform::open_in_place(path, error);
    if (out->fd_ < 0) return nullptr;
    return out;
  }
  const std::string stem = out->dest_ + ".tmp" + std::to_string(platform::process_id()) + "_";
  for (int attempt = 0; out->fd_ < 0; ++attempt) {
    out->temp_ = stem + std::to_string(attempt);
    // Registered before it exists, so that an interrupt finds every temporary
    // file on disk (see interrupt.hpp).
    out->slot_ = interrupt::remember(out->temp_);
    out->fd_ = platform::create_new(out->temp_, error);
    if (out->fd_ < 0) {
      interrupt::forget(std::exchange(out->slot_, -1));
      if (error != EEXIST || attempt >= 100) {
        out->temp_.clear();
        return nullptr;
      }
    }
  }
  // An interrupt that began while the file was made may have passed it by.
  if (interrupt::ending()) {
    out->discard();
    interrupt::wait_if_ending();
  }
  error = 0;
  if (exists) platform::copy_mode(out->fd_, st.mode);  // best effort: the bits of the old file
  return out;
}

int ReplacingFile::check_target(const std::string& path, bool& held) {
  held = false;
  if (!platform::device_name(path).empty()) return 0;  // written in place
  const platform::FileInfo st = platform::file_info(path);
  if (st.kind == platform::Kind::missing) return 0;
  if (st.kind == platform::Kind::directory) return EISDIR;
  // A target we may not write is refused, as an open for writing would refuse it.
  if (const int error = platform::check_writable(path); error != 0) return error;
  // So is one that another program holds open where that forbids replacing it (Windows).
  if (platform::held_open(path)) {
    held = true;
    return EACCES;
  }
  return 0;
}

int ReplacingFile::check_replaceable(bool& held) const {
  held = false;
  return temp_.empty() ? 0 : check_target(dest_, held);
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() noexcept {
  if (fd_ >= 0) {
    writeback::settle(fd_);
    platform::close(std::exchange(fd_, -1));
  }
  if (!temp_.empty()) platform::remove_file(temp_);
  temp_.clear();
  interrupt::forget(std::exchange(slot_, -1));
  finished_ = false;
}

int ReplacingFile::write(const char* data, std::size_t n) {
  if (fd_ < 0) return EBADF;
  const int error = platform::write_all(fd_, data, n);
  // A temporary file is synced before its rename: its bytes start for the
  // disk as they are written, asked for beside the writer. A device written
  // in place is never synced.
  if (error == 0 && !temp_.empty()) writeback::start(fd_, written_, n);
  written_ += static_cast<long long>(n);
  return error;
}

int ReplacingFile::finish() {
  if (finished_) return 0;
  if (fd_ < 0) return EBADF;
  // fsync before the rename: after a crash the folder shows either the old
  // file or the complete new one, never an empty file under the target's name.
  // Devices written in place are not synced (a pipe or /dev/null cannot be).
  writeback::settle(fd_);
  if (!temp_.empty()) {
    if (const int error = platform::sync(fd_); error != 0) {
      discard();
      return error;
    }
  }
  if (const int error = platform::close(std::exchange(fd_, -1)); error != 0) {
    discard();
    return error;
  }
  finished_ = true;
  return 0;
}

int ReplacingFile::commit(bool& held, bool* at_rename) {
  held = false;
  if (at_rename != nullptr) *at_rename = false;
  if (const int error = finish(); error != 0) return error;
  if (!temp_.empty()) {
    if (const int error = platform::replace(temp_, dest_, held); error != 0) {
      if (at_rename != nullptr) *at_rename = true;
      discard();
      return error;
    }
    temp_.clear();
    interrupt::forget(std::exchange(slot_, -1));
  }
  finished_ = false;  // nothing left to put in place
  return 0;
}

namespace {

// The process id in `suffix` when it is ".tmp<digits>_<digits>" (the id
// within range of a long long), else -1.
long long temporary_pid(std::string_view suffix) {
  constexpr std::string_view kTmp = ".tmp";
  if (suffix.substr(0, kTmp.size()) != kTmp) return -1;
  suffix.remove_prefix(kTmp.size());
  const std::size_t underscore = suffix.find('_');
  if (underscore == 0 || underscore == std::string_view::npos || underscore > 18) return -1;
  if (underscore + 1 == suffix.size()) return -1;
  const auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(suffix.substr(0, underscore)) || !digits(suffix.substr(underscore + 1))) return -1;
  long long pid = 0;
  for (const char c : suffix.substr(0, underscore)) pid = pid * 10 + (c - '0');
  return pid;
}

bool is_native_separator(char c) {
  return c == '/' || (platform::kBackslashIsSeparator && c == '\\');
}

}  // namespace

std::vector<LeftTemporary> left_temporaries(const std::vector<std::string>& targets) {
  // Each folder is read once: folder -> (file name -> target index).
  std::map<std::string, std::map<std::string, std::size_t>> by_folder;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::string& t = targets[i];
    std::size_t cut = t.size();
    while (cut > 0 && !is_native_separator(t[cut - 1])) --cut;
    if (cut == t.size()) continue;  // a folder's name, not a file's
    by_folder[cut == 0 ? "." : t.substr(0, cut)].emplace(t.substr(cut), i);
  }
  std::vector<std::pair<std::size_t, std::string>> found;
  for (const auto& [folder, names] : by_folder) {
    for (const std::string& entry : platform::folder_names(folder)) {
      const std::size_t dot = entry.find(".tmp");
      if (dot == std::string::npos) continue;
      // The target's own name may hold ".tmp": try each place it begins.
      for (std::size_t at = dot; at != std::string::npos; at = entry.find(".tmp", at + 1)) {
        const auto target = names.find(entry.substr(0, at));
        if (target == names.end()) continue;
        const long long pid = temporary_pid(std::string_view(entry).substr(at));
        if (pid >= 0 && !platform::process_running(pid)) {
          found.emplace_back(target->second, entry.substr(at));
        }
        break;
      }
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<LeftTemporary> out;
  for (auto& [target, suffix] : found) out.push_back({target, std::move(suffix)});
  return out;
}

std::string left_temporaries_text(const std::vector<std::string>& names) {
  constexpr std::size_t kShown = 3;
  std::string text = std::to_string(names.size()) + " temporary file(s) left by interrupted runs: ";
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  if (names.size() > kShown) text += " and " + std::to_string(names.size() - kShown) + " more";
  return text;
}

}  // namespace quellix
