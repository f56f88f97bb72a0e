// Reading a subtitle file whole, the limits every reader keeps, and the
// builder of an entry's plain and styled text.
#include "subtitles/uSubText.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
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

QByteArray ReadWholeSubFile(const QString& fileName) {
  // errno tells the reason, which QFile would hide.
  const QByteArray name = QFile::encodeName(fileName);
  if (name.contains('\0')) ThrowSystemError(ENOENT, "Cannot open", fileName);
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowSystemError(errno, "Cannot open", fileName);

  struct stat info {};
  qsizetype capacity = 64 * 1024;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= capacity)
    capacity = qsizetype(info.st_size) + 1;  // +1: the final read sees the end at once
  QByteArray data(capacity, Qt::Uninitialized);
  qsizetype used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    const ssize_t got = ::read(fd, data.data() + used, size_t(data.size() - used));
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      ThrowSystemError(error, "Cannot read", fileName);
    }
    if (got == 0) break;
    used += got;
  }
  ::close(fd);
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
