/*
 * Announces due reminders through DesktopNotifier. watch() filters the main window's events and
 * starts the timer; each tick and each show of the window run check(). check() reads every
 * Reminders row and notifies the ones dated today that have no valid time or whose time has
 * passed. It records "ID@julianDay" in announced_, so each reminder is sent once per day. A click
 * comes back as the key, which is the reminder's ID, and is re-emitted as an int.
 */
#include "ReminderAlerts.h"

#include "DesktopNotifier.h"
#include "ReminderTime.h"
#include "db/Connection.h"
#include "db/Criterion.h"
#include "db/Recordset.h"
#include "db/RowAppender.h"
#include "ui/Clock.h"

#include <QEvent>
#include <QWidget>

ReminderAlerts::ReminderAlerts(DesktopNotifier &notifier, QObject *parent)
    : QObject(parent)
    , notifier_(notifier)
{
    // The timer does not run until watch() starts it.
    timer_.setInterval(checkIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &ReminderAlerts::check);
    connect(&notifier_, &DesktopNotifier::clicked, this, [this](const QString &key) {
        // The key is the ID text check() passed; text that is not a number gives 0.
        emit clicked(key.toInt());
    });
}

void ReminderAlerts::watch(QWidget *window, Connection &connection)
{
    // A second watch() moves the filter, so the old window's shows no longer trigger checks.
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    connection_ = &connection;
    window->installEventFilter(this);
    timer_.start();
}

bool ReminderAlerts::eventFilter(QObject *watched, QEvent *event)
{
    // Once the window shows (after the start-up password, when there is
    // one), what is due is announced at once rather than at the next tick.
    if (watched == window_ && event->type() == QEvent::Show)
        QTimer::singleShot(0, this, &ReminderAlerts::check);
    return QObject::eventFilter(watched, event);
}

void ReminderAlerts::check()
{
    // Without a watch() window_ is null, so this returns before connection_ (still null) is used.
    if (!window_ || !window_->isVisible() || !connection_->isOpen() || RowAppender::inTransaction(*connection_))
        return;
    const QDateTime now = Clock::instance().now();
    const qint64 today = now.date().toJulianDay();
    try {
        Recordset reminders;
        reminders.open(QStringLiteral("Select ID, Description, Date, Time, Comment from Reminders"), *connection_);
        for (int row = 0; row < reminders.recordCount(); ++row) {
            if (Criterion::parseDate(reminders.valueAt(row, 2).toString()) != today)
                continue;
            const QString time = reminders.valueAt(row, 3).toString();
            // An empty or unparsable Time counts as due all day: at 09:00 a "07:30 PM" reminder
            // waits, while one without a time is announced at the first check.
            const QTime at = ReminderTime::timeOfDay(time);
            if (at.isValid() && at > now.time())
                continue;
            const QString id = reminders.valueAt(row, 0).toString();
            // For example, reminder 12 on Julian day 2461000 gives "12@2461000"; announced_ keeps
            // every key for the whole run.
            const QString key = id + QLatin1Char('@') + QString::number(today);
            if (announced_.contains(key))
                continue;
            // The key is recorded before notify, so a notification the service never shows is not
            // retried.
            announced_.insert(key);
            const QString comment = reminders.valueAt(row, 4).toString();
            QStringList body;
            if (!time.trimmed().isEmpty())
                body << time.trimmed();
            if (!comment.isEmpty())
                body << comment;
            notifier_.notify(reminders.valueAt(row, 1).toString(), body.join(QLatin1Char('\n')), id);
        }
    } catch (const std::exception &) {
        // The next tick tries again; the reminders view is unaffected.
    }
}
