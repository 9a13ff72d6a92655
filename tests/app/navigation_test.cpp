#include "window_fixture.h"

namespace app::testing {
namespace {

using quotes::kClose;

class NavigationTest : public WindowTest {
 protected:
  void SetUp() override {
    writeFile("999999.txt", quoteBars(1000));  // close of bar i is 10 + i
    startWindow();
    ASSERT_TRUE(dialogs.asked.empty());
  }
  // Close of the newest row of the view.
  double newestClose() const {
    const auto& view = window->session().view();
    return base::valueOr0(view.windowTable(kClose, static_cast<std::size_t>(*view.kn)));
  }
};

TEST_F(NavigationTest, MovesBackAndForwardBy30BarsAndNeverPastTheNewest) {
  trigger("munM1");
  EXPECT_EQ(window->session().view().viewShift, 0) << "右移→ at the newest bar stays";
  EXPECT_EQ(newestClose(), 1009.0);

  for (int i = 0; i < 3; ++i) trigger("munM0");
  trigger("munM1");
  EXPECT_EQ(window->session().view().viewShift, -60);
  EXPECT_EQ(newestClose(), 1009.0 - 60);
  EXPECT_EQ(window->session().view().dispersionTable(kClose, 144), 1009.0 - 60);
  EXPECT_EQ(window->statusPanel(7), "收盘: 949");
}

TEST_F(NavigationTest, AWindowLengthStartsAtTheNewestBarAndShowsInPanel2) {
  const int lengths[] = {89, 144, 233, 377, 610, 987};
  for (int index = 0; index < 6; ++index) {
    SCOPED_TRACE(lengths[index]);
    trigger("munM0");
    trigger(QStringLiteral("munKN%1").arg(index).toLatin1().constData());
    const auto& view = window->session().view();
    EXPECT_EQ(view.kn, lengths[index]);
    EXPECT_EQ(view.viewShift, 0);
    EXPECT_EQ(view.windowTable.rows(), static_cast<std::size_t>(lengths[index] + 1));
    EXPECT_EQ(newestClose(), 1009.0);
    EXPECT_EQ(window->statusPanel(2), QStringLiteral("KN=%1").arg(lengths[index]));
  }
}

TEST_F(NavigationTest, RefreshAfterAWindowLengthReturnsTo144) {
  trigger("munKN3");
  trigger("munM0");
  trigger("munF5");
  EXPECT_EQ(window->session().view().kn, 144);
  EXPECT_EQ(window->session().view().viewShift, 0);
  EXPECT_EQ(window->statusPanel(2), "KN=144");
}

TEST_F(NavigationTest, MovingBeforeTheFirstBarEmptiesTheRowsAndComesBack) {
  for (int i = 0; i < 40; ++i) trigger("munM0");  // 1200 bars back, past the first bar
  const auto& view = window->session().view();
  for (std::size_t row = 0; row <= 144; ++row)
    EXPECT_FALSE(view.windowTable(kClose, row).has_value());
  EXPECT_EQ(window->statusPanel(7), "收盘: ");
  for (int i = 0; i < 40; ++i) trigger("munM1");
  EXPECT_EQ(view.viewShift, 0);
  EXPECT_EQ(newestClose(), 1009.0);
}

}  // namespace
}  // namespace app::testing
