#include "common/write_tb0.hpp"

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "common/console.hpp"
#include "common/files.hpp"
#include "common/interrupt.hpp"
#include "common/platform.hpp"
#include "common/replace_file.hpp"
#include "common/stop.hpp"
#include "common/tb0_layout.hpp"
#include "common/tb0_output.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

// One line on standard error before the writer's own lines, which can only
// guess at the cause: the platform's reason, and the folder when it is missing.
void explain_open_failure(RunConsole& console, std::string_view name, int error) {
  std::ostream& err = console.warnings();
  const std::string_view shown = trim_right(name);
  // The same words as --check for the same cause: a refusal because another
  // program (the model, a viewer) holds the product open.
  const bool held = error == EACCES && platform::held_open(native_path(shown));
  err << shown << ": cannot be written: " << write_problem(error, held);
  const std::size_t slash = shown.find_last_of("\\/");
  if (error == ENOENT && slash != std::string_view::npos) {
    err << " (the folder " << shown.substr(0, slash + 1) << " does not exist: create it)";
  }
  err << '\n';
}

}  // namespace

void close_tb0(Tb0State& state, int unit_number) {
  const auto it = state.units.find(unit_number);
  if (it == state.units.end()) return;
  // Taken out of the table first: a failing close leaves no unit behind, and
  // the output's destructor removes its temporary file.
  std::unique_ptr<Tb0Output> out = std::move(it->second);
  state.units.erase(it);
  if (!out) return;
  if (state.hold_completed) {
    out->finish();
    state.completed.push_back(std::move(out));
  } else {
    out->close();
  }
}

void commit_tb0(Tb0State& state, RunConsole& console) {
  // Taken out of the state first: whatever stops the run below, the files
  // not yet in place remove their temporary files as they go.
  std::vector<std::unique_ptr<Tb0Output>> files = std::move(state.completed);
  state.completed.clear();
  // Every product is checked before the first one is replaced, so that a
  // product that cannot be replaced leaves all of them as they were.
  for (const auto& file : files) {
    bool held = false;
    if (const int error = file->replaceable(held); error != 0) {
      console.warnings() << file->name() << ": cannot be replaced: " << write_problem(error, held)
                         << "; no product was changed\n";
      tb0_open_failure(console, file->name());
    }
  }
  // An interrupt that comes while they are renamed waits for the last one, so
  // that the products are all of this run or all as they were.
  const interrupt::Hold hold;
  for (std::size_t i = 0; i < files.size(); ++i) {
    bool held = false;
    const int error = files[i]->put_in_place(held);
    if (error == 0) continue;
    // After the first rename it is too late to leave everything as it was:
    // say which products are which.
    std::ostream& err = console.warnings();
    err << files[i]->name() << ": cannot be replaced: " << write_problem(error, held);
    if (i == 0) {
      err << "; no product was changed\n";
    } else {
      err << "; the products are now of two runs: new:";
      for (std::size_t k = 0; k < i; ++k) err << ' ' << files[k]->name();
      err << "; earlier, as they were:";
      for (std::size_t k = i; k < files.size(); ++k) err << ' ' << files[k]->name();
      err << '\n';
    }
    files[i]->fail_to_replace(error, held);
  }
}

void write_tb0(Tb0State& state, RunConsole& console, int unit_number, int name_index,
               int header_switch, int header_columns, int format_code) {
  if (header_switch == tb0::header) {
    // The projection text is rewritten in the run state, before anything else.
    const std::string cs = fixed_text(state.coordsys_temp, 10);
    if (cs == "LatLong   ") state.coordsys_temp = "LATLONG   ";
    if (cs == "Cartesian ") state.coordsys_temp = "CARTESIAN ";

    // Opening a unit that holds a file closes that file first.
    close_tb0(state, unit_number);

    const auto entry = state.fln.find(name_index);
    const std::string_view name =
        entry == state.fln.end() ? std::string_view{} : std::string_view{entry->second};
    int error = 0;
    std::unique_ptr<Tb0Output> out =
        Tb0Output::open(native_path(name), std::string(trim_right(name)), error, &console);
    if (!out) {
      explain_open_failure(console, name, error);
      tb0_open_failure(console, name);
    }

    std::string opened = " Opened unit= " + std::to_string(unit_number) + " filename=";
    opened.append(fixed_text(name, 40));
    opened.push_back('\n');
    console << opened;

    Tb0Output& file = *out;
    state.units[unit_number] = std::move(out);
    try {
      write_header(state, file, header_columns);
    } catch (...) {
      state.units.erase(unit_number);
      throw;
    }
    return;
  }

  const auto it = state.units.find(unit_number);
  if (it == state.units.end() || !it->second) {
    throw RunStop("write_tb0: data call on unit " + std::to_string(unit_number) +
                  ", which no header call opened");
  }
  try {
    write_data(state, *it->second, static_cast<tb0::Format>(format_code));
  } catch (...) {
    state.units.erase(unit_number);
    throw;
  }
}

}  // namespace quellix
