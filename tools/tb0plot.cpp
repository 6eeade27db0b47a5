// tb0plot: draws a tb0 file as an SVG chart, to look at a level product
// without a spreadsheet. One panel per column, stacked on a shared time axis
// in Universal Time; no-data values leave gaps in the lines.
//
// This file is the command line: it reads the options and runs the steps in
// order (read the table, select columns and rows, lay out, draw, write).
// The selection is tb0plot_select.hpp's, the drawing tb0plot_chart.hpp's.
// Exit status: 0 drawn, 1 the file cannot be read or is malformed (nothing is
// written), 2 usage error, which includes a time window that holds no rows.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/tb0_reader.hpp"
#include "tb0plot_chart.hpp"
#include "tb0plot_select.hpp"

namespace {

// Draws one tb0 file per run, each step handing its result to the next through the objects that
// main owns. The options are read in full first, so a wrong command line stops the run before any
// file is opened. The table must then pass its checks before columns are chosen, and columns
// before rows, because the row window can depend on them. The plot only points at the table, and
// layout, drawing and coverage all read it there. Messages go to standard error, help and coverage
// to standard output.
constexpr const char* kUsage =
    "usage: tb0plot FILE.tb0 [-o OUT.svg] [--columns a,b,...] [--width W] [--coverage]\n"
    "               [--days N] [--from DATE] [--to DATE] [--title TEXT] [--units TEXT]\n";
constexpr const char* kHelp =
    "Draws a tb0 file as an SVG chart: one panel per column on a shared time axis,\n"
    "times from the header's :StartDate and :deltaT, in UTC, no-data values as gaps.\n"
    "\n"
    "  -o OUT.svg        output file (default: FILE with the extension .svg)\n"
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
    "  --coverage        also print, per drawn column, the drawn rows with data out of\n"
    "                    the drawn rows\n"
    "  --help            this text\n"
    "\n"
    "Exit status: 0 drawn, 1 the file cannot be read or is malformed, 2 usage error\n"
    "(also a time window without rows).\n";

// The command line as read. An empty `input` or `output` means not given, while `title` and
// `units` are optional so that an empty text given on purpose differs from no option at all.
struct Options {
  std::string input, output;
  std::vector<std::string> columns;
  int width = 960;
  bool coverage = false;
  tb0plot::Window window;
  std::optional<std::string> title, units;
};

// Returns the exit status as well as printing, so that a caller can report and leave in one return
// statement.
int usage_error(const std::string& what) {
  std::cerr << "tb0plot: " << what << "\n" << kUsage;
  return 2;
}

// 0 when the options are read, else the exit status (2) or -1 for --help.
int parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    bool missing = false;
    // Matches the current argument against one option, as NAME=VALUE or NAME VALUE. It returns
    // true even when the value is absent, so each caller must test `missing` before using the
    // target.
    const auto value = [&](std::string_view name, std::string& target) {
      // The character after the name must be '=', so "--width=500" gives "500" while "--widthx" is
      // no match and ends as an unknown option.
      if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=') {
        target = std::string(a.substr(name.size() + 1));
        return true;
      }
      if (a != name) return false;
      missing = i + 1 >= argc;
      // Moving i past the value keeps the loop from reading it as the input file. The value is
      // taken as it stands, even when it begins with a dash.
      if (!missing) target = argv[++i];
      return true;
    };
    const auto needs_value = [&] { return usage_error(std::string(a) + " needs a value"); };
    std::string v;
    if (a == "--help" || a == "-h") return -1;
    if (a == "--coverage") {
      o.coverage = true;
      continue;
    }
    if (value("-o", o.output)) {
      if (missing) return needs_value();
      continue;
    }
    if (value("--columns", v)) {
      if (missing) return needs_value();
      // Empty items are skipped: "a,,b" adds "a" (0 to 1), nothing (2 to 2) and "b" (3 to 4), then
      // from is 5, past the size of 4, and the loop ends. The min turns "no further comma" into
      // the end of the text.
      for (std::size_t from = 0; from <= v.size();) {
        const std::size_t to = std::min(v.find(',', from), v.size());
        if (to > from) o.columns.push_back(v.substr(from, to - from));
        from = to + 1;
      }
      if (o.columns.empty()) return usage_error("--columns lists no column");
      continue;
    }
    if (value("--width", v)) {
      if (missing) return needs_value();
      char* end = nullptr;
      const long w = std::strtol(v.c_str(), &end, 10);
      // *end is the first character strtol did not use, so "960px" is refused. A number too large
      // for long comes back as the largest long and fails the range, which also makes the cast to
      // int below exact.
      if (v.empty() || *end != '\0' || w < 300 || w > 20000) {
        return usage_error("--width expects a whole number of pixels from 300 to 20000");
      }
      o.width = static_cast<int>(w);
      continue;
    }
    if (value("--days", v)) {
      if (missing) return needs_value();
      int days = 0;
      // from_chars reports overflow in ec and the first unread character in ptr, so both are
      // tested: "7d" converts to 7 but stops before the "d" and is refused.
      const auto r = std::from_chars(v.data(), v.data() + v.size(), days);
      if (r.ec != std::errc{} || r.ptr != v.data() + v.size() || days < 1 || days > 1000000) {
        return usage_error("--days expects a whole number of days from 1 to 1000000");
      }
      o.window.days = days;
      continue;
    }
    if (value("--from", v) || value("--to", v)) {
      if (missing) return needs_value();
      // `a` still views the option itself, even when the value came from the next argument, so its
      // first six characters tell the two options apart in both forms.
      const bool from = a.substr(0, 6) == "--from";
      const std::optional<tb0plot::Moment> m = tb0plot::parse_moment(v);
      if (!m) {
        return usage_error(std::string(from ? "--from" : "--to") + " expects YYYY-MM-DD or " +
                           "YYYY-MM-DDTHH:MM, not \"" + v + "\"");
      }
      (from ? o.window.from : o.window.to) = m;
      continue;
    }
    if (value("--title", v)) {
      if (missing) return needs_value();
      o.title = v;
      continue;
    }
    if (value("--units", v)) {
      if (missing) return needs_value();
      o.units = v;
      continue;
    }
    // A dash alone is not an option here and is taken as the input name.
    if (a.size() > 1 && a[0] == '-') return usage_error("unknown option " + std::string(a));
    if (!o.input.empty()) return usage_error("more than one input file");
    o.input = std::string(a);
  }
  if (o.input.empty()) return usage_error("no input file");
  // Tested after the loop, so the order in which the options were given makes no difference.
  if (o.window.days && (o.window.from || o.window.to)) {
    return usage_error("--days cannot be combined with --from or --to");
  }
  if (o.output.empty()) {
    // Only the extension changes, so the chart lands in the input's folder: "data/levels.tb0"
    // gives "data/levels.svg".
    o.output = std::filesystem::path(o.input).replace_extension(".svg").string();
  }
  return 0;
}

// Reads the file and checks that its rows have times and columns to draw;
// 0 or the exit status.
int read_table(const std::string& path, quellix::Tb0Table& table) {
  std::string error;
  if (!quellix::read_tb0_file(path, table, error)) {
    std::cerr << "tb0plot: " << error << "\n";
    return 1;
  }
  // The selection and the chart dereference start_date and delta_t without testing them, so both
  // must be present before this function returns 0.
  if (!table.start_date) {
    std::cerr << "tb0plot: " << path << ": no :StartDate line, so the rows have no times\n";
    return 1;
  }
  // A missing :deltaT counts as 0 and is refused with the zero and negative ones. The row
  // arithmetic divides by the step, which must therefore be positive.
  if (table.delta_t.value_or(0) <= 0) {
    std::cerr << "tb0plot: " << path << ": expected a :deltaT of 1 hour or more\n";
    return 1;
  }
  if (table.num_columns == 0) {
    std::cerr << "tb0plot: " << path << ": no columns to draw\n";
    return 1;
  }
  return 0;
}

// Binary mode keeps the line ends as drawn on every platform. An existing file at the path is
// overwritten.
bool write_svg(const std::string& path, const std::string& svg) {
  std::ofstream out(path, std::ios::binary);
  out << svg;
  // Closing flushes the buffer, so a write that fails only at that point, as on a full disk, still
  // shows in the stream state tested next.
  out.close();
  if (!out) std::cerr << "tb0plot: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

// One line per drawn column: how many drawn rows hold a value, not the no-data value.
void print_coverage(const tb0plot::Plot& plot) {
  const quellix::Tb0Table& table = *plot.table;
  const float nodata = table.no_data_value.value_or(-999.0f);
  // The row range is half open, so the difference is the count: 24 to 48 is 24 rows.
  const std::size_t rows = plot.rows.end - plot.rows.begin;
  // With an hourly time step every row is an hour, as the forecasters count them.
  const char* unit = table.delta_t.value_or(0) == 1 ? "hours" : "rows";
  for (const std::size_t c : plot.columns) {
    std::size_t filled = 0;
    for (std::size_t r = plot.rows.begin; r < plot.rows.end; ++r)
      filled += table.at(r, c) != nodata;
    // The test for 0 rows avoids a division by zero. With 18 of 24 rows filled the share is 75.0.
    const double share =
        rows == 0 ? 0.0 : 100.0 * static_cast<double>(filled) / static_cast<double>(rows);
    const std::string name =
        c < table.column_names.size() ? table.column_names[c] : "column " + std::to_string(c + 1);
    char line[160];
    // snprintf stops at the size of `line`, so a very long column name shortens the printed line
    // and cannot overrun the buffer.
    std::snprintf(line, sizeof line, "%-12s %6zu of %6zu %s with data (%5.1f%%)", name.c_str(),
                  filled, rows, unit, share);
    std::cout << line << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // A positive status means the error is already printed. The -1 of --help becomes exit status 0,
  // with the text on standard output.
  if (const int status = parse(argc, argv, o); status != 0) {
    if (status > 0) return status;
    std::cout << kUsage << "\n" << kHelp;
    return 0;
  }

  quellix::Tb0Table table;
  if (const int status = read_table(o.input, table); status != 0) return status;

  tb0plot::Plot plot;
  // The plot borrows the table, which must outlive it and stay unchanged while it is in use.
  plot.table = &table;
  std::string error;
  // The order matters: select_rows looks for the last value among the columns that select_columns
  // has just filled in. The || skips it when the columns fail, so `error` holds the first problem.
  if (!tb0plot::select_columns(table, o.columns, o.input, plot.columns, error) ||
      !tb0plot::select_rows(table, plot.columns, o.window, o.input, plot.rows, error)) {
    return usage_error(error);
  }
  // An empty --title still wins, since the test is whether the option was given. The file name
  // serves only when the header has no name.
  plot.title = o.title              ? *o.title
               : table.name.empty() ? std::filesystem::path(o.input).filename().string()
                                    : table.name;
  plot.units = o.units;
  plot.width = o.width;

  const tb0plot::Layout layout = tb0plot::lay_out(plot);
  // Coverage is printed only after the chart has been written, so a failed write ends the run
  // without it.
  if (!write_svg(o.output, tb0plot::draw(plot, layout))) return 1;
  if (o.coverage) print_coverage(plot);
  return 0;
}
