/*
 * Adds notes to an SQLite collection in the classic flash-card schema, one transaction per call.
 * TDb owns the connection and TStmt a prepared statement; both turn a failing SQLite call into
 * std::runtime_error through TDb::Fail. AddDeckNotes creates any missing tables, then Prepare
 * makes sure the col row exists and holds this note type and the deck in its JSON. Each note is
 * then inserted or replaced together with its single card. Deck, Model and DeckOptions build the
 * JSON objects that are stored in col's text columns.
 */
#include "export/uDeckCollection.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace {

// Every statement uses IF NOT EXISTS, so running this on an existing collection changes nothing;
// sqlite3_exec runs all the statements in the one string.
const char* const Schema = R"(
CREATE TABLE IF NOT EXISTS col (id integer primary key, crt integer not null, mod integer not null,
  scm integer not null, ver integer not null, dty integer not null, usn integer not null, ls integer not null,
  conf text not null, models text not null, decks text not null, dconf text not null, tags text not null);
CREATE TABLE IF NOT EXISTS notes (id integer primary key, guid text not null, mid integer not null,
  mod integer not null, usn integer not null, tags text not null, flds text not null, sfld integer not null,
  csum integer not null, flags integer not null, data text not null);
CREATE TABLE IF NOT EXISTS cards (id integer primary key, nid integer not null, did integer not null,
  ord integer not null, mod integer not null, usn integer not null, type integer not null,
  queue integer not null, due integer not null, ivl integer not null, factor integer not null,
  reps integer not null, lapses integer not null, left integer not null, odue integer not null,
  odid integer not null, flags integer not null, data text not null);
CREATE TABLE IF NOT EXISTS revlog (id integer primary key, cid integer not null, usn integer not null,
  ease integer not null, ivl integer not null, lastIvl integer not null, factor integer not null,
  time integer not null, type integer not null);
CREATE TABLE IF NOT EXISTS graves (usn integer not null, oid integer not null, type integer not null);
CREATE INDEX IF NOT EXISTS ix_notes_usn ON notes (usn);
CREATE INDEX IF NOT EXISTS ix_cards_usn ON cards (usn);
CREATE INDEX IF NOT EXISTS ix_revlog_usn ON revlog (usn);
CREATE INDEX IF NOT EXISTS ix_cards_nid ON cards (nid);
CREATE INDEX IF NOT EXISTS ix_cards_sched ON cards (did, queue, due);
CREATE INDEX IF NOT EXISTS ix_revlog_cid ON revlog (cid);
CREATE INDEX IF NOT EXISTS ix_notes_csum ON notes (csum);
)";

// The classic schema's version.
constexpr int SchemaVersion = 11;
// The id of the "Default" deck put into a new col row; the new row's conf refers to it as 1 in
// "activeDecks" and "curDeck".
constexpr int64_t DefaultDeckId = 1;

// Opens the file read-write, creating it if absent; the destructor closes the handle even when the
// open failed, since SQLite can hand back a handle that carries the error.
class TDb {
public:
  explicit TDb(const QString& file) {
    const QByteArray path = file.toUtf8();
    if (sqlite3_open_v2(path.constData(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
      Fail("cannot open the deck's collection");
  }
  ~TDb() { sqlite3_close_v2(FDb); }
  TDb(const TDb&) = delete;
  TDb& operator=(const TDb&) = delete;

  // Appends SQLite's last error for this connection; a null handle means the open could not even
  // allocate one.
  [[noreturn]] void Fail(const char* what) const {
    throw std::runtime_error(std::string(what) + ": " + (FDb ? sqlite3_errmsg(FDb) : "out of memory"));
  }
  // Runs one or more statements whose rows are not wanted: the schema and the transaction control.
  void Exec(const char* sql) {
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail("cannot write the deck's collection");
  }
  sqlite3* Handle() const { return FDb; }

private:
  sqlite3* FDb = nullptr;
};

// Keeps a reference to its TDb for error reporting, so it must not outlive it; a statement that
// cannot be prepared, for example against a col table with other columns, is reported as not a
// collection.
class TStmt {
public:
  TStmt(TDb& db, const char* sql) : FDb(db) {
    if (sqlite3_prepare_v2(db.Handle(), sql, -1, &FStmt, nullptr) != SQLITE_OK) db.Fail("not a deck's collection");
  }
  ~TStmt() { sqlite3_finalize(FStmt); }
  TStmt(const TStmt&) = delete;
  TStmt& operator=(const TStmt&) = delete;

  // Indices are 1-based, matching the ?N parameters; each Bind returns *this so calls chain.
  TStmt& Bind(int i, int64_t value) {
    sqlite3_bind_int64(FStmt, i, value);
    return *this;
  }
  TStmt& Bind(int i, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because utf8 is destroyed when
    // Bind returns.
    sqlite3_bind_text(FStmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Whether a row came; done when none.
  bool Step() {
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) FDb.Fail("cannot write the deck's collection");
    // Resetting on done lets the same statement be stepped again for the next note; bindings
    // survive a reset, so each use rebinds every parameter it needs.
    sqlite3_reset(FStmt);
    return false;
  }
  // Steps until done and drops any rows, which also leaves the statement reset for its next use.
  void Run() {
    while (Step()) {
    }
  }
  // Reads the current row, so it is only valid after Step returned true and before the next Step.
  int64_t Int(int column) const { return sqlite3_column_int64(FStmt, column); }
  QString Text(int column) const {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(FStmt, column)),
                             sqlite3_column_bytes(FStmt, column));
  }

private:
  TDb& FDb;
  sqlite3_stmt* FStmt = nullptr;
};

// Text that is not a JSON object gives an empty object, which Prepare then fills with only this
// program's entries and writes back.
QJsonObject Parse(const QString& json) { return QJsonDocument::fromJson(json.toUtf8()).object(); }
QString Json(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }

// Ids are stored as doubles because QJsonValue keeps numbers as double; every id DeckIdFor gives
// is below 2^53, so it stays exact.
QJsonObject Deck(int64_t id, const QString& name, int64_t now) {
  const QJsonArray today{0, 0};
  return {{"id", double(id)},      {"name", name},       {"mod", double(now)}, {"usn", -1},
          {"lrnToday", today},     {"revToday", today},  {"newToday", today},  {"timeToday", today},
          {"collapsed", false},    {"browserCollapsed", false},                {"desc", ""},
          {"dyn", 0},              {"conf", 1},          {"extendNew", 0},     {"extendRev", 0}};
}

// One field per DeckFieldNames entry, with ord as its index, and a single card whose question and
// answer templates are the shared ones.
QJsonObject Model(int64_t deckId, int64_t now) {
  QJsonArray fields;
  for (int i = 0; i < DeckFieldCount; ++i)
    fields.append(QJsonObject{{"name", DeckFieldNames[i]}, {"ord", i}, {"sticky", false}, {"rtl", false},
                              {"font", "Arial"}, {"size", 20}, {"media", QJsonArray()}});
  const QJsonObject card{{"name", "Card 1"}, {"ord", 0},      {"qfmt", DeckFrontTemplate()},
                         {"afmt", DeckBackTemplate()},        {"did", QJsonValue()},
                         {"bqfmt", ""},      {"bafmt", ""}};
  return {{"id", double(DeckModelId())},
          {"name", DeckModelName},
          {"type", 0},
          {"mod", double(now)},
          {"usn", -1},
          {"sortf", 0},
          {"did", double(deckId)},
          {"tmpls", QJsonArray{card}},
          {"flds", fields},
          {"css", DeckCardCss()},
          {"latexPre", "\\documentclass[12pt]{article}\n\\special{papersize=3in,5in}\n\\usepackage{amssymb,amsmath}\n"
                       "\\pagestyle{empty}\n\\setlength{\\parindent}{0in}\n\\begin{document}\n"},
          {"latexPost", "\\end{document}"},
          {"tags", QJsonArray()},
          {"vers", QJsonArray()},
          // The card is made when the sentence is there.
          {"req", QJsonArray{QJsonArray{0, "any", QJsonArray{0}}}}};
}

// The options group that each deck's "conf": 1 points to; its key is the string "1" because JSON
// object keys are text.
QJsonObject DeckOptions() {
  return {{"1", QJsonObject{{"id", 1},
                            {"name", "Default"},
                            {"mod", 0},
                            {"usn", 0},
                            {"maxTaken", 60},
                            {"autoplay", true},
                            {"timer", 0},
                            {"replayq", true},
                            {"dyn", false},
                            {"new", QJsonObject{{"delays", QJsonArray{1, 10}}, {"ints", QJsonArray{1, 4, 7}},
                                                {"initialFactor", 2500}, {"order", 1}, {"perDay", 20},
                                                {"bury", true}, {"separate", true}}},
                            {"rev", QJsonObject{{"perDay", 200}, {"ease4", 1.3}, {"fuzz", 0.05}, {"ivlFct", 1},
                                                {"maxIvl", 36500}, {"bury", true}, {"minSpace", 1}}},
                            {"lapse", QJsonObject{{"delays", QJsonArray{10}}, {"mult", 0}, {"minInt", 1},
                                                  {"leechFails", 8}, {"leechAction", 0}}}}}};
}

// The sort field as the collection compares it: the text without markup.
QString SortText(const TDeckNote& note) { return note.Sentence.simplified(); }

// The first 32 bits of the SHA-1 of the sort field: the duplicate check's key.
int64_t Checksum(const QString& sortText) {
  const QByteArray digest = QCryptographicHash::hash(sortText.toUtf8(), QCryptographicHash::Sha1);
  // The first four digest bytes are read big-endian; the first is widened to int64_t before the
  // shift by 24 so a byte of 0x80 or more cannot make the result negative.
  return int64_t(uchar(digest[0])) << 24 | uchar(digest[1]) << 16 | uchar(digest[2]) << 8 | uchar(digest[3]);
}

// The collection's row, made once; the note type and the deck added when missing.
void Prepare(TDb& db, const QString& deckName, int64_t deckId, int64_t now) {
  // col holds a single row with id 1; when it is absent, a fresh one is inserted and Prepare runs
  // again, finding the row this time. It therefore recurses only once.
  TStmt read(db, "SELECT models, decks FROM col WHERE id = 1");
  if (!read.Step()) {
    const QJsonObject decks{{"1", Deck(DefaultDeckId, "Default", now)}};
    const QJsonObject conf{{"activeDecks", QJsonArray{1}}, {"curDeck", 1},          {"newSpread", 0},
                           {"collapseTime", 1200},         {"timeLim", 0},          {"estTimes", true},
                           {"dueCounts", true},            {"curModel", QJsonValue()}, {"nextPos", 1},
                           {"sortType", "noteFld"},        {"sortBackwards", false}, {"addToCur", true}};
    // crt is the creation day's start in UTC seconds, e.g. now 100000 gives 86400; mod and scm are
    // in milliseconds. models starts as '{}' so the second pass adds the note type.
    TStmt(db,
          "INSERT INTO col (id, crt, mod, scm, ver, dty, usn, ls, conf, models, decks, dconf, tags) "
          "VALUES (1, ?1, ?2, ?2, ?3, 0, 0, 0, ?4, '{}', ?5, ?6, '{}')")
        .Bind(1, now / 86400 * 86400)
        .Bind(2, now * 1000)
        .Bind(3, SchemaVersion)
        .Bind(4, Json(conf))
        .Bind(5, Json(decks))
        .Bind(6, Json(DeckOptions()))
        .Run();
    return Prepare(db, deckName, deckId, now);
  }
  QJsonObject models = Parse(read.Text(0));
  QJsonObject decks = Parse(read.Text(1));
  // Steps past the only row, so the read statement is done and reset before the UPDATE writes that
  // same row.
  read.Step();
  const QString modelKey = QString::number(DeckModelId());
  const QString deckKey = QString::number(deckId);
  // A note type of ours that someone changed (fields renamed, a card
  // added) is kept: its notes still fit it.
  if (!models.contains(modelKey)) models.insert(modelKey, Model(deckId, now));
  // A deck already under this id is kept exactly as it is, name and settings included.
  if (!decks.contains(deckKey)) decks.insert(deckKey, Deck(deckId, deckName, now));
  // Both maps are written back on every call, and mod is moved to now in milliseconds.
  TStmt(db, "UPDATE col SET models = ?1, decks = ?2, mod = ?3 WHERE id = 1")
      .Bind(1, Json(models))
      .Bind(2, Json(decks))
      .Bind(3, now * 1000)
      .Run();
}

}  // namespace

// A fixed id, so every export finds its note type under the same key in the models map.
int64_t DeckModelId() { return 1'655'550'000'000; }

int64_t DeckIdFor(const QString& deckName) {
  // The first eight digest bytes are read big-endian, reduced modulo 10^12 and offset by 10^12.
  // Ids therefore fall in [10^12, 2·10^12) and can never equal DefaultDeckId.
  const QByteArray digest = QCryptographicHash::hash(deckName.toUtf8(), QCryptographicHash::Sha1);
  uint64_t hash = 0;
  for (int i = 0; i < 8; ++i) hash = hash << 8 | uchar(digest[i]);
  return 1'000'000'000'000 + int64_t(hash % 1'000'000'000'000);
}

QString DeckFrontTemplate() {
  return QStringLiteral("<div class=picture>{{Picture}}</div>\n<div class=sentence>{{Sentence}}</div>\n{{Audio}}");
}

QString DeckBackTemplate() {
  return QStringLiteral(
      "{{FrontSide}}\n<hr id=answer>\n<div class=translation>{{Translation}}</div>\n"
      "<div class=source>{{Source}}</div>");
}

QString DeckCardCss() {
  return QStringLiteral(
      ".card { font-family: sans-serif; font-size: 24px; text-align: center; }\n"
      ".picture img { max-width: 100%; }\n"
      ".translation { color: #555; }\n"
      ".source { font-size: 14px; color: #888; margin-top: 1em; }\n");
}

void AddDeckNotes(const QString& file, const QString& deckName, const std::vector<TDeckNote>& notes) {
  TDb db(file);
  const int64_t now = QDateTime::currentSecsSinceEpoch();
  const int64_t deckId = DeckIdFor(deckName);
  // IMMEDIATE takes the write lock at once, so a competing writer makes this fail here rather than
  // midway; a failure here throws before the try, with nothing to roll back.
  db.Exec("BEGIN IMMEDIATE");
  try {
    db.Exec(Schema);
    Prepare(db, deckName, deckId, now);
    // INSERT OR REPLACE keyed on id replaces a note with the same Key.Id. The tag is written with
    // a space on each side, and usn -1 is used for the note.
    TStmt note(db,
               "INSERT OR REPLACE INTO notes (id, guid, mid, mod, usn, tags, flds, sfld, csum, flags, data) "
               "VALUES (?1, ?2, ?3, ?4, -1, ' quennel ', ?5, ?6, ?7, 0, '')");
    // The position of this note's existing card, if any, so that a replaced card keeps its place.
    TStmt place(db, "SELECT due FROM cards WHERE nid = ?1 AND ord = 0");
    // New cards (type 0) are due in sequence; the next place is one past the highest, or 1 in a
    // collection with none. Cards inserted earlier in this transaction count.
    TStmt next(db, "SELECT coalesce(max(due), 0) + 1 FROM cards WHERE type = 0");
    // ?1 is used twice, so the card's id equals its note's id; each note gets one new card with
    // ord 0 in the deck.
    TStmt card(db,
               "INSERT OR REPLACE INTO cards (id, nid, did, ord, mod, usn, type, queue, due, ivl, factor, reps, "
               "lapses, left, odue, odid, flags, data) VALUES (?1, ?1, ?2, 0, ?3, -1, 0, 0, ?4, 0, 0, 0, 0, 0, 0, "
               "0, 0, '')");
    for (const TDeckNote& each : notes) {
      // The fields are joined by U+001F, the separator the flds column uses between fields.
      const QStringList fields = DeckNoteFields(each);
      const QString sortText = SortText(each);
      note.Bind(1, each.Key.Id)
          .Bind(2, each.Key.Guid)
          .Bind(3, DeckModelId())
          .Bind(4, now)
          .Bind(5, fields.join(QChar(0x1f)))
          .Bind(6, sortText)
          .Bind(7, Checksum(sortText))
          .Run();
      int64_t due = 0;
      // Run after a row finishes and resets place. When no row came, Step has already reset it.
      // Example: existing dues 1, 2 and 5 give a new note 6, while a replaced note that was due 2
      // keeps 2.
      if (place.Bind(1, each.Key.Id).Step()) {
        due = place.Int(0);
        place.Run();
      } else {
        // An aggregate query always yields one row, so Step here returns true and Run then resets
        // the statement.
        next.Step();
        due = next.Int(0);
        next.Run();
      }
      card.Bind(1, each.Key.Id).Bind(2, deckId).Bind(3, now).Bind(4, due).Run();
    }
    db.Exec("COMMIT");
  } catch (...) {
    // Raw sqlite3_exec so that a failing ROLLBACK cannot throw over the original exception, which
    // is rethrown; TDb's destructor then closes the file.
    sqlite3_exec(db.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}
