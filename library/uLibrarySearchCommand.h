// quennel --search TEXT [--regex] [--json] [--db FILE] PATH...
// Runs without a display: the program checks for it before building any
// window.
#pragma once

bool isLibrarySearchCommand(int argc, char** argv);
// The exit status: 0 something matched, 1 nothing did, 2 an error (said in
// one line on standard error).
int RunLibrarySearchCommand(int argc, char** argv);
