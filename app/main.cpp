// Program entry. Help, the version, mistakes, the cues and the library
// search run here, with the libraries of text and the index alone; the
// window and the modes that need sound, pictures or exports run in the full
// program, loaded only then.
#include "app/uCommandLine.h"
#include "app/uFullProgramLoader.h"

int main(int argc, char** argv) {
  TCommandLine commandLine(argc, argv);
  if (!commandLine.NeedsMedia()) return *commandLine.RunWithoutWindow();
  return RunFullProgram(argc, argv);
}
