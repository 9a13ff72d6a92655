#pragma once

#include <QString>
#include <QStringList>

namespace app {

// Where set.ini, dm.txt, moban.jpg and quorvel.ini are read and written.
struct ProgramDirChoice {
  QString dir;           // the program directory
  bool perUser = false;  // the per-user directory, as the executable's cannot be written
  QStringList seeded;    // files copied into the per-user directory by this call
  QString problem;       // what went wrong on the way, empty when nothing did
};

// The files a per-user program directory starts with: dm.txt, moban.jpg, quorvel.ini.
const QStringList& seedFileNames();

// Whether this process may create and rename files in `dir` (write and search permission).
bool isWritableDirectory(const QString& dir);

// $XDG_DATA_HOME/quorvel, or ~/.local/share/quorvel when XDG_DATA_HOME is unset, empty or not
// an absolute path.
QString perUserProgramDir();

// The data folder of a copy installed under a prefix, for its executable in <prefix>/bin:
// <prefix>/share/quorvel.
QString installedDataDir(const QString& executableDir);

// The program directory with every input given: `executableDir` itself when it is writable, so
// a portable copy keeps its files beside the executable; else `perUserDir`, created when missing
// and given each seed file of `seedDir` it lacks (files already there are kept as they are).
// When the per-user directory cannot be created, `executableDir` is used as it is.
ProgramDirChoice chooseProgramDir(const QString& executableDir, bool executableDirWritable,
                                  const QString& perUserDir, const QString& seedDir);

// chooseProgramDir for the running program: the writability of `executableDir` as this process
// sees it, the per-user directory from the environment, and the installed data folder as the
// seed (the executable's directory when there is no installed data folder).
ProgramDirChoice resolveProgramDir(const QString& executableDir);

}  // namespace app
