// Status panel 8 shows the volume of the bar whose date and prices panels 3 to 7 show: the bar
// under the crosshair after a mouse move, the caption's bar after every window build.

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <functional>
#include <optional>

#include "app/quote_list_fill.h"
#include "charts/panel_draw.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

class StatusVolumeTest : public WindowTest {
 protected:
  void SetUp() override {
    writeFile("999999.txt", quoteBars(400));        // bar i: volume 1000 + i
    writeFile("600000.txt", quoteBars(300, 50.0));  // the newest bar: volume 1299
    startWindow();
    ASSERT_TRUE(dialogs.asked.empty());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->resize(947, 747);
    QTRY_VERIFY(!window->session().candleGeometry().empty());
  }

  // A real mouse move over the volume panel, in the middle of the hover zone of window row `row`.
  void pointAtRow(std::size_t row) {
    const auto& geometry = window->session().candleGeometry();
    ASSERT_LT(row, geometry.size());
    const double x = (*geometry[row].zoneLeft + *geometry[row].zoneRight) / 2;
    ChartPanel* panel = window->panel(2);
    const QPointF pixel = panel->toPixels({x, 100});
    QMouseEvent move(QEvent::MouseMove, pixel, panel->mapToGlobal(pixel), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
  }

  // Opens the quote file list and clicks the row of `name`.
  void chooseFile(const QString& name) {
    trigger("munIndex");
    auto* list = window->findChild<QListWidget*>("LST_GZ");
    auto* fill = window->findChild<QuoteListFill*>();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(fill, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!fill->isRunning(), 20000);
    const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchContains);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(found.front()).center());
  }
};

TEST_F(StatusVolumeTest, EveryWindowBuildShowsTheVolumeOfTheCaptionsBar) {
  struct Case {
    const char* label;
    std::function<void()> change;
    const char* date;    // panel 3 afterwards: the caption's bar
    const char* close;   // panel 7
    const char* volume;  // panel 8
  };
  const Case cases[] = {
      {"KN=233", [this] { trigger("munKN2"); }, "2020-02-04", "收盘: 409", "成交量: 1399"},
      {"←左移", [this] { trigger("munM0"); }, "2020-01-05", "收盘: 379", "成交量: 1369"},
      {"右移→", [this] { trigger("munM1"); }, "2020-02-04", "收盘: 409", "成交量: 1399"},
      {"←左移 before the first bar",
       [this] {
         for (int i = 0; i < 20; ++i) trigger("munM0");
       },
       "", "收盘: ", "成交量: "},
      {"刷新", [this] { trigger("munF5"); }, "2020-02-04", "收盘: 409", "成交量: 1399"},
      {"another file", [this] { chooseFile("600000.txt"); }, "2019-10-27", "收盘: 349",
       "成交量: 1299"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The crosshair's bar first, so that panel 8 holds another bar's volume.
    pointAtRow(100);
    const std::optional<double> pointed =
        window->session().view().windowTable(analysis::kWindowVolume, 100);
    ASSERT_EQ(window->statusPanel(8),
              QStringLiteral("成交量: %1").arg(pointed ? QString::number(*pointed) : QString()));

    c.change();

    EXPECT_EQ(window->statusPanel(3), QString::fromUtf8(c.date));
    EXPECT_EQ(window->statusPanel(7), QString::fromUtf8(c.close));
    EXPECT_EQ(window->statusPanel(8), QString::fromUtf8(c.volume));
  }
}

}  // namespace
}  // namespace app::testing
