#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/frm_main.h"
#include "app/program.h"
#include "scripted_dialogs.h"
#include "support/qt_wait.h"
#include "support/quote_text.h"

namespace app::testing {

// A main window on a fresh temporary program directory, answered by scripted dialogs.
class WindowTest : public ::testing::Test {
 protected:
  QTemporaryDir programDir;
  ScriptedDialogs dialogs;
  Program program;
  std::unique_ptr<FrmMain> window;

  std::string dirPath() const { return programDir.path().toStdString() + "/"; }

  // Writes `bytes` to `name` inside the program directory (or to an absolute path).
  void writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = QDir::isAbsolutePath(name) ? name : programDir.filePath(name);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  // Quote lines: `count` daily bars from 2019-01-01 on, closes rising by 1 from `firstClose`.
  static QByteArray quoteBars(int count, double firstClose = 10.0) {
    return QByteArray::fromStdString(testing_support::risingDailyBars(count, firstClose));
  }

  void createWindow() {
    program.folders = ProgramFolders::beside(programDir.path());
    program.executablePath = programDir.filePath(QStringLiteral("quorvel"));
    window = std::make_unique<FrmMain>(program, dialogs);
  }

  void startWindow() {
    createWindow();
    window->load();
  }

  QAction* action(const char* name) const {
    QAction* found = window->findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  void trigger(const char* name) {
    QAction* item = action(name);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled()) << name;
    item->trigger();
  }

  ChartPanel* panel(int n) const { return window->panel(n); }

  // A feature object the window owns (QuoteListPane, InfoCardPane, ChartExport, ...).
  template <typename Feature>
  Feature& feature() const {
    auto* found = window->findChild<Feature*>();
    if (found == nullptr) throw std::runtime_error("the window has no such feature object");
    return *found;
  }

  // A real mouse move over panel n at a point given in its drawing units.
  void moveMouse(int n, charts::Point at) {
    const QPointF pixel = panel(n)->toPixels(at);
    QMouseEvent move(QEvent::MouseMove, pixel, panel(n)->mapToGlobal(pixel), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel(n), &move);
  }

  // Shows the window and gives it an outer size (frame included) in pixels, as a user would.
  void showWithOuterSize(QSize outer) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->resize(outer - (window->frameGeometry().size() - window->size()));
    QTRY_COMPARE(window->frameGeometry().size(), outer);
  }

  std::string readText(const QString& name) const {
    QFile file(QDir::isAbsolutePath(name) ? name : programDir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
  }
};

}  // namespace app::testing
