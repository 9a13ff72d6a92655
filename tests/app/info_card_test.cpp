#include "info/info_card.h"

#include <QFontDatabase>
#include <QImage>
#include <QListWidget>
#include <QTest>
#include <cstdlib>

#include "app/info_card_pane.h"
#include "app/quote_list_fill.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

// A record item of dm.txt: the eleven fields after the code, tab-separated.
QByteArray record(const QStringList& fields) { return fields.join('\t').toUtf8(); }

QByteArray stock(const char* code, const QString& name, const QString& tag = "a") {
  return QByteArray(code) + "," +
         record({name, "x" + tag, "fmv" + tag, "rr" + tag, "eps" + tag, "nav" + tag, "pe" + tag,
                 "ind" + tag, "reg" + tag, "rp" + tag, "ld" + tag}) +
         "\r\n";
}

TEST(InfoCardFont, WritesInAnInstalledKaiFace) {
  const QStringList installed = QFontDatabase::families();
  if (installed.contains("AR PL KaitiM GB")) {
    EXPECT_EQ(info::cardFontFamily(), "AR PL KaitiM GB");
  } else if (installed.contains("AR PL UKai CN")) {
    EXPECT_EQ(info::cardFontFamily(), "AR PL UKai CN");
  } else {
    GTEST_SKIP() << "no Kai face installed";
  }
}

// --- The card in the window ----------------------------------------------------------------------

class InfoCardWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    // Row 0 is 000001 alone; 600000 is on rows 1 and 3, 600036 on rows 2 and 4.
    writeFile("dm.txt", stock("1", "平安银行", "0") + "600000," +
                            record({" 浦发银行 ", "x", " 2900亿", "1.25 ", "0.45", "13.2", "6.8",
                                    "  银行", "上海  ", "2023-09-30", " 1999-11-10 "}) +
                            "\r\n" + stock("600036", "招商银行", "1") +
                            stock("600000", "浦发第二", "2") + stock("600036", "招商第二", "3"));
    writeFile("999999.txt", quoteBars(200, 10));
    writeFile("600000.txt", quoteBars(200, 20));
    writeFile("600036.txt", quoteBars(200, 30));
    writeFile("000001.txt", quoteBars(200, 40));
    startWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  info::InfoCard* card() const { return window->findChild<info::InfoCard*>("PIC_GP"); }

  void showCardFor(const std::string& file) {
    window->setCurrentFile(file);
    trigger("munXx");
  }

  // Red text pixels (the card writes RGB(255, 0, 0), antialiased) in a rectangle of the card's
  // image given in logical pixels.
  int redPixels(const QRectF& area) const {
    const QImage& image = card()->image();
    const qreal ratio = image.devicePixelRatio();
    int count = 0;
    const QRect pixels =
        QRectF(area.topLeft() * ratio, area.size() * ratio).toRect() & image.rect();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
      for (int x = pixels.left(); x <= pixels.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 90 && c.blue() < 90) ++count;
      }
    return count;
  }

  // The band of a text written at (xTwips, yTwips): its first glyphs lie within it.
  QRectF textBand(double xTwips, double yTwips, double widthPixels) const {
    return QRectF(card()->toPixels(xTwips, yTwips), QSizeF(widthPixels, 30));
  }

  void writePicture(const QColor& colour) {
    QImage picture(408, 408, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(programDir.filePath("moban.jpg"), "JPG", 95));
  }

  QColor cornerColour() const {
    const QImage& image = card()->image();
    return image.pixelColor(2, 2);
  }

  static bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
  }
};

TEST_F(InfoCardWindowTest, ShowsTheTrimmedFieldsOfTheStocksFirstRowInRedAtTheirPlaces) {
  showCardFor("600000.txt");
  ASSERT_TRUE(card()->isVisible());
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_EQ(program.obvCode, "600000");
  EXPECT_EQ(feature<InfoCardPane>().stockInfo(),
            (std::vector<std::string>{"600000", "浦发银行", "x", "2900亿", "1.25", "0.45", "13.2",
                                      "6.8", "银行", "上海", "2023-09-30", "1999-11-10"}));

  // Design size at 96 DPI: 408 pixels, Wc = Hc = 6070 twips.
  ASSERT_EQ(card()->size(), QSize(408, 408));
  const double r = 6070.0 / 12;
  const double c = 6070.0 / 20;
  for (const int row : {1, 2, 3, 4, 5, 6, 8, 9, 10}) {
    SCOPED_TRACE(row);
    EXPECT_GT(redPixels(textBand(3 * c, row * r, 40)), 30) << "left text";
    EXPECT_GT(redPixels(textBand(11 * c, row * r, 40)), 30) << "right text";
    // Nothing is written left of the left column.
    EXPECT_EQ(redPixels(QRectF(card()->toPixels(0, row * r), QSizeF(3 * c / 15 - 2, 30))), 0);
  }
  // Row 7 stays empty; the gap between the left and right column holds no text either where the
  // left texts are short.
  EXPECT_EQ(redPixels(QRectF(card()->toPixels(0, 7 * r + 15 * 2), QSizeF(408, r / 15 - 4))), 0);
  // Industry and region are joined: the right text of row 2 is four characters wide.
  const double fourGlyphs = 4 * 20 * 96 / 72.0;
  EXPECT_GT(redPixels(textBand(11 * c + 3.2 * fourGlyphs / 4 * 15, 2 * r, 20)), 10);
}

TEST_F(InfoCardWindowTest, OfTwoRowsWithOneCodeTheFirstIsShown) {
  showCardFor("600036.txt");
  ASSERT_TRUE(card()->isVisible());
  EXPECT_EQ(feature<InfoCardPane>().stockInfo()[1], "招商银行");
  EXPECT_EQ(feature<InfoCardPane>().stockInfo()[3], "fmv1");
  EXPECT_EQ(program.obvCode, "600036");
}

TEST_F(InfoCardWindowTest, TheSearchStartsAtRowZero) {
  // 000001 is also found on a later row: the card shows row 0's record.
  writeFile("dm.txt", stock("1", "平安零行", "0") + stock("600000", "浦发银行", "1") +
                          stock("000001", "平安后行", "2"));
  window->DMB();
  showCardFor("000001.txt");
  ASSERT_TRUE(card()->isVisible());
  EXPECT_EQ(feature<InfoCardPane>().stockInfo()[1], "平安零行");
  EXPECT_EQ(feature<InfoCardPane>().stockInfo()[0], "000001");
}

TEST_F(InfoCardWindowTest, AStockOutsideTheTableIsRefusedWithTheMessage) {
  program.obvCode = "600036";
  // Row 0's stock alone is not found by FINDCODE; 999999 has no row at all.
  for (const char* file : {"000001.txt", "999999.txt"}) {
    SCOPED_TRACE(file);
    dialogs.asked.clear();
    showCardFor(file);
    EXPECT_EQ(dialogs.messages(), QStringList({"请选择股票查询基本资料!"}));
    EXPECT_FALSE(card()->isVisible());
    EXPECT_EQ(program.obvCode, "600036") << "ObvCode is not changed";
    EXPECT_TRUE(feature<InfoCardPane>().stockInfo().empty());
  }
}

TEST_F(InfoCardWindowTest, ThePictureIsLoadedAtEachShowingAndAMissingOneKeepsThePrevious) {
  showCardFor("600000.txt");
  EXPECT_TRUE(near(cornerColour(), QColor(255, 255, 255))) << "white without any picture";

  writePicture(QColor(0, 128, 0));
  showCardFor("600000.txt");
  EXPECT_TRUE(near(cornerColour(), QColor(0, 128, 0)));
  EXPECT_GT(redPixels(textBand(3 * 6070.0 / 20, 6070.0 / 12, 40)), 30) << "texts over the picture";

  writePicture(QColor(0, 0, 160));
  showCardFor("600036.txt");
  EXPECT_TRUE(near(cornerColour(), QColor(0, 0, 160))) << "read again at the next showing";

  ASSERT_TRUE(QFile::remove(programDir.filePath("moban.jpg")));
  writeFile("moban.jpg", "not a picture");
  showCardFor("600000.txt");
  EXPECT_TRUE(near(cornerColour(), QColor(0, 0, 160))) << "an unreadable picture keeps the last";
  ASSERT_TRUE(QFile::remove(programDir.filePath("moban.jpg")));
  showCardFor("600000.txt");
  EXPECT_TRUE(near(cornerColour(), QColor(0, 0, 160))) << "a missing picture keeps the last";
  EXPECT_TRUE(card()->isVisible());
}

TEST_F(InfoCardWindowTest, StaysOverThePanelsAcrossFileChangesAndResizesUntilClicked) {
  showCardFor("600000.txt");
  ASSERT_TRUE(card()->isVisible());
  const QRect place = card()->geometry();
  EXPECT_EQ(place, QRect(360, 112, 408, 408));  // (5400, 1680) twips
  const std::vector<std::string> shown = feature<InfoCardPane>().stockInfo();

  // Another file through the list, a refresh and a resize leave the card as it is.
  trigger("munIndex");
  auto* list = window->findChild<QListWidget*>("LST_GZ");
  QTRY_VERIFY(!window->findChild<QuoteListFill*>()->isRunning());
  const QList<QListWidgetItem*> rows = list->findItems("600036", Qt::MatchContains);
  ASSERT_EQ(rows.size(), 1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualItemRect(rows.front()).center());
  ASSERT_EQ(window->session().currentFile(), "600036.txt");
  trigger("munF5");
  window->resize(1100, 900);
  QTRY_COMPARE(window->size(), QSize(1100, 900));
  EXPECT_TRUE(card()->isVisible());
  EXPECT_EQ(card()->geometry(), place) << "the layout does not move the card";
  EXPECT_EQ(feature<InfoCardPane>().stockInfo(), shown);

  // The card lies above the chart panels.
  QWidget* area = card()->parentWidget();
  EXPECT_EQ(area->childAt(place.center()), card());

  QTest::mouseClick(card(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
  EXPECT_FALSE(card()->isVisible());
  EXPECT_NE(area->childAt(place.center()), card());
}

}  // namespace
}  // namespace app::testing
