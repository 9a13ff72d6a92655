#pragma once

#include <QObject>
#include <QSize>
#include <functional>
#include <optional>
#include <string>

class QEvent;
class QTimer;
class QWidget;

namespace app {

class ChartPanel;

// How the main window's panels follow its size. The first draw waits for the window's final
// first state: a window opened maximised is first shown at its design size, and the window
// manager resizes it some milliseconds later, under a pointer that may rest over the panels and
// sends no move: the crosshair is put there after the first draw. "800*600" gives the window its
// compact outer size once the window manager has left the maximised state, and writes the captions
// again after every resize until the resizes settle. The window calls it from its show, resize,
// move and change events.
class WindowSizing : public QObject {
  Q_OBJECT

 public:
  // What the sizing asks of the window.
  struct Hooks {
    std::function<void()> place;                // the controls to the window's size, no draw
    std::function<void()> draw;                 // every panel drawn anew
    std::function<void()> hideCrosshairLines;   // when "800*600" starts
    std::function<void()> writeCompactCaption;  // the captions "800*600" writes over the panels
    std::function<void()> followPointer;        // after the first draw: to a resting pointer
  };

  WindowSizing(QWidget& window, Hooks hooks);

  // Whether the panels have had their first draw; whether "800*600" still follows the window
  // manager's resizes.
  bool hasFirstDraw() const { return m_firstDrawDone; }
  bool isCompactSizePending() const { return m_compact.has_value(); }

  void shown();
  void resized();
  void moved();
  void changed(const QEvent& event);

  // "800*600".
  void startCompact();
  // A command's redraw ends what "800*600" wrote; a later resize does not write it again.
  void endCompact() { m_compact.reset(); }

 private:
  struct CompactRequest {
    bool sizeApplied = false;
    int attempts = 0;
  };

  bool isMaximisedOrFullScreen() const;
  bool isInFinalFirstState() const;
  bool isNormal() const;
  bool wantsCompactSize() const;
  void place();
  // Placed and drawn anew; "800*600" in progress stays so.
  void layOut();
  void drawFirstTime();
  void settleCompact();
  void applyCompactSize();
  void followCompactSize();

  QWidget& m_window;
  Hooks m_hooks;
  bool m_firstDrawDone = false;
  QTimer* m_firstStateWait = nullptr;       // bounds the wait for the window manager's first resize
  std::optional<QSize> m_sizeWhenShown;     // the size at the first showing
  bool m_maximisedByWindowManager = false;  // resized since then, in the maximised state
  QSize m_laidOutOuterSize;                 // the outer size the panels were last laid out for
  std::optional<CompactRequest> m_compact;  // "800*600" in progress
  QTimer* m_compactSettle = nullptr;
};

// The captions "800*600" writes over the price and dispersion panels: the display name with the
// bar period, and with the signal text.
void writeCompactCaptions(ChartPanel& price, ChartPanel& dispersion, const std::string& displayName,
                          const std::string& periodName, const std::string& signalText);

}  // namespace app
