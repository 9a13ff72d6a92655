#include "app/period_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QWidget>
#include <utility>

namespace app {
namespace {

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

PeriodMenu::PeriodMenu(ProgramFolders folders, QWidget& window)
    : QObject(&window), m_folders(std::move(folders)), m_choice(readPeriodChoice(m_folders)) {
  m_menu = new QMenu(QStringLiteral("周期"), &window);
  m_menu->setObjectName(QStringLiteral("munZq"));
  m_menu->setToolTipsVisible(true);  // a disabled item says why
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
  window.addAction(next);
  enableItems();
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
    action->setToolTip(applies || !m_loaded
                           ? action->text()
                           : fromUtf8(analysis::periodRefusal(*period, m_filePeriod)));
    action->setChecked(period == shown);
  }
}

QString PeriodMenu::takeLoad(ChartState& state, std::string loadSummary) {
  m_loaded = true;
  m_loadSummary = std::move(loadSummary);
  m_filePeriod = analysis::recognisedPeriodOfSeries(state.priceSeries).value_or("");
  enableItems();
  return showOn(state);
}

QString PeriodMenu::showOn(ChartState& state) const {
  const std::optional<analysis::BuiltPeriod> shown = shownPeriod();
  const bool builtBefore = state.shownPeriod.has_value();
  state.shownPeriod = shown;
  QString tooltip = fromUtf8(m_loadSummary);
  if (!shown) {
    state.periodSeries = quotes::PriceSeries();
    // The name a built period left is no name of the file's own bars.
    if (builtBefore && !m_filePeriod.empty()) state.view.periodName = m_filePeriod;
    return tooltip;
  }
  state.periodSeries = analysis::buildPeriodBars(state.priceSeries, *shown);
  // Bars dated by the last trading day of a week or month are not always 7 or 30 days apart:
  // the caption starts from the built period's name and keeps it where no rule matches.
  state.view.periodName = analysis::periodName(*shown);
  if (!tooltip.isEmpty()) tooltip += QLatin1Char('\n');
  return tooltip + fromUtf8(analysis::builtBarsSummary(
                       *shown, m_filePeriod, state.priceSeries.rows(), state.periodSeries.rows()));
}

void PeriodMenu::choose(int item) {
  const std::optional<analysis::BuiltPeriod> period = periodOfItem(item);
  if (period && !analysis::periodApplies(*period, m_filePeriod)) {
    enableItems();
    return;
  }
  const std::optional<analysis::BuiltPeriod> shownBefore = shownPeriod();
  const bool chosenBefore = m_choice == period;
  m_choice = period;
  enableItems();
  // A choice that cannot be kept still holds for this run.
  if (!chosenBefore) (void)writePeriodChoice(m_folders, m_choice);
  if (shownPeriod() != shownBefore) emit periodChosen();
}

void PeriodMenu::chooseNext() {
  if (!m_loaded) return;
  const std::optional<analysis::BuiltPeriod> shown = shownPeriod();
  int current = 0;
  for (int item = 0; item < kItems; ++item)
    if (periodOfItem(item) == shown) current = item;
  for (int step = 1; step <= kItems; ++step) {
    const int item = (current + step) % kItems;
    if (m_items[std::size_t(item)]->isEnabled()) {
      choose(item);
      return;
    }
  }
}

}  // namespace app
