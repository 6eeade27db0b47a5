// The one way a run ends early, and the table of every stop.
//
// A fatal condition anywhere in a run prints its console lines and throws
// `RunStop` carrying the short stop text; `raise_stop` does both for the
// stops of Quellix, whose texts and fixed console lines are named once below.
// A program's `main` side catches a `RunStop` once and hands it to its exit
// map, which prints the text as the last line and decides the exit status.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quellix {

class RunConsole;

struct RunStop : std::runtime_error {
  // REQUIRES: text is the exact stop text (capitals and spacing as Quellix prints them).
  explicit RunStop(std::string text) : std::runtime_error(text), text_(std::move(text)) {}
  const std::string& text() const noexcept { return text_; }

 private:
  std::string text_;
};

// A stop of Quellix: its text, the exit status it ends with (as the guide
// lists it; the exit map gives it, and a test holds the two together), when it
// happens, and the console lines printed before it.
// `lines` holds them separated by "\n": an empty one is an empty line, every
// other a record that begins with one blank; "{}" stands for the argument
// given to `raise_stop`.
struct StopText {
  std::string_view text;
  int exit_status;
  std::string_view when;
  std::string_view lines;
};

namespace stops {

inline constexpr StopText config_not_opened{"Quellix stopped @ 128", 1,
                                            "the configuration file cannot be opened",
                                            "Problems opening {}\nCheck spelling"};
inline constexpr StopText station_list_missing{
    "program aborted in Quellix @ 141", 1, "`level_station_list.xyz` does not exist",
    "level_station_list.xyz\n not found\nOR\nwrong directory?"};
inline constexpr StopText tables_not_allocated{
    "Warning: error with allocation in Quellix @ 239",
    1,
    "the station tables cannot be created (not enough memory)",
    {}};
inline constexpr StopText coeffs_not_allocated{
    "Warning: error with allocation of coeff`s arrays in Quellix",
    1,
    "the coefficient tables cannot be created (not enough memory)",
    {}};
inline constexpr StopText matrices_not_allocated{
    "Warning: error with allocation of outarray in Quellix ",
    1,
    "the hourly matrices cannot be created (not enough memory)",
    {}};
inline constexpr StopText station_line_unreadable{
    "in Quellix at 241", 1, "a line of `level_station_list.xyz` is not x, y and a station number",
    "error reading levelstationcoordinates\nline # {}"};
inline constexpr StopText output_line_missing{
    "Program aborted in Quellix @ 291", 1,
    "the configuration's `:outputFile` line is not where its projection puts it",
    "\nNEW:\nnow require the output file in line #4\ne.g.:\n:outputFile   e.g.  "
    "level\\20200101_lvl.tb0\n"};
inline constexpr StopText record_not_opened{"Program aborted @ 42", 1,
                                            "the yearly record file exists but cannot be opened",
                                            "Problems opening :{}"};
inline constexpr StopText record_unreadable{
    "program aborted @ 99", 1,
    "the yearly record file is short or holds a field that is not a number", "Problems reading {}"};
inline constexpr StopText unknown_file_type{"program aborted @597", 1,
                                            "the output name's type is neither `tb0` nor `nc`",
                                            "\nUnknow file type {}"};
inline constexpr StopText tb0_not_opened{
    "Program aborted in write_tb0 @ 52", 1,
    "a product cannot be written (missing `level` folder, no permission, held open)",
    "\nUnable to open file{}\nPossible cause(s):\nfile in use by another application\nor target "
    "directory does not exist"};
inline constexpr StopText tb0_not_written{
    "Program aborted in write_tb0: products not written", 1,
    "a product cannot be written to its end (disk full, file size limit, a failing disk); no "
    "product is changed",
    "\nUnable to write file{}\nPossible cause(s):\ndisk full or file size limit\nor the disk "
    "failed"};
inline constexpr StopText normal_ending{"Normal ending", 0, "the run has completed", {}};

// Every stop, in the order a run can meet them.
inline constexpr const StopText* all[] = {
    &config_not_opened,      &station_list_missing,    &tables_not_allocated, &coeffs_not_allocated,
    &matrices_not_allocated, &station_line_unreadable, &output_line_missing,  &record_not_opened,
    &record_unreadable,      &unknown_file_type,       &tb0_not_opened,       &tb0_not_written,
    &normal_ending};

}  // namespace stops

// Prints the stop's console lines, "{}" replaced by `argument`, where the stop
// lines of `console` go (also under --quiet).
void print_stop_lines(RunConsole& console, const StopText& stop, std::string_view argument = {});

// Prints the stop's console lines (print_stop_lines), then throws RunStop.
[[noreturn]] void raise_stop(RunConsole& console, const StopText& stop,
                             std::string_view argument = {});

// Throws RunStop for a stop that has no console lines of its own.
[[noreturn]] inline void raise_stop(const StopText& stop) { throw RunStop(std::string(stop.text)); }

// An error that Quellix leaves to the platform: one clear line naming the
// file, the line and what was expected, as the last console line; exit status 1.
[[noreturn]] inline void raise_error(std::string line) { throw RunStop(std::move(line)); }

}  // namespace quellix
