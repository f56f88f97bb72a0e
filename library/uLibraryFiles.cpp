// Walking the folders by bytes, escaping for plain output, and the links that
// let Qt read a video whose name is not text.
#include "library/uLibraryFiles.h"

#include "subtitles/uSubtitleCandidates.h"
#include "subtitles/uSubtitleFile.h"
#include "units/uNativePath.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

namespace {

// Whether Qt's file functions reach the file by name: its bytes survive
// the round trip through text.
bool isTextName(const QByteArray& name) { return QFile::encodeName(QFile::decodeName(name)) == name; }

// The high bit of the first byte of word that is not printable ASCII or is
// a backslash (and maybe of some after it).
uint64_t NotPlainBits(uint64_t word) {
  constexpr uint64_t Ones = 0x0101010101010101ull, Highs = 0x8080808080808080ull, Lows = ~Highs;
  auto equal = [&](unsigned char c) {
    const uint64_t other = word ^ (Ones * c);
    return ~(((other & Lows) + Lows) | other | Lows);
  };
  const uint64_t control = (word - Ones * 0x20) & ~word & Highs;
  return (word & Highs) | control | equal('\\') | equal(0x7F);
}

QString Said(const QByteArray& path, const char* what, int error) {
  return QString::fromUtf8(LibraryEscaped(path)) + QStringLiteral(": cannot read the %1 (%2)")
                                                        .arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(error)));
}

std::optional<TLibraryStamp> StampFrom(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return TLibraryStamp{int64_t(info.st_size), int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// Whether the file may be read. For its owner the owner's read bit decides
// (no access list entry comes before it): nearly every file of a user's
// own library is known without asking the kernel; the rest is asked.
bool isReadable(int folder, const char* name, const struct stat& info) {
  static const uid_t user = ::getuid();
  if (info.st_uid == user && (info.st_mode & S_IRUSR)) return true;
  return ::faccessat(folder, name, R_OK, 0) == 0;
}

enum class TKind { Other, Video, Subtitles };

class TWalker {
public:
  void Root(const QByteArray& root) {
    struct stat info {};
    if (::stat(root.constData(), &info) != 0) return;  // gone: what the database has of it goes too
    if (S_ISDIR(info.st_mode)) {
      Folder(root);
    } else if (S_ISREG(info.st_mode)) {
      if (isReadable(AT_FDCWD, root.constData(), info)) {
        FFound.insert(root);
        FStamps.insert(root, *StampFrom(info));
      } else {
        FProblems << Said(root, "video", errno);
      }
      // Its folder is not walked, but its subtitles are looked for there.
      const QByteArray prefix = root.left(root.lastIndexOf('/') + 1);
      if (!FSubtitles.count(prefix)) List(prefix.isEmpty() ? QByteArray("./") : prefix, prefix, false);
    }
  }
  TLibraryWalk Result() {
    return {QList<QByteArray>(FFound.begin(), FFound.end()), std::move(FSubtitles), FProblems, std::move(FStamps)};
  }

private:
  void Folder(const QByteArray& folder) {
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    for (const QByteArray& path : List(prefix, prefix, true)) Folder(path);
  }

  // Takes the files of one folder (its videos only when it is walked);
  // returns its subfolders. Files are looked at by their names in the open
  // folder: the kernel does not walk the whole path again for each.
  std::vector<QByteArray> List(const QByteArray& folder, const QByteArray& prefix, bool isWalked) {
    std::vector<QByteArray> folders;
    QStringList& subtitles = FSubtitles[prefix];
    DIR* dir = ::opendir(folder.constData());
    if (!dir) {
      if (isWalked) FProblems << Said(prefix.chopped(prefix.size() > 1 ? 1 : 0), "folder", errno);
      return folders;
    }
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      const char* const name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      unsigned char type = entry->d_type;
      struct stat info {};
      if (type == DT_UNKNOWN) {
        if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (type == DT_DIR) {
        if (isWalked) folders.push_back(prefix + name);
        continue;
      }
      const TKind kind = type != DT_REG && type != DT_LNK          ? TKind::Other
                         : HasFileExt(name, VideoFileExts())     ? TKind::Video
                         : HasFileExt(name, SubtitleFileExts()) ? TKind::Subtitles
                                                                 : TKind::Other;
      if (kind == TKind::Other || (kind == TKind::Video && !isWalked)) continue;
      // A link counts as the regular file it leads to.
      if (::fstatat(fd, name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
      const QByteArray path = prefix + name;
      if (!isReadable(fd, name, info)) {
        if (isWalked) FProblems << Said(path, kind == TKind::Video ? "video" : "subtitles", errno);
        continue;
      }
      FStamps.insert(path, *StampFrom(info));
      if (kind == TKind::Video) {
        FFound.insert(path);
      } else if (const QByteArray bytes(name); isTextName(bytes)) {
        subtitles << QFile::decodeName(bytes);
      }
    }
    ::closedir(dir);
    // Sorted once for every video of the folder.
    std::sort(subtitles.begin(), subtitles.end());
    return folders;
  }

  std::set<QByteArray> FFound;
  std::map<QByteArray, QStringList> FSubtitles;
  QStringList FProblems;
  QHash<QByteArray, TLibraryStamp> FStamps;
};

}  // namespace

QByteArray LibraryNativePath(const QByteArray& path) {
  QByteArray absolute = path;
  if (!absolute.startsWith('/')) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) absolute = QByteArray(cwd) + '/' + absolute;
  }
  // Latin-1 keeps every byte as one character: cleaning sees only '/' and '.'.
  return QDir::cleanPath(QString::fromLatin1(absolute)).toLatin1();
}

QString LibraryShownPath(const QByteArray& path) { return QFile::decodeName(path); }

char* WriteLibraryEscaped(char* out, QByteArrayView bytes, bool isBackslashKept, std::string_view lineFeed) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  auto put = [&](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    out += text.size();
  };
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    // Plain printable ASCII as it is, many bytes at a time up to the first
    // that is not (copied whole: the room is there).
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
      // Signed: a byte of 0x80 or more is below the space too.
      const __m128i attention = _mm_or_si128(_mm_cmplt_epi8(chunk, space),
                                             _mm_or_si128(_mm_cmpeq_epi8(chunk, del), _mm_cmpeq_epi8(chunk, backslash)));
      const unsigned mask = unsigned(_mm_movemask_epi8(attention));
      const int plain = mask ? std::countr_zero(mask) : 16;
      p += plain;
      out += plain;
      if (plain < 16) break;
    }
#endif
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      std::memcpy(out, &word, 8);
      const uint64_t attention = NotPlainBits(word);
      const int plain = attention ? std::countr_zero(attention) / 8 : 8;
      p += plain;
      out += plain;
      if (plain < 8) break;
    }
    while (p < end) {
      const auto c = static_cast<unsigned char>(*p);
      if (c < 0x20 || c >= 0x7F || c == '\\') break;
      *out++ = char(c);
      ++p;
    }
    if (p == end) break;
    // ASCII that needs escaping: known without decoding.
    if (const auto c = static_cast<unsigned char>(*p); c < 0x80) {
      if (c == '\\') put(isBackslashKept ? "\\" : "\\\\");
      else if (c == '\n') put(lineFeed);
      else if (c == '\t') put("\\t");
      else *out++ = '\\', *out++ = 'x', *out++ = Hex[c >> 4], *out++ = Hex[c & 15];
      ++p;
      continue;
    }
    // A letter of two bytes (an accent), the most common of the rest.
    if (const auto c = static_cast<unsigned char>(*p); c >= 0xC2 && c <= 0xDF && end - p >= 2 &&
                                                       (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80 &&
                                                       (c > 0xC2 || static_cast<unsigned char>(p[1]) >= 0xA0)) {
      *out++ = p[0], *out++ = p[1];
      p += 2;
      continue;
    }
    uint32_t code = 0;
    const qsizetype length = Utf8Length(bytes, p - bytes.data(), code);
    if (length == 0 || code < 0xA0) {
      // Each byte of a control character or of what is not text.
      for (qsizetype i = 0; i < std::max<qsizetype>(length, 1); ++i) {
        const auto byte = static_cast<unsigned char>(p[i]);
        *out++ = '\\', *out++ = 'x', *out++ = Hex[byte >> 4], *out++ = Hex[byte & 15];
      }
    } else {
      std::memcpy(out, p, size_t(length));
      out += length;
    }
    p += std::max<qsizetype>(length, 1);
  }
  return out;
}

void AppendLibraryEscaped(std::string& out, QByteArrayView bytes, bool isBackslashKept) {
  const size_t size = out.size();
  out.resize(size + LibraryEscapedRoom(bytes.size()));
  out.resize(size_t(WriteLibraryEscaped(out.data() + size, bytes, isBackslashKept) - out.data()));
}

QByteArray LibraryEscaped(QByteArrayView bytes, bool isBackslashKept) {
  std::string out;
  out.reserve(size_t(bytes.size()));
  AppendLibraryEscaped(out, bytes, isBackslashKept);
  return QByteArray(out.data(), qsizetype(out.size()));
}

std::optional<TLibraryStamp> LibraryStamp(const QByteArray& path) {
  struct stat info {};
  if (::stat(path.constData(), &info) != 0) return std::nullopt;
  return StampFrom(info);
}

std::optional<TLibraryStamp> TLibraryWalk::StampOf(const QByteArray& path) const {
  if (const auto found = Stamps.constFind(path); found != Stamps.constEnd()) return *found;
  return LibraryStamp(path);
}

TLibraryWalk WalkLibrary(const QList<QByteArray>& roots) {
  TWalker walker;
  for (const QByteArray& root : roots) walker.Root(root);
  return walker.Result();
}

QString TLibraryAlias::For(const QByteArray& video) {
  FAlias.clear();
  if (isTextName(video)) return QFile::decodeName(video);
  if (!FDir) FDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quennel-names-XXXXXX"));
  // A folder per video: the last one's links go with it.
  if (FCount > 0) QDir(FDir->filePath(QString::number(FCount))).removeRecursively();
  const QString folder = FDir->filePath(QString::number(++FCount));
  if (!FDir->isValid() || !QDir().mkpath(folder)) return QFile::decodeName(video);  // read fails and says so
  const qsizetype slash = video.lastIndexOf('/');
  const QByteArray dir = video.left(slash + 1);
  const QByteArray name = video.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf('.');
  const QByteArray stem = dot < 0 ? name : name.left(dot);
  // Named as it is shown, so a title or a message reads like the real name.
  const QString shownStem = QFile::decodeName(stem);
  FAlias = folder + (shownStem.toUtf8().size() > 200 ? QStringLiteral("/v") : QLatin1Char('/') + shownStem);
  FStem = dir + stem;
  const QByteArray alias = QFile::encodeName(FAlias);
  // The video and the files named like it ("caf\xe9.en.srt" as "v.en.srt").
  if (DIR* entries = ::opendir(dir.isEmpty() ? "." : dir.constData())) {
    while (const dirent* entry = ::readdir(entries)) {
      const QByteArray file(entry->d_name);
      const QByteArray rest = file.mid(stem.size());
      // One that cannot be linked is simply not beside the video.
      if (file.startsWith(stem) && (rest.startsWith('.') || rest.isEmpty()) && isTextName(rest) &&
          ::symlink((dir + file).constData(), (alias + rest).constData()) != 0)
        continue;
    }
    ::closedir(entries);
  }
  return FAlias + QFile::decodeName(name.mid(stem.size()));
}

QByteArray TLibraryAlias::Real(const QString& file) const {
  if (!FAlias.isEmpty() && file.startsWith(FAlias)) return FStem + QFile::encodeName(file.mid(FAlias.size()));
  return QFile::encodeName(file);
}

QString TLibraryAlias::Told(const QString& message) const {
  if (FAlias.isEmpty()) return message;
  return QString(message).replace(FAlias, QString::fromUtf8(LibraryEscaped(FStem)));
}
