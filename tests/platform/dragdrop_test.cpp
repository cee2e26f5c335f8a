/*
 * Begin arms a control's drag with a start point and a threshold, or runs the drag at once. Move
 * runs the drag through the sink installed by SetDragSink once the pointer has gone far enough.
 */
#include "platform/dragdrop.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/controls.h"
#include "platform/graphics.h"

namespace {

// Clears the sink on exit, so no later drag calls a lambda that holds this test's finished locals.
struct SinkGuard {
  ~SinkGuard() { TDragOperation::SetDragSink(nullptr); }
};

// An armed drag runs once the pointer is the threshold away on either axis,
// not before; a negative threshold is the system's drag distance; an empty
// payload arms nothing; End disarms.
TEST(DragOperation, RunsOnceThePointerLeavesTheThreshold) {
  SinkGuard guard;
  Integer runs = 0;
  bool hadImage = false;
  TDragOperation::SetDragSink([&](const TDragPayload& P) {
    ++runs;
    hadImage = P.Image != nullptr;
    return false;
  });
  TCustomControl control;
  TDragOperation drag(&control);
  EXPECT_FALSE(drag.Begin(false, 5, TPoint{100, 100}));
  EXPECT_FALSE(drag.Armed());

  drag.Payload.FileNames = {"/a.png"};
  const Integer sys = QApplication::startDragDistance();
  struct Case {
    Integer threshold;
    TPoint to;
    bool runs;
  };
  // From {100, 100} with threshold 5, {104, 96} is 4 off on each axis and stays armed, while {105,
  // 100} reaches 5 on X and runs.
  const Case cases[] = {
      {5, {104, 96}, false}, {5, {105, 100}, true}, {5, {100, 95}, true},
      {0, {100, 100}, true}, {-1, {100 + sys - 1, 100}, false}, {-1, {100, 100 + sys}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threshold << " to " << c.to.X << "," << c.to.Y);
    runs = 0;
    ASSERT_TRUE(drag.Begin(false, c.threshold, TPoint{100, 100}));
    EXPECT_EQ(drag.Move(c.to), c.runs);
    EXPECT_EQ(runs, c.runs ? 1 : 0);
    EXPECT_EQ(drag.Armed(), !c.runs);
    drag.End();
    EXPECT_FALSE(drag.Move(TPoint{500, 500}));
  }

  TBitmap picture(4, 4, pf24bit);
  drag.Payload = TDragPayload{{}, &picture};
  runs = 0;
  // Begin with true runs the drag at once and passes the picture to the sink.
  EXPECT_TRUE(drag.Begin(true, 5, TPoint{0, 0}));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(hadImage);
  EXPECT_FALSE(drag.Armed());
  EXPECT_FALSE(drag.Dropped());
}

}  // namespace
