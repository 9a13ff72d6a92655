#include "app/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace app {
namespace {

const QString kCaption = QStringLiteral("Quorvel");

// The messages keep their Windows line breaks (LF CR); a Qt label would show the CR.
QString forDisplay(const QString& text) {
  QString shown = text;
  shown.remove(QLatin1Char('\r'));
  return shown;
}

}  // namespace

void QtDialogs::showMessage(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, kCaption, forDisplay(text), QMessageBox::Ok);
}

bool QtDialogs::askYesNo(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, kCaption, forDisplay(text),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

QString QtDialogs::askText(QWidget* parent, const QString& title, const QString& prompt,
                           const QString& preset) {
  bool ok = false;
  const QString answer =
      QInputDialog::getText(parent, title, forDisplay(prompt), QLineEdit::Normal, preset, &ok);
  return ok ? answer : QString();
}

QString QtDialogs::askSaveFileName(QWidget* parent, const QString& title,
                                   const QString& suggestedPath, const QString& filter) {
  // The dialog asks before it replaces an existing file.
  return QFileDialog::getSaveFileName(parent, title, suggestedPath, filter);
}

}  // namespace app
