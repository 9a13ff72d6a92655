#include "app/window_sizing.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <utility>

#include "app/chart_panel.h"
#include "charts/panel_draw.h"

namespace app {
namespace {

// "800*600" gives the window this outer size in screen pixels.
constexpr QSize kCompactOuterSize(860, 660);
// A window shown maximised that the window manager does not resize is drawn after this long
// (no window manager, or one that does not maximise).
constexpr int kFirstStateWaitMs = 400;
// "800*600" follows the window manager's resizes until none has come for this long.
constexpr int kCompactSettleMs = 300;
// How often "800*600" sets the size again when the window manager gave another one.
constexpr int kCompactAttempts = 3;

}  // namespace

WindowSizing::WindowSizing(QWidget& window, Hooks hooks)
    : QObject(&window), m_window(window), m_hooks(std::move(hooks)) {
  m_firstStateWait = new QTimer(this);
  m_firstStateWait->setSingleShot(true);
  m_firstStateWait->setInterval(kFirstStateWaitMs);
  connect(m_firstStateWait, &QTimer::timeout, this, &WindowSizing::drawFirstTime);
  m_compactSettle = new QTimer(this);
  m_compactSettle->setSingleShot(true);
  m_compactSettle->setInterval(kCompactSettleMs);
  connect(m_compactSettle, &QTimer::timeout, this, &WindowSizing::settleCompact);
}

void WindowSizing::shown() {
  if (m_firstDrawDone) return;
  m_sizeWhenShown = m_window.size();
  place();
  if (isInFinalFirstState())
    drawFirstTime();
  else
    m_firstStateWait->start();
}

void WindowSizing::resized() {
  if (!m_firstDrawDone) {
    // The window manager's answer to a window mapped maximised: the first size it gives after
    // the showing.
    if (m_sizeWhenShown && m_window.size() != *m_sizeWhenShown && isMaximisedOrFullScreen())
      m_maximisedByWindowManager = true;
    place();
    if (m_window.isVisible() && isInFinalFirstState()) drawFirstTime();
    return;
  }
  layOut();
  followCompactSize();
}

void WindowSizing::moved() {
  // The window manager may tell the frame of a new state only after the resize to it (seen
  // when a window is maximised again after "800*600": the resize still had the normal frame).
  // The outer size then changes with a move, and the layout follows it as after a resize.
  if (m_window.frameGeometry().size() == m_laidOutOuterSize) return;
  if (!m_firstDrawDone) {
    place();
    return;
  }
  layOut();
  followCompactSize();
}

void WindowSizing::changed(const QEvent& event) {
  // Restored from minimised without a size change: the panels were drawn at the old size.
  if (event.type() == QEvent::WindowStateChange && m_compact) m_compactSettle->start();
}

bool WindowSizing::isMaximisedOrFullScreen() const {
  return (m_window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
}

bool WindowSizing::isNormal() const {
  return !m_window.isMaximized() && !m_window.isMinimized() && !m_window.isFullScreen();
}

// A window shown maximised (or full screen) is in its final first state once the window manager
// has answered: it has resized the window since the showing, or the window already fills the
// available area (the screen, full screen) exactly, as a platform that maximises at once gives
// it. How near the size is to that area decides nothing: on a small screen the design size
// itself is near it. Without an answer the first draw waits for kFirstStateWaitMs.
bool WindowSizing::isInFinalFirstState() const {
  if (!isMaximisedOrFullScreen() || m_maximisedByWindowManager) return true;
  const QScreen* on = m_window.screen();
  if (!on) return true;
  const QRect target =
      (m_window.windowState() & Qt::WindowFullScreen) ? on->geometry() : on->availableGeometry();
  return m_window.frameGeometry().size() == target.size();
}

void WindowSizing::place() {
  m_laidOutOuterSize = m_window.frameGeometry().size();
  m_hooks.place();
}

void WindowSizing::layOut() {
  place();
  const std::optional<CompactRequest> compact = m_compact;
  m_hooks.draw();
  m_compact = compact;
}

void WindowSizing::drawFirstTime() {
  m_firstStateWait->stop();
  if (m_firstDrawDone) return;
  m_firstDrawDone = true;
  layOut();
  m_hooks.followPointer();
}

void WindowSizing::startCompact() {
  const Qt::WindowStates sized = Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;
  const bool wasNormal = !(m_window.windowState() & sized);
  m_compact = CompactRequest{};
  if (!wasNormal) m_window.setWindowState(m_window.windowState() & ~sized);
  // The frame of a maximised window is not the normal one: from a maximised window the size is
  // set once the window manager has restored it (followCompactSize), with the normal frame.
  if (wasNormal || !m_firstDrawDone) applyCompactSize();
  m_hooks.hideCrosshairLines();
  m_hooks.writeCompactCaption();
  m_compactSettle->start();
}

// The size is still to be set, or to be set again after the window manager gave another one.
bool WindowSizing::wantsCompactSize() const {
  return !m_compact->sizeApplied || (m_window.frameGeometry().size() != kCompactOuterSize &&
                                     m_compact->attempts < kCompactAttempts);
}

void WindowSizing::settleCompact() {
  if (!m_compact) return;
  // No resize came after leaving the maximised state, or the frame became known only after
  // the size was set (the window manager may announce it after the resize): set it now.
  if (isNormal() && wantsCompactSize()) {
    applyCompactSize();
    m_compactSettle->start();
    return;
  }
  m_compact.reset();
}

void WindowSizing::applyCompactSize() {
  if (!m_compact) return;
  m_compact->sizeApplied = true;
  ++m_compact->attempts;
  const QSize frame = m_window.frameGeometry().size() - m_window.size();
  m_window.resize(kCompactOuterSize - frame);
}

void WindowSizing::followCompactSize() {
  if (!m_compact) return;
  m_compactSettle->start();
  if (!isNormal()) return;
  if (wantsCompactSize()) {
    applyCompactSize();
    if (m_window.frameGeometry().size() != kCompactOuterSize) return;  // the next resize writes
  }
  m_hooks.writeCompactCaption();
}

void writeCompactCaptions(ChartPanel& price, ChartPanel& dispersion, const std::string& displayName,
                          const std::string& periodName, const std::string& signalText) {
  const std::optional<QSizeF> extent = price.extent();
  if (!extent) return;
  const charts::Point at{extent->width() / 3, extent->height() / 5};
  const std::string name = displayName + " ";
  const auto write = [&](ChartPanel& panel, const std::string& text) {
    panel.drawOver([&](charts::Canvas& canvas) {
      canvas.text(at, text, charts::kLabelPoints, false, charts::kLabelColour);
    });
  };
  write(price, name + periodName);
  write(dispersion, name + signalText);
}

}  // namespace app
