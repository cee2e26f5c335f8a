// Where the layer list operations put layers around mask layers: the index
// an insertion takes and the order after a move.
#include <gtest/gtest.h>

#include <vector>

#include "views/lklayer.h"

namespace layer_index_test {

TEST(LayerIndex, AnInsertionAtAMaskLayerGoesBelowTheMaskedLayer) {
  struct Row {
    std::vector<bool> isMask;
    Integer index, at;
  };
  const Row rows[] = {
      {{false, false, true}, 2, 1},  {{false, false, true}, 1, 1}, {{false, false, true}, 3, 3},
      {{false, true}, 1, 0},         {{true, false}, 0, -1},       {{false, false}, -1, -1},
  };
  for (const Row& r : rows) EXPECT_EQ(LKLayerIndex::InsertAt(r.isMask, r.index), r.at) << r.index;
}

// The order after a move, as the old index of the layer at each place; empty
// when nothing moves. Background, A, mask of A, B, C: A moved to 3, or to 2
// (its own mask's place), ends below B's old place with its mask above it.
TEST(LayerIndex, AMovedLayerTakesItsMaskAlong) {
  struct Row {
    const char* name;
    std::vector<bool> isMask;
    Integer from, to;
    std::vector<Integer> order;
  };
  const std::vector<bool> pair{false, false, true, false, false};
  const Row rows[] = {
      {"up past B", pair, 1, 3, {0, 3, 1, 2, 4}},
      {"onto its own mask", pair, 1, 2, {0, 3, 1, 2, 4}},
      {"past its mask off the list", {false, false, true}, 1, 2, {}},
      {"onto another layer's mask", {false, false, false, true}, 1, 2, {0, 2, 1, 3}},
      {"the background up", {false, false}, 0, 1, {1, 0}},
      {"down to the background's place", {false, false, false}, 2, 0, {2, 0, 1}},
      {"to the last place", {false, false, false}, 0, 2, {1, 2, 0}},
      {"from before the list", {false, false}, -1, 1, {}},
      {"from past the list", {false, false}, 2, 0, {}},
      {"to before the list", {false, false}, 1, -1, {}},
      {"to past the list", {false, false}, 0, 2, {}},
  };
  for (const Row& r : rows) EXPECT_EQ(LKLayerIndex::Move(r.isMask, r.from, r.to), r.order) << r.name;
}

}  // namespace layer_index_test
