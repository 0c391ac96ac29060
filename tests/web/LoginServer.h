#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrlQuery>

class QTcpSocket;

// A small HTTP server on 127.0.0.1 (any free port) serving test pages and
// recording every request it receives, with its form fields.
class LoginServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QString path;
        QUrlQuery fields; // the query of a GET, the body of a POST
    };

    LoginServer();

    quint16 port() const { return server_.serverPort(); }
    // An address of a page on this server, under the given host name.
    QString url(const QString &path, const QString &host = QStringLiteral("127.0.0.1")) const;

    void setPage(const QString &path, const QString &html);
    void setRedirect(const QString &path, const QString &location);
    // Requests for path get no answer until the server goes.
    void setHanging(const QString &path);

    const QList<Request> &requests() const { return requests_; }
    QList<Request> requestsFor(const QString &path) const;
    // Waits until `count` requests for path have arrived.
    bool waitFor(const QString &path, int count = 1, int timeoutMs = 20000);

signals:
    void received(const LoginServer::Request &request);

private:
    void serve(QTcpSocket *socket);

    QTcpServer server_;
    QHash<QString, QString> pages_;
    QHash<QString, QString> redirects_;
    QStringList hanging_;
    QList<Request> requests_;
};
