// What every subtitle reader shares: reading the file, walking its decoded
// lines, the limits of the index and the rollback of a refused load.
// Internal to the subtitle engine.
#pragma once

#include "subtitles/uQuennelUtils.h"
#include "subtitles/uSubEncoding.h"

#include <QByteArray>
#include <QStringView>

#include <algorithm>
#include <functional>
#include <string>

// The whole file; std::system_error naming the file and errno's reason, and
// std::runtime_error naming the file when it is not a regular file (a FIFO, a
// device) or larger than MaxSubFileBytes, raised before anything is read.
QByteArray ReadWholeSubFile(const QString& fileName);

[[noreturn]] void ThrowSubRefusal(const QString& fileName, const std::string& why);

// The encoding of a file's bytes, refused naming the file when the converter
// does not know it.
TSubEncoding ChooseFileEncoding(QByteArrayView bytes, const QByteArray& chosenName, const QString& fileName);

// Reads the bytes with AReadAs in the encoding ChooseFileEncoding chooses,
// and answers it. Bytes that may be UTF-8 are read as UTF-8 at once, their
// validity learnt from the decoding; when they are not, AReadAs is called
// again with the encoding chosen for them, so it must start afresh each time.
TSubEncoding ReadInFileEncoding(QByteArrayView bytes, const QByteArray& chosenName, const QString& fileName,
                                const std::function<void(const TSubEncoding&)>& AReadAs);

// Appends one entry, refusing what the 16-bit index cannot hold.
void AppendSubEntry(TSrtLists& list, const QString& fileName, uint64_t time0, uint64_t time1, QString text,
                    QString rich = {});

#include "subtitles/uSubLines.h"

// Where the next c at or after a position is in one line, for markup that
// opens in one place and closes in another. Asked again further on, it only
// looks again once past what it found, so a line full of openers that never
// close is walked once rather than once per opener.
class TNextOf {
public:
  explicit TNextOf(char16_t c) : FChar(c) {}
  // The position, or -1 when there is none.
  qsizetype In(QStringView line, qsizetype from) {
    if (FAt != -1 && FAt < from) FAt = line.indexOf(QChar(FChar), from);
    return FAt;
  }

private:
  const char16_t FChar;
  qsizetype FAt = -2;  // not looked for yet
};

// Cuts the list back to its old length unless the load went through, so a
// refused file (or one we ran out of memory on) leaves it as it was.
class TAppendGuard {
public:
  explicit TAppendGuard(TSrtLists& list) : FList(list), FOldSize(list.size()) {}
  ~TAppendGuard() {
    if (!isDone) FList.resize(FOldSize);
  }
  bool isDone = false;

private:
  TSrtLists& FList;
  const size_t FOldSize;
};

// Hands out texts whose characters share large blocks of memory: one
// allocation for thousands of entries instead of one each, and none of the
// per-allocation overhead. Each text is a QString like any other (followed
// by a NUL, its block counted by reference): Qt lets a string's characters
// lie anywhere in its block, and copies them out before changing a block
// that is shared. A block lives as long as one of its texts.
class TTextBlocks {
public:
  // About this many units of text are still to come. Without an
  // expectation every text is allocated to its own size.
  void Expect(qsizetype units);
  QString Add(QStringView text);

private:
  QString FBlock;
  qsizetype FUsed = 0;
  qsizetype FExpected = 0;
  bool isExpecting = false;
};

// Builds an entry's text from runs of text, styles and line breaks: the plain
// text (lines followed by CR LF) and, once a style was used, an HTML form for
// the panel. Lines left empty by removed markup are dropped. Its buffers are
// kept from entry to entry; only the finished texts take new memory.
class TSubTextBuilder {
public:
  void Text(QStringView text);
  void Style(char16_t tag, bool isOn);  // 'i', 'b', 'u' or 's'
  void EndLine();
  // Text(line), then EndLine(): the common case, inline.
  void Line(QStringView line) {
    if (isStyled || line.isEmpty()) {
      Text(line);
      EndLine();
      return;
    }
    FPlain.append(line.utf16(), size_t(line.size()));
    FPlain.append(u"\r\n", 2);
    FLineStart = FPlain.size();
  }
  bool isEmpty() const { return FPlain.empty(); }
  // The finished texts; the builder is empty again afterwards.
  void Take(QString& plain, QString& rich);
  // About how much text the entries to come hold, in UTF-16 units: their
  // texts then share blocks (TTextBlocks).
  void ExpectUnits(qsizetype units) { FStore.Expect(units); }

private:
  std::u16string FPlain;  // the finished lines, then the current one
  size_t FLineStart = 0;  // where the current line starts in FPlain
  QString FRich;
  QString FRichLine;
  bool isStyled = false;
  TTextBlocks FStore;
};
