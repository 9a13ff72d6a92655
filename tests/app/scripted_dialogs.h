#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <deque>
#include <ostream>
#include <vector>

#include "app/dialogs.h"

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
  *out << '{';
  for (const QString& text : texts) *out << " \"" << text.toStdString() << '"';
  *out << " }";
}

namespace app::testing {

// Answers every box from a script and records what was asked, so no test waits on a real box.
class ScriptedDialogs : public Dialogs {
 public:
  struct Asked {
    QString kind;  // "message", "question", "input", "save" or "open"
    QString text;  // message or question text; the prompt for an input box
    QString title;
    QString preset;  // the preset text; the suggested path of a save dialog, the folder of an open
    QString filter;  // the file filter of a file dialog
  };

  std::deque<bool> yesNoAnswers;
  std::deque<QString> textAnswers;
  std::deque<QString> saveFileAnswers;  // an empty answer cancels the dialog
  std::deque<QString> openFileAnswers;  // an empty answer cancels the dialog
  std::vector<Asked> asked;

  void showMessage(QWidget*, const QString& text) override {
    asked.push_back({"message", text, {}, {}, {}});
  }

  bool askYesNo(QWidget*, const QString& text) override {
    asked.push_back({"question", text, {}, {}, {}});
    if (yesNoAnswers.empty()) {
      ADD_FAILURE() << "unexpected question: " << text.toStdString();
      return false;
    }
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
  }

  QString askText(QWidget*, const QString& title, const QString& prompt,
                  const QString& preset) override {
    asked.push_back({"input", prompt, title, preset, {}});
    if (textAnswers.empty()) {
      ADD_FAILURE() << "unexpected input box: " << title.toStdString();
      return {};
    }
    QString answer = textAnswers.front();
    textAnswers.pop_front();
    return answer;
  }

  QString askSaveFileName(QWidget*, const QString& title, const QString& suggestedPath,
                          const QString& filter) override {
    asked.push_back({"save", {}, title, suggestedPath, filter});
    if (saveFileAnswers.empty()) {
      ADD_FAILURE() << "unexpected save dialog: " << title.toStdString();
      return {};
    }
    QString answer = saveFileAnswers.front();
    saveFileAnswers.pop_front();
    return answer;
  }

  QString askOpenFileName(QWidget*, const QString& title, const QString& folder,
                          const QString& filter) override {
    asked.push_back({"open", {}, title, folder, filter});
    if (openFileAnswers.empty()) {
      ADD_FAILURE() << "unexpected open dialog: " << title.toStdString();
      return {};
    }
    QString answer = openFileAnswers.front();
    openFileAnswers.pop_front();
    return answer;
  }

  QStringList messages() const {
    QStringList texts;
    for (const auto& a : asked)
      if (a.kind == "message") texts << a.text;
    return texts;
  }
};

}  // namespace app::testing
