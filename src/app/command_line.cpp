/*
 * Turns the argument list into a CommandLine value and leaves printing and exiting to the caller.
 * Options are judged first, then parse errors, then the file argument, and the first check that
 * applies decides the result.
 */
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

#ifndef QUORVEL_VERSION
// Must stay a string literal, as QStringLiteral is applied to it.
#define QUORVEL_VERSION "0"
#endif

namespace app {
namespace {

const QString kHelp = QStringLiteral(
    "用法: quorvel [选项] [行情文件]\n"
    "Quorvel 行情图表: 查看股票行情文件的K线图、趋势线和成交量。\n"
    "\n"
    "参数:\n"
    "  行情文件       启动时打开的行情文件 (*.txt); 其所在目录作为本次运行的行情目录,\n"
    "                 不写入 set.ini\n"
    "\n"
    "选项:\n"
    "  -h, --help     显示本帮助并退出\n"
    "  -v, --version  显示版本并退出\n");

CommandLine error(const QString& message) {
  return {CommandLine::Action::Error, QString(),
          QStringLiteral("quorvel: %1\n用 quorvel --help 查看用法。\n").arg(message)};
}

}  // namespace

CommandLine readCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
  parser.addOption(help);
  // parse() only reports failure, whereas process() would print and exit by itself.
  parser.addOption(version);
  // Known options are taken even when unknown ones stand beside them.
  const bool parsed = parser.parse(arguments);
  // Help is tested before version, so "-v -h" gives the help.
  if (parser.isSet(help)) return {CommandLine::Action::Help, QString(), kHelp};
  if (parser.isSet(version))
    return {CommandLine::Action::Version, QString(),
            QStringLiteral("quorvel %1\n").arg(QStringLiteral(QUORVEL_VERSION))};
  if (!parsed) return error(parser.errorText());

  const QStringList files = parser.positionalArguments();
  // The defaults mean Run with no file.
  if (files.isEmpty()) return {};
  if (files.size() > 1)
    return error(QStringLiteral("只能打开一个行情文件: %1").arg(files.join(u' ')));
  const QString& file = files.front();
  if (!isQuoteFileName(file)) return error(QStringLiteral("%1 不是行情文件 (*.txt)").arg(file));
  return {CommandLine::Action::Run, QFileInfo(file).absoluteFilePath(), QString()};
}

bool isQuoteFileName(const QString& path) {
  // Only the last path component counts: "d/A.TXT" passes, "a.txt/" has an empty name and fails.
  return QFileInfo(path).fileName().endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
}

QStringList argumentsOf(int argc, char** argv) {
  QStringList arguments;
  // The program name at index 0 is kept, because parse() skips the first entry.
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  return arguments;
}

}  // namespace app
