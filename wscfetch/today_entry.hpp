// Today's download in the configuration's terms: its entry, its folder, its
// province, and the configuration rewritten to read it.
//
// A download entry is the common beginning of that download's file names:
// "..\..\wsc\20261213\ON_" names the folder "..\..\wsc\20261213\" and the
// files "ON_<station>_daily_hydrometric.csv". Entries keep the separators
// they were written with (backslashes, or slashes); they reach the file
// system only through native_path.
#pragma once

#include <string>
#include <string_view>

namespace quellix::wscfetch {

struct TodayEntry {
  std::string entry;     // today's entry: the given one with its date folder set to today
  std::string folder;    // today's folder, ending with its separator
  std::string prefix;    // the file prefix ("ON_")
  std::string province;  // the prefix without its '_' ("ON")
  std::string date;      // the given entry's own date (8 digits)
};

// Today's entry from a download entry that ends with a dated folder and a file
// prefix: "<anything><sep>YYYYMMDD<sep>PROV_", <sep> a backslash or a slash,
// PROV two letters (a province's code): the date then stands where the run's
// date rule reads it, so today's folder is the one the run reads. Trailing
// blanks are ignored. False, with `error` saying
// what was expected, for any other entry. REQUIRES: today_yyyymmdd holds 8 digits.
bool today_entry(std::string_view entry, std::string_view today_yyyymmdd, TodayEntry& out,
                 std::string& error);

// Today's entry added to the configuration's bytes, or why it was not.
struct EntryAdded {
  bool added = false;
  std::string bytes;  // added: the configuration with today's entry
  std::string why;    // not added: why the configuration is left as it was
};

// The configuration's bytes with `entry` as a line of its own placed after its
// last line that holds anything but blanks (so after the last entry, before
// any trailing blank lines), the configuration kept as it was written:
//   - its encoding: UTF-16 (little or big endian) with its byte-order mark,
//     UTF-8 with or without its byte-order mark, or one-byte text;
//   - its line ends: CRLF when its first line ends with CRLF, else LF; a last
//     line without its line end gets one (the LF alone after a CR, in a CRLF
//     file);
//   - the way its last entry is written: quoted with the same quote character
//     when it is quoted; otherwise quoted with double quotes when `entry`
//     would not read back unquoted (a blank in a folder's name).
// Every other byte stays as it was. Not added, with `why`, when the
// configuration cannot be kept so: UTF-16 with an odd number of bytes or with
// characters beyond one-byte text (as the run reads it), or a text where
// today's line would not read back as the run reads entries (a quote left
// open before it): then nothing is to be written.
EntryAdded with_entry_added(std::string_view config, std::string_view entry);

// How a configuration's bytes are written, and its text as the run reads it.
enum class Encoding { one_byte, utf8_bom, utf16_little, utf16_big };

// The configuration's bytes as the run reads them: one-byte text (UTF-16
// undone, a UTF-8 byte-order mark left out) into `text`, and how they were
// written into `encoding`. False, with `why`, for UTF-16 that the run cannot
// read as one-byte text (an odd number of bytes, characters beyond one-byte
// text): such a file could not be written back as it was.
bool decode_config(std::string_view config, Encoding& encoding, std::string& text,
                   std::string& why);

// `text` written as a configuration of `encoding` was: each one-byte character
// back to the UTF-16 character it was read from, or the UTF-8 byte-order mark
// put back. The inverse of decode_config.
std::string encode_config(Encoding encoding, std::string_view text);

// The line end a line added to `text` gets: CRLF when its first line ends with
// CRLF, else LF.
std::string_view added_line_end(std::string_view text);

// `value` as an item of a configuration line that reads back as `value`: in
// `quote` (' or ") with a quote character inside doubled; with quote '\0', as
// it stands when it reads back so, else in double quotes (a blank ends an
// unquoted item).
std::string as_item(std::string_view value, char quote);

// `entry` as a line of `text` (one-byte text) holds it: quoted as the text's
// last download entry is, and in double quotes whenever it would not read
// back unquoted. What with_entry_added adds.
std::string entry_as_written(std::string_view text, std::string_view entry);

// True when the configuration's last download entry, as the run reads it
// (UTF-16 and quotes undone, trailing blanks aside), is `entry`: the entry
// with_entry_added adds.
bool ends_with_entry(std::string_view config, std::string_view entry);

}  // namespace quellix::wscfetch
