#pragma once

#include <QString>

#include "app/download_limits.h"
#include "app/settings.h"
#include "quotes/code_table.h"

namespace app {

// What lives for the whole run, outside the main window: where the program lies, the stock
// code table and the server setting.
struct Program {
  ProgramFolders folders;  // the executable's directory, or the per-user ones (see program_dir.h)
  QString executablePath;  // the running executable, never deleted by "清空目录"
  quotes::CodeTable codeTable;
  QString serverBaseUrl;              // ends with "/"
  std::string obvCode;                // the stock of the energy K-line view
  DownloadLimits codeDownloadLimits;  // of "更新代码"
};

}  // namespace app
