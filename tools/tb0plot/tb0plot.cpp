// tb0plot: draws a tb0 file as an SVG chart, to look at a level product
// without a spreadsheet. One panel per column, stacked on a shared time axis
// in Universal Time; no-data values leave gaps in the lines.
//
// This file is the command line: it reads the options and runs the steps in
// order (read the table, select columns and rows, lay out, draw, write).
// The selection is tb0plot_select.hpp's, the drawing tb0plot_chart.hpp's.
// Each step returns or throws how the run ends (Outcome, thrown as Ending),
// and finish alone turns that into the exit status: 0 drawn (also --help,
// --version), 1 the file cannot be read, is malformed or a folder, has no
// data rows (or none with a value for --days), or the chart cannot be
// written (nothing is written then), 2 usage error, which includes a time
// window that holds no rows of a file that has some.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/command_line.hpp"
#include "common/console.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/replace_file.hpp"
#include "common/tb0_reader.hpp"
#include "common/version.hpp"
#include "tb0plot/tb0plot_chart.hpp"
#include "tb0plot/tb0plot_select.hpp"

namespace {

constexpr const char* kUsage =
    "usage: tb0plot FILE.tb0 [-o OUT.svg] [--columns a,b,...] [--width W] [--coverage]\n"
    "               [--days N] [--from DATE] [--to DATE] [--title TEXT] [--units TEXT]\n"
    "               [--min-span M]\n";
constexpr const char* kHelp =
    "Draws a tb0 file as an SVG chart: one panel per column on a shared time axis,\n"
    "times from the header's :StartDate and :deltaT, in UTC, no-data values as gaps.\n"
    "\n"
    "  -o OUT.svg        output file (default: FILE with the extension .svg); a file\n"
    "                    there that is not an SVG chart is kept\n"
    "  --columns a,b,... columns to draw, by name or by number from 1 (default: all)\n"
    "  --width W         width of the chart in pixels, 300 to 20000 (default: 960)\n"
    "  --days N          only the last N days with data: from N*24 hours before the last\n"
    "                    row where a drawn column has a value, up to that row; not with\n"
    "                    --from or --to\n"
    "  --from DATE       only the rows from DATE on; DATE is YYYY-MM-DD or\n"
    "                    YYYY-MM-DDTHH:MM, in UTC\n"
    "  --to DATE         only the rows up to DATE, the whole day when DATE has no time\n"
    "  --title TEXT      chart title (default: the header's :Name, else the file name)\n"
    "  --units TEXT      unit shown after every column name (default: :ColumnUnits)\n"
    "  --min-span M      the least span of each panel's value axis, in the columns'\n"
    "                    units (metres for levels), so that a gauge moving by a few\n"
    "                    millimetres draws nearly flat (default: each panel's own span)\n"
    "  --coverage        also print, per drawn column, the drawn rows with data out of\n"
    "                    the drawn rows\n"
    "  --help, -h        this text\n"
    "  --version         the version\n"
    "\n"
    "A chart whose newest value lies more than a day before today says so.\n"
    "\n"
    "Exit status: 0 drawn, 1 the file cannot be read, is malformed or has no data rows\n"
    "(with --days: none with a value) or the chart cannot be written, 2 usage error (also\n"
    "a time window without rows).\n";

// How a run ends; finish turns each into the exit status.
enum class Outcome {
  normal,       // the chart written
  answered,     // --help or --version
  unreadable,   // the file cannot be read, is malformed or has nothing to draw
  not_written,  // the chart cannot be written
  usage,        // a wrong command line, or a time window without rows
};

// How the run ends and its last words: thrown by a step that ends it early.
struct Ending {
  Outcome outcome;
  std::string last_words;
};

// The exit map: the one place where an ending becomes the exit status. The
// last words (may be empty) go to standard error first, and the usage text
// after a usage error.
int finish(const Ending& ending) {
  if (!ending.last_words.empty()) std::cerr << "tb0plot: " << ending.last_words << "\n";
  if (ending.outcome == Outcome::usage) std::cerr << kUsage;
  switch (ending.outcome) {
    case Outcome::normal:
    case Outcome::answered:
      return 0;
    case Outcome::unreadable:
    case Outcome::not_written:
      return 1;
    case Outcome::usage:
      break;
  }
  return 2;
}

[[noreturn]] void usage_error(const std::string& what) { throw Ending{Outcome::usage, what}; }

struct Options {
  std::string input, output;
  std::vector<std::string> columns;
  int width = 960;
  bool coverage = false;
  tb0plot::Window window;
  std::optional<std::string> title, units;
  double min_span = 0;  // none
  bool help = false, version = false;
};

// The options that take a value, as NAME VALUE or NAME=VALUE.
constexpr std::string_view kValueOptions[] = {"-o",   "--columns", "--width", "--days",    "--from",
                                              "--to", "--title",   "--units", "--min-span"};

// Sets the option `name` to `v`.
void set_option(std::string_view name, const std::string& v, Options& o) {
  if (name == "-o") {
    o.output = v;
  } else if (name == "--columns") {
    for (std::size_t from = 0; from <= v.size();) {
      const std::size_t to = std::min(v.find(',', from), v.size());
      if (to > from) o.columns.push_back(v.substr(from, to - from));
      from = to + 1;
    }
    if (o.columns.empty()) usage_error("--columns lists no column");
  } else if (name == "--width") {
    char* end = nullptr;
    const long w = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end != '\0' || w < 300 || w > 20000) {
      usage_error("--width expects a whole number of pixels from 300 to 20000");
    }
    o.width = static_cast<int>(w);
  } else if (name == "--days") {
    int days = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), days);
    if (r.ec != std::errc{} || r.ptr != v.data() + v.size() || days < 1 || days > 1000000) {
      usage_error("--days expects a whole number of days from 1 to 1000000");
    }
    o.window.days = days;
  } else if (name == "--from" || name == "--to") {
    const std::optional<tb0plot::Moment> m = tb0plot::parse_moment(v);
    if (!m) {
      usage_error(std::string(name) + " expects YYYY-MM-DD or " + "YYYY-MM-DDTHH:MM, not \"" + v +
                  "\"");
    }
    (name == "--from" ? o.window.from : o.window.to) = m;
  } else if (name == "--title") {
    o.title = v;
  } else if (name == "--units") {
    o.units = v;
  } else if (name == "--min-span") {
    double span = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), span);
    if (r.ec != std::errc{} || r.ptr != v.data() + v.size() || !std::isfinite(span) || span <= 0) {
      usage_error("--min-span expects a positive number, in the columns' units, not \"" + v + "\"");
    }
    o.min_span = span;
  }
}

// When argv[i] is an option that takes a value, sets it (moving i past a
// value given as the next argument) and returns true.
bool take_value_option(const std::vector<std::string>& args, std::size_t& i, Options& o) {
  const std::string_view a = args[i];
  for (const std::string_view name : kValueOptions) {
    std::string v;
    if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=') {
      v = std::string(a.substr(name.size() + 1));
    } else if (a == name) {
      if (i + 1 >= args.size()) usage_error(std::string(a) + " needs a value");
      v = args[++i];
    } else {
      continue;
    }
    set_option(name, v, o);
    return true;
  }
  return false;
}

// The chart's default name: the input's with its type replaced by .svg (or
// .svg added when it has none). Bytes only, so that a UTF-8 name stays as given.
std::string svg_name(const std::string& input) {
  const std::size_t folder = input.find_last_of("\\/");
  const std::size_t dot = input.find_last_of('.');
  const std::size_t name_start = folder == std::string::npos ? 0 : folder + 1;
  // A name that begins with its only point (".levels") has no type.
  const bool has_type = dot != std::string::npos && dot > name_start;
  return (has_type ? input.substr(0, dot) : input) + ".svg";
}

// Reads the command line; --help and --version end the reading.
Options parse(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--help" || a == "-h" || a == "--version" || quellix::windows_help(a)) {
      (a == "--version" ? o.version : o.help) = true;
      return o;
    }
    if (a == "--coverage") {
      o.coverage = true;
      continue;
    }
    if (take_value_option(args, i, o)) continue;
    // On Windows "/c" is an option written by habit, never the input's name.
    if ((a.size() > 1 && a[0] == '-') || quellix::windows_option(a)) {
      usage_error("unknown option " + std::string(a));
    }
    if (!o.input.empty()) usage_error("more than one input file");
    o.input = std::string(a);
  }
  if (o.input.empty()) usage_error("no input file");
  if (o.window.days && (o.window.from || o.window.to)) {
    usage_error("--days cannot be combined with --from or --to");
  }
  if (o.output.empty()) {
    o.output = svg_name(o.input);
  }
  return o;
}

// Reads the file and checks that its rows have times and columns to draw.
void read_table(const std::string& path, quellix::Tb0Table& table) {
  // A folder is named as one, not by what opening it as a file says.
  if (quellix::platform::file_info(quellix::native_path(path)).kind ==
      quellix::platform::Kind::directory) {
    throw Ending{Outcome::unreadable, path + ": a folder, not a tb0 file: name a product in it"};
  }
  std::string error;
  if (!quellix::read_tb0_file(path, table, error)) throw Ending{Outcome::unreadable, error};
  if (!table.start_date) {
    throw Ending{Outcome::unreadable, path + ": no :StartDate line, so the rows have no times"};
  }
  if (table.delta_t.value_or(0) <= 0) {
    throw Ending{Outcome::unreadable, path + ": expected a :deltaT of 1 hour or more"};
  }
  if (table.num_columns == 0) throw Ending{Outcome::unreadable, path + ": no columns to draw"};
  if (table.num_rows == 0) {
    throw Ending{Outcome::unreadable, path + ": no data rows (the header only): nothing to draw"};
  }
}

// Whether a row of `columns` holds a value.
bool holds_any_value(const quellix::Tb0Table& table, const std::vector<std::size_t>& columns) {
  for (std::size_t r = table.num_rows; r-- > 0;) {
    for (const std::size_t c : columns) {
      if (tb0plot::holds_value(table, table.at(r, c))) return true;
    }
  }
  return false;
}

// The columns and rows to draw, and the texts around them.
tb0plot::Plot plan_plot(const Options& o, const quellix::Tb0Table& table) {
  tb0plot::Plot plot;
  plot.table = &table;
  std::string error;
  if (!tb0plot::select_columns(table, o.columns, o.input, plot.columns, error)) usage_error(error);
  // The last days of a product without a value are the product's fault, not
  // the command line's.
  if (o.window.days && !holds_any_value(table, plot.columns)) {
    throw Ending{Outcome::unreadable, o.input +
                                          ": no row of the drawn columns holds a value, so it "
                                          "has no last days to draw"};
  }
  if (!tb0plot::select_rows(table, plot.columns, o.window, o.input, plot.rows, error)) {
    usage_error(error);
  }
  plot.title = o.title              ? *o.title
               : table.name.empty() ? o.input.substr(o.input.find_last_of("\\/") + 1)
                                    : table.name;
  plot.units = o.units;
  plot.width = o.width;
  plot.min_span = o.min_span;
  plot.now_minutes = static_cast<std::int64_t>(std::time(nullptr)) / 60;
  return plot;
}

// Writes the chart beside its target and puts it in place whole, through the
// platform layer (UTF-8 names on Windows too); the reason when it cannot.
// A chart replaces only a chart: -o naming the tb0 file itself or another
// file by a slip of the hand keeps that file.
void write_svg(const std::string& path, const std::string& svg) {
  const std::string native = quellix::native_path(path);
  if (const std::string kept = quellix::kept_file(native, quellix::Document::svg_chart);
      !kept.empty()) {
    throw Ending{Outcome::not_written, "cannot write " + path + ": " + kept};
  }
  int error = 0;
  bool held = false;
  std::unique_ptr<quellix::ReplacingFile> file = quellix::ReplacingFile::open(native, error, &held);
  if (file && (error = file->write(svg.data(), svg.size())) == 0) error = file->commit(held);
  if (!file || error != 0) {
    throw Ending{Outcome::not_written,
                 "cannot write " + path + ": " +
                     (held ? std::string("another program holds it open (a viewer?)")
                           : quellix::write_problem(error, false))};
  }
}

// One line per drawn column: how many drawn rows hold a value, not the no-data value.
void print_coverage(const tb0plot::Plot& plot) {
  const quellix::Tb0Table& table = *plot.table;
  const float nodata = table.no_data_value.value_or(-999.0f);
  const std::size_t rows = plot.rows.end - plot.rows.begin;
  // With an hourly time step every row is an hour, as the forecasters count them.
  const char* unit = table.delta_t.value_or(0) == 1 ? "hours" : "rows";
  for (const std::size_t c : plot.columns) {
    std::size_t filled = 0;
    for (std::size_t r = plot.rows.begin; r < plot.rows.end; ++r)
      filled += table.at(r, c) != nodata;
    const double share =
        rows == 0 ? 0.0 : 100.0 * static_cast<double>(filled) / static_cast<double>(rows);
    const std::string name =
        c < table.column_names.size() ? table.column_names[c] : "column " + std::to_string(c + 1);
    char line[160];
    std::snprintf(line, sizeof line, "%-12s %6zu of %6zu %s with data (%5.1f%%)", name.c_str(),
                  filled, rows, unit, share);
    std::cout << line << "\n";
  }
}

Outcome run(const Options& o) {
  if (o.help) {
    std::cout << "tb0plot " << quellix::kVersion << ": an SVG chart of a tb0 file\n"
              << kUsage << "\n"
              << kHelp;
    return Outcome::answered;
  }
  if (o.version) {
    std::cout << "tb0plot " << quellix::kVersion << "\n";
    return Outcome::answered;
  }
  quellix::Tb0Table table;
  read_table(o.input, table);
  const tb0plot::Plot plot = plan_plot(o, table);
  write_svg(o.output, tb0plot::draw(plot));
  std::cout << "tb0plot: chart written: " << o.output << "\n";
  if (o.coverage) print_coverage(plot);
  return Outcome::normal;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output (`tb0plot ... | head -0`) fails the line that
  // names the chart, after the chart is in place; it never ends the program.
  quellix::platform::ignore_broken_pipe();
  quellix::platform::guard_standard_streams();
  int status = 0;
  try {
    // The arguments from the UTF-16 command line on Windows: a title or a name
    // with accents is kept.
    status = finish({run(parse(quellix::platform::arguments(argc, argv))), {}});
  } catch (const Ending& ending) {
    status = finish(ending);
  }
  // A window opened for this chart alone (a tb0 file dragged onto the
  // program) would close with its messages.
  quellix::hold_own_window();
  return status;
}
