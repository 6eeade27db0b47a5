// The morning page (--report FILE): one self-contained HTML page per run, for
// a forecaster who opens one file to know whether today's products can be
// used: the verdict on top in words, one row per station with its last week
// of levels, the warnings in the order the run told them, the products.
//
// The run leaves what the page needs in PageNotes as it goes (the rows of the
// last week before the placeholders reuse them, the run summary's facts as
// the run ends or stops); the program adds how the run ended and writes the
// page after its last line. The page is text and inline SVG only: no script,
// no style sheet, font or image from anywhere, no address of any kind, so
// that it opens from a file on any computer and prints.
#pragma once

#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Utilities/outcome.hpp"
#include "common/calendar.hpp"
#include "common/svg_chart.hpp"

namespace quellix {

struct RunState;
class RunSummary;

// The days of levels a station's chart shows, up to the dated product's end.
inline constexpr int kPageDays = 7;

struct PageStation {
  std::string id;
  bool read = false;  // the intake reached it: the facts below are known
  int files = 0;
  int hours_with_data = -1;  // -1: the run wrote no rows
  std::string latest;        // the latest reading, the provider's standard time; "" none
  long long latest_utc = 0;  // its instant, UTC minutes
  std::string silent_cause;  // why it has no reading of the last 24 hours; "" it has one
  bool record_replaced = false;
  std::optional<double> newest_at;  // hours since 1970 of its newest row with a value
  // Its newest value in the dated product, where the chart's ring is, and
  // that row's date ("" none).
  float newest_value = -999.0f;
  std::string newest_row;
  // The latest reading's level (-999 none) and its time as a product row
  // dates it, with its minute.
  float latest_level = -999.0f;
  std::string latest_row_time;
  // Holes of its last 7 days and values taken away, as the summary tells them.
  std::vector<std::string> holes;
  std::string taken_away;
  bool hole_of_run = false;  // a hole that readings not read explain
  // Its newest value minus the newest value of the product this run replaced
  // (NaN when not known): the rise since the last run.
  float since_last_run = NAN;
  // The highest level of level_thresholds.txt its newest value is at or
  // above, as its tag names it ("warning 170.50 m"); empty: none.
  std::string above_level;
};

struct PageProduct {
  std::string name;
  int rows = 0;
  std::string last_data_row;  // the date of its last row with a value; "" none
};

// The stations' charts, drawn into one buffer: chart k is the text from
// the end of chart k - 1 to ends[k].
struct DrawnCharts {
  std::string text;
  std::vector<std::size_t> ends;
  // Chart k; "" when it has none or was not drawn.
  std::string_view chart(std::size_t k) const {
    if (k >= ends.size()) return {};
    const std::size_t from = k == 0 ? 0 : ends[k - 1];
    return std::string_view(text).substr(from, ends[k] - from);
  }
};

// The page's two long parts, its overview and its station rows, made ahead
// as pieces of the page (make_page_parts) while the run tells its summary.
struct PageParts {
  bool made = false;
  std::vector<std::string> overview;
  std::vector<std::string> stations;
};

struct PageNotes {
  // Taken by the run.
  int downloads = 0;
  int step_hours = 1;
  int dated_rows = -1;     // -1: the run wrote no rows
  double chart_first = 0;  // hours since 1970 of the charts' first row, as the product dates it
  int chart_rows = 0;      // rows in each chart
  // The charts' rows, as the product holds them: row i of station j's chart
  // is value i * chart_columns + j; the no-data value where none. Shared
  // with the thread that draws the charts: a copy of the rows, or the rows
  // where they lie in the run's table (a pointer that owns nothing).
  std::shared_ptr<const float> chart_levels;
  // Per station, the holes its chart shades (hours of their first and last
  // rows, half a step wider each side): filled once the rows are reviewed,
  // before the charts are drawn.
  std::shared_ptr<std::vector<std::vector<std::pair<double, double>>>> chart_bands;
  int chart_columns = 0;
  // The run's year has ended: the charts are the year's last week.
  bool chart_year_ended = false;
  // Per station, its levels that matter, drawn on its chart (none: no file).
  std::shared_ptr<const std::vector<std::vector<svg::ChartLevel>>> station_levels;
  bool summary_taken = false;
  // The run summary's lines of the stations at or above a level that
  // matters, named on the page's headline.
  std::vector<std::string> above_lines;
  // The run's year when it has ended and its products were looked at: the
  // stations are then complete or not (a value in the year's last row), not
  // reporting or silent. 0 otherwise.
  int ended_year = 0;
  // The year has ended while its configuration is still in daily use and the
  // next year's does not exist: the command that starts it ("" otherwise).
  std::string start_new_year;
  std::vector<PageStation> stations;
  // Draws each station's chart (set by take_chart_rows), on a thread of its
  // own once started (start_drawing). Taken by take_run_end.
  std::function<DrawnCharts()> draw;
  std::future<DrawnCharts> drawing;
  DrawnCharts charts;
  // The overview and the station rows, made on a thread of their own once
  // the products are written (PageFactsTaker::make_parts_ahead). Taken by
  // take_run_end; not made, the page makes them as it is written.
  std::future<PageParts> making;
  PageParts parts;
  // The products' names, taken before the placeholders reuse the output name.
  std::vector<std::string> product_names;
  bool products_written = false;
  std::vector<PageProduct> products;
  long passed_over = 0;
  int files_passed_over = 0;
  std::string problems_file;  // where they are listed; "" not listed

  // The page's file, as the run reaches it (page_path); the run removes the
  // temporary files of it that a killed run left.
  std::string file;

  // Taken by the program as the run ends.
  std::string version;
  std::string config;
  std::string folder;  // the working folder
  std::optional<LocalTime> clock;
  std::string told;       // what the run told on standard error, in order
  std::string last_line;  // its last console line
  Outcome outcome = Outcome::normal;
  int status = 0;
};

// Keeps the last week of the product rows for the charts: called after the
// shift to Universal Time, before the products reuse the rows.
void take_chart_rows(PageNotes& notes, const RunState& state);

// Starts drawing the charts on a thread of their own, once the dated rows
// are reviewed (their holes are shaded): called before the product being
// replaced is read and compared, which takes one core and leaves another
// idle. With one thread asked for, nothing: they are drawn with the page.
void start_drawing(PageNotes& notes, const RunState& state);

// Keeps the run summary's facts of each station and of the products when the
// run ends or stops after the intake: made beside the summary, it takes them
// as it goes out of scope, whatever way the run leaves.
class PageFactsTaker {
 public:
  PageFactsTaker(PageNotes* notes, const RunState& state, const RunSummary& summary)
      : notes_(notes), state_(state), summary_(summary) {}
  ~PageFactsTaker();
  PageFactsTaker(const PageFactsTaker&) = delete;
  PageFactsTaker& operator=(const PageFactsTaker&) = delete;

  // Once the products are written: takes the facts now and makes the
  // page's overview and station rows on a thread of their own, while the
  // run tells its summary (which only reads the run state and the summary,
  // as this does). With one thread asked for, nothing: the facts are taken
  // as the run ends and the parts made with the page.
  void make_parts_ahead();

 private:
  void take_facts(bool stopping);
  PageNotes* notes_;
  const RunState& state_;
  const RunSummary& summary_;
};

// The overview and the station rows of the page, as pieces of it.
PageParts make_page_parts(const PageNotes& notes);

// Fills what the program knows as the run ends: the charts drawn, the
// stations of the list when the intake was not reached, the version, the
// working folder.
void take_run_end(PageNotes& notes, const RunState& state);

// The page's HTML.
std::string morning_page_html(const PageNotes& notes);
// The same, handed to `drain` in pieces of a few hundred kilobytes as it is
// made: the page of a thousand stations never sits whole in memory. `drain`
// may keep a piece by swapping it for a string of its own, whose memory the
// next piece then reuses.
void morning_page_html(const PageNotes& notes, const std::function<void(std::string&)>& drain);

// The page's name as the run in the configuration's folder reaches it: a
// relative name given on the command line is taken from the folder the
// program was started in, as every other name a person types there.
std::string page_path(const std::string& given, const std::string& start_folder);

// Writes the page to `path` (a name as given, UTF-8): beside it under a
// temporary name, then renamed over it, so that it is whole or as it was.
// A page replaces only a page (kept_file): a file there that is something
// else is kept and the page is not written. A named pipe that no program
// reads is refused rather than waited on. `before_rename`, when given, is
// called once the whole page is on disk, just before it is put in place.
// "" when written, else the one line that says why not. The parts made
// ahead are handed to the file: `notes` keeps none.
std::string write_morning_page(const std::string& path, PageNotes& notes,
                               const std::function<void()>& before_rename = {});

}  // namespace quellix
