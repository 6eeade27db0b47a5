// How an invocation of quellix ends. Phases raise a RunStop or return an
// outcome; the program's one exit map (`finish` in program.cpp) turns the
// outcome into the last line and the exit status, and nothing else decides
// a status.
#pragma once

#include <string>

namespace quellix {

enum class Outcome {
  normal,           // "Normal ending": 0
  no_reading,       // "Normal ending", but the dated rows hold no reading at all: 3
  not_clean,        // "Normal ending" under --strict, the verdict not clean: 4
  stopped,          // a stop of Quellix or an error left to the platform, its text: 1
  failed,           // an unexpected failure (out of memory, ...): "Quellix: <what>", 1
  usage,            // the command line is wrong: the usage, 2
  answered,         // --help or --version: 0
  check_usable,     // --check: a run would find station files and write its products: 0
  check_findings,   // --check: so it would, but not read every download or not as
                    // written (the findings printed): 0
  check_unusable,   // --check: it would not, the findings printed: 1
  check_first_day,  // --check on 1 January of the run's year: its inputs would be read, but
                    // there is no row to write until tomorrow: 0
};

// How the run ends and its last words: the stop text, the failure, or the
// usage error ("" when the usage is shown because no configuration was named).
struct Ending {
  Outcome outcome;
  std::string last_words;
};

// The exit status of an outcome.
int exit_status(Outcome outcome) noexcept;

}  // namespace quellix
