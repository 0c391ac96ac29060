/*
 * Decides which outgoing requests of a login window to stop. The constructor turns each secret of
 * at least three characters into its likely wire forms. blocks() searches for those forms only in
 * requests that go neither to an allowed origin nor to the same site as one of the record's links.
 */
#include "RequestGuard.h"

#include "LoginSite.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Shorter values (a one-letter user name) would match by chance.
constexpr int shortestSecret = 3;

// For "a b" the candidates are raw "a b", percent "a%20b", form "a+b", JSON "a b" and base64
// "YSBi"; sorting and std::unique drop the repeated "a b".
QList<QByteArray> encodings(const QString &secret)
{
    const QByteArray raw = secret.toUtf8();
    QByteArray form = QUrl::toPercentEncoding(secret, " ");
    form.replace(' ', '+');
    // A JSON string's inside, as scripts post it.
    const QByteArray json = QJsonDocument(QJsonArray{secret}).toJson(QJsonDocument::Compact).mid(2).chopped(2);
    QList<QByteArray> all{raw, QUrl::toPercentEncoding(secret), form, json, raw.toBase64()};
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

} // namespace

RequestGuard::RequestGuard(const QStringList &links, const QStringList &secrets)
    : links_(links)
{
    for (const QString &secret : secrets)
        if (secret.size() >= shortestSecret)
            secrets_ << encodings(secret);
}

void RequestGuard::allow(const QString &origin)
{
    if (!origin.isEmpty() && !allowed_.contains(origin))
        allowed_ << origin;
}

bool RequestGuard::carriesSecret(const QByteArray &data) const
{
    return std::any_of(secrets_.cbegin(), secrets_.cend(),
                       [&](const QByteArray &s) { return data.contains(s); });
}

// An empty guard lets everything through. The address is searched in both its encoded and decoded
// spelling. A visible body decides by its contents. With no body shown, only GET and HEAD pass.
bool RequestGuard::blocks(const QString &method, const QUrl &url, const std::optional<QByteArray> &body) const
{
    if (!isOn())
        return false;
    const QString address = url.toString(QUrl::FullyEncoded);
    if (allowed_.contains(LoginSite::originOf(address))
        || std::any_of(links_.cbegin(), links_.cend(),
                       [&](const QString &link) { return LoginSite::sameSite(link, address); }))
        return false;
    if (carriesSecret(address.toUtf8()) || carriesSecret(url.toString(QUrl::FullyDecoded).toUtf8()))
        return true;
    if (body)
        return carriesSecret(*body);
    return method != QLatin1String("GET") && method != QLatin1String("HEAD");
}
