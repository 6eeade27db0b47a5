// wscfetch's command line: the usage text and the options, each read with
// its value as the next argument or after '='.
#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/command_line.hpp"
#include "common/platform.hpp"
#include "common/text.hpp"
#include "wscfetch/fetch_rules.hpp"
#include "wscfetch/wscfetch.hpp"
#include "wscfetch/wscfetch_steps.hpp"

namespace quellix::wscfetch {
namespace {

// The usage in three parts: the --ca-file option is shown only where a
// certificate file can be named.
constexpr const char* kUsageHead =
    "usage: wscfetch [options] CONFIG\n"
    "  Downloads today's file of every station of level_station_list.xyz from the\n"
    "  provider into today's folder of CONFIG's last download entry (for example\n"
    "  ..\\..\\wsc\\20261213\\ for the entry ..\\..\\wsc\\20261201\\ON_). Run it in the\n"
    "  watershed's working directory, before quellix CONFIG.\n"
    "options:\n"
    "  --add-entry      add today's download entry to CONFIG when its last entry is\n"
    "                   not today's (CONFIG is replaced whole, its encoding, line\n"
    "                   ends and quotes kept; one that cannot be kept is left alone)\n"
    "  --entry-only     add today's entry as --add-entry does, and download nothing\n"
    "                   (today's folder filled by another configuration's download)\n"
    "  --new-year       download nothing; write next year's configuration from\n"
    "                   CONFIG (2027_level.cfg from 2026_level.cfg): its header\n"
    "                   lines, its product of 1 January, today's entry as its only\n"
    "                   entry; and next year's yearly record list when CONFIG's\n"
    "                   year has one. A file already there is left as it is\n"
    "  --product NAME   with --new-year: next year's product, for a CONFIG whose\n"
    "                   product's name does not begin with its year's 0101\n"
    "  --base-url URL   where the provider's files are (default: the environment's\n"
    "                   WSCFETCH_BASE_URL, else\n"
    "                   https://dd.weather.gc.ca/today/hydrometric/csv)\n";
constexpr const char* kUsageCaFile =
    "  --ca-file FILE   trust the certificates in FILE (PEM) in place of the\n"
    "                   system's\n";
// The ranges and defaults in this text are typed by hand. A change to kNumberOptions, to the
// starting values in Options or to the exit map in finish has to be repeated here.
constexpr const char* kUsageTail =
    "  --jobs N         transfers at a time, 1 to 32 (default 4)\n"
    "  --retries N      further attempts after a connection error, a timeout, a\n"
    "                   response cut short, 408, 429 or 5xx; 0 to 10 (default 3)\n"
    "  --timeout S      seconds one attempt may take, 1 to 3600 (default 60)\n"
    "  --strict         end with status 4, not 0, when the day is not clean: a\n"
    "                   station missing today (HTTP 404 or 410) or today's file of a\n"
    "                   station without readings\n"
    "  --quiet          only warnings and failures\n"
    "  --help, -h       this text\n"
    "  --version        the version\n"
    "exit status: 0 every station new, unchanged or missing; 1 a station failed, no\n"
    "  station had a file, or the configuration, the station list or today's folder\n"
    "  could not be used; 2 usage error (nothing read or written); 3 today's entry\n"
    "  could not be added to CONFIG (the last line says so; it wins over 4); 4 with\n"
    "  --strict: all fetched, but a station is missing or without readings today\n"
    "  (the last line names them). --new-year: 0 written or already there; 1 not\n"
    "  written (CONFIG's year not ended, no dated last entry, a file not written);\n"
    "  2 also when next year's product must be named with --product\n";

// Reads the whole of `text` as a decimal number and writes `out` only on success, so a refused
// value leaves the option as it was. from_chars skips no blanks and takes no plus sign: " 4" and
// "+4" are refused.
bool parse_int(std::string_view text, int low, int high, int& out) {
  int value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // For "4x" from_chars succeeds but stops at the x, so r.ptr shows that something is left over. A
  // number too large for int comes back as an error in r.ec.
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// The options that are flags, and those that take a whole number in a range
// (`range` as the error message says it).
struct FlagOption {
  std::string_view name;
  // A pointer to member, so that one loop in take_argument can set whichever field the matching
  // row names.
  bool Options::*target;
};
// Names are matched whole, so a shortened "--quie" is an unknown option. A new flag needs a row
// here, a bool in Options and a line in the usage text.
constexpr FlagOption kFlagOptions[] = {{"--help", &Options::help},
                                       {"-h", &Options::help},
                                       {"--version", &Options::version},
                                       {"--quiet", &Options::quiet},
                                       {"--add-entry", &Options::add_entry},
                                       {"--strict", &Options::strict},
                                       {"--entry-only", &Options::entry_only},
                                       {"--new-year", &Options::new_year}};
struct NumberOption {
  std::string_view name;
  int low, high;
  int Options::*target;
  // Only the error message uses this text; the check itself uses low and high, so the three must
  // agree.
  std::string_view range;
};
// takes_value and take_value both search this table, so a new row is enough for a number option to
// be recognised, range-checked and stored.
constexpr NumberOption kNumberOptions[] = {
    {"--jobs", 1, 32, &Options::jobs, "a whole number from 1 to 32"},
    {"--retries", 0, 10, &Options::retries, "a whole number from 0 to 10"},
    {"--timeout", 1, 3600, &Options::timeout_s, "a whole number of seconds from 1 to 3600"}};

// An option as written: its name, and its value when written "--name=value".
struct WrittenOption {
  std::string name;
  std::string value;
  bool has_value = false;
};

// Splits one argument into name and value without judging either; take_argument decides whether
// the name is known and whether a value is allowed. Spellings that windows_help accepts become
// "--help" first, so they match the ordinary flag.
WrittenOption written_option(std::string arg) {
  if (windows_help(arg)) arg = "--help";
  WrittenOption o;
  // Only arguments with two dashes are split, so a CONFIG named "a=b.cfg" stays whole.
  if (arg.starts_with("--")) {
    if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
      o.value = arg.substr(eq + 1);
      o.has_value = true;
      arg.resize(eq);
    }
  }
  o.name = std::move(arg);
  return o;
}

// Each name accepted here needs its own branch in take_value: whatever reaches the end of that
// function is handled as --ca-file.
bool takes_value(std::string_view name) {
  return name == "--base-url" || name == "--ca-file" || name == "--product" ||
         std::any_of(std::begin(kNumberOptions), std::end(kNumberOptions),
                     [name](const NumberOption& n) { return name == n.name; });
}

// Sets the option `name`, one that takes a value, to `value`; false with
// `error` when the value will not do.
bool take_value(const std::string& name, const std::string& value, Options& out,
                std::string& error) {
  for (const NumberOption& number : kNumberOptions) {
    if (name != number.name) continue;
    if (parse_int(value, number.low, number.high, out.*number.target)) return true;
    error = name + " must be " + std::string(number.range) + ", not \"" + value + "\"";
    return false;
  }
  if (name == "--base-url") {
    if (valid_base_url(value)) {
      out.base_url = value;
      // Tells run_wscfetch to leave WSCFETCH_BASE_URL out of account, even when that is set but
      // empty.
      out.base_url_given = true;
      return true;
    }
    error = "--base-url must be an http:// or https:// address, not \"" + value + "\"";
    return false;
  }
  if (name == "--product") {
    // A slash ends the items of a configuration line: the run would read
    // "level/20270101_lvl.tb0" as "level".
    if (value.find('/') != std::string::npos) {
      error = "--product names its folder with a backslash (level\\20270101_lvl.tb0), not \"" +
              value + "\": a slash ends a name in the configuration";
      return false;
    }
    // An empty product means "not given" in parse_options, so a blank value is refused here and
    // cannot pass for a missing option.
    if (trim_right(value).empty()) {
      error = "--product needs the next year's product's name";
      return false;
    }
    out.product = value;
    return true;
  }
  // --ca-file
  if (!platform::kCertificateFileAccepted) {
    error =
        "--ca-file is not for Windows: wscfetch.exe trusts the certificates of the Windows "
        "certificate store (add one with: certutil -user -addstore Root FILE)";
    return false;
  }
  // Reached by "--ca-file=" or an empty next argument; an empty ca_file is also the field's value
  // when the option is absent.
  if (value.empty()) {
    error = "--ca-file needs a file name";
    return false;
  }
  out.ca_file = value;
  return true;
}

// Takes args[i], and the next argument too when it is args[i]'s value.
bool take_argument(const std::vector<std::string>& args, std::size_t& i, Options& out,
                   std::string& error) {
  WrittenOption o = written_option(args[i]);
  for (const FlagOption& flag : kFlagOptions) {
    if (o.name != flag.name) continue;
    // "--quiet=no" is refused; ignoring the value would switch on what the user meant to switch
    // off.
    if (o.has_value) {
      error = o.name + " takes no value";
      return false;
    }
    out.*flag.target = true;
    return true;
  }
  if (takes_value(o.name)) {
    if (!o.has_value) {
      if (i + 1 >= args.size()) {
        error = o.name + " needs a value";
        return false;
      }
      // Moves the caller's loop index too, so the value is not read again as an argument of its
      // own. The next argument is taken whatever it looks like: "--jobs --quiet" fails in
      // parse_int with "--quiet" as the number.
      o.value = args[++i];
    }
    return take_value(o.name, o.value, out, error);
  }
  // On Windows "/add-entry" is an option written by habit, never a CONFIG.
  if ((o.name.size() > 1 && o.name.front() == '-') || windows_option(o.name)) {
    // A lone "-" is too short for the dash test, so unless windows_option claims it, it goes on to
    // be CONFIG.
    error = "unknown option " + o.name;
    return false;
  }
  // An empty config stands for "none yet", so a second name is refused and does not replace the
  // first.
  if (!out.config.empty()) {
    error = "one CONFIG only; \"" + o.name + "\" is a second one";
    return false;
  }
  out.config = o.name;
  return true;
}

}  // namespace

namespace detail {

const std::string& usage_text() {
  // The first part is made a std::string because two char pointers cannot be joined with +. The
  // text is built once, on the first call, and the reference stays good for later callers.
  static const std::string usage = std::string(kUsageHead) +
                                   (platform::kCertificateFileAccepted ? kUsageCaFile : "") +
                                   kUsageTail;
  return usage;
}

}  // namespace detail

// Arguments are taken from left to right, so a repeated option keeps its last value, and the first
// bad one ends the reading even after --help. Rules between options are checked after the loop, so
// their order on the command line does not matter. After a failure `out` may be partly filled.
bool parse_options(const std::vector<std::string>& args, Options& out, std::string& error) {
  out = Options{};
  // The default goes in with base_url_given still false, which lets run_wscfetch put the
  // environment's address in its place.
  out.base_url = std::string(kDefaultBaseUrl);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!take_argument(args, i, out, error)) return false;
  }
  // --help and --version are answered before any configuration is opened, so they need no CONFIG.
  if (out.config.empty() && !out.help && !out.version) {
    error = "CONFIG is missing";
    return false;
  }
  if (out.new_year && (out.add_entry || out.entry_only)) {
    error = std::string("--new-year downloads nothing and leaves CONFIG as it is: not with ") +
            (out.add_entry ? "--add-entry" : "--entry-only");
    return false;
  }
  // take_value lets no blank product through, so a non-empty one means the option was given.
  if (!out.product.empty() && !out.new_year) {
    error = "--product names the next year's product: only with --new-year";
    return false;
  }
  return true;
}

}  // namespace quellix::wscfetch
