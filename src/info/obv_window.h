#pragma once

#include <QString>
#include <QUrl>
#include <functional>

#include "info/qt_outcome.h"

class QWidget;

namespace info {

// The energy K-line window (FrmObv, frm_obv.h) and its web view live in a library of their
// own, libquorvel-obv.so, which brings in the web engine. The program does not link it: it is
// loaded the first time the window opens, so that a start pays neither for loading the web
// engine nor for the OpenGL driver that the engine's shared context brings up (under software
// rendering some 130 ms and 60 MB, at every start, for a window most runs never open).

// Prepares the process for the web view; call before the QApplication is created. Turns the
// GPU off unless QTWEBENGINE_CHROMIUM_FLAGS says otherwise, and disables Chromium's sandbox
// only when running as root (where it refuses to start).
void prepareWebEngine();

// The library's file, and the function of it that opens the window.
inline constexpr const char* kObvLibraryFile = "libquorvel-obv.so";
inline constexpr const char* kObvEntryName = "quorvelOpenObvWindow";
// Makes FrmObv(pageAddress, twipsPerPixel, owner) and shows it maximised (which loads its
// page); returns the window.
using ObvWindowEntry = QWidget* (*)(std::function<QUrl()> pageAddress, double twipsPerPixel,
                                    QWidget* owner);

// Opens the energy K-line window, loading the library on first use: from the running
// program when it is linked in already, else beside the executable, else from the installed
// library folder. Before the first load, OpenGL contexts are made shared (as the web engine
// needs) with a global context made then. The window shown, owned by `owner`; when the
// library cannot be loaded, the reason for the user.
QtResult<QWidget*> openObvWindow(std::function<QUrl()> pageAddress, double twipsPerPixel,
                                 QWidget* owner);

}  // namespace info
