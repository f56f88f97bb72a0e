// Reading a subtitle file of any format: the encoding first, then the format
// by content or name, then that format's reader.
#include "subtitles/uSubtitleFile.h"

#include "subtitles/uSubFormats.h"

#include <QFileInfo>

namespace {

enum class TSubFormat { Srt, WebVtt, Ass };

// The first few kilobytes say what a file is, whatever it is called.
TSubFormat SniffFormat(QByteArrayView bytes, const TSubEncoding& encoding, const QString& fileName) {
  // The format is judged from at most the BOM plus 4096 bytes, so a 1 MB file with a 3-byte BOM
  // decodes only its first 4099 bytes here, while a shorter file decodes whole.
  const qsizetype head = std::min<qsizetype>(bytes.size(), encoding.BomSize + 4096);
  const QString text = DecodeSubText(bytes.first(head), encoding);
  if (text.startsWith(u"WEBVTT")) return TSubFormat::WebVtt;
  bool isAss = false;
  // Any line in that head which trims to a section header, in any case, makes the file ASS,
  // whatever its extension says.
  ForEachSubLine(text, [&](QStringView line) {
    line = line.trimmed();
    if (line.compare(u"[Script Info]", Qt::CaseInsensitive) == 0 || line.compare(u"[Events]", Qt::CaseInsensitive) == 0)
      isAss = true;
  });
  if (isAss) return TSubFormat::Ass;
  // Content decides first; the lowercased suffix only breaks the tie, and an unknown suffix falls
  // back to SRT.
  const QString ext = QFileInfo(fileName).suffix().toLower();
  if (ext == u"vtt") return TSubFormat::WebVtt;
  if (ext == u"ass" || ext == u"ssa") return TSubFormat::Ass;
  return TSubFormat::Srt;
}

}  // namespace

TSubtitleText ReadSubtitleFile(const QString& fileName, const QByteArray& encodingName) {
  const QByteArray bytes = ReadWholeSubFile(fileName);
  TSubtitleText result;
  result.Source = fileName;
  const TSubEncoding encoding = ReadInFileEncoding(bytes, encodingName, fileName, [&](const TSubEncoding& as) {
    // Each call of the callback empties Entries and sniffs the format again for the encoding it is
    // given, so entries appended under an earlier encoding are dropped.
    result.Entries.clear();
    switch (SniffFormat(bytes, as, fileName)) {
      case TSubFormat::Srt:
        result.Format = QStringLiteral("SRT");
        ReadSrtText(result.Entries, fileName, bytes, as);
        break;
      case TSubFormat::WebVtt:
        result.Format = QStringLiteral("WebVTT");
        ReadVttText(result.Entries, fileName, bytes, as);
        break;
      case TSubFormat::Ass:
        result.Format = QStringLiteral("ASS");
        ReadAssText(result.Entries, fileName, bytes, as);
        break;
    }
  });
  result.Encoding = encoding.Describe();
  return result;
}

const QStringList& SubtitleFileExts() {
  static const QStringList exts{QStringLiteral(".srt"), QStringLiteral(".vtt"), QStringLiteral(".ass"),
                                QStringLiteral(".ssa")};
  return exts;
}

const QStringList& VideoFileExts() {
  static const QStringList exts{QStringLiteral(".mp4"), QStringLiteral(".m4v"), QStringLiteral(".mov"),
                                QStringLiteral(".mkv"), QStringLiteral(".webm"), QStringLiteral(".avi")};
  return exts;
}

QString EntryText(const QString& subStr) {
  // One pass: the library's index calls this for every entry it writes.
  QString text(subStr.size(), Qt::Uninitialized);
  const QChar* from = subStr.constData();
  QChar* to = text.data();
  qsizetype used = 0;
  for (qsizetype i = 0; i < subStr.size(); ++i) {
    // Only a CR directly followed by LF is dropped; a lone CR is kept, and the LF after it is
    // copied.
    if (from[i] == u'\r' && i + 1 < subStr.size() && from[i + 1] == u'\n') continue;
    to[used++] = from[i];
  }
  while (used > 0 && to[used - 1] == u'\n') --used;
  text.truncate(used);
  return text;
}
