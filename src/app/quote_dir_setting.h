#pragma once

#include <optional>
#include <string>

#include "app/settings.h"

class QWidget;

namespace app {

class Dialogs;

// The quote directory of the run: the one set.ini names (else the data folder), or for the rest
// of the run the directory of a quote file opened from outside, or one "行情目录" set but could
// not save; "行情目录" saving one ends that.
class QuoteDirSetting {
 public:
  // The questions and messages of "行情目录" are the window's.
  QuoteDirSetting(QWidget& window, const ProgramFolders& folders, Dialogs& dialogs);

  // The directory TPATH gives.
  std::string current() const;

  // "行情目录": asks for the directory, saves it to set.ini and tells where it was set. The
  // directory set (ending with a separator), or nothing when the answer was cancelled or too
  // short to be one.
  std::optional<std::string> ask();

  // A quote file from outside (the command line's or one dropped on the window): its directory
  // becomes the run's, set.ini left as it is.
  struct FileInDir {
    std::string dir;  // with its final separator
    std::string fileName;
  };
  FileInDir useDirectoryOf(const std::string& path);

 private:
  QWidget& m_window;
  const ProgramFolders& m_folders;
  Dialogs& m_dialogs;
  std::optional<std::string> m_runDir;
};

}  // namespace app
