#include "Utilities/run_calendar.hpp"

#include "common/calendar.hpp"
#include "common/console.hpp"

namespace quellix {
namespace {

int digits(std::string_view text) {
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

void run_calendar(RunState& state, RunConsole& console) {
  // today_yyyymmdd always holds 8 digits (date_time writes it), so the fields read cleanly.
  state.year_now = digits(std::string_view(state.today_yyyymmdd).substr(0, 4));
  state.month_now = digits(std::string_view(state.today_yyyymmdd).substr(4, 2));
  state.day_now = digits(std::string_view(state.today_yyyymmdd).substr(6, 2));

  // The rows are the hours of the run's year, so the tb0 outputs start on
  // 1 January of that year: a year-end run made in January, or reprocessing,
  // must not label last year's levels with this year's dates.
  state.start_year = state.year_run;
  state.start_month = 1;
  state.start_day = 1;
  state.start_day_of_year = 1;

  say(console, "day_now ", state.day_now);
  say(console, "month_now ", state.month_now);
  say(console, "year_now ", state.year_now);

  state.today_day_of_year = julian_day(state.year_now, state.month_now, state.day_now);
  say(console, "julian_day ", state.today_day_of_year);

  // A run made after its year covers the whole year, up to the start of 1 January next.
  if (state.year_now > state.year_run) {
    state.today_day_of_year = is_leap_year_every_fourth(state.year_run) ? 367 : 366;
    if (state.year_now - state.year_run == 1) {
      say(console, "Continuing into the next year no longer allowed");
      say(console, "Only one year will be processed");
      say(console, "Please set up new event files etc..");
    }
  }

  state.hours_to_write = (state.today_day_of_year - 1) * 24;
  say(console, "OK = writing ", state.hours_to_write, " hours of data");
  say(console, "Starting on julian day ", state.start_day_of_year);
  say_empty(console);
}

}  // namespace quellix
