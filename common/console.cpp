#include "common/console.hpp"

#include <streambuf>

#include "common/stop.hpp"

namespace quellix {
namespace {

// Takes every character and keeps none: the console under --quiet.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

NullBuffer null_buffer;

}  // namespace

RunConsole::RunConsole(std::ostream& standard_out, std::ostream& standard_err, bool quiet)
    : std::ostream(quiet ? static_cast<std::streambuf*>(&null_buffer) : standard_out.rdbuf()),
      out_(standard_out),
      err_(standard_err),
      quiet_(quiet) {}

RunConsole::RunConsole()
    : std::ostream(kept_out.rdbuf()), out_(kept_out), err_(kept_err), quiet_(false) {}

std::ostream& RunConsole::warnings() {
  flush();
  out_.flush();
  return err_;
}

void raise_stop(RunConsole& console, const StopText& stop, std::string_view argument) {
  std::ostream& out = console.stop_lines();
  std::string text;
  const std::string_view lines = stop.lines;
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
    start = nl + 1;
  }
  out << text;
  throw RunStop(std::string(stop.text));
}

}  // namespace quellix
