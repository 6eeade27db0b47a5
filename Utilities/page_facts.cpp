// What the morning page takes from the run as it goes: the last week's rows
// for the charts (before the products reuse them), the charts drawn on a
// thread of their own, the run summary's facts of each station and of the
// products, and the run's end.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <system_error>

#include "Utilities/config_warnings.hpp"
#include "Utilities/level_products.hpp"
#include "Utilities/level_thresholds.hpp"
#include "Utilities/morning_page.hpp"
#include "Utilities/page_charts.hpp"
#include "Utilities/product_review.hpp"
#include "Utilities/run_state.hpp"
#include "Utilities/run_summary.hpp"
#include "common/civil_date.hpp"
#include "common/ordered_work.hpp"
#include "common/platform.hpp"
#include "common/svg_chart.hpp"
#include "common/tb0_state.hpp"
#include "common/text.hpp"
#include "common/version.hpp"

namespace quellix {
namespace {

// "2026-12-13 11:00" of an hour count since 1970, as the products date rows.
std::string hour_text(double hours) {
  const auto h = static_cast<std::int64_t>(hours);
  const std::int64_t days = civil::floor_div(h, 24);
  const civil::Date d = civil::civil_from_days(days);
  return std::to_string(d.year) + "-" + two_digits(d.month) + "-" + two_digits(d.day) + " " +
         two_digits(static_cast<int>(h - days * 24)) + ":00";
}

// Hours since 1970 of 00:00 on 1 January of `year`, where a product's rows start.
double year_start_hours(int year) {
  return static_cast<double>(civil::days_from_civil(year, 1, 1)) * 24;
}

// Each station's newest row with a value, from the last row back until
// every station has one.
void take_newest_rows(PageNotes& notes, const RunState& state, int rows, double start) {
  std::size_t open = notes.stations.size();
  for (int r = rows; r >= 1 && open > 0; --r) {
    const float* line = state.outarray.line(r);
    for (std::size_t j = 0; j < notes.stations.size(); ++j) {
      PageStation& s = notes.stations[j];
      if (!s.newest_at && line[j] != kNoData) {
        s.newest_at = start + static_cast<double>(r - 1) * notes.step_hours;
        --open;
      }
    }
  }
}

// Each station's levels that matter, drawn on its chart.
void take_station_levels(PageNotes& notes, const RunState& state) {
  if (std::none_of(state.station_levels.begin(), state.station_levels.end(),
                   [](const auto& levels) { return !levels.empty(); })) {
    return;
  }
  const std::size_t stations = notes.stations.size();
  auto levels = std::make_shared<std::vector<std::vector<svg::ChartLevel>>>(stations);
  for (std::size_t j = 0; j < stations && j < state.station_levels.size(); ++j) {
    for (const NamedLevel& l : state.station_levels[j]) {
      (*levels)[j].push_back({l.name, static_cast<double>(l.metres)});
    }
  }
  notes.station_levels = levels;
}

// The drawing of every station's chart, to run on a thread of its own.
std::function<DrawnCharts()> chart_drawing(PageNotes& notes) {
  // The charts are drawn from the rows copied and from copies of the
  // stations' names and newest rows: the run goes on with its own (see
  // start_drawing).
  struct Job {
    ChartFrame frame;
    std::vector<std::string> ids;
    std::vector<std::optional<double>> newest;
    std::shared_ptr<const float> levels;
    std::shared_ptr<std::vector<std::vector<std::pair<double, double>>>> bands;
    std::shared_ptr<const std::vector<std::vector<svg::ChartLevel>>> station_levels;
    int rows = 0, columns = 0;
  };
  auto job = std::make_shared<Job>();
  job->frame = chart_frame(notes);
  for (const PageStation& s : notes.stations) {
    job->ids.push_back(s.id);
    job->newest.push_back(s.newest_at);
  }
  job->levels = notes.chart_levels;
  job->station_levels = notes.station_levels;
  notes.chart_bands = std::make_shared<std::vector<std::vector<std::pair<double, double>>>>();
  job->bands = notes.chart_bands;
  job->rows = notes.chart_rows;
  job->columns = notes.chart_columns;
  return [job] {
    DrawnCharts charts;
    charts.text.reserve(job->ids.size() * 3000);
    charts.ends.reserve(job->ids.size());
    for (std::size_t k = 0; k < job->ids.size(); ++k) {
      StationChartMarks marks;
      marks.newest_at = job->newest[k];
      if (k < job->bands->size()) marks.bands = &(*job->bands)[k];
      if (job->station_levels && k < job->station_levels->size()) {
        marks.levels = &(*job->station_levels)[k];
      }
      station_chart(job->frame, job->ids[k],
                    page_chart_values(job->levels.get(), job->rows, job->columns, k), marks,
                    charts.text);
      charts.ends.push_back(charts.text.size());
    }
    return charts;
  };
}

}  // namespace

void take_chart_rows(PageNotes& notes, const RunState& state) {
  const int rows = std::min(state.step_hours > 0 ? state.hours_to_write / state.step_hours : 0,
                            state.outarray.rows);
  notes.step_hours = std::max(state.step_hours, 1);
  const int wanted = std::max(kPageDays * 24 / notes.step_hours, 1);
  const int r0 = std::max(1, rows - wanted + 1);
  const double start = year_start_hours(state.year_run);
  notes.chart_rows = rows >= 1 ? rows - r0 + 1 : 0;
  notes.chart_first = start + static_cast<double>(r0 - 1) * notes.step_hours;
  notes.product_names = level_product_names(state);
  const auto stations = static_cast<std::size_t>(std::max(state.station_count, 0));
  notes.stations.resize(stations);
  for (std::size_t j = 0; j < stations; ++j) {
    PageStation& s = notes.stations[j];
    s.id = std::string(trim_right(state.station_ids[j]));
    s.newest_at.reset();
  }
  // The last week's rows. The placeholders overwrite the table's first
  // rows while the charts are drawn: a week among those is copied, any
  // other is read where it lies (nothing else writes the table once it is
  // shifted, and the table outlives the page).
  notes.chart_columns = state.outarray.cols;
  if (notes.chart_rows > 0 && stations > 0) {
    const float* first = state.outarray.line(r0);
    if (r0 > kPlaceholderRows) {
      notes.chart_levels = std::shared_ptr<const float>(std::shared_ptr<const float>(), first);
    } else {
      const auto copy = std::make_shared<const std::vector<float>>(
          first, first + static_cast<std::size_t>(notes.chart_rows) *
                             static_cast<std::size_t>(notes.chart_columns));
      notes.chart_levels = std::shared_ptr<const float>(copy, copy->data());
    }
  }
  take_newest_rows(notes, state, rows, start);
  notes.clock = state.clock();
  notes.chart_year_ended = state.year_now > state.year_run;
  take_station_levels(notes, state);
  notes.draw = chart_drawing(notes);
}

void start_drawing(PageNotes& notes, const RunState& state) {
  if (!notes.draw || notes.drawing.valid()) return;
  // The holes the product review found, shaded on their stations' charts,
  // whenever the charts are drawn (taken again, the same, at a second call).
  if (notes.chart_bands && state.review.done) {
    auto& bands = *notes.chart_bands;
    bands.assign(notes.stations.size(), {});
    const double start = year_start_hours(state.year_run);
    const double half = notes.step_hours / 2.0;
    for (const ProductReview::Hole& h : state.review.holes) {
      const auto k = static_cast<std::size_t>(h.station - 1);
      if (k >= bands.size()) continue;
      bands[k].emplace_back(start + static_cast<double>(h.first_row - 1) * notes.step_hours - half,
                            start + static_cast<double>(h.last_row - 1) * notes.step_hours + half);
    }
  }
  // With one thread asked for (QUELLIX_THREADS=1), the charts are drawn when
  // the page is.
  if (worth_threads(2, 1) < 2) return;
  // The charts are most of the page: drawn on a core the run leaves idle,
  // they add little to the run's time.
  try {
    notes.drawing = std::async(std::launch::async, notes.draw);
  } catch (const std::system_error&) {
    // Drawn when the page is.
  }
}

namespace {

// Each station's facts as the run summary tells them, and, when the run
// wrote its products, its hours with data and newest value.
void take_station_facts(PageNotes& n, const RunState& st,
                        const std::vector<RunSummary::StationFacts>& facts, bool stopping) {
  n.stations.resize(facts.size());
  for (std::size_t k = 0; k < facts.size(); ++k) {
    PageStation& s = n.stations[k];
    if (k < st.station_ids.size()) s.id = std::string(trim_right(st.station_ids[k]));
    s.read = true;
    s.files = facts[k].files;
    s.latest = facts[k].latest;
    s.latest_utc = facts[k].latest_utc;
    s.silent_cause = facts[k].silent_cause;
    s.latest_level = facts[k].latest_level;
    s.latest_row_time = facts[k].latest_row_time;
    s.holes = facts[k].holes;
    s.hole_of_run = facts[k].hole_of_run;
    s.taken_away = facts[k].taken_away;
    s.record_replaced = k < st.record_replaced.size() && st.record_replaced[k] != 0;
    if (!stopping && k < st.rows_with_data.size()) s.hours_with_data = st.rows_with_data[k];
    if (!stopping && st.review.done && k < st.review.newest_row.size() &&
        st.review.newest_row[k] > 0) {
      s.newest_value = st.review.newest_value[k];
      s.newest_row = row_date_text(st, st.review.newest_row[k]);
      if (k < st.review.previous_newest.size() && st.review.previous_newest[k] != kNoData) {
        s.since_last_run = s.newest_value - st.review.previous_newest[k];
      }
    }
  }
}

// The stations at or above a level: the summary's line of each, and the
// level on its station's tag ("warning 170.50 m").
void take_above_levels(PageNotes& n, const RunState& st) {
  for (const AboveLevel& a : st.above_levels) {
    n.above_lines.push_back(above_level_text(st, a));
    const auto j = static_cast<std::size_t>(a.station - 1);
    if (j >= n.stations.size()) continue;
    char metres[48];
    const auto r = std::to_chars(metres, metres + sizeof metres,
                                 static_cast<double>(a.level_metres), std::chars_format::fixed, 2);
    n.stations[j].above_level = a.level + " " + std::string(metres, r.ptr) + " m";
  }
}

// The products written, the dated one first when the run writes one (a tb0
// name), less those kept because this run's rows hold no reading.
void take_products(PageNotes& n, const RunState& st) {
  n.dated_rows = st.dated_rows;
  n.products_written = true;
  const double start = year_start_hours(st.year_run);
  const std::vector<std::string>& names = n.product_names;
  const bool dated = names.size() == 3;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    if (std::find(st.products_kept.begin(), st.products_kept.end(), name) !=
        st.products_kept.end()) {
      continue;
    }
    PageProduct p{name, 0, {}};
    if (dated && k == 0) {
      p.rows = st.dated_rows;
      if (st.newest_data_row > 0) {
        p.last_data_row =
            hour_text(start + static_cast<double>(st.newest_data_row - 1) * st.step_hours);
      }
    } else {
      p.rows = k + 1 == names.size() ? 192 : 48;  // level\regl_lvl.tb0, level\glb_lvl.tb0
    }
    n.products.push_back(std::move(p));
  }
}

}  // namespace

void PageFactsTaker::take_facts(bool stopping) {
  PageNotes& n = *notes_;
  const RunState& st = state_;
  n.downloads = st.download_count;
  take_station_facts(n, st, summary_.station_facts(), stopping);
  n.summary_taken = true;
  n.above_lines.clear();
  if (!stopping) take_above_levels(n, st);
  if (!stopping && st.review.done && st.year_now > st.year_run) n.ended_year = st.year_run;
  if (new_year_forgotten(st)) n.start_new_year = "wscfetch --new-year " + st.config_name;
  n.passed_over = summary_.passed_over();
  n.files_passed_over = summary_.files_passed_over();
  n.problems_file = summary_.listing().listed ? summary_.listing().file : std::string();
  if (!stopping) take_products(n, st);
}

void PageFactsTaker::make_parts_ahead() {
  if (notes_ == nullptr || notes_->making.valid() || worth_threads(2, 1) < 2) return;
  try {
    notes_->making = std::async(std::launch::async, [this] {
      take_facts(false);
      PageNotes& n = *notes_;
      try {
        if (n.drawing.valid()) n.charts = n.drawing.get();
      } catch (...) {
        n.charts = {};  // drawn with the parts
      }
      PageParts parts = make_page_parts(n);
      // The charts and their rows are in the parts now: their memory is
      // freed here, beside the summary, rather than as the run ends.
      n.charts = {};
      n.draw = nullptr;
      n.chart_levels.reset();
      return parts;
    });
  } catch (const std::system_error&) {
    // Taken as the run ends, made with the page.
  }
}

PageFactsTaker::~PageFactsTaker() {
  if (notes_ == nullptr) return;
  // Never lets a failure out: this may run while a stop leaves the run.
  try {
    if (notes_->making.valid()) {
      // Taken ahead, once the products were written: a failure since (a
      // run out of memory while it tells the summary) leaves them true.
      notes_->making.wait();
      return;
    }
    take_facts(std::uncaught_exceptions() > 0);
  } catch (...) {
    // The page then shows what it had; the run goes on as it would.
  }
}

void take_run_end(PageNotes& notes, const RunState& state) {
  // Charts not drawn apart are drawn with the page, each into the piece
  // being written.
  try {
    if (notes.making.valid()) notes.parts = notes.making.get();
  } catch (...) {
    notes.parts = {};  // made with the page, from what was taken
  }
  try {
    if (notes.drawing.valid()) notes.charts = notes.drawing.get();
  } catch (...) {
    notes.charts = {};
  }
  if (notes.stations.empty()) {
    for (int j = 0; j < state.station_count && j < static_cast<int>(state.station_ids.size());
         ++j) {
      PageStation s;
      s.id = std::string(trim_right(state.station_ids[static_cast<std::size_t>(j)]));
      notes.stations.push_back(std::move(s));
    }
  }
  notes.version = kVersion;
  notes.folder = platform::current_directory();
}

}  // namespace quellix
