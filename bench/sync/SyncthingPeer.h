#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <functional>

// One Syncthing instance on 127.0.0.1 with a home of its own, one folder
// shared with one other instance, and nothing reaching beyond this machine
// (no discovery, relays, NAT, usage or crash reports, upgrades).
class SyncthingPeer
{
public:
    SyncthingPeer(const QString &name, const QString &root);
    ~SyncthingPeer();

    // Makes the keys; deviceId() is known from then on.
    void generate();
    // Writes the configuration sharing this peer's folder (id "larkspen")
    // with `other`.
    void configure(const SyncthingPeer &other);
    void start();

    QString deviceId() const { return deviceId_; }
    QString folder() const { return folder_; }

    // Whether the other instance is connected.
    bool connected(const SyncthingPeer &other);
    // Scans the folder now instead of waiting for the watcher.
    void scan();
    // The folder is scanned and nothing is left to fetch.
    bool idle();
    // Counts the changes this instance has recorded in the folder.
    qint64 sequence();
    void pause(const SyncthingPeer &other);
    void resume(const SyncthingPeer &other);

private:
    QJsonObject call(const QByteArray &method, const QString &path);

    QString name_;
    QString home_;
    QString folder_;
    QString deviceId_;
    QByteArray apiKey_;
    int guiPort_ = 0;
    int syncPort_ = 0;
    QProcess process_;
};

// Waits (letting events run) until `done` holds or `seconds` pass.
bool waitFor(const std::function<bool()> &done, int seconds);
