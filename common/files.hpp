// The one place where a name from Quellix's texts or input files reaches the
// file system.
//
// The toolset writes folder separators as backslashes ("level\regl_lvl.tb0"):
// on Windows that is the native separator and the name is used as it is; on
// POSIX systems every backslash is mapped to "/". Names have no fixed width:
// blanks at their end are not part of the name.
#pragma once

#include <string>
#include <string_view>

namespace quellix {

// The platform's path for a name: trailing blanks dropped, backslashes mapped
// to "/" where they are not a separator.
std::string native_path(std::string_view name);

// True when a file (or folder) of that name exists.
bool file_exists(std::string_view name);

// Reads the whole file into `bytes` (replacing its content, reusing its
// capacity). False when the file cannot be opened or read, or is not a
// regular file (platform::kNotAFile); `error` says which.
bool read_file(std::string_view name, std::string& bytes, int& error);
bool read_file(std::string_view name, std::string& bytes);

// 0 when the input file `name` is a regular file that opens for reading, else
// ENOENT (or ENOTDIR) when there is none, platform::kNotAFile, or the errno
// value of the refusal. Never waits on what it finds.
int input_status(std::string_view name);

// True when `error` (of input_status, read_file) means that there is no such file.
bool is_absent(int error);

// What is wrong with the input `name` for `error` (not 0, not absent), as
// warnings say it: "<name> is not a file" or "<name> cannot be read: <reason>".
std::string input_problem(std::string_view name, int error);

// True for the separators a name in an input file may use on any platform:
// backslash and slash.
inline bool is_separator(char c) noexcept { return c == '\\' || c == '/'; }

// The platform's path of a folder named with a final separator ("level\\"):
// Windows refuses a folder's name that ends with its separator.
std::string folder_path(const std::string& folder);

// True when the folder exists ("" is the working directory).
bool folder_exists(const std::string& folder);

// The folder part of a download entry or a name: up to its last backslash or
// slash, that separator included ("" when there is none).
std::string folder_of(const std::string& name);

}  // namespace quellix
