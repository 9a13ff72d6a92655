#pragma once

#include <QObject>
#include <QPointer>
#include <optional>
#include <string>

class QWidget;

namespace app {

class Dialogs;
struct Program;

// The energy K-line view from the main window: "个股查询" asks for a stock code, "能量K线" takes
// the stock of the file shown; either shows the view for that code (Program::obvCode), opened at
// the first time and brought to the front after.
class EnergyViewLauncher : public QObject {
  Q_OBJECT

 public:
  EnergyViewLauncher(QWidget& window, double twipsPerPixel, Program& program, Dialogs& dialogs);

  // "个股查询".
  void askAndShow();
  // "能量K线" for the stock of the file shown (none for an index or an unknown file).
  void showFor(const std::optional<std::string>& stockCode);

 private:
  void show();

  QWidget& m_window;
  double m_twipsPerPixel;
  Program& m_program;
  Dialogs& m_dialogs;
  QPointer<QWidget> m_view;  // info::FrmObv while it is open
};

}  // namespace app
