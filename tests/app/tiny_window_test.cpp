// A window made so small that panels have no width or no height: their drawing units then span
// nothing, so mapping a point to pixels gives NaN or an infinity. The value labels and the
// crosshair lines are placed from such pixels; each must stay a defined, near position (the
// sanitizer build also checks that no such value is ever converted to an integer).
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "window_fixture.h"

namespace app::testing {
namespace {

class TinyWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    writeFile("999999.txt", quoteBars(400));
    startWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  // A mouse move delivered to panel n at a pixel, whatever the panel's size.
  void moveMouse(int n, QPointF pixel) {
    ChartPanel* panel = window->panel(n);
    QMouseEvent move(QEvent::MouseMove, pixel, panel->mapToGlobal(pixel), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
  }

  // Every value label and crosshair line lies within a few window sizes of the window.
  void expectChildrenNearTheWindow() const {
    const QRect near(-4000, -4000, 8000, 8000);
    for (const char* prefix : {"TXT_KX", "LIN_KXY", "LIN_KXX"}) {
      for (int n = 0; n < 3; ++n) {
        const QString name = QString::fromLatin1(prefix) + QString::number(n);
        const QWidget* child = window->findChild<QWidget*>(name);
        ASSERT_NE(child, nullptr) << name.toStdString();
        EXPECT_TRUE(near.contains(child->geometry()))
            << name.toStdString() << " at " << child->x() << "," << child->y() << " size "
            << child->width() << "x" << child->height();
      }
    }
  }
};

TEST_F(TinyWindowTest, LabelsAndCrosshairStayNearTheWindowWhenPanelsHaveNoSize) {
  // Sizes with no panel width, with no room for the lower panels, and a normal one last.
  for (const QSize size :
       {QSize(1, 1), QSize(2, 400), QSize(400, 2), QSize(120, 60), QSize(947, 747)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    window->resize(size);
    QCoreApplication::processEvents();
    expectChildrenNearTheWindow();
    for (int n = 0; n < 3; ++n) {
      moveMouse(n, QPointF(0, 0));
      moveMouse(n, QPointF(window->panel(n)->width() / 2.0, window->panel(n)->height() / 2.0));
      expectChildrenNearTheWindow();
    }
  }
}

}  // namespace
}  // namespace app::testing
