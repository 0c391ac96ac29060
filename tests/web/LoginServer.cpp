/*
 * Runs a small HTTP server on a free localhost port for the browser tests. Each accepted socket is
 * read in pieces until a whole request has arrived; the request is then recorded (favicon fetches
 * excepted), announced through received, and answered with a set redirect, a set page or a stock
 * Received page, unless its path is marked hanging, in which case no answer is sent. Tests set
 * pages and redirects first, then wait on the recorded requests.
 */
#include "LoginServer.h"

#include <QTcpSocket>
#include "EventLoopWait.h"

LoginServer::LoginServer()
{
    // Port 0 lets the system pick a free port, which url() reads back through port().
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            // Parenting each socket to the server ties the socket's lifetime to the server's.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

QString LoginServer::url(const QString &path, const QString &host) const
{
    return QStringLiteral("http://%1:%2%3").arg(host).arg(port()).arg(path);
}

void LoginServer::setPage(const QString &path, const QString &html)
{
    pages_.insert(path, html);
}

void LoginServer::setRedirect(const QString &path, const QString &location)
{
    redirects_.insert(path, location);
}

void LoginServer::setHanging(const QString &path)
{
    hanging_ << path;
}

QList<LoginServer::Request> LoginServer::requestsFor(const QString &path) const
{
    QList<Request> found;
    for (const Request &r : requests_)
        if (r.path == path)
            found << r;
    return found;
}

bool LoginServer::waitFor(const QString &path, int count, int timeoutMs)
{
    // The event loop keeps running during the wait, so the server's own slots can take the
    // requests being counted.
    return EventLoopWait::until([&] { return requestsFor(path).size() >= count; }, timeoutMs);
}

void LoginServer::serve(QTcpSocket *socket)
{
    // Wait for the whole request: headers, then the body they announce.
    QByteArray data = socket->property("pending").toByteArray() + socket->readAll();
    socket->setProperty("pending", data);
    const int headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    qsizetype length = 0;
    for (const QByteArray &line : lines)
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    // Example: with headers ending at offset 100 and a length of 20, 124 bytes must have arrived
    // before an answer is sent.
    if (data.size() < headerEnd + 4 + length)
        return;
    socket->setProperty("pending", QByteArray());

    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    const QUrl target(QString::fromUtf8(first.value(1)));
    Request request{first.value(0), target.path(), QUrlQuery(target.query())};
    if (request.method == "POST")
        request.fields = QUrlQuery(QString::fromUtf8(data.mid(headerEnd + 4, length))
                                       .replace(QLatin1Char('+'), QLatin1Char(' ')));
    if (request.path != QLatin1String("/favicon.ico")) {
        requests_ << request;
        emit received(request);
    }
    if (hanging_.contains(request.path))
        return;

    QByteArray head;
    QByteArray body;
    if (redirects_.contains(request.path)) {
        head = "HTTP/1.1 302 Found\r\nLocation: " + redirects_.value(request.path).toUtf8() + "\r\n";
    } else {
        // A page the test did not set is the answer to a submitted form.
        body = pages_.value(request.path, QStringLiteral("<html><body>Received</body></html>")).toUtf8();
        head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n";
    }
    // Connection: close and the disconnect end each exchange, so one socket never carries a second
    // request.
    socket->write(head + "Content-Length: " + QByteArray::number(body.size())
                  + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}
