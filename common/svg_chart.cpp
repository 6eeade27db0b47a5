// The toolset's SVG chart: the text, the time ticks and the value scales.
#include "common/svg_chart.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

// The Gregorian calendar of the tools' dates, header only.
#include "common/civil_date.hpp"

namespace quellix::svg {
namespace {

constexpr std::array<const char*, 6> kColours = {"#1f5fa8", "#c8501e", "#2e8b3c",
                                                 "#8a3ca8", "#a8821f", "#1f8a8a"};
constexpr const char* kNoteColour = "#b00020";

// Ten times `v`, rounded as printf's "%.1f" rounds `v`, quickly: a page
// draws thousands of charts. Ten times a coordinate is rounded to a whole
// number; only a value within a millionth of a tie, where the product's own
// rounding could decide, is left to to_chars (false), which rounds the exact
// value.
inline bool fast_tenths(double v, long long& n) {
  const double t = v * 10;
  if (!(std::fabs(t) < 1e9)) return false;
  // Without branches on the digits, which no processor could predict.
  auto whole = static_cast<long long>(t);                           // towards zero
  whole -= static_cast<long long>(static_cast<double>(whole) > t);  // the floor
  const double frac = t - static_cast<double>(whole);               // exact below 2^52
  if (std::fabs(frac - 0.5) <= 1e-6) return false;
  n = whole + static_cast<long long>(frac > 0.5);
  return true;
}

// Ten times `v` rounded as put_num writes it. An inline chart's coordinates
// lie inside the chart; anything else is held to a bound.
inline long long tenths_of(double v) {
  long long n = 0;
  if (fast_tenths(v, n)) return n;
  if (!std::isfinite(v)) return 0;
  if (std::fabs(v) >= 1e14) return v < 0 ? -1000000000000000LL : 1000000000000000LL;
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  long long whole = 0;
  for (const char* c = buf; c != r.ptr; ++c) {
    if (*c >= '0' && *c <= '9') whole = whole * 10 + (*c - '0');
  }
  return buf[0] == '-' ? -whole : whole;
}

// Tenths as digits at `p`: "12", "1.2", "0.4", "-0.4"; `bare` leaves out
// the zero before the point (".4"), as path data allows. Returns the end;
// writes at most 21 characters.
char* tenths_text(char* p, long long n, bool bare) {
  if (n < 0) *p++ = '-';
  auto a = static_cast<unsigned long long>(n < 0 ? -n : n);
  const auto fraction = static_cast<char>('0' + a % 10);
  a /= 10;
  if (a >= 1000) {
    char digits[24];
    char* d = digits + sizeof digits;
    do {
      *--d = static_cast<char>('0' + a % 10);
      a /= 10;
    } while (a != 0);
    while (d != digits + sizeof digits) *p++ = *d++;
  } else if (a >= 100) {
    *p++ = static_cast<char>('0' + a / 100);
    *p++ = static_cast<char>('0' + a / 10 % 10);
    *p++ = static_cast<char>('0' + a % 10);
  } else if (a >= 10) {
    *p++ = static_cast<char>('0' + a / 10);
    *p++ = static_cast<char>('0' + a % 10);
  } else if (a > 0 || !bare || fraction == '0') {
    *p++ = static_cast<char>('0' + a);
  }
  if (fraction != '0') {
    *p++ = '.';
    *p++ = fraction;
  }
  return p;
}

void put_tenths(std::string& out, long long n, bool bare) {
  char buf[24];
  out.append(buf, tenths_text(buf, n, bare));
}

// `v` with one decimal, exactly as printf's "%.1f" writes it.
void put_num(std::string& out, double v) {
  long long n = 0;
  if (fast_tenths(v, n)) {
    char buf[32];
    char* p = buf;
    // printf keeps the sign of a negative value that rounds to zero ("-0.0").
    if (n == 0 && std::signbit(v)) *p++ = '-';
    p = tenths_text(p, n, false);
    if (n % 10 == 0) {
      *p++ = '.';
      *p++ = '0';
    }
    out.append(buf, p);
    return;
  }
  char buf[400];  // the longest double in fixed notation fits
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  out.append(buf, r.ptr);
}

std::string num(double v) {
  std::string out;
  put_num(out, v);
  return out;
}

// `v` to one decimal as short as it reads ("64", "146.4"), for the
// attributes of an inline chart.
void put_short(std::string& out, double v) { put_tenths(out, tenths_of(v), false); }

// SVG path data in tenths of a pixel, in few characters, written straight
// into the chart's text: each run starts at an absolute point and goes on in
// steps relative to the point before, each step the difference of the
// rounded points, so that no rounding adds up along a line and every point
// lands where put_num would put it. Numbers are parted by a space only where
// a sign or a second decimal point does not part them already.
class PathData {
 public:
  explicit PathData(std::string& out) : d_(out), start_(out.size()) {}
  ~PathData() { flush(); }
  PathData(const PathData&) = delete;
  PathData& operator=(const PathData&) = delete;

  void move_to(double x, double y) {
    x_ = tenths_of(x);
    y_ = tenths_of(y);
    command('M');
    number(x_);
    number(y_);
    in_line_ = false;
  }
  // A straight step to (x, y) from the point before.
  void line_to(double x, double y) {
    const long long x1 = tenths_of(x), y1 = tenths_of(y);
    if (!in_line_) command('l');
    in_line_ = true;
    number(x1 - x_);
    number(y1 - y_);
    x_ = x1;
    y_ = y1;
  }
  // A vertical or horizontal stroke of `length` pixels from (x, y).
  void vertical(double x, double y, double length) {
    move_to(x, y);
    command('v');
    number(tenths_of(y + length) - y_);
  }
  void horizontal(double x, double y, double length) {
    move_to(x, y);
    command('h');
    number(tenths_of(x + length) - x_);
  }
  bool empty() const { return d_.size() == start_ && end_ == buf_; }
  // Puts what is held back into the chart's text.
  void flush() {
    d_.append(buf_, end_);
    end_ = buf_;
  }

 private:
  // Room for a command and a number with its space.
  void room() {
    if (end_ - buf_ > static_cast<std::ptrdiff_t>(sizeof buf_) - 32) flush();
  }
  void command(char c) {
    room();
    *end_++ = c;
    after_command_ = true;
  }
  void number(long long n) {
    room();
    const bool starts_with_dot = n > 0 && n < 10;
    if (!after_command_ && n >= 0 && (!starts_with_dot || !last_has_dot_)) *end_++ = ' ';
    end_ = tenths_text(end_, n, true);
    last_has_dot_ = n % 10 != 0;
    after_command_ = false;
  }

  std::string& d_;
  std::size_t start_;
  char buf_[1024];
  char* end_ = buf_;
  long long x_ = 0, y_ = 0;
  bool in_line_ = false;
  bool after_command_ = true;
  bool last_has_dot_ = false;
};

// The civil date and hour of an hour count.
struct Civil {
  civil::Date date;
  int hour;
};

Civil civil_from_hours(std::int64_t hours) {
  const std::int64_t days = civil::floor_div(hours, 24);
  return {civil::civil_from_days(days), static_cast<int>(hours - days * 24)};
}

struct Tick {
  double hours;  // since 1970-01-01 0:00
  std::string label;
};

// Time ticks on calendar boundaries (hours, days, months, years), as
// many as fit labels `spacing` pixels apart.
std::vector<Tick> time_ticks(double t0, double t1, double plot_width, double spacing) {
  const double most = std::max(2.0, plot_width / spacing);
  std::vector<Tick> ticks;
  char buf[48];
  for (const int step : {1, 2, 3, 6, 12}) {
    if ((t1 - t0) / step + 1 > most) continue;
    for (auto t = static_cast<std::int64_t>(std::ceil(t0 / step)) * step; t <= t1; t += step) {
      const Civil c = civil_from_hours(t);
      std::snprintf(buf, sizeof buf, "%02d-%02d %02d:00", c.date.month, c.date.day, c.hour);
      ticks.push_back({static_cast<double>(t), buf});
    }
    return ticks;
  }
  // Days restart from the 1st in every month; a day too close to the next
  // month's 1st is left out so that labels keep their distance.
  for (const int step : {1, 2, 5, 10, 15}) {
    if ((t1 - t0) / (24.0 * step) + 1 > most) continue;
    for (auto t = static_cast<std::int64_t>(std::ceil(t0 / 24)) * 24; t <= t1; t += 24) {
      const civil::Date c = civil_from_hours(t).date;
      const int month_days = civil::days_in_month(c.year, c.month);
      if ((c.day - 1) % step != 0 || (step > 1 && c.day - 1 + step > month_days)) continue;
      std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(c.year), c.month,
                    c.day);
      ticks.push_back({static_cast<double>(t), buf});
    }
    return ticks;
  }
  const civil::Date first = civil_from_hours(static_cast<std::int64_t>(std::floor(t0))).date;
  for (const int months : {1, 2, 3, 6}) {
    if ((t1 - t0) / (730.5 * months) + 1 > most) continue;
    for (std::int64_t m = first.year * 12 + first.month - 1;; m += 1) {
      const std::int64_t y = m >= 0 ? m / 12 : (m - 11) / 12;
      const auto month = static_cast<int>(m - y * 12 + 1);
      const double t = static_cast<double>(civil::days_from_civil(y, month, 1)) * 24;
      if (t > t1) break;
      if (t < t0 || month % months != 1 % months) continue;
      std::snprintf(buf, sizeof buf, "%04lld-%02d", static_cast<long long>(y), month);
      ticks.push_back({t, buf});
    }
    return ticks;
  }
  // Years: 1, 2 or 5 times a power of ten apart.
  const double raw = (t1 - t0) / 8766 / most;
  double years = std::pow(10.0, std::floor(std::log10(std::max(raw, 1.0))));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * years >= raw) {
      years *= m;
      break;
    }
  }
  const auto step = static_cast<std::int64_t>(years);
  for (std::int64_t y = (first.year / step + 1) * step;; y += step) {
    const double t = static_cast<double>(civil::days_from_civil(y, 1, 1)) * 24;
    if (t > t1) break;
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(y));
    ticks.push_back({t, buf});
  }
  return ticks;
}

// A tick at every midnight from t0 to t1, both included, labelled "MM-DD":
// a week's labels, short enough for a phone.
std::vector<Tick> day_ticks(double t0, double t1) {
  std::vector<Tick> ticks;
  const auto two = [](int n) {
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  };
  for (auto t = static_cast<std::int64_t>(std::ceil(t0 / 24)) * 24; static_cast<double>(t) <= t1;
       t += 24) {
    const civil::Date c = civil_from_hours(t).date;
    ticks.push_back({static_cast<double>(t), two(c.month) + "-" + two(c.day)});
  }
  return ticks;
}

// The number of a level's label: three decimals, the third left out when it
// is a zero ("170.10", "170.125"), as levels are set in centimetres or
// millimetres; without locale.
std::string level_number(double v) {
  char buf[400];  // the longest double in fixed notation fits
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  std::string text(buf, r.ptr);
  if (text.back() == '0') text.pop_back();
  return text;
}

// A 1, 2, 2.5 or 5 times a power of ten at least `raw`.
double nice_step(double raw) {
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 2.5, 5.0}) {
    if (m * p >= raw * (1 - 1e-9)) return m * p;
  }
  return 10 * p;
}

int decimals_of(double step) {
  int d = 0;
  while (d < 6 && std::fabs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) >
                      1e-6 * step * std::pow(10.0, d)) {
    ++d;
  }
  return d;
}

// A value line of a panel's scale: its value and its label.
struct ScaleLine {
  double value;
  std::string label;
};

// The SVG text being written, with the chart it draws and where things go.
// A standalone chart spells out every line and point; an inline chart, one
// of the many on a page, draws each kind of line as one path of relative
// steps and leaves defaults out, in under half the bytes, on the same
// points.
struct Drawing {
  const Chart& chart;
  const ChartGeometry& g;
  const bool compact;
  // The spacing of the texts, from the font size. Each is the spacing the
  // chart had at 11 pixels, kept up to 13 (the page's), and grows with a
  // larger font, so that a chart drawn for a phone keeps its labels apart.
  const double em;
  const double caption_height;  // 0 without a caption
  const double label_drop;      // from a panel's bottom to its time labels' baseline
  const double title_drop;      // from the last panel's bottom to the time axis title
  double plot_width = 0, height = 0;
  std::vector<Tick> ticks;
  std::vector<double> label_xs;  // with every_day: where each tick's label is centred
  std::vector<double> panel_tops;
  std::string& svg;  // appended to

  Drawing(const Chart& c, std::string& out)
      : chart(c),
        g(c.geometry),
        compact(!c.standalone),
        em(c.geometry.font_size > 0 ? c.geometry.font_size : 11),
        caption_height(c.caption.empty() ? 0 : std::round(1.5 * em)),
        // The tick's 4 pixels, one more, and a line of text.
        label_drop(std::max(18.0, 5 + em)),
        title_drop(label_drop + std::max(18.0, 1.3 * em)),
        svg(out) {
    plot_width = chart.width - g.left - g.right;
    // Thousands of daily ticks would be a smear, not labels.
    if (chart.every_day && (chart.t1 - chart.t0) / 24 <= 5000) {
      day_labels();
    } else {
      ticks = time_ticks(chart.t0, chart.t1, plot_width, std::max(100.0, 7.5 * em));
    }
    for (std::size_t i = 0; i < chart.panels.size(); ++i) {
      panel_tops.push_back(g.top + caption_height + g.header +
                           static_cast<double>(i) * (g.panel_height + g.panel_gap));
    }
    // The time labels' (or the axis title's) descenders stay inside.
    const double below = (chart.time_title.empty() ? label_drop : title_drop) + 0.3 * em;
    height = g.top + caption_height +
             static_cast<double>(chart.panels.size()) * (g.panel_height + g.panel_gap) +
             std::max(g.bottom, below) - g.panel_gap + g.header;
  }

  double x_of(double hours) const {
    const double t0 = chart.t0, t1 = chart.t1;
    return g.left + (t1 > t0 ? (hours - t0) / (t1 - t0) * plot_width : plot_width / 2);
  }
  // The height in a panel of the value `v` on the scale from `lo` to `hi`.
  double y_at(double v, double lo, double hi, double bottom) const {
    return bottom - (v - lo) / (hi - lo) * g.panel_height;
  }

  void coordinate(double v) {
    if (compact) {
      put_short(svg, v);
    } else {
      put_num(svg, v);
    }
  }
  // A text at (x, y); an inline chart leaves out the anchor its group gives
  // (`inherited`).
  void text(double x, double y, const char* anchor, std::string_view extra, std::string_view s,
            const char* inherited = "start") {
    svg += "<text x=\"";
    coordinate(x);
    svg += "\" y=\"";
    coordinate(y);
    svg += '"';
    if (!compact || std::string_view(anchor) != inherited) {
      svg.append(" text-anchor=\"").append(anchor).append("\"");
    }
    svg.append(extra).append(">");
    append_escaped(svg, s);
    svg.append("</text>\n");
  }
  void line(double x1, double y1, double x2, double y2, const char* colour) {
    svg += "<line x1=\"";
    put_num(svg, x1);
    svg += "\" y1=\"";
    put_num(svg, y1);
    svg += "\" x2=\"";
    put_num(svg, x2);
    svg += "\" y2=\"";
    put_num(svg, y2);
    svg.append("\" stroke=\"").append(colour).append("\"/>\n");
  }
  // An unfilled path of the colour, its data drawn by `draw(PathData&)`;
  // nothing when it draws none.
  template <typename Draw>
  void path(const char* attributes, Draw&& draw) {
    const std::size_t before = svg.size();
    svg.append("<path").append(attributes).append(" d=\"");
    {
      PathData d(svg);
      draw(d);
      if (d.empty()) {
        svg.resize(before);
        return;
      }
    }
    svg.append("\"/>\n");
  }

  // A font size for a text drawn at `base` pixels, never below the chart's.
  std::string font_px(int base) const { return std::to_string(std::max(base, g.font_size)); }
  // Half a label's width, estimated (the labels are digits and dashes).
  double half_width(const std::string& label, double per_character) const {
    return per_character * static_cast<double>(label.size());
  }

  // From a value line down to its label's baseline: the label centred on it.
  double label_rise() const { return std::max(4.0, 0.3 * em); }

  // True when the chart's ground, panel title, frame and time labels are the
  // page's shared frame, drawn once (draw_shared_frame).
  bool shared() const { return compact && !chart.frame_href.empty(); }

  void day_labels();
  void opening();
  void panel_title(double top, const ChartPanel& p);
  void frame(double top);
  void shared_frame(const std::string& id);
  void panel(std::size_t index, bool last);
  void named_levels(const ChartPanel& p, double lo, double hi, double top, double bottom);
  std::vector<ScaleLine> value_scale(double& lo, double& hi) const;
  void draw_series(std::size_t index, double lo, double hi, double bottom);
  void newest_mark(std::size_t index, double lo, double hi, double bottom);
  void time_labels(double bottom, bool last);
};

// The midnights' ticks, and where their labels go: each kept inside the
// chart (0.6 of the font size a character, generously, for any sans-serif),
// and labels thinned to every second, third, ... day, counted back from the
// last, until they stand half the font size apart.
void Drawing::day_labels() {
  ticks = day_ticks(chart.t0, chart.t1);
  label_xs.clear();
  for (const Tick& k : ticks) {
    const double half = half_width(k.label, 0.3 * em);
    const double x = std::min(x_of(k.hours), chart.width - 1 - half);
    label_xs.push_back(std::max(x, 1 + half));
  }
  const std::size_t n = ticks.size();
  for (std::size_t every = 1; every < n; ++every) {
    bool apart = true;
    for (std::size_t k = n - 1; k >= every && apart; k -= every) {
      const double need = half_width(ticks[k].label, 0.3 * em) +
                          half_width(ticks[k - every].label, 0.3 * em) + 0.5 * em;
      apart = label_xs[k] - label_xs[k - every] >= need;
    }
    if (apart) {
      for (std::size_t k = 0; k < n; ++k) {
        if ((n - 1 - k) % every != 0) ticks[k].label.clear();
      }
      return;
    }
  }
  // Room for one label at most: the last day's.
  for (std::size_t k = 0; k + 1 < n; ++k) ticks[k].label.clear();
}

void Drawing::opening() {
  const std::string width = std::to_string(chart.width), height_text = num(height);
  const std::string font =
      " font-family=\"sans-serif\" font-size=\"" + std::to_string(g.font_size) + "\">\n";
  if (chart.standalone) {
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" +
           height_text + "\" viewBox=\"0 0 " + width + " " + height_text + "\"" + font;
  } else {
    // Inline in a page: as wide as its box, as high as its proportions make it.
    svg += "<svg" + (chart.id.empty() ? std::string() : " id=\"" + escape_text(chart.id) + "\"") +
           " class=\"chart\" width=\"100%\" viewBox=\"0 0 " + width + " " + height_text +
           "\" role=\"img\"" + font;
  }
  if (!chart.name.empty()) svg += "<title>" + escape_text(chart.name) + "</title>\n";
  // A shared frame's charts lie on the page's own white ground.
  if (!shared()) svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  if (chart.standalone || !chart.title.empty()) {
    text(chart.width / 2.0, 26, "middle", " font-size=\"" + font_px(16) + "\" font-weight=\"bold\"",
         chart.title);
  }
  if (const std::string note = old_data_note(chart); !note.empty()) {
    // Under the title; else above the first panel, or inside it when there
    // is no room.
    const bool titled = chart.standalone || !chart.title.empty();
    const double first_top = panel_tops.empty() ? 0 : panel_tops.front();
    // Above the panel it starts after the panel's title (a unit), leaving
    // the right end to the newest value.
    const bool above = !titled && g.header > 0;
    const double y = titled ? g.top - 4 : above ? first_top - 6 : first_top + 14;
    text(above ? g.left + 30 : g.left + plot_width / 2, y, above ? "start" : "middle",
         std::string(" class=\"old-data\" fill=\"") + kNoteColour + "\" font-size=\"" +
             font_px(13) + "\" font-weight=\"bold\"",
         note);
  }
  if (!chart.caption.empty()) {
    // From the chart's edge rather than the panel's: a sentence on a phone
    // needs the width of the value labels too.
    text(4, g.top + em, "start", " class=\"caption\"", chart.caption);
  }
}

void Drawing::panel(std::size_t index, bool last) {
  const double top = panel_tops[index];
  const double bottom = top + g.panel_height;
  svg += chart.standalone ? "<g id=\"panel-" + std::to_string(index + 1) + "\">\n"
                          : std::string("<g>\n");
  const ChartPanel& p = chart.panels[index];
  if (!shared()) panel_title(top, p);
  double lo = INFINITY, hi = -INFINITY;
  for (std::size_t k = 0; k < p.values.count; ++k) {
    if (p.values.holds(k)) {
      const auto v = static_cast<double>(p.values.at(k));
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  const bool any = lo <= hi;
  if (any) {
    for (const ChartLevel& level : p.levels) {
      if (!std::isfinite(level.value)) continue;
      lo = std::min(lo, level.value);
      hi = std::max(hi, level.value);
    }
    if (std::isfinite(p.min_span) && hi - lo < p.min_span) {
      const double middle = lo + (hi - lo) / 2;
      lo = middle - p.min_span / 2;
      hi = middle + p.min_span / 2;
    }
  }
  const std::vector<ScaleLine> scale = any ? value_scale(lo, hi) : std::vector<ScaleLine>();
  for (const auto& [from, to] : chart.bands) {
    const double x0 = std::max(x_of(from), g.left);
    const double x1 = std::min(x_of(to), g.left + plot_width);
    if (x1 <= x0) continue;
    svg += "<rect class=\"band\" x=\"";
    coordinate(x0);
    svg += "\" y=\"";
    coordinate(top);
    svg += "\" width=\"";
    coordinate(x1 - x0);
    svg += "\" height=\"";
    coordinate(g.panel_height);
    svg += "\" fill=\"#f6d7d3\"/>\n";
  }
  if (compact) {
    path(" fill=\"none\" stroke=\"#e4e4e4\"", [&](PathData& grid) {
      for (const Tick& k : ticks) grid.vertical(x_of(k.hours), top, g.panel_height);
      for (const ScaleLine& s : scale) {
        grid.horizontal(g.left, y_at(s.value, lo, hi, bottom), plot_width);
      }
    });
    if (!scale.empty()) {
      svg += "<g text-anchor=\"end\">\n";
      for (const ScaleLine& s : scale) {
        text(g.left - 6, y_at(s.value, lo, hi, bottom) + label_rise(), "end", "", s.label, "end");
      }
      svg += "</g>\n";
    }
  } else {
    for (const Tick& k : ticks) line(x_of(k.hours), top, x_of(k.hours), bottom, "#e4e4e4");
    for (const ScaleLine& s : scale) {
      const double y = y_at(s.value, lo, hi, bottom);
      line(g.left, y, g.left + plot_width, y, "#e4e4e4");
      text(g.left - 6, y + label_rise(), "end", "", s.label);
    }
  }
  if (!any) {
    text(g.left + plot_width / 2, top + g.panel_height / 2, "middle", " fill=\"#888\"",
         "no values");
  } else {
    named_levels(p, lo, hi, top, bottom);
    draw_series(index, lo, hi, bottom);
    if (chart.mark_newest) newest_mark(index, lo, hi, bottom);
  }
  if (shared()) {
    // On top of the lines, as the chart's own frame would be.
    svg += "<use href=\"#" + escape_text(chart.frame_href) + "\"/>\n";
  } else {
    frame(top);
    time_labels(bottom, last);
  }
  svg += "</g>\n";
}

void Drawing::panel_title(double top, const ChartPanel& p) {
  if (chart.standalone || !p.title.empty()) {
    text(g.left, top - g.title_rise, "start",
         " font-weight=\"bold\" font-size=\"" + font_px(13) + "\"", p.title);
  }
}

void Drawing::frame(double top) {
  svg += "<rect x=\"";
  coordinate(g.left);
  svg += "\" y=\"";
  coordinate(top);
  svg += "\" width=\"";
  coordinate(plot_width);
  svg += "\" height=\"";
  coordinate(g.panel_height);
  svg += "\" fill=\"none\" stroke=\"#777\"/>\n";
}

void Drawing::shared_frame(const std::string& id) {
  svg += "<svg class=\"frames\" width=\"0\" height=\"0\" aria-hidden=\"true\"><defs><g id=\"" +
         escape_text(id) + "\">\n";
  if (!chart.panels.empty()) {
    const double top = panel_tops.front();
    panel_title(top, chart.panels.front());
    frame(top);
    time_labels(top + g.panel_height, true);
  }
  svg += "</g></defs></svg>\n";
}

// Widens [lo, hi] to whole steps of a nice size (a flat line gets some room):
// the value grid's lines and their labels.
std::vector<ScaleLine> Drawing::value_scale(double& lo, double& hi) const {
  if (hi - lo < 1e-6 * std::max(1.0, std::fabs(hi))) {
    const double pad = std::max(0.5, std::fabs(hi) * 0.01);
    lo -= pad;
    hi += pad;
  }
  const double step = nice_step((hi - lo) / 3);
  lo = std::floor(lo / step) * step;
  hi = std::ceil(hi / step) * step;
  const int decimals = decimals_of(step);
  std::vector<ScaleLine> lines;
  for (int k = 0; lo + k * step <= hi + step * 1e-6; ++k) {
    const double v = lo + k * step;
    char buf[48];
    if (std::max(std::fabs(lo), std::fabs(hi)) < 1e9) {
      std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    } else {
      std::snprintf(buf, sizeof buf, "%.3g", v);
    }
    lines.push_back({v, buf});
  }
  return lines;
}

// Each named level: a dashed line across the panel, its name and value at
// the right end, above the line (below it where the panel's top is near).
// The colour is neither the series' nor the grid's: a threshold, not data.
void Drawing::named_levels(const ChartPanel& p, double lo, double hi, double top, double bottom) {
  constexpr const char* kLevelColour = "#9a5b13";
  constexpr const char* kDash = "\" stroke-dasharray=\"6 4\"";
  if (compact) {
    path((std::string(" class=\"level\" fill=\"none\" stroke=\"") + kLevelColour + kDash).c_str(),
         [&](PathData& d) {
           for (const ChartLevel& level : p.levels) {
             if (std::isfinite(level.value)) {
               d.horizontal(g.left, y_at(level.value, lo, hi, bottom), plot_width);
             }
           }
         });
  }
  for (const ChartLevel& level : p.levels) {
    if (!std::isfinite(level.value)) continue;
    const double y = y_at(level.value, lo, hi, bottom);
    if (!compact) {
      svg += "<line class=\"level\" x1=\"";
      put_num(svg, g.left);
      svg += "\" y1=\"";
      put_num(svg, y);
      svg += "\" x2=\"";
      put_num(svg, g.left + plot_width);
      svg += "\" y2=\"";
      put_num(svg, y);
      svg.append("\" stroke=\"").append(kLevelColour).append(kDash).append("/>\n");
    }
    const std::string label =
        (level.name.empty() ? std::string() : level.name + " ") + level_number(level.value);
    // At the chart's own size: on a phone a smaller text would be unreadable.
    const double ty = y - 3 - 0.8 * em >= top ? y - 3 : y + em;
    text(g.left + plot_width - 4, ty, "end",
         std::string(" class=\"level-label\" fill=\"") + kLevelColour + "\"", label);
  }
}

// One line per run of values between gaps; a lone value is a dot. An inline
// chart draws all the runs as one path.
void Drawing::draw_series(std::size_t index, double lo, double hi, double bottom) {
  const ChartValues& values = chart.panels[index].values;
  const char* colour = kColours[index % kColours.size()];
  const std::string id = " data-column=\"" + std::to_string(index + 1) + "\"";
  const auto dot = [&](double x, double y) {
    svg.append("<circle").append(id).append(" cx=\"");
    coordinate(x);
    svg.append("\" cy=\"");
    coordinate(y);
    svg.append("\" r=\"1.5\" fill=\"").append(colour).append("\"/>\n");
  };
  const auto x_at = [&](std::size_t k) {
    return x_of(chart.first + static_cast<double>(k) * chart.step);
  };
  const auto y_of = [&](std::size_t k) { return y_at(values.at(k), lo, hi, bottom); };
  if (compact) {
    // The runs of two or more values, then the lone values' dots.
    const std::string attributes = id + " fill=\"none\" stroke=\"" + colour +
                                   "\" stroke-width=\"1.2\" stroke-linejoin=\"round\"";
    std::vector<std::size_t> lone;
    path(attributes.c_str(), [&](PathData& d) {
      for (std::size_t k = 0; k < values.count;) {
        if (!values.holds(k)) {
          ++k;
          continue;
        }
        std::size_t end = k + 1;
        while (end < values.count && values.holds(end)) ++end;
        if (end - k == 1) {
          lone.push_back(k);
        } else {
          d.move_to(x_at(k), y_of(k));
          for (std::size_t j = k + 1; j < end; ++j) d.line_to(x_at(j), y_of(j));
        }
        k = end;
      }
    });
    for (const std::size_t k : lone) dot(x_at(k), y_of(k));
    return;
  }
  std::string points;
  std::size_t count = 0;
  const auto flush = [&] {
    if (count == 1) {
      const std::size_t comma = points.find(',');
      svg.append("<circle").append(id).append(" cx=\"").append(points, 0, comma);
      svg.append("\" cy=\"").append(points, comma + 1, points.size() - comma - 2);
      svg.append("\" r=\"1.5\" fill=\"").append(colour).append("\"/>\n");
    } else if (count > 1) {
      points.pop_back();
      svg.append("<polyline").append(id).append(" fill=\"none\" stroke=\"").append(colour);
      svg.append("\" stroke-width=\"1.2\" stroke-linejoin=\"round\" points=\"").append(points);
      svg.append("\"/>\n");
    }
    points.clear();
    count = 0;
  };
  for (std::size_t k = 0; k < values.count; ++k) {
    if (!values.holds(k)) {
      flush();
      continue;
    }
    put_num(points, x_at(k));
    points += ',';
    put_num(points, y_of(k));
    points += ' ';
    ++count;
  }
  flush();
}

// A ring on the newest value, with the value above the panel's right end
// (or beside the ring, on the side where there is room, when the panel has
// no room above it).
void Drawing::newest_mark(std::size_t index, double lo, double hi, double bottom) {
  const ChartValues& values = chart.panels[index].values;
  std::size_t k = values.count;
  while (k > 0 && !values.holds(k - 1)) --k;
  if (k == 0) return;
  const float v = values.at(k - 1);
  const double x = x_of(chart.first + static_cast<double>(k - 1) * chart.step);
  const double y = y_at(v, lo, hi, bottom);
  const char* colour = kColours[index % kColours.size()];
  svg += "<circle class=\"newest\" cx=\"";
  coordinate(x);
  svg += "\" cy=\"";
  coordinate(y);
  svg +=
      "\" r=\"3.5\" fill=\"white\" stroke=\"" + std::string(colour) + "\" stroke-width=\"2\"/>\n";
  char buf[48];
  const std::string extra =
      std::string(" class=\"newest-value\" font-weight=\"bold\" fill=\"") + colour + "\"";
  const double top = bottom - g.panel_height;
  if (index == 0 && g.header > 0 && chart.title.empty() && !chart.standalone) {
    std::snprintf(buf, sizeof buf, "newest %.3f", static_cast<double>(v));
    // The note on old data starts on the same line; in a narrow chart with
    // a large font the value goes beside its ring rather than into the note
    // (0.6 of the font size a character, as wide as a sans-serif's).
    const std::string note = old_data_note(chart);
    const double note_end =
        g.left + 30 + 0.6 * std::max(13.0, em) * static_cast<double>(note.size());
    if (note.empty() || note_end + em <= g.left + plot_width - half_width(buf, 0.6 * em)) {
      text(g.left + plot_width, top - 6, "end", extra, buf);
      return;
    }
  }
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
  const bool right_half = x > g.left + plot_width / 2;
  const double ty =
      y - 8 < top + std::max(10.0, 0.75 * em) ? y + std::max(16.0, 8 + 0.6 * em) : y - 8;
  text(right_half ? x - 6 : x + 6, ty, right_half ? "end" : "start", extra, buf);
}

// The tick marks below a panel, and under the last one their labels.
void Drawing::time_labels(double bottom, bool last) {
  // A label at the chart's edge is kept inside it (about 6.5 pixels a
  // character, half the font size for a larger one). A day's label is
  // already placed inside.
  const auto anchor = [&](const Tick& k) {
    const double x = x_of(k.hours), half = half_width(k.label, std::max(3.3, 0.25 * em));
    return x + half > chart.width - 2 ? "end" : x - half < 2 ? "start" : "middle";
  };
  const bool days = !label_xs.empty();
  const auto label_x = [&](std::size_t k) { return days ? label_xs[k] : x_of(ticks[k].hours); };
  if (compact) {
    path(" fill=\"none\" stroke=\"#777\"", [&](PathData& marks) {
      for (const Tick& k : ticks) marks.vertical(x_of(k.hours), bottom, 4);
    });
    if (!last || ticks.empty()) return;
    svg += "<g text-anchor=\"middle\">\n";
    for (std::size_t k = 0; k < ticks.size(); ++k) {
      if (ticks[k].label.empty()) continue;
      text(label_x(k), bottom + label_drop, days ? "middle" : anchor(ticks[k]), "", ticks[k].label,
           "middle");
    }
    svg += "</g>\n";
    return;
  }
  for (std::size_t k = 0; k < ticks.size(); ++k) {
    const Tick& t = ticks[k];
    line(x_of(t.hours), bottom, x_of(t.hours), bottom + 4, "#777");
    if (last && !t.label.empty()) {
      text(label_x(k), bottom + label_drop, days ? "middle" : anchor(t), "", t.label);
    }
  }
}

}  // namespace

std::string escape_text(std::string_view s) {
  std::string out;
  append_escaped(out, s);
  return out;
}

void append_escaped(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // Plain text, most of it, goes in one piece.
    std::size_t plain = i;
    while (plain < s.size()) {
      const auto c = static_cast<unsigned char>(s[plain]);
      if (c < 0x20 || c >= 0x7f || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'') {
        break;
      }
      ++plain;
    }
    if (plain > i) {
      out.append(s.substr(i, plain - i));
      i = plain;
      if (i == s.size()) break;
    }
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
    bool ok = len > 0 && i + len <= s.size() && (c >= 0x20 || c == '\t');
    for (std::size_t k = 1; ok && k < len; ++k)
      ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.append(s.substr(i, len));
    }
    i += len;
  }
}

bool ChartValues::holds(std::size_t k) const {
  const float v = at(k);
  return std::isfinite(v) && v != no_data;
}

std::optional<double> newest_value_hours(const Chart& chart) {
  std::optional<double> newest = chart.newest_outside;
  for (const ChartPanel& p : chart.panels) {
    for (std::size_t k = p.values.count; k-- > 0;) {
      if (!p.values.holds(k)) continue;
      const double t = chart.first + static_cast<double>(k) * chart.step;
      if (!newest || t > *newest) newest = t;
      break;
    }
  }
  return newest;
}

std::string old_data_note(const Chart& chart) {
  if (!chart.today) return {};
  const std::optional<double> newest = newest_value_hours(chart);
  if (!newest || *chart.today - *newest <= 24) return {};
  const auto days = static_cast<long long>(std::floor((*chart.today - *newest) / 24));
  return "newest data " + std::to_string(days) + (days == 1 ? " day" : " days") + " before today";
}

std::string draw_chart(const Chart& chart) {
  std::string svg;
  draw_chart(chart, svg);
  return svg;
}

void draw_shared_frame(const Chart& chart, const std::string& id, std::string& out) {
  Drawing d(chart, out);
  d.shared_frame(id);
}

void draw_chart(const Chart& chart, std::string& out) {
  Drawing d(chart, out);
  d.opening();
  const std::size_t n = chart.panels.size();
  for (std::size_t i = 0; i < n; ++i) d.panel(i, i + 1 == n);
  // The rows' times are Universal Time, as the level products are written;
  // the axis says so, below the last panel's tick labels.
  if (n > 0 && !chart.time_title.empty()) {
    d.text(chart.geometry.left + d.plot_width / 2,
           d.panel_tops.back() + chart.geometry.panel_height + d.title_drop, "middle",
           chart.standalone ? " id=\"time-axis-title\"" : " class=\"time-axis-title\"",
           chart.time_title);
  }
  d.svg += "</svg>\n";
}

}  // namespace quellix::svg
