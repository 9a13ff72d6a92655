/*
 * Tests the export of a chart image from three panels in a plain window. The exporter asks a
 * callback for the current chart, so the tests steer it by changing the fixture's dir and file
 * between calls. File dialogs are answered from a script that also records what was asked.
 */
#include "app/chart_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <array>

#include "app/chart_panel.h"
#include "app/twips.h"
#include "scripted_dialogs.h"

namespace app::testing {
namespace {

// The export of three panels of a plain window, for a chart the test changes between calls.
class ChartExportTest : public ::testing::Test {
 protected:
  QTemporaryDir quoteDir;
  ScriptedDialogs dialogs;
  Twips twips{96};
  QWidget window;
  std::array<ChartPanel*, 3> panels{};
  std::string dir;
  std::string file = "600000.txt";
  analysis::ChartView view;
  ChartExport* exporter = nullptr;

  void SetUp() override {
    for (int n = 0; n < 3; ++n) {
      // Stacked 100 high each, the panels fill the 300 by 300 window exactly, which the height
      // check on the saved image builds on.
      panels[static_cast<std::size_t>(n)] = new ChartPanel(n, twips, &window);
      panels[static_cast<std::size_t>(n)]->setGeometry(0, 100 * n, 300, 100);
    }
    window.resize(300, 300);
    // The callback reads the members when it runs, not now, so a test can assign dir or file
    // afterwards without making a new exporter.
    exporter = new ChartExport(window, panels, twips.twipsPerPixel(), dialogs, [this] {
      return ExportedChart{dir, file, view};
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
};

TEST_F(ChartExportTest, TheSuggestedPathFollowsTheChartShownAtEachCall) {
  const QString home = QDir(QDir::homePath()).absolutePath();
  // An existing quote folder is suggested as it is. A missing folder and an empty path both fall
  // back to the home folder.
  const struct {
    std::string dir;
    std::string file;
    QString folder;
  } cases[] = {
      {quoteDir.path().toStdString() + "/", "600000.txt", QDir(quoteDir.path()).absolutePath()},
      {quoteDir.path().toStdString() + "/", "000001.txt", QDir(quoteDir.path()).absolutePath()},
      {quoteDir.path().toStdString() + "/gone/", "600000.txt", home},
      {"", "600000.txt", home},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir + c.file);
    dir = c.dir;
    file = c.file;
    const QFileInfo suggested(exporter->suggestedPath());
    EXPECT_EQ(suggested.absolutePath(), c.folder);
    EXPECT_TRUE(suggested.fileName().startsWith(QString::fromStdString(file.substr(0, 6))))
        << suggested.fileName().toStdString();
    EXPECT_TRUE(suggested.fileName().endsWith(".png"));
  }
}

TEST_F(ChartExportTest, TheMenuSavesThePanelsImageUnderTheAnsweredName) {
  dir = quoteDir.path().toStdString() + "/";
  // Held here, the menu is deleted when the test body ends, while the window still exists.
  const std::unique_ptr<QMenu> menu(exporter->createMenu(&window));
  QStringList texts;
  for (const QAction* item : menu->actions()) texts << item->text();
  EXPECT_EQ(texts, (QStringList{"保存图片…", "保存为SVG…", "复制图片"}));

  // The answer has no extension, yet the image is read back from chart.png, so the exporter has to
  // add it.
  dialogs.saveFileAnswers = {quoteDir.filePath("chart")};
  menu->actions().at(0)->trigger();
  ASSERT_EQ(dialogs.asked.size(), 1U);
  EXPECT_EQ(dialogs.asked[0].preset, exporter->suggestedPath());
  const QImage saved(quoteDir.filePath("chart.png"));
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), exporter->image().size());
  // QImage sizes are in device pixels: at a ratio of 2 the height is 600.
  EXPECT_EQ(saved.height(), 300 * exporter->image().devicePixelRatio());
}

}  // namespace
}  // namespace app::testing
