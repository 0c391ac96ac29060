/*
 * Puts sensitive text on the system clipboard with a marker entry, and takes it off later. put
 * records the text and a deadline read from the Clock, then starts a one-second timer. checkExpiry
 * runs on that timer and calls clearIfStillOurs once the deadline passes. clearIfStillOurs clears
 * the clipboard only while it still carries both the marker and the same text, then forgets the
 * text and stops the timer.
 */
#include "SecretClipboard.h"

#include "Clock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSettings>

SecretClipboard &SecretClipboard::instance()
{
    // Goes with the application, whose clipboard it watches.
    static SecretClipboard *clipboard = new SecretClipboard;
    return *clipboard;
}

SecretClipboard::SecretClipboard()
    : QObject(QCoreApplication::instance())
{
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &SecretClipboard::checkExpiry);
}

int SecretClipboard::clearDelaySeconds()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelbrook Crafts"),
                       QStringLiteral("LarkspenVorel"));
    bool isNumber = false;
    const int seconds = settings.value(QStringLiteral("Clipboard/ClearAfterSeconds"), 10).toInt(&isNumber);
    // A non-numeric, zero or negative value gives 0, which keeps the text; a missing value gives
    // 10.
    return isNumber && seconds > 0 ? seconds : 0;
}

void SecretClipboard::put(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(hintFormat(), QByteArrayLiteral("secret"));
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setMimeData(data);
    text_ = text;
    const int delay = clearDelaySeconds();
    // With no delay, the timer and deadline are dropped, so a clear pending from an earlier put
    // cannot remove the new text.
    if (delay == 0) {
        timer_.stop();
        deadline_ = QDateTime();
        return;
    }
    deadline_ = Clock::instance().now().addSecs(delay);
    timer_.start();
}

bool SecretClipboard::stillOurs() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && !text_.isNull() && data->data(hintFormat()) == QByteArrayLiteral("secret")
           && data->text() == text_;
}

void SecretClipboard::clearIfStillOurs()
{
    if (stillOurs())
        QGuiApplication::clipboard()->clear();
    text_ = QString();
    deadline_ = QDateTime();
    timer_.stop();
}

void SecretClipboard::checkExpiry()
{
    if (deadline_.isValid() && Clock::instance().now() >= deadline_)
        clearIfStillOurs();
}
