// The product the configuration names on its :outputFile line, read once.
//
// The name decides what the run writes (a tb0 product, or none for an nc
// name), where, and whether it may replace the file there. It is read into
// this one value, which knows its type from the start, and every check of the
// name reads it; the tb0 writer's name table gets it only when the dated
// product is written, beside the two placeholders' names.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "common/file_type.hpp"
#include "common/text.hpp"

namespace quellix {

class OutputName {
 public:
  OutputName() = default;
  // `text` as the configuration's reader gave it, from line `line` (1-based),
  // which `line_text` holds as written.
  OutputName(std::string text, int line, std::string line_text)
      : text_(std::move(text)),
        name_(trim_right(text_)),
        type_(file_type(text_)),
        line_(line),
        line_text_(std::move(line_text)) {}

  // The name as read, and without the blanks at its end: the name of the file.
  const std::string& text() const { return text_; }
  const std::string& name() const { return name_; }
  // The three characters after the name's first point (file_type): "tb0",
  // in small letters, is a product to write; a type beginning "nc" is
  // accepted and nothing written under it; any other stops the run.
  const std::string& type() const { return type_; }
  bool tb0() const { return type_ == "tb0"; }
  bool nc() const { return type_.compare(0, 2, "nc") == 0; }
  bool known_type() const { return tb0() || nc(); }
  // The configuration's line that named it (0: not read) and that line as written.
  int line() const { return line_; }
  const std::string& line_text() const { return line_text_; }

 private:
  std::string text_;
  std::string name_;
  std::string type_ = file_type("");
  int line_ = 0;
  std::string line_text_;
};

}  // namespace quellix
