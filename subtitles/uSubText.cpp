// Reading a subtitle file whole, the limits every reader keeps, and the
// builder of an entry's plain and styled text.
#include "subtitles/uSubText.h"

#include "subtitles/uSubtitleFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// The index stores seconds and entry positions in 16 bits (0xFFFF = none):
// files beyond that are refused rather than indexed wrongly.
constexpr size_t FirstRefusedCount = 0xFFFF;
constexpr uint64_t FirstRefusedMSec = 65536ull * 1000;

[[noreturn]] void ThrowSystemError(int error, const char* what, const QString& fileName) {
  throw std::system_error(error, std::generic_category(),
                          std::string(what) + " subtitle file \"" + fileName.toStdString() + "\"");
}

void AppendEscaped(QString& html, QStringView text) {
  for (QChar c : text) {
    switch (c.unicode()) {
      case u'&': html += QStringLiteral("&amp;"); break;
      case u'<': html += QStringLiteral("&lt;"); break;
      case u'>': html += QStringLiteral("&gt;"); break;
      default: html += c;
    }
  }
}

}  // namespace

namespace {

// What a path names when it is not a regular file, for the refusal.
const char* KindOfFile(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something else";
}

// Directories keep the system's own reason (EISDIR), as reading one would give.
void RequireRegular(mode_t mode, const QString& fileName) {
  if (S_ISDIR(mode)) ThrowSystemError(EISDIR, "Cannot read", fileName);
  if (!S_ISREG(mode))
    throw std::runtime_error("Cannot read \"" + fileName.toStdString() + "\": it is " + KindOfFile(mode) +
                             ", not a regular file");
}

[[noreturn]] void ThrowTooLarge(const QString& fileName, qint64 size) {
  ThrowSubRefusal(fileName, "it has " + std::to_string(size) + " bytes, more than the " +
                                std::to_string(MaxSubFileBytes / (1024 * 1024)) + " MB a subtitle file may have");
}

class TFd {
public:
  explicit TFd(int fd) : Fd(fd) {}
  ~TFd() { ::close(Fd); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  const int Fd;
};

}  // namespace

void RequireRegularFile(const QString& fileName) {
  const QByteArray name = QFile::encodeName(fileName);
  struct stat info {};
  if (name.contains('\0')) ThrowSystemError(ENOENT, "Cannot open", fileName);
  if (::stat(name.constData(), &info) != 0) ThrowSystemError(errno, "Cannot open", fileName);
  RequireRegular(info.st_mode, fileName);
}

QByteArray ReadWholeSubFile(const QString& fileName) {
  // Only a regular file is opened: opening a FIFO waits for a writer, and a
  // device may never end. Looked at again once open, in case it changed.
  RequireRegularFile(fileName);
  // errno tells the reason, which QFile would hide.
  const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) ThrowSystemError(errno, "Cannot open", fileName);
  const TFd file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) ThrowSystemError(errno, "Cannot read", fileName);
  RequireRegular(info.st_mode, fileName);
  // Refused before a byte is read: a sparse file of gigabytes costs nothing.
  if (info.st_size > MaxSubFileBytes) ThrowTooLarge(fileName, qint64(info.st_size));

  // One byte more than the size, so that the final read sees the end at once;
  // a file that grows while it is read stops one byte past the cap.
  QByteArray data(std::max<qsizetype>(qsizetype(info.st_size) + 1, 4096), Qt::Uninitialized);
  qsizetype used = 0;
  for (;;) {
    if (used == data.size()) data.resize(std::min<qsizetype>(data.size() * 2, MaxSubFileBytes + 1));
    const ssize_t got = ::read(fd, data.data() + used, size_t(data.size() - used));
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError(errno, "Cannot read", fileName);
    }
    if (got == 0) break;
    used += got;
    if (used > MaxSubFileBytes) ThrowTooLarge(fileName, used);
  }
  data.truncate(used);
  return data;
}

void ThrowSubRefusal(const QString& fileName, const std::string& why) {
  throw std::runtime_error("Cannot load subtitle file \"" + fileName.toStdString() + "\": " + why);
}

TSubEncoding ChooseFileEncoding(QByteArrayView bytes, const QByteArray& chosenName, const QString& fileName) {
  TSubEncoding encoding = ChooseSubEncoding(bytes, chosenName);
  if (!isKnownSubEncoding(encoding.Name))
    ThrowSubRefusal(fileName, "the encoding " + encoding.Name.toStdString() + " is not known to the converter");
  return encoding;
}

void AppendSubEntry(TSrtLists& list, const QString& fileName, uint64_t time0, uint64_t time1, QString text,
                    QString rich) {
  if (time0 >= FirstRefusedMSec || time1 >= FirstRefusedMSec)
    ThrowSubRefusal(fileName, "it has a time at 65536 seconds (18:12:16) or later; the limit is 65535 seconds");
  if (list.size() + 1 >= FirstRefusedCount)
    ThrowSubRefusal(fileName, "it has 65535 entries or more; the limit is 65534 entries");
  list.push_back({time0, time1, std::move(text), std::move(rich)});
}

void TSubTextBuilder::Text(QStringView text) {
  FLine.append(text.utf16(), size_t(text.size()));
  if (isStyled) AppendEscaped(FRichLine, text);
}

void TSubTextBuilder::Style(char16_t tag, bool isOn) {
  if (!isStyled) {
    // The HTML form starts only with the first style: until then it is the
    // plain text, escaped.
    isStyled = true;
    const QStringView plain(FPlain.data(), qsizetype(FPlain.size()));
    for (QStringView line : plain.split(u"\r\n", Qt::SkipEmptyParts)) {
      if (!FRich.isEmpty()) FRich += QStringLiteral("<br>");
      AppendEscaped(FRich, line);
    }
    AppendEscaped(FRichLine, QStringView(FLine.data(), qsizetype(FLine.size())));
  }
  FRichLine += isOn ? QStringLiteral("<") : QStringLiteral("</");
  FRichLine += QChar(tag);
  FRichLine += u'>';
}

void TSubTextBuilder::EndLine() {
  if (FLine.empty()) {
    // Nothing to show, but a style switched here still counts.
    FRich += FRichLine;
    FRichLine.clear();
    return;
  }
  const bool hadLines = !FPlain.empty();
  FPlain.append(FLine).append(u"\r\n");
  FLine.clear();
  if (isStyled) {
    if (hadLines) FRich += QStringLiteral("<br>");
    FRich += FRichLine;
    FRichLine.clear();
  }
}

void TSubTextBuilder::Take(QString& plain, QString& rich) {
  EndLine();
  // A copy of its own size, and a plain one: fromUtf16 would take a leading
  // U+FEFF or U+FFFE for a byte-order mark and drop it or swap the bytes.
  plain = QString(reinterpret_cast<const QChar*>(FPlain.data()), qsizetype(FPlain.size()));
  rich = isStyled ? FRich : QString();
  FPlain.clear();
  FRich.clear();
  isStyled = false;
}
