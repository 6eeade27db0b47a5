// An input file's bytes as the readers of the run's inputs (the run
// configuration, the station list) take them.
#pragma once

#include <string>

#include "common/console.hpp"

namespace quellix {

// A file saved as UTF-16 ("Unicode" in Notepad) is read as one-byte text
// when every character fits; otherwise a warning names the file and the
// encodings to save it in, and the bytes stay as they are (the reader then
// stops as it would on any bad line).
void take_as_text(const std::string& name, std::string& bytes, RunConsole& console);

}  // namespace quellix
