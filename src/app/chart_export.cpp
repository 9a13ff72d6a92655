/*
 * Turns the three chart panels into a PNG file, an SVG file or a clipboard image. A right click on
 * a panel pops up the menu, whose items lead to save, saveSvg or copy. Saving a PNG and copying
 * take the pixels through image(), while saveSvg has the chart drawn again from its view. Which
 * chart is open is not stored here: m_chart is called when a path or an SVG is needed, so the
 * answer is the current one.
 */
#include "app/chart_export.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <utility>

#include "app/chart_image.h"
#include "app/chart_panel.h"
#include "app/dialogs.h"
#include "app/qt_canvas.h"
#include "charts/chart_svg.h"

namespace app {

// The window becomes this object's parent and deletes it; the panels and the dialogs are held by
// address, so they must live as long as the menu can be used.
ChartExport::ChartExport(QWidget& window, const std::array<ChartPanel*, 3>& panels,
                         double twipsPerPixel, Dialogs& dialogs,
                         std::function<ExportedChart()> chart)
    : QObject(&window),
      m_window(window),
      m_panels(panels),
      m_twipsPerPixel(twipsPerPixel),
      m_dialogs(dialogs),
      m_chart(std::move(chart)) {
  for (ChartPanel* panel : m_panels) {
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panel, &QWidget::customContextMenuRequested, this, [this, panel](const QPoint& at) {
      QMenu* menu = createMenu(&m_window);
      // Each right click makes a new menu owned by the window, and without this they would pile up
      // until the window is destroyed.
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(panel->mapToGlobal(at));
    });
  }
}

QMenu* ChartExport::createMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("chartImageMenu"));
  QAction* saveImage = menu->addAction(QStringLiteral("保存图片…"));
  saveImage->setObjectName(QStringLiteral("munSaveImage"));
  connect(saveImage, &QAction::triggered, this, &ChartExport::save);
  QAction* saveAsSvg = menu->addAction(QStringLiteral("保存为SVG…"));
  saveAsSvg->setObjectName(QStringLiteral("munSaveSvg"));
  connect(saveAsSvg, &QAction::triggered, this, &ChartExport::saveSvg);
  QAction* copyImage = menu->addAction(QStringLiteral("复制图片"));
  copyImage->setObjectName(QStringLiteral("munCopyImage"));
  connect(copyImage, &QAction::triggered, this, &ChartExport::copy);
  return menu;
}

QImage ChartExport::image() const {
  const std::array<QWidget*, 3> panels{m_panels[0], m_panels[1], m_panels[2]};
  return grabWidgets(panels);
}

QString ChartExport::suggestedPath() const {
  const ExportedChart chart = m_chart();
  const QString quoteDir = QString::fromStdString(chart.quoteDir);
  const QFileInfo dir(quoteDir);
  const QString folder =
      !quoteDir.isEmpty() && dir.isDir() ? dir.absoluteFilePath() : QDir::homePath();
  return QDir(folder).filePath(
      chartImageFileName(chart.currentFile, chart.view.windowTable, chart.view.kn));
}

void ChartExport::save() {
  const QImage shown = image();  // as shown now, before the dialog covers the window
  QString path = m_dialogs.askSaveFileName(&m_window, QStringLiteral("保存图片"), suggestedPath(),
                                           QStringLiteral("PNG 图片 (*.png)"));
  if (path.isEmpty()) return;
  // A typed "chart" becomes "chart.png"; "chart.jpg" keeps its name, though savePng still writes
  // PNG data.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
  if (const info::QtOutcome saved = savePng(shown, path); !saved.ok())
    m_dialogs.showMessage(&m_window,
                          QStringLiteral("图片保存失败: %1\n%2").arg(path, saved.reason()));
}

void ChartExport::saveSvg() {
  // The panels at their current sizes, each over the extent of its first draw, as they are now.
  const std::array<const ChartPanel*, 3> panels{m_panels[0], m_panels[1], m_panels[2]};
  // The SVG text is complete before the dialog opens, so what happens while it is open cannot
  // change what is saved.
  const std::string svg = charts::chartSvg(
      chartPicture(panels, m_twipsPerPixel, panelTextStyle(m_twipsPerPixel)), m_chart().view);
  // completeBaseName drops only the last suffix: "600000_2025-05-02.png" is offered as
  // "600000_2025-05-02.svg".
  const QFileInfo png(suggestedPath());
  QString path = m_dialogs.askSaveFileName(
      &m_window, QStringLiteral("保存为SVG"),
      QDir(png.absolutePath()).filePath(png.completeBaseName() + QStringLiteral(".svg")),
      QStringLiteral("SVG 图像 (*.svg)"));
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".svg");
  if (const info::QtOutcome saved = saveBytes(QByteArray::fromStdString(svg), path); !saved.ok())
    m_dialogs.showMessage(&m_window,
                          QStringLiteral("图片保存失败: %1\n%2").arg(path, saved.reason()));
}

void ChartExport::copy() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(image());
}

}  // namespace app
