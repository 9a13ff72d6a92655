// The energy K-line window under a real window manager: it opens maximised and stays in front
// of the main window that owns it. (Suites that open the web view are named ObvView….)
#include <QApplication>
#include <QPointer>
#include <QTest>

#include "app/window_fixture.h"
#include "info/frm_obv.h"
#include "x_window.h"

namespace app::testing {
namespace {

class ObvViewWindowManagerTest : public WindowTest {
 protected:
  void SetUp() override {
    writeFile("999999.txt", quoteBars(200));
    startWindow();
    program.serverBaseUrl = QStringLiteral("http://127.0.0.1:9/");  // nothing answers there
    window->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(isMaximisedByWindowManager(*window), 5000);
  }

  info::FrmObv* openObv() {
    dialogs.textAnswers.push_back(QStringLiteral("600000"));
    trigger("munGu");
    return window->findChild<info::FrmObv*>(QStringLiteral("FrmObv"));
  }
};

TEST_F(ObvViewWindowManagerTest, OpensMaximisedAndOwnedByTheMainWindow) {
  info::FrmObv* obv = openObv();
  ASSERT_NE(obv, nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(isMaximisedByWindowManager(*obv), 5000);
  const QRect available = obv->screen()->availableGeometry();
  QTRY_COMPARE_WITH_TIMEOUT(obv->frameGeometry().width(), available.width(), 5000);
  EXPECT_GE(obv->frameGeometry().height(), available.height() - 64);
  const std::optional<unsigned long> owner = transientFor(*obv);
  ASSERT_TRUE(owner) << "no WM_TRANSIENT_FOR: "
                     << xProperty(*obv, "WM_TRANSIENT_FOR").toStdString();
  EXPECT_EQ(*owner, static_cast<unsigned long>(window->winId()));
  EXPECT_FALSE(obv->isModal());

  // Once maximised, the user's choice of state is kept.
  obv->showNormal();
  QTRY_VERIFY_WITH_TIMEOUT(!isMaximisedByWindowManager(*obv), 5000);
  QTest::qWait(300);
  EXPECT_FALSE(isMaximisedByWindowManager(*obv));
  EXPECT_FALSE(obv->isMaximized());
}

TEST_F(ObvViewWindowManagerTest, StaysInFrontWhenTheMainWindowIsActivated) {
  const QPointer<info::FrmObv> obv = openObv();
  ASSERT_NE(obv, nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(isMaximisedByWindowManager(*obv), 5000);
  // A click on the main window raises and activates it; its transient stays above it.
  window->raise();
  window->activateWindow();
  QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 5000);
  QTest::qWait(200);
  const QString stacking = stackingList();
  const auto position = [&](const QWidget& w) { return stackingPosition(stacking, w); };
  ASSERT_GE(position(*window), 0) << stacking.toStdString();
  ASSERT_GE(position(*obv), 0) << stacking.toStdString();
  EXPECT_GT(position(*obv), position(*window)) << "bottom to top: " << stacking.toStdString();
  // Closing the main window closes it too.
  window->close();
  QTRY_VERIFY(!obv || !obv->isVisible());
}

}  // namespace
}  // namespace app::testing
