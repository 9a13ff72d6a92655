/*
 * Keeps the chosen bar period apart from the one shown: the choice outlives files, while the check
 * mark and the enabled items follow from the choice and the loaded file's period together. Menu
 * clicks and F8 both end in choose, which refreshes the items, starts the delayed save and emits
 * periodChosen. showFile only refreshes the items and leaves the choice alone.
 */
#include "app/period_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace app {
namespace {

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

// The choice is read through m_folders, as the parameter is already moved from; m_folders must
// therefore stay declared before m_choice.
PeriodMenu::PeriodMenu(ProgramFolders folders, QWidget& window)
    : QObject(&window), m_folders(std::move(folders)), m_choice(readPeriodChoice(m_folders)) {
  m_menu = new QMenu(QStringLiteral("周期"), &window);
  m_menu->setObjectName(QStringLiteral("munZq"));
  m_menu->setToolTipsVisible(true);  // a disabled item says why
  m_save = new QTimer(this);
  m_save->setSingleShot(true);
  m_save->setInterval(kSaveDelayMs);
  connect(m_save, &QTimer::timeout, this, &PeriodMenu::saveChoice);
  m_group = new QActionGroup(this);
  m_group->setExclusive(true);
  for (int item = 0; item < kItems; ++item) {
    const std::optional<analysis::BuiltPeriod> period = periodOfItem(item);
    QAction* action = m_menu->addAction(period ? fromUtf8(analysis::periodName(*period))
                                               : QStringLiteral("原始"));
    action->setObjectName(QStringLiteral("munZq%1").arg(item));
    action->setCheckable(true);
    m_group->addAction(action);
    // A click on the checked item leaves it checked and changes nothing.
    connect(action, &QAction::triggered, this, [this, item] { choose(item); });
    m_items.push_back(action);
  }
  auto* next = new QAction(QStringLiteral("下一周期"), &window);
  next->setObjectName(QStringLiteral("munZqNext"));
  next->setShortcut(QKeySequence(Qt::Key_F8));
  connect(next, &QAction::triggered, this, &PeriodMenu::chooseNext);
  // The action is in no menu, so its shortcut works only through the window.
  window.addAction(next);
  enableItems();
}

PeriodMenu::~PeriodMenu() {
  // A running timer means that the last choice is not yet written.
  if (m_save->isActive()) saveChoice();
}

void PeriodMenu::saveChoice() {
  m_save->stop();
  // A choice that cannot be kept still holds for this run.
  (void)writePeriodChoice(m_folders, m_choice);
}

std::optional<analysis::BuiltPeriod> PeriodMenu::periodOfItem(int item) {
  if (item <= 0 || item > int(analysis::builtPeriods().size())) return std::nullopt;
  return analysis::builtPeriods()[std::size_t(item - 1)];
}

std::optional<analysis::BuiltPeriod> PeriodMenu::shownPeriod() const {
  if (m_choice && analysis::periodApplies(*m_choice, m_filePeriod)) return m_choice;
  return std::nullopt;
}

void PeriodMenu::enableItems() {
  const std::optional<analysis::BuiltPeriod> shown = shownPeriod();
  for (int item = 0; item < kItems; ++item) {
    QAction* action = m_items[std::size_t(item)];
    const std::optional<analysis::BuiltPeriod> period = periodOfItem(item);
    const bool applies = !period || analysis::periodApplies(*period, m_filePeriod);
    action->setEnabled(applies);
    // An item that does not apply has a period, so dereferencing it for the refusal is valid.
    action->setToolTip(applies || !m_loaded
                           ? action->text()
                           : fromUtf8(analysis::periodRefusal(*period, m_filePeriod)));
    // setChecked does not emit triggered, so this does not lead back into choose.
    action->setChecked(period == shown);
  }
}

void PeriodMenu::showFile(std::string filePeriod) {
  m_loaded = true;
  m_filePeriod = std::move(filePeriod);
  enableItems();
}

void PeriodMenu::choose(int item) {
  const std::optional<analysis::BuiltPeriod> period = periodOfItem(item);
  if (period && !analysis::periodApplies(*period, m_filePeriod)) {
    enableItems();
    return;
  }
  // Taken before m_choice changes. With 周线 kept and a minute file loaded, 原始 is shown; choosing 原始
  // then changes the choice but not the bars, and periodChosen carries false.
  const std::optional<analysis::BuiltPeriod> shownBefore = shownPeriod();
  const bool chosenBefore = m_choice == period;
  m_choice = period;
  enableItems();
  if (chosenBefore) return;
  m_save->start();
  emit periodChosen(shownPeriod() != shownBefore);
}

void PeriodMenu::chooseNext() {
  if (!m_loaded) return;
  const std::optional<analysis::BuiltPeriod> shown = shownPeriod();
  int current = 0;
  for (int item = 0; item < kItems; ++item)
    if (periodOfItem(item) == shown) current = item;
  // On a daily file showing 月线 (item 2), items 3 to 5 are disabled, and step 4 gives (2 + 4) % 6 =
  // 0. Item 0 is always enabled, so the search ends there at the latest.
  for (int step = 1; step <= kItems; ++step) {
    const int item = (current + step) % kItems;
    if (m_items[std::size_t(item)]->isEnabled()) {
      choose(item);
      return;
    }
  }
}

}  // namespace app
