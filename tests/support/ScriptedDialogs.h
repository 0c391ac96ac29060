#pragma once

#include "ui/Dialogs.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <QQueue>
#include <QStringList>

// Answers every dialog from a queue and records what was asked.
// An empty queue answers the default: the message's default button, else
// the first of Ok/Yes offered; the empty text (cancel) for input and file
// dialogs.
class ScriptedDialogs : public Dialogs
{
public:
    enum class Kind { Message, Input, OpenFile, SaveFile };

    struct Question
    {
        Kind kind;
        QString text; // message text, input prompt, or dialog title for file dialogs
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QString defaultText; // input default, or the folder/path offered by a file dialog
        QString filter;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QPointer<QWidget> parent = nullptr; // the window it was shown over
    };

    ScriptedDialogs() { Dialogs::install(this); }
    ~ScriptedDialogs() override { Dialogs::install(nullptr); }

    void answerButton(QMessageBox::StandardButton button) { buttons_.enqueue(button); }
    // Answers the next input box or file dialog.
    void answerText(const QString &text) { texts_.enqueue(text); }

    const QList<Question> &questions() const { return questions_; }
    QStringList messageTexts() const;
    void clear() { questions_.clear(); }

    QMessageBox::StandardButton message(QWidget *parent, const QString &text, const QString &title,
                                        QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) override;
    QString input(QWidget *parent, const QString &prompt, const QString &title,
                  const QString &defaultText) override;
    QString openFile(QWidget *parent, const QString &title, const QString &folder,
                     const QString &filter) override;
    QString saveFile(QWidget *parent, const QString &title, const QString &path,
                     const QString &filter) override;

private:
    QString nextText();

    QQueue<QMessageBox::StandardButton> buttons_;
    QQueue<QString> texts_;
    QList<Question> questions_;
};
