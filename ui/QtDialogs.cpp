/*
 * Implements the dialog interface with the standard Qt dialogs. Each method opens a modal dialog
 * and returns what the user chose. Cancelling gives an empty string, or the button the box
 * reports.
 */
#include "QtDialogs.h"

#include "GuardedQuestion.h"

#include <QFileDialog>
#include <QInputDialog>

QMessageBox::StandardButton QtDialogs::message(QWidget *parent, const QString &text,
                                               const QString &title, QMessageBox::Icon icon,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // With No as the default, Escape also answers No, rather than whatever the box would pick by
    // itself.
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
        if (defaultButton == QMessageBox::No)
            box.setEscapeButton(QMessageBox::No);
    }
    // Messages carry record and file text: shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    // exec returns the value of the standard button that was clicked, cast back to the enum.
    return QMessageBox::StandardButton(box.exec());
}

QMessageBox::StandardButton QtDialogs::guardedQuestion(QWidget *parent, const QString &text)
{
    return GuardedQuestion::ask(parent, text, defaultTitle());
}

QString QtDialogs::input(QWidget *parent, const QString &prompt, const QString &title,
                         const QString &defaultText)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, defaultText, &ok);
    // A cancelled box gives a null string, even when the field held text.
    return ok ? text : QString();
}

// Qt returns an empty string when the user cancels, and the same goes for saveFile.
QString QtDialogs::openFile(QWidget *parent, const QString &title, const QString &folder,
                            const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString QtDialogs::saveFile(QWidget *parent, const QString &title, const QString &path,
                            const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, title, path, filter);
}
