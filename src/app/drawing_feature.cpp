/*
 * Turns mouse, key and menu input into changes to the shown stock's drawings, and paints them.
 * Input arrives through eventFilter and the menu actions; placing, dragging, deleting and
 * restyling all end in commit, which applies and saves the change, records it for undo and
 * redraws. drawOver puts the finished drawings into a panel's picture, while paintOverlay paints
 * the preview, the dragged drawing and the handles above it. Between events the state lives in
 * m_tool, m_placing, m_selected and m_drag. loadShownStock, run first in drawOver, swaps the
 * drawings and drops all of that state but the tool when the stock changes.
 */
#include "app/drawing_feature.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/chart_focus.h"
#include "app/chart_image.h"
#include "app/dialogs.h"
#include "app/frm_main.h"
#include "charts/crosshair.h"
#include "quotes/quote_file.h"

namespace app {

namespace {

// Pixels around a line or a handle within which the pointer is on it.
constexpr double kHitTolerance = 5;
// The handles' squares, in pixels.
constexpr int kHandleSize = 7;

QColor qColour(charts::Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

charts::Point pointOf(QPointF pixel) { return {pixel.x(), pixel.y()}; }

}  // namespace

// Built on the first call and shared afterwards, so references into it stay valid. A colour's
// position becomes the number in its menu item's object name: the second entry is munDrawColour1.
const std::vector<std::pair<QString, charts::Rgb>>& DrawingFeature::colours() {
  static const std::vector<std::pair<QString, charts::Rgb>> all{
      {QStringLiteral("白色"), {255, 255, 255}}, {QStringLiteral("黄色"), {255, 255, 0}},
      {QStringLiteral("青色"), {0, 255, 255}},   {QStringLiteral("橙色"), {255, 128, 0}},
      {QStringLiteral("品红"), {255, 0, 255}},   {QStringLiteral("蓝色"), {64, 128, 255}},
  };
  return all;
}

// The window is also the QObject parent, so it deletes this object. The panel pointers must be
// stored before events arrive, because eventFilter tells the panels apart by comparing against
// them.
DrawingFeature::DrawingFeature(FrmMain& window, Dialogs& dialogs)
    : QObject(&window), m_window(window), m_dialogs(dialogs) {
  setObjectName(QStringLiteral("drawings"));
  for (int n = 0; n < 2; ++n) {
    ChartPanel* panel = m_window.panel(n);
    m_panels[static_cast<std::size_t>(n)] = panel;
    panel->setOverlay([this, n](QPainter& painter) { paintOverlay(n, painter); });
    panel->installEventFilter(this);
  }
  m_window.installEventFilter(this);
  createMenu();
}

void DrawingFeature::createMenu() {
  QMenu* menu = m_window.menuBar()->addMenu(QStringLiteral("画线"));
  menu->setObjectName(QStringLiteral("muuDraw"));
  m_toolActions = new QActionGroup(this);
  // ExclusiveOptional allows one checked tool or none: clicking the checked tool again unchecks
  // it, and triggered(false) then reaches chooseTool as "no tool".
  m_toolActions->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  const std::vector<charts::DrawingTool>& tools = charts::drawingTools();
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const charts::DrawingTool tool = tools[i];
    QAction* action =
        menu->addAction(QString::fromUtf8(std::string(charts::drawingToolName(tool)).c_str()));
    // The number is the tool's index in drawingTools(). chooseTool reads it back from the name, so
    // the prefix and the index must stay in step with it.
    action->setObjectName(QStringLiteral("munDraw%1").arg(i));
    action->setCheckable(true);
    m_toolActions->addAction(action);
    // triggered fires for the user's choice but not for setChecked, so chooseTool can set the
    // check marks without calling itself again.
    connect(action, &QAction::triggered, this, [this, tool](bool checked) {
      chooseTool(checked ? std::optional(tool) : std::nullopt);
    });
  }
  menu->addSeparator();
  // The keys are the chart's (takeKey), not shortcuts of the window: they act only while the
  // chart has the keys.
  const auto add = [&](const char* text, const char* name, void (DrawingFeature::*run)()) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, run);
  };
  // Qt shows the part after the tab in the shortcut column without binding a key; takeKey does the
  // work for these keys.
  add("撤销\tCtrl+Z", "munDrawUndo", &DrawingFeature::undo);
  add("重做\tCtrl+Y", "munDrawRedo", &DrawingFeature::redo);
  add("删除画线\tDelete", "munDrawDelete", &DrawingFeature::removeSelected);
}

// The one place that sets m_tool. Anchors already set belong to the previous tool, so they are
// dropped along with the preview, even if the same tool is chosen again.
void DrawingFeature::chooseTool(std::optional<charts::DrawingTool> tool) {
  m_placing.clear();
  m_pointer.reset();
  m_tool = tool;
  const std::vector<charts::DrawingTool>& tools = charts::drawingTools();
  for (QAction* action : m_toolActions->actions()) {
    // Skips the seven characters of "munDraw": "munDraw3" gives "3" and so tools[3].
    const auto index = static_cast<std::size_t>(action->objectName().mid(7).toInt());
    // With no tool the condition is false for every action, which clears all the check marks.
    action->setChecked(tool && index < tools.size() && tools[index] == *tool);
  }
  updateOverlays();
}

void DrawingFeature::cancelPlacing() { chooseTool(std::nullopt); }

// ---- the picture ----

void DrawingFeature::drawOver(charts::Canvas& canvas, int panel,
                              const charts::PanelScaleRow& scale) {
  // Must come before m_drag and m_file are read: on a change of stock it replaces the drawings and
  // ends the drag.
  loadShownStock();
  charts::Drawings shown;
  const charts::Drawings* drawings = &m_file.drawings;
  if (m_drag && m_drag->moved) {
    // The dragged drawing follows the pointer on the overlay until it is let go.
    shown = m_file.drawings;
    // Works on a copy, so m_file keeps the dragged drawing at its original place until endDrag
    // commits the move.
    std::erase_if(shown, [this](const charts::Drawing& d) { return d.id == m_drag->id; });
    drawings = &shown;
  }
  // The layer points at `shown` or m_file and at the session's series, so it must not be kept
  // beyond this call.
  const charts::DrawingLayer drawn{drawings, &series(), builtPeriod()};
  drawn.drawOver(canvas, view().kn, view().viewShift, scale);
  if (panel == 0) {
    // Counted from m_file rather than from `shown`, so a drawing being dragged does not change the
    // count. Panel 0 alone does this, as both panels share the same drawings and bars.
    m_hidden = charts::hiddenDrawingCount(m_file.drawings, series(), builtPeriod());
    showHiddenCount();
  }
  // The overlay follows the new scale once the window has it.
  QTimer::singleShot(0, this, &DrawingFeature::updateOverlays);
}

// Holds pointers to this object's drawings and the session's series, not copies: use it at once
// and do not keep it over a change of either. A drawing being dragged is included at its original
// place.
charts::DrawingLayer DrawingFeature::layer() const {
  return {&m_file.drawings, &series(), builtPeriod()};
}

const quotes::PriceSeries& DrawingFeature::series() const { return m_window.session().series(); }

std::optional<analysis::BuiltPeriod> DrawingFeature::builtPeriod() const {
  return m_window.session().period();
}

const analysis::ChartView& DrawingFeature::view() const { return m_window.session().view(); }

void DrawingFeature::redraw() {
  // Before the window's first draw the panels take no extent yet: that draw will show the
  // drawings.
  if (m_window.hasFirstDraw()) {
    m_window.DRAW_KXT();
    m_window.DRAW_KXT1();
  }
  updateOverlays();
}

// update() schedules a repaint and Qt merges repeated requests, so calling this several times
// during one event is cheap.
void DrawingFeature::updateOverlays() {
  for (int n = 0; n < 2; ++n) m_panels[static_cast<std::size_t>(n)]->update();
}

void DrawingFeature::showHiddenCount() {
  auto* first = m_window.findChild<QWidget*>(QStringLiteral("SBR_01_1"));
  if (!first) return;
  // A tooltip other than the one set here last came from the window and becomes the new base. If
  // the window set "A" and two drawings are hidden, the tooltip is "A" plus the count line; the
  // next call recognises that text and keeps "A" as the base, so count lines do not pile up.
  if (first->toolTip() != m_tooltipShown) m_tooltipBase = first->toolTip();
  QString text = m_tooltipBase;
  if (m_hidden > 0) {
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += QStringLiteral("%1 个画线的日期已不在行情文件中，暂不显示").arg(m_hidden);
  }
  m_tooltipShown = text;
  first->setToolTip(text);
}

// Ties bars and prices to places on the panel for the current view and scale. Empty until the
// panel has an extent, so callers must handle having no frame. `panel` must be 0 or 1, since at()
// throws beyond that.
std::optional<charts::DrawingFrame> DrawingFeature::frameOf(int panel) const {
  const ChartPanel* chart = m_panels.at(static_cast<std::size_t>(panel));
  if (!chart->extent()) return std::nullopt;
  return charts::DrawingFrame::of(
      series(), builtPeriod(), view().kn, view().viewShift,
      m_window.session().panelScale().at(static_cast<std::size_t>(panel)),
      chart->extent()->width());
}

// Gives one shape for each drawing, in the order of m_file.drawings. hitAt's result relies on
// this: pressOn and addToMenu use the hit's index directly in that list. Keep an entry even for a
// drawing that cannot be hit.
std::vector<charts::PixelShape> DrawingFeature::pixelShapes(int panel) const {
  std::vector<charts::PixelShape> shapes;
  const std::optional<charts::DrawingFrame> frame = frameOf(panel);
  if (!frame) return shapes;
  const ChartPanel* chart = m_panels.at(static_cast<std::size_t>(panel));
  const QFontMetrics metrics(QApplication::font());
  for (const charts::Drawing& drawing : m_file.drawings) {
    const QSize text = metrics.size(Qt::TextSingleLine, QString::fromStdString(drawing.text));
    // Shapes are converted to pixels before the hit test so that kHitTolerance means the same
    // distance on the screen at every zoom.
    shapes.push_back(charts::pixelShapeOf(
        charts::shapeOf(drawing, *frame),
        [chart](charts::Point point) { return pointOf(chart->toPixels(point)); },
        {static_cast<double>(text.width()), static_cast<double>(text.height())}));
  }
  return shapes;
}

std::optional<charts::DrawingHit> DrawingFeature::hitAt(int panel, QPointF pixel) const {
  return charts::hitDrawing(pixelShapes(panel), pointOf(pixel), kHitTolerance);
}

// Null when no drawing has the id, for instance after an undo took it away. Do not use the pointer
// after a commit: applyAndSave may replace the whole of m_file.
const charts::Drawing* DrawingFeature::drawingWithId(const std::string& id) const {
  return charts::findDrawing(m_file.drawings, id);
}

void DrawingFeature::paintOverlay(int panel, QPainter& painter) const {
  // A chosen tool alone paints nothing; there must be an anchor already set or a pointer position
  // to preview.
  const bool placing = m_tool && (!m_placing.empty() || m_pointer);
  const bool dragging = m_drag && m_drag->moved;
  if (!placing && !dragging && !m_selected) return;
  const std::optional<charts::DrawingFrame> frame = frameOf(panel);
  if (!frame) return;
  const ChartPanel* chart = m_panels.at(static_cast<std::size_t>(panel));
  const auto paintHandles = [&](const charts::DrawingShape& shape) {
    for (const std::size_t anchor : shape.handles) {
      const QPointF at = chart->toPixels(shape.anchorPoints[anchor]);
      // Centres the square on the anchor: with a size of 7, an anchor at x = 100 gives a square
      // from 96.5 to 103.5.
      const QRectF square(at.x() - kHandleSize / 2.0, at.y() - kHandleSize / 2.0, kHandleSize,
                          kHandleSize);
      painter.fillRect(square, QColor(255, 255, 255));
      painter.setPen(QPen(QColor(0, 0, 0), 1));
      painter.drawRect(square);
    }
  };
  // A drawing that is not (or no longer) where the picture has it, with its handles.
  const auto paintMoving = [&](const charts::Drawing& drawing) {
    const charts::DrawingShape shape = charts::shapeOf(drawing, *frame);
    if (shape.hidden) return;
    painter.setPen(QPen(qColour(drawing.colour), drawing.width));
    for (const charts::DrawingSegment& segment : shape.segments)
      painter.drawLine(chart->toPixels(segment.from), chart->toPixels(segment.to));
    // drawText places the baseline at the given point, so adding the ascent makes textAt the top
    // of the text.
    if (shape.textAt && !drawing.text.empty())
      painter.drawText(chart->toPixels(*shape.textAt) + QPointF(0, painter.fontMetrics().ascent()),
                       QString::fromStdString(drawing.text));
    paintHandles(shape);
  };
  if (placing) {
    charts::Drawing preview;
    preview.tool = *m_tool;
    preview.anchors = m_placing;
    // The pointer stands in for the next anchor. With a two-anchor tool and one anchor set, the
    // preview runs from that anchor to the pointer and follows it.
    if (m_pointer && preview.anchors.size() < charts::anchorCount(*m_tool))
      preview.anchors.push_back(*m_pointer);
    paintMoving(preview);
  }
  // The dragged drawing is missing from the picture, so it is painted whole here, handles
  // included.
  if (dragging) {
    paintMoving(m_drag->current);
  } else if (m_selected) {
    // The selected drawing itself is in the picture: only its handles.
    if (const charts::Drawing* selected = drawingWithId(*m_selected))
      paintHandles(charts::shapeOf(*selected, *frame));
  }
}

// ---- the pointer and the keys ----

bool DrawingFeature::eventFilter(QObject* watched, QEvent* event) {
  // The window receives a key pressed in a child widget once that child has let it pass, so a
  // widget that uses the key itself keeps it.
  if (watched == &m_window) {
    if (event->type() == QEvent::KeyPress) return takeKey(*static_cast<QKeyEvent*>(event));
    return false;
  }
  // Only the watched objects are looked at here: the window's destructor sends focus events to
  // its panels after FrmMain's own part is gone.
  for (int n = 0; n < 2; ++n)
    if (watched == m_panels[static_cast<std::size_t>(n)]) return takeMouse(n, event);
  return false;
}

bool DrawingFeature::takeMouse(int panel, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease)
    return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPointF pixel = mouse->position();
  // Shift is read anew on each event, so snapping can be switched on and off in the middle of a
  // drag.
  const bool snap = mouse->modifiers().testFlag(Qt::ShiftModifier);
  const ChartPanel* chart = m_panels.at(static_cast<std::size_t>(panel));
  // The press also gives the chart the keys, and every move moves the crosshair: the events go
  // on to the panel.
  if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
    // While a tool is chosen a press sets an anchor and does not select or drag, even on top of an
    // existing drawing.
    if (m_tool) {
      if (const std::optional<charts::DrawingFrame> frame = frameOf(panel))
        if (const std::optional<charts::DrawingAnchor> anchor =
                charts::anchorAtPoint(*frame, chart->toUser(pixel), snap)) {
          m_placingPanel = panel;
          placeAnchor(*anchor);
        }
    } else {
      pressOn(panel, pixel);
    }
  } else if (type == QEvent::MouseMove) {
    // Qt keeps sending moves to the panel that was pressed while the button is held, so a drag
    // continues when the pointer leaves it.
    if (m_drag && m_drag->panel == panel && mouse->buttons().testFlag(Qt::LeftButton)) {
      dragTo(pixel, snap);
    } else if (m_tool) {
      const std::optional<charts::DrawingFrame> frame = frameOf(panel);
      // Where no anchor is possible the pointer is cleared, and the preview falls back to the
      // anchors already set.
      m_pointer = frame ? charts::anchorAtPoint(*frame, chart->toUser(pixel), snap) : std::nullopt;
      updateOverlays();
    }
  } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
    endDrag();
  }
  return false;
}

// True swallows the key; false passes it on to the window. Keys handled here are swallowed even
// when there is nothing to undo or delete.
bool DrawingFeature::takeKey(QKeyEvent& key) {
  if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal != &m_window)
    return false;
  if (!chartHasTheKeys(m_window)) return false;
  // Keys of the numeric keypad carry KeypadModifier. Without removing it, the keypad's Enter would
  // fail the modifier test below.
  const Qt::KeyboardModifiers modifiers =
      key.modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
  if (modifiers == Qt::ControlModifier && key.key() == Qt::Key_Z) {
    undo();
    return true;
  }
  if ((modifiers == Qt::ControlModifier && key.key() == Qt::Key_Y) ||
      (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && key.key() == Qt::Key_Z)) {
    redo();
    return true;
  }
  if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier) return false;
  switch (key.key()) {
    case Qt::Key_Delete:
      // Over the chart Delete only ever removes a drawing.
      removeSelected();
      return true;
    case Qt::Key_Escape:
      // Escape undoes one thing at a time: first a drag, whose redraw puts the untouched original
      // back in the picture, then the chosen tool. With neither, the window gets the key.
      if (m_drag) {
        m_drag.reset();
        redraw();
        return true;
      }
      if (!m_tool) return false;
      cancelPlacing();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      if (!m_tool) return false;
      const session::ChartSession& chart = m_window.session();
      const std::optional<int> row = chart.crosshairRow();
      if (!row) return true;
      // The price of the crosshair's horizontal line on a panel of prices, else the bar's close.
      const std::optional<double> y = chart.pointerY();
      // A pointer on a panel beyond the dispersion panel has no price to offer, so the anchor then
      // goes on the price panel at the bar's close.
      const bool onPrices = y && chart.pointerPanel() <= session::kDispersionPanel;
      const int panel = onPrices ? chart.pointerPanel() : session::kPricePanel;
      const std::optional<charts::DrawingFrame> frame = frameOf(panel);
      if (!frame) return true;
      // NaN stands for "no price" and remains when the row has no bar or the bar has no close.
      double price = std::nan("");
      if (onPrices) {
        price = frame->priceAtY(*y);
      } else if (const std::optional<std::size_t> bar = frame->barOfRow(*row)) {
        price = (*frame->series)(quotes::kClose, *bar).value_or(std::nan(""));
      }
      if (const std::optional<charts::DrawingAnchor> anchor =
              charts::anchorOnRow(*frame, *row, price)) {
        m_placingPanel = panel;
        placeAnchor(*anchor);
      }
      return true;
    }
    default:
      return false;
  }
}

void DrawingFeature::placeAnchor(const charts::DrawingAnchor& anchor) {
  if (!m_tool) return;
  m_placing.push_back(anchor);
  // Clears the old pointer position so the preview does not add it to the new anchor; the next
  // mouse move sets it again.
  m_pointer.reset();
  // The last anchor completes the drawing at once: a two-anchor tool finishes on its second click
  // or Enter.
  if (m_placing.size() >= charts::anchorCount(*m_tool)) {
    finishPlacing();
  } else {
    updateOverlays();
  }
}

void DrawingFeature::finishPlacing() {
  charts::Drawing drawing;
  drawing.id = charts::newDrawingId();
  drawing.tool = *m_tool;
  // The tool and the anchors must be taken before cancelPlacing, which clears both. That call in
  // turn comes before the text box, so no placing is under way while the box is open.
  drawing.anchors = std::move(m_placing);
  cancelPlacing();
  if (drawing.tool == charts::DrawingTool::Note) {
    const QString text = m_dialogs.askText(&m_window, QStringLiteral("文字"),
                                           QStringLiteral("画线文字:"), QString());
    // askText returns the empty text on cancel, so cancelling and entering only spaces both drop
    // the note without a trace in the file or the history.
    if (text.trimmed().isEmpty()) return;
    drawing.text = text.toStdString();
  }
  // Set before commit so that its redraw already shows the new drawing's handles.
  m_selected = drawing.id;
  commit(charts::addition(drawing));
}

void DrawingFeature::pressOn(int panel, QPointF pixel) {
  const std::optional<charts::DrawingHit> hit = hitAt(panel, pixel);
  if (!hit) {
    if (m_selected) {
      m_selected.reset();
      updateOverlays();
    }
    return;
  }
  const charts::Drawing& drawing = m_file.drawings.at(hit->drawing);
  // A handle belongs to the selected drawing; elsewhere the press selects and moves the whole.
  const bool onHandle = hit->anchor && m_selected == drawing.id;
  // Must follow the test for onHandle, which needs the previous selection. A first press on an
  // unselected drawing's anchor therefore moves the whole drawing; a second press there drags the
  // anchor.
  m_selected = drawing.id;
  // The drag starts with moved = false, so a plain click selects and leaves the picture, the file
  // and the history alone.
  m_drag = Drag{drawing.id, panel, onHandle ? hit->anchor : std::nullopt, pixel, drawing,
                drawing,    false};
  updateOverlays();
}

// Each step is worked out from the original drawing and the press point, not from the previous
// step, so rounding to bars does not add up over a long drag.
void DrawingFeature::dragTo(QPointF pixel, bool snap) {
  const std::optional<charts::DrawingFrame> frame = frameOf(m_drag->panel);
  if (!frame) return;
  const ChartPanel* chart = m_panels.at(static_cast<std::size_t>(m_drag->panel));
  const charts::Point to = chart->toUser(pixel);
  std::optional<charts::Drawing> moved;
  if (m_drag->anchor) {
    if (const std::optional<charts::DrawingAnchor> anchor = charts::anchorAtPoint(*frame, to, snap))
      moved = charts::withAnchor(m_drag->original, *m_drag->anchor, *anchor);
  } else {
    const charts::Point from = chart->toUser(m_drag->start);
    const std::optional<std::size_t> fromBar = frame->barNearestX(from.x);
    const std::optional<std::size_t> toBar = frame->barNearestX(to.x);
    // The shift is a signed count of bars: from bar 40 to bar 37 it is -3. Subtracting the
    // unsigned indexes without the casts would wrap around. The price shift is likewise a
    // difference, so 10.00 to 10.50 gives +0.50.
    if (fromBar && toBar)
      moved = charts::movedDrawing(m_drag->original, *frame->series, builtPeriod(),
                                   static_cast<long>(*toBar) - static_cast<long>(*fromBar),
                                   frame->priceAtY(to.y) - frame->priceAtY(from.y));
  }
  // With no valid place under the pointer the drawing stays at its last valid position.
  if (!moved) return;
  m_drag->current = *moved;
  if (!m_drag->moved) {
    m_drag->moved = true;
    redraw();  // the picture without the dragged drawing
  } else {
    updateOverlays();
  }
}

void DrawingFeature::endDrag() {
  if (!m_drag) return;
  const Drag drag = std::move(*m_drag);
  // Cleared before any redraw, since drawOver leaves a moved drawing out of the picture while
  // m_drag is set.
  m_drag.reset();
  if (!drag.moved || drag.current == drag.original) {
    // Dragged away and back to where it began: nothing to save or undo, but the picture still
    // lacks the drawing and needs a redraw.
    if (drag.moved) redraw();
    return;
  }
  commit(charts::replacement(drag.original, drag.current));
}

// ---- changes ----

void DrawingFeature::commit(const charts::DrawingChange& change) {
  // Entry point for new changes. undo and redo call applyAndSave directly instead, because
  // recording their changes here would add them to the history a second time.
  applyAndSave(change);
  history().record(change);
  redraw();
}

void DrawingFeature::applyAndSave(const charts::DrawingChange& change) {
  // No path means that no stock is shown, so there is nothing to change.
  if (m_path.empty()) return;
  if (m_writable) {
    // The change goes into the file as it is now: another window's changes stay.
    const QString folder = QFileInfo(QFile::decodeName(QByteArray::fromStdString(m_path))).path();
    QDir().mkpath(folder);
    charts::DrawingFileLoad latest = charts::loadDrawingFile(m_path);
    if (!latest.problem.empty()) tell(QString::fromStdString(latest.problem));
    // The reload can find that the file may no longer be written. The drawings in memory are then
    // kept, and this and later changes apply to them without saving until another stock is shown.
    m_writable = latest.writable;
    if (m_writable) m_file = std::move(latest.file);
  }
  // Runs after the reload; applied earlier, the change would be lost when m_file is replaced.
  charts::applyChange(m_file.drawings, change);
  if (!m_writable) return;
  const QString path = QFile::decodeName(QByteArray::fromStdString(m_path));
  const info::QtOutcome saved =
      saveBytes(QByteArray::fromStdString(charts::drawingFileText(m_file)), path);
  if (!saved.ok()) tell(QStringLiteral("画线保存失败: %1\n%2").arg(path, saved.reason()));
}

void DrawingFeature::undo() {
  // Drops half-placed anchors even when there is nothing to undo. The selection stays; if its
  // drawing disappears, no handles are painted because the lookup by id finds nothing.
  cancelPlacing();
  if (std::optional<charts::DrawingChange> change = history().undo()) {
    applyAndSave(*change);
    redraw();
  }
}

void DrawingFeature::redo() {
  cancelPlacing();
  if (std::optional<charts::DrawingChange> change = history().redo()) {
    applyAndSave(*change);
    redraw();
  }
}

void DrawingFeature::removeSelected() {
  if (!m_selected) return;
  const charts::Drawing* selected = drawingWithId(*m_selected);
  // Selection and drag are cleared before the commit, so its redraw paints no handles and a later
  // button release finds no drag to commit for a removed drawing.
  m_selected.reset();
  m_drag.reset();
  if (selected) {
    commit(charts::removal(*selected));
  } else {
    // The selected id no longer has a drawing, so just the overlay is refreshed and nothing is
    // saved or recorded.
    updateOverlays();
  }
}

// Takes an id because the menu action runs later, when the drawing may have been replaced or
// removed. Choosing the current colour returns early and leaves no empty step for undo.
void DrawingFeature::recolour(const std::string& id, charts::Rgb colour) {
  const charts::Drawing* drawing = drawingWithId(id);
  if (!drawing || drawing->colour == colour) return;
  charts::Drawing changed = *drawing;
  changed.colour = colour;
  commit(charts::replacement(*drawing, changed));
}

// Works as recolour does: a missing drawing or an unchanged width is ignored, and anything else
// becomes one step to undo.
void DrawingFeature::rewiden(const std::string& id, int width) {
  const charts::Drawing* drawing = drawingWithId(id);
  if (!drawing || drawing->width == width) return;
  charts::Drawing changed = *drawing;
  changed.width = width;
  commit(charts::replacement(*drawing, changed));
}

void DrawingFeature::addToMenu(QMenu& menu, int panel, QPoint at) {
  if (panel > 1) return;
  const std::optional<charts::DrawingHit> hit = hitAt(panel, QPointF(at));
  if (!hit) return;
  const charts::Drawing& drawing = m_file.drawings.at(hit->drawing);
  // Copied so that the actions hold their own id; a reference into m_file.drawings could dangle by
  // the time one is triggered.
  const std::string id = drawing.id;
  m_selected = id;
  updateOverlays();
  menu.addSeparator();
  QMenu* colour = menu.addMenu(QStringLiteral("画线颜色"));
  colour->setObjectName(QStringLiteral("muuDrawColour"));
  for (std::size_t i = 0; i < colours().size(); ++i) {
    const auto& [name, rgb] = colours()[i];
    QAction* action = colour->addAction(name);
    action->setObjectName(QStringLiteral("munDrawColour%1").arg(i));
    action->setCheckable(true);
    // A drawing whose colour is not in the list leaves every item unchecked.
    action->setChecked(drawing.colour == rgb);
    connect(action, &QAction::triggered, this, [this, id, rgb = rgb] { recolour(id, rgb); });
  }
  QMenu* width = menu.addMenu(QStringLiteral("画线线宽"));
  width->setObjectName(QStringLiteral("muuDrawWidth"));
  for (int pixels = 1; pixels <= kWidestMenuWidth; ++pixels) {
    QAction* action = width->addAction(QStringLiteral("%1 像素").arg(pixels));
    action->setObjectName(QStringLiteral("munDrawWidth%1").arg(pixels));
    action->setCheckable(true);
    // A drawing wider than kWidestMenuWidth shows no checked item but can still be given one of
    // these widths.
    action->setChecked(drawing.width == pixels);
    connect(action, &QAction::triggered, this, [this, id, pixels] { rewiden(id, pixels); });
  }
  QAction* remove = menu.addAction(QStringLiteral("删除画线"));
  remove->setObjectName(QStringLiteral("munDrawRemove"));
  connect(remove, &QAction::triggered, this, [this, id] {
    // Selects the drawing again, since removeSelected acts on m_selected and the selection may
    // have changed since the menu was built.
    m_selected = id;
    removeSelected();
  });
}

// ---- the stock's file ----

void DrawingFeature::loadShownStock() {
  const session::ChartSession& chart = m_window.session();
  const std::string shown = chart.currentFile().empty() ? std::string() : chart.currentPath();
  // Runs on each draw, so the same stock returns here without reading the file again or disturbing
  // a selection or drag.
  if (shown == m_shownFile) return;
  m_shownFile = shown;
  // Ids and anchors belong to the old stock's drawings and must not carry over. The chosen tool
  // stays, and so do the undo histories, which are kept per path: going back to a stock finds its
  // steps again.
  m_selected.reset();
  m_drag.reset();
  m_placing.clear();
  m_pointer.reset();
  m_file = {};
  m_writable = true;
  m_path.clear();
  if (chart.currentFile().empty()) return;
  const QByteArray settings = QFile::encodeName(m_window.program().folders.settings);
  // The path also selects the history, so it must be set before the next change is recorded.
  m_path = charts::drawingFilePath(settings.toStdString(), chart.currentFile());
  charts::DrawingFileLoad load = charts::loadDrawingFile(m_path);
  m_file = std::move(load.file);
  m_writable = load.writable;
  if (!load.problem.empty()) tell(QString::fromStdString(load.problem));
}

// The text is captured by value because the caller's string may be gone when the timer fires. With
// `this` as the context, Qt drops the call if the feature is destroyed first.
void DrawingFeature::tell(const QString& text) {
  // Never from inside a draw: the box waits for the event loop.
  QTimer::singleShot(0, this, [this, text] { m_dialogs.showMessage(&m_window, text); });
}

}  // namespace app
