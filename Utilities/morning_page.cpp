#include "Utilities/morning_page.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>

#include "Utilities/page_charts.hpp"
#include "Utilities/page_overview.hpp"
#include "Utilities/run_state.hpp"
#include "common/files.hpp"
#include "common/piece_writer.hpp"
#include "common/platform.hpp"
#include "common/replace_file.hpp"
#include "common/svg_chart.hpp"
#include "common/tb0_state.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

using svg::escape_text;

// "35 minutes", "26 hours", "4 days 2 hours" before the run's clock.
std::string age_text(long long minutes) {
  // Units are cut, not rounded: 119 minutes is "1 hour", hours run up to 2879 minutes, and 2880
  // becomes "2 days". For 5880 minutes, 5880 / 1440 is 4 and the remaining 120 minutes give "4
  // days 2 hours".
  if (minutes < 0) return "after the run's clock";
  const auto plural = [](long long n, const char* one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
  };
  std::string out;
  if (minutes < 60) {
    out = plural(minutes, "minute");
  } else if (minutes < 48 * 60) {
    out = plural(minutes / 60, "hour");
  } else {
    out = plural(minutes / 1440, "day");
    if ((minutes % 1440) / 60 > 0) out += " " + plural((minutes % 1440) / 60, "hour");
  }
  return out + " before the run's clock";
}

// What the run told on standard error, sorted for the page: its verdict line,
// its warnings in the order told, and its other lines (the explanation of a
// stop, the folder it worked in). The run summary's station lines are the
// page's station rows. The lines are views of the text sorted.
struct Told {
  // The verdict is a copy, while the two lists point into the text given to sort_told. That text
  // must outlive this struct and stay unchanged.
  std::string verdict;
  std::vector<std::string_view> warnings;
  std::vector<std::string_view> other;
};

Told sort_told(std::string_view text) {
  Told told;
  bool in_summary = false;
  while (!text.empty()) {
    // The last line may lack a newline: find then returns npos, substr takes the whole rest, and
    // the prefix removed is the full remaining length, which ends the loop.
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Inside the summary block, lines indented by two spaces are dropped. The first line not so
    // indented closes the block and is still sorted below as a line of its own. An indented line
    // outside the block is kept with the other lines.
    if (in_summary && line.starts_with("  ")) continue;
    in_summary = line.starts_with("Run summary (");
    if (in_summary || trim_right(line).empty()) continue;
    if (line.starts_with("warning: ")) {
      told.warnings.emplace_back(line.substr(9));
    } else if (line.starts_with("verdict: ")) {
      // The first verdict line wins; later ones are dropped and do not reach the other lists
      // either.
      if (told.verdict.empty()) told.verdict = std::string(line);
    } else {
      told.other.emplace_back(line);
    }
  }
  return told;
}

// The page's verdict: a word, its class (the colour), and a sentence.
struct Headline {
  // Both pointers refer to string literals, so nothing has to own them. The css value must match
  // one of the .verdict rules in kStyle.
  const char* word;
  const char* css;
  std::string sentence;
};

// A year that has ended: complete or not, and first whether the new year
// was started, whose readings are in no product until it is.
Headline ended_year_headline(const PageNotes& n, const Told& told, int silent, int stations) {
  const std::string year = std::to_string(n.ended_year);
  const std::string complete = std::to_string(stations - silent) + " of " +
                               std::to_string(stations) +
                               " stations have a value in the year's last row, 31 December";
  if (!n.start_new_year.empty()) {
    return {"Needs a look", "look",
            year + "'s products end on 31 December " + year + ": start " +
                std::to_string(n.ended_year + 1) + " with " + n.start_new_year +
                ". Until then the readings of the new year are in no product. " + complete + "."};
  }
  if (told.verdict.starts_with("verdict: complete")) {
    return {"Complete", "clean",
            "The products of " + year + " are complete: " + complete +
                "; the hours after it are in the first rows of " +
                std::to_string(n.ended_year + 1) + "."};
  }
  if (silent > 0) {
    return {"Not complete", "look",
            "The products of " + year + " are not complete: " + complete +
                "; run it again after the next download (the stations tagged say what is "
                "missing)."};
  }
  return {"Needs a look", "look",
          "The products of " + year + " are complete (" + complete +
              "), but the warnings below say what to look at."};
}

Headline headline(const PageNotes& n, const Told& told, int silent, int stations) {
  const std::string reading = std::to_string(stations - silent) + " of " +
                              std::to_string(stations) +
                              " stations have a value in the product's last 24 hours";
  switch (n.outcome) {
    case Outcome::stopped:
      return {"Stopped", "stopped",
              "The run stopped: " + n.last_line +
                  ". The products are those of the last good run. Mend what the lines below "
                  "name, then run again (quellix --check tells beforehand whether a run "
                  "would stop)."};
    case Outcome::failed:
      return {"Failed", "stopped",
              n.last_line +
                  ". The products are those of the last good run. Mend what the "
                  "lines below name, then run again."};
    case Outcome::no_reading:
      return {"No reading", "stopped",
              "The dated product's rows hold no reading of any station (exit status 3): check the "
              "downloads. A product that held readings was kept."};
    default:
      break;
  }
  if (n.ended_year != 0) return ended_year_headline(n, told, silent, stations);
  if (told.verdict.starts_with("verdict: clean")) {
    return {"Clean", "clean", "Today's products can be used: " + reading + "."};
  }
  if (silent > 0) {
    return {"Needs a look", "look",
            "The products were written, but " + reading +
                "; look at the silent stations and the warnings below."};
  }
  const auto marked = std::count_if(n.stations.begin(), n.stations.end(), [](const auto& s) {
    return s.hole_of_run || !s.taken_away.empty();
  });
  if (marked > 0) {
    return {"Needs a look", "look",
            "The products were written and " + reading + ", but " + std::to_string(marked) +
                " station(s) have holes of readings not read or lose values the last product "
                "held: look at the stations tagged and the warnings below."};
  }
  return {
      "Needs a look", "look",
      "The products were written and " + reading + ", but the warnings below say what to look at."};
}

constexpr const char* kStyle = R"(
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%}
body{font:16px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,Arial,sans-serif;color:#1a1a1a;background:#fff;max-width:1240px;margin:0 auto;padding:16px;overflow-wrap:anywhere}
h1,h2,h3{line-height:1.2}
h2{font-size:1.3em;margin:1.4em 0 .4em;border-bottom:2px solid #333;padding-bottom:.2em}
.verdict{border-left:12px solid #777;padding:12px 18px;margin:0 0 12px;background:#f2f2f2}
.verdict.clean{border-color:#1e7e34;background:#e8f5eb}
.verdict.look{border-color:#b35c00;background:#fff3e0}
.verdict.stopped{border-color:#b00020;background:#fdecea}
.verdict .word{font-size:2.2em;font-weight:bold;margin:0}
.verdict .sentence{font-size:1.15em;margin:.3em 0 0}
.verdict .line{font-family:ui-monospace,Consolas,monospace;font-size:.85em;margin:.6em 0 0}
dl.run{display:grid;grid-template-columns:max-content minmax(0,1fr);gap:2px 14px;margin:0}
dl.run dt{font-weight:bold}
dl.run dd{margin:0}
.stb{content-visibility:auto;contain-intrinsic-size:auto 4850px}
.station{display:grid;grid-template-columns:minmax(0,2fr) minmax(0,3fr);gap:8px 18px;border-bottom:1px solid #ccc;padding:10px 0}
.station h3{margin:0 0 .2em;font-size:1.15em}
.station p{margin:.15em 0}
.tag{display:inline-block;font-size:.75em;font-weight:bold;padding:1px 7px;border-radius:3px;vertical-align:middle;color:#fff;background:#1e7e34;white-space:nowrap}
.tag.red{background:#b00020}.tag.amber{background:#a34700}.tag.blue{background:#0b4f9c}.tag.above{background:#6a1b9a}
.ov{font-size:.95em;margin:0 0 .4em}
.ovr{display:grid;grid-template-columns:7.5em 12em minmax(0,1fr) minmax(0,1fr) 6.5em 6.5em;gap:0 10px;padding:3px 6px;border-bottom:1px solid #ddd;align-items:baseline}
.ov.since .ovr{grid-template-columns:7.5em 12em minmax(0,1fr) minmax(0,1fr) 6.5em 7em 6.5em}
.ovh{font-weight:bold;border-bottom:2px solid #999}
.ovb{content-visibility:auto;contain-intrinsic-size:auto 580px}
.ovr [role=rowheader]{font-weight:bold}
.ovr.look{background:#fff7f0}
.ovr .when{color:#555;font-size:.85em;white-space:nowrap}
.ovr .up{color:#0b4f9c;font-weight:bold}
.legend{margin:.2em 0 .5em;color:#333}
.verdict ul.above{margin:.5em 0 0;padding-left:1.2em;font-size:1.1em;font-weight:bold;color:#4a148c}
.line.narrow{display:none;font-family:ui-monospace,Consolas,monospace;font-size:.8em}
section.overview{margin:0 0 1em}
.cause{color:#8a0018}
svg.chart{display:block;width:100%;max-width:480px;height:auto}
svg.frames{position:absolute;width:0;height:0;overflow:hidden}
.nochart{color:#666;font-style:italic}
ol.warnings{content-visibility:auto;contain-intrinsic-size:auto 2550px}
ol.warnings li{margin:.3em 0}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;padding:4px 8px;border-bottom:1px solid #ddd;vertical-align:top}
.mono{font-family:ui-monospace,Consolas,monospace;font-size:.9em}
footer{color:#555;font-size:.85em;margin-top:2em}
@media (max-width:720px){.ovh{display:none}.ovr,.ov.since .ovr{grid-template-columns:minmax(0,1fr) minmax(0,1fr) minmax(0,1fr);gap:0 6px;padding:4px 2px}.ovr .tags{grid-column:2/span 2}.ovr [data-l]::before{content:attr(data-l) " ";color:#555;font-size:.85em}.ovb{contain-intrinsic-size:auto 2250px}.stb{contain-intrinsic-size:auto 7800px}ol.warnings{contain-intrinsic-size:auto 5600px}.line.wide{display:none}.line.narrow{display:block}}
@media (max-width:720px){body{padding:8px;font-size:15px}.station{grid-template-columns:minmax(0,1fr)}.verdict .word{font-size:1.7em}dl.run{grid-template-columns:minmax(0,1fr)}dl.run dd{margin-bottom:.3em}}
@media print{body{max-width:none;padding:0}.station{break-inside:avoid}.verdict,.tag{-webkit-print-color-adjust:exact;print-color-adjust:exact}}
)";

// The station's newest reading, dated as the product dates its rows, and
// where it goes when it lies past the product's last row.
void newest_reading(std::string& h, const PageNotes& n, const PageStation& s) {
  if (s.latest.empty()) {
    h += "<p>No reading placed.</p>\n";
  } else {
    h += "<p>Newest reading: ";
    if (s.latest_level != kNoData) h += level_text(s.latest_level) + " m, ";
    h += "at " + escape_text(s.latest_row_time.empty() ? s.latest : s.latest_row_time);
    if (n.clock) h += ", " + age_text(utc_minutes(*n.clock) - s.latest_utc);
    if (n.products_written && !s.latest_row_time.empty() &&
        (s.newest_row.empty() || s.latest_row_time.substr(0, 13) > s.newest_row.substr(0, 13))) {
      if (n.ended_year != 0) {
        // Past a year that has ended: the next year's first rows hold it.
        h += "; past the year's last row, it is in the first rows of " +
             std::to_string(n.ended_year + 1) + "'s product";
      } else {
        h += "; past the product's last row, it reaches the product with the next day's run";
      }
      if (!s.newest_row.empty() && s.latest_level != kNoData) {
        h += " (" + change_text(s.latest_level - s.newest_value) + " on the product's newest)";
      }
    }
    h += ".</p>\n";
  }
}

// The station's chart: drawn apart when the run drew them, else here.
void station_chart_of(std::string& h, const PageNotes& n, std::size_t k) {
  const PageStation& s = n.stations[k];
  if (const std::string_view drawn = n.charts.chart(k); !drawn.empty()) {
    h.append(drawn);
  } else {
    const std::size_t before = h.size();
    StationChartMarks marks;
    marks.newest_at = s.newest_at;
    if (n.chart_bands && k < n.chart_bands->size()) marks.bands = &(*n.chart_bands)[k];
    if (n.station_levels && k < n.station_levels->size()) marks.levels = &(*n.station_levels)[k];
    station_chart(chart_frame(n), s.id,
                  page_chart_values(n.chart_levels.get(), n.chart_rows, n.chart_columns, k), marks,
                  h);
    if (h.size() == before) h += "<p class=\"nochart\">No chart: the run wrote no rows.</p>\n";
  }
}

void station_row(std::string& h, const PageNotes& n, std::size_t k, const StationTrend& trend,
                 bool summary) {
  const PageStation& s = n.stations[k];
  const bool silent = !s.silent_cause.empty();
  const std::string id = escape_text(s.id);
  const bool look = silent || s.hole_of_run || !s.taken_away.empty();
  h += "<section class=\"station" + std::string(look ? " silent" : "") + "\" id=\"s-" + id +
       "\">\n<div class=\"facts\">\n<h3>" + id;
  if (summary) {
    // In a year that has ended its stations are complete or not, whatever
    // the age of their last reading.
    for (const StationTag& tag : station_tags(n, k, trend)) {
      h += " <span class=\"tag " + std::string(tag.css) + "\">" + tag.text +
           escape_text(tag.level) + "</span>";
    }
  }
  h += "</h3>\n";
  if (!s.read) {
    h += "<p>Not read: the run stopped before the station files.</p>\n";
  } else {
    h += "<p>" + std::to_string(s.files) + " of " + std::to_string(n.downloads) + " files read";
    if (s.hours_with_data >= 0) {
      h += "; " + std::to_string(s.hours_with_data) + " of " + std::to_string(n.dated_rows) +
           (n.step_hours == 1 ? " hours" : " time steps") + " with data";
    }
    h += "</p>\n";
    // One time base: the product's row times, in which the chart is drawn.
    if (n.products_written) {
      if (s.newest_row.empty()) {
        h += "<p>No value in the product.</p>\n";
      } else {
        h += "<p>Newest in the product: <strong>" + level_text(s.newest_value) +
             " m</strong>, row " + escape_text(s.newest_row) + " (the ring).</p>\n";
      }
    }
    newest_reading(h, n, s);
    if (silent) {
      h += std::string("<p class=\"cause\"><strong>") + (n.ended_year != 0 ? "Missing:" : "Why:") +
           "</strong> " + escape_text(s.silent_cause) + "</p>\n";
    }
    for (const std::string& hole : s.holes) {
      h += "<p class=\"cause\"><strong>Hole:</strong> " + escape_text(hole) + "</p>\n";
    }
    if (!s.taken_away.empty()) {
      h += "<p class=\"cause\"><strong>Taken away:</strong> values the product held, " +
           escape_text(s.taken_away) + "</p>\n";
    }
    if (s.record_replaced) h += "<p>Replaced by the yearly record.</p>\n";
  }
  h += "</div>\n<div class=\"plot\">\n";
  station_chart_of(h, n, k);
  h += "</div>\n</section>\n";
}

}  // namespace

std::string morning_page_html(const PageNotes& notes) {
  std::string page;
  morning_page_html(notes, [&page](const std::string& part) { page.append(part); });
  return page;
}

namespace {

// The page as it is made: handed to `drain` in pieces of about kPiece bytes,
// each made in memory that earlier pieces used.
constexpr std::size_t kPiece = 256 * 1024;
struct PageText {
  explicit PageText(const std::function<void(std::string&)>& d,
                    const std::function<void(std::string&&)>* g = nullptr)
      : drain(d), give(g) {
    h.reserve(kPiece + 64 * 1024);
  }
  void pass_on() {
    drain(h);
    h.clear();
    if (h.capacity() < kPiece) h.reserve(kPiece + 64 * 1024);
  }
  // Pieces made ahead: given away as they are when the page's owner gives
  // them up (`owned`) and a taker is there, else copied in.
  void append(const std::vector<std::string>& pieces, std::vector<std::string>* owned) {
    if (owned != nullptr && give != nullptr) {
      pass_on();
      for (std::string& piece : *owned) (*give)(std::move(piece));
      owned->clear();
      return;
    }
    for (const std::string& piece : pieces) {
      h += piece;
      if (h.size() >= kPiece) pass_on();
    }
  }
  // Lines told, each an item of a list, escaped straight into the piece.
  void list_items(std::span<const std::string_view> lines) {
    for (const std::string_view line : lines) {
      h += "<li>";
      svg::append_escaped(h, line);
      h += "</li>\n";
      if (h.size() >= kPiece) pass_on();
    }
  }
  std::string h;
  const std::function<void(std::string&)>& drain;
  const std::function<void(std::string&&)>* give;
};

void page_head(std::string& h, const PageNotes& n, const Headline& head, const std::string& clock) {
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  h += "<title>" + escape_text(std::string(head.word) + ": " + n.config + ", " + clock) +
       " - Quellix</title>\n";
  h += "<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
}

// The verdict first: a word a person reads at a glance, then why.
void verdict_header(PageText& p, const PageNotes& n, const Told& told, const Headline& head,
                    bool stopped) {
  std::string& h = p.h;
  h += "<header class=\"verdict " + std::string(head.css) + "\" id=\"verdict\">\n";
  h += "<p class=\"word\">" + escape_text(head.word) + "</p>\n";
  h += "<p class=\"sentence\">" + escape_text(head.sentence) + "</p>\n";
  // A river at or above a level that matters is the first news of the day,
  // whatever the verdict on the products says.
  if (!n.above_lines.empty()) {
    h += "<ul class=\"above\">\n";
    for (const std::string& line : n.above_lines) h += "<li>" + escape_text(line) + "</li>\n";
    h += "</ul>\n";
  }
  // The verdict's own line: in the box on a wide screen; on a phone after the
  // overview, which then comes first.
  if (!told.verdict.empty()) {
    h += "<p class=\"line wide\">" + escape_text(told.verdict) + "</p>\n";
  }
  // A stop's reason, as the run told it, where the eye lands first.
  if (stopped && !told.other.empty()) {
    h += "<ul class=\"reason\">\n";
    p.list_items(told.other);
    h += "</ul>\n";
  }
  h += "</header>\n";
}

void run_facts(std::string& h, const PageNotes& n, const std::string& clock) {
  h += "<dl class=\"run\">\n";
  const auto fact = [&h](const char* term, const std::string& value) {
    h += "<dt>" + std::string(term) + "</dt><dd>" + escape_text(value) + "</dd>\n";
  };
  fact("Run's clock", clock);
  fact("Configuration", n.config);
  fact("Working folder", n.folder);
  fact("Exit status", std::to_string(n.status) + " (" + n.last_line + ")");
  fact("Program", "quellix " + n.version);
  h += "</dl>\n";
}

// What the station rows show, how many report (or are complete, in a year
// that has ended) and which do not: the first 40 named, the rest counted.
void stations_intro(std::string& h, const PageNotes& n, int silent, int stations) {
  h += "<h2 id=\"stations\">Stations (" + std::to_string(stations) + ")</h2>\n";
  if (n.summary_taken) {
    h += "<p>Times are the product's row times: a row dated T holds the provider's readings of "
         "the clock hour that began 3 hours before T, in the station's standard time (the shift "
         "of 4 hours towards Universal Time). A newest reading is dated the same way, with its "
         "minute.</p>\n";
  }
  if (n.summary_taken) {
    if (n.ended_year != 0) {
      h += "<p>" + std::to_string(stations - silent) + " of " + std::to_string(stations) +
           " stations are complete: a value in the year's last row, on 31 December " +
           std::to_string(n.ended_year) + ".";
    } else {
      h += "<p>" + std::to_string(stations - silent) + " of " + std::to_string(stations) +
           " stations are reporting: a value in the product's last 24 hours and a reading in "
           "the last 24 hours.";
    }
    if (silent > 0) {
      h += n.ended_year != 0 ? " Incomplete: " : " Silent: ";
      constexpr int kNamed = 40;
      int named = 0;
      for (const PageStation& s : n.stations) {
        if (s.silent_cause.empty()) continue;
        if (named == kNamed) {
          h += " and " + std::to_string(silent - kNamed) + " more";
          break;
        }
        h += std::string(named > 0 ? ", " : "") + "<a href=\"#s-" + escape_text(s.id) + "\">" +
             escape_text(s.id) + "</a>";
        ++named;
      }
      h += ".";
    }
    h += "</p>\n";
  }
  if (n.chart_rows > 0) {
    h += "<p>Each chart shows the last " + std::to_string(kPageDays) + " days of the " +
         (n.products_written ? std::string("dated product's rows")
                             : std::string("rows the run made (not written: see Products)")) +
         ", water level in metres, on the same time axis for every station. A gap is a time "
         "without a reading, shaded when it is a hole of 3 rows or more; the ring marks the newest "
         "value in the product, its value above the chart's right end.</p>\n";
  }
}

void station_rows(PageText& p, const PageNotes& n, const std::vector<StationTrend>& trends) {
  std::string& h = p.h;
  shared_chart_frame(chart_frame(n), h);
  // The station rows in blocks that the browser styles and lays out only near
  // the screen: one block of 20 costs it less than 20 rows each watched for
  // the screen, and a link to a station inside a block still reaches it.
  constexpr std::size_t kStationBlock = 20;
  for (std::size_t k = 0; k < n.stations.size(); ++k) {
    if (k % kStationBlock == 0)
      h += k == 0 ? "<div class=\"stb\">\n" : "</div>\n<div class=\"stb\">\n";
    station_row(h, n, k, trends[k], n.summary_taken);
    if (h.size() >= kPiece) p.pass_on();
  }
  if (!n.stations.empty()) h += "</div>\n";
}

// The warnings, in the order told, the lines passed over, and what else the
// run told.
void warnings_part(PageText& p, const PageNotes& n, const Told& told, bool stopped) {
  std::string& h = p.h;
  h += "<h2 id=\"warnings\">Warnings (" + std::to_string(told.warnings.size()) + ")</h2>\n";
  if (told.warnings.empty()) {
    h += "<p>None.</p>\n";
  } else {
    // In lists of 50 that the browser lays out only near the screen, as
    // the station rows: a run can tell thousands, and the first screen
    // would wait for all of them.
    constexpr std::size_t kWarningBlock = 50;
    const std::span<const std::string_view> all(told.warnings);
    for (std::size_t k = 0; k < all.size(); k += kWarningBlock) {
      h += k == 0 ? std::string("<ol class=\"warnings\">\n")
                  : "<ol class=\"warnings\" start=\"" + std::to_string(k + 1) + "\">\n";
      p.list_items(all.subspan(k, std::min(kWarningBlock, all.size() - k)));
      h += "</ol>\n";
    }
  }
  if (n.summary_taken) {
    h += "<p id=\"passed-over\">Lines passed over: " + std::to_string(n.passed_over);
    if (n.passed_over > 0) {
      h += " in " + std::to_string(n.files_passed_over) + " file(s), " +
           (n.problems_file.empty()
                ? std::string("not listed (there is no debug folder)")
                : "listed in <span class=\"mono\">" + escape_text(n.problems_file) + "</span>");
    }
    h += ".</p>\n";
  }
  if (!told.other.empty() && !stopped) {
    h += "<h2 id=\"told\">Also told on standard error</h2>\n<ul>\n";
    p.list_items(told.other);
    h += "</ul>\n";
  }
}

void products_part(std::string& h, const PageNotes& n) {
  h += "<h2 id=\"products\">Products</h2>\n";
  if (!n.products_written) {
    h += "<p>None written by this run: the products are those of the last good run.</p>\n";
  } else {
    h += "<table>\n<thead><tr><th>Product</th><th>Rows</th><th>Last data row</th></tr></thead>\n"
         "<tbody>\n";
    for (const PageProduct& p : n.products) {
      h += "<tr><td class=\"mono\">" + escape_text(p.name) + "</td><td>" + std::to_string(p.rows) +
           "</td><td>" + (p.last_data_row.empty() ? std::string("none") : p.last_data_row) +
           "</td></tr>\n";
    }
    h += "</tbody>\n</table>\n";
  }
  h += "<footer>Written by quellix " + escape_text(n.version) + " at the end of the run of " +
       escape_text(n.config) + ".</footer>\n</body>\n</html>\n";
}

}  // namespace

namespace {

std::vector<StationTrend> station_trends(const PageNotes& n) {
  std::vector<StationTrend> trends;
  trends.reserve(n.stations.size());
  for (std::size_t k = 0; k < n.stations.size(); ++k) trends.push_back(station_trend(n, k));
  return trends;
}

// The overview: every station at a glance, what needs a look and what is rising.
void overview_part(PageText& page, const PageNotes& n, const std::vector<StationTrend>& trends) {
  if (n.summary_taken && !n.stations.empty()) {
    overview_table(page.h, n, trends, [&page] { page.pass_on(); });
  }
}

}  // namespace

PageParts make_page_parts(const PageNotes& n) {
  PageParts parts;
  std::vector<std::string>* into = &parts.overview;
  const std::function<void(std::string&)> keep = [&into](std::string& piece) {
    into->push_back(std::move(piece));
  };
  PageText page(keep);
  const std::vector<StationTrend> trends = station_trends(n);
  overview_part(page, n, trends);
  page.pass_on();
  into = &parts.stations;
  station_rows(page, n, trends);
  page.pass_on();
  parts.made = true;
  return parts;
}

namespace {

// The page; the parts made ahead given to `give` when `owned` holds them.
void page_html(const PageNotes& n, PageParts* owned, const std::function<void(std::string&)>& drain,
               const std::function<void(std::string&&)>* give) {
  Told told = sort_told(n.told);
  // The lines of the stations above a level are in the headline.
  std::erase_if(told.other, [&n](std::string_view line) {
    return std::find(n.above_lines.begin(), n.above_lines.end(), line) != n.above_lines.end();
  });
  int silent = 0;
  for (const PageStation& s : n.stations) silent += s.silent_cause.empty() ? 0 : 1;
  const auto stations = static_cast<int>(n.stations.size());
  const Headline head = headline(n, told, silent, stations);
  const std::string clock = n.clock ? clock_text(*n.clock) : std::string("unavailable");
  const bool stopped = n.outcome == Outcome::stopped || n.outcome == Outcome::failed;

  PageText page(drain, give);
  page_head(page.h, n, head, clock);
  verdict_header(page, n, told, head, stopped);
  // The overview and the station rows as made ahead, or made now.
  const PageParts& parts = owned != nullptr ? *owned : n.parts;
  const bool made = parts.made;
  const std::vector<StationTrend> trends = made ? std::vector<StationTrend>() : station_trends(n);
  if (made) {
    page.append(parts.overview, owned != nullptr ? &owned->overview : nullptr);
  } else {
    overview_part(page, n, trends);
  }
  if (!told.verdict.empty()) {
    page.h += "<p class=\"line narrow\">" + escape_text(told.verdict) + "</p>\n";
  }
  run_facts(page.h, n, clock);
  stations_intro(page.h, n, silent, stations);
  if (made) {
    page.append(parts.stations, owned != nullptr ? &owned->stations : nullptr);
  } else {
    station_rows(page, n, trends);
  }
  warnings_part(page, n, told, stopped);
  products_part(page.h, n);
  page.pass_on();
}

}  // namespace

void morning_page_html(const PageNotes& n, const std::function<void(std::string&)>& drain) {
  page_html(n, nullptr, drain, nullptr);
}

std::string page_path(const std::string& given, const std::string& start_folder) {
  // A leading slash of either kind counts as absolute on any platform, a drive such as "C:" only
  // where the backslash separates folders. Otherwise "page.html" started from "/data/start"
  // becomes "/data/start/page.html"; an unknown start folder or "." leaves the name as given.
  const bool absolute = given.starts_with('/') || given.starts_with('\\') ||
                        (platform::kBackslashIsSeparator && given.size() >= 2 && given[1] == ':');
  if (absolute || given.empty() || start_folder.empty() || start_folder == ".") return given;
  return start_folder + (platform::kBackslashIsSeparator ? "\\" : "/") + given;
}

std::string write_morning_page(const std::string& path, PageNotes& notes,
                               const std::function<void()>& before_rename) {
  const std::string native = native_path(path);
  if (const std::string kept = kept_file(native, Document::html_page); !kept.empty()) {
    return "the page " + path + " not written: " + kept;
  }
  int error = 0;
  bool held = false;
  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(native, error, &held);
  if (file) {
    try {
      // The pieces go to the file on a thread of their own while the next
      // ones are made.
      PieceWriter writer(*file);
      // The parts made ahead go to the file as they are, and their memory
      // is freed on the writer's thread.
      PageParts parts = std::move(notes.parts);
      notes.parts = {};
      const std::function<void(std::string &&)> give = [&writer](std::string&& piece) {
        writer.give(std::move(piece));
      };
      page_html(
          notes, &parts, [&writer](std::string& piece) { writer.take(piece); }, &give);
      error = writer.finish();
    } catch (const std::bad_alloc&) {
      return "the page " + path + " not written: out of memory";  // the temporary file goes
    }
    if (error == 0) error = file->finish();
    if (error == 0 && before_rename) before_rename();
    if (error == 0) error = file->commit(held);
    if (error == 0) return {};
  }
  return "the page " + path + " not written: " + write_problem(error, held);
}

}  // namespace quellix
