// wscfetch's frame: the command line read, the command it asks for run, and
// how the run ended turned into the exit status, in one place.
#include "wscfetch/wscfetch.hpp"

#include <exception>
#include <new>
#include <string>

#include "common/console.hpp"
#include "common/stop.hpp"
#include "common/version.hpp"
#include "wscfetch/fetch_rules.hpp"
#include "wscfetch/wscfetch_steps.hpp"

namespace quellix::wscfetch {

using namespace detail;

namespace {

// The exit map: the one place where a run's ending becomes its exit status.
// The last words go to `err` first, and the usage text after a usage error.
int finish(const Ending& ending, std::ostream& err) {
  if (!ending.last_words.empty()) err << ending.last_words << '\n';
  if (ending.outcome == Outcome::usage) err << usage_text();
  err.flush();
  switch (ending.outcome) {
    case Outcome::answered:
    case Outcome::normal:
      return 0;
    case Outcome::usage:
    case Outcome::product_unnamed:
      return 2;
    case Outcome::entry_not_added:
      return 3;
    case Outcome::not_clean:
      return 4;
    case Outcome::station_failed:
    case Outcome::nothing_found:
    case Outcome::inputs_unusable:
    case Outcome::folder_busy:
    case Outcome::not_written:
    case Outcome::failed:
      break;
  }
  return 1;
}

}  // namespace

int run_wscfetch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const Environment& env) {
  Options opt;
  std::string error;
  if (!parse_options(args, opt, error)) return finish({Outcome::usage, "wscfetch: " + error}, err);
  if (!opt.base_url_given && env.base_url) {
    // Set but empty is a script's mistake (a variable left unfilled), not a
    // wish for the provider's address.
    if (env.base_url->empty()) {
      return finish({Outcome::usage,
                     "wscfetch: WSCFETCH_BASE_URL is set but empty: give it an http:// or "
                     "https:// address, or unset it for the provider's"},
                    err);
    }
    if (!valid_base_url(*env.base_url)) {
      return finish({Outcome::usage,
                     "wscfetch: WSCFETCH_BASE_URL must be an http:// or https:// address, not \"" +
                         *env.base_url + "\""},
                    err);
    }
    opt.base_url = *env.base_url;
  }
  if (opt.help) {
    out << "wscfetch " << kVersion << ": today's provider files of a watershed, before its run\n"
        << usage_text();
    return finish({Outcome::answered, {}}, err);
  }
  if (opt.version) {
    out << "wscfetch " << kVersion << '\n';
    return finish({Outcome::answered, {}}, err);
  }
  // The readers' console lines are shown only when one of them stops.
  RunConsole console;
  try {
    if (opt.new_year) return finish(start_new_year(opt, env, console, out, err), err);
    if (opt.entry_only) return finish(add_entry_only(opt, env, console, err), err);
    return finish(fetch_today(opt, env, console, out, err), err);
  } catch (const Ending& end) {
    return finish(end, err);
  } catch (const RunStop& stop) {
    return finish({Outcome::inputs_unusable, console.warnings_str() + console.str() + stop.text()},
                  err);
  } catch (const std::bad_alloc&) {
    return finish({Outcome::failed, "wscfetch: out of memory"}, err);
  } catch (const std::exception& e) {
    return finish({Outcome::failed, std::string("wscfetch: ") + e.what()}, err);
  }
}

}  // namespace quellix::wscfetch
