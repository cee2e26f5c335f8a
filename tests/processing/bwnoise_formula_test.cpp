// Noise removal of 1-bit pictures against its definition, on scattered
// patterns whose changes reach the picture's first and last rows and
// columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "processing/lkbwnoise.h"
#include "processing/lumerakproc.h"
#include "testview.h"

namespace bwnoise_formula_test {

std::vector<std::string> NoiseBits(Integer w, Integer h, Integer seed) {
  std::vector<std::string> rows;
  for (Integer y = 0; y < h; ++y) {
    std::string r;
    for (Integer x = 0; x < w; ++x) r += ((x * 5 + y * 7 + seed) % 9 < 3 || (x + 2 * y + seed) % 13 == 0) ? '.' : '#';
    rows.push_back(r);
  }
  return rows;
}

// Mostly black with short white runs, one white pixel or a few apart, and a
// white band crossed by a thin black line: later passes visit only the
// columns near each row's white runs of the first pass.
std::vector<std::string> SparseBits(Integer w, Integer h, Integer seed) {
  std::vector<std::string> rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '#'));
  for (Integer y = 1; y < h - 1; y += 2)
    for (Integer x0 = (y * 7 + seed) % 9; x0 < w; x0 += 12)
      for (Integer x = x0; x < std::min(w, x0 + (y + seed) % 5 + 1); x += 1 + (x0 + y) % 2)
        rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '.';
  for (Integer y = h - 6; y < h - 1; ++y)
    for (Integer x = w / 2; x < w - 1; ++x)
      rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = y == h - 4 ? '#' : '.';
  return rows;
}

// White with thin black lines and small black blocks: a line longer than
// four pixels splits its row's white runs, so later passes never reach its
// middle; a shorter one does not. Blocks touch the last interior rows and
// columns, where the larger windows stop; a white speck sits in a black
// ring.
std::vector<std::string> LineBits() {
  return {"..............................", ".##.......................##..", ".##..#########......###...##..",
          "..............................", "..#...................###.....", "........############..#.#.....",
          "........############..###.....", "..............................", "#############..............##.",
          "...........................##.", ".............................."};
}

TEST(IsolatedPixelsFormula, CountsInsideTheRectangleOnly) {
  // Each pixel of the colour whose 3 x 3 neighbourhood within the rectangle
  // (itself included) holds at most `maximum` pixels of the colour takes the
  // other colour; the counts come from the picture before any change.
  struct Case {
    Integer colour, maximum, x1, y1, x2, y2;
  } cases[] = {
      {1, 1, 0, 0, 19, 13}, {1, 3, 0, 0, 19, 13}, {0, 2, 0, 0, 19, 13},  {0, 4, 3, 2, 16, 11},
      {1, 2, 3, 2, 16, 11}, {5, 2, -2, -1, 30, 40}, {0, 9, 0, 0, 19, 13}, {1, 2, 4, 4, 4, 9},
      {1, 2, 12, 9, 2, 3},  // a rectangle whose corners are swapped holds nothing
  };
  for (const Case& c : cases) {
    const std::vector<std::string> in = NoiseBits(19, 13, c.colour + c.maximum);
    const char of = c.colour != 0 ? '.' : '#', other = c.colour != 0 ? '#' : '.';
    const Integer x1 = std::max(c.x1, 0), y1 = std::max(c.y1, 0), xe = std::min(c.x2, 19) - 1,
                  ye = std::min(c.y2, 13) - 1;
    std::vector<std::string> want = in;
    for (Integer y = y1; y <= ye; ++y)
      for (Integer x = x1; x <= xe; ++x) {
        if (in[static_cast<size_t>(y)][static_cast<size_t>(x)] != of) continue;
        Integer n = 0;
        for (Integer j = std::max(y - 1, y1); j <= std::min(y + 1, ye); ++j)
          for (Integer i = std::max(x - 1, x1); i <= std::min(x + 1, xe); ++i)
            n += in[static_cast<size_t>(j)][static_cast<size_t>(i)] == of;
        if (n <= c.maximum) want[static_cast<size_t>(y)][static_cast<size_t>(x)] = other;
      }
    TLKBitmap b;
    DrawBits(&b, in);
    _LKRemoveIsolatedPixels1Bit(&b, c.x1, c.y1, c.x2, c.y2, c.colour, c.maximum);
    EXPECT_EQ(BitsText(&b), want) << "colour " << c.colour << " maximum " << c.maximum << " from " << c.x1;
    if (c.x2 > c.x1) EXPECT_NE(want, in) << c.colour << " " << c.maximum;  // the fixture changes something
  }
}

// kFill by its definition, deciding each window by walking its ring.
class KFillModel {
 public:
  KFillModel(std::vector<std::string> rows, bool connectivity, bool allOff, Integer passes, Integer maxK, bool invert)
      : rows_(std::move(rows)), W_(static_cast<Integer>(rows_[0].size())), H_(static_cast<Integer>(rows_.size())),
        connectivity_(connectivity), allOff_(allOff), maxK_(maxK), invert_(invert) {
    map_.assign(static_cast<size_t>(W_) * H_, 0);
    for (Integer y = 1; y < H_ - 1; ++y)
      for (Integer x = 1; x < W_ - 1; ++x) V(x, y) = ((Row(y)[static_cast<size_t>(x)] == '.') != invert_) ? 255 : 0;
    Run(passes);
  }
  const std::vector<std::string>& Result() const { return rows_; }

 private:
  std::string& Row(Integer y) { return rows_[static_cast<size_t>(y)]; }
  Integer& V(Integer x, Integer y) { return map_[static_cast<size_t>(y) * W_ + x]; }
  bool Qualifies(Integer v, bool on) const { return on ? v < marker_[on] : v > marker_[on]; }

  bool Decide(const std::vector<Integer>& ring, Integer k, bool on) const {
    const Integer bits = 4 * k - 4, t = 3 * k - 4;
    auto bit = [&](Integer p) { return ring[static_cast<size_t>((p % bits + bits) % bits)]; };
    auto corner = [&](Integer p) { return p == 0 || p == k - 1 || p == 2 * k - 2 || p == 3 * k - 3; };
    Integer ones = 0, r = 0, c = 0;
    for (Integer p = 0; p < bits; ++p) {
      ones += bit(p);
      r += corner(p) && bit(p);
    }
    for (Integer p = 2; p < bits; ++p) {
      if (corner(p)) continue;
      const Integer before = corner(p - 1) ? p - 2 : p - 1;
      c += bit(p) && !bit(before);
    }
    c += bit(1) && !bit(bits - 1);
    for (Integer p : {k - 1, 2 * k - 2, 3 * k - 3, 0}) c += bit(p) && !bit(p - 1) && !bit(p + 1);
    if (connectivity_ && c > 1) return false;
    const Integer n = on ? ones : bits - ones;
    if (!on && allOff_) return n == bits || (n == t && r == 2);
    return n > t || (n == t && r == 2);
  }

  Integer Step(Integer x, Integer y, bool on) {
    if (!Qualifies(V(x, y), on)) return 0;
    // Core of size k: odd k spans (k - 3) / 2 each way, even k (k - 4) / 2
    // to the left and above and one more to the right and below.
    auto core = [&](Integer k, Integer& x0, Integer& y0) {
      x0 = x - (k - 3 - (k % 2 == 0)) / 2;
      y0 = y - (k - 3 - (k % 2 == 0)) / 2;
    };
    Integer size = 3;
    for (Integer k = 4; k <= maxK_; ++k) {
      Integer x0, y0;
      core(k, x0, y0);
      bool ok = x0 >= 1 && y0 >= 1 && x0 + k - 3 <= W_ - 2 && y0 + k - 3 <= H_ - 2;
      for (Integer j = y0; ok && j <= y0 + k - 3; ++j)
        for (Integer i = x0; ok && i <= x0 + k - 3; ++i) ok = Qualifies(V(i, j), on);
      if (ok) size = k;
    }
    const Integer m = marker_[on];
    for (Integer k = size; k >= std::max(3, size - 1); --k) {
      Integer x0, y0;
      core(k, x0, y0);
      --x0;
      --y0;
      const Integer x1 = x0 + k - 1, y1 = y0 + k - 1;
      std::vector<Integer> ring;
      auto add = [&](Integer i, Integer j) { ring.push_back(on ? V(i, j) > m : V(i, j) >= m); };
      for (Integer i = x0; i <= x1; ++i) add(i, y0);
      for (Integer j = y0 + 1; j <= y1; ++j) add(x1, j);
      for (Integer i = x1 - 1; i >= x0; --i) add(i, y1);
      for (Integer j = y1 - 1; j > y0; --j) add(x0, j);
      if (!Decide(ring, k, on)) continue;
      Integer filled = 0;
      for (Integer j = y0 + 1; j < y1; ++j)
        for (Integer i = x0 + 1; i < x1; ++i)
          if (Qualifies(V(i, j), on)) {
            V(i, j) = m;
            ++filled;
          }
      return filled;
    }
    return 0;
  }

  void Run(Integer passes) {
    // Pass 1 (OFF), recording the runs of ON pixels of each row.
    std::vector<std::vector<std::pair<Integer, Integer>>> runs(static_cast<size_t>(H_));
    std::vector<Integer> fills{0};
    for (Integer y = 1; y <= H_ - 2; ++y) {
      auto& row = runs[static_cast<size_t>(y)];
      bool onBefore = false;  // the pixel before, as tested before its own step
      for (Integer x = 1; x <= W_ - 2; ++x) {
        const bool onNow = V(x, y) > marker_[false];
        if (onNow && !onBefore) {
          if (!row.empty() && x - row.back().second <= 4) row.back().second = x;
          else row.push_back({x, x});
        } else if (onNow) {
          row.back().second = x;
        }
        onBefore = onNow;
        fills.back() += Step(x, y, false);
      }
      if (!row.empty()) row.back().second = W_ - 1;
    }
    --marker_[true];
    bool on = true;
    for (Integer pass = 2; pass <= passes; ++pass) {
      if (fills.size() >= 2 && fills[fills.size() - 1] == 0 && fills[fills.size() - 2] == 0) break;
      fills.push_back(0);
      for (Integer y = 1; y <= H_ - 2; ++y) {
        std::vector<bool> visit(static_cast<size_t>(W_));
        for (auto [a, b] : runs[static_cast<size_t>(y)])
          for (Integer x = a - (maxK_ - 2); x <= b + (maxK_ - 2); ++x)
            if (x >= 1 && x <= W_ - 2) visit[static_cast<size_t>(x)] = true;
        for (Integer x = 1; x <= W_ - 2; ++x)
          if (visit[static_cast<size_t>(x)]) fills.back() += Step(x, y, on);
      }
      if (on) ++marker_[false];
      else --marker_[true];
      if (fills[fills.size() - 2] > 0) on = !on;
    }
    for (Integer y = 1; y <= H_ - 2; ++y)
      for (Integer x = 1; x <= W_ - 2; ++x) {
        const Integer v = V(x, y);
        if (v <= marker_[false]) Row(y)[static_cast<size_t>(x)] = invert_ ? '.' : '#';
        else if (v >= marker_[true]) Row(y)[static_cast<size_t>(x)] = invert_ ? '#' : '.';
      }
  }

  std::vector<std::string> rows_;
  Integer W_, H_;
  bool connectivity_, allOff_;
  Integer maxK_;
  bool invert_;
  std::vector<Integer> map_;
  Integer marker_[2] = {1, 254};  // [false] OFF, [true] ON
};

TEST(KFillFormula, PassesOnScatteredNoise) {
  // Windows up to 3, 4 and 5, with and without the connectivity check and
  // the all-off rule, inverted or not, from one pass to many.
  struct Case {
    bool connectivity, allOff;
    Integer passes, maxK;
    bool invert;
  } cases[] = {
      {true, true, 1, 3, false},  {true, true, 6, 3, false},  {false, false, 5, 3, true}, {true, false, 4, 4, false},
      {false, true, 8, 4, true},  {true, true, 7, 5, false},  {false, false, 3, 5, false}, {true, true, 20, 4, true},
  };
  const std::vector<std::string> line = {"###", "#.#", "###", "###", "#.#", "#.#", "###", "#.#", "###"};
  for (const Case& c : cases) {
    // Dense noise, sparse runs, and pictures of three rows or columns
    // (a single line of interior pixels).
    const std::vector<std::string> inputs[] = {NoiseBits(17, 12, c.maxK), NoiseBits(17, 12, 4 + c.maxK),
                                               SparseBits(29, 14, c.maxK), LineBits(), line,
                                               {"#########", "#.##..#.#", "#########"}};
    for (const std::vector<std::string>& in : inputs) {
      const std::vector<std::string> want =
          KFillModel(in, c.connectivity, c.allOff, c.passes, c.maxK, c.invert).Result();
      TLKBitmap b;
      DrawBits(&b, in);
      _kf_kfill(&b, c.connectivity, c.allOff, c.passes, c.maxK, c.invert);
      EXPECT_EQ(BitsText(&b), want) << "connectivity " << c.connectivity << " all-off " << c.allOff << " passes "
                                    << c.passes << " window " << c.maxK << " invert " << c.invert << " size "
                                    << in[0].size() << "x" << in.size();
      EXPECT_NE(want, in) << in[0].size() << "x" << in.size();  // the fixture gives the filter work
    }
  }
}

TEST(KFillFormula, LaterPassesVisitOnlyTheColumnsNearTheFirstPassRuns) {
  // A black gap across a white band: its ends touch white runs of its row,
  // so the second pass fills them, but a gap of four or more pixels splits
  // the row's runs and its middle is never visited again, though every
  // pixel there has white above and below. A gap of three joins the runs,
  // and the whole gap is visited and filled. The row's last run reaches its
  // end, so a gap there is visited too (its last pixel, beside the frame,
  // has too little white around it).
  struct Case {
    std::string gapRow;
    std::string want;
  } cases[] = {
      {"..##########....", "...########....."},
      {"..#####.........", "...###.........."},
      {"..####..........", "...##..........."},
      {"..###...........", "................"},
      {"...........####.", "..............#."},
  };
  for (const Case& c : cases) {
    const std::string white(16, '.');
    const std::vector<std::string> in = {white, white, white, c.gapRow, white, white, white};
    const std::vector<std::string> want = KFillModel(in, false, false, 4, 3, false).Result();
    TLKBitmap b;
    DrawBits(&b, in);
    _kf_kfill(&b, false, false, 4, 3, false);
    const std::vector<std::string> got = BitsText(&b);
    EXPECT_EQ(got, want) << c.gapRow;
    EXPECT_EQ(got[3], c.want) << c.gapRow;
  }
}

TEST(KFillFormula, SeededRandomPicturesAndSettings) {
  // Pictures of random size and ink density (blots grown from seeds, so
  // runs, holes and thin lines of every length occur) under every setting:
  // they reach the windows' bounds at the picture's edges, the runs that
  // choose which columns later passes visit, and passes that fill nothing.
  SeededDraws next(777);
  Integer changed = 0;
  for (Integer k = 0; k < 1000; ++k) {
    const Integer w = 3 + next(k < 60 ? 30 : 10), h = 3 + next(k < 60 ? 20 : 8);
    std::vector<std::string> in(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
    const Integer blots = 1 + next(12), density = next(30);
    for (Integer b = 0; b < blots; ++b) {
      const Integer bx = next(w), by = next(h);
      const Integer bw = 1 + next(9), bh = 1 + next(7);
      for (Integer y = by; y < std::min(h, by + bh); ++y)
        for (Integer x = bx; x < std::min(w, bx + bw); ++x) in[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
    }
    for (std::string& row : in)
      for (char& c : row)
        if (next(100) < density) c = c == '#' ? '.' : '#';
    const bool connectivity = next(2) == 1, allOff = next(2) == 1, invert = next(2) == 1;
    const Integer passes = 1 + next(12), maxK = 3 + next(3);
    const std::vector<std::string> want = KFillModel(in, connectivity, allOff, passes, maxK, invert).Result();
    TLKBitmap b;
    DrawBits(&b, in);
    _kf_kfill(&b, connectivity, allOff, passes, maxK, invert);
    EXPECT_EQ(BitsText(&b), want) << "case " << k << ": " << w << "x" << h << " connectivity " << connectivity
                                  << " all-off " << allOff << " passes " << passes << " window " << maxK << " invert "
                                  << invert;
    changed += want != in;
  }
  EXPECT_GT(changed, 700);  // most cases give the filter work
}

TEST(IsolatedPixelsFormula, ComponentFiltersTheWholePicture) {
  // The component removes the isolated pixels of the whole picture under an
  // undo entry; a maximum of 0 does nothing at all.
  for (const Integer colour : {0, 1}) {
    TLKBitmap viewed, direct;
    DrawBits(&viewed, NoiseBits(19, 13, 4));
    DrawBits(&direct, NoiseBits(19, 13, 4));
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&viewed);
    proc.RemoveIsolatedPixels(colour, 2);
    _LKRemoveIsolatedPixels1Bit(&direct, 0, 0, 19, 13, colour, 2);
    ASSERT_NE(BitsText(&direct), NoiseBits(19, 13, 4)) << colour;
    EXPECT_EQ(BitsText(&viewed), BitsText(&direct)) << colour;
    EXPECT_EQ(proc.GetUndoCount(), 1) << colour;
  }
  TLKBitmap still;
  DrawBits(&still, NoiseBits(19, 13, 4));
  TLumerakProc idle;
  idle.SetAttachedLKBitmap(&still);
  idle.RemoveIsolatedPixels(1, 0);
  EXPECT_EQ(BitsText(&still), NoiseBits(19, 13, 4));
  EXPECT_EQ(idle.GetUndoCount(), 0);
}

TEST(KFillFormula, ComponentFiltersWithTheConnectivityCheckAndTheAllOffRule) {
  // The component's noise removal is the filter with both checks on and
  // 3 x 3 windows, inverted or not, over the whole picture; the fixtures
  // tell those settings from every other.
  struct Settings {
    bool connectivity, allOff;
    Integer window;
  };
  const Settings others[] = {{false, true, 3}, {true, false, 3}, {false, false, 3}, {true, true, 4}};
  for (const bool invert : {false, true}) {
    bool differs[4] = {};
    for (const std::vector<std::string>& in : {NoiseBits(17, 12, 3), LineBits()}) {
      TLKBitmap viewed, direct;
      DrawBits(&viewed, in);
      DrawBits(&direct, in);
      TLumerakProc proc;
      proc.SetAttachedLKBitmap(&viewed);
      proc.RemoveNoise(4, invert);
      _kf_kfill(&direct, true, true, 4, 3, invert);
      EXPECT_EQ(BitsText(&viewed), BitsText(&direct)) << "invert " << invert;
      for (size_t k = 0; k < 4; ++k) {
        TLKBitmap other;
        DrawBits(&other, in);
        _kf_kfill(&other, others[k].connectivity, others[k].allOff, 4, others[k].window, invert);
        differs[k] = differs[k] || BitsText(&other) != BitsText(&direct);
      }
    }
    for (size_t k = 0; k < 4; ++k) EXPECT_TRUE(differs[k]) << "settings " << k << " invert " << invert;
  }
  // No passes: nothing filtered, no undo entry and no finish.
  TLKBitmap still;
  DrawBits(&still, NoiseBits(17, 12, 3));
  TLumerakProc idle;
  idle.SetAttachedLKBitmap(&still);
  Integer finished = 0;
  idle.OnFinishWork = [&](TObject*) { ++finished; };
  idle.RemoveNoise(0, false);
  EXPECT_EQ(BitsText(&still), NoiseBits(17, 12, 3));
  EXPECT_EQ(idle.GetUndoCount(), 0);
  EXPECT_EQ(finished, 0);
}

}  // namespace bwnoise_formula_test
