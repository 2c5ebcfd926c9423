#include "host/redraw.hpp"

#include <gtest/gtest.h>

namespace splarn::host {
namespace {

class RedrawTest : public ::testing::Test {
 protected:
  void SetUp() override { take_redraw(); }  // nothing left over from another test
};

TEST_F(RedrawTest, RequestsBeforeATakingAreTakenOnce) {
  EXPECT_FALSE(take_redraw());
  request_redraw();
  request_redraw();
  EXPECT_TRUE(redraw_pending());
  EXPECT_TRUE(take_redraw());
  EXPECT_FALSE(redraw_pending());
  EXPECT_FALSE(take_redraw());
}

TEST_F(RedrawTest, ARequestDuringTheDrawingIsTakenByTheNextStep) {
  request_redraw();
  ASSERT_TRUE(take_redraw());
  // A resize that comes while the screen is being drawn.
  request_redraw();
  EXPECT_TRUE(redraw_pending());
  EXPECT_TRUE(take_redraw());
  EXPECT_FALSE(redraw_pending());
}

}  // namespace
}  // namespace splarn::host
