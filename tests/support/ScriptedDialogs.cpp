/*
 * Every dialog call first records a Question, then answers from a queue: message boxes from the
 * button queue, input and file dialogs from the text queue. Once a queue is empty, a message falls
 * back to its default button, then to Ok or Yes. The other dialogs return an empty string.
 */
#include "ScriptedDialogs.h"

QStringList ScriptedDialogs::messageTexts() const
{
    QStringList texts;
    for (const Question &q : questions_)
        if (q.kind == Kind::Message)
            texts << q.text;
    return texts;
}

QMessageBox::StandardButton ScriptedDialogs::message(QWidget *parent, const QString &text,
                                                     const QString &title, QMessageBox::Icon icon,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
    questions_.append({Kind::Message, text, title, icon, buttons, {}, {}, defaultButton, parent});
    if (!buttons_.isEmpty())
        return buttons_.dequeue();
    if (defaultButton != QMessageBox::NoButton)
        return defaultButton;
    // Example: buttons Yes|No with no default and nothing queued gives Yes; Cancel alone gives
    // NoButton.
    for (auto b : {QMessageBox::Ok, QMessageBox::Yes})
        if (buttons.testFlag(b))
            return b;
    return QMessageBox::NoButton;
}

QString ScriptedDialogs::nextText()
{
    return texts_.isEmpty() ? QString() : texts_.dequeue();
}

QString ScriptedDialogs::input(QWidget *, const QString &prompt, const QString &title,
                               const QString &defaultText)
{
    questions_.append({Kind::Input, prompt, title, QMessageBox::NoIcon, {}, defaultText, {}});
    return nextText();
}

QString ScriptedDialogs::openFile(QWidget *, const QString &title, const QString &folder,
                                  const QString &filter)
{
    // The title fills both text and title, and the offered folder goes into defaultText.
    questions_.append({Kind::OpenFile, title, title, QMessageBox::NoIcon, {}, folder, filter});
    return nextText();
}

QString ScriptedDialogs::saveFile(QWidget *, const QString &title, const QString &path,
                                  const QString &filter)
{
    questions_.append({Kind::SaveFile, title, title, QMessageBox::NoIcon, {}, path, filter});
    return nextText();
}
