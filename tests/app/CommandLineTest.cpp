// Which command lines the program's lean entry runs itself and which go to
// the full program: a mode run lean whose work needs the media libraries
// would find none.
#include "app/uCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool NeedsMedia(std::vector<std::string> args) {
  args.insert(args.begin(), "quennel");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return TCommandLine(int(args.size()), argv.data()).NeedsMedia();
}

TEST(CommandLineRouting, OnlyTheWindowAndTheMediaModesNeedTheFullProgram) {
  const struct {
    std::vector<std::string> Args;
    bool isMedia;
  } cases[] = {
      {{}, true},
      {{"clip.mp4", "-platform", "offscreen"}, true},
      {{"--help"}, false},
      {{"--sync", "v.mp4", "--help"}, false},
      {{"--version"}, false},
      {{"--bogus"}, false},
      {{"--sync"}, false},  // a mistake: said without the full program
      {{"--cues", "clip.mkv", "--track", "2"}, false},
      {{"--search", "hello", "dir", "--json", "--regex", "--db", "x.sqlite"}, false},
      {{"--search", "hello", "--padding", "100"}, false},  // a mistake too
      {{"--search", "hello", "dir", "--heard"}, true},
      {{"--search", "hello", "dir", "--export-clips", "out"}, true},
      {{"--search", "hello", "dir", "--supercut", "cut.mp4", "--fade", "100"}, true},
      {{"--search", "hello", "dir", "--export-apkg", "deck.apkg"}, true},
      {{"--sync", "v.mp4", "-o", "out.srt"}, true},
      {{"--transcribe", "v.mp4"}, true},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& arg : c.Args) line += ' ' + arg;
    EXPECT_EQ(NeedsMedia(c.Args), c.isMedia) << "quennel" << line;
  }
}

}  // namespace
