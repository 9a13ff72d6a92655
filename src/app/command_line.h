#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <string>

namespace app {

// What the command line asks for: `quorvel [选项] [行情文件]`.
struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  // Run: the quote file to open at start, as an absolute path (relative to the working
  // directory it was given in), in the bytes it was given in (a name need not be UTF-8); empty
  // when none was given.
  std::string quoteFile;
  // Help and Version: the text for standard output. Error: the message for standard error.
  QString text;
  // Run: --scan-window, the market scan window opened at start beside the chart.
  bool scanWindow = false;
};

// Reads `arguments` (the program's name first), as main() has them. -h / --help and
// -v / --version win over everything else, so that they need no display: call this before the
// QApplication is made, and act on Help and Version only; Qt's own options (-platform,
// -style …) are still there then. Call it again once the QApplication has taken its options out
// of argv, for the file: one file whose name ends with ".txt" (in any case); anything else is an
// Error. Whether the file exists and can be read is for the loader to tell, in the window.
CommandLine readCommandLine(const QList<QByteArray>& argumentBytes);

// Whether `path` names a quote file: quotes::isQuoteFileName of its file name (it ends with
// ".txt", in any case, as the quote file list's "*.txt" matches).
bool isQuoteFileName(const QString& path);

// The arguments of main(), byte for byte.
QList<QByteArray> argumentsOf(int argc, char** argv);

}  // namespace app
