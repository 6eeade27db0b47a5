#include "common/replace_file.hpp"

#include <cerrno>
#include <utility>

#include "common/platform.hpp"

namespace quellix {

std::unique_ptr<ReplacingFile> ReplacingFile::open(const std::string& path, int& error) {
  error = 0;
  if (path.empty()) {
    error = ENOENT;
    return nullptr;
  }
  std::unique_ptr<ReplacingFile> out(new ReplacingFile());
  out->path_ = path;

  const platform::FileInfo st = platform::file_info(path);
  const bool exists = st.kind != platform::Kind::missing;
  // Found now, before the whole file is written for nothing.
  bool held = false;
  if ((error = check_target(path, held)) != 0) return nullptr;
  if (exists && st.kind != platform::Kind::regular) {
    out->fd_ = platform::open_in_place(path, error);
    if (out->fd_ < 0) return nullptr;
    return out;
  }
  const std::string stem = path + ".tmp" + std::to_string(platform::process_id()) + "_";
  for (int attempt = 0; out->fd_ < 0; ++attempt) {
    out->temp_ = stem + std::to_string(attempt);
    out->fd_ = platform::create_new(out->temp_, error);
    if (out->fd_ < 0 && (error != EEXIST || attempt >= 100)) {
      out->temp_.clear();
      return nullptr;
    }
  }
  error = 0;
  if (exists) platform::copy_mode(out->fd_, st.mode);  // best effort: the bits of the old file
  return out;
}

int ReplacingFile::check_target(const std::string& path, bool& held) {
  held = false;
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
  return temp_.empty() ? 0 : check_target(path_, held);
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() noexcept {
  if (fd_ >= 0) platform::close(std::exchange(fd_, -1));
  if (!temp_.empty()) platform::remove_file(temp_);
  temp_.clear();
  finished_ = false;
}

int ReplacingFile::write(const char* data, std::size_t n) {
  if (fd_ < 0) return EBADF;
  return platform::write_all(fd_, data, n);
}

int ReplacingFile::finish() {
  if (finished_) return 0;
  if (fd_ < 0) return EBADF;
  // fsync before the rename: after a crash the folder shows either the old
  // file or the complete new one, never an empty file under the target's name.
  // Devices written in place are not synced (a pipe or /dev/null cannot be).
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
    if (const int error = platform::replace(temp_, path_, held); error != 0) {
      if (at_rename != nullptr) *at_rename = true;
      discard();
      return error;
    }
    temp_.clear();
  }
  finished_ = false;  // nothing left to put in place
  return 0;
}

}  // namespace quellix
