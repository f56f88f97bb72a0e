// Command-line modes that print instead of opening a window. They are
// decided on before any GUI object exists, so they run without a display.
#pragma once

#include <optional>

// Runs the mode argv asks for and returns its exit status, or nothing when
// argv asks for the window (no mode option).
std::optional<int> RunCommandLineMode(int argc, char** argv);
