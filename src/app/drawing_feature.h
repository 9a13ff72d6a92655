#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/chart_view.h"
#include "analysis/period_bars.h"
#include "charts/canvas.h"
#include "charts/drawing.h"
#include "charts/drawing_edit.h"
#include "charts/drawing_file.h"
#include "charts/drawing_hit.h"
#include "charts/drawing_place.h"
#include "charts/panel_draw.h"

class QAction;
class QKeyEvent;
class QActionGroup;
class QMenu;
class QPainter;
class QWidget;

namespace app {

class ChartPanel;
class Dialogs;
class FrmMain;

// The user's drawings on the price and dispersion panels (画线): the menu of tools, placing a
// drawing by clicks or by Enter at the keyboard crosshair, selecting, dragging, deleting, undo
// and redo, colour and width from the panel's context menu, and the stock's drawings file in the
// settings folder, written after each change.
//
// The drawings are part of each panel's picture, drawn after the panel's own commands
// (drawOver). What follows the pointer - the drawing being placed or dragged, and the handles
// of the selected one - is painted over the picture (ChartPanel::setOverlay), below the
// crosshair, so that a mouse move never redraws a panel.
class DrawingFeature : public QObject {
  Q_OBJECT

 public:
  // Adds the menu "画线" to the window's menu bar and watches panels 0 and 1 and the window's
  // keys. Construct after the panels and the menu bar exist.
  DrawingFeature(FrmMain& window, Dialogs& dialogs);

  // Draws the stock's drawings over panel 0 or 1, just drawn with `scale` on `canvas`; first
  // reads the stock's drawings file when the window shows another stock than before.
  void drawOver(charts::Canvas& canvas, int panel, const charts::PanelScaleRow& scale);

  // The drawing items of the panel's context menu when `at` (pixels of panel `panel`) is on a
  // drawing: its colour and width, and removing it.
  void addToMenu(QMenu& menu, int panel, QPoint at);

  // The drawings with the bars they stand on, for pictures drawn anew (the SVG).
  charts::DrawingLayer layer() const;

  const charts::Drawings& drawings() const { return m_file.drawings; }
  std::optional<charts::DrawingTool> tool() const { return m_tool; }
  const std::optional<std::string>& selectedId() const { return m_selected; }
  std::size_t hiddenCount() const { return m_hidden; }
  // The drawings file of the shown stock; empty before a stock is shown.
  const std::string& filePath() const { return m_path; }

  // The tools as the menu offers them, and the colours of the context menu.
  static const std::vector<std::pair<QString, charts::Rgb>>& colours();
  static constexpr int kWidestMenuWidth = 4;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Drag {
    std::string id;
    int panel = 0;
    std::optional<std::size_t> anchor;  // the anchor dragged; none: the whole drawing
    QPointF start;                      // the press, in pixels
    charts::Drawing original;
    charts::Drawing current;
    bool moved = false;
  };

  void createMenu();
  void chooseTool(std::optional<charts::DrawingTool> tool);
  void cancelPlacing();
  bool takeMouse(int panel, QEvent* event);
  bool takeKey(QKeyEvent& key);
  void placeAnchor(const charts::DrawingAnchor& anchor);
  void finishPlacing();
  void pressOn(int panel, QPointF pixel);
  void dragTo(QPointF pixel, bool snap);
  void endDrag();

  void commit(const charts::DrawingChange& change);
  void applyAndSave(const charts::DrawingChange& change);
  void undo();
  void redo();
  void removeSelected();
  void recolour(const std::string& id, charts::Rgb colour);
  void rewiden(const std::string& id, int width);

  void loadShownStock();
  void tell(const QString& text);
  void redraw();
  void updateOverlays();
  void showHiddenCount();
  void paintOverlay(int panel, QPainter& painter) const;

  // What the window shows: its bars (built ones of a period or the file's own) and its view.
  const quotes::PriceSeries& series() const;
  std::optional<analysis::BuiltPeriod> builtPeriod() const;
  const analysis::ChartView& view() const;
  std::optional<charts::DrawingFrame> frameOf(int panel) const;
  std::vector<charts::PixelShape> pixelShapes(int panel) const;
  std::optional<charts::DrawingHit> hitAt(int panel, QPointF pixel) const;
  const charts::Drawing* drawingWithId(const std::string& id) const;
  charts::DrawingHistory& history() { return m_histories[m_path]; }

  FrmMain& m_window;
  Dialogs& m_dialogs;
  std::array<ChartPanel*, 2> m_panels{};  // PIC_KXT(0) and PIC_KXT(1), children of the window
  QActionGroup* m_toolActions = nullptr;

  std::string m_shownFile;  // the quote file (directory and name) whose drawings are loaded
  std::string m_path;
  charts::DrawingFile m_file;
  bool m_writable = true;
  std::map<std::string, charts::DrawingHistory> m_histories;  // per drawings file, for the run

  std::optional<charts::DrawingTool> m_tool;
  std::vector<charts::DrawingAnchor> m_placing;    // the anchors set so far
  std::optional<charts::DrawingAnchor> m_pointer;  // the preview's next anchor
  int m_placingPanel = 0;
  std::optional<std::string> m_selected;
  std::optional<Drag> m_drag;

  std::size_t m_hidden = 0;
  QString m_tooltipBase;   // the first status panel's tooltip as the window set it
  QString m_tooltipShown;  // the tooltip as this feature last set it
};

}  // namespace app
