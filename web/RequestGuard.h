#pragma once

#include <QByteArray>
#include <QStringList>
#include <QUrl>

#include <optional>

// Which requests of a login window must not leave while a login is typed
// and sent: one to another site than the record's link (or a destination
// the person allowed) that carries the user name or password, in its
// address or its body, as typed or encoded the ways forms and scripts send
// them. A body the engine cannot show counts as carrying them when the
// method sends one.
class RequestGuard
{
public:
    RequestGuard() = default;
    RequestGuard(const QStringList &links, const QStringList &secrets);

    bool isOn() const { return !secrets_.isEmpty(); }
    // Another destination the person agreed to send the login to.
    void allow(const QString &origin);
    bool blocks(const QString &method, const QUrl &url, const std::optional<QByteArray> &body) const;

private:
    bool carriesSecret(const QByteArray &data) const;

    QStringList links_;
    QStringList allowed_;
    // Each secret in every form it may travel in.
    QList<QByteArray> secrets_;
};
