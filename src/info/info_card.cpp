#include "info/info_card.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "base/file_reading.h"
#include "base/number_reading.h"
#include "info/widget_image.h"

namespace info {
namespace {

// The card's units: its size less this margin, in twips, is divided into rows and columns.
constexpr double kCardMargin = 50;
constexpr double kRowsPerCard = 12;
constexpr double kColumnsPerCard = 20;
constexpr double kLeftColumn = 3;
constexpr double kRightColumn = 11;

// A card background is a picture of a few hundred pixels; anything beyond this is not one.
constexpr std::size_t kMaxPictureBytes = 32u * 1024u * 1024u;

const QColor kCardWhite(255, 255, 255);
const QColor kTextRed(255, 0, 0);

std::string trimmedBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::size_t> firstRowOfCode(const quotes::CodeTable& table, double code) {
  for (std::size_t row = 0; row < table.rows(); ++row)
    if (base::readNumberOr0(table.cell(quotes::kCode, row)) == code) return row;
  return std::nullopt;
}

std::vector<std::string> stockInfoOfRow(const quotes::CodeTable& table, std::size_t row) {
  std::vector<std::string> fields;
  fields.reserve(quotes::kCodeColumns);
  for (std::size_t column = 0; column < quotes::kCodeColumns; ++column)
    fields.push_back(trimmedBlanks(table.cell(column, row)));
  return fields;
}

std::vector<CardText> cardTexts(const std::vector<std::string>& stockInfo, double widthTwips,
                                double heightTwips) {
  const auto field = [&stockInfo](std::size_t k) {
    return k < stockInfo.size() ? stockInfo[k] : std::string();
  };
  const double c = (widthTwips - kCardMargin) / kColumnsPerCard;
  const double r = (std::abs(heightTwips) - kCardMargin) / kRowsPerCard;
  struct Row {
    int row;
    std::string left;
    std::string right;
  };
  const Row rows[] = {
      {1, field(quotes::kName), field(quotes::kCode)},
      {2, "行业地区", field(quotes::kIndustry) + field(quotes::kRegion)},
      {3, "流通市值", field(quotes::kFloatMarketValue)},
      {4, "收益率(%)", field(quotes::kReturnRate)},
      {5, "报告期:", field(quotes::kReportPeriod)},
      {6, "上市日期", field(quotes::kListingDate)},
      {8, "市盈率(动)", field(quotes::kDynamicPE)},
      {9, "每股收益", field(quotes::kEarningsPerShare)},
      {10, "每股净资", field(quotes::kNetAssetsPerShare)},
  };
  std::vector<CardText> texts;
  for (const Row& row : rows) {
    const double y = row.row * r;
    texts.push_back({kLeftColumn * c, y, row.left});
    texts.push_back({kRightColumn * c, y, row.right});
  }
  return texts;
}

QString cardFontFamily() {
  const QStringList installed = QFontDatabase::families();
  for (const QString& family : {QStringLiteral("AR PL KaitiM GB"), QStringLiteral("AR PL UKai CN")})
    if (installed.contains(family)) return family;
  return QGuiApplication::font().family();
}

InfoCard::InfoCard(double twipsPerPixel, QWidget* parent)
    : QWidget(parent), m_twipsPerPixel(twipsPerPixel) {
  setObjectName(QStringLiteral("PIC_GP"));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kCardWhite);
  setPalette(palette);
  setAutoFillBackground(true);
}

bool InfoCard::loadBackground(const QString& path) {
  const base::FileRead read = base::readRegularFile(path.toStdString(), kMaxPictureBytes);
  if (read.status != base::FileStatus::Ok) return false;
  QImage picture;
  if (!picture.loadFromData(reinterpret_cast<const uchar*>(read.bytes.data()),
                            static_cast<int>(read.bytes.size())))
    return false;
  m_background = std::move(picture);
  return true;
}

QPointF InfoCard::toPixels(double xTwips, double yTwips) const {
  return QPointF(xTwips / m_twipsPerPixel, yTwips / m_twipsPerPixel);
}

void InfoCard::draw(const std::vector<std::string>& stockInfo) {
  m_image = widgetImage(*this, m_twipsPerPixel);
  m_image.fill(kCardWhite);

  QPainter painter(&m_image);
  // The picture lies at the card's top-left corner at its own size, one pixel a pixel.
  if (!m_background.isNull())
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(m_background.size())), m_background);

  QFont font(cardFontFamily());
  font.setPointSizeF(kTextPoints);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(kTextRed);
  for (const CardText& text : cardTexts(stockInfo, width() * m_twipsPerPixel,
                                        height() * m_twipsPerPixel)) {
    if (text.text.empty()) continue;
    painter.drawText(QRectF(toPixels(text.x, text.y), QSizeF(0, 0)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                     QString::fromStdString(text.text));
  }
  painter.end();
  update();
}

void InfoCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_image.isNull()) {
    painter.fillRect(rect(), kCardWhite);
    return;
  }
  painter.drawImage(QRectF(rect()), m_image);
}

void InfoCard::mousePressEvent(QMouseEvent* event) {
  m_pressed = event->button() == Qt::LeftButton;
  QWidget::mousePressEvent(event);
}

void InfoCard::mouseReleaseEvent(QMouseEvent* event) {
  // A click is a press and a release of the left button on the card.
  const bool click = m_pressed && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
  m_pressed = false;
  QWidget::mouseReleaseEvent(event);
  if (click) emit clicked();
}

}  // namespace info
