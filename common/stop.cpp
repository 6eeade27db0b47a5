/*
 * Expands a stop's line template into one string, writes it to the console's stop lines, then lets
 * RunStop carry the short text up.
 */
#include "common/stop.hpp"

#include <string>

#include "common/console.hpp"

namespace quellix {

void print_stop_lines(RunConsole& console, const StopText& stop, std::string_view argument) {
  std::ostream& out = console.stop_lines();
  std::string text;
  const std::string_view lines = stop.lines;
  // Without the empty check, a stop with no lines would still print a bare newline.
  for (std::size_t start = 0; !lines.empty();) {
    const std::size_t nl = lines.find('\n', start);
    const std::string_view line = lines.substr(start, nl - start);
    if (!line.empty()) {
      text.push_back(' ');
      if (const std::size_t at = line.find("{}"); at != std::string_view::npos) {
        text.append(line.substr(0, at)).append(argument).append(line.substr(at + 2));
      } else {
        text.append(line);
      }
    }
    text.push_back('\n');
    if (nl == std::string_view::npos) break;
    // After a trailing newline `start` equals the size, so one more empty line is printed.
    start = nl + 1;
  }
  out << text;
}

void raise_stop(RunConsole& console, const StopText& stop, std::string_view argument) {
  print_stop_lines(console, stop, argument);
  throw RunStop(std::string(stop.text));
}

}  // namespace quellix
