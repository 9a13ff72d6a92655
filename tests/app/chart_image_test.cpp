// Chart image export from the panels' context menu (PNG, SVG, clipboard), and the load report
// in status panel 1.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>
#include <QXmlStreamReader>

#include "app/chart_export.h"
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

  QRect panelsRect() const {
    return panel(0)->geometry() | panel(1)->geometry() | panel(2)->geometry();
  }

  static QString expectedName() {
    const QDate newest = QDate(2019, 1, 1).addDays(kBars - 1);
    return QStringLiteral("999999_%1.png").arg(newest.toString(QStringLiteral("yyyy-MM-dd")));
  }

  // Triggers an item of a freshly made context menu.
  void triggerMenuItem(const char* name) {
    std::unique_ptr<QMenu> menu(feature<ChartExport>().createMenu(window.get()));
    QAction* item = menu->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(item, nullptr) << name;
    item->trigger();
  }

  static QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  // The x of the middle of the hover zone of window row `row`, in drawing units.
  double zoneMiddle(int row) const {
    const charts::CandleZone& zone =
        window->session().candleGeometry().at(static_cast<std::size_t>(row));
    return (*zone.zoneLeft + *zone.zoneRight) / 2;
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
  const int newest = *window->session().view().kn;
  const double x = zoneMiddle(newest);
  const QPointF at = panel(2)->toPixels({x, 100});
  QMouseEvent move(QEvent::MouseMove, at, panel(2)->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(panel(2), &move);
  const QWidget* line = window->findChild<QWidget*>(QStringLiteral("LIN_KXX1"));
  ASSERT_TRUE(line->isVisible());

  const QImage image = feature<ChartExport>().image();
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
  const int lineMiddle = line->y() + line->height() / 2;
  const QPointF onLine(line->x(), lineMiddle);
  EXPECT_EQ(pixel(panel(1), onLine), QColor(192, 192, 192));
}

TEST_F(ChartImageTest, SaveWritesThePngUnderTheSuggestedName) {
  const QString target = programDir.filePath(QStringLiteral("chart"));  // no suffix given
  dialogs.saveFileAnswers = {target};
  triggerMenuItem("munSaveImage");

  ASSERT_EQ(dialogs.asked.size(), 1u);
  const ScriptedDialogs::Asked& asked = dialogs.asked[0];
  EXPECT_EQ(asked.kind, "save");
  const QString quoteDir = QString::fromStdString(window->session().quoteDir());
  EXPECT_EQ(QFileInfo(asked.preset).fileName(), expectedName());
  EXPECT_EQ(QFileInfo(asked.preset).absolutePath(), QDir(quoteDir).absolutePath());
  EXPECT_TRUE(asked.filter.contains(QStringLiteral("*.png")));
  EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(' ').toStdString();

  QImage saved;
  ASSERT_TRUE(saved.load(target + QStringLiteral(".png"), "PNG"));
  const QImage shown = feature<ChartExport>().image();
  EXPECT_EQ(saved.size(), panelsRect().size() * window->devicePixelRatioF());
  EXPECT_EQ(saved.size(), shown.size());
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
            shown.convertToFormat(QImage::Format_RGB32));
}

TEST_F(ChartImageTest, TheSuggestedNameFallsBackToTheHomeDirectoryAndTheCode) {
  window->session().setQuoteDir(programDir.filePath(QStringLiteral("gone/")).toStdString());
  EXPECT_EQ(feature<ChartExport>().suggestedPath(),
            QDir(QDir::homePath()).filePath(expectedName()));

  // Without a table there is no newest bar: the code alone.
  window->session() = session::ChartSession(program.codeTable);
  window->setCurrentFile("600000.txt");
  EXPECT_EQ(QFileInfo(feature<ChartExport>().suggestedPath()).fileName(), "600000.png");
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

// How closely a rendering of the saved SVG matches the window's picture: of the pixels one of
// them shows in a candle colour, the share the other shows in the same colour. Qt SVG smooths
// the edges of slanting lines, which the window draws aliased: pixels it shows in a blend of
// colours (none of the panels' own) are left out.
struct CandlePixels {
  int inWindow = 0, inSvg = 0;
  int windowAlsoInSvg = 0, svgAlsoInWindow = 0;
  int identical = 0, total = 0;
};

QImage renderedSvg(const QString& path, QSize size) {
  QSvgRenderer renderer(path);
  EXPECT_TRUE(renderer.isValid()) << path.toStdString();
  EXPECT_EQ(renderer.defaultSize(), size);
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  renderer.render(&painter);
  return image;
}

CandlePixels compareCandlePixels(const QImage& window, const QImage& svg, const QRect& area) {
  CandlePixels counts;
  const auto isCandle = [](QRgb pixel) {
    return pixel == qRgb(255, 0, 0) || pixel == qRgb(0, 255, 0);
  };
  const std::array<QRgb, 10> palette{qRgb(40, 40, 40),   qRgb(176, 176, 176), qRgb(128, 42, 42),
                                     qRgb(255, 0, 0),    qRgb(0, 255, 0),     qRgb(255, 0, 255),
                                     qRgb(255, 255, 0),  qRgb(0, 0, 255),     qRgb(255, 255, 255),
                                     qRgb(192, 192, 192)};
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb shown = window.pixel(x, y);
      const QRgb drawn = svg.pixel(x, y);
      if (std::find(palette.begin(), palette.end(), drawn) == palette.end()) continue;
      ++counts.total;
      if (shown == drawn) ++counts.identical;
      if (isCandle(shown)) {
        ++counts.inWindow;
        if (drawn == shown) ++counts.windowAlsoInSvg;
      }
      if (isCandle(drawn)) {
        ++counts.inSvg;
        if (drawn == shown) ++counts.svgAlsoInWindow;
      }
    }
  }
  return counts;
}

TEST_F(ChartImageTest, SaveAsSvgWritesThePanelsAsTheWindowShowsThem) {
  // Smaller than at the first draw: the window stretches the first draw's extents over the
  // panels' new sizes, and so must the SVG.
  const QSize outer(900, 700);
  window->resize(outer - (window->frameGeometry().size() - window->size()));
  QTRY_COMPARE(window->frameGeometry().size(), outer);
  ASSERT_NE(panel(0)->extent()->width(), panel(0)->width() * 15.0);

  const QString target = programDir.filePath(QStringLiteral("chart"));  // no suffix given
  dialogs.saveFileAnswers = {target};
  triggerMenuItem("munSaveSvg");
  ASSERT_EQ(dialogs.asked.size(), 1u);
  const ScriptedDialogs::Asked& asked = dialogs.asked[0];
  EXPECT_EQ(asked.kind, "save");
  EXPECT_EQ(asked.title, QStringLiteral("保存为SVG"));
  QString svgName = expectedName();
  svgName.replace(QStringLiteral(".png"), QStringLiteral(".svg"));
  EXPECT_EQ(QFileInfo(asked.preset).fileName(), svgName);
  EXPECT_EQ(QFileInfo(asked.preset).absolutePath(),
            QDir(QString::fromStdString(window->session().quoteDir())).absolutePath());
  EXPECT_TRUE(asked.filter.contains(QStringLiteral("*.svg")));
  EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(' ').toStdString();

  const QString saved = target + QStringLiteral(".svg");
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader reader(&file);
  QStringList groups;
  QString fontFamily;
  while (!reader.atEnd()) {
    reader.readNext();
    if (!reader.isStartElement()) continue;
    if (reader.name() == QLatin1String("svg"))
      fontFamily = reader.attributes().value(QLatin1String("font-family")).toString();
    if (reader.name() == QLatin1String("g"))
      groups << reader.attributes().value(QLatin1String("id")).toString();
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  EXPECT_EQ(groups, QStringList({QStringLiteral("PIC_KXT0"), QStringLiteral("PIC_KXT1"),
                                 QStringLiteral("PIC_KXT2")}));
  // The faces the panels draw with: the default one, then the one Chinese falls back to.
  EXPECT_TRUE(
      fontFamily.startsWith(QLatin1Char('\'') + QFontInfo(QGuiApplication::font()).family()))
      << fontFamily.toStdString();
  EXPECT_TRUE(fontFamily.contains(QStringLiteral("WenQuanYi Zen Hei"))) << fontFamily.toStdString();

  // Rendered by Qt SVG, the candles and volume bars stand on the window's pixels in the
  // window's colours. They differ where the crosshair lines and the value label lie over the
  // window's picture, at the edges of the texts, and along the slanting trend and band lines,
  // which the window draws aliased and Qt SVG smooths, over the candles of this fixture.
  const QImage shown = feature<ChartExport>().image().convertToFormat(QImage::Format_RGB32);
  const QImage drawn = renderedSvg(saved, panelsRect().size());
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    const CandlePixels counts = compareCandlePixels(shown, drawn, panel(n)->geometry());
    EXPECT_GT(counts.inWindow, 500);
    EXPECT_GE(counts.windowAlsoInSvg, counts.inWindow * 99 / 100)
        << counts.windowAlsoInSvg << " of " << counts.inWindow;
    EXPECT_GE(counts.svgAlsoInWindow, counts.inSvg * 99 / 100)
        << counts.svgAlsoInWindow << " of " << counts.inSvg;
    EXPECT_GE(counts.identical, counts.total * 98 / 100)
        << counts.identical << " of " << counts.total;
  }
}

TEST_F(ChartImageTest, SaveAsSvgThatFailsIsReportedAndACancelWritesNothing) {
  const QStringList before = filesIn(programDir.path());
  dialogs.saveFileAnswers = {QString()};
  triggerMenuItem("munSaveSvg");
  EXPECT_EQ(dialogs.asked.size(), 1u);
  EXPECT_TRUE(dialogs.messages().isEmpty());
  EXPECT_EQ(filesIn(programDir.path()), before);

  const QString folder = programDir.filePath(QStringLiteral("missing"));
  dialogs.saveFileAnswers = {folder + QStringLiteral("/chart.svg")};
  triggerMenuItem("munSaveSvg");
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].startsWith(QStringLiteral("图片保存失败: ") + folder))
      << dialogs.messages()[0].toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_EQ(filesIn(programDir.path()), before);
}

TEST_F(ChartImageTest, CopyPutsTheSameImageOnTheClipboard) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) GTEST_SKIP() << "this platform has no clipboard";
  clipboard->clear();
  triggerMenuItem("munCopyImage");
  const QImage copied = clipboard->image();
  if (copied.isNull()) GTEST_SKIP() << "this platform's clipboard keeps no images";
  const QImage shown = feature<ChartExport>().image();
  EXPECT_EQ(copied.size(), shown.size());
  EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32),
            shown.convertToFormat(QImage::Format_RGB32));
}

TEST_F(ChartImageTest, EveryPanelOpensTheMenuWithItsThreeItems) {
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(panel(n)->contextMenuPolicy(), Qt::CustomContextMenu);
    emit panel(n)->customContextMenuRequested(QPoint(20, 20));
    QMenu* menu = window->findChild<QMenu*>(QStringLiteral("chartImageMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QStringList texts;
    for (const QAction* item : menu->actions()) texts << item->text();
    EXPECT_EQ(texts, QStringList({QStringLiteral("保存图片…"), QStringLiteral("保存为SVG…"),
                                  QStringLiteral("复制图片")}));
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
