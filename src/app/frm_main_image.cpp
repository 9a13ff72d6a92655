// Chart image export: the context menu of the three chart panels saves the panels as shown to
// a PNG file, saves them drawn anew at their current sizes as an SVG file, or copies the PNG's
// image to the clipboard.
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>

#include "app/chart_image.h"
#include "app/frm_main.h"
#include "app/qt_canvas.h"
#include "charts/chart_svg.h"

namespace app {

void FrmMain::connectChartImageMenu() {
  for (ChartPanel* panel : m_panels) {
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panel, &QWidget::customContextMenuRequested, this, [this, panel](const QPoint& at) {
      QMenu* menu = createChartImageMenu(this);
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(panel->mapToGlobal(at));
    });
  }
}

QMenu* FrmMain::createChartImageMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("chartImageMenu"));
  QAction* save = menu->addAction(QStringLiteral("保存图片…"));
  save->setObjectName(QStringLiteral("munSaveImage"));
  connect(save, &QAction::triggered, this, &FrmMain::saveChartImage);
  QAction* saveSvg = menu->addAction(QStringLiteral("保存为SVG…"));
  saveSvg->setObjectName(QStringLiteral("munSaveSvg"));
  connect(saveSvg, &QAction::triggered, this, &FrmMain::saveChartSvg);
  QAction* copy = menu->addAction(QStringLiteral("复制图片"));
  copy->setObjectName(QStringLiteral("munCopyImage"));
  connect(copy, &QAction::triggered, this, &FrmMain::copyChartImage);
  return menu;
}

QImage FrmMain::chartImage() const {
  const std::array<QWidget*, 3> panels{m_panels[0], m_panels[1], m_panels[2]};
  return grabWidgets(panels);
}

QString FrmMain::suggestedChartImagePath() const {
  const QString quoteDir = QString::fromStdString(m_session.quoteDir());
  const QFileInfo dir(quoteDir);
  const QString folder =
      !quoteDir.isEmpty() && dir.isDir() ? dir.absoluteFilePath() : QDir::homePath();
  return QDir(folder).filePath(chartImageFileName(
      m_session.currentFile(), m_session.view().windowTable, m_session.view().kn));
}

void FrmMain::saveChartImage() {
  const QImage image = chartImage();  // as shown now, before the dialog covers the window
  QString path =
      m_dialogs.askSaveFileName(this, QStringLiteral("保存图片"), suggestedChartImagePath(),
                                QStringLiteral("PNG 图片 (*.png)"));
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
  if (const info::QtOutcome saved = savePng(image, path); !saved.ok())
    m_dialogs.showMessage(this, QStringLiteral("图片保存失败: %1\n%2").arg(path, saved.reason()));
}

void FrmMain::saveChartSvg() {
  // The panels at their current sizes, each over the extent of its first draw, as they are now.
  const std::array<const ChartPanel*, 3> panels{m_panels[0], m_panels[1], m_panels[2]};
  const std::string svg = charts::chartSvg(
      chartPicture(panels, m_twips.twipsPerPixel(), panelTextStyle(m_twips.twipsPerPixel())),
      m_session.view());
  const QFileInfo png(suggestedChartImagePath());
  QString path = m_dialogs.askSaveFileName(
      this, QStringLiteral("保存为SVG"),
      QDir(png.absolutePath()).filePath(png.completeBaseName() + QStringLiteral(".svg")),
      QStringLiteral("SVG 图像 (*.svg)"));
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".svg");
  if (const info::QtOutcome saved = saveBytes(QByteArray::fromStdString(svg), path); !saved.ok())
    m_dialogs.showMessage(this, QStringLiteral("图片保存失败: %1\n%2").arg(path, saved.reason()));
}

void FrmMain::copyChartImage() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(chartImage());
}

}  // namespace app
