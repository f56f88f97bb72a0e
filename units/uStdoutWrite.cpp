#include "units/uStdoutWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string WriteStdout(std::string_view text, bool isFlushed) {
  // Nothing to write may come without a buffer, which fwrite must not be given.
  if ((text.empty() || std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) &&
      (!isFlushed || std::fflush(stdout) == 0))
    return {};
  return std::string("the results could not be written: ") + std::strerror(errno);
}
