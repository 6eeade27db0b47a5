/*
 * Writes the fixed console texts of a run: a boxed start banner, a longer boxed closing banner and
 * an unboxed disclaimer. Both banners build their box from the same border, blank and art rows,
 * and pass variable text through one helper that forces it to the box width. Nothing is kept
 * between calls; the three functions share only constants and write to the stream they are given.
 */
#include "Utilities/banners.hpp"

#include <array>
#include <string>
#include <string_view>

#include "common/console.hpp"

namespace quellix {
namespace {

// Counts both border asterisks, so 54 characters are left for text. Rows typed out with their own
// asterisks do not follow this value and must be retyped if it changes.
constexpr std::size_t kBoxWidth = 56;

std::string stars() { return std::string(kBoxWidth, '*'); }
std::string frame() { return "*" + std::string(kBoxWidth - 2, ' ') + "*"; }

// A line of the box: the text after "*" and padded (or cut) to fit the frame.
std::string boxed(std::string_view inner) {
  std::string line = "*";
  // Cutting here keeps the line at 55 characters at most, so the resize below can only pad. Widths
  // are counted in bytes: a multi-byte character would shift the right border.
  line.append(inner.substr(0, kBoxWidth - 2));
  // For a 32-character text the line holds 33 with its asterisk, gains 22 blanks to reach 55, and
  // the closing asterisk makes 56.
  line.resize(kBoxWidth - 1, ' ');
  line.push_back('*');
  return line;
}

// The provider's initials in block letters, with a small real-time wave.
constexpr std::array<std::string_view, 7> kArt = {
    "     W     W   SSSSS    CCCCC                        ",
    "     W     W  S     S  C     C                       ",
    "     W     W  S        C            ~    ~    ~      ",
    "     W  W  W   SSSSS   C          ~   ~~   ~~   ~    ",
    "     W W W W        S  C                             ",
    "     WW   WW  S     S  C     C     real time         ",
    "     W     W   SSSSS    CCCCC                        ",
};

void art(std::ostream& console) {
  for (std::string_view row : kArt) say(console, boxed(row));
}

}  // namespace

void print_start_banner(std::ostream& console) {
  say(console, stars());
  say(console, frame());
  art(console);
  say(console, frame());
  // Typed at full width with both borders, so an edit must keep it at exactly 56 characters;
  // nothing pads or cuts it.
  say(console, "*     Write yyymmdd_str.tb0 files from raw data        *");
  say(console, frame());
  say(console, "*                  FLUVIANT  (R)                       *");
  say(console, frame());
  say(console, boxed("     Quellix  (c) the Quellix authors, 2026"));
  say(console, frame());
  say(console, stars());
  say_empty(console);
  say(console, "Must be executed in the watershed working directory");
  say_empty(console);
}

void print_closing_banner(std::ostream& console) {
  say(console, stars());
  say(console, frame());
  art(console);
  say(console, frame());
  say(console, "*         Write yyymmdd_str.tb0 files from             *");
  say(console, "*               WSC provisional data                   *");
  say(console, frame());
  say(console, "*                  FLUVIANT (R)                        *");
  say(console, boxed("     Version 0.1   Dec. 13/26  run frame, calendar"));
  say(console, boxed("     Version 0.2   Dec. 13/26  CSV intake"));
  say(console, boxed("     Version 0.3   Dec. 13/26  tb0 products"));
  // The words around the version take 39 of the 54 characters, so a version longer than 15 loses
  // the end of the row.
  say(console, boxed(std::string("     Version ") + kVersion + " Dec. 13/26  first release"));
  // The date is when this source file was last compiled; a rebuild that reuses its object file
  // keeps the old one.
  say(console, boxed(std::string("     Compiled ") + __DATE__));
  say(console, frame());
  say(console, boxed("     (c) the Quellix authors, 2026"));
  say(console, frame());
  say(console, boxed("     Free software under the GNU General Public"));
  say(console, boxed("     License, version 3 or later"));
  say(console, frame());
  say(console, stars());
  say_empty(console);
  say_empty(console);
}

// These rows have no box, so their lengths are free.
void print_disclaimer(std::ostream& console) {
  say(console, "DISCLAIMER");
  say(console, "This program is provided by the Quellix authors and the");
  say(console, "Quellix project as a tool for flood-forecasting work.");
  say(console, "The authors and the project make no warranty of any");
  say(console, "kind, expressed or implied, as to its fitness for a");
  say(console, "particular purpose, the accuracy of its results or the");
  say(console, "accuracy of the provisional data it reads. Provisional");
  say(console, "water levels are subject to revision by their provider");
  say(console, "and must be checked before they are used for decisions.");
  say_empty(console);
  say(console, "This material is provided as is, without warranty of any kind.");
  say(console, "The entire risk as to its use and results is with the user.");
  say_empty(console);
}

}  // namespace quellix
