// The lean entry's readers of tracks inside videos and its transcriber: the
// full program's, reached through its table. A library search meets them
// only for videos without subtitle files, Matroska files and transcripts;
// the others never load the module.
#include "app/uFullProgramLoader.h"

#include "app/uFullProgram.h"

#include <QFile>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The module beside the program (the build tree) or where it is installed,
// by its path: a sanitizer's dlopen, which calls the real one from its own
// library, would not search our run path. The run path is the last resort.
std::string ModulePath() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return QUENNEL_FULL_PROGRAM_FILE;
  std::string dir(exe, size_t(n));
  dir.erase(dir.rfind('/') + 1);
  for (const std::string& path : {dir + QUENNEL_FULL_PROGRAM_FILE,
                                  dir + QUENNEL_FULL_PROGRAM_DIR "/" QUENNEL_FULL_PROGRAM_FILE})
    if (access(path.c_str(), R_OK) == 0) return path;
  return QUENNEL_FULL_PROGRAM_FILE;
}

// The table, or nullptr and why not.
const TFullProgram* Load(std::string& AWhy) {
  static std::once_flag once;
  static const TFullProgram* program = nullptr;
  static std::string why;
  std::call_once(once, [] {
    void* module = dlopen(ModulePath().c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module) program = static_cast<const TFullProgram*>(dlsym(module, QUENNEL_FULL_PROGRAM_SYMBOL));
    if (!program) why = dlerror();
  });
  AWhy = why;
  return program;
}

const TFullProgram& Program() {
  std::string why;
  const TFullProgram* program = Load(why);
  if (!program) throw std::runtime_error("cannot load the full program: " + why);
  return *program;
}

}  // namespace

int RunFullProgram(int argc, char** argv) {
  std::string why;
  const TFullProgram* program = Load(why);
  if (!program) {
    std::fprintf(stderr, "quennel: cannot load the full program: %s\n", why.c_str());
    return 1;
  }
  return program->Main(argc, argv);
}

std::vector<TEmbeddedTrack> ListEmbeddedTracks(const QString& videoFile, const TCancelCheck& isCancelled) {
  std::string why;
  const TFullProgram* program = Load(why);
  // What the media framework cannot open has no tracks.
  return program ? program->ListEmbedded(videoFile, isCancelled) : std::vector<TEmbeddedTrack>();
}

TSubtitleText ReadEmbeddedTrack(const QString& videoFile, int number, const TCancelCheck& isCancelled) {
  return Program().ReadEmbedded(videoFile, number, isCancelled);
}

// Every video beside a subtitle file is asked, and few are Matroska: only a
// regular file that starts as EBML does goes to the module's answer. Opened
// without waiting, as a FIFO would wait for a writer.
bool isMatroskaFile(const QString& file) {
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  uint8_t head[sizeof EbmlMagic] = {};
  const bool isEbml = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) &&
                      !std::memcmp(head, EbmlMagic, sizeof head);
  ::close(fd);
  std::string why;
  const TFullProgram* program = isEbml ? Load(why) : nullptr;
  return program && program->isMatroska(file);
}

std::vector<TEmbeddedTrack> ListMkvTextTracks(const QString& videoFile, const TCancelCheck& isCancelled) {
  return Program().ListMkv(videoFile, isCancelled);
}

QString TranscribeFile(const QString& AFile, std::vector<TTranscriptLine>& ALines, const std::atomic<bool>* ACancel,
                       const std::function<void(int64_t ADoneMs, int64_t ALengthMs)>& AProgress) {
  std::string why;
  const TFullProgram* program = Load(why);
  if (!program) return QStringLiteral("cannot load the full program: %1").arg(QString::fromLocal8Bit(why));
  return program->Transcribe(AFile, ALines, ACancel, AProgress);
}
