// Runs a built program as a child process with a time limit, so that a
// program that hangs fails its test instead of stalling the suite: in a given
// folder, with extra environment variables, its standard output and error
// kept in files. POSIX: fork and execv; Windows: CreateProcessW.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/platform.hpp"
#include "tests/common/system_headers.hpp"

namespace quellix::testing {

struct ChildResult {
  int status = -1;         // the exit status; -1 when killed or not started
  bool timed_out = false;  // still running at the time limit: killed
  std::string out, err;
};

inline std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `program` with `args` in `dir`, with `env` added to this process's
// environment, for at most `limit`; its output in `scratch`/child.out and .err.
inline ChildResult run_child(const std::filesystem::path& dir, const std::string& program,
                             const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env,
                             const std::filesystem::path& scratch,
                             std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  static int serial = 0;
  const std::string stem = "child" + std::to_string(++serial);
  const std::filesystem::path out = scratch / (stem + ".out"), err = scratch / (stem + ".err");
  ChildResult r;
  const auto deadline = std::chrono::steady_clock::now() + limit;
#ifdef _WIN32
  std::wstring line = L"\"" + std::filesystem::path(program).wstring() + L"\"";
  for (const std::string& a : args) line += L" \"" + platform::to_utf16(a) + L"\"";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE hout = ::CreateFileW(out.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE herr = ::CreateFileW(err.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  for (const auto& [name, value] : env) {
    ::SetEnvironmentVariableW(platform::to_utf16(name).c_str(), platform::to_utf16(value).c_str());
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = hout;
  si.hStdError = herr;
  PROCESS_INFORMATION pi{};
  // A loaded machine now and then fails to start a program that is there (seen
  // under Wine); a few tries a moment apart keep that from failing a test, and
  // a program that cannot start still fails every try.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 4 && !started; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               dir.wstring().c_str(), &si, &pi);
  }
  for (const auto& [name, value] : env) {
    ::SetEnvironmentVariableW(platform::to_utf16(name).c_str(), nullptr);
  }
  ::CloseHandle(hout);
  ::CloseHandle(herr);
  if (started) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (::WaitForSingleObject(pi.hProcess, static_cast<DWORD>(std::max<long long>(
                                               left.count(), 0))) == WAIT_TIMEOUT) {
      r.timed_out = true;
      ::TerminateProcess(pi.hProcess, 255);
      ::WaitForSingleObject(pi.hProcess, INFINITE);
    } else {
      DWORD code = 0;
      ::GetExitCodeProcess(pi.hProcess, &code);
      r.status = static_cast<int>(code);
    }
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
  }
#else
  std::fflush(nullptr);  // else the child's stdio would write the parent's buffers again
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    if (std::freopen(out.c_str(), "w", stdout) == nullptr) ::_exit(122);
    if (std::freopen(err.c_str(), "w", stderr) == nullptr) ::_exit(122);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(121);
  }
  if (pid > 0) {
    int raw = 0;
    for (;;) {
      if (::waitpid(pid, &raw, WNOHANG) == pid) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        r.timed_out = true;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &raw, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!r.timed_out && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  }
#endif
  r.out = read_all(out);
  r.err = read_all(err);
  return r;
}

}  // namespace quellix::testing
