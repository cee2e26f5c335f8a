// Printing, step by step: every keyword of the print-preview settings reaches
// its own field, the stored form carries every field, the log file is not
// left open, and the device rectangle takes each axis from its own
// resolution.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkioglobals.h"
#include "io/lkprintparams.h"
#include "io/lumerakio.h"
#include "platform/graphics.h"
#include "platform/printers.h"
#include "tests/io/io_kit.h"

namespace print_steps_test {

// The box of the pixels that are not white (Right and Bottom exclusive).
TRect InkBox(TBitmap& Page) {
  TRect box{Page.GetWidth(), Page.GetHeight(), 0, 0};
  for (Integer y = 0; y < Page.GetHeight(); ++y)
    for (Integer x = 0; x < Page.GetWidth(); ++x)
      if (Page.ScanLine(y)[3 * x] != 255) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1);
        box.Bottom = std::max(box.Bottom, y + 1);
      }
  return box;
}

// A white 24-bit page.
std::unique_ptr<TBitmap> WhitePage(Integer W, Integer H) {
  auto page = std::make_unique<TBitmap>(W, H, pf24bit);
  for (Integer y = 0; y < H; ++y) std::memset(page->ScanLine(y), 0xFF, page->RowBytes());
  return page;
}

// The component's picture: W x H black pixels.
void BlackPicture(TLumerakIO& IO, Integer W, Integer H) {
  IO.GetLKBitmap()->Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) std::memset(IO.GetLKBitmap()->GetScanLine(y), 0, size_t(W) * 3);
}

// Every field set through its keyword to a value no other field has, read
// back by field and by keyword.
TEST(PrintSteps, EveryKeywordReachesItsOwnField) {
  struct Row {
    const char* Keyword;
    const char* Value;
    double TIOPrintPreviewParams::*Field;
  };
  const Row rows[] = {
      {"MARGINTOP", "0.125", &TIOPrintPreviewParams::MarginTop},
      {"MARGINLEFT", "0.25", &TIOPrintPreviewParams::MarginLeft},
      {"MARGINRIGHT", "0.375", &TIOPrintPreviewParams::MarginRight},
      {"MARGINBOTTOM", "0.5", &TIOPrintPreviewParams::MarginBottom},
      {"WIDTH", "6.75", &TIOPrintPreviewParams::Width},
      {"HEIGHT", "4.5", &TIOPrintPreviewParams::Height},
      {"GAMMA", "2.25", &TIOPrintPreviewParams::Gamma},
  };
  TIOPrintPreviewParams p;
  for (const Row& r : rows) p.SetProperty(r.Keyword, r.Value);
  p.SetProperty("POSITION", "7");
  p.SetProperty("SIZE", "2");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Keyword);
    EXPECT_EQ(p.*r.Field, std::stod(r.Value));
    EXPECT_EQ(p.GetProperty(r.Keyword), r.Value);
  }
  EXPECT_EQ(p.Position, ppBottom);
  EXPECT_EQ(p.GetProperty("POSITION"), "7");
  EXPECT_EQ(p.Size, psStretchToPage);
  EXPECT_EQ(p.GetProperty("SIZE"), "2");
  // A position outside the grid, on either side, is the first one.
  for (const char* outside : {"9", "-1", "200"}) {
    p.SetProperty("POSITION", "4");
    p.SetProperty("POSITION", outside);
    EXPECT_EQ(p.Position, ppTopLeft) << outside;
  }
}

// The stored form keeps every field, none of them at its default, and a
// block too short or missing is refused with the fields kept.
TEST(PrintSteps, TheStoredFormCarriesEveryField) {
  TIOPrintPreviewParams a;
  a.MarginTop = 0.1;
  a.MarginLeft = 0.2;
  a.MarginRight = 0.3;
  a.MarginBottom = 0.4;
  a.Position = ppRight;
  a.Size = psSpecifiedSize;
  a.Width = 5.5;
  a.Height = 3.25;
  a.Gamma = 1.8;
  TMemoryStream s;
  a.SaveToStream(&s);
  ASSERT_EQ(s.Size(), TIOPrintPreviewParams::StreamSize);
  const Byte* form = static_cast<const Byte*>(s.GetMemory());
  TIOPrintPreviewParams b;
  ASSERT_TRUE(b.LoadFromBytes(form, size_t(s.Size())));
  EXPECT_EQ(b.MarginTop, 0.1);
  EXPECT_EQ(b.MarginLeft, 0.2);
  EXPECT_EQ(b.MarginRight, 0.3);
  EXPECT_EQ(b.MarginBottom, 0.4);
  EXPECT_EQ(b.Position, ppRight);
  EXPECT_EQ(b.Size, psSpecifiedSize);
  EXPECT_EQ(b.Width, 5.5);
  EXPECT_EQ(b.Height, 3.25);
  EXPECT_EQ(b.Gamma, 1.8);

  TIOPrintPreviewParams c;
  EXPECT_FALSE(c.LoadFromBytes(nullptr, size_t(TIOPrintPreviewParams::StreamSize)));
  EXPECT_FALSE(c.LoadFromBytes(form, size_t(TIOPrintPreviewParams::StreamSize - 1)));
  EXPECT_EQ(c.MarginTop, 1.0);
  EXPECT_EQ(c.Height, -1.0);
}

// Naming the log file again and again holds no file open.
TEST(PrintSteps, SettingTheLogFileLeavesNoFileOpen) {
  iokit::TempDir dir;
  const String name = dir.File("print.log");
  auto open = [] {
    Integer n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
      (void)e;
      ++n;
    }
    return n;
  };
  LKSetPrintLogFile(name);
  const Integer before = open();
  for (int i = 0; i < 20; ++i) LKSetPrintLogFile(name);
  EXPECT_EQ(open(), before);
  LKSetPrintLogFile("");
}

// A canvas of 20 dpi across and 10 dpi down: the place and the size in
// inches become pixels by each axis's own resolution.
TEST(PrintSteps, TheDeviceRectangleTakesEachAxisFromItsOwnResolution) {
  TLumerakIO io;
  BlackPicture(io, 40, 40);
  auto page = WhitePage(200, 200);
  io.PrintImagePosEx(page->GetCanvas(), 20, 10, 1.5, 3, 4, 2, 1);
  const TRect box = InkBox(*page);
  EXPECT_EQ(box.Left, 30);
  EXPECT_EQ(box.Top, 30);
  EXPECT_EQ(box.Right, 30 + 80);
  EXPECT_EQ(box.Bottom, 30 + 20);
}

// Inches become device pixels truncated toward zero; what no device holds
// (past a billion pixels either way, or not a number) is held at the ends.
TEST(PrintSteps, DevicePixelsAreTruncatedAndHeldAtTheEnds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double Dpi, Inches;
    Integer Pixels;
  } rows[] = {{300, 1.999, 599}, {300, -1.999, -599}, {1e6, 1e6, 1000000000},
              {1e6, -1e6, -1000000000}, {nan, 1, 0}, {300, nan, 0}};
  for (const auto& r : rows) EXPECT_EQ(LKPrintDevicePixels(r.Dpi, r.Inches), r.Pixels) << r.Dpi << " x " << r.Inches;
}

// At its own size a picture prints by its resolution, axis by axis; a
// resolution of 1 or less is the canvas's of the same axis (20 dpi across,
// 10 down). With a view attached, the view's resolution is the picture's,
// whatever the parameters say.
TEST(PrintSteps, NormalSizeTakesEachAxisResolutionOrTheCanvass) {
  const struct {
    Integer DpiX, DpiY;
    Integer Width, Height;  // printed, in pixels
  } rows[] = {
      {2, 1, 400, 20},  // 40 px / 2 dpi = 20 in; 20 px at the canvas's 10 dpi = 2 in
      {1, 2, 40, 100},  // 40 px at the canvas's 20 dpi = 2 in; 20 px / 2 dpi = 10 in
  };
  for (const bool viewed : {false, true})
    for (const auto& r : rows) {
      SCOPED_TRACE(std::to_string(r.DpiX) + " x " + std::to_string(r.DpiY) + (viewed ? " on the view" : ""));
      iokit::StubView view(40, 20);
      TLumerakIO io;
      if (viewed) {
        io.SetAttachedLumerak(&view);
        view.DpiX = r.DpiX;
        view.DpiY = r.DpiY;
      }
      BlackPicture(io, 40, 20);
      io.GetIOParams()->DPIX = viewed ? 4 : r.DpiX;
      io.GetIOParams()->DPIY = viewed ? 4 : r.DpiY;
      auto page = WhitePage(500, 120);
      io.PrintImageEx(page->GetCanvas(), 20, 10, 25, 12, 0, 0, 0, 0, lkvpTOP, lkhpLEFT, lksNORMAL, 0, 0, 1);
      io.SetAttachedLumerak(nullptr);
      ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
      const TRect box = InkBox(*page);
      EXPECT_EQ(box.Left, 0);
      EXPECT_EQ(box.Top, 0);
      EXPECT_EQ(box.Right, r.Width);
      EXPECT_EQ(box.Bottom, r.Height);
    }
}

// Margins that differ on every side: the room left is the page less the
// two margins of each axis, and the picture is placed inside it (a 10 x 8
// inch page at 10 dpi, margins left 1, top 0.5, right 2, bottom 1.5).
TEST(PrintSteps, FourDifferentMarginsBoundTheRoom) {
  const struct {
    const char* Name;
    TLKSize Size;
    TLKHorizontalPos H;
    TLKVerticalPos V;
    TRect Box;  // in pixels, Right and Bottom exclusive
  } rows[] = {
      {"stretched", lksFITTOPAGESTRETCH, lkhpLEFT, lkvpTOP, {10, 5, 80, 65}},
      {"2 x 1 at the bottom right", lksSPECIFIEDSIZE, lkhpRIGHT, lkvpBOTTOM, {60, 55, 80, 65}},
      {"2 x 1 in the centre", lksSPECIFIEDSIZE, lkhpCENTER, lkvpCENTER, {35, 30, 55, 40}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TLumerakIO io;
    BlackPicture(io, 20, 20);
    auto page = WhitePage(100, 80);
    io.PrintImageEx(page->GetCanvas(), 10, 10, 10, 8, 1, 0.5, 2, 1.5, r.V, r.H, r.Size, 2, 1, 1);
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    const TRect box = InkBox(*page);
    EXPECT_EQ(box.Left, r.Box.Left);
    EXPECT_EQ(box.Top, r.Box.Top);
    EXPECT_EQ(box.Right, r.Box.Right);
    EXPECT_EQ(box.Bottom, r.Box.Bottom);
  }
}

// The room on the page at its edges (an 8.5 x 11 inch page): any one
// margin below zero, or margins that leave nothing across or down, are
// refused and logged; half an inch of room is enough. A specified size of
// zero is refused.
TEST(PrintSteps, TheRoomOnThePageIsCheckedAtItsEdges) {
  const double endless = std::numeric_limits<double>::infinity();
  const struct {
    const char* Name;
    double Left, Top, Right, Bottom;
    double W, H;  // specified size
    bool Refused;
  } rows[] = {
      {"left below zero", -0.5, 1, 1, 1, 1, 1, true},
      {"top below zero", 1, -0.5, 1, 1, 1, 1, true},
      {"right below zero", 1, 1, -0.5, 1, 1, 1, true},
      {"bottom below zero", 1, 1, 1, -0.5, 1, 1, true},
      {"no room across", 4, 1, 4.5, 1, 0.25, 0.25, true},
      {"no room down", 1, 5, 1, 6, 0.25, 0.25, true},
      {"half an inch across", 4, 1, 4, 1, 0.25, 0.25, false},
      {"half an inch down", 1, 5, 1, 5.5, 0.25, 0.25, false},
      {"a width of zero", 1, 1, 1, 1, 0, 1, true},
      {"an endless width", 1, 1, 1, 1, endless, 1, true},
      {"an endless height", 1, 1, 1, 1, 1, endless, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    iokit::TempDir dir;
    LKSetPrintLogFile(dir.File("print.log"));
    TLumerakIO io;
    BlackPicture(io, 10, 10);
    auto page = WhitePage(170, 220);
    io.PrintImageEx(page->GetCanvas(), 20, 20, 8.5, 11, r.Left, r.Top, r.Right, r.Bottom, lkvpTOP, lkhpLEFT,
                    lksSPECIFIEDSIZE, r.W, r.H, 1);
    LKSetPrintLogFile("");
    EXPECT_EQ(io.GetAborted(), r.Refused) << io.GetAbortReason();
    EXPECT_EQ(InkBox(*page).Right > 0, !r.Refused);
    EXPECT_EQ(iokit::ReadAll(dir.File("print.log")).find("PrintImageEx: refused") != String::npos, r.Refused);
  }
  // A page endless in one direction only is refused too.
  for (const auto& [PageW, PageH] : {std::pair{endless, 11.0}, std::pair{8.5, endless}}) {
    TLumerakIO io;
    BlackPicture(io, 10, 10);
    auto page = WhitePage(170, 220);
    io.PrintImageEx(page->GetCanvas(), 20, 20, PageW, PageH, 1, 1, 1, 1, lkvpTOP, lkhpLEFT, lksSPECIFIEDSIZE, 1, 1, 1);
    EXPECT_TRUE(io.GetAborted()) << PageW << " x " << PageH;
  }
}

// A box too small for a page leaves a white preview of one pixel, whatever
// the target held before.
TEST(PrintSteps, TooSmallABoxWhitensWhatTheTargetHeld) {
  TPrinter printer;
  printer.SetOutputFileName("/dev/null");
  TLumerakIO io;
  BlackPicture(io, 10, 10);
  TBitmap preview(1, 1, pf24bit);
  std::memset(preview.ScanLine(0), 0, 3);
  io.PreviewPrintImage(&preview, 5, 5, &printer, 1, 1, 1, 1, lkvpCENTER, lkhpCENTER, lksFITTOPAGE, 0, 0, 1);
  ASSERT_EQ(preview.GetWidth(), 1);
  ASSERT_EQ(preview.GetHeight(), 1);
  for (Integer c = 0; c < 3; ++c) EXPECT_EQ(preview.ScanLine(0)[c], 255) << c;
}

// The blank preview's bounds: a page with no width or height, or a box
// of 5 pixels or less on either side, gives one white pixel; a page of one
// pixel on a side or a box of 6 is still previewed. (A tall page, 100 x
// 300 mm at 100 dpi, is 394 x 1181 pixels; at 1 dpi a 10 mm side is 0
// pixels and a 30 mm side 1; a side below a pixel in the preview keeps
// one.) The target comes in larger than one pixel, black, with a clear
// black brush: what it held goes all the same. The picture is white.
TEST(PrintSteps, ThePreviewIsBlankOnlyForAnEmptyPageOrTooSmallABox) {
  const struct {
    double PaperW, PaperH;  // millimetres
    Integer Dpi;
    Integer MaxW, MaxH;
    Integer W, H;  // the preview's size
  } rows[] = {
      {100, 300, 100, 6, 400, 1, 3},   {300, 100, 100, 400, 6, 3, 1},  {100, 300, 100, 5, 400, 1, 1},
      {300, 100, 100, 400, 5, 1, 1},   {10, 300, 1, 400, 400, 1, 1},   {300, 10, 1, 400, 400, 1, 1},
      {30, 300, 1, 400, 400, 32, 395}, {300, 30, 1, 400, 400, 395, 32}, {10, 300, 100, 400, 20, 1, 14},
      {300, 10, 100, 20, 400, 14, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.PaperW) + " x " + std::to_string(r.PaperH) + " mm at " + std::to_string(r.Dpi) +
                 " dpi in " + std::to_string(r.MaxW) + " x " + std::to_string(r.MaxH));
    TPrinter printer;
    printer.SetOutputFileName("/dev/null");
    printer.SetResolution(r.Dpi);
    printer.SetPaperSizeMM(r.PaperW, r.PaperH);
    TLumerakIO io;
    io.GetLKBitmap()->Allocate(2, 2, lk24RGB);
    io.GetLKBitmap()->Fill(255);
    TBitmap preview(30, 20, pf24bit);
    for (Integer y = 0; y < 20; ++y) std::memset(preview.ScanLine(y), 0, preview.RowBytes());
    preview.GetCanvas()->GetBrush()->SetColor(clBlack);
    preview.GetCanvas()->GetBrush()->SetStyle(bsClear);
    io.PreviewPrintImage(&preview, r.MaxW, r.MaxH, &printer, 0.25, 0.25, 0.25, 0.25, lkvpTOP, lkhpLEFT, lksNORMAL, 0, 0,
                         1);
    EXPECT_EQ(preview.GetWidth(), r.W);
    EXPECT_EQ(preview.GetHeight(), r.H);
    if (preview.GetWidth() != r.W || preview.GetHeight() != r.H) continue;
    EXPECT_EQ(preview.GetPixelFormat(), pf24bit);
    // White where neither the picture nor the margins' frame lies.
    std::vector<TPoint> white;
    if (r.W == 1 && r.H == 1) white = {TPoint{0, 0}};
    if (r.W > 2 && r.H > 2) white = {TPoint{r.W / 2, r.H / 2}, TPoint{r.W - 2, r.H - 2}};
    for (const TPoint p : white)
      for (Integer c = 0; c < 3; ++c) EXPECT_EQ(preview.ScanLine(p.Y)[3 * p.X + c], 255) << p.X << ", " << p.Y;
  }
}

// No target: nothing is drawn. No printer: the process's printer's page.
TEST(PrintSteps, ThePreviewWithoutATargetOrAPrinter) {
  TLumerakIO io;
  BlackPicture(io, 100, 100);
  io.PreviewPrintImage(nullptr, 400, 225, nullptr, 1, 1, 1, 1, lkvpCENTER, lkhpCENTER, lksFITTOPAGE, 0, 0, 1);
  TPrinter* global = ResetPrinterObject();
  global->SetOutputFileName("/dev/null");
  global->SetResolution(100);
  global->SetPaperSizeMM(215.9, 279.4);
  TBitmap preview;
  io.PreviewPrintImage(&preview, 400, 225, nullptr, 1, 1, 1, 1, lkvpCENTER, lkhpCENTER, lksFITTOPAGE, 0, 0, 1);
  ResetPrinterObject();
  EXPECT_EQ(preview.GetWidth(), 170);
  EXPECT_EQ(preview.GetHeight(), 220);
  EXPECT_EQ(preview.ScanLine(110)[3 * 85], 0);
}

// The page scaled into the box by whichever side limits it, on a target
// whitened all over whatever it held; at one dot per inch the picture is
// still printed, below it the page stays blank. (A Letter page at 100 dpi:
// 850 x 1100 pixels.)
TEST(PrintSteps, ThePreviewFitsTheLimitingSideAndIsWhitenedWhole) {
  const struct {
    Integer MaxW, MaxH;
    Integer W, H;  // the preview's size
    TPoint Ink;    // a pixel inside the picture; (-1, -1): a blank page
  } rows[] = {
      {400, 225, 170, 220, {85, 110}},  // f = 220 / 1100: 20 dpi
      {18, 400, 13, 16, {6, 7}},        // f = 13 / 850: 1 dpi
      {10, 400, 5, 6, {-1, -1}},        // f = 5 / 850: 0 dpi
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.MaxW) + " x " + std::to_string(r.MaxH));
    TPrinter printer;
    printer.SetOutputFileName("/dev/null");
    printer.SetResolution(100);
    printer.SetPaperSizeMM(215.9, 279.4);
    TLumerakIO io;
    BlackPicture(io, 1000, 500);
    TBitmap preview(r.W, r.H, pf24bit);
    for (Integer y = 0; y < r.H; ++y) std::memset(preview.ScanLine(y), 0, preview.RowBytes());
    io.PreviewPrintImage(&preview, r.MaxW, r.MaxH, &printer, 1, 1, 1, 1, lkvpCENTER, lkhpCENTER, lksFITTOPAGE, 0, 0,
                         1);
    ASSERT_EQ(preview.GetWidth(), r.W);
    ASSERT_EQ(preview.GetHeight(), r.H);
    for (const TPoint corner : {TPoint{0, 0}, TPoint{r.W - 1, 0}, TPoint{0, r.H - 1}})
      EXPECT_EQ(preview.ScanLine(corner.Y)[3 * corner.X], 255) << corner.X << ", " << corner.Y;
    if (r.Ink.X < 0)
      EXPECT_EQ(InkBox(preview).Right, 0);
    else
      EXPECT_EQ(preview.ScanLine(r.Ink.Y)[3 * r.Ink.X], 0);
  }
}

// The dashed frame runs along the four margins, each at its own distance,
// and inverts what lies below: over a picture stretched to the margins its
// dashes are white. (A Letter page previewed at 20 dpi, 170 x 220 pixels;
// margins left 1, top 0.5, right 2, bottom 1.5 inches.)
TEST(PrintSteps, TheFrameRunsAlongEachMarginInvertingThePage) {
  TPrinter printer;
  printer.SetOutputFileName("/dev/null");
  printer.SetResolution(100);
  printer.SetPaperSizeMM(215.9, 279.4);
  TLumerakIO io;
  BlackPicture(io, 100, 100);
  TBitmap preview;
  io.PreviewPrintImage(&preview, 400, 225, &printer, 1, 0.5, 2, 1.5, lkvpTOP, lkhpLEFT, lksFITTOPAGESTRETCH, 0, 0,
                       1);
  ASSERT_EQ(preview.GetWidth(), 170);
  ASSERT_EQ(preview.GetHeight(), 220);
  auto at = [&](Integer x, Integer y) { return preview.ScanLine(y)[3 * x]; };
  // Lines along which the dashes change the colour: the columns (rows) in
  // which both black and white meet over the inside of the frame.
  std::vector<Integer> columns, rows;
  for (Integer x = 0; x < 170; ++x) {
    bool black = false, white = false;
    for (Integer y = 40; y < 160; ++y) (at(x, y) == 0 ? black : white) = true;
    if (black && white) columns.push_back(x);
  }
  for (Integer y = 0; y < 220; ++y) {
    bool black = false, white = false;
    for (Integer x = 40; x < 110; ++x) (at(x, y) == 0 ? black : white) = true;
    if (black && white) rows.push_back(y);
  }
  ASSERT_EQ(columns.size(), 2u);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(columns[0], 20);
  EXPECT_NEAR(columns[1], 130, 1);
  EXPECT_EQ(rows[0], 10);
  EXPECT_NEAR(rows[1], 190, 1);
  // Over the black picture the dashes are white.
  Integer white = 0;
  for (Integer x = 25; x < 110; ++x) white += at(x, 10) == 255;
  EXPECT_GT(white, 10);
  // The canvas is left drawing as it usually does.
  EXPECT_EQ(preview.GetCanvas()->GetPen()->GetMode(), pmCopy);
  EXPECT_EQ(preview.GetCanvas()->GetPen()->GetStyle(), psSolid);
  EXPECT_EQ(preview.GetCanvas()->GetBrush()->GetStyle(), bsSolid);
}

// A print form that records what it was given and closes with Answer.
struct FakePrintForm : TLKPrintForm {
  TMsgLanguage Language = msSystem;
  bool Answer = true;
  bool* Shown = nullptr;
  void SetLanguage(TMsgLanguage L) override { Language = L; }
  TObject* FormObject() override { return this; }
  bool ShowModal() override {
    *Shown = true;
    return Answer;
  }
};

// The dialog opens for a picture larger than one pixel in either direction
// and for the two kinds of form only; the form gets the component's
// settings, the preview event sees it before it shows, and its answer is
// the result. The printer is set back to its defaults first, when asked.
TEST(PrintSteps, ThePrintDialogGetsTheComponentsSettings) {
  struct Made {
    bool Asked = false, Shown = false;
    TLKDialogType Type = lkdtDialog;
    FakePrintForm* Form = nullptr;
    TMsgLanguage Language = msSystem;
    TLKDialogsMeasureUnit Unit = lkduInches;
    String Task, Caption;
    TIOPrintPreviewParams* Params = nullptr;
    TFont* Font = nullptr;
    bool Annotations = false;
  } made;
  bool answer = true;
  LKSetPrintForms([&](TLKDialogType Type, TComponent*) -> std::unique_ptr<TLKPrintForm> {
    made.Asked = true;
    made.Type = Type;
    auto f = std::make_unique<FakePrintForm>();
    f->Shown = &made.Shown;
    f->Answer = answer;
    made.Form = f.get();
    return f;
  });
  const struct {
    Integer W, H;
    TLKDialogType Type;
    bool Answer;
    bool Opens;
  } rows[] = {
      {1, 1, lkdtDialog, true, false}, {2, 1, lkdtDialog, true, true}, {1, 2, lkdtMaxi, false, true},
      {3, 3, TLKDialogType(2), true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.W) + " x " + std::to_string(r.H) + ", form " + std::to_string(int(r.Type)));
    made = Made{};
    answer = r.Answer;
    TLumerakIO io;
    BlackPicture(io, r.W, r.H);
    io.SetMsgLanguage(msGerman);
    io.SetDialogsMeasureUnit(lkduCm);
    TObject* previewed = nullptr;
    io.OnIOPreview = [&](TObject* Sender, TObject* Form) {
      EXPECT_EQ(Sender, &io);
      EXPECT_FALSE(made.Shown);
      previewed = Form;
      // What the form was given, read while it lives.
      made.Language = made.Form->Language;
      made.Unit = made.Form->MeasureUnit;
      made.Task = made.Form->TaskName;
      made.Caption = made.Form->Caption;
      made.Params = made.Form->Params;
      made.Font = made.Form->Font;
      made.Annotations = made.Form->PrintAnnotations;
      EXPECT_EQ(made.Form->IO, &io);
    };
    const bool result = io.DoPrintPreviewDialog(r.Type, "the job", true, "Print it");
    EXPECT_EQ(made.Shown, r.Opens);
    EXPECT_EQ(result, r.Opens && r.Answer);
    if (!r.Opens) continue;
    EXPECT_EQ(made.Type, r.Type);
    EXPECT_NE(previewed, nullptr);
    EXPECT_EQ(made.Language, msGerman);
    EXPECT_EQ(made.Unit, lkduCm);
    EXPECT_EQ(made.Task, "the job");
    EXPECT_EQ(made.Caption, "Print it");
    EXPECT_EQ(made.Params, io.GetPrintPreviewParams());
    EXPECT_EQ(made.Font, io.GetPreviewFont());
    EXPECT_NE(made.Font, nullptr);
    EXPECT_TRUE(made.Annotations);
  }
  // The printer's settings go back to its defaults before the form opens,
  // unless the component is told to keep them.
  for (const bool reset : {true, false}) {
    SCOPED_TRACE(reset);
    Printer()->ResetToDefaults();
    const Integer usual = Printer()->GetResolution();
    Printer()->SetResolution(usual + 17);
    TLumerakIO io;
    BlackPicture(io, 4, 4);
    io.SetAutoResetPrinter(reset);
    io.DoPrintPreviewDialog(lkdtDialog, "job", false, "Print");
    EXPECT_EQ(Printer()->GetResolution(), reset ? usual : usual + 17);
    Printer()->ResetToDefaults();
  }
  // No form to open: a maker that makes none, or no maker at all. No
  // picture to print: no form either.
  LKSetPrintForms([](TLKDialogType, TComponent*) -> std::unique_ptr<TLKPrintForm> { return nullptr; });
  TLumerakIO io;
  BlackPicture(io, 4, 4);
  EXPECT_FALSE(io.DoPrintPreviewDialog(lkdtDialog, "job", false, "Print"));
  TLumerakIO bare;
  bare.SetLKBitmap(nullptr);
  EXPECT_FALSE(bare.DoPrintPreviewDialog(lkdtDialog, "job", false, "Print"));
  LKSetPrintForms(nullptr);
  EXPECT_FALSE(io.DoPrintPreviewDialog(lkdtMaxi, "job", false, "Print"));
}

// Only an image control's picture is brought to 24 bits for printing: a
// class-library bitmap handed over as such keeps its 8 bits.
TEST(PrintSteps, AHandedOverBitmapKeepsItsPixelFormat) {
  TBitmap bmp(40, 20, pf8bit);
  for (Integer y = 0; y < 20; ++y) std::memset(bmp.ScanLine(y), 0, bmp.RowBytes());
  TLumerakIO io;
  io.SetBitmap(&bmp);
  auto page = WhitePage(200, 200);
  io.PrintImageEx(page->GetCanvas(), 20, 20, 10, 10, 1, 1, 1, 1, lkvpTOP, lkhpLEFT, lksNORMAL, 0, 0, 1);
  EXPECT_EQ(bmp.GetPixelFormat(), pf8bit);
}

// The print log holds every step of a print, in order, each on a line of
// its own after the date and time.
TEST(PrintSteps, TheLogHoldsEveryStepInOrder) {
  iokit::TempDir dir;
  const String name = dir.File("print.log");
  LKSetPrintLogFile(name);
  TLumerakIO io;
  BlackPicture(io, 10, 10);
  auto page = WhitePage(100, 100);
  io.PrintImage(page->GetCanvas(), 0.1, 0.1, 0.1, 0.1, lkvpTOP, lkhpLEFT, lksNORMAL, 0, 0, 1);
  LKSetPrintLogFile("");
  const String text = iokit::ReadAll(name);
  size_t at = 0;
  for (const char* step :
       {"TLumerakIO.PrintImage: begin", "TLumerakIO.PrintImageEx: begin", "TLumerakIO.PrintImageEx: setting page sizes",
        "TLumerakIO.PrintImagePosEx: begin", "TLumerakIO.PrintImagePosEx: calling RenderToCanvas",
        "TLumerakIO.PrintImagePosEx: end", "TLumerakIO.PrintImageEx: end", "TLumerakIO.PrintImage: end"}) {
    const size_t found = text.find(String(" : ") + step, at);
    ASSERT_NE(found, String::npos) << step << " after " << at << " in\n" << text;
    at = found + 1;
  }
}

}  // namespace print_steps_test
