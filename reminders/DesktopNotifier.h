#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QImage;

// Notifications on the desktop through its notification service
// (org.freedesktop.Notifications on the session bus). Every call is
// asynchronous and its failure is ignored: without a session bus or a
// service, notifications are simply not shown and nothing waits.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    // `appName` and `iconName` (the desktop's name for the program's icon)
    // go with every notification; `icon` is sent as its picture too, for a
    // program that is not installed.
    DesktopNotifier(const QString &appName, const QString &iconName, const QImage &icon,
                    QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // Shows a notification that can be clicked. The title and body are plain
    // text; `key` comes back with clicked().
    void notify(const QString &title, const QString &body, const QString &key);

signals:
    void clicked(const QString &key);

private Q_SLOTS:
    void actionInvoked(uint id, const QString &action);
    void notificationClosed(uint id, uint reason);

private:
    bool connectToBus();
    void askCapabilities();
    void send(const QString &title, const QString &body, const QString &key);

    QString appName_;
    QString iconName_;
    QVariant image_;
    bool tried_ = false;
    bool connected_ = false;
    bool asking_ = false;
    // Unknown until the service has answered; then whether it reads markup.
    std::optional<bool> bodyMarkup_;
    struct Pending
    {
        QString title, body, key;
    };
    QList<Pending> waiting_;
    QHash<uint, QString> keys_;
};
