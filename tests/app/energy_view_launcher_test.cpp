/*
 * Sends stock codes to the launcher, either typed into a scripted dialog or passed in directly,
 * and checks what comes of them. A good code ends in a view under the window and in
 * program.obvCode; a refused one ends in a message at most. The server address is read from the
 * shared program state, so a test can spoil it after SetUp and before the call.
 */
#include "app/energy_view_launcher.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "app/program.h"
#include "info/frm_obv.h"
#include "scripted_dialogs.h"
#include "scripted_http_server.h"
#include "support/qt_wait.h"

namespace app::testing {
namespace {

// The launcher on a plain window, with the energy page served on the loopback.
class EnergyViewLauncherTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order: the window goes first, with the view it owns, while
  // program, dialogs and server still exist.
  ScriptedHttpServer server;
  ScriptedDialogs dialogs;
  Program program;
  QWidget window;
  EnergyViewLauncher* launcher = nullptr;

  void SetUp() override {
    ASSERT_TRUE(server.isListening());
    server.route("/obv.asp", ScriptedResponse::complete(200, "OK", "<html></html>", "text/html"));
    program.serverBaseUrl = server.baseUrl();
    launcher = new EnergyViewLauncher(window, 1.0, program, dialogs);
  }

  info::FrmObv* view() const { return window.findChild<info::FrmObv*>(); }
};

TEST_F(EnergyViewLauncherTest, WithoutAStockOrAGoodAnswerNoViewOpens) {
  const struct {
    const char* what;
    std::optional<QString> answer;  // "个股查询" with this answer, else "能量K线" on an index
    QStringList messages;
  } cases[] = {
      {"an index", std::nullopt, {"请选择股票查询能量K线!"}},
      {"a cancelled answer", QString(), {}},
      {"five digits", QStringLiteral("60000"), {"请输入股票代码"}},
      {"letters", QStringLiteral("abcdef"), {"请输入股票代码"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.asked.clear();
    // A null QString still fills the optional, so the cancelled answer goes through askAndShow;
    // std::nullopt goes to showFor.
    if (c.answer) {
      dialogs.textAnswers = {*c.answer};
      launcher->askAndShow();
    } else {
      launcher->showFor(std::nullopt);
    }
    EXPECT_EQ(dialogs.messages(), c.messages);
    EXPECT_EQ(view(), nullptr);
    // Not reset between cases, so a code stored by an earlier one would show here too.
    EXPECT_EQ(program.obvCode, "");
  }
}

TEST_F(EnergyViewLauncherTest, AnUnusableServerAddressOpensNoView) {
  program.serverBaseUrl = QStringLiteral("ftp://127.0.0.1/");
  launcher->showFor("600000");
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages().front().startsWith("服务器地址无效："))
      << dialogs.messages().join(" | ").toStdString();
  EXPECT_EQ(view(), nullptr);
}

// Opening the view makes a web view: its suite is named so, which the sanitizer run leaves out.
using ObvViewLauncherTest = EnergyViewLauncherTest;

TEST_F(ObvViewLauncherTest, OneViewOwnedByTheWindowShowsEachCodeAsked) {
  dialogs.textAnswers = {QStringLiteral("600000")};
  launcher->askAndShow();
  info::FrmObv* first = view();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->parentWidget(), &window);
  EXPECT_EQ(first->windowTitle(), "600000 能量K线");
  EXPECT_EQ(program.obvCode, "600000");

  // Hidden first, so that isVisible below proves showFor brings the existing view back.
  first->hide();
  launcher->showFor("600036");
  EXPECT_EQ(view(), first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), "600036 能量K线");
  EXPECT_EQ(program.obvCode, "600036");
  EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(" | ").toStdString();
}

}  // namespace
}  // namespace app::testing
