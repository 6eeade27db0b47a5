/*
 * Recodes an input's bytes in place through from_utf16, reporting failure only on the console.
 */
#include "Utilities/input_text.hpp"

#include "common/text.hpp"

namespace quellix {

void take_as_text(const std::string& name, std::string& bytes, RunConsole& console) {
  // Any other result passes silently; the caller gets no status and reads on.
  if (from_utf16(bytes) == Utf16::unconvertible) {
    console.warnings() << name
                       << ": saved as UTF-16 (\"Unicode\") with characters beyond one-byte text; "
                          "save it as ANSI or UTF-8\n";
  }
}

}  // namespace quellix
