#pragma once

#include <QString>

class QWidget;

namespace app {

// The modal boxes the window shows. The window only talks to this interface, so tests answer
// every box from a script and never wait on a real one.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A message box with an OK button.
  virtual void showMessage(QWidget* parent, const QString& text) = 0;

  // A question with the buttons Yes and No; true only for Yes.
  virtual bool askYesNo(QWidget* parent, const QString& text) = 0;

  // An input box; the empty text when the user cancels.
  virtual QString askText(QWidget* parent, const QString& title, const QString& prompt,
                          const QString& preset) = 0;

  // A file dialog for a file to write, opened at `suggestedPath`; the empty text when the user
  // cancels. `filter` as in "PNG 图片 (*.png)".
  virtual QString askSaveFileName(QWidget* parent, const QString& title,
                                  const QString& suggestedPath, const QString& filter) = 0;

  // A file dialog for an existing file to read, opened in `folder`; the empty text when the user
  // cancels.
  virtual QString askOpenFileName(QWidget* parent, const QString& title, const QString& folder,
                                  const QString& filter) = 0;
};

// The text a box shows for `text`: without CRs (the messages keep Windows line breaks), and a
// text of more than 2 * kShownMessageHalf + 1 characters (a path from a damaged set.ini can
// take a megabyte, which a box needs seconds to lay out) cut to its first and last
// kShownMessageHalf characters around "…".
constexpr qsizetype kShownMessageHalf = 1000;
QString messageForDisplay(const QString& text);

// The real boxes, captioned "Quorvel"; their texts as messageForDisplay gives them.
class QtDialogs : public Dialogs {
 public:
  void showMessage(QWidget* parent, const QString& text) override;
  bool askYesNo(QWidget* parent, const QString& text) override;
  QString askText(QWidget* parent, const QString& title, const QString& prompt,
                  const QString& preset) override;
  QString askSaveFileName(QWidget* parent, const QString& title, const QString& suggestedPath,
                          const QString& filter) override;
  QString askOpenFileName(QWidget* parent, const QString& title, const QString& folder,
                          const QString& filter) override;
};

}  // namespace app
