// The command-line modes' results on standard output: a full disk or a
// closed pipe is an error to say, never a success.
#pragma once

#include <string>
#include <string_view>

// Writes text to standard output, flushing it too when isFlushed. Empty when
// it went out, else "the results could not be written: " and the system's
// reason.
std::string WriteStdout(std::string_view text, bool isFlushed = true);
