/*
 * Drives a stepping control by direct calls and by clicks on its two buttons, and compares the
 * position it holds with the requests it announces. The fixture records the announcements in
 * order, so a test can check the raw request apart from the limited position that follows it.
 */
#include "ui/arrow_control.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <vector>

namespace marquelle::ui {
namespace {

struct Request {
  int requested;
  int direction;
  friend bool operator==(const Request&, const Request&) = default;
};

class ArrowControlTest : public ::testing::Test {
 protected:
  void Listen(ArrowControl& control) {
    QObject::connect(&control, &ArrowControl::changing, [this](qint16 requested, int direction) {
      requests.push_back({requested, direction});
    });
  }
  std::vector<Request> requests;
};

TEST_F(ArrowControlTest, AnnouncesEveryRequestButNeverLeavesTheRange) {
  ArrowControl control(Qt::Vertical);
  control.setPosition(100);
  // Connected only after the starting position is set, so the move to 100 is not recorded.
  Listen(control);

  control.step(+1);  // at the top end: asks for 101, stays
  EXPECT_EQ(control.position(), 100);
  control.step(-1);
  EXPECT_EQ(control.position(), 99);
  control.setPosition(99);   // no change, no event
  control.setPosition(130);  // as a stored value might ask
  EXPECT_EQ(control.position(), 100);
  control.setPosition(0);
  control.step(-1);
  EXPECT_EQ(control.position(), 0);
  // The recorded values are those asked for, before limiting: 101, 130 and -1 lie outside the
  // range. The repeated 99 left no entry.
  EXPECT_EQ(requests, (std::vector<Request>{{101, 1}, {99, -1}, {130, 1}, {0, -1}, {-1, -1}}));
}

TEST_F(ArrowControlTest, TheUpperAndTheRightArrowRaiseThePosition) {
  for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
    ArrowControl control(orientation);
    control.setGeometry(0, 0, 33, 33);
    control.show();
    control.setPosition(50);
    const QPoint raise = control.raiseButton()->geometry().center();
    const QPoint lower = control.lowerButton()->geometry().center();
    // Widget coordinates grow downwards, so the upper button has the smaller y.
    if (orientation == Qt::Vertical) {
      EXPECT_LT(raise.y(), lower.y());
    } else {
      EXPECT_GT(raise.x(), lower.x());
    }
    QTest::mouseClick(control.raiseButton(), Qt::LeftButton);
    EXPECT_EQ(control.position(), 51);
    QTest::mouseClick(control.lowerButton(), Qt::LeftButton);
    QTest::mouseClick(control.lowerButton(), Qt::LeftButton);
    EXPECT_EQ(control.position(), 49);
  }
}

}  // namespace
}  // namespace marquelle::ui
