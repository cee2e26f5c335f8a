// Fuzz target for the memo editor's clipboard readers: arbitrary bytes as a
// "LUMERAK TEXTMEMO" block and as plain text, pasted into a memo that is
// then laid out, drawn, resized and edited. Nothing may crash, hang, read
// outside the block or leave a style index that names no record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/view_fuzz_kit.h"
#include "views/lkrichedit.h"

namespace {

void CheckConsistent(const TLKRichText& R) {
  if (R.StyleIndex.size() != R.Text.size()) std::abort();
  for (Integer k : R.StyleIndex)
    if (k < 0 || static_cast<std::size_t>(k) >= R.Styles.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzApplication();
  static TBitmap* surface = new TBitmap(160, 120, pf24bit);
  TLKTextControl c;
  c.GetDefaultFont()->SetName("DejaVu Sans");
  c.GetDefaultFont()->SetHeight(-12);
  c.Rich.Text = "ab\ncd";
  c.Init();
  c.Rich.Caret = 2;

  const std::vector<Byte> block(data, data + size);
  c.Rich.PasteMemoBlock(block);
  CheckConsistent(c.Rich);
  c.Rich.PastePlainText(std::string(block.begin(), block.end()));
  CheckConsistent(c.Rich);

  // Lay the pasted styles out, plain and zoomed, then edit them.
  c.ResetLayout();
  c.PaintTo(surface->GetCanvas(), 0, 0, 160, 120);
  c.Rich.SelStart = 0;
  c.Rich.SelEnd = c.Rich.Length();
  Word key = VK_F1;
  c.KeyDown(key, {ssShift});
  key = VK_F1 + 1;
  c.KeyDown(key, {ssShift});
  key = 'B';
  c.KeyDown(key, {ssCtrl});
  c.Zoom = 1.5;
  c.ResetLayout();
  c.PaintTo(surface->GetCanvas(), 0, 0, 100, 80);
  c.Rich.RemoveUnreferenced();
  CheckConsistent(c.Rich);
  return 0;
}
