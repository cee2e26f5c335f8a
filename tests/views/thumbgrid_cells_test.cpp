// The thumbnail grid with cells that are wider than high and borders that
// differ per axis: every width, height and border must be read on its own
// axis in the layout, the extent, the scroll limits and the hit tests.
#include <gtest/gtest.h>

#include <vector>

#include "views/lkmviewgrid.h"

namespace thumbgrid_cells_test {

// Cells of 100 x 60 with 6 pixels between columns and 2 between rows: a
// column step of 106, a row step of 62.
TLKMGridParams Oblong(Integer GridWidth, Integer ClientWidth, Integer ClientHeight) {
  TLKMGridParams p;
  p.ThumbWidth = 100;
  p.ThumbHeight = 60;
  p.HorizBorder = 6;
  p.VertBorder = 2;
  p.GridWidth = GridWidth;
  p.ClientWidth = ClientWidth;
  p.ClientHeight = ClientHeight;
  return p;
}

TEST(ThumbGridCells, OblongCellsLayOutOnTheirOwnAxes) {
  std::vector<TLKMCell> cells;
  const TLKMGridParams p = Oblong(3, 320, 100);
  const TSize e = LKMLayout(p, 7, cells);
  struct Case {
    Integer idx, x, y, row, col;
  } cases[] = {{0, 6, 2, 0, 0}, {4, 112, 64, 1, 1}, {5, 218, 64, 1, 2}, {6, 6, 126, 2, 0}};
  for (const Case& c : cases) {
    const TLKMCell& cell = cells[static_cast<size_t>(c.idx)];
    EXPECT_EQ(cell.X, c.x) << c.idx;
    EXPECT_EQ(cell.Y, c.y) << c.idx;
    EXPECT_EQ(cell.Row, c.row) << c.idx;
    EXPECT_EQ(cell.Column, c.col) << c.idx;
  }
  // Last column 218 and last row 126, each plus one cell and one border.
  EXPECT_EQ(e.cx, 324);
  EXPECT_EQ(e.cy, 188);
  const TPoint m = LKMMaxView(p, e);
  EXPECT_EQ(m.X, 4);
  EXPECT_EQ(m.Y, 88);
  // Room for as many columns as fit: 320 - 6 pixels hold two steps of 106.
  EXPECT_EQ(LKMColumns(Oblong(-1, 320, 100)), 2);
  EXPECT_EQ(LKMColumns(Oblong(-1, 324, 100)), 3);
}

TEST(ThumbGridCells, OblongCellsAreHitOnTheirOwnAxes) {
  std::vector<TLKMCell> cells;
  const TLKMGridParams p = Oblong(3, 320, 100);
  LKMLayout(p, 7, cells);
  struct Case {
    const char* name;
    Integer x, y, viewX, viewY, expect;
  } cases[] = {
      {"first cell's top-left pixel", 6, 2, 0, 0, 0},
      {"first cell's bottom-right pixel", 105, 61, 0, 0, 0},
      {"border right of the first cell", 106, 30, 0, 0, -1},
      {"border below the first row", 50, 62, 0, 0, -1},
      {"row 1, column 1", 112, 64, 0, 0, 4},
      {"row 1, last column's bottom-right pixel", 317, 123, 0, 0, 5},
      {"scrolled by one step on each axis", 8, 5, 106, 62, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LKMImageAtPos(p, cells, c.x, c.y, c.viewX, c.viewY), c.expect) << c.name;
  struct Drop {
    const char* name;
    Integer x, y, expect;
  } drops[] = {
      {"second column of the second row", 210, 63, 4},
      {"right of the grid in the second row", 900, 63, 6},
      {"first row", 210, 61, 1},
  };
  for (const Drop& d : drops) EXPECT_EQ(LKMInsertingPoint(p, 7, d.x, d.y, 0, 0), d.expect) << d.name;
}

// Cells and borders of no size (a view set up that way) have no column step
// to divide by: no columns, no hits, and drops go to the end. An empty list
// has no cell to hit.
TEST(ThumbGridCells, NoCellSizeAndNoCellsHitNothing) {
  TLKMGridParams none = Oblong(-1, 320, 100);
  none.ThumbWidth = none.ThumbHeight = none.HorizBorder = none.VertBorder = 0;
  EXPECT_EQ(LKMColumns(none), 0);
  std::vector<TLKMCell> cells;
  LKMLayout(none, 3, cells);
  EXPECT_EQ(LKMImageAtPos(none, cells, 0, 0, 0, 0), -1);
  EXPECT_EQ(LKMInsertingPoint(none, 3, 0, 0, 0, 0), 3);

  const TLKMGridParams p = Oblong(3, 320, 100);
  LKMLayout(p, 0, cells);
  EXPECT_TRUE(cells.empty());
  EXPECT_EQ(LKMImageAtPos(p, cells, 6, 2, 0, 0), -1);
  EXPECT_EQ(LKMInsertingPoint(p, 0, 6, 2, 0, 0), 0);
  // Scrolled, a drop goes by the grid's position, not the client's.
  LKMLayout(p, 7, cells);
  EXPECT_EQ(LKMInsertingPoint(p, 7, 4, 1, 106, 62), 4);
}


// Grids at their limits: one column, one row, steps of one pixel or none
// on one axis only, cells higher than wide, and a view scrolled on one
// axis.
TEST(ThumbGridCells, HitsAndDropsAtTheGridsLimits) {
  const auto grid = [](Integer W, Integer H, Integer HB, Integer VB, Integer GridWidth) {
    TLKMGridParams p = Oblong(GridWidth, 320, 100);
    p.ThumbWidth = W;
    p.ThumbHeight = H;
    p.HorizBorder = HB;
    p.VertBorder = VB;
    return p;
  };
  struct Case {
    const char* name;
    TLKMGridParams p;
    Integer x, y, viewX, viewY, hit, drop;
  } cases[] = {
      {"one column, second row", grid(100, 60, 6, 2, 1), 50, 70, 0, 0, 1, 1},
      {"one column, right of it", grid(100, 60, 6, 2, 1), 300, 70, 0, 0, -1, 2},
      {"one row, second cell", grid(100, 60, 6, 2, 0), 120, 10, 0, 0, 1, 1},
      {"one row, far right", grid(100, 60, 6, 2, 0), 250, 10, 0, 0, 2, 2},
      {"top-left corner of the grid", grid(100, 60, 6, 2, 3), 0, 0, 0, 0, -1, 0},
      {"border above the second row, second column", grid(100, 60, 6, 2, 3), 112, 62, 0, 0, -1, 4},
      {"low in a cell higher than wide", grid(60, 100, 6, 2, 3), 30, 90, 0, 0, 0, 0},
      {"scrolled across only", grid(100, 60, 6, 2, 3), 8, 3, 106, 0, 1, 1},
      {"scrolled down only", grid(100, 60, 6, 2, 3), 7, 5, 0, 62, 3, 3},
      {"rows one pixel apart", grid(100, 1, 6, 0, 3), 120, 1, 0, 0, 4, 4},
      {"columns one pixel apart", grid(1, 60, 0, 2, 3), 1, 10, 0, 0, 1, 1},
      {"no row step", grid(100, 0, 6, 0, 3), 120, 0, 0, 0, -1, 6},
      {"no column step", grid(0, 60, 0, 2, 3), 0, 10, 0, 0, -1, 6},
  };
  for (const Case& c : cases) {
    std::vector<TLKMCell> cells;
    LKMLayout(c.p, 6, cells);
    EXPECT_EQ(LKMImageAtPos(c.p, cells, c.x, c.y, c.viewX, c.viewY), c.hit) << c.name;
    EXPECT_EQ(LKMInsertingPoint(c.p, 6, c.x, c.y, c.viewX, c.viewY), c.drop) << c.name;
  }
  // As many columns as fit, with a step of one pixel.
  TLKMGridParams narrow = grid(1, 60, 0, 2, -1);
  narrow.ClientWidth = 5;
  EXPECT_EQ(LKMColumns(narrow), 5);
  // Wider than the cell but not higher: reduced all the same.
  const TLKMFit f = LKMFitInCell(200, 50, 100, 100, false);
  EXPECT_EQ(f.Width, 100);
  EXPECT_EQ(f.Height, 25);
  EXPECT_EQ(f.OffsetY, 37);
}

}  // namespace thumbgrid_cells_test
