// Free-format reads over any bytes. The first bytes of the input choose the
// targets of each read (a whole number, a real or a text of some width), the
// rest is the file; the reads go on, as the phases' loops do, until the lines
// run out.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/free_format.hpp"
#include "fuzz/fuzz_support.hpp"

namespace ff = quellix::ff;

namespace {

struct Target {
  enum { integer, real, text } kind;
  std::size_t width;
};

bool stops(ff::Status s) { return s == ff::Status::end_of_file || s == ff::Status::bad_value; }

// Takes every target of `pattern` in one read; checks what each take promises.
void read_once(ff::ListRead& read, const std::vector<Target>& pattern) {
  ff::Status stopped = ff::Status::ok;
  for (const Target& t : pattern) {
    ff::Status s;
    if (t.kind == Target::integer) {
      std::int32_t v = 12345, before = v;
      s = read.take(v);
      if (s != ff::Status::ok) FUZZ_CHECK(v == before);
    } else if (t.kind == Target::real) {
      float v = 1.5f;
      s = read.take(v);
      if (s != ff::Status::ok) FUZZ_CHECK(v == 1.5f);
    } else {
      std::string v = "previous";
      s = read.take_text(v, t.width);
      if (s == ff::Status::ok && t.width != std::string::npos) FUZZ_CHECK(v.size() == t.width);
      if (s != ff::Status::ok) FUZZ_CHECK(v == "previous");
    }
    // After the read ran out of lines or met a bad value, it stays there.
    if (stops(stopped)) FUZZ_CHECK(s == stopped);
    if (stops(s)) stopped = s;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Byte 0: the number of pattern bytes (1 to 8) that follow.
  const std::size_t npattern = 1 + data[0] % 8;
  if (size < 1 + npattern) return 0;
  std::vector<Target> pattern;
  for (std::size_t i = 1; i <= npattern; ++i) {
    const unsigned b = data[i];
    if (b % 3 == 0)
      pattern.push_back({Target::integer, 0});
    else if (b % 3 == 1)
      pattern.push_back({Target::real, 0});
    else
      pattern.push_back({Target::text, (b / 3) % 42 == 41 ? std::string::npos : (b / 3) % 42});
  }
  const std::string bytes(quellix::fuzz::as_text(data + 1 + npattern, size - 1 - npattern));

  ff::Lines lines = ff::split_lines(bytes);
  for (std::string_view line : lines.lines) {
    // No line end survives the split; every view lies inside the bytes.
    FUZZ_CHECK(line.find('\n') == std::string_view::npos);
    FUZZ_CHECK(line.data() >= bytes.data() &&
               line.data() + line.size() <= bytes.data() + bytes.size());
  }

  // Reads of the whole file, as the configuration and list readers make them:
  // each read starts on a new line, so every read moves on and the loop ends.
  std::size_t reads = 0;
  while (!lines.at_end()) {
    const std::size_t before = lines.next;
    {
      ff::ListRead read(lines);
      read_once(read, pattern);
    }
    FUZZ_CHECK(lines.next > before);
    FUZZ_CHECK(lines.next <= lines.lines.size());
    FUZZ_CHECK(++reads <= lines.lines.size());
  }

  // Reads of one line alone, as the CSV reader makes them.
  for (std::string_view line : lines.lines) {
    ff::ListRead read(line);
    read_once(read, pattern);
  }

  // The item scanner on its own: every item moves on, and stays within the line.
  for (std::string_view line : lines.lines) {
    std::size_t pos = 0;
    // Each item takes at least one character, but for a null item at the start.
    for (std::size_t n = 0;; ++n) {
      FUZZ_CHECK(n <= line.size() + 1);
      const ff::Item item = ff::next_item(line, pos);
      FUZZ_CHECK(pos <= line.size());
      if (item.kind == ff::Kind::end || item.kind == ff::Kind::slash) break;
      FUZZ_CHECK(item.malformed || item.repeat >= 1);
      FUZZ_CHECK(item.text.empty() ||
                 (item.text.data() >= line.data() &&
                  item.text.data() + item.text.size() <= line.data() + line.size()));
    }
  }
  return 0;
}
