#pragma once
// The program keeps its settings file beside its executable (or, where that
// folder is not writable, under $XDG_CONFIG_HOME). So that a test never
// writes beside a build product and parallel test processes never share a
// settings file, a test executable that opens windows first copies itself
// into a fresh temporary folder, with its own XDG_CONFIG_HOME there, and runs
// its tests from that copy.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

// Runs a copy of this executable in a temporary folder with the same
// arguments and answers its exit status; -1 when this process already is
// that copy.
inline int RunFromPrivateCopy(char** argv) {
  constexpr const char* HomeVar = "QUENNEL_TEST_HOME";
  if (std::getenv(HomeVar)) return -1;
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/quennel-test-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path home = tmpl;
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const fs::path copy = home / self.filename();
  std::error_code ec;
  fs::copy_file(self, copy, ec);
  if (ec) {
    std::fprintf(stderr, "cannot copy %s: %s\n", self.c_str(), ec.message().c_str());
    return 1;
  }
  setenv(HomeVar, home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

  int status = 1;
  const pid_t pid = fork();
  if (pid == 0) {
    execv(copy.c_str(), argv);
    std::perror("execv");
    _exit(127);
  }
  if (pid > 0) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    status = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  }
  fs::remove_all(home, ec);
  return status;
}
