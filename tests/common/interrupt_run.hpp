// A program interrupted while one of its temporary files exists, on POSIX
// systems: the interrupt tests of quellix and wscfetch.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quellix::testing {

// The names in the folder `dir` that hold ".tmp".
inline std::vector<std::string> temporaries_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code error;  // a folder not made yet holds none
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find(".tmp") != std::string::npos) out.push_back(name);
  }
  return out;
}

// Starts `program` with `args` in `dir`, its output into `log`, and sends it
// `sig` at a moment when one of its temporary files is in `watched`: the
// process is stopped once one is seen and, if it is still there, given the
// signal and let go, so that the signal comes while the file exists whatever
// the machine's speed. Runs that end before (a fast machine) are run again,
// with `reset` between. How it ended (waitpid's status), or -1 when no run
// was caught with a temporary file.
inline int interrupt_while_writing(const std::filesystem::path& dir, const std::string& program,
                                   std::vector<std::string> args, const std::filesystem::path& log,
                                   const std::filesystem::path& watched, int sig,
                                   const std::function<void()>& reset) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    reset();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(120);
      if (std::freopen(log.c_str(), "w", stdout) == nullptr) ::_exit(121);
      ::dup2(::fileno(stdout), 2);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(122);
    }
    int raw = 0;
    for (;;) {
      if (::waitpid(pid, &raw, WNOHANG) == pid) break;  // ended first: try again
      if (temporaries_in(watched).empty()) {
        ::usleep(200);
        continue;
      }
      ::kill(pid, SIGSTOP);
      ::waitpid(pid, &raw, WUNTRACED);
      if (WIFSTOPPED(raw) && !temporaries_in(watched).empty()) {
        ::kill(pid, sig);
        ::kill(pid, SIGCONT);
        ::waitpid(pid, &raw, 0);
        return raw;
      }
      if (!WIFSTOPPED(raw)) break;
      ::kill(pid, SIGCONT);
    }
  }
  return -1;
}

}  // namespace quellix::testing
