#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace app {

// Where set.ini, dm.txt, moban.jpg and quorvel.ini are read and written.
struct ProgramDirChoice {
  QString dir;               // the program directory
  bool perUser = false;      // the per-user directory, as the executable's cannot be written
  QStringList seeded;        // files copied into the per-user directory by this call
  bool wroteSetIni = false;  // set.ini written into the per-user directory made by this call
  QString problem;           // what went wrong on the way, empty when nothing did
  QString notice;            // what the user is to be told at this start, empty when nothing
};

// What a per-user program directory starts with when chooseProgramDir makes it.
struct PerUserStart {
  QString seedDir = {};       // dm.txt, moban.jpg and quorvel.ini are copied from here
  std::string quoteDir = {};  // the quote directory its set.ini names; no set.ini when empty
  bool announce = false;      // tell the user that this directory is used from now on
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

// Whether the copy in `executableDir` is an installed one: its data folder
// (installedDataDir) lies beside its bin folder, as `cmake --install` lays it out. An installed
// copy keeps its files in the per-user directory whatever the permissions of bin/, which holds
// other programs and never quotes of its own: a prefix the user may write (~/.local, or
// /usr/local for root) is no portable copy.
bool isInstalledCopy(const QString& executableDir);

// Whether the copy in `executableDir` keeps set.ini, dm.txt, moban.jpg and quorvel.ini beside
// its executable: a portable copy (not isInstalledCopy) in a folder this process can write.
// Every other copy keeps them in the per-user directory. The one rule of where a start keeps
// its files.
bool keepsFilesBesideExecutable(const QString& executableDir);

// The sample quote directory of an installed copy, for its data folder: <data>/sample-quotes/,
// with the final "/" that a quote directory has.
std::string sampleQuoteDir(const QString& dataDir);

// The program directory with every input given: `executableDir` itself when
// `besideExecutable` (keepsFilesBesideExecutable); else `perUserDir`, created when missing and
// given each seed file of `start.seedDir` it lacks (files already there are kept as they are).
// Only when this call makes the directory does it also get a set.ini naming `start.quoteDir`
// (never replacing one), and only then is the user told of it in `notice` when `start.announce`
// asks so; a problem on the way is told there at every start. A per-user directory that is the
// seed directory itself (an installed copy under the data home, `--prefix ~/.local`) holds only
// the installed files until it has a set.ini, so it gets one as a directory made now does, and
// no notice. When the per-user directory cannot be created, `executableDir` is used as it is.
ProgramDirChoice chooseProgramDir(const QString& executableDir, bool besideExecutable,
                                  const QString& perUserDir, const PerUserStart& start);

// How the per-user directory of the copy in `executableDir` starts. An installed copy (an
// installed data folder beside bin) starts it from that folder, its set.ini naming the sample
// quotes when they are there, and says nothing. A portable copy in a folder it cannot write
// starts it from the folder itself, its set.ini naming the quote directory the folder's own
// set.ini names (or the folder itself), and tells the user.
PerUserStart perUserStartFor(const QString& executableDir);

// chooseProgramDir for the running program: keepsFilesBesideExecutable(executableDir), the
// per-user directory from the environment and perUserStartFor(executableDir).
ProgramDirChoice resolveProgramDir(const QString& executableDir);

}  // namespace app
