#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

class QSocketNotifier;

// The desktop's Chromium, run as a child process with a fresh profile in a
// private temporary folder and driven over its DevTools protocol. The
// protocol travels over an unnamed local socket handed to the child as its
// descriptors 3 and 4 (--remote-debugging-pipe): no port is opened at all.
class ChromiumProcess : public QObject
{
    Q_OBJECT
public:
    // Starts Chromium; throws BrowserError when it cannot be started.
    explicit ChromiumProcess(QObject *parent = nullptr);
    // Asks Chromium to end, ends it if it does not, removes the profile.
    ~ChromiumProcess() override;

    static QString program() { return QStringLiteral("/usr/bin/chromium"); }
    static bool isInstalled();

    bool isRunning() const;
    qint64 processId() const { return process_.processId(); }
    QString profileFolder() const { return profile_->path(); }
    // Removes the profile folders of runs that ended without their clean-up:
    // those whose program and Chromium are no longer running.
    static void removeLeftoverProfiles();
    // Without a display the pages are drawn off screen.
    bool isHeadless() const { return headless_; }

    // Sends a command and waits, with the event loop running, for its
    // result; a protocol error, no answer in time or the end of the
    // process throws BrowserError.
    QJsonObject call(const QString &method, const QJsonObject &params = {},
                     const QString &session = {}, int timeoutMs = 15000);
    // Sends a command whose result nobody waits for.
    void send(const QString &method, const QJsonObject &params = {}, const QString &session = {});

signals:
    // A protocol event; session is empty for the browser's own events.
    void event(const QString &session, const QString &method, const QJsonObject &params);
    // Chromium has ended (closed by the user, or failed).
    void ended();
    // The answer to command id is in.
    void answerArrived(int id);

private:
    struct Answer
    {
        bool done = false;
        QJsonObject message;
    };

    void writePreferences();
    int write(const QString &method, const QJsonObject &params, const QString &session);
    void readMessages();
    void dispatch(const QByteArray &message);
    void finish();
    // "Chromium has ended.", with the last lines it wrote when there are any.
    QString endedDescription() const;

    std::unique_ptr<QTemporaryDir> profile_;
    QProcess process_;
    int socket_ = -1;
    QSocketNotifier *reader_ = nullptr;
    QByteArray received_;
    int nextId_ = 1;
    // Answers awaited by a call, by command id.
    QHash<int, std::shared_ptr<Answer>> waiting_;
    qint64 groupId_ = 0;
    bool headless_ = false;
    bool ended_ = false;
};
