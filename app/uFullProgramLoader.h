// The lean entry's way into the full program (uFullProgram.h): loaded once,
// at the first need, and kept.
#pragma once

// The full program's whole run; 1 with a line on standard error when it
// cannot be loaded.
int RunFullProgram(int argc, char** argv);
