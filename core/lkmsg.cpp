#include "core/lkmsg.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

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

// A locale name as the C library takes it, language[_TERRITORY][.codeset]
// [@modifier], with the script tag locale identifiers put after the language
// ("zh_Hant_TW") and "-" between the tags as they write it. Only what chooses
// a row is kept.
struct TLocaleName {
  // The row of the language, msChinese for every Chinese, msEnglish for "C",
  // names that are not a locale and languages the table has no row for.
  TMsgLanguage Language = msEnglish;
  String Script;     // four letters, "Hant"; empty when none is named
  String Territory;  // two letters in capitals or three digits; empty when none
};

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The row of an ISO 639 language code in small letters: the two-letter code
// and the three-letter ones (terminology and bibliographic).
TMsgLanguage RowOfLanguageCode(const String& code) {
  struct TCodeRow {
    const char* Code;
    TMsgLanguage Row;
  };
  static const TCodeRow kRows[] = {
      {"en", msEnglish},    {"eng", msEnglish},    {"it", msItalian},     {"ita", msItalian},
      {"de", msGerman},     {"deu", msGerman},     {"ger", msGerman},     {"es", msSpanish},
      {"spa", msSpanish},   {"fr", msFrench},      {"fra", msFrench},     {"fre", msFrench},
      {"pt", msPortuguese}, {"por", msPortuguese}, {"el", msGreek},       {"ell", msGreek},
      {"gre", msGreek},     {"ru", msRussian},     {"rus", msRussian},    {"nl", msDutch},
      {"nld", msDutch},     {"dut", msDutch},      {"sv", msSwedish},     {"swe", msSwedish},
      {"pl", msPolish},     {"pol", msPolish},     {"ja", msJapanese},    {"jpn", msJapanese},
      {"cs", msCzech},      {"ces", msCzech},      {"cze", msCzech},      {"fi", msFinnish},
      {"fin", msFinnish},   {"fa", msFarsi},       {"fas", msFarsi},      {"per", msFarsi},
      {"zh", msChinese},    {"zho", msChinese},    {"chi", msChinese},
  };
  for (const TCodeRow& r : kRows)
    if (code == r.Code) return r.Row;
  return msEnglish;
}

TLocaleName ParseLocaleName(const String& name) {
  TLocaleName result;
  // The tags up to the codeset or modifier, split at "_" and "-".
  const String head = name.substr(0, name.find_first_of(".@"));
  std::vector<String> tags;
  size_t from = 0;
  while (true) {
    const size_t to = head.find_first_of("_-", from);
    tags.push_back(head.substr(from, to == String::npos ? String::npos : to - from));
    if (to == String::npos) break;
    from = to + 1;
  }
  const String& language = tags[0];
  if (language.size() < 2 || language.size() > 3 || !std::all_of(language.begin(), language.end(), IsAsciiAlpha))
    return result;
  String lower;
  for (char c : language) lower += AsciiLower(c);
  result.Language = RowOfLanguageCode(lower);
  size_t next = 1;
  // A script is written as a capital and three small letters.
  if (next < tags.size() && tags[next].size() == 4 && IsAsciiAlpha(tags[next][0]) &&
      tags[next][0] == AsciiUpper(tags[next][0]) &&
      std::all_of(tags[next].begin() + 1, tags[next].end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    result.Script = tags[next++];
  if (next < tags.size()) {
    const String& t = tags[next];
    if (t.size() == 2 && IsAsciiAlpha(t[0]) && IsAsciiAlpha(t[1]))
      result.Territory = {AsciiUpper(t[0]), AsciiUpper(t[1])};
    else if (t.size() == 3 && std::all_of(t.begin(), t.end(), IsAsciiDigit))
      result.Territory = t;
  }
  return result;
}

// The row of a locale. Chinese is split the way the locale data splits it:
// Taiwan reads the traditional row and Hong Kong, Macau and Singapore
// English; a named script chooses the row in the other territories
// ("zh_Hant" traditional, "zh_Hans_TW" simplified, though Hong Kong and
// Macau stay English, and Singapore too for the simplified script); without
// one they read the simplified row.
TMsgLanguage RowOfLocale(const TLocaleName& locale) {
  if (locale.Language != msChinese) return locale.Language;
  const String& t = locale.Territory;
  if (t == "HK" || t == "MO") return msEnglish;
  if (locale.Script == "Hant") return msChineseTraditional;
  if (t == "SG") return msEnglish;
  if (locale.Script == "Hans") return msChinese;
  return t == "TW" ? msChineseTraditional : msChinese;
}

String Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? String(value) : String();
}

// The row of the user's locale for messages: LC_ALL, else LC_MESSAGES, else
// LANG (the first of them set and not empty). English for none, "C" and
// "POSIX"; otherwise the first entry of the LANGUAGE list wins when it says
// something the locale does not (another language, script or territory), so
// "LANG=de_DE LANGUAGE=fr" reads French while "LANG=zh_TW LANGUAGE=zh" stays
// with Taiwan.
TMsgLanguage RowOfEnvironment() {
  String name = Environment("LC_ALL");
  if (name.empty()) name = Environment("LC_MESSAGES");
  if (name.empty()) name = Environment("LANG");
  if (name.empty() || name == "C" || name == "POSIX") return msEnglish;
  const TLocaleName locale = ParseLocaleName(name);
  const String list = Environment("LANGUAGE");
  const String first = list.substr(0, list.find(':'));
  if (!first.empty()) {
    const TLocaleName preferred = ParseLocaleName(first);
    const bool agrees = preferred.Language == locale.Language &&
                        (preferred.Script.empty() || preferred.Script == locale.Script) &&
                        (preferred.Territory.empty() || preferred.Territory == locale.Territory);
    if (!agrees) return RowOfLocale(preferred);
  }
  return RowOfLocale(locale);
}

// Taken from the system locale on first use, not when the library loads, so
// that a program that never shows a message does not pay for the locale.
TMsgLanguage SystemRow() {
  int Row = gSystemRow.load(std::memory_order_acquire);
  if (Row < 0) {
    int None = -1;
    Row = RowOfEnvironment();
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
  return RowOfLocale(ParseLocaleName(localeName));
}

TMsgLanguage LKMsgSystemLanguage() { return SystemRow(); }

void LKSetMsgSystemLocale(const String& localeName) {
  gSystemRow.store(localeName.empty() ? RowOfEnvironment() : LKMsgLanguageOfLocale(localeName),
                   std::memory_order_release);
}
