#pragma once

#include <string>
#include <vector>

#include "base/outcome.h"
#include "server/companion_server.h"
#include "server/request_handler.h"

namespace server {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8618;  // 0: any free port
  ServerConfig config{".", "."};
  ConnectionLimits limits;
  bool help = false;
  bool version = false;
};

// Reads `--host H --port P --root DIR --quotes DIR --read-timeout S --write-timeout S`,
// -h / --help and -v / --version, in the grammar of base::readCommandArguments.
// The quote directory defaults to the root. A bad argument is a failure saying what is wrong.
base::Result<ServerOptions> parseServerOptions(const std::vector<std::string>& arguments);

// "HOST:PORT" with an IPv6 host in brackets ("[::1]:8618"), and the server's address
// "http://HOST:PORT/" made of it.
std::string hostAndPort(const std::string& host, int port);
std::string listeningUrl(const std::string& host, int port);

// Whether `directory` can be served: a failure with the system's reason when it is missing, not
// a directory, or cannot be read or searched by this process.
base::Outcome checkServedDirectory(const std::string& directory);

constexpr const char* kServerUsage =
    "用法: quorvel-server [选项]\n"
    "Quorvel 配套服务器: 提供股票代码表 /dm.txt 和能量K线页面 /obv.asp?dm=代码。\n"
    "\n"
    "选项:\n"
    "  --host H             监听地址 (默认 127.0.0.1)\n"
    "  --port P             监听端口, 0 为任一空闲端口 (默认 8618)\n"
    "  --root DIR           存放 dm.txt 的目录 (默认: 当前目录)\n"
    "  --quotes DIR         存放行情文件 代码.txt 的目录 (默认: 同 --root);\n"
    "                       两个目录都须存在且可读, 否则服务器不启动\n"
    "  --read-timeout S     客户端发完一个请求的限时秒数, 从连接或上一个应答起算\n"
    "                       (默认 5, 可带小数)\n"
    "  --write-timeout S    客户端多少秒不接收应答即断开 (默认 5, 向上取整为整秒)\n"
    "  -h, --help           显示本帮助并退出\n"
    "  -v, --version        显示版本并退出\n"
    "\n"
    "选项的值写在其后 (--port 8618) 或等号之后 (--port=8618)。\n"
    "退出码: 0 正常结束, 1 失败, 2 用法错误。\n";

}  // namespace server
