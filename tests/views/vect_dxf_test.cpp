// DXF import of the vector view. The files come from a small writer of our
// own that follows the published DXF reference (group codes right-aligned
// in three columns, HEADER extents with codes 10/20/30, entities on layer
// "0"), not from the view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/file_kit.h"
#include "views/vect_fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

/// Writes group pairs the way drawing programs write them.
class TDxfWriter {
 public:
  explicit TDxfWriter(const char* EndOfLine = "\n") : FEol(EndOfLine) {}
  TDxfWriter& Pair(int Code, const std::string& Value) {
    char code[16];
    std::snprintf(code, sizeof code, "%3d", Code);
    FOut << code << FEol << Value << FEol;
    return *this;
  }
  TDxfWriter& Num(int Code, double V) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(15);
    s << V;
    return Pair(Code, s.str());
  }
  TDxfWriter& Section(const std::string& Name) { return Pair(0, "SECTION").Pair(2, Name); }
  TDxfWriter& EndSection() { return Pair(0, "ENDSEC"); }
  TDxfWriter& Point(int Code, double X, double Y) { return Num(Code, X).Num(Code + 10, Y).Num(Code + 20, 0); }
  TDxfWriter& Extents(double X0, double Y0, double X1, double Y1) {
    return Section("HEADER").Pair(9, "$ACADVER").Pair(1, "AC1009").Pair(9, "$EXTMIN").Point(10, X0, Y0)
        .Pair(9, "$EXTMAX").Point(10, X1, Y1).EndSection();
  }
  TDxfWriter& Line(double X0, double Y0, double X1, double Y1) {
    return Pair(0, "LINE").Pair(8, "0").Point(10, X0, Y0).Point(11, X1, Y1);
  }
  TDxfWriter& Circle(double X, double Y, double R) { return Pair(0, "CIRCLE").Pair(8, "0").Point(10, X, Y).Num(40, R); }
  TDxfWriter& Arc(double X, double Y, double R, double A0, double A1) {
    return Circle(X, Y, R).Num(50, A0).Num(51, A1).Rename("CIRCLE", "ARC");
  }
  TDxfWriter& Raw(const std::string& S) {
    FOut << S;
    return *this;
  }
  std::string Text() { return FOut.str() + "  0" + FEol + "EOF" + FEol; }

 private:
  // Renames the last entity (an arc is a circle with two angles).
  TDxfWriter& Rename(const std::string& From, const std::string& To) {
    std::string s = FOut.str();
    const std::size_t at = s.rfind(From);
    s.replace(at, From.size(), To);
    FOut.str("");
    FOut << s;
    return *this;
  }
  std::string FEol;
  std::ostringstream FOut;
};

class VectDxf : public VectTest {
 protected:
  bool Import(const std::string& Text, Integer W, Integer H) {
    v_->GetLKBitmap()->Allocate(W, H, lk24RGB);
    std::ofstream(path_, std::ios::binary) << Text;
    return v_->ImportDXF(path_);
  }
  TRect Rect(Integer I) { return v_->GetObjRect(v_->GetObjectAt(I)); }
  TLKVObject& At(Integer I) { return *v_->GetObj(v_->GetObjectAt(I)); }
  // Each test process has a folder of its own: ctest runs these side by side.
  filekit::TempDir dir_{"vect_dxf_"};
  std::string path_ = dir_ / "drawing.dxf";
};

TEST_F(VectDxf, LinesMapIntoThePictureWithYTurnedOver) {
  struct Case {
    const char* Name;
    bool Header;
    double X0, Y0, X1, Y1;  // extents
    Integer W, H;
    double LX0, LY0, LX1, LY1;  // the line
    TRect Want;
  };
  const Case cases[] = {
      {"no header", false, 0, 0, 0, 0, 1001, 1001, 0, 0, 1000, 1000, {0, 1000, 1000, 0}},
      {"wide extents", true, 0, 0, 100, 50, 505, 505, 100, 50, 0, 0, {500, 0, 0, 250}},
      {"offset extents", true, -10, 20, 90, 120, 101, 101, -10, 20, 90, 120, {0, 100, 100, 0}},
      // The default extents on a picture whose width limits the scale.
      {"no header, narrow picture", false, 0, 0, 0, 0, 501, 1001, 0, 0, 1000, 1000, {0, 500, 500, 0}},
      // Extents whose height limits the scale.
      {"tall extents", true, 0, 0, 50, 100, 505, 505, 50, 100, 0, 0, {250, 0, 0, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    v_->RemoveAllObjects();
    TDxfWriter w;
    if (c.Header) w.Extents(c.X0, c.Y0, c.X1, c.Y1);
    w.Section("ENTITIES").Line(c.LX0, c.LY0, c.LX1, c.LY1).EndSection();
    ASSERT_TRUE(Import(w.Text(), c.W, c.H));
    ASSERT_EQ(v_->GetObjectCount(), 1);
    EXPECT_EQ(At(0).Kind, lkkLINE);
    EXPECT_EQ(Rect(0), c.Want);
    EXPECT_EQ(At(0).PenWidth, 1);
    EXPECT_EQ(At(0).EndShape, lksNONE);
  }
}

// The objects take the template's looks but the import's own line ends,
// pen width and label place; the scale follows whichever side of the
// picture limits it.
TEST_F(VectDxf, ObjectsAreTheTemplateWithTheImportsOwnEndsOnEitherPictureShape) {
  TLKVObject& t = *v_->GetObj(LKVTemplate);
  t.BeginShape = lksINARROW;
  t.EndShape = lksOUTARROW;
  t.ShapeWidth = 33;
  t.ShapeHeight = 44;
  t.PenWidth = 5;
  t.LabelPos = lklBegin;
  t.PenColor = clRed;
  TDxfWriter w;
  w.Extents(0, 0, 100, 100).Section("ENTITIES").Line(0, 0, 100, 100).EndSection();
  for (const auto& [pw, ph] : {std::pair{300, 100}, std::pair{100, 300}}) {
    SCOPED_TRACE(testing::Message() << pw << " x " << ph);
    v_->RemoveAllObjects();
    ASSERT_TRUE(Import(w.Text(), pw, ph));
    ASSERT_EQ(v_->GetObjectCount(), 1);
    EXPECT_EQ(Rect(0), (TRect{0, 99, 99, 0}));  // 100 / 101 pixels a unit
    const TLKVObject& o = At(0);
    EXPECT_EQ(o.BeginShape, lksNONE);
    EXPECT_EQ(o.EndShape, lksNONE);
    EXPECT_EQ(o.ShapeWidth, 10);
    EXPECT_EQ(o.ShapeHeight, 20);
    EXPECT_EQ(o.PenWidth, 1);
    EXPECT_EQ(o.LabelPos, lklEnd);
    EXPECT_EQ(o.PenColor, clRed);
  }
}

// Only the HEADER and ENTITIES sections are read: a section of another
// name ends the one before it, and its header variables and entities are
// passed over.
TEST_F(VectDxf, ASectionOfAnotherNameIsPassedOver) {
  struct Case {
    const char* Name;
    std::string Text;
    TRect Want;  // the one line imported
  };
  TDxfWriter unknownAfterEntities;
  unknownAfterEntities.Section("ENTITIES").Line(0, 0, 1000, 1000).EndSection();
  unknownAfterEntities.Section("SHAPES").Line(0, 0, 10, 10).EndSection();
  TDxfWriter extentsInUnknown;
  extentsInUnknown.Section("SHAPES").Pair(9, "$EXTMIN").Point(10, 0, 0).Pair(9, "$EXTMAX").Point(10, 100, 50);
  extentsInUnknown.EndSection().Section("ENTITIES").Line(0, 0, 1000, 1000).EndSection();
  const Case cases[] = {
      {"entities in an unknown section", unknownAfterEntities.Text(), {0, 1000, 1000, 0}},
      {"extents in an unknown section", extentsInUnknown.Text(), {0, 1000, 1000, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    v_->RemoveAllObjects();
    ASSERT_TRUE(Import(c.Text, 1001, 1001));
    ASSERT_EQ(v_->GetObjectCount(), 1);
    EXPECT_EQ(Rect(0), c.Want);
  }
}

TEST_F(VectDxf, CirclesAndArcsBecomeOrderedBoxes) {
  TDxfWriter w;
  w.Extents(0, 0, 100, 100).Section("ENTITIES").Circle(50, 50, 10).Arc(30, 70, 5, 0, 90).EndSection();
  w.Section("ENTITIES").Arc(50, 50, 10, 45, 180).EndSection();
  ASSERT_TRUE(Import(w.Text(), 101, 101));
  ASSERT_EQ(v_->GetObjectCount(), 3);
  EXPECT_DOUBLE_EQ(At(2).ArcStartingAngle, 1.75 * kPi);
  EXPECT_DOUBLE_EQ(At(2).ArcEndingAngle, kPi);
  EXPECT_EQ(At(0).Kind, lkkELLIPSE);
  EXPECT_EQ(Rect(0), (TRect{40, 40, 60, 60}));
  EXPECT_EQ(At(1).Kind, lkkARC);
  EXPECT_EQ(Rect(1), (TRect{25, 25, 35, 35}));
  EXPECT_DOUBLE_EQ(At(1).ArcStartingAngle, 2 * kPi);
  EXPECT_DOUBLE_EQ(At(1).ArcEndingAngle, 1.5 * kPi);
}

TEST_F(VectDxf, HeaderOrderSectionsAndMissingCodes) {
  // The maximum first: the scale uses it with the initial minimum and is
  // not recomputed when the minimum follows.
  TDxfWriter a;
  a.Section("HEADER").Pair(9, "$EXTMAX").Point(10, 100, 100).Pair(9, "$EXTMIN").Point(10, 50, 50).EndSection();
  a.Section("ENTITIES").Line(50, 50, 60, 60).EndSection();
  ASSERT_TRUE(Import(a.Text(), 101, 101));
  EXPECT_EQ(Rect(0), (TRect{0, 100, 10, 90}));

  // Entities in BLOCKS, polylines and texts are passed over; a line without
  // its end point takes it from the pairs that follow, swallowing the
  // circle on the way.
  v_->RemoveAllObjects();
  TDxfWriter b;
  b.Extents(0, 0, 1000, 1000).Section("BLOCKS").Pair(0, "BLOCK").Line(1, 1, 2, 2).Pair(0, "ENDBLK").EndSection();
  b.Section("ENTITIES").Pair(0, "POLYLINE").Pair(66, "1").Pair(0, "TEXT").Point(10, 3, 3).Pair(1, "hello");
  b.Pair(0, "LINE").Point(10, 0, 0).Circle(9, 9, 1).Line(100, 100, 200, 300).EndSection();
  ASSERT_TRUE(Import(b.Text(), 1001, 1001));
  ASSERT_EQ(v_->GetObjectCount(), 1);
  EXPECT_EQ(Rect(0), (TRect{0, 1000, 200, 700}));
}

// Real files end lines with CR LF and pad codes with blanks; they import
// the same as plain ones.
TEST_F(VectDxf, CrLfAndPaddedCodesImport) {
  TDxfWriter w("\r\n");
  w.Extents(0, 0, 100, 100).Section("ENTITIES").Line(0, 0, 100, 100).Raw("    0\r\nCIRCLE\r\n 10\r\n50\r\n 20\r\n50\r\n40\r\n 10 \r\n");
  w.EndSection();
  ASSERT_TRUE(Import(w.Text(), 101, 101));
  ASSERT_EQ(v_->GetObjectCount(), 2);
  EXPECT_EQ(Rect(0), (TRect{0, 100, 100, 0}));
  EXPECT_EQ(Rect(1), (TRect{40, 40, 60, 60}));
}

// Bad files end with false, the objects read before kept, and never a
// division by zero, an overflow or a runaway line.
TEST_F(VectDxf, BadFilesAreRefusedKeepingWhatWasRead) {
  struct Case {
    const char* Name;
    std::string Text;
    bool Result;
    Integer Objects;
  };
  const std::string line = TDxfWriter().Section("ENTITIES").Line(0, 0, 10, 10).Text();
  const std::string entities = line.substr(0, line.rfind("  0"));
  const Case cases[] = {
      {"not a DXF file", "hello\nworld\n1\n2\n", true, 0},
      {"empty file", "", true, 0},
      {"section without a code", "0\nSECTION\nabc\nHEADER\n", false, 0},
      {"bad number", entities + "  0\nLINE\n 10\n1.5.3\n 20\n0\n", false, 1},
      {"not a number", entities + "  0\nCIRCLE\n 10\nnan\n", false, 1},
      {"extents without width", TDxfWriter().Extents(5, 5, 4, 10).Text(), false, 0},
      {"huge values", entities + "  0\nLINE\n 10\n1e300\n 20\n-1e300\n 11\n1e308\n 21\n0\n  0\nENDSEC\n  0\nEOF\n", true, 2},
      {"huge extents", TDxfWriter().Extents(0, 0, -0.9999999999, -0.9999999999).Section("ENTITIES").Line(1, 1, 2, 2).Text(), true,
       1},
      {"endless line", entities + std::string(100000, '7'), false, 1},
      // The import stops at a section without a code, however the file goes on.
      {"section code not a number", "  0\nSECTION\nabc\nENTITIES\n" + line.substr(line.find("  0\nLINE")), false, 0},
      // A comment of the longest line read, and one byte more.
      {"longest line", entities + "999\n" + std::string(4096, 'c') + "\n  0\nEOF\n", true, 1},
      {"line one byte too long", entities + "999\n" + std::string(4097, 'c') + "\n  0\nEOF\n", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    v_->RemoveAllObjects();
    EXPECT_EQ(Import(c.Text, 200, 100), c.Result);
    EXPECT_EQ(v_->GetObjectCount(), c.Objects);
  }
  EXPECT_FALSE(v_->ImportDXF("/nonexistent/folder/x.dxf"));
  // A folder opens but cannot be read.
  EXPECT_FALSE(v_->ImportDXF(dir_.path.string()));
  EXPECT_FALSE(v_->GetLastDXFError().empty());
}

// A drawing cut at any byte is refused with a reason, a cut right after a
// whole entity of the open ENTITIES section too; the objects read before the
// cut stay, whole and in place.
TEST_F(VectDxf, FilesCutShortAreRefusedWithAReason) {
  TDxfWriter w;
  w.Extents(0, 0, 100, 100).Section("TABLES").Pair(0, "TABLE").Pair(2, "LAYER").Pair(0, "LAYER").Pair(2, "0");
  w.Pair(0, "ENDTAB").EndSection();
  w.Section("ENTITIES").Line(0, 0, 100, 100).Circle(50, 50, 10).Arc(30, 70, 5, 0, 90).EndSection();
  const std::string full = w.Text();
  ASSERT_TRUE(Import(full, 101, 101));
  ASSERT_EQ(v_->GetObjectCount(), 3);
  const std::vector<TRect> want{Rect(0), Rect(1), Rect(2)};
  const std::size_t closing = full.rfind("  0\nEOF");
  for (std::size_t n = 1; n < closing; ++n) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    v_->RemoveAllObjects();
    EXPECT_FALSE(Import(full.substr(0, n), 101, 101));
    EXPECT_NE(v_->GetLastDXFError().find("cut short"), std::string::npos) << v_->GetLastDXFError();
    ASSERT_LE(v_->GetObjectCount(), 3);
    for (Integer i = 0; i < v_->GetObjectCount(); ++i) EXPECT_EQ(Rect(i), want[i]);
  }
  // Stopping after the last entity, with neither ENDSEC nor EOF, as some
  // small writers do: all three shapes are kept, and the cut is reported.
  v_->RemoveAllObjects();
  EXPECT_FALSE(Import(full.substr(0, full.rfind("  0\nENDSEC")), 101, 101));
  EXPECT_NE(v_->GetLastDXFError().find("cut short"), std::string::npos) << v_->GetLastDXFError();
  ASSERT_EQ(v_->GetObjectCount(), 3);
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(Rect(i), want[i]);
  // The closing pair with or without its end of line reads the whole drawing.
  for (const std::size_t n : {full.size(), full.size() - 1}) {
    v_->RemoveAllObjects();
    EXPECT_TRUE(Import(full.substr(0, n), 101, 101));
    EXPECT_EQ(v_->GetObjectCount(), 3);
  }
}

}  // namespace
