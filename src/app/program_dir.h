#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "app/file_move.h"
#include "app/settings.h"

namespace app {

// Where set.ini, dm.txt, moban.jpg and quorvel.ini are read and written.
struct ProgramDirChoice {
  ProgramFolders folders;    // the program's folders
  bool perUser = false;      // the per-user folders, as the executable's cannot be written
  QStringList seeded;        // files copied into the per-user folders by this call
  QStringList moved;         // settings files moved out of the data folder by this call
  QStringList keptBoth;      // settings files left in the data folder, another one in settings
  bool wroteSetIni = false;  // set.ini written into the per-user settings folder by this call
  QString problem;           // what went wrong on the way, empty when nothing did
  QString notice;            // what the user is to be told at this start, empty when nothing
};

// What the per-user folders start with when chooseProgramDir makes them.
struct PerUserStart {
  QString seedDir = {};       // dm.txt, moban.jpg and quorvel.ini are copied from here
  std::string quoteDir = {};  // the quote directory its set.ini names; no set.ini when empty
  bool announce = false;      // tell the user that these folders are used from now on
};

// The files the per-user folders start with: dm.txt, moban.jpg, quorvel.ini.
const QStringList& seedFileNames();

// The settings files, which an earlier layout kept in the per-user data folder: set.ini and
// quorvel.ini.
const QStringList& settingsFileNames();

// Whether this process may create and rename files in `dir` (write and search permission).
bool isWritableDirectory(const QString& dir);

// $XDG_DATA_HOME/quorvel, or ~/.local/share/quorvel when XDG_DATA_HOME is unset, empty or not
// an absolute path (which the XDG layout ignores).
QString perUserDataDir();

// $XDG_CONFIG_HOME/quorvel, or ~/.config/quorvel when XDG_CONFIG_HOME is unset, empty or not
// an absolute path.
QString perUserSettingsDir();

// The per-user folders: perUserSettingsDir and perUserDataDir.
ProgramFolders perUserFolders();

// The data folder of a copy installed under a prefix, for its executable in <prefix>/bin:
// <prefix>/share/quorvel.
QString installedDataDir(const QString& executableDir);

// Whether the copy in `executableDir` is an installed one: its data folder
// (installedDataDir) lies beside its bin folder, as `cmake --install` lays it out. An installed
// copy keeps its files in the per-user folders whatever the permissions of bin/, which holds
// other programs and never quotes of its own: a prefix the user may write (~/.local, or
// /usr/local for root) is no portable copy.
bool isInstalledCopy(const QString& executableDir);

// Whether the copy in `executableDir` keeps set.ini, dm.txt, moban.jpg and quorvel.ini beside
// its executable: a portable copy (not isInstalledCopy) in a folder this process can write.
// Every other copy keeps them in the per-user folders. The one rule of where a start keeps
// its files.
bool keepsFilesBesideExecutable(const QString& executableDir);

// The sample quote directory of an installed copy, for its data folder: <data>/sample-quotes/,
// with the final "/" that a quote directory has.
std::string sampleQuoteDir(const QString& dataDir);

// The program's folders with every input given: `executableDir` itself for both when
// `besideExecutable` (keepsFilesBesideExecutable); else the folders of `perUser`, created when
// missing (private to the user).
//
// An earlier layout kept everything in the per-user data folder: its settings files are moved
// into the settings folder first (moveFile, one by one, so that a start ended in the middle
// finishes the move at the next one; `hook` is moveFile's). A settings file found at both places
// stays at both unless the two are the same, and the settings folder's is used.
//
// Then each folder gets each seed file of `start.seedDir` it lacks (files already there are kept
// as they are). Only when neither folder was there before this call (a first start) does the
// settings folder also get a set.ini naming `start.quoteDir` (never replacing one), and only
// then is the user told of the folders in `notice` when `start.announce` asks so; a problem on
// the way is told there at every start. A data folder that is the seed directory itself (an
// installed copy under the data home, `--prefix ~/.local`) holds only the installed files, which
// stay there (its quorvel.ini is copied, not moved), and the settings folder gets a set.ini
// while it has none, with no notice. When the data folder cannot be created, `executableDir` is
// used for both as it is; when only the settings folder cannot, the data folder holds both.
ProgramDirChoice chooseProgramDir(const QString& executableDir, bool besideExecutable,
                                  const ProgramFolders& perUser, const PerUserStart& start,
                                  const MoveHook& hook = {});

// How the per-user folders of the copy in `executableDir` starts. An installed copy (an
// installed data folder beside bin) starts it from that folder, its set.ini naming the sample
// quotes when they are there, and says nothing. A portable copy in a folder it cannot write
// starts it from the folder itself, its set.ini naming the quote directory the folder's own
// set.ini names (or the folder itself), and tells the user.
PerUserStart perUserStartFor(const QString& executableDir);

// chooseProgramDir for the running program: keepsFilesBesideExecutable(executableDir), the
// per-user folders from the environment and perUserStartFor(executableDir).
ProgramDirChoice resolveProgramDir(const QString& executableDir);

}  // namespace app
