#include "core/lkmsg.h"

#include <QLocale>
#include <QString>
#include <atomic>
#include <mutex>

namespace {

// The table: 19 rows of LKMsgWordCount entries, the words of one language lying
// together, every entry empty until something sets it. Created on first use,
// so it is valid whenever another unit's start-up code asks for a word, and
// costs nothing to a program that never asks for one.
using TMessages = String[LKMsgLanguageCount][LKMsgWordCount];
TMessages& lkMessages() {
  static TMessages messages;
  return messages;
}

// The built-in words are stored on first use of the table, by whichever
// thread comes first; the others wait for them. Storing them sets words
// through LKSetTranslationWord, which must not wait for itself then.
std::once_flag gDefaultsOnce;
thread_local bool tStoringDefaults = false;

// The row msSystem reads; -1 until it has been taken from a locale.
std::atomic<int> gSystemRow{-1};

void EnsureDefaults() {
  if (tStoringDefaults) return;
  std::call_once(gDefaultsOnce, [] {
    tStoringDefaults = true;
    LKSetDefaultTranslationWords();
    tStoringDefaults = false;
  });
}

bool InTable(TMsgLanguage language, TMsgLanguageWords word) {
  return static_cast<int>(language) < LKMsgLanguageCount &&
         static_cast<int>(word) < LKMsgWordCount;
}

// The row of a locale's language. Chinese is split by territory the way
// locale identifiers split it into sublanguages: Taiwan reads the traditional
// row, China the simplified row, and every other Chinese territory English.
TMsgLanguage RowOfLocale(const QLocale& locale) {
  switch (locale.language()) {
    case QLocale::Chinese:
      switch (locale.territory()) {
        case QLocale::Taiwan: return msChineseTraditional;
        case QLocale::China: return msChinese;
        default: return msEnglish;
      }
    case QLocale::Czech: return msCzech;
    case QLocale::German: return msGerman;
    case QLocale::Greek: return msGreek;
    case QLocale::English: return msEnglish;
    case QLocale::Spanish: return msSpanish;
    case QLocale::Finnish: return msFinnish;
    case QLocale::French: return msFrench;
    case QLocale::Italian: return msItalian;
    case QLocale::Japanese: return msJapanese;
    case QLocale::Dutch: return msDutch;
    case QLocale::Polish: return msPolish;
    case QLocale::Portuguese: return msPortuguese;
    case QLocale::Russian: return msRussian;
    case QLocale::Swedish: return msSwedish;
    case QLocale::Persian: return msFarsi;
    default: return msEnglish;
  }
}

// Taken from the system locale on first use, not when the library loads, so
// that a program that never shows a message does not pay for the locale.
TMsgLanguage SystemRow() {
  int Row = gSystemRow.load(std::memory_order_acquire);
  if (Row < 0) {
    int None = -1;
    Row = RowOfLocale(QLocale::system());
    if (!gSystemRow.compare_exchange_strong(None, Row, std::memory_order_acq_rel)) Row = None;
  }
  return static_cast<TMsgLanguage>(Row);
}

}  // namespace

void LKSetTranslationWord(TMsgLanguage language, TMsgLanguageWords word, const String& text) {
  if (!InTable(language, word)) return;
  EnsureDefaults();
  lkMessages()[language][word] = text;
}

String lkmsg(TMsgLanguageWords word, TMsgLanguage language) {
  if (!InTable(language, word)) return String();
  EnsureDefaults();
  if (language == msSystem) return lkMessages()[SystemRow()][word];
  const TMessages& messages = lkMessages();
  const String& entry = messages[language][word];
  return entry.empty() ? messages[msEnglish][word] : entry;
}

TMsgLanguage LKMsgLanguageOfLocale(const String& localeName) {
  return RowOfLocale(QLocale(QString::fromStdString(localeName)));
}

TMsgLanguage LKMsgSystemLanguage() { return SystemRow(); }

void LKSetMsgSystemLocale(const String& localeName) {
  gSystemRow.store(localeName.empty() ? RowOfLocale(QLocale::system()) : LKMsgLanguageOfLocale(localeName),
                   std::memory_order_release);
}
