// Chart image export from the panels' context menu, and the load report in status panel 1.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include "charts/crosshair.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

constexpr int kBars = 400;

class ChartImageTest : public WindowTest {
 protected:
  void SetUp() override {
    // quoteBars starts with a header line; an empty line and a line without a blank follow.
    writeFile("999999.txt", quoteBars(kBars) + "\r\nabcdefghijk\r\n");
    startWindow();
    ASSERT_TRUE(dialogs.asked.empty());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QSize outer(947, 747);
    window->resize(outer - (window->frameGeometry().size() - window->size()));
    QTRY_COMPARE(window->frameGeometry().size(), outer);
  }

  ChartPanel* panel(int n) const { return window->panel(n); }

  QRect panelsRect() const {
    return panel(0)->geometry() | panel(1)->geometry() | panel(2)->geometry();
  }

  QString expectedName() const {
    const QDate newest = QDate(2019, 1, 1).addDays(kBars - 1);
    return QStringLiteral("999999_%1.png").arg(newest.toString(QStringLiteral("yyyy-MM-dd")));
  }

  // Triggers an item of a freshly made context menu.
  void triggerMenuItem(const char* name) {
    std::unique_ptr<QMenu> menu(window->createChartImageMenu(window.get()));
    QAction* item = menu->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(item, nullptr) << name;
    item->trigger();
  }

  QStringList filesIn(const QString& dir) const {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  // The x of the middle of the hover zone of window row `row`, in drawing units.
  double zoneMiddle(int row) const {
    const auto& geometry = window->state().candleGeometry;
    const auto r = static_cast<std::size_t>(row);
    return (*geometry(charts::kZoneLeft, r) + *geometry(charts::kZoneRight, r)) / 2;
  }
};

TEST_F(ChartImageTest, StatusPanel1ShowsTheLoadReportAsItsToolTip) {
  const QLabel* panel1 = window->findChild<QLabel*>(QStringLiteral("SBR_01_1"));
  ASSERT_NE(panel1, nullptr);
  EXPECT_EQ(panel1->toolTip(), QStringLiteral("读入 403 行，接受 400 行，跳过 3 行\n"
                                              "  过短(≤10字符): 1\n"
                                              "  无第二字段: 1\n"
                                              "  第二字段过短(≤5字符): 1"));

  // Every load writes it anew; a failed load keeps the last one.
  writeFile("999999.txt", quoteBars(10));
  trigger("munF5");
  EXPECT_EQ(panel1->toolTip(),
            QStringLiteral("读入 11 行，接受 10 行，跳过 1 行\n  第二字段过短(≤5字符): 1"));
  ASSERT_TRUE(QFile::remove(programDir.filePath(QStringLiteral("999999.txt"))));
  dialogs.asked.clear();
  trigger("munF5");
  EXPECT_EQ(dialogs.messages().size(), 1);
  EXPECT_EQ(panel1->toolTip(),
            QStringLiteral("读入 11 行，接受 10 行，跳过 1 行\n  第二字段过短(≤5字符): 1"));
}

TEST_F(ChartImageTest, TheImageIsTheThreePanelsAsShownWithTheirOverlays) {
  // The crosshair stands on the newest bar: its vertical lines are part of what is shown.
  const int newest = *window->state().view.kn;
  const double x = zoneMiddle(newest);
  const QPointF at = panel(2)->toPixels({x, 100});
  QMouseEvent move(QEvent::MouseMove, at, panel(2)->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(panel(2), &move);
  const QWidget* line = window->findChild<QWidget*>(QStringLiteral("LIN_KXX1"));
  ASSERT_TRUE(line->isVisible());

  const QImage image = window->chartImage();
  const qreal ratio = window->devicePixelRatioF();
  EXPECT_EQ(image.devicePixelRatio(), ratio);
  EXPECT_EQ(image.size(), panelsRect().size() * ratio);
  const QPoint origin = panelsRect().topLeft();
  const auto pixel = [&](const ChartPanel* p, QPointF inPanel) {
    const QPointF inImage = (QPointF(p->pos() - origin) + inPanel) * ratio;
    return image.pixelColor(inImage.toPoint());
  };

  // The price panel's background at the left edge, beside the plot.
  EXPECT_EQ(pixel(panel(0), {2, panel(0)->height() / 2.0}), QColor(40, 40, 40));
  // The volume panel keeps its own background below the plot.
  EXPECT_EQ(pixel(panel(2), {2, panel(2)->height() - 2.0}), QColor(40, 40, 40));

  // The newest bar rose (close above open): a red candle in its column of the price panel,
  // next to the crosshair line. The line itself shows in the dispersion panel.
  const double column = panel(0)->toPixels({x, 0}).x();
  int red = 0;
  for (int y = 0; y < panel(0)->height(); ++y)
    for (const double dx : {-1.0, 1.0})
      if (pixel(panel(0), {column + dx, double(y)}) == QColor(255, 0, 0)) ++red;
  EXPECT_GT(red, 3) << "candle pixels at x " << column;
  const QPointF onLine(line->x(), line->y() + line->height() / 2);
  EXPECT_EQ(pixel(panel(1), onLine), QColor(192, 192, 192));
}

TEST_F(ChartImageTest, SaveWritesThePngUnderTheSuggestedName) {
  const QString target = programDir.filePath(QStringLiteral("chart"));  // no suffix given
  dialogs.saveFileAnswers = {target};
  triggerMenuItem("munSaveImage");

  ASSERT_EQ(dialogs.asked.size(), 1u);
  const ScriptedDialogs::Asked& asked = dialogs.asked[0];
  EXPECT_EQ(asked.kind, "save");
  const QString quoteDir = QString::fromStdString(window->state().quoteDir);
  EXPECT_EQ(QFileInfo(asked.preset).fileName(), expectedName());
  EXPECT_EQ(QFileInfo(asked.preset).absolutePath(), QDir(quoteDir).absolutePath());
  EXPECT_TRUE(asked.filter.contains(QStringLiteral("*.png")));
  EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(' ').toStdString();

  QImage saved;
  ASSERT_TRUE(saved.load(target + QStringLiteral(".png"), "PNG"));
  const QImage shown = window->chartImage();
  EXPECT_EQ(saved.size(), panelsRect().size() * window->devicePixelRatioF());
  EXPECT_EQ(saved.size(), shown.size());
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));
}

TEST_F(ChartImageTest, TheSuggestedNameFallsBackToTheHomeDirectoryAndTheCode) {
  window->state().quoteDir = programDir.filePath(QStringLiteral("gone/")).toStdString();
  EXPECT_EQ(window->suggestedChartImagePath(), QDir(QDir::homePath()).filePath(expectedName()));

  // Without a table there is no newest bar: the code alone.
  window->state().view.windowTable = analysis::WindowTable();
  window->state().currentFile = "600000.txt";
  EXPECT_EQ(QFileInfo(window->suggestedChartImagePath()).fileName(), "600000.png");
}

TEST_F(ChartImageTest, ACancelledDialogWritesNothing) {
  const QStringList before = filesIn(programDir.path());
  dialogs.saveFileAnswers = {QString()};
  triggerMenuItem("munSaveImage");
  EXPECT_EQ(dialogs.asked.size(), 1u);
  EXPECT_TRUE(dialogs.messages().isEmpty());
  EXPECT_EQ(filesIn(programDir.path()), before);
}

TEST_F(ChartImageTest, AFailedWriteIsReportedAndLeavesNoFile) {
  const QString folder = programDir.filePath(QStringLiteral("missing"));
  dialogs.saveFileAnswers = {folder + QStringLiteral("/chart.png")};
  triggerMenuItem("munSaveImage");
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].startsWith(QStringLiteral("图片保存失败: ")))
      << dialogs.messages()[0].toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder));

  // A folder in the way of the file: nothing written beside it either.
  ASSERT_TRUE(QDir(programDir.path()).mkpath(QStringLiteral("taken.png")));
  const QStringList before = filesIn(programDir.path());
  dialogs.saveFileAnswers = {programDir.filePath(QStringLiteral("taken.png"))};
  triggerMenuItem("munSaveImage");
  EXPECT_EQ(dialogs.messages().size(), 2);
  EXPECT_EQ(filesIn(programDir.path()), before);
}

TEST_F(ChartImageTest, CopyPutsTheSameImageOnTheClipboard) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) GTEST_SKIP() << "this platform has no clipboard";
  clipboard->clear();
  triggerMenuItem("munCopyImage");
  const QImage copied = clipboard->image();
  if (copied.isNull()) GTEST_SKIP() << "this platform's clipboard keeps no images";
  const QImage shown = window->chartImage();
  EXPECT_EQ(copied.size(), shown.size());
  EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));
}

TEST_F(ChartImageTest, EveryPanelOpensTheMenuWithTheTwoItems) {
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(panel(n)->contextMenuPolicy(), Qt::CustomContextMenu);
    emit panel(n)->customContextMenuRequested(QPoint(20, 20));
    QMenu* menu = window->findChild<QMenu*>(QStringLiteral("chartImageMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QStringList texts;
    for (const QAction* item : menu->actions()) texts << item->text();
    EXPECT_EQ(texts, QStringList({QStringLiteral("保存图片…"), QStringLiteral("复制图片")}));
    // Its save item asks for the file (answered with a cancel here).
    dialogs.saveFileAnswers = {QString()};
    const std::size_t asked = dialogs.asked.size();
    menu->actions().at(0)->trigger();
    ASSERT_EQ(dialogs.asked.size(), asked + 1);
    EXPECT_EQ(dialogs.asked.back().kind, "save");
    menu->close();  // deletes itself
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<QMenu*>(QStringLiteral("chartImageMenu")), nullptr);
  }
}

}  // namespace
}  // namespace app::testing
