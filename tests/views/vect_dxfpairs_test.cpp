// DXF import, pair by pair: what counts as a group code or a number, which
// of two equal codes is taken, where header variables count, what the
// imported objects take from the template and what they do not, and that
// every way out updates the view and tells why it failed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/file_kit.h"
#include "views/vect_fixture.h"

namespace vect_dxfpairs_test {

/// ENTITIES holding Entities, closed by ENDSEC and EOF.
std::string Entities(const std::string& Entities) {
  return "0\nSECTION\n2\nENTITIES\n" + Entities + "0\nENDSEC\n0\nEOF\n";
}

const std::string kLine = "0\nLINE\n10\n10\n20\n20\n11\n30\n21\n40\n";

class VectDxfPairs : public VectTest {
 protected:
  // Without a header the extents are (0, 0)-(1000, 1000): in a picture of
  // 1001 x 1001 a point (x, y) lands on pixel (x, 1000 - y).
  bool Import(const std::string& Text, Integer W = 1001, Integer H = 1001) {
    v_->GetLKBitmap()->Allocate(W, H, lk24RGB);
    std::ofstream(path_, std::ios::binary) << Text;
    return v_->ImportDXF(path_);
  }
  TLKVObject& At(Integer I) { return *v_->GetObj(v_->GetObjectAt(I)); }
  filekit::TempDir dir_{"vect_dxfpairs_"};
  std::string path_ = dir_ / "pairs.dxf";
};

TEST_F(VectDxfPairs, CodesAndNumbersAreReadStrictly) {
  struct Row {
    const char* name;
    std::string entity;
    bool ok;
    Integer X1, Y1;  // of the line, when read
  };
  const Row rows[] = {
      {"a code with more after it is no code", "0\nLINE\n10x\n500\n10\n10\n20\n20\n11\n30\n21\n40\n", true, 10, 980},
      {"a number with a plus sign", "0\nLINE\n10\n+10\n20\n+20\n11\n30\n21\n40\n", true, 10, 980},
      {"the first of two equal codes", "0\nLINE\n10\n10\n10\n77\n20\n20\n11\n30\n21\n40\n", true, 10, 980},
      {"a number with more after it", "0\nLINE\n10\n1.5x\n20\n20\n11\n30\n21\n40\n", false, 0, 0},
      {"an infinite number", "0\nLINE\n10\ninf\n20\n20\n11\n30\n21\n40\n", false, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    v_->RemoveAllObjects();
    EXPECT_EQ(Import(Entities(r.entity)), r.ok) << v_->GetLastDXFError();
    if (!r.ok) {
      EXPECT_EQ(v_->GetObjectCount(), 0);
      EXPECT_NE(v_->GetLastDXFError().find("not a number"), std::string::npos) << v_->GetLastDXFError();
      continue;
    }
    ASSERT_EQ(v_->GetObjectCount(), 1);
    EXPECT_EQ(At(0).X1, r.X1);
    EXPECT_EQ(At(0).Y1, r.Y1);
    EXPECT_EQ(At(0).X2, 30);
    EXPECT_EQ(At(0).Y2, 960);
  }
}

TEST_F(VectDxfPairs, HeaderVariablesCountInTheHeaderOnly) {
  struct Row {
    const char* name;
    std::string text;
    Integer W, H;
    TRect line;  // X1, Y1, X2, Y2 of the one line
  };
  const std::string far = "0\nLINE\n10\n0\n20\n0\n11\n1000\n21\n1000\n";
  const Row rows[] = {
      {"before any section", "9\n$EXTMAX\n10\n100\n20\n100\n" + Entities(far), 1001, 1001, {0, 1000, 1000, 0}},
      {"among the entities", Entities("9\n$EXTMAX\n10\n100\n20\n100\n" + far), 1001, 1001, {0, 1000, 1000, 0}},
      {"under another code in the header",
       "0\nSECTION\n2\nHEADER\n1\n$EXTMAX\n10\n100\n20\n100\n0\nENDSEC\n" + Entities(far), 1001, 1001,
       {0, 1000, 1000, 0}},
      // Extents without height: one row of drawing, scaled by the width.
      {"flat extents",
       "0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n10\n0\n20\n50\n9\n$EXTMAX\n10\n100\n20\n50\n0\nENDSEC\n" +
           Entities("0\nLINE\n10\n0\n20\n50\n11\n100\n21\n50\n"),
       101, 101, {0, 0, 100, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    v_->RemoveAllObjects();
    ASSERT_TRUE(Import(r.text, r.W, r.H)) << v_->GetLastDXFError();
    ASSERT_EQ(v_->GetObjectCount(), 1);
    EXPECT_EQ((TRect{At(0).X1, At(0).Y1, At(0).X2, At(0).Y2}), r.line);
  }
}

TEST_F(VectDxfPairs, ImportedObjectsSetTheirOwnEndsLabelAndAngles) {
  TLKVObject* t = v_->GetObj(LKVTemplate);
  t->BeginShape = lksINARROW;
  t->EndShape = lksOUTARROW;
  t->LabelPos = lklBegin;
  t->ArcStartingAngle = 0.5;
  t->ArcEndingAngle = 1.25;
  t->PenColor = clRed;
  ASSERT_TRUE(Import(Entities(kLine + "0\nARC\n10\n50\n20\n50\n40\n10\n50\n0\n51\n90\n" +
                              "0\nCIRCLE\n10\n50\n20\n50\n40\n10\n")))
      << v_->GetLastDXFError();
  ASSERT_EQ(v_->GetObjectCount(), 3);
  for (Integer i = 0; i < 3; ++i) {
    EXPECT_EQ(At(i).BeginShape, lksNONE) << i;
    EXPECT_EQ(At(i).EndShape, lksNONE) << i;
    EXPECT_EQ(At(i).LabelPos, lklEnd) << i;
    EXPECT_EQ(At(i).PenColor, clRed) << i;  // the rest is the template's
  }
  EXPECT_EQ(At(1).Kind, lkkARC);
  EXPECT_EQ(At(2).Kind, lkkELLIPSE);
  // The circle after the arc keeps the template's angles.
  EXPECT_DOUBLE_EQ(At(2).ArcStartingAngle, 0.5);
  EXPECT_DOUBLE_EQ(At(2).ArcEndingAngle, 1.25);
}

TEST_F(VectDxfPairs, EveryWayOutUpdatesTheViewAndTellsWhy) {
  const Integer before = v_->Updates;
  EXPECT_FALSE(v_->ImportDXF(dir_ / "missing.dxf"));
  EXPECT_FALSE(v_->GetLastDXFError().empty());
  EXPECT_GT(v_->Updates, before);
  const Integer failed = v_->Updates;
  ASSERT_TRUE(Import(Entities(kLine)));
  EXPECT_EQ(v_->GetLastDXFError(), "");
  EXPECT_GT(v_->Updates, failed);
}

}  // namespace vect_dxfpairs_test
