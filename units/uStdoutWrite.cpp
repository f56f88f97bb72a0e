#include "units/uStdoutWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string WriteStdout(std::string_view text, bool isFlushed) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && (!isFlushed || std::fflush(stdout) == 0))
    return {};
  return std::string("the results could not be written: ") + std::strerror(errno);
}
