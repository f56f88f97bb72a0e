// Every clip, one line or many, is the same thing: spans read one after
// another into one writer.
#include "export/uClip.h"

#include "export/uClipWriter.h"
#include "export/uCutGst.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Checks every input before anything is written, then reads the spans in order into one writer
// that writes to a temporary path; only Commit puts the file at outMp4. Returns the first error,
// or Commit's answer.
QString WriteSpans(const std::vector<TClipLine>& lines, const QString& outMp4, const TClipSettings& settings,
                   const TClipProgress& progress, const std::atomic<bool>* cancel) {
  if (lines.empty()) return QStringLiteral("no lines to cut");
  // The parent folder must already exist; it is not made here.
  if (!QFileInfo(QFileInfo(outMp4).absolutePath()).isDir())
    return QStringLiteral("%1: no such folder").arg(QFileInfo(outMp4).absolutePath());
  for (const TClipLine& line : lines) {
    // Every line is checked before any cutting begins, so a bad last line fails without work spent
    // on the others.
    if (const QString error = CutCheckInput(line.Video); !error.isEmpty()) return error;
    if (line.EndMs <= line.StartMs)
      return QStringLiteral("%1: the line at %2 ms is empty").arg(line.Video).arg(line.StartMs);
  }
  TCutOutputFile file(outMp4);
  TClipWriterSettings written;
  written.FadeNs = CutNs(std::max<int64_t>(0, settings.FadeMs));
  TClipWriter writer(file.TempPath(), written);
  if (QString error = writer.Start(); !error.isEmpty()) return QStringLiteral("%1: %2").arg(outMp4, error);
  // Reading stops when the caller cancels or when the writer has stopped running.
  const auto isToGoOn = [&] { return !isCutCancelled(cancel) && writer.isRunning(); };
  const int total = int(lines.size());
  for (int i = 0; i < total; ++i) {
    const TClipLine& line = lines[size_t(i)];
    const int64_t pad = std::max<int64_t>(0, settings.PadMs);
    // The pad never takes the start below 0: start 300 ms, end 2000 ms and pad 500 give 0 to 2500
    // ms.
    const TCutSpan span{line.Video, CutNs(std::max<int64_t>(0, line.StartMs - pad)), CutNs(line.EndMs + pad), true,
                        true};
    writer.BeginSpan(span.EndNs - span.StartNs);
    const TCutSpanResult read = ReadCutSpan(span, writer, isToGoOn);
    // Cancel is checked first, so a cancelled run reports "cancelled" rather than whatever error
    // it left.
    if (isCutCancelled(cancel)) return QStringLiteral("cancelled");
    if (!writer.Error().isEmpty()) return QStringLiteral("%1: %2").arg(outMp4, writer.Error());
    if (!read.Error.isEmpty()) return read.Error;
    writer.EndSpan(read);
    if (progress) progress(i + 1, total);
  }
  // A length of 0 after every span means no frame came out of any line.
  if (writer.LengthNs() == 0) return QStringLiteral("%1: the lines hold no picture").arg(outMp4);
  if (QString error = writer.Finish([cancel] { return !isCutCancelled(cancel); }); !error.isEmpty())
    return error == QLatin1String("cancelled") ? error : QStringLiteral("%1: %2").arg(outMp4, error);
  return file.Commit();
}

}  // namespace

QString CutClip(const QString& video, int64_t startMs, int64_t endMs, int64_t padMs, const QString& outMp4,
                const std::atomic<bool>* cancel) {
  // A single clip gets no fade.
  return WriteSpans({{video, startMs, endMs}}, outMp4, {padMs, 0}, {}, cancel);
}

QString MakeSupercut(const std::vector<TClipLine>& lines, const QString& outMp4, const TClipSettings& settings,
                     const TClipProgress& progress, const std::atomic<bool>* cancel) {
  return WriteSpans(lines, outMp4, settings, progress, cancel);
}

QString ClipFileName(int number, const TClipLine& line, int numberWidth) {
  QString name = QFileInfo(line.Video).completeBaseName();
  // Whatever a file system or a shell takes badly becomes a dash.
  for (QChar& c : name)
    if (c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c)) c = u'-';
  // A negative start counts as 0; 3754000 ms is 3754 s, written "01-02-34".
  const int64_t seconds = std::max<int64_t>(0, line.StartMs) / 1000;
  return QStringLiteral("%1 %2 %3-%4-%5.mp4")
      .arg(number, numberWidth, 10, QChar(u'0'))
      .arg(name)
      .arg(seconds / 3600, 2, 10, QChar(u'0'))
      .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
      .arg(seconds % 60, 2, 10, QChar(u'0'));
}

namespace {

// A clip never replaces a file already in the folder: "… (2).mp4" instead.
QString FreeClipPath(const QDir& dir, const QString& name) {
  QString path = dir.filePath(name);
  const QString base = QFileInfo(name).completeBaseName();
  // If "001 Talk 00-00-05.mp4" exists, "001 Talk 00-00-05 (2).mp4" is tried, then (3) and on.
  for (int n = 2; QFileInfo::exists(path); ++n) path = dir.filePath(QStringLiteral("%1 (%2).mp4").arg(base).arg(n));
  return path;
}

}  // namespace

QString ExportClips(const std::vector<TClipLine>& lines, const QString& dir, int64_t padMs,
                    const TClipProgress& progress, const std::atomic<bool>* cancel, QStringList* written) {
  // A missing folder is made along with its parents.
  if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir)) return QStringLiteral("%1: cannot make the folder").arg(dir);
  const int total = int(lines.size());
  // At least 3 digits; 1500 lines give 4.
  const int width = std::max(3, int(QString::number(total).size()));
  for (int i = 0; i < total; ++i) {
    const TClipLine& line = lines[size_t(i)];
    const QString path = FreeClipPath(QDir(dir), ClipFileName(i + 1, line, width));
    // Each clip is its own CutClip call, so the clips finished before an error stay in the folder.
    if (QString error = CutClip(line.Video, line.StartMs, line.EndMs, padMs, path, cancel); !error.isEmpty())
      return error;
    if (written) *written << path;
    if (progress) progress(i + 1, total);
  }
  return {};
}
