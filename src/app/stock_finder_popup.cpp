#include "app/stock_finder_popup.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace app {
namespace {

// The widest match the finder is made for: a code and a name of eight characters.
const QString kWidestMatch = QStringLiteral("000000 深证成指示例股份");
constexpr int kMargin = 2;

}  // namespace

StockFinderPopup::StockFinderPopup(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("stockFinder"));
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->setSpacing(kMargin);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  m_input = new QLineEdit(this);
  m_input->setObjectName(QStringLiteral("stockFinderInput"));
  m_input->installEventFilter(this);
  layout->addWidget(m_input);

  // The input keeps the focus: a click on a match chooses it without taking the focus away.
  m_matches = new QListWidget(this);
  m_matches->setObjectName(QStringLiteral("stockFinderMatches"));
  m_matches->setFocusPolicy(Qt::NoFocus);
  m_matches->setUniformItemSizes(true);
  m_matches->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_matches->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(m_matches);

  m_noMatch = new QLabel(QStringLiteral("无匹配"), this);
  m_noMatch->setObjectName(QStringLiteral("stockFinderNoMatch"));
  m_noMatch->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  m_noMatch->hide();
  layout->addWidget(m_noMatch);

  const int width = m_input->fontMetrics().horizontalAdvance(kWidestMatch) + 6 * kMargin;
  m_input->setFixedWidth(width);
  m_matches->setFixedWidth(width);

  connect(m_input, &QLineEdit::textChanged, this, &StockFinderPopup::showMatches);
  connect(m_matches, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { choose(m_matches->row(item)); });
  hide();
}

void StockFinderPopup::open(const quotes::CodeTable& table, const std::string& quoteDir,
                            QPoint topLeft, const QString& typed,
                            std::vector<std::string> listedCodes) {
  m_finder = quotes::StockFinder::ofDirectory(table, quoteDir);
  m_listed = std::move(listedCodes);
  m_anchor = topLeft;
  {
    // The matches are listed below even when the text is the one of the last opening.
    const QSignalBlocker quiet(m_input);
    m_input->setText(typed);
  }
  showMatches(typed);
  show();
  raise();
  m_input->setFocus(Qt::OtherFocusReason);
  // A click anywhere outside closes the finder.
  qApp->installEventFilter(this);
}

void StockFinderPopup::dismiss() {
  if (isHidden() || m_dismissing) return;
  m_dismissing = true;
  qApp->removeEventFilter(this);
  // Esc, Enter, or the window deactivated: its keys go to the window again. When the focus went
  // to another control, it stays there.
  QWidget* top = window();
  if (top->focusWidget() == m_input) top->setFocus(Qt::OtherFocusReason);
  hide();
  m_dismissing = false;
}

void StockFinderPopup::showMatches(const QString& query) {
  m_matches->clear();
  const std::vector<const quotes::StockFinderEntry*> found =
      m_finder.find(query.toStdString(), m_listed);
  for (const quotes::StockFinderEntry* entry : found) {
    auto* item = new QListWidgetItem(QString::fromStdString(entry->displayText), m_matches);
    item->setData(Qt::UserRole, QString::fromStdString(entry->fileName));
  }
  if (!found.empty()) {
    m_matches->setCurrentRow(0);
    m_matches->setFixedHeight(static_cast<int>(found.size()) * m_matches->sizeHintForRow(0) +
                              2 * m_matches->frameWidth());
  }
  m_matches->setVisible(!found.empty());
  // Typed text that finds nothing says so; an empty input line is only waiting for keys.
  m_noMatch->setVisible(found.empty() && !query.isEmpty());
  adjustSize();
  placeInsideParent();
}

void StockFinderPopup::placeInsideParent() {
  const QWidget* area = parentWidget();
  const int x = std::clamp(m_anchor.x(), 0, std::max(0, area->width() - width()));
  const int y = std::clamp(m_anchor.y(), 0, std::max(0, area->height() - height()));
  move(x, y);
}

void StockFinderPopup::moveChoice(int step) {
  const int count = m_matches->count();
  if (count == 0) return;
  m_matches->setCurrentRow(std::clamp(m_matches->currentRow() + step, 0, count - 1));
}

void StockFinderPopup::choose(int row) {
  const QListWidgetItem* item = m_matches->item(row);
  if (item == nullptr) return;  // nothing matches: nothing to open
  const QString fileName = item->data(Qt::UserRole).toString();
  dismiss();
  emit fileChosen(fileName);
}

bool StockFinderPopup::takeInputKey(int key) {
  switch (key) {
    case Qt::Key_Up:
      moveChoice(-1);
      return true;
    case Qt::Key_Down:
      moveChoice(1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      choose(m_matches->currentRow());
      return true;
    case Qt::Key_Escape:
      dismiss();
      return true;
    default:
      return false;
  }
}

bool StockFinderPopup::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_input) {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool commandKeys = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier |
                                                   Qt::MetaModifier | Qt::ShiftModifier);
      if (!commandKeys && takeInputKey(key->key())) return true;
    } else if (event->type() == QEvent::FocusOut) {
      // A popup menu taking the focus keeps the finder open.
      if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) dismiss();
    }
    return false;
  }
  if (event->type() == QEvent::MouseButtonPress) {
    // Popup menus (the input line's own, the menu bar's) leave it open.
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget != this && !isAncestorOf(widget) &&
        widget->window()->windowType() != Qt::Popup)
      dismiss();
  }
  return false;
}

}  // namespace app
