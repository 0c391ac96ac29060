#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

class Connection;
class DesktopNotifier;
class QWidget;

// While the program runs, a reminder whose day has come (and its time, when
// it has one) is announced as a desktop notification: each reminder once per
// day and run, whatever reloads the main window meanwhile. Time is the
// Clock's. Nothing is announced while the main window is hidden (the start-up
// password not yet given) or its database is busy in a transaction.
class ReminderAlerts : public QObject
{
    Q_OBJECT
public:
    explicit ReminderAlerts(DesktopNotifier &notifier, QObject *parent = nullptr);

    // The main window and the connection its reminders are read from; the
    // reminders are checked whenever the window is shown and every few
    // seconds after.
    void watch(QWidget *window, Connection &connection);
    // Announces what is due now and has not been announced today.
    void check();

    // How often the reminders are checked.
    static constexpr int checkIntervalMs = 10 * 1000;

signals:
    // A notification was clicked; `reminderId` is the reminder's ID.
    void clicked(int reminderId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DesktopNotifier &notifier_;
    QPointer<QWidget> window_;
    Connection *connection_ = nullptr;
    QTimer timer_;
    // "ID@day" of every reminder announced in this run.
    QSet<QString> announced_;
};
