// The commands that write a configuration: today's entry added to CONFIG
// (--add-entry, and --entry-only without a download) and the next year's
// configuration and yearly record list written from this year's (--new-year).
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/replace_file.hpp"
#include "common/text.hpp"
#include "wscfetch/new_year.hpp"
#include "wscfetch/wscfetch_steps.hpp"

namespace quellix::wscfetch::detail {
namespace {

// Writes `bytes` as the file `name`, whole: under a temporary name beside it,
// then renamed over it (a configuration rewritten, or a new one). 0 or an
// errno value.
int write_whole_file(const std::string& name, const std::string& bytes) {
  int error = 0;
  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(native_path(name), error);
  if (!file) return error;
  if ((error = file->write(bytes.data(), bytes.size())) != 0) return error;
  bool held = false;
  return file->commit(held);
}

}  // namespace

EntryStep add_today_entry(const Options& opt, const RunState& state, const TodayEntry& target,
                          std::ostream& err) {
  if (!opt.add_entry || state.entries_written.empty()) return EntryStep::not_wanted;
  if (trim_right(state.entries_written.back()) == target.entry) return EntryStep::already_last;
  const std::string& cfg = state.config_name;
  std::string bytes;
  if (!read_file(cfg, bytes)) {
    err << "wscfetch: cannot read " << cfg << " again to add today's entry\n";
    return EntryStep::not_added;
  }
  // Read again under the folder's lock: a run that held it before this one may
  // have added the entry since this run read the configuration.
  if (ends_with_entry(bytes, target.entry)) return EntryStep::already_last;
  const EntryAdded added = with_entry_added(bytes, target.entry);
  if (!added.added) {
    err << "wscfetch: " << cfg << " left as it was: " << added.why << '\n';
    return EntryStep::not_added;
  }
  if (const int e = write_whole_file(cfg, added.bytes); e != 0) {
    err << "wscfetch: cannot rewrite " << cfg << " to add today's entry " << target.entry << ": "
        << std::strerror(e) << '\n';
    return EntryStep::not_added;
  }
  if (!opt.quiet) err << "wscfetch: " << cfg << ": added the entry " << target.entry << '\n';
  return EntryStep::added;
}

// --entry-only: today's entry added to CONFIG as --add-entry adds it, under
// the same lock, and nothing downloaded: no HTTP client is made. In the first
// days of a year the new year's configuration downloads today's folder; the
// old year's configuration only needs the entry that reads it, whose files
// hold the old year's last hours.
Ending add_entry_only(Options opt, const Environment& env, RunConsole& console, std::ostream& err) {
  opt.add_entry = true;
  RunState state;
  read_inputs(opt, env.clock, console, state, err);
  const TodayEntry target = today_target(state, state.today_yyyymmdd);
  const FolderLock lock(target, env, err);
  switch (add_today_entry(opt, state, target, err)) {
    case EntryStep::not_added:
      return {Outcome::entry_not_added, entry_not_added_text(target, state)};
    case EntryStep::already_last:
      if (!opt.quiet) {
        err << "wscfetch: " << state.config_name << ": today's entry " << target.entry
            << " is already its last entry\n";
      }
      break;
    case EntryStep::added:
    case EntryStep::not_wanted:
      break;
  }
  if (!folder_exists(target.folder)) {
    err << "wscfetch: warning: today's folder " << target.folder
        << " is not there: a run reads nothing from it until a download fills it\n";
  }
  return {Outcome::normal, {}};
}

namespace {

// "2026-12-13" for the clock's "20261213".
std::string iso_day(const std::string& today_yyyymmdd) {
  return today_yyyymmdd.substr(0, 4) + "-" + today_yyyymmdd.substr(4, 2) + "-" +
         today_yyyymmdd.substr(6, 2);
}

// The next year's configuration beside CONFIG, unless one is there: one line
// on `out` says which. Throws the ending of a configuration that cannot be
// made.
void write_next_config(const Options& opt, const RunState& state, const TodayEntry& target,
                       const std::string& next, std::ostream& out) {
  const std::string& cfg = state.config_name;
  if (file_exists(next)) {
    if (!opt.quiet) out << "wscfetch: " << next << " already exists: left as it is\n";
    return;
  }
  const std::string& old_product = state.output.name();
  const std::string next_year = std::to_string(state.year_run + 1);
  if (!opt.product.empty() && trim_right(opt.product) == old_product) {
    throw Ending{Outcome::product_unnamed,
                 "wscfetch: --product " + opt.product + " is the product of " + cfg + ", which " +
                     next_year + "'s rows never replace: name " + next_year + "'s own"};
  }
  std::string bytes;
  if (int e = 0; !read_file(cfg, bytes, e)) {
    throw Ending{Outcome::not_written,
                 "wscfetch: " + next + " not written: " + input_problem(cfg, e == 0 ? ENOENT : e)};
  }
  const NextYearConfig made =
      next_year_config(bytes, state.year_run, state.output.line(), target.entry, opt.product);
  if (made.result == NextYearConfig::Result::product_unnamed) {
    const std::string example = folder_of(made.product) + next_year + "0101_lvl.tb0";
    throw Ending{Outcome::product_unnamed,
                 "wscfetch: " + cfg + " names its product " + made.product +
                     ", which does not begin with " + std::to_string(state.year_run) +
                     "0101: name " + next_year + "'s product with --product, e.g. wscfetch " +
                     "--new-year --product " + platform::shell_word(example) + " " +
                     platform::shell_word(opt.config)};
  }
  if (made.result == NextYearConfig::Result::refused) {
    throw Ending{Outcome::not_written,
                 "wscfetch: " + next + " not written from " + cfg + ": " + made.why};
  }
  if (const int e = write_whole_file(next, made.bytes); e != 0) {
    throw Ending{Outcome::not_written,
                 "wscfetch: cannot write " + next + ": " + write_problem(e, false)};
  }
  if (!opt.quiet) {
    out << "wscfetch: " << next << " written from " << cfg << ": product " << made.product
        << ", entry " << target.entry << '\n';
  }
}

// The next year's yearly record list beside this year's, when this year has
// one, unless one is there: one line on `out` says which, or what to do when
// the record's name does not carry the year. Throws the ending of a list that
// cannot be written.
void write_next_record_list(const Options& opt, int year, std::ostream& out) {
  const std::string list = std::to_string(year) + "_PCdly.cfg";
  const std::string next = std::to_string(year + 1) + "_PCdly.cfg";
  if (!file_exists(list)) return;
  if (file_exists(next)) {
    if (!opt.quiet) out << "wscfetch: " << next << " already exists: left as it is\n";
    return;
  }
  const std::string to_do =
      "write " + next + " naming " + std::to_string(year + 1) + "'s record once that exists";
  std::string bytes;
  if (int e = 0; !read_file(list, bytes, e)) {
    out << "wscfetch: " << next << " not written: " << input_problem(list, e == 0 ? ENOENT : e)
        << "; " << to_do << '\n';
    return;
  }
  const NextYearList made = next_year_record_list(bytes, year);
  if (made.result == NextYearList::Result::no_year) {
    out << "wscfetch: " << list << " names the record " << made.record << ", without the year "
        << year << ": " << next << " not written; " << to_do << '\n';
    return;
  }
  if (made.result == NextYearList::Result::refused) {
    out << "wscfetch: " << next << " not written: " << list << ": " << made.why << "; " << to_do
        << '\n';
    return;
  }
  if (const int e = write_whole_file(next, made.bytes); e != 0) {
    throw Ending{Outcome::not_written,
                 "wscfetch: cannot write " + next + ": " + write_problem(e, false)};
  }
  if (!opt.quiet) {
    out << "wscfetch: " << next << " written from " << list << ": record " << made.record << '\n';
  }
}

}  // namespace

// --new-year: the next year's configuration (and yearly record list) from
// CONFIG's, and nothing downloaded. Refused before anything is written while
// today is not past CONFIG's year: today's entry would then be a download of
// CONFIG's own year, and the new year's first rows come only with its own
// downloads. Files already there are never replaced, so a script may call it
// every morning of early January. Under the download folder's lock, as every
// wscfetch that writes a configuration.
Ending start_new_year(const Options& opt, const Environment& env, RunConsole& console,
                      std::ostream& out, std::ostream& err) {
  RunState state;
  read_inputs(opt, env.clock, console, state, err);
  const std::string& cfg = state.config_name;
  const int year = state.year_run;
  const std::string next = next_year_name(cfg, year);
  if (next.empty()) {
    throw Ending{Outcome::inputs_unusable,
                 "wscfetch: " + cfg +
                     ": --new-year needs a configuration whose name begins with its year's four "
                     "digits (2026_level.cfg)"};
  }
  const int year_now = today_year(state);
  if (year_now <= year) {
    throw Ending{Outcome::not_written,
                 "wscfetch: " + next + " not written: " + std::to_string(year + 1) +
                     " has not begun (today is " + iso_day(state.today_yyyymmdd) +
                     "); start it from 1 January " + std::to_string(year + 1)};
  }
  const TodayEntry target = today_target(state, state.today_yyyymmdd);
  const FolderLock lock(target, env, err);
  write_next_config(opt, state, target, next, out);
  write_next_record_list(opt, year, out);
  if (!opt.quiet) {
    const std::string shown = platform::shell_word(folder_of(opt.config) + next);
    out << "wscfetch: next: wscfetch --add-entry " << shown << ", then quellix " << shown << '\n';
  }
  out.flush();
  return {Outcome::normal, {}};
}

}  // namespace quellix::wscfetch::detail
