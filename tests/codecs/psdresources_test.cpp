// PSD image resources written from the parameters and read back into them
// (resolution, IPTC, XMP, the JPEG thumbnail), the thumbnail taking the
// merged picture's place when asked for, and which of layers and merged
// picture a read takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "codecs/psd/psdfilt.h"
#include "core/lkbitmap.h"
#include "tests/codecs/codec_kit.h"
#include "views/lklayer.h"

namespace psdresources_test {
namespace {

using codeckit::Progress;

struct OwnedLayers {
  TList list;
  ~OwnedLayers() {
    for (Integer i = 0; i < list.GetCount(); ++i) delete static_cast<TLKLayer*>(list.Get(i));
  }
};

// A solid 16 x 8 thumbnail of one colour.
void SolidThumbnail(TIOParamsVals& P, TRGB Colour) {
  TLKBitmap* t = P.GetEXIF_ThumbnailImage();
  t->Allocate(16, 8, lk24RGB);
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 16; ++x) t->SetPixels_lk24RGB(x, y, Colour);
}

bool Near(TRGB A, TRGB B) { return std::abs(A.r - B.r) <= 3 && std::abs(A.g - B.g) <= 3 && std::abs(A.b - B.b) <= 3; }

TEST(PsdResources, ResolutionIptcXmpAndThumbnailRoundTrip) {
  TLKBitmap merged;
  codeckit::MakePicture(merged, 40, 20);
  TIOParamsVals p;
  p.DPIX = 72;
  p.DPIY = 300;
  p.IPTC_Records.AddStringItem(2, 5, "Harbour at dawn");
  p.XMP_INFO = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  const TRGB colour{40, 160, 220};
  SolidThumbnail(p, colour);
  TMemoryStream ms;
  Progress wpr;
  LKWritePSD(&ms, p, wpr.rec, &merged, nullptr);
  ASSERT_FALSE(wpr.Aborted());

  // A plain read fills the parameters and reads the merged picture.
  ms.SetPosition(0);
  TIOParamsVals q;
  TLKBitmap back;
  Progress rpr;
  LKReadPSD(&ms, &back, q, rpr.rec, false, nullptr);
  ASSERT_FALSE(rpr.Aborted());
  EXPECT_EQ(q.DPIX, 72);
  EXPECT_EQ(q.DPIY, 300);
  const Integer title = q.IPTC_Records.IndexOf(2, 5);
  ASSERT_GE(title, 0);
  EXPECT_EQ(q.IPTC_Records.GetStrings(title), "Harbour at dawn");
  EXPECT_EQ(q.XMP_INFO, p.XMP_INFO);
  TLKBitmap* thumb = q.GetEXIF_ThumbnailImage();
  ASSERT_EQ(thumb->GetWidth(), 16);
  ASSERT_EQ(thumb->GetHeight(), 8);
  EXPECT_TRUE(Near(thumb->GetPixels_lk24RGB(7, 3), colour));
  EXPECT_EQ(back.GetWidth(), 40);
  EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(merged), codeckit::RGBAOf(back), 0, false), 0);

  // Asked for the thumbnail, the bitmap is the thumbnail.
  ms.SetPosition(0);
  TIOParamsVals t;
  t.GETTHUMBNAIL = true;
  TLKBitmap small;
  Progress tpr;
  LKReadPSD(&ms, &small, t, tpr.rec, false, nullptr);
  ASSERT_FALSE(tpr.Aborted());
  ASSERT_EQ(small.GetWidth(), 16);
  ASSERT_EQ(small.GetHeight(), 8);
  EXPECT_TRUE(Near(small.GetPixels_lk24RGB(0, 0), colour));
}

// One layer is read as a layer even when layers are not asked for; of a
// document with more layers only the merged picture is read then.
TEST(PsdResources, OneLayerIsTakenAlwaysMoreOnlyWhenAskedFor) {
  TLKBitmap merged;
  codeckit::MakePicture(merged, 12, 10, 5);
  for (const int layers : {1, 2}) {
    SCOPED_TRACE(layers);
    OwnedLayers in;
    for (int i = 0; i < layers; ++i) {
      auto* l = new TLKLayer(nullptr, nullptr, false);
      l->Bitmap->Assign(&merged);
      l->Name = "L" + std::to_string(i);
      in.list.Add(l);
    }
    TIOParamsVals p;
    TMemoryStream ms;
    Progress pr;
    LKWritePSD(&ms, p, pr.rec, &merged, &in.list);
    ASSERT_FALSE(pr.Aborted());
    for (const bool load : {false, true}) {
      SCOPED_TRACE(load);
      ms.SetPosition(0);
      OwnedLayers out;
      TLKBitmap back;
      TIOParamsVals q;
      Progress rpr;
      LKReadPSD(&ms, &back, q, rpr.rec, load, &out.list);
      ASSERT_FALSE(rpr.Aborted());
      const bool taken = load || layers == 1;
      EXPECT_EQ(out.list.GetCount(), taken ? layers : 0);
      if (taken) EXPECT_EQ(static_cast<TLKLayer*>(out.list.Get(0))->Name, "L0");
      // The merged picture is read when no layers were taken.
      if (!taken) EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(merged), codeckit::RGBAOf(back), 0, false), 0);
    }
    // Read for the merged picture alone, a layer without transparency to
    // lend it is not decoded.
    ms.SetPosition(0);
    OwnedLayers lone;
    TLKBitmap mergedBack;
    TIOParamsVals mq;
    Progress mpr;
    LKReadPSDMerged(&ms, &mergedBack, mq, mpr.rec, &lone.list);
    ASSERT_FALSE(mpr.Aborted());
    EXPECT_EQ(lone.list.GetCount(), 0);
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(merged), codeckit::RGBAOf(mergedBack), 0, false), 0);
  }
}

}  // namespace
}  // namespace psdresources_test
