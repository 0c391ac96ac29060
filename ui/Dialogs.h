#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Every question, message and file dialog the program shows goes through
// this interface, so tests can answer them and see what was asked.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // The program's default caption for message boxes: its name, as the
    // main window's title bar shows it.
    static QString defaultTitle() { return QStringLiteral("Larkspen Vorel"); }

    // defaultButton answers Return (and Esc, when it is the No button);
    // NoButton leaves the choice to the message box.
    virtual QMessageBox::StandardButton message(QWidget *parent, const QString &text,
                                                const QString &title, QMessageBox::Icon icon,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton
                                                = QMessageBox::NoButton) = 0;
    // Returns the empty text when cancelled.
    virtual QString input(QWidget *parent, const QString &prompt, const QString &title,
                          const QString &defaultText) = 0;
    // Return the chosen path, or the empty text when cancelled.
    virtual QString openFile(QWidget *parent, const QString &title, const QString &folder,
                             const QString &filter) = 0;
    virtual QString saveFile(QWidget *parent, const QString &title, const QString &path,
                             const QString &filter) = 0;

    // A Yes/No question, No the default, about sending something where the
    // person may not expect it. The real one ignores keys typed in its first
    // moment; scripted ones record it as a message.
    virtual QMessageBox::StandardButton guardedQuestion(QWidget *parent, const QString &text)
    {
        return message(parent, text, defaultTitle(), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::No);
    }

    // A plain OK message with the program's caption.
    void inform(QWidget *parent, const QString &text,
                QMessageBox::Icon icon = QMessageBox::NoIcon)
    {
        message(parent, text, defaultTitle(), icon, QMessageBox::Ok);
    }

    // The dialogs in use: the real ones unless a test installed others.
    static Dialogs &instance();
    // Takes no ownership; nullptr restores the real dialogs.
    static void install(Dialogs *dialogs);
};
