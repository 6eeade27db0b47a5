// Free-format item lists: the way the toolset reads its configuration files,
// station lists, CSV lines (after cleaning) and record lists.
//
// Rules, as the language's list-directed input has them:
//   - items are separated by a comma or by blanks; a run of blanks is one
//     separator, and blanks around a comma belong to that comma; tabs and
//     lone CRs count as blanks, and a semicolon counts as a comma (gfortran 12
//     accepts it even with decimal points, and we read as it does);
//   - two commas with nothing between them (or a comma at the start of a line)
//     give a null item, which leaves its target unchanged;
//   - a slash outside quotes ends the read: the remaining targets are unchanged;
//   - a text may be enclosed in apostrophes or double quotes (a doubled quote
//     inside stands for one); a text longer than its target is cut to the
//     target's width, a shorter one padded with blanks; a quote left open at
//     the end of a line goes on with the next line (the line end adds nothing),
//     and one left open at the end of the lines ends there;
//   - r*c stands for r copies of c, and r* for r null items (1 <= r <= 2e8);
//     like gfortran, the copies of c must all go to targets of one type;
//   - blank lines are passed over; when a line holds fewer items than the read
//     needs, the read goes on with the next line; whatever follows the last
//     item needed on a line is ignored; each read starts on a new line.
//
// Nothing here allocates except when a text target grows; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellix::ff {

// ---- One line at a time -------------------------------------------------

enum class Kind {
  value,  // an item with text (possibly quoted, possibly empty quotes '')
  null,   // an empty item: leaves its target unchanged
  slash,  // a slash: the read ends here
  end,    // no further item on this line
};

struct Item {
  Kind kind = Kind::end;
  std::string_view text;  // for value: the item without its quotes (doubled quotes not yet undone)
  bool quoted = false;
  std::int64_t repeat = 1;  // r of r*c or r*
  char quote = '\0';        // the delimiter of a quoted item: ' or "
  bool closed = true;       // quoted only: false when the line ended before the closing quote
  bool malformed = false;   // cannot go into any target (zero or huge repeat count, quote not
                            // followed by a separator)
  bool comma = false;       // the separator after the item held a comma
};

// Scans the next item of `line` starting at `pos` and moves `pos` past it and
// its separator. `pos` == 0 means the start of the line. Never reads outside `line`.
// A quoted item whose line ends before its closing quote comes back with
// closed == false and the rest of the line as its text (ListRead continues it).
Item next_item(std::string_view line, std::size_t& pos) noexcept;

// Conversions of an item's text, as list-directed input converts it.
// Return false (target unchanged) when the text is not a valid value of the type.
// Integers: [sign]digits, within 32 bits. Reals: [sign] digits with an optional
// point, then an optional exponent: a letter E, D or Q with an optional sign, or
// a sign alone ("1.5+3"); also INF, INFINITY, NAN and NAN(...) in any case.
// A real is rounded correctly to float; too large gives an infinity, too small a zero.
bool to_int(std::string_view text, std::int32_t& target) noexcept;
bool to_real(std::string_view text, float& target) noexcept;
// Text of a quoted item with doubled quotes undone (and CRs dropped, as gfortran
// drops them), or an unquoted item as is, cut or blank-padded to `width`
// (std::string::npos: kept at its own length).
void to_text(const Item& item, std::string& target, std::size_t width);

// ---- Reads that may span lines ------------------------------------------

// The lines of one input file, without their line ends, and the index of the
// next line a read starts on.
struct Lines {
  std::vector<std::string_view> lines;
  std::size_t next = 0;
  bool at_end() const noexcept { return next >= lines.size(); }
};

enum class Status {
  ok,           // the target received a value
  unchanged,    // null item, or the read already ended with a slash
  end_of_file,  // the lines ran out before the item; the target is unchanged
  bad_value,    // the item is not a valid value for the target; the target is unchanged
};

// True when a read went wrong: the lines ran out or an item was not a value.
inline bool failed(Status s) noexcept { return s == Status::end_of_file || s == Status::bad_value; }

// One read statement: construct it, take the targets one after another, and
// the destructor moves `lines.next` past the last line the read used.
// After end_of_file or bad_value, every later take returns the same status.
class ListRead {
 public:
  explicit ListRead(Lines& lines) noexcept;
  // A read of one line alone, as from a text variable: the read ends with that line.
  // No vector is built, so it suits reading millions of lines one by one. The
  // characters must outlive the read.
  explicit ListRead(std::string_view line) noexcept;
  ~ListRead();
  ListRead(const ListRead&) = delete;
  ListRead& operator=(const ListRead&) = delete;

  Status take(std::int32_t& target);
  Status take(float& target);
  Status take_text(std::string& target, std::size_t width);

  // 1-based number of the line the read is on (for error messages).
  std::size_t line_number() const noexcept { return index_ + 1; }

 private:
  enum class Target : unsigned char { integer, real, text };
  // Finds the next item (moving to further lines as needed); false when the read cannot go on.
  bool advance(Item& item, Status& why);
  bool fetch(Item& item, Status& why);
  void continue_quoted(Item& item);
  Status next_for(Target target, Item& item);
  Status stop(Status why) noexcept;

  const std::string_view* lines_;
  std::size_t count_;
  std::size_t* next_;  // null for a read of one line
  std::string_view single_;
  std::size_t start_;  // the line the read started on
  std::size_t index_;
  std::size_t pos_ = 0;
  bool owes_comma_ = true;  // no comma since the last item (or the start): a comma opening
                            // a later line only separates
  Item pending_{};          // remaining copies of a repeated item
  std::int64_t pending_left_ = 0;
  Target pending_target_ = Target::text;
  Status stopped_ = Status::ok;
  bool slashed_ = false;
  std::string spanned_;  // a quoted text that went on over line ends
};

// Splits a file's bytes into lines: a UTF-8 byte-order mark at the start is
// dropped, lines end at LF, and a CR before the LF is dropped. The views point
// into `bytes`. A last line without LF counts; an empty file has no lines.
// Any other CR stays in its line (the item scanner takes it as a blank).
// Bytes from 0x80 up are plain characters.
Lines split_lines(std::string_view bytes);

}  // namespace quellix::ff
