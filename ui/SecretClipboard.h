#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

// What the program itself puts on the clipboard from a record or a form-fill
// set: user names, passwords, personal details. It is marked for clipboard
// managers as secret (they then keep no history of it) and taken off again
// after a delay, but only while the clipboard still holds it: whatever the
// user copies afterwards is never touched.
class SecretClipboard : public QObject
{
    Q_OBJECT
public:
    static SecretClipboard &instance();

    // Replaces the clipboard's contents with `text`.
    void put(const QString &text);
    // Takes the program's text off the clipboard if it is still there
    // (at exit, and when the delay has passed).
    void clearIfStillOurs();
    // Clears once the delay has passed on the Clock; a timer asks every
    // second.
    void checkExpiry();

    // Seconds until the text is taken off again; 0 keeps it. The setting
    // "Clipboard/ClearAfterSeconds" of the user's settings, 10 without it.
    static int clearDelaySeconds();
    // The MIME entry clipboard managers read, and its value.
    static QString hintFormat() { return QStringLiteral("x-kde-passwordManagerHint"); }

private:
    SecretClipboard();
    bool stillOurs() const;

    QString text_;
    QDateTime deadline_;
    QTimer timer_;
};
