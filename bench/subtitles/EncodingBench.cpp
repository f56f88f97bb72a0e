// What reading a subtitle file in another encoding costs next to UTF-8: the
// same 65,000-entry Russian file in UTF-8, UTF-16 (with a mark and without)
// and Windows-1251 (detected), loaded and indexed; and the converters that
// could do the legacy step, iconv (used) against ICU, on the same bytes.
//   subtitles_encoding_bench [RUNS]   (default 9)
#include "bench/common/BenchUtil.h"
#include "subtitles/uQuennelUtils.h"
#include "subtitles/uSubEncoding.h"
#include "subtitles/uSubtitleFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iconv.h>
#include <random>

namespace {

// Each load is checked against this count, so a parser that drops or merges entries stops the run
// instead of printing a time.
constexpr int EntryCount = 65000;

QString MakeRussianSrt() {
  static const char16_t* const words[] = {u"я", u"ты", u"мы", u"они", u"знаю", u"думаю", u"никогда",
                                          u"завтра", u"ночь", u"дом", u"деньги", u"правда", u"идти",
                                          u"где", u"друг", u"отец", u"кафе", u"дверь", u"ждать", u"здесь",
                                          u"там", u"сказал", u"время", u"100", u"хорошо", u"назад", u"сейчас"};
  // The fixed seed makes every run produce the same text, so all four encodings carry identical
  // entries.
  std::mt19937 random(7);
  auto line = [&] {
    QString text;
    // The bound is drawn again at each check, so a line stops at the first word that takes it past
    // a length between 20 and 41 drawn at that moment.
    while (text.size() < 20 + int(random() % 22)) {
      if (!text.isEmpty()) text += u' ';
      text += QString::fromUtf16(words[random() % std::size(words)]);
    }
    return text;
  };
  // Turns milliseconds into the SRT clock form, e.g. 3723004 becomes 01:02:03,004 (1 h, 62 % 60 =
  // 2 min, 3723 % 60 = 3 s, 4 ms).
  auto time = [](int ms) {
    return QString::asprintf("%02d:%02d:%02d,%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  };
  QString file;
  int start = 1000;
  for (int i = 0; i < EntryCount; ++i) {
    // Each entry lasts 400 to 799 ms, and the next one starts 50 to 149 ms after it ends, so
    // entries never overlap.
    const int end = start + 400 + int(random() % 400);
    file += QString::number(i + 1) + "\r\n" + time(start) + " --> " + time(end) + "\r\n- " + line() + "\r\n- " +
            line() + ".\r\n\r\n";
    start = end + 50 + int(random() % 100);
  }
  return file;
}

QByteArray Iconv(const QString& text, const char* to) {
  const QByteArray utf8 = text.toUtf8();
  iconv_t cd = iconv_open(to, "UTF-8");
  // The buffer holds twice the UTF-8 size; the Cyrillic letters here take two bytes in UTF-8 and
  // one in Windows-1251, so the output fits.
  QByteArray out(utf8.size() * 2, Qt::Uninitialized);
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = size_t(utf8.size()), outLeft = size_t(out.size());
  char* dst = out.data();
  iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  // outLeft is the unused tail of the buffer; cutting it leaves only the converted bytes.
  out.truncate(out.size() - qsizetype(outLeft));
  return out;
}

// Wall-clock milliseconds of one call to step.
double TimeMs(const std::function<void()>& step) {
  QElapsedTimer timer;
  timer.start();
  step();
  return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // A non-numeric argument makes atoi return 0, which is raised to one run.
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
  QTemporaryDir dir;
  const QString text = MakeRussianSrt();
  // Order matters: the UTF-8 entry must come first to serve as the ratio base, and the
  // Windows-1251 bytes are taken later as files[3].
  const struct {
    const char* Name;
    QByteArray Bytes;
  } files[] = {
      {"UTF-8", text.toUtf8()},
      {"UTF-16LE with mark", QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(text)},
      {"UTF-16LE without mark", QStringEncoder(QStringConverter::Utf16LE)(text)},
      {"WINDOWS-1251 (detected)", Iconv(text, "WINDOWS-1251")},
  };
  std::printf("subtitle encodings: %d Russian entries; medians of %d runs of LoadSrtFile + MakeSrtIndex\n",
              EntryCount, runs);
  double utf8Ms = 0;
  for (const auto& f : files) {
    const QString path = dir.filePath(QString::fromLatin1(f.Name) + ".srt");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(f.Bytes) != f.Bytes.size()) return 1;
    out.close();
    std::vector<double> times;
    // Holds the encoding the last load chose, printed after the times as what the file was read
    // as.
    TSubEncoding used;
    for (int run = 0; run < runs; ++run) {
      // A new list for each run, so entries do not pile up across loads and the count check below
      // sees one file's worth.
      TSrtLists list;
      times.push_back(TimeMs([&] {
        LoadSrtFile(list, path, {}, &used);
        MakeSrtIndex(list);
      }));
      if (list.size() != size_t(EntryCount)) {
        std::fprintf(stderr, "%s: read %zu entries\n", f.Name, list.size());
        return 1;
      }
    }
    const double ms = Median(times);
    // The first file is UTF-8, so every later ratio is against its median.
    if (utf8Ms == 0) utf8Ms = ms;
    std::printf("  %-26s %6.1f MB %8.2f ms  %.2f x UTF-8 (goal <= 1.5 x)  read as %s\n", f.Name,
                f.Bytes.size() / 1e6, ms, ms / utf8Ms, qPrintable(used.Describe()));
  }

  // The legacy steps alone, on the Windows-1251 bytes.
  const QByteArray legacy = files[3].Bytes;
  std::vector<double> detect, viaIconv, viaIcu;
  for (int run = 0; run < runs; ++run) {
    detect.push_back(TimeMs([&] { ChooseSubEncoding(legacy); }));
    // The encoding is passed in, so only the conversion is timed, not the detection.
    viaIconv.push_back(TimeMs([&] { DecodeSubText(legacy, {"WINDOWS-1251", "chosen", 0}); }));
    viaIcu.push_back(TimeMs([&] {
      UErrorCode status = U_ZERO_ERROR;
      // Opening and closing the ICU converter fall inside the timed step.
      UConverter* converter = ucnv_open("windows-1251", &status);
      // Windows-1251 is single-byte, so each input byte yields one UTF-16 unit and this buffer is
      // long enough.
      QString out(legacy.size() + 16, Qt::Uninitialized);
      const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                           legacy.constData(), int32_t(legacy.size()), &status);
      out.truncate(length);
      ucnv_close(converter);
      // A failed conversion aborts instead of being reported as a time.
      if (U_FAILURE(status)) std::abort();
    }));
  }
  std::printf("  Windows-1251 steps alone:  detect (uchardet, first 64 KiB) %.2f ms, convert with iconv %.2f ms,"
              " with ICU %.2f ms\n",
              Median(detect), Median(viaIconv), Median(viaIcu));
  return 0;
}
