// The memo editor's text model: styles, typing, deleting, caret steps,
// selection, style commands and the two clipboard blocks.
#include "views/lkrichtext.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

// Offsets of the fields of a 280-byte style record.
constexpr std::size_t kCount = 0, kFace = 4, kHeight = 260, kStyle = 264, kColor = 268, kBack = 272, kBrush = 276,
                      kAlign = 277;
// A style record is 280 bytes: a 4-byte use count, the face as a length byte plus up to 255 bytes,
// then height, style bits, colour, background colour, brush byte and alignment byte. All 4-byte
// fields are little-endian.
constexpr std::size_t kRecord = 280;

int32_t Get32(const TLKCharInfo& R, std::size_t At) {
  // The bytes are assembled little-endian whatever the host order: bytes 16, 0, 0, 0 read as 16.
  return static_cast<int32_t>(static_cast<uint32_t>(R[At]) | static_cast<uint32_t>(R[At + 1]) << 8 |
                              static_cast<uint32_t>(R[At + 2]) << 16 | static_cast<uint32_t>(R[At + 3]) << 24);
}
void Put32(TLKCharInfo& R, std::size_t At, int32_t V) {
  // This is the inverse of Get32; it writes the low byte first.
  const auto u = static_cast<uint32_t>(V);
  for (std::size_t i = 0; i < 4; ++i) R[At + i] = static_cast<Byte>(u >> (8 * i));
}

// Bytes of 0x80 and above then compare above 32 instead of as negative chars.
unsigned char U(char C) { return static_cast<unsigned char>(C); }

// Code points of Windows-1252's 0x80..0x9F block; 0 marks its unused codes.
constexpr char16_t k80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                              0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                              0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

namespace lkcharinfo {
Integer Count(const TLKCharInfo& R) { return Get32(R, kCount); }
void SetCount(TLKCharInfo& R, Integer Value) { Put32(R, kCount, Value); }
std::string Face(const TLKCharInfo& R) {
  // The first byte is the face length, so a face holds at most 255 bytes.
  return std::string(reinterpret_cast<const char*>(&R[kFace + 1]), R[kFace]);
}
void SetFace(TLKCharInfo& R, const std::string& Value) {
  const std::size_t n = std::min<std::size_t>(Value.size(), 255);
  // The whole 256-byte field is zeroed first, so equal faces give equal bytes. FindCharInfo and
  // PasteMemoBlock compare whole records byte for byte.
  std::memset(&R[kFace], 0, 256);
  R[kFace] = static_cast<Byte>(n);
  std::memcpy(&R[kFace + 1], Value.data(), n);
}
bool SetFontFace(TLKCharInfo& R, const std::string& Utf8) {
  std::string bytes;
  // If any character lacks a code-page byte, the face is left as it was and false is returned.
  if (LKUtf8ToAnsi(Utf8, bytes) != 0) return false;
  SetFace(R, bytes);
  return true;
}
Integer Height(const TLKCharInfo& R) { return Get32(R, kHeight); }
void SetHeight(TLKCharInfo& R, Integer Value) { Put32(R, kHeight, Value); }
TFontStyles Styles(const TLKCharInfo& R) {
  TFontStyles s;
  // Each TFontStyle value names one bit of the style byte.
  for (TFontStyle f : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
    if (R[kStyle] & (1u << f)) s.Include(f);
  return s;
}
void SetStyles(TLKCharInfo& R, TFontStyles Value) {
  Byte b = 0;
  for (TFontStyle f : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
    if (Value.Contains(f)) b |= static_cast<Byte>(1u << f);
  R[kStyle] = b;
}
TColor Color(const TLKCharInfo& R) { return static_cast<TColor>(Get32(R, kColor)); }
void SetColor(TLKCharInfo& R, TColor Value) { Put32(R, kColor, static_cast<int32_t>(Value)); }
TColor BackColor(const TLKCharInfo& R) { return static_cast<TColor>(Get32(R, kBack)); }
void SetBackColor(TLKCharInfo& R, TColor Value) { Put32(R, kBack, static_cast<int32_t>(Value)); }
TBrushStyle BrushStyle(const TLKCharInfo& R) {
  // A record from a file or the clipboard may hold any byte here; one beyond bsDiagCross reads as
  // bsSolid.
  return R[kBrush] <= bsDiagCross ? static_cast<TBrushStyle>(R[kBrush]) : bsSolid;
}
void SetBrushStyle(TLKCharInfo& R, TBrushStyle Value) { R[kBrush] = static_cast<Byte>(Value); }
// Likewise, an alignment byte beyond lkjJustify reads as left.
TLKAlignment Align(const TLKCharInfo& R) { return R[kAlign] <= lkjJustify ? static_cast<TLKAlignment>(R[kAlign]) : lkjLeft; }
void SetAlign(TLKCharInfo& R, TLKAlignment Value) { R[kAlign] = static_cast<Byte>(Value); }

TLKCharInfo Make(const TFont& Font, TColor BackColor, TBrushStyle BackStyle, TLKAlignment Alignment) {
  // The record starts zeroed, so the count is 0 and a face that cannot be converted stays empty.
  TLKCharInfo r{};
  SetFontFace(r, Font.GetName());
  SetHeight(r, Font.GetHeight());
  SetStyles(r, Font.GetStyle());
  SetColor(r, Font.GetColor());
  SetBackColor(r, BackColor);
  SetBrushStyle(r, BackStyle);
  SetAlign(r, Alignment);
  return r;
}
}  // namespace lkcharinfo

bool LKUnicodeToAnsi(char32_t CodePoint, char& Byte) {
  // ASCII and U+00A0 to U+00FF map to the byte of the same value; U+00E9 gives 0xE9. U+0080 to
  // U+009F are not taken here, and only the table's entries fill that byte range.
  if (CodePoint < 0x80 || (CodePoint >= 0xA0 && CodePoint <= 0xFF)) {
    Byte = static_cast<char>(CodePoint);
    return true;
  }
  for (unsigned i = 0; i < 32; ++i)
    if (k80[i] != 0 && k80[i] == CodePoint) {
      Byte = static_cast<char>(0x80 + i);
      return true;
    }
  return false;
}

Integer LKUtf8ToAnsi(const std::string& Utf8, std::string& Ansi) {
  Ansi.clear();
  Integer lacked = 0;
  for (std::size_t i = 0; i < Utf8.size();) {
    const unsigned char b = U(Utf8[i]);
    // The sequence length comes from the lead byte's high bits. A lead byte that fits none of
    // them, or a sequence cut short by the end of the string, counts as lacking and skips one
    // byte.
    const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > Utf8.size()) {
      ++lacked;
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits. For C3 A9: 0xC3 & 0x1F = 3, and (3 << 6) | 0x29
    // = 0xE9.
    char32_t cp = len == 1 ? b : b & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) cp = cp << 6 | (U(Utf8[i + k]) & 0x3F);
    i += len;
    char c = 0;
    if (LKUnicodeToAnsi(cp, c)) Ansi.push_back(c);
    else ++lacked;
  }
  // The result is the number of characters that had no code-page byte; 0 means everything
  // converted.
  return lacked;
}

// ---------------------------------------------------------------------------
// Styles
// ---------------------------------------------------------------------------

void TLKRichText::Init(const TLKCharInfo& Default) {
  SelStart = SelEnd = 0;
  Caret = 0;
  // New characters get style 0. If there is text but no style, one record built from Default
  // covers all of it, with its count set to the length.
  StyleIndex.resize(Text.size(), 0);
  if (Styles.empty() && !Text.empty()) {
    TLKCharInfo r = Default;
    lkcharinfo::SetCount(r, Length());
    Styles.push_back(r);
  }
  // Indexes handed in from a file may point anywhere.
  for (Integer& i : StyleIndex)
    if (i < 0 || i >= static_cast<Integer>(Styles.size())) i = 0;
  Current = Default;
  // Current is the typing style; a count of 0 keeps it out of any tally.
  lkcharinfo::SetCount(Current, 0);
}

Integer TLKRichText::FindCharInfo(const TLKCharInfo& Style) const {
  for (std::size_t i = 0; i < Styles.size(); ++i)
    if (std::memcmp(&Styles[i][kFace], &Style[kFace], kRecord - kFace) == 0) return static_cast<Integer>(i);
  return -1;
}

void TLKRichText::SaveCharInfo(Integer Index, const TLKCharInfo& Style) {
  // The character is pointed at an equal record, or a new one with count 0, and that record's
  // count goes up by one.
  Integer k = FindCharInfo(Style);
  if (k < 0) {
    TLKCharInfo r = Style;
    lkcharinfo::SetCount(r, 0);
    Styles.push_back(r);
    k = static_cast<Integer>(Styles.size()) - 1;
  }
  StyleIndex[static_cast<std::size_t>(Index)] = k;
  TLKCharInfo& r = Styles[static_cast<std::size_t>(k)];
  lkcharinfo::SetCount(r, lkcharinfo::Count(r) + 1);
}

TLKCharInfo TLKRichText::CharInfo(Integer Index) const {
  if (Text.empty() || Styles.empty()) return Current;
  // Index -1, the caret at 0, reads the first character. With no text or no styles, Current is
  // returned.
  Index = std::clamp(Index, 0, Length() - 1);
  const Integer k = StyleIndex[static_cast<std::size_t>(Index)];
  return Styles[static_cast<std::size_t>(std::clamp(k, 0, static_cast<Integer>(Styles.size()) - 1))];
}

void TLKRichText::CopyCharInfoTo(Integer Index, TLKCharInfo& Style) const {
  // With no text, Style is left untouched.
  if (!Text.empty()) Style = CharInfo(Index);
}

void TLKRichText::RemoveUnreferenced() {
  std::vector<Integer> newIndex(Styles.size(), 0);
  std::vector<TLKCharInfo> kept;
  for (std::size_t i = 0; i < Styles.size(); ++i) {
    // newIndex[i] is where record i lands among the kept ones; for a dropped record it is where
    // the next kept one lands. Counts {3,0,2} give {0,1,1}, so a character on style 2 moves to 1.
    newIndex[i] = static_cast<Integer>(kept.size());
    if (lkcharinfo::Count(Styles[i]) != 0) kept.push_back(Styles[i]);
  }
  for (Integer& i : StyleIndex)
    if (i >= 0 && i < static_cast<Integer>(newIndex.size())) i = newIndex[static_cast<std::size_t>(i)];
  Styles = std::move(kept);
}

// ---------------------------------------------------------------------------
// Typing and deleting
// ---------------------------------------------------------------------------

Integer TLKRichText::AddChar(char Ch) {
  const Integer at = std::clamp(Caret, 0, Length());
  // A placeholder index goes in first, and SaveCharInfo then sets it to Current's record.
  Text.insert(Text.begin() + at, Ch);
  StyleIndex.insert(StyleIndex.begin() + at, 0);
  SaveCharInfo(at, Current);
  Caret = at + 1;
  return at;
}

Integer TLKRichText::DelChar(Integer Index) {
  // Out of range, nothing is deleted and Index comes back. The style record stays in Styles with
  // its count lowered, but never below 0.
  if (Index < 0 || Index >= Length()) return Index;
  const std::size_t i = static_cast<std::size_t>(Index);
  const Integer k = StyleIndex[i];
  if (k >= 0 && k < static_cast<Integer>(Styles.size())) {
    TLKCharInfo& r = Styles[static_cast<std::size_t>(k)];
    if (lkcharinfo::Count(r) > 0) lkcharinfo::SetCount(r, lkcharinfo::Count(r) - 1);
  }
  Text.erase(i, 1);
  StyleIndex.erase(StyleIndex.begin() + Index);
  return Index;
}

void TLKRichText::RemoveSelected() {
  if (SelStart >= SelEnd) return;
  const Integer start = std::clamp(SelStart, 0, Length());
  // Deleting from the end backward keeps the lower indexes still to be deleted valid.
  for (Integer i = std::min(SelEnd, Length()) - 1; i >= start; --i) DelChar(i);
  Caret = start;
  ResetSelection();
}

bool TLKRichText::TypeChar(char Ch) {
  if (U(Ch) < 32 || U(Ch) == 127) return false;
  RemoveSelected();
  // In overwrite mode the character at the caret is replaced; at the end of the text DelChar does
  // nothing, so the character is simply added.
  if (!InsertMode) DelChar(Caret);
  AddChar(Ch);
  return true;
}

bool TLKRichText::TypeCodePoint(char32_t CodePoint) {
  char b = 0;
  if (!LKUnicodeToAnsi(CodePoint, b)) return false;
  return TypeChar(b);
}

// ---------------------------------------------------------------------------
// Caret steps and the selection
// ---------------------------------------------------------------------------

void TLKRichText::GoBack(const char*& P) const {
  if (P > Text.data()) --P;
}

bool TLKRichText::GoBackIdx(Integer& Index) const {
  // false means the caret was already at the start.
  if (Index <= 0) return false;
  --Index;
  return true;
}

void TLKRichText::GoForwardIdx(Integer& Index) const {
  if (Index < Length()) ++Index;
}

void TLKRichText::GoWordBackIdx(Integer& Index) const {
  if (Text.empty()) {
    Index = 0;
    return;
  }
  Index = std::clamp(Index, 0, Length());
  // The steps are: back one, back over blanks (not below index 1), back over the word, then
  // forward off a blank. In "ab cd", index 4 goes to 3, the start of "cd". The result is clamped
  // to Length() - 1.
  if (Index > 0) --Index;
  while (Index > 1 && U(Text[static_cast<std::size_t>(Index)]) < 33) --Index;
  while (Index > 0 && U(Text[static_cast<std::size_t>(Index)]) > 32) --Index;
  if (U(Text[static_cast<std::size_t>(Index)]) <= 32) ++Index;
  Index = std::clamp(Index, 0, Length() - 1);
}

void TLKRichText::GoWordForwardIdx(Integer& Index) const {
  if (Text.empty()) {
    Index = 0;
    return;
  }
  // The steps are: forward one, over blanks, then over the word, which ends after the next word.
  // In "ab cd", index 0 goes to 2. The result never reaches Length().
  Index = std::clamp(Index + 1, 0, Length());
  while (Index < Length() && U(Text[static_cast<std::size_t>(Index)]) < 33) ++Index;
  while (Index < Length() && U(Text[static_cast<std::size_t>(Index)]) > 32) ++Index;
  Index = std::clamp(Index, 0, Length() - 1);
}

void TLKRichText::SStop(Integer OldCaret, bool Shift) {
  if (!Shift) {
    ResetSelection();
    return;
  }
  // SelEnd 0 means no selection, so a new one spans the old caret and the caret. Otherwise the end
  // nearer the move follows the caret: SelStart 2 and SelEnd 5, with a Shift+Left from 5 to 4,
  // give SelEnd 4.
  if (SelEnd == 0) {
    SelStart = OldCaret;
    SelEnd = Caret;
  } else if (OldCaret < Caret) {
    if (SelEnd < Caret) SelEnd = Caret;
    else SelStart = Caret;
  } else {
    if (Caret < SelStart) SelStart = Caret;
    else SelEnd = Caret;
  }
  if (SelEnd < SelStart) std::swap(SelStart, SelEnd);
}

void TLKRichText::SelectWordAtCaret() {
  if (Text.empty()) return;
  // s goes back to the word's start and e forward to its end, and the caret lands at the end. A
  // caret between two blanks gives an empty selection.
  Integer s = std::clamp(Caret, 0, Length());
  while (s > 0 && U(Text[static_cast<std::size_t>(s - 1)]) > 32) --s;
  Integer e = s;
  while (e < Length() && U(Text[static_cast<std::size_t>(e)]) > 32) ++e;
  while (e > s && U(Text[static_cast<std::size_t>(e - 1)]) <= 32) --e;
  Caret = e;
  SelStart = s;
  SelEnd = e;
}

// Typing continues the style of the character before the caret; at caret 0 it takes the first
// character's style, by the clamp in CharInfo.
void TLKRichText::StyleFromCaret() { CopyCharInfoTo(Caret - 1, Current); }

// ---------------------------------------------------------------------------
// Style commands
// ---------------------------------------------------------------------------

template <typename F>
Integer TLKRichText::ApplyToSelection(F&& Change) {
  // Each selected character's record is copied, changed and saved again, so it shares an equal
  // record or gets a new one. Current is changed as well. The result is the first changed index,
  // or Length() when nothing is selected.
  const Integer s = std::clamp(SelStart, 0, Length()), e = std::clamp(SelEnd, 0, Length());
  for (Integer i = s; i < e; ++i) {
    TLKCharInfo r = CharInfo(i);
    Change(r);
    SaveCharInfo(i, r);
  }
  Change(Current);
  return s < e ? s : Length();
}

Integer TLKRichText::SetXFont(const TFont& Font) {
  return ApplyToSelection([&](TLKCharInfo& r) {
    lkcharinfo::SetFontFace(r, Font.GetName());
    lkcharinfo::SetHeight(r, Font.GetHeight());
    lkcharinfo::SetStyles(r, Font.GetStyle());
    lkcharinfo::SetColor(r, Font.GetColor());
  });
}

Integer TLKRichText::SetXBackColor(TColor Color) {
  return ApplyToSelection([&](TLKCharInfo& r) { lkcharinfo::SetBackColor(r, Color); });
}

Integer TLKRichText::ChangeSize(Integer Step) {
  return ApplyToSelection([&](TLKCharInfo& r) {
    // Heights pasted from elsewhere may sit at the ends of the range.
    const Int64 h = lkcharinfo::Height(r);
    // A negative height moves the other way, so its size still grows with Step: -12 with Step 2
    // gives -14, and 12 gives 14. Int64 keeps the sum from overflowing before the clamp, and 0
    // becomes 1.
    Int64 n = std::clamp<Int64>(h < 0 ? h - Step : h + Step, INT32_MIN, INT32_MAX);
    if (n == 0) n = 1;
    lkcharinfo::SetHeight(r, static_cast<Integer>(n));
  });
}

Integer TLKRichText::SwitchFontStyle(TFontStyle Style) {
  // The first selected character decides for the whole selection.
  TFontStyles set = lkcharinfo::Styles(HasSelection() ? CharInfo(SelStart) : Current);
  if (set.Contains(Style)) set.Exclude(Style);
  else set.Include(Style);
  // The whole toggled set is written to every selected character, so bold, italic and the other
  // bits all follow the first character.
  return ApplyToSelection([&](TLKCharInfo& r) { lkcharinfo::SetStyles(r, set); });
}

Integer TLKRichText::InsertAlign(TLKAlignment Align) {
  // The paragraph runs from after the previous line feed to before the next; the line feeds
  // themselves keep their alignment.
  const Integer c = std::clamp(Caret, 0, Length());
  Integer s = c;
  while (s > 0 && Text[static_cast<std::size_t>(s - 1)] != '\n') --s;
  Integer e = c;
  while (e < Length() && Text[static_cast<std::size_t>(e)] != '\n') ++e;
  for (Integer i = s; i < e; ++i) {
    TLKCharInfo r = CharInfo(i);
    lkcharinfo::SetAlign(r, Align);
    SaveCharInfo(i, r);
  }
  lkcharinfo::SetAlign(Current, Align);
  return s < e ? s : Length();
}

// ---------------------------------------------------------------------------
// Clipboard blocks
// ---------------------------------------------------------------------------

std::vector<Byte> TLKRichText::SelectionMemoBlock() const {
  std::vector<Byte> out;
  const Integer s = std::clamp(SelStart, 0, Length()), e = std::clamp(SelEnd, 0, Length());
  if (s >= e) return out;
  const auto n = static_cast<std::size_t>(e - s);
  // The block holds n text bytes, a 0, then n records of 280 bytes. Three characters give 3 + 1 +
  // 840 = 844 bytes, and an empty selection gives an empty block.
  out.reserve(n * (kRecord + 1) + 1);
  out.insert(out.end(), Text.begin() + s, Text.begin() + e);
  out.push_back(0);
  for (Integer i = s; i < e; ++i) {
    const TLKCharInfo r = CharInfo(i);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

std::vector<Byte> TLKRichText::SelectionPlainBlock() const {
  std::vector<Byte> out;
  const Integer s = std::clamp(SelStart, 0, Length()), e = std::clamp(SelEnd, 0, Length());
  for (Integer i = s; i < e; ++i) {
    const Byte b = U(Text[static_cast<std::size_t>(i)]);
    // Each line feed goes out as CR LF, and the block is always 0-terminated, even when empty.
    if (b == 10) out.push_back(13);
    out.push_back(b);
  }
  out.push_back(0);
  return out;
}

Integer TLKRichText::PasteMemoBlock(const std::vector<Byte>& Block) {
  const auto zero = std::find(Block.begin(), Block.end(), Byte{0});
  if (zero == Block.end()) return Length();
  const auto n = static_cast<std::size_t>(zero - Block.begin());
  // A block whose records do not cover its characters is not ours.
  if ((Block.size() - n - 1) / kRecord < n) return Length();
  const Integer first = std::clamp(Caret, 0, Length());
  if (n == 0) return Length();
  // The styles are looked up by their bytes in one table and the characters
  // go in at once, so a block of many distinct styles costs its length, not
  // its length times the styles.
  // Keys point into the records: the list is never moved while it grows
  // (and grows by doubling, so that many small pastes stay linear).
  if (Styles.capacity() < Styles.size() + n) Styles.reserve(std::max(Styles.size() + n, 2 * Styles.capacity()));
  std::unordered_map<std::string_view, Integer> known;
  known.reserve(Styles.size() + n);
  const auto key = [](const Byte* Record) {
    return std::string_view(reinterpret_cast<const char*>(Record) + kFace, kRecord - kFace);
  };
  for (std::size_t i = 0; i < Styles.size(); ++i) known.emplace(key(Styles[i].data()), static_cast<Integer>(i));
  std::vector<Integer> index(n);
  for (std::size_t k = 0; k < n; ++k) {
    const Byte* record = &Block[n + 1 + kRecord * k];
    // The would-be index of a new record goes in with the key. Bytes already known, from Styles or
    // earlier in this block, keep their index. A new key points into Block, which outlives the
    // map.
    const auto [at, added] = known.emplace(key(record), static_cast<Integer>(Styles.size()));
    if (added) {
      TLKCharInfo r{};
      std::memcpy(r.data(), record, kRecord);
      // The count read from the block is dropped; only the pasted characters count.
      lkcharinfo::SetCount(r, 0);
      Styles.push_back(r);
    }
    TLKCharInfo& style = Styles[static_cast<std::size_t>(at->second)];
    lkcharinfo::SetCount(style, lkcharinfo::Count(style) + 1);
    index[k] = at->second;
  }
  Text.insert(static_cast<std::size_t>(first), reinterpret_cast<const char*>(Block.data()), n);
  StyleIndex.insert(StyleIndex.begin() + first, index.begin(), index.end());
  // Typing goes on in the last pasted character's style.
  std::memcpy(Current.data(), &Block[n + 1 + kRecord * (n - 1)], kRecord);
  Caret = first + static_cast<Integer>(n);
  return first;
}

Integer TLKRichText::PastePlainText(const std::string& Utf8) {
  std::string bytes;
  const Integer lacked = LKUtf8ToAnsi(Utf8, bytes);
  // CR bytes are dropped, so CR LF comes back as a single line feed. Each byte goes in at the
  // caret in Current's style; the caller removes any selection first.
  for (char c : bytes)
    if (c != 13) AddChar(c);
  return lacked;
}
