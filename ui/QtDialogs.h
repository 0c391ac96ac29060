/*
 * Declares the desktop implementation of Dialogs. It overrides the interface's operations to show
 * real Qt dialogs, so code written against Dialogs gets modal boxes on screen.
 */
#pragma once

#include "Dialogs.h"

// The desktop's own message boxes, input boxes and file dialogs.
class QtDialogs : public Dialogs
{
public:
    // NoButton as defaultButton leaves the choice of default and escape buttons to the box.
    QMessageBox::StandardButton message(QWidget *parent, const QString &text, const QString &title,
                                        QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) override;
    QMessageBox::StandardButton guardedQuestion(QWidget *parent, const QString &text) override;
    QString input(QWidget *parent, const QString &prompt, const QString &title,
                  const QString &defaultText) override;
    QString openFile(QWidget *parent, const QString &title, const QString &folder,
                     const QString &filter) override;
    QString saveFile(QWidget *parent, const QString &title, const QString &path,
                     const QString &filter) override;
};
