// The processing preview dialog driven through the processing component, as
// the "Color Adjust ..." and "Effects ..." menu items open it.
#include "dialogs/lkpreviewsform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QTabBar>
#include <QToolButton>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include "dialogs/lkhistogrambox.h"
#include "dialogs/lkhsvbox.h"
#include "dialogs/lkrulerbox.h"
#include "platform/testhooks.h"
#include "processing/lkfft.h"
#include "processing/lkrotate.h"
#include "processing/lktone.h"
#include "core/lkprocutils.h"
#include "processing/lumerakproc.h"
#include "views/lumerakview.h"
#include "common/scratch_kit.h"

namespace {

TRGB Gradient(Integer x, Integer y) { return CreateRGB(Byte(x * 3), Byte(y * 5), Byte(100 + (x + y) % 50)); }

std::vector<TRGB> Pixels(TLKBitmap* b) {
  std::vector<TRGB> v;
  for (Integer y = 0; y < b->GetHeight(); ++y)
    for (Integer x = 0; x < b->GetWidth(); ++x) v.push_back(b->GetPixels_lk24RGB(x, y));
  return v;
}

/// A picture of 80 x 50 on a processing component whose dialog is the
/// preview dialog; Run opens it with a page set and a script.
class Previews : public ::testing::Test {
 protected:
  TLKBitmap Bitmap;
  TLumerakProc Proc;
  TfPreviews* Dialog = nullptr;

  void SetUp() override {
    Bitmap.Allocate(80, 50, lk24RGB);
    for (Integer y = 0; y < 50; ++y)
      for (Integer x = 0; x < 80; ++x) Bitmap.SetPixels_lk24RGB(x, y, Gradient(x, y));
    Proc.SetAttachedLKBitmap(&Bitmap);
    Proc.SetPreviewDialogFactory([this](TLumerakProc*) {
      auto d = std::make_unique<TfPreviews>();
      Dialog = d.get();
      return d;
    });
  }
  void TearDown() override { TestHooks::Reset(); }

  bool Run(TPreviewEffects Pages, std::function<void(TfPreviews&)> Script) {
    TestHooks::PushModalStep([&](TCustomForm*) { Script(*Dialog); });
    return Proc.DoPreviews(Pages);
  }
};

TEST_F(Previews, MenuPageSetsShowTheirPagesAndOpenOnTheFirst) {
  struct TRow {
    const char* Name;
    TPreviewEffects Pages;
    std::vector<TLKPreviewPage> Shown;
  };
  const TRow rows[] = {
      {"Color Adjust", LKColorAdjustPages(),
       {ppContrast, ppHSL, ppRGB, ppHSV, ppEqualization, ppFFT, ppGamma, ppSharpen}},
      {"Effects", LKEffectsPages(), {ppUserFilter, ppBumpMap, ppLens, ppWave, ppMorph, ppRotate}},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    std::vector<TLKPreviewPage> shown;
    TLKPreviewPage active{};
    Run(r.Pages, [&](TfPreviews& d) {
      for (Integer p = ppContrast; p <= ppSharpen; ++p)
        if (d.Pages[p]->GetTabVisible()) shown.push_back(TLKPreviewPage(p));
      active = d.ActivePage();
      // Every shown page makes a copy and applies without failing.
      for (TLKPreviewPage p : shown) EXPECT_TRUE(d.SelectPage(p));
    });
    EXPECT_EQ(shown, r.Shown);
    EXPECT_EQ(active, r.Shown[0]);
  }
}

// A dialog shown again with another page set opens on that set's first
// page, not on the page it showed last nor on one that now has no tab.
TEST_F(Previews, ShownAgainOpensOnTheFirstPageOfItsNewSet) {
  TfPreviews d;
  TIPDialogParams params;
  d.GetBitmap()->Allocate(20, 10, lk24RGB);
  const struct {
    TPreviewEffects Pages;
    TLKPreviewPage First;
  } shows[] = {{{peGamma}, ppGamma}, {{peHSV, peGamma}, ppHSV}, {{peContrast, peSharpen}, ppContrast}};
  for (const auto& s : shows) {
    SCOPED_TRACE(s.First);
    d.SetPages(s.Pages, &params);
    TLKPreviewPage active{};
    TestHooks::PushModalStep([&](TCustomForm*) { active = d.ActivePage(); });
    d.ShowModal();
    EXPECT_EQ(active, s.First);
  }
}

TEST_F(Previews, SliderStepPreviewsOnTheScreenSizeCopyOnly) {
  const std::vector<TRGB> before = Pixels(&Bitmap);
  Run({peContrast}, [&](TfPreviews& d) {
    d.chkLockPreview->SetChecked(true);
    TLKBitmap* result = d.GetResult();
    // The copy is the shown part of the source at the size it is shown.
    EXPECT_LE(result->GetWidth(), d.Lumerak1->GetWidth());
    EXPECT_LE(result->GetHeight(), d.Lumerak1->GetHeight());
    const std::vector<TRGB> copy = Pixels(result);
    d.TrackBar12->SetPosition(60);  // brightness
    EXPECT_EQ(d.Edit21->GetText(), "60");
    const std::vector<TRGB> bright = Pixels(result);
    EXPECT_NE(bright, copy);
    EXPECT_GT(bright[0].r + bright[0].g + bright[0].b, copy[0].r + copy[0].g + copy[0].b);
    // Each step starts again from the copy, not from the last preview.
    d.TrackBar12->SetPosition(0);
    EXPECT_EQ(Pixels(result), copy);
    EXPECT_EQ(Pixels(d.GetBitmap()), before) << "the source is untouched";
    // Without Lock Preview a change waits for the Preview button.
    d.chkLockPreview->SetChecked(false);
    EXPECT_TRUE(d.Button3->GetVisible());
    d.TrackBar12->SetPosition(60);
    EXPECT_EQ(Pixels(result), copy);
    d.Button3->Click();
    EXPECT_EQ(Pixels(result), bright);
    // Locking again previews the waiting change at once, and Preview is
    // offered no more.
    EXPECT_TRUE(d.Button3->GetEnabled());
    d.TrackBar12->SetPosition(0);
    EXPECT_EQ(Pixels(result), bright);
    d.chkLockPreview->SetChecked(true);
    EXPECT_EQ(Pixels(result), copy);
    EXPECT_FALSE(d.Button3->GetEnabled());
    d.Button2->Click();
  });
  EXPECT_EQ(Pixels(&Bitmap), before) << "Cancel leaves the picture";
  EXPECT_EQ(Proc.GetDialogParams()->ContrastBrightness, 0) << "and the values";
}

TEST_F(Previews, OkAppliesToThePictureWithUndoAndRemembersTheValues) {
  const std::vector<TRGB> before = Pixels(&Bitmap);
  EXPECT_TRUE(Run({peRGB}, [&](TfPreviews& d) {
    d.Edit7->SetText("40");  // red
    EXPECT_EQ(d.TrackBar6->GetPosition(), 40);
    d.Button1->Click();
  }));
  EXPECT_EQ(Bitmap.GetPixels_lk24RGB(0, 0).r, before[0].r + 40);
  EXPECT_EQ(Bitmap.GetPixels_lk24RGB(0, 0).g, before[0].g);
  EXPECT_EQ(Proc.GetUndoCaptions(0), "RGB adjust");
  EXPECT_EQ(Proc.GetDialogParams()->RGB_R, 40);
  Proc.Undo();
  EXPECT_EQ(Pixels(&Bitmap), before);

  // The next opening starts from the remembered value; "<<" applies the page
  // to the source and goes back to it, then OK applies once more.
  EXPECT_TRUE(Run({peRGB}, [&](TfPreviews& d) {
    EXPECT_EQ(d.Edit7->GetText(), "40");
    d.TrackBar6->SetPosition(10);
    d.Button6->Click();
    EXPECT_EQ(d.TrackBar6->GetPosition(), 40) << "back to the remembered value";
    d.TrackBar6->SetPosition(20);
    d.Button1->Click();
  }));
  EXPECT_EQ(Bitmap.GetPixels_lk24RGB(0, 0).r, before[0].r + 10 + 20);
  EXPECT_EQ(Proc.GetUndoCaptions(0), "RGB adjust,RGB adjust");
}

// OK on the rotation page flips as ticked and turns the picture as the
// component's own rotation does (smoothed, on the component's background),
// even by a single degree.
TEST_F(Previews, RotationPageAppliesTheComponentsRotation) {
  const struct {
    double Angle;
    bool FlipH, FlipV;
  } rows[] = {{1.0, false, false}, {30.0, false, false}, {-45.0, false, false}, {0.0, true, false}, {0.0, false, true},
              {30.0, true, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.Angle << " " << r.FlipH << r.FlipV);
    TLKBitmap expected;
    for (TLKBitmap* b : {&Bitmap, &expected}) {
      b->Allocate(80, 50, lk24RGB);
      for (Integer y = 0; y < 50; ++y)
        for (Integer x = 0; x < 80; ++x) b->SetPixels_lk24RGB(x, y, Gradient(x, y));
    }
    TLumerakProc direct;
    direct.SetAttachedLKBitmap(&expected);
    if (r.FlipH) direct.Flip(fdHorizontal);
    if (r.FlipV) direct.Flip(fdVertical);
    direct.Rotate(r.Angle, true, lkrFast, -1);
    EXPECT_TRUE(Run({peRotate}, [&](TfPreviews& d) {
      d.EditRotate->SetText(FloatToStr(r.Angle));
      d.CheckBox3->SetChecked(r.FlipH);
      d.CheckBox4->SetChecked(r.FlipV);
      d.Button1->Click();
    }));
    ASSERT_EQ(Bitmap.GetWidth(), expected.GetWidth());
    ASSERT_EQ(Bitmap.GetHeight(), expected.GetHeight());
    EXPECT_EQ(Pixels(&Bitmap), Pixels(&expected));
  }
}

TEST_F(Previews, TypedNumbersAreHeldToTheTrackBarRanges) {
  Run({peHSV}, [&](TfPreviews& d) {
    d.chkLockPreview->SetChecked(true);
    // 500 in the hue edit: the bar stops at 180 and the edit shows it.
    d.Edit19->SetText("500");
    EXPECT_EQ(d.TrackBar9->GetPosition(), 180);
    EXPECT_EQ(d.Edit19->GetText(), "180");
    EXPECT_EQ(d.Working().HSV_H, 180);
    // With the bar already at 180 nothing moves and the typed text stays.
    d.Edit19->SetText("500");
    EXPECT_EQ(d.Edit19->GetText(), "500");
    EXPECT_EQ(d.Working().HSV_H, 180);
    // Text that is not a number counts as 0.
    d.Edit18->SetText("abc");
    EXPECT_EQ(d.TrackBar10->GetPosition(), 0);
    d.Edit18->SetText("-250");
    EXPECT_EQ(d.Working().HSV_S, -100);
  });
  // An angle typed with a decimal comma reads as with a point.
  Run({peRotate}, [&](TfPreviews& d) {
    d.EditRotate->SetText("12,5");
    EXPECT_DOUBLE_EQ(d.Working().RotateAngle, 12.5);
    EXPECT_EQ(d.TrackBarRotate->GetPosition(), 1250);
    d.EditRotate->SetText("-3.25");
    EXPECT_DOUBLE_EQ(d.Working().RotateAngle, -3.25);
  });
  // Geometry edits are held to their up-down ranges.
  Run({peMorph}, [&](TfPreviews& d) {
    d.Edit35->SetText("1000");
    EXPECT_EQ(d.Working().MorphWinSize, 64);
    d.Edit35->SetText("x");
    EXPECT_EQ(d.Working().MorphWinSize, 1);
  });
}

TEST_F(Previews, FilterFilesLoadSaveAndDamagedFiles) {
  const String dir = scratchkit::NewFolder("lkflt-");
  ASSERT_FALSE(dir.empty());
  const String good = String(dir) + "/edge.flt", bad = String(dir) + "/bad.flt", shortf = String(dir) + "/short.flt";
  {
    std::ofstream(bad, std::ios::binary) << "not a filter file at all, but long enough for one";
    std::ofstream(shortf, std::ios::binary).write("\x01\x03\x03\x00", 4);
  }
  std::vector<String> errors;
  TestHooks::SetExceptionSink([&](const String& m) { errors.push_back(m); });
  Run({peUserFilt}, [&](TfPreviews& d) {
    d.chkLockPreview->SetChecked(true);
    const std::vector<TRGB> plain = Pixels(d.GetResult());
    // Type an edge kernel, save it, reset to identity, load it back.
    const Integer edge[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    for (int t = 0; t < 9; ++t) d.KernelEdits[t]->SetText(std::to_string(edge[t]));
    d.KernelEdits[9]->SetText("1");
    EXPECT_NE(Pixels(d.GetResult()), plain);
    String chosen = good;
    d.OnChooseFilterFile = [&](bool, String& name) {
      name = chosen;
      return true;
    };
    d.Button5->Click();
    for (int t = 0; t < 9; ++t) d.KernelEdits[t]->SetText(t == 4 ? "1" : "0");
    EXPECT_EQ(Pixels(d.GetResult()), plain);
    d.Button4->Click();
    EXPECT_EQ(std::vector<Integer>(d.Kernel().Values, d.Kernel().Values + 9), std::vector<Integer>(edge, edge + 9));
    EXPECT_EQ(d.KernelEdits[4]->GetText(), "8");
    const std::vector<TRGB> edged = Pixels(d.GetResult());
    EXPECT_NE(edged, plain);
    // A damaged or short file is reported and changes nothing; so does a
    // missing one.
    for (const String& f : {bad, shortf, String(dir) + "/missing.flt"}) {
      chosen = f;
      d.Button4->Click();
      EXPECT_EQ(d.Kernel().Values[4], 8) << f;
    }
    EXPECT_EQ(Pixels(d.GetResult()), edged);
    // Cancelled file dialog: nothing.
    d.OnChooseFilterFile = [](bool, String&) { return false; };
    d.Button4->Click();
  });
  EXPECT_EQ(errors.size(), 3u);
  for (const String& f : {good, bad, shortf}) std::remove(f.c_str());
  rmdir(dir.c_str());
}

// The filter page opens on the kernel last used (not on a preset), with the
// first preset highlighted in the list.
TEST_F(Previews, FilterPageOpensOnTheStoredKernel) {
  TIPDialogParams& p = *Proc.GetDialogParams();
  const Integer stored[9] = {0, -2, 0, -2, 9, -2, 0, -2, 0};
  std::copy(std::begin(stored), std::end(stored), p.UserFilterValues);
  p.UserFilterDivisor = 3;
  Run({peUserFilt}, [&](TfPreviews& d) {
    EXPECT_EQ(d.ListBox1->GetItemIndex(), 0);
    EXPECT_EQ(std::vector<Integer>(d.Kernel().Values, d.Kernel().Values + 9),
              std::vector<Integer>(stored, stored + 9));
    for (int t = 0; t < 9; ++t) EXPECT_EQ(d.KernelEdits[t]->GetText(), std::to_string(stored[t])) << t;
    EXPECT_EQ(d.KernelEdits[9]->GetText(), "3");
  });
}

TEST_F(Previews, GammaCurveAndApply) {
  Run({peGamma}, [&](TfPreviews& d) {
    d.chkLockPreview->SetChecked(true);
    EXPECT_EQ(d.trkGamma->GetPosition(), 10);
    EXPECT_EQ(d.edtGamma->GetText(), "1");
    TBitmap* g = d.GetGammaGraph();
    const Integer w = g->GetWidth(), h = g->GetHeight();
    // Gamma 1 is the diagonal from bottom left to top right.
    EXPECT_EQ(g->GetCanvas()->GetPixel(w / 2, h - 1 - h / 2), clBlack);
    EXPECT_EQ(g->GetCanvas()->GetPixel(w / 4, h / 4), clSilver);
    d.trkGamma->SetPosition(20);
    EXPECT_EQ(d.edtGamma->GetText(), "2");
    // The curve does not depend on the channels chosen.
    auto shot = [&] {
      std::vector<TColor> v;
      for (Integer y = 0; y < h; ++y)
        for (Integer x = 0; x < w; ++x) v.push_back(g->GetCanvas()->GetPixel(x, y));
      return v;
    };
    const std::vector<TColor> all = shot();
    // v(i) = 255 * (i/255)^(1/2): at i = 64, v = 128.
    EXPECT_EQ(g->GetCanvas()->GetPixel(Integer(64 / 255.0 * w), Integer((255 - 128) / 255.0 * h)), clBlack);
    d.cbxGamma->SetChecked(0, false);
    d.DrawGammaGraph(2.0);
    EXPECT_EQ(shot(), all);
    d.Button1->Click();
  });
  EXPECT_DOUBLE_EQ(Proc.GetDialogParams()->GammaValue, 2.0);
  EXPECT_EQ(Proc.GetUndoCaptions(0), "Gamma Correction");
}

TEST_F(Previews, TheDialogAndItsControlsTakeThePreviewFont) {
  TFont font;
  font.SetName("DejaVu Serif");
  font.SetHeight(-15);
  Proc.SetPreviewFont(&font);
  bool looked = false;
  Run({peAll}, [&](TfPreviews& d) {
    looked = true;
    EXPECT_EQ(d.GetPeer()->font().family().toStdString(), "DejaVu Serif");
    EXPECT_EQ(d.GetPeer()->font().pixelSize(), 15);
    EXPECT_EQ(d.Button2->GetPeer()->font().pixelSize(), 15);
  });
  EXPECT_TRUE(looked);
}

TEST_F(Previews, CaptionsInTheComponentsLanguage) {
  Proc.SetMsgLanguage(msGerman);
  Run({peAll}, [&](TfPreviews& d) {
    EXPECT_EQ(d.GetCaption(), lkmsg(LKMSG_PREVIEW, msGerman));
    EXPECT_EQ(d.Button2->GetCaption(), lkmsg(LKMSG_CANCEL, msGerman));
    EXPECT_EQ(d.Pages[ppSharpen]->GetCaption(), lkmsg(LKMSG_SHARPEN, msGerman));
    EXPECT_EQ(d.LabelHSV[0]->GetCaption(), lkmsg(LKMSG_HUE, msGerman) + " (H):");
    EXPECT_EQ(d.GroupLight->GetCaption(), " " + lkmsg(LKMSG_LIGHT, msGerman) + " ");
    EXPECT_EQ(d.CheckListBox1->GetItems()->Strings(3), lkmsg(LKMSG_GRAY, msGerman));
    EXPECT_TRUE(d.CheckListBox1->GetChecked(3));
  });
}

TEST_F(Previews, FrequencyPagePreviewsTheReducedCopyAndClearsAtFullSize) {
  const std::vector<TRGB> before = Pixels(&Bitmap);
  EXPECT_TRUE(Run({peFFT}, [&](TfPreviews& d) {
    d.chkLockPreview->SetChecked(true);
    // The preview is the inverse transform of a copy whose longer side is
    // 128: 128 x 80 for 80 x 50, made from the whole source.
    EXPECT_EQ(d.GetResult()->GetWidth(), 128);
    EXPECT_EQ(d.GetResult()->GetHeight(), 80);
    const std::vector<TRGB> plain = Pixels(d.GetResult());
    const Integer n = d.GetFourierImage()->GetSize();
    ASSERT_GT(n, 0);
    // Clearing the low frequencies changes the preview; clearing again from
    // the same selection gives the same picture (nothing accumulates).
    d.LumerakView1->Select(n / 2 - 4, n / 2 - 4, n / 2 + 4, n / 2 + 4, lkspReplace);
    d.ButtonClear->Click();
    const std::vector<TRGB> cleared = Pixels(d.GetResult());
    EXPECT_NE(cleared, plain);
    d.ButtonClear->Click();
    EXPECT_EQ(Pixels(d.GetResult()), cleared);
    d.Button1->Click();
  }));
  EXPECT_EQ(Bitmap.GetWidth(), 80);
  EXPECT_EQ(Bitmap.GetHeight(), 50);
  EXPECT_NE(Pixels(&Bitmap), before);
  EXPECT_EQ(Proc.GetUndoCaptions(0), "FFT");
  EXPECT_GE(Proc.GetDialogParams()->FFTLeft, 0);
  EXPECT_TRUE(Proc.GetDialogParams()->FFTGrayScale);

  // A picture one pixel high still gets a reduced copy of at least one row.
  Bitmap.Allocate(300, 2, lk24RGB);
  for (Integer x = 0; x < 300; ++x) Bitmap.SetPixels_lk24RGB(x, 0, Gradient(x, 0));
  Run({peFFT}, [&](TfPreviews& d) {
    EXPECT_EQ(d.GetResult()->GetWidth(), 128);
    EXPECT_GE(d.GetResult()->GetHeight(), 1);
  });
}

TEST_F(Previews, FrequencyPageReselectsTheStoredRectangle) {
  // The stored rectangle's corners are inclusive; no rectangle is -1.
  struct Case {
    Integer L, T, R, B;
  };
  for (const Case c : {Case{-1, -1, -1, -1}, Case{0, 0, 5, 7}, Case{10, 12, 40, 30}, Case{3, 20, 3, 20}}) {
    SCOPED_TRACE(testing::Message() << c.L << "," << c.T << "," << c.R << "," << c.B);
    TIPDialogParams& p = *Proc.GetDialogParams();
    p.FFTLeft = c.L, p.FFTTop = c.T, p.FFTRight = c.R, p.FFTBottom = c.B;
    EXPECT_TRUE(Run({peFFT}, [&](TfPreviews& d) {
      ASSERT_EQ(d.LumerakView1->GetSelected(), c.L >= 0);
      if (c.L >= 0) {
        EXPECT_EQ(d.LumerakView1->GetSelX1(), c.L);
        EXPECT_EQ(d.LumerakView1->GetSelY1(), c.T);
        EXPECT_EQ(d.LumerakView1->GetSelX2(), c.R);
        EXPECT_EQ(d.LumerakView1->GetSelY2(), c.B);
      }
      d.Button1->Click();
    }));
    // Kept through OK unchanged: a second opening finds the same rectangle.
    EXPECT_EQ(p.FFTLeft, c.L);
    EXPECT_EQ(p.FFTTop, c.T);
    EXPECT_EQ(p.FFTRight, c.R);
    EXPECT_EQ(p.FFTBottom, c.B);
  }
}

TEST_F(Previews, EqualizationRulersSetTheLevels) {
  Run({peEqualize}, [&](TfPreviews& d) {
    // The histogram box draws the original's levels over its background.
    TBitmap* h = d.HistogramBox1->GetBitmap();
    Integer bars = 0;
    for (Integer y = 0; y < h->GetHeight(); ++y)
      for (Integer x = 0; x < h->GetWidth(); ++x) bars += h->GetCanvas()->GetPixel(x, y) != clSilver;
    EXPECT_GT(bars, 0);
    d.chkLockPreview->SetChecked(true);
    d.RulerBox1->SetGripsPos(0, 100);
    EXPECT_EQ(d.Label16->GetCaption(), "100");
    EXPECT_EQ(d.Working().EqThresholdDown.r, 100);
    EXPECT_EQ(d.Working().EqThresholdDown.b, 100) << "Gray sets all three";
    // Grip 1 below grip 0: grip 0 follows.
    d.RulerBox1->SetGripsPos(1, 50);
    EXPECT_EQ(d.RulerBox1->GetGripsPos(0), 50);
    EXPECT_EQ(d.Working().EqThresholdUp.g, 50);
    // Every pixel is now at the threshold colours.
    for (const TRGB& p : Pixels(d.GetResult())) EXPECT_TRUE(p.r == 0 || p.r == 255);
  });
}

// With one colour channel ticked (and not Gray) a grip sets that channel's
// level only.
TEST_F(Previews, EqualizationGripsSetOnlyTheTickedChannel) {
  for (Integer channel = 0; channel < 3; ++channel) {
    SCOPED_TRACE(channel);
    Run({peEqualize}, [&](TfPreviews& d) {
      for (Integer i = 0; i < 4; ++i) d.CheckListBox1->SetChecked(i, i == channel);
      d.CheckListBox1->OnClickCheck(d.CheckListBox1);
      const TRGB before = d.Working().EqThresholdDown;
      d.RulerBox1->SetGripsPos(0, 77);
      const TRGB after = d.Working().EqThresholdDown;
      const Integer got[3] = {after.r, after.g, after.b}, had[3] = {before.r, before.g, before.b};
      for (Integer c = 0; c < 3; ++c) EXPECT_EQ(got[c], c == channel ? 77 : had[c]) << c;
    });
  }
}

// The histogram shows the channels ticked: one, all, or none at all.
TEST_F(Previews, HistogramShowsTheTickedChannels) {
  Run({peEqualize}, [&](TfPreviews& d) {
    const THistogramKindItem items[4] = {hkRed, hkGreen, hkBlue, hkGray};
    for (const Integer mask : {0b0010, 0b1111, 0b0000}) {
      SCOPED_TRACE(mask);
      for (Integer i = 0; i < 4; ++i) d.CheckListBox1->SetChecked(i, (mask >> i) & 1);
      d.CheckListBox1->OnClickCheck(d.CheckListBox1);
      const THistogramKind kind = d.HistogramBox1->GetHistogramKind();
      for (Integer i = 0; i < 4; ++i) EXPECT_EQ(kind.Contains(items[i]), bool((mask >> i) & 1)) << i;
    }
  });
}

TEST_F(Previews, EqualizationHistogramIsTheResultsAtEachFreshCopy) {
  Run({peEqualize}, [&](TfPreviews& d) {
    // Columns of the histogram box holding anything drawn over its ground.
    const auto drawnColumns = [&] {
      TBitmap* h = d.HistogramBox1->GetBitmap();
      Integer columns = 0;
      for (Integer x = 0; x < h->GetWidth(); ++x) {
        bool drawn = false;
        for (Integer y = 0; y < h->GetHeight() && !drawn; ++y) drawn = h->GetCanvas()->GetPixel(x, y) != clSilver;
        columns += drawn;
      }
      return columns;
    };
    d.HistogramBox1->SetCompBar(false);
    const Integer spread = drawnColumns();
    // Both thresholds at 100: the result holds black and white only, and
    // the histogram redrawn at the next fresh copy shows just those two.
    d.chkLockPreview->SetChecked(true);
    d.RulerBox1->SetGripsPos(1, 100);
    d.RulerBox1->SetGripsPos(0, 100);
    d.CopyOrg();
    for (const TRGB& p : Pixels(d.GetResult())) ASSERT_TRUE(p.r == 0 || p.r == 255);
    const Integer twoLevels = drawnColumns();
    EXPECT_LE(twoLevels, 12) << "the histogram shows the result, not the source";
    EXPECT_GT(spread, 3 * twoLevels);
  });
}

// The Preview button on the Equalization page redraws the histogram of the
// result it shows: after Equalize and Preview it is the one a fresh copy
// gives, not the one from before.
TEST_F(Previews, EqualizeAndPreviewRedrawTheResultsHistogram) {
  Run({peEqualize}, [&](TfPreviews& d) {
    const auto histogram = [&] {
      TBitmap* h = d.HistogramBox1->GetBitmap();
      std::vector<TColor> v;
      for (Integer y = 0; y < h->GetHeight(); ++y)
        for (Integer x = 0; x < h->GetWidth(); ++x) v.push_back(h->GetCanvas()->GetPixel(x, y));
      return v;
    };
    const std::vector<TColor> before = histogram();
    ASSERT_FALSE(d.chkLockPreview->GetChecked());
    d.SpeedButton3->SetChecked(true);
    d.Button3->Click();
    const std::vector<TColor> previewed = histogram();
    EXPECT_NE(previewed, before) << "the histogram still shows the picture before the equalisation";
    d.CopyOrg();
    EXPECT_EQ(histogram(), previewed) << "a fresh copy draws the same result";
  });
}

// OK with automatic equalisation applies the page's levels and then the
// automatic equalisation over the whole picture.
TEST_F(Previews, AutomaticEqualizationCoversTheWholePicture) {
  TLKBitmap expected;
  expected.Assign(&Bitmap);
  TRGB thresholdDown{}, thresholdUp{}, down{}, up{};
  EXPECT_TRUE(Run({peEqualize}, [&](TfPreviews& d) {
    d.SpeedButton3->SetChecked(true);
    thresholdDown = d.Working().EqThresholdDown, thresholdUp = d.Working().EqThresholdUp;
    down = d.Working().EqDown, up = d.Working().EqUp;
    d.Button1->Click();
  }));
  const Integer w = expected.GetWidth(), h = expected.GetHeight();
  _Threshold(&expected, thresholdDown, thresholdUp, CreateRGB(0, 0, 0), CreateRGB(255, 255, 255), 0, 0,
             w, h, {}, nullptr);
  _HistEqualize(&expected, down, up, 0, 0, w, h, {}, nullptr);
  std::vector<TRGB> plain = Pixels(&expected);
  _HistAutoEqualize(&expected, 0, 0, w, h, {}, nullptr);
  ASSERT_NE(Pixels(&expected), plain) << "the example must be one the equalisation changes";
  EXPECT_EQ(Pixels(&Bitmap), Pixels(&expected));
}

// Both views show the alpha channel, and the fresh copy of the visible part
// keeps its transparency and the mark of a full (opaque) alpha channel.
TEST_F(Previews, ViewsShowTransparencyAndTheResultKeepsIt) {
  struct TAlphaRow {
    const char* Name;
    bool Alpha;           // the picture has an alpha channel
    bool HalfTransparent;  // its left half is transparent
  };
  const TAlphaRow rows[] = {{"half transparent", true, true}, {"opaque alpha", true, false}, {"no alpha", false, false}};
  for (const TAlphaRow& r : rows) {
    SCOPED_TRACE(r.Name);
    Bitmap.RemoveAlphaChannel();
    if (r.Alpha) {
      TLKBitmap* a = Bitmap.GetAlphaChannel();
      for (Integer y = 0; y < 50; ++y)
        for (Integer x = 0; x < 80; ++x) a->SetPixels_lk8(x, y, r.HalfTransparent && x < 40 ? 0 : 255);
      a->SetFull(!r.HalfTransparent);
    }
    Run({peContrast}, [&](TfPreviews& d) {
      EXPECT_TRUE(d.Lumerak1->GetEnableAlphaChannel());
      EXPECT_TRUE(d.Lumerak2->GetEnableAlphaChannel());
      d.CopyOrg();
      TLKBitmap* result = d.GetResult();
      ASSERT_GT(result->GetWidth(), 4);
      EXPECT_EQ(result->GetHasAlphaChannel(), r.Alpha);
      if (!r.Alpha) return;
      TLKBitmap* a = result->GetAlphaChannel();
      EXPECT_EQ(a->GetFull(), !r.HalfTransparent);
      const Integer y = result->GetHeight() / 2;
      EXPECT_EQ(a->GetPixels_lk8(1, y), r.HalfTransparent ? 0 : 255) << "left edge";
      EXPECT_EQ(a->GetPixels_lk8(result->GetWidth() - 2, y), 255) << "right edge";
    });
  }
}

TEST_F(Previews, HsvPickAnywhereOnTheCentredResult) {
  Run({peHSV}, [&](TfPreviews& d) {
    TLKBitmap* result = d.GetResult();
    const Integer left = d.Lumerak2->XBmp2Scr(0), top = d.Lumerak2->YBmp2Scr(0);
    ASSERT_GT(left, 0) << "the result sits centred in its view";
    // Points across the picture, the right part (past the picture's width
    // counted from the view's edge) included.
    for (const Integer bx : {2, result->GetWidth() / 2, result->GetWidth() - 3}) {
      const Integer by = result->GetHeight() / 2;
      const TRGB c = result->GetPixels_lk24RGB(bx, by);
      THSVBox expected(nullptr);
      expected.SetRGB(c.r, c.g, c.b);
      d.Lumerak2->OnMouseUp(d.Lumerak2, mbLeft, TShiftState(), d.Lumerak2->XBmp2Scr(bx), top + by);
      EXPECT_EQ(d.HSVBox3->GetHue(), expected.GetHue()) << bx;
      EXPECT_EQ(d.HSVBox3->GetSat(), expected.GetSat()) << bx;
      EXPECT_EQ(d.HSVBox3->GetVal(), expected.GetVal()) << bx;
    }
    // A press beside the picture picks nothing.
    d.HSVBox3->SetRGB(1, 2, 3);
    const Integer before = d.HSVBox3->GetHue();
    d.Lumerak2->OnMouseUp(d.Lumerak2, mbLeft, TShiftState(), left - 2, top + 1);
    EXPECT_EQ(d.HSVBox3->GetHue(), before);
  });
}

}  // namespace

namespace {

// The tab bar of the dialog's page control as it stands on first show: the
// visible tabs side by side from the left edge, in order, with no room left
// for the hidden ones; tabs past the bar's end are reached by its arrows.
TEST_F(Previews, TabsAreLaidOutOnFirstShow) {
  for (TPreviewEffects pages : {LKColorAdjustPages(), LKEffectsPages()}) {
    Run(pages, [&](TfPreviews& d) {
      QTabBar* bar = d.PageControl1->GetWidget()->findChild<QTabBar*>();
      ASSERT_NE(bar, nullptr);
      QApplication::processEvents();
      int right = 0;
      bool first = true;
      for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i)) continue;
        const QRect r = bar->tabRect(i);
        SCOPED_TRACE(bar->tabText(i).toStdString());
        if (first) EXPECT_EQ(r.left(), 0);
        else EXPECT_EQ(r.left(), right);
        right = r.right() + 1;
        first = false;
      }
      if (right > bar->width()) {
        int arrows = 0;
        for (QToolButton* b : bar->findChildren<QToolButton*>()) arrows += b->isVisible();
        EXPECT_EQ(arrows, 2);
      }
    });
  }
}

}  // namespace

// ResetParameters(false) keeps a loaded page's working values, (true) takes
// the stored ones again; ApplyAct works on any bitmap with the working
// values; UpdatePreviewZoom lets the source zoom with the mouse on the
// colour pages and fits it without mouse zoom on the geometric ones.
TEST_F(Previews, ResetParametersApplyActAndUpdatePreviewZoomByName) {
  Run({peRGB, peWave}, [&](TfPreviews& d) {
    ASSERT_EQ(d.ActivePage(), ppRGB);
    d.TrackBar6->SetPosition(10);
    EXPECT_EQ(d.Working().RGB_R, 10);
    Proc.GetDialogParams()->RGB_R = 33;
    d.ResetParameters(false);
    EXPECT_EQ(d.Working().RGB_R, 10) << "a loaded page keeps its values";
    d.ResetParameters(true);
    EXPECT_EQ(d.Working().RGB_R, 33);
    EXPECT_EQ(d.Edit7->GetText(), "33");

    TLKBitmap copy;
    copy.Assign(d.GetBitmap());
    const TRGB was = copy.GetPixels_lk24RGB(3, 4);
    d.ApplyAct(&copy, false);
    EXPECT_EQ(copy.GetPixels_lk24RGB(3, 4).r, was.r + 33);
    EXPECT_EQ(copy.GetPixels_lk24RGB(3, 4).g, was.g);

    TLKMouseInteract mi = d.Lumerak1->GetMouseInteract();
    mi.Exclude(miZoom);
    d.Lumerak1->SetMouseInteract(mi);
    d.UpdatePreviewZoom();
    EXPECT_TRUE(d.Lumerak1->GetMouseInteract().Contains(miZoom));

    ASSERT_TRUE(d.SelectPage(ppWave));
    mi = d.Lumerak1->GetMouseInteract();
    mi.Include(miZoom);
    d.Lumerak1->SetMouseInteract(mi);
    d.Lumerak1->SetZoom(400);
    d.UpdatePreviewZoom();
    EXPECT_FALSE(d.Lumerak1->GetMouseInteract().Contains(miZoom));
    EXPECT_LT(d.Lumerak1->GetZoom(), 400) << "fitted";
    d.Button2->Click();
  });
}

// An operation that changes the picture's shape, carried over to the source
// with "<<" on a page where the source is fitted, leaves the source fitted
// to its new shape (not at the zoom that fitted the old one).
TEST_F(Previews, SourceIsFittedAgainAfterAnOperationChangesItsShape) {
  Bitmap.Allocate(600, 300, lk24RGB);
  for (Integer y = 0; y < 300; ++y)
    for (Integer x = 0; x < 600; ++x) Bitmap.SetPixels_lk24RGB(x, y, Gradient(x % 80, y % 50));
  Run({peRotate}, [&](TfPreviews& d) {
    const double before = d.Lumerak1->GetZoom();
    d.EditRotate->SetText("90");
    d.Button6->Click();
    ASSERT_EQ(d.GetBitmap()->GetWidth(), 300);
    ASSERT_EQ(d.GetBitmap()->GetHeight(), 600);
    const double shown = d.Lumerak1->GetZoom();
    EXPECT_NE(shown, before);
    d.Lumerak1->Fit();
    EXPECT_DOUBLE_EQ(d.Lumerak1->GetZoom(), shown) << "the source is fitted to its new shape";
    d.Button2->Click();
  });
}

// Opening: the tabs of the page set only, the first of them active, Lock
// Preview as the component remembers it, both views on a chessboard, the
// source fitted, every preset filter listed; the copy is the part of the
// source the view shows, at the size it shows it, and a zoom or scroll of
// the source view makes a fresh one.
TEST_F(Previews, OpeningShowsThePageSetAndTheCopyFollowsTheSourceView) {
  TPRPreviewsParams remembered = Proc.GetPRPreviewParams();
  remembered.Include(prppDefaultLockPreview);
  Proc.SetPRPreviewParams(remembered);
  Run({peRotate, peRGB}, [&](TfPreviews& d) {
    for (Integer p = ppContrast; p <= ppSharpen; ++p)
      EXPECT_EQ(d.Pages[p]->GetTabVisible(), p == ppRGB || p == ppRotate) << p;
    EXPECT_EQ(d.ActivePage(), ppRGB);
    EXPECT_TRUE(d.chkLockPreview->GetChecked());
    EXPECT_FALSE(d.Button3->GetVisible());
    EXPECT_EQ(d.Lumerak1->GetBackgroundStyle(), lkbsChessboard);
    EXPECT_EQ(d.Lumerak2->GetBackgroundStyle(), lkbsChessboard);
    EXPECT_DOUBLE_EQ(d.Lumerak1->GetZoom(), d.Lumerak1->GetFitValue());
    ASSERT_EQ(d.ListBox1->GetItems()->GetCount(), LKGetFiltersCount());
    EXPECT_EQ(d.ListBox1->GetItems()->Get(0), LKGetFilterName(0));

    // Four times enlarged and scrolled: the copy holds the shown part only.
    d.Lumerak1->SetZoom(400);
    d.Lumerak1->SetViewXY(40, 20);
    TLKBitmap* result = d.GetResult();
    ASSERT_EQ(result->GetWidth(), std::min<Integer>(d.Lumerak1->GetClientWidth(), 320));
    ASSERT_EQ(result->GetHeight(), std::min<Integer>(d.Lumerak1->GetClientHeight(), 200));
    Integer dx, dy, dw, dh, sx, sy, sw, sh;
    d.Lumerak1->GetRenderRectangles(dx, dy, dw, dh, sx, sy, sw, sh);
    EXPECT_GT(sx, 0);
    EXPECT_GT(sy, 0);
    for (Integer j = 0; j * 4 + 2 < result->GetHeight(); j += 3)
      for (Integer i = 0; i * 4 + 2 < result->GetWidth(); i += 3)
        ASSERT_EQ(result->GetPixels_lk24RGB(i * 4 + 2, j * 4 + 2), Gradient(sx + i, sy + j)) << i << "," << j;
    EXPECT_EQ(d.Lumerak2->GetPaintLock(), 0) << "the result view paints again";
    d.Button2->Click();
  });
}
