#include "info/obv_window.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QStringList>

#ifndef QUORVEL_OBV_LIBRARY_FROM_BIN
#define QUORVEL_OBV_LIBRARY_FROM_BIN "../lib/quorvel"
#endif

// Qt's own setter of the context every later OpenGL context shares with, which the web engine
// itself calls when it is set up after the application (QtGui exports it; there is no public
// form). QOpenGLContext::globalShareContext() reads it.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void
qt_gl_set_global_share_context(  // NOLINT(readability-identifier-naming): Qt's name
    QOpenGLContext* context);
QT_END_NAMESPACE

namespace info {
namespace {

QOpenGLContext* g_shareContext = nullptr;

void deleteShareContext() {
  if (QOpenGLContext::globalShareContext() == g_shareContext)
    qt_gl_set_global_share_context(nullptr);
  delete g_shareContext;
  g_shareContext = nullptr;
}

// What Qt::AA_ShareOpenGLContexts set before the application would have done at its start:
// the web engine requires a global share context, and reads it as soon as it is loaded.
void shareOpenGLContexts() {
  if (QOpenGLContext::globalShareContext()) return;
  g_shareContext = new QOpenGLContext;
  g_shareContext->create();
  qt_gl_set_global_share_context(g_shareContext);
  qAddPostRoutine(deleteShareContext);
}

QtResult<ObvWindowEntry> loadEntry() {
  using Loaded = QtResult<ObvWindowEntry>;
  // Linked into the program already (the test programs link the window library).
  if (void* linked = ::dlsym(RTLD_DEFAULT, kObvEntryName))
    return Loaded::success(reinterpret_cast<ObvWindowEntry>(linked));

  const QDir bin(QCoreApplication::applicationDirPath());
  const QStringList candidates{
      bin.filePath(QString::fromLatin1(kObvLibraryFile)),
      QDir::cleanPath(bin.filePath(QStringLiteral(QUORVEL_OBV_LIBRARY_FROM_BIN) + u'/' +
                                   QString::fromLatin1(kObvLibraryFile)))};
  QStringList reasons;
  for (const QString& path : candidates) {
    if (!QFileInfo::exists(path)) {
      reasons.append(QStringLiteral("%1 不存在").arg(path));
      continue;
    }
    shareOpenGLContexts();
    QLibrary library(path);  // stays loaded: a QLibrary never unloads on destruction
    if (QFunctionPointer entry = library.resolve(kObvEntryName))
      return Loaded::success(reinterpret_cast<ObvWindowEntry>(entry));
    reasons.append(library.errorString());
  }
  return Loaded::failure(reasons.join(QStringLiteral("；")));
}

}  // namespace

void prepareWebEngine() {
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  // Chromium will not start its sandbox as root; ordinary users keep it.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QtResult<QWidget*> openObvWindow(std::function<QUrl()> pageAddress, double twipsPerPixel,
                                 QWidget* owner) {
  static ObvWindowEntry entry = nullptr;
  if (!entry) {
    const QtResult<ObvWindowEntry> loaded = loadEntry();
    if (!loaded.ok()) return QtResult<QWidget*>::failure(loaded.reason());
    entry = loaded.value();
  }
  return QtResult<QWidget*>::success(entry(std::move(pageAddress), twipsPerPixel, owner));
}

}  // namespace info
