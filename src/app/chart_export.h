#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <string>

#include "analysis/chart_view.h"

class QImage;
class QMenu;
class QWidget;

namespace app {

class ChartPanel;
class Dialogs;

// The chart a save names and draws: the quote directory, the file shown and its view.
struct ExportedChart {
  const std::string& quoteDir;
  const std::string& currentFile;
  const analysis::ChartView& view;
};

// Chart image export: the context menu of the three chart panels saves the panels as shown to
// a PNG file ("保存图片…"), saves them drawn anew at their current sizes as an SVG file
// ("保存为SVG…"), or copies the PNG's image to the clipboard ("复制图片").
class ChartExport : public QObject {
  Q_OBJECT

 public:
  // The panels get the menu as their context menu; dialogs and messages are the window's.
  ChartExport(QWidget& window, const std::array<ChartPanel*, 3>& panels, double twipsPerPixel,
              Dialogs& dialogs, std::function<ExportedChart()> chart);

  // The menu, with its three items.
  QMenu* createMenu(QWidget* parent);
  // The image of the three panels as shown.
  QImage image() const;
  // The path the save dialog offers: the chart's file name in the quote directory, or in the
  // home folder when that is no folder.
  QString suggestedPath() const;

 private:
  void save();
  void saveSvg();
  void copy();

  QWidget& m_window;
  std::array<ChartPanel*, 3> m_panels;
  double m_twipsPerPixel;
  Dialogs& m_dialogs;
  std::function<ExportedChart()> m_chart;
};

}  // namespace app
