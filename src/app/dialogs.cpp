#include "app/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace app {
namespace {

const QString kCaption = QStringLiteral("Quorvel");

}  // namespace

QString messageForDisplay(const QString& text) {
  // The messages keep their Windows line breaks (LF CR); a Qt label would show the CR.
  QString shown = text;
  shown.remove(QLatin1Char('\r'));
  if (shown.size() <= 2 * kShownMessageHalf + 1) return shown;
  // Whole characters only: a surrogate pair is not split at either cut.
  qsizetype head = kShownMessageHalf;
  if (shown.at(head - 1).isHighSurrogate()) --head;
  qsizetype tail = kShownMessageHalf;
  if (shown.at(shown.size() - tail).isLowSurrogate()) --tail;
  return shown.left(head) + QStringLiteral("…") + shown.right(tail);
}

void QtDialogs::showMessage(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, kCaption, messageForDisplay(text), QMessageBox::Ok);
}

bool QtDialogs::askYesNo(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, kCaption, messageForDisplay(text),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

QString QtDialogs::askText(QWidget* parent, const QString& title, const QString& prompt,
                           const QString& preset) {
  bool ok = false;
  const QString answer = QInputDialog::getText(parent, title, messageForDisplay(prompt),
                                               QLineEdit::Normal, preset, &ok);
  return ok ? answer : QString();
}

QString QtDialogs::askSaveFileName(QWidget* parent, const QString& title,
                                   const QString& suggestedPath, const QString& filter) {
  // The dialog asks before it replaces an existing file.
  return QFileDialog::getSaveFileName(parent, title, suggestedPath, filter);
}

QString QtDialogs::askOpenFileName(QWidget* parent, const QString& title, const QString& folder,
                                   const QString& filter) {
  return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

}  // namespace app
