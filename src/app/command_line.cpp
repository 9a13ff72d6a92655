/*
 * Turns the raw argument bytes into a CommandLine value and leaves printing, exiting and opening
 * to the caller. Options are parsed from decoded text, while the quote file's path is taken from
 * the original bytes, so readCommandLine needs both forms until its end. Outcomes are tried in a
 * fixed order, help, version, parse error, number of files, file name, and the first that applies
 * is returned.
 */
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <filesystem>
#include <system_error>

#include "base/version.h"
#include "quotes/quote_list.h"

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
    "  --scan-window  启动时打开市场扫描窗口\n"
    "  -h, --help     显示本帮助并退出\n"
    "  -v, --version  显示版本并退出\n"
    "\n"
    "退出码: 0 正常结束, 1 失败, 2 用法错误。\n");

CommandLine error(const QString& message) {
  return {CommandLine::Action::Error,
          {},
          QStringLiteral("quorvel: %1\n用 quorvel --help 查看用法。\n").arg(message)};
}

// The argument that the parser's text `decoded` came from: a name that is not UTF-8 decodes with
// replacement characters, which name no file. The last argument that decodes to it: the file
// stands after any "--".
QByteArray bytesOf(const QList<QByteArray>& arguments, const QString& decoded) {
  for (qsizetype k = arguments.size() - 1; k > 0; --k)
    if (QFile::decodeName(arguments[k]) == decoded) return arguments[k];
  // Reached when no argument after the program's name decodes to this text; encoding it again
  // still gives the caller a path.
  return QFile::encodeName(decoded);
}

// `path` made absolute against the working directory, its bytes kept.
std::string absolutePath(const QByteArray& path) {
  const std::filesystem::path given(path.toStdString());
  std::error_code ignored;
  // The error_code form does not throw: a failure gives an empty path, and the path is then kept
  // as given. With "/data" as working directory, "a.txt" becomes "/data/a.txt", whether or not the
  // file exists.
  const std::filesystem::path absolute = std::filesystem::absolute(given, ignored);
  return absolute.empty() ? given.string() : absolute.string();
}

}  // namespace

CommandLine readCommandLine(const QList<QByteArray>& argumentBytes) {
  QStringList arguments;
  for (const QByteArray& argument : argumentBytes) arguments << QFile::decodeName(argument);
  // Used through parse(), which only reports; process() would print and end the program itself.
  // The option descriptions stay empty because kHelp supplies the whole help text.
  QCommandLineParser parser;
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
  const QCommandLineOption scanWindow(QStringLiteral("scan-window"), QString());
  parser.addOption(help);
  parser.addOption(version);
  parser.addOption(scanWindow);
  // Known options are taken even when unknown ones stand beside them.
  const bool parsed = parser.parse(arguments);
  if (parser.isSet(help)) return {CommandLine::Action::Help, {}, kHelp};
  if (parser.isSet(version))
    return {CommandLine::Action::Version,
            {},
            QStringLiteral("quorvel %1\n").arg(QLatin1String(base::kVersion))};
  if (!parsed) return error(parser.errorText());

  const QStringList files = parser.positionalArguments();
  CommandLine run;
  run.scanWindow = parser.isSet(scanWindow);
  if (files.isEmpty()) return run;
  if (files.size() > 1)
    return error(QStringLiteral("只能打开一个行情文件: %1").arg(files.join(u' ')));
  const QString& file = files.front();
  // Judged on the decoded text; only the path stored below needs the original bytes.
  if (!isQuoteFileName(file)) return error(QStringLiteral("%1 不是行情文件 (*.txt)").arg(file));
  run.quoteFile = absolutePath(bytesOf(argumentBytes, file));
  return run;
}

bool isQuoteFileName(const QString& path) {
  // Only the last path component counts: "x.txt/abc" is judged as "abc".
  return quotes::isQuoteFileName(QFileInfo(path).fileName().toStdString());
}

QList<QByteArray> argumentsOf(int argc, char** argv) {
  QList<QByteArray> arguments;
  // QByteArray copies the characters, so the list stays whole when QApplication later takes its
  // options out of argv.
  for (int i = 0; i < argc; ++i) arguments.append(QByteArray(argv[i]));
  return arguments;
}

}  // namespace app
