#include "host/redraw.hpp"

#include <gtest/gtest.h>

namespace splarn::host {
namespace {

int drawings = 0;
bool ask_again_while_drawing = false;

void draw() {
  ++drawings;
  // A resize that comes while the screen is being drawn.
  if (ask_again_while_drawing) {
    ask_again_while_drawing = false;
    request_redraw();
  }
}

class RedrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    serve_redraw();  // nothing left over from another test
    drawings = 0;
    set_redraw_handler(draw);
  }
  void TearDown() override { set_redraw_handler(nullptr); }
};

TEST_F(RedrawTest, RequestsBeforeAServeAreDrawnOnce) {
  EXPECT_FALSE(serve_redraw());
  request_redraw();
  request_redraw();
  EXPECT_TRUE(redraw_pending());
  EXPECT_TRUE(serve_redraw());
  EXPECT_EQ(drawings, 1);
  EXPECT_FALSE(redraw_pending());
  EXPECT_FALSE(serve_redraw());
  EXPECT_EQ(drawings, 1);
}

TEST_F(RedrawTest, ARequestDuringTheDrawingIsServedByTheNextStep) {
  ask_again_while_drawing = true;
  request_redraw();
  EXPECT_TRUE(serve_redraw());
  EXPECT_TRUE(redraw_pending());
  EXPECT_TRUE(serve_redraw());
  EXPECT_EQ(drawings, 2);
  EXPECT_FALSE(redraw_pending());
}

TEST_F(RedrawTest, WithoutAHandlerTheRequestIsDropped) {
  set_redraw_handler(nullptr);
  request_redraw();
  EXPECT_TRUE(serve_redraw());
  EXPECT_FALSE(redraw_pending());
  EXPECT_EQ(drawings, 0);
}

}  // namespace
}  // namespace splarn::host
