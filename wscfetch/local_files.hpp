// The two file-system questions of a download that the shared platform layer
// does not answer: making today's folder and a file's modification time.
// Paths are platform paths (see native_path); on Windows a path that is valid
// UTF-8 is taken as UTF-8 and any other as the ANSI code page, as everywhere
// else in the toolset.
#pragma once

#include <ctime>
#include <string>

namespace quellix::wscfetch {

// Creates the folder `path` (its parent must exist). 0 when it exists
// afterwards as a folder, else an errno value (EEXIST when a file of that name
// is in the way). Never creates parent folders.
int make_folder(const std::string& path);

// The modification time of the file at `path` in seconds since 1970 UTC;
// false when there is no such file.
bool modification_time(const std::string& path, std::time_t& out);

}  // namespace quellix::wscfetch
