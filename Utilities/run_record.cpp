#include "Utilities/run_record.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string_view>

#include "common/files.hpp"
#include "common/interrupt.hpp"
#include "common/platform.hpp"
#include "common/replace_file.hpp"
#include "common/version.hpp"

namespace quellix {
namespace {

// `text` with each line ended as the platform's text files are, the last one too.
void append_lines(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.append(line).append(platform::kLineEnd);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace

std::string run_record_head(const RunRecord& record, bool whole) {
  std::string text;
  // A national run tells thousands of lines: the record grows once.
  if (whole)
    text.reserve(record.told.size() + record.told.size() / 16 + record.last_line.size() + 256);
  append_lines(text, std::string("quellix ") + kVersion + ": run of " + record.config + ", clock " +
                         (record.clock ? clock_text(*record.clock) : "unavailable"));
  if (!whole) return text;
  append_lines(text, "Standard error:");
  append_lines(text, record.told);
  append_lines(text, "Last console line: " + record.last_line);
  return text;
}

std::string run_record_text(const RunRecord& record) {
  std::string text = run_record_head(record, true);
  append_lines(text, "exit status " + std::to_string(record.status));
  return text;
}

namespace {

// What the interrupt's handler writes: each note is made whole before it is
// armed and never changed after, so that the handler, on whatever thread,
// reads only complete text. Its room is taken beforehand: the handler
// allocates nothing.
struct InterruptNote {
  std::string head;
  std::string when;
  std::string room;
  platform::NativeChar target[4096];
  platform::NativeChar temp[4096];
};

InterruptNote g_notes[2];
std::atomic<int> g_armed{-1};

void put(char*& at, const char* end, std::string_view text) noexcept {
  for (const char c : text) {
    if (at == end) return;
    *at++ = c;
  }
}

void leave_interrupt_note(int code) noexcept {
  const int k = g_armed.load();
  if (k < 0) return;
  InterruptNote& note = g_notes[k];
  char* const begin = note.room.data();
  const char* const end = begin + note.room.size();
  char* at = begin;
  put(at, end, note.head);
  put(at, end, "Stopped by ");
  put(at, end, platform::interrupt_name(code));
  put(at, end, note.when);
  put(at, end, platform::kLineEnd);
  put(at, end, "exit status ");
  // The status in digits, without the library.
  long long status = platform::interrupt_status(code);
  char digits[24];
  int n = 0;
  const bool negative = status < 0;
  unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(status)
                                  : static_cast<unsigned long long>(status);
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0 && n < 23);
  if (negative) put(at, end, "-");
  while (n > 0) put(at, end, std::string_view(&digits[--n], 1));
  put(at, end, platform::kLineEnd);
  platform::write_native_file(note.temp, note.target, begin, static_cast<std::size_t>(at - begin));
}

}  // namespace

void record_interrupts(const RunRecord& record, bool whole, std::string_view when) {
  if (platform::file_info(native_path("debug")).kind != platform::Kind::directory) return;
  // The note not armed now is filled, then armed in one step.
  const int k = g_armed.load() == 0 ? 1 : 0;
  InterruptNote& note = g_notes[k];
  const std::string path = native_path(kRunRecord);
  // A temporary name that the next run's sweep knows, beside those that
  // ReplacingFile gives (which count from 0).
  const std::string temp = path + ".tmp" + std::to_string(platform::process_id()) + "_1000";
  if (!platform::absolute_native_name(path, note.target, std::size(note.target)) ||
      !platform::absolute_native_name(temp, note.temp, std::size(note.temp))) {
    return;
  }
  note.head = run_record_head(record, whole);
  note.when = std::string(when);
  note.room.assign(note.head.size() + note.when.size() + 160, ' ');
  interrupt::set_last_words(leave_interrupt_note);
  g_armed.store(k);
}

namespace {

std::string not_written(int error, bool held) {
  return std::string(kRunRecord) + " not written: " + write_problem(error, held);
}

}  // namespace

std::string write_run_record(const RunRecord& record) {
  RecordDraft draft = draft_run_record(record);
  return put_run_record(draft);
}

RecordDraft draft_run_record(const RunRecord& record) {
  RecordDraft draft;
  // No debug folder: the operator has not asked for diagnostic files.
  if (platform::file_info(native_path("debug")).kind != platform::Kind::directory) return draft;
  int error = 0;
  bool held = false;
  draft.file = ReplacingFile::open(native_path(kRunRecord), error, &held);
  if (draft.file) {
    const std::string text = run_record_text(record);
    error = draft.file->write(text.data(), text.size());
    if (error == 0) error = draft.file->finish();
    if (error == 0) return draft;
    draft.file.reset();
  }
  draft.problem = not_written(error, held);
  return draft;
}

std::string put_run_record(RecordDraft& draft) {
  if (!draft.file) return draft.problem;
  bool held = false;
  const int error = draft.file->commit(held);
  draft.file.reset();
  return error == 0 ? std::string() : not_written(error, held);
}

std::vector<LeftEndFile> left_end_temporaries(const std::string& page) {
  std::vector<std::string> names{kRunRecord};
  if (!page.empty()) names.push_back(page);
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(native_path(name));
  std::vector<LeftEndFile> out;
  for (const LeftTemporary& t : left_temporaries(paths)) {
    out.push_back({names[t.target] + t.suffix, paths[t.target] + t.suffix});
  }
  return out;
}

void remove_end_temporaries(const std::string& page, std::ostream& warnings) {
  std::vector<std::string> removed;
  for (const LeftEndFile& f : left_end_temporaries(page)) {
    platform::remove_file(f.path);
    if (platform::file_info(f.path).kind == platform::Kind::missing) removed.push_back(f.name);
  }
  if (!removed.empty()) warnings << "warning: removed " << left_temporaries_text(removed) << '\n';
}

}  // namespace quellix
