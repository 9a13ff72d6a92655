#pragma once

// What the window benchmarks share: the screen they show the main window on, dialogs that count
// every box as a fault, a paint counter, and showing a window at an outer size.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QSize>
#include <QWidget>
#include <QWindow>
#include <memory>

#include "app/dialogs.h"
#include "app/frm_main.h"
#include "app/program.h"

namespace bench {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// Any box the window would show is a fault here: counted, answered at once.
class SilentDialogs : public app::Dialogs {
 public:
  int shown = 0;
  void showMessage(QWidget*, const QString&) override { ++shown; }
  bool askYesNo(QWidget*, const QString&) override { return ++shown, false; }
  QString askText(QWidget*, const QString&, const QString&, const QString&) override {
    ++shown;
    return {};
  }
  QString askSaveFileName(QWidget*, const QString&, const QString&, const QString&) override {
    ++shown;
    return {};
  }
  QString askOpenFileName(QWidget*, const QString&, const QString&, const QString&) override {
    ++shown;
    return {};
  }
};

// Counts the paint events of the widgets it is installed on.
class PaintCounter : public QObject {
 public:
  long paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// A few turns of the event loop, for what a show or a resize posted.
inline void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Shows `window`, waits until it is exposed, and gives it the outer size (frame included) `outer`.
inline void showAtOuterSize(QWidget& window, QSize outer) {
  window.resize(outer);
  window.show();
  for (int i = 0; i < 100 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  window.resize(outer - (window.frameGeometry().size() - window.size()));
}

// Writes `bytes` to `path`; true when all of them were written.
inline bool writeWholeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The main window of a program whose directory is `programDir` (its files written by the
// caller): loaded, and shown with the screen's size as its outer size, as a maximised window.
inline std::unique_ptr<app::FrmMain> showMainWindow(app::Program& program, app::Dialogs& dialogs,
                                                    const QString& programDir) {
  program.folders = app::ProgramFolders::beside(programDir);
  program.executablePath = QDir(programDir).filePath(QStringLiteral("quorvel"));
  auto window = std::make_unique<app::FrmMain>(program, dialogs);
  window->load();
  showAtOuterSize(*window, QSize(kScreenWidth, kScreenHeight));
  return window;
}

}  // namespace bench
