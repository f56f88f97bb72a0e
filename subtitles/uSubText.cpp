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

// Runs without a character to escape go in whole.
void AppendEscaped(QString& html, QStringView text) {
  qsizetype runStart = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c != u'&' && c != u'<' && c != u'>') continue;
    html += text.sliced(runStart, i - runStart);
    html += c == u'&' ? QStringLiteral("&amp;") : c == u'<' ? QStringLiteral("&lt;") : QStringLiteral("&gt;");
    runStart = i + 1;
  }
  html += text.sliced(runStart);
}

// Allocated to its size: the texts of a file are most of the memory it takes.
QString ExactCopy(QStringView text) { return QString(text.data(), text.size()); }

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

namespace {

const TSubEncoding& RequireKnown(const TSubEncoding& encoding, const QString& fileName) {
  if (!isKnownSubEncoding(encoding.Name))
    ThrowSubRefusal(fileName, "the encoding " + encoding.Name.toStdString() + " is not known to the converter");
  return encoding;
}

}  // namespace

TSubEncoding ChooseFileEncoding(QByteArrayView bytes, const QByteArray& chosenName, const QString& fileName) {
  return RequireKnown(ChooseSubEncoding(bytes, chosenName), fileName);
}

TSubEncoding ReadInFileEncoding(QByteArrayView bytes, const QByteArray& chosenName, const QString& fileName,
                                const std::function<void(const TSubEncoding&)>& AReadAs) {
  if (std::optional<TSubEncoding> encoding = ChooseSubEncodingBeforeUtf8(bytes, chosenName)) {
    AReadAs(RequireKnown(*encoding, fileName));
    return *encoding;
  }
  TSubEncoding utf8 = ValidUtf8Encoding();
  utf8.isUnchecked = true;
  try {
    AReadAs(utf8);
    utf8.isUnchecked = false;
    return utf8;
  } catch (const TNotUtf8&) {
  } catch (...) {
    // Refused part way: as it would have been after the check only when
    // the bytes are UTF-8 indeed.
    if (QUtf8StringView(bytes).isValidUtf8()) throw;
  }
  const TSubEncoding encoding = ChooseSubEncodingOfInvalidUtf8(bytes);
  AReadAs(RequireKnown(encoding, fileName));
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

namespace {

// Large enough that the allocations of a big file are few, small enough that
// the unused end of the last block costs little.
constexpr qsizetype MinBlockUnits = 4 * 1024;
constexpr qsizetype MaxBlockUnits = 64 * 1024;

}  // namespace

void TTextBlocks::Expect(qsizetype units) {
  FExpected = units;
  isExpecting = true;
}

QString TTextBlocks::Add(QStringView text) {
  const qsizetype size = text.size();
  if (!isExpecting || size == 0) return ExactCopy(text);
  if (FUsed + size + 1 > FBlock.size()) {
    // A block for what is still to come as far as that is known; past what
    // was expected, small ones.
    const qsizetype units = FExpected > 0 ? std::min(FExpected, MaxBlockUnits) : MinBlockUnits;
    FBlock = QString(std::max(size + 1, units), Qt::Uninitialized);
    FUsed = 0;
  }
  // Written past what earlier texts took, which no string holds yet, so
  // without detaching the block.
  QString::DataPointer& block = FBlock.data_ptr();
  char16_t* const at = block.data() + FUsed;
  std::copy_n(text.utf16(), size, at);
  at[size] = u'\0';
  FUsed += size + 1;
  FExpected -= size + 1;
  block.d_ptr()->ref();
  return QString(QString::DataPointer(block.d_ptr(), at, size));
}

void TSubTextBuilder::Text(QStringView text) {
  FPlain.append(text.utf16(), size_t(text.size()));
  if (isStyled) AppendEscaped(FRichLine, text);
}

void TSubTextBuilder::Style(char16_t tag, bool isOn) {
  if (!isStyled) {
    // The HTML form starts only with the first style: until then it is the
    // plain text, escaped.
    isStyled = true;
    const QStringView lines(FPlain.data(), qsizetype(FLineStart));
    for (QStringView line : lines.split(u"\r\n", Qt::SkipEmptyParts)) {
      if (!FRich.isEmpty()) FRich += QStringLiteral("<br>");
      AppendEscaped(FRich, line);
    }
    AppendEscaped(FRichLine, QStringView(FPlain.data() + FLineStart, qsizetype(FPlain.size() - FLineStart)));
  }
  FRichLine += isOn ? QStringLiteral("<") : QStringLiteral("</");
  FRichLine += QChar(tag);
  FRichLine += u'>';
}

void TSubTextBuilder::EndLine() {
  if (FPlain.size() == FLineStart) {
    // Nothing to show, but a style switched here still counts (unstyled,
    // there is no HTML form to add to).
    if (isStyled) {
      FRich += FRichLine;
      FRichLine.resize(0);
    }
    return;
  }
  const bool hadLines = FLineStart > 0;
  FPlain.append(u"\r\n");
  FLineStart = FPlain.size();
  if (isStyled) {
    if (hadLines) FRich += QStringLiteral("<br>");
    FRich += FRichLine;
    FRichLine.resize(0);
  }
}

void TSubTextBuilder::Take(QString& plain, QString& rich) {
  EndLine();
  // A plain copy: fromUtf16 would take a leading U+FEFF or U+FFFE for a
  // byte-order mark and drop it or swap the bytes.
  plain = FStore.Add(QStringView(FPlain.data(), qsizetype(FPlain.size())));
  rich = isStyled && !FRich.isEmpty() ? FStore.Add(FRich) : QString();
  FPlain.clear();
  FLineStart = 0;
  // Only a styled text has an HTML form to clear.
  if (isStyled) FRich.resize(0);
  isStyled = false;
}
