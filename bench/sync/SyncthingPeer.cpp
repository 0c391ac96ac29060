/*
 * Runs one Syncthing process for the bench and talks to it over its local REST interface. The
 * constructor picks two loopback ports, prepares the folder and draws a random API key. generate()
 * runs `syncthing generate` and reads the device ID from its output. configure() writes config.xml
 * naming both devices, so both peers must have run generate() first. start() launches `syncthing
 * serve` and waits for the REST ping. Every later query goes through call(), a blocking HTTP
 * request that returns an empty object on any error.
 */
#include "SyncthingPeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>
#include <QUrlQuery>

#include <stdexcept>

namespace {

// Listening on port 0 makes the OS pick an unused loopback port; the probe closes when it leaves
// scope, so the port is free again for Syncthing to bind.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port on 127.0.0.1");
    return probe.serverPort();
}

// Each device gets a fixed loopback address, so the peers reach each other directly at their sync
// ports without discovery.
QString device(const QString &id, const QString &name, int port)
{
    return QStringLiteral("<device id=\"%1\" name=\"%2\" compression=\"metadata\">"
                          "<address>tcp://127.0.0.1:%3</address></device>\n")
        .arg(id, name)
        .arg(port);
}

} // namespace

bool waitFor(const std::function<bool()> &done, int seconds)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000) {
        if (done())
            return true;
        // Handling events while polling lets queued network replies and signals run; each round
        // then sleeps 100 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(100);
    }
    // One last check after the time is up, so a condition met during the final sleep still counts.
    return done();
}

SyncthingPeer::SyncthingPeer(const QString &name, const QString &root)
    : name_(name)
    , home_(root + QStringLiteral("/home-") + name)
    , folder_(root + QStringLiteral("/folder-") + name)
    , guiPort_(freePort())
    , syncPort_(freePort())
{
    // mkpath creates the folder and the .stfolder marker directory inside it in one call.
    QDir().mkpath(folder_ + QStringLiteral("/.stfolder"));
    // The engine's journal exists only while a write is under way.
    QFile ignore(folder_ + QStringLiteral("/.stignore"));
    // write() returns the number of bytes written, so a result of zero is treated as a failure
    // too.
    if (!ignore.open(QIODevice::WriteOnly) || ignore.write("*-journal\n") <= 0)
        throw std::runtime_error("cannot write .stignore");
    // Two random 64-bit numbers in base 36, each at most 13 characters, give a key of up to 26
    // characters.
    apiKey_ = QByteArray::number(QRandomGenerator::system()->generate64(), 36)
              + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
}

SyncthingPeer::~SyncthingPeer()
{
    // The process is asked to stop first and given 10 s, then killed, with 5 s more to exit.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(5000);
    }
}

void SyncthingPeer::generate()
{
    QProcess generate;
    // Merged channels let the device ID be found whichever stream it is printed on.
    generate.setProcessChannelMode(QProcess::MergedChannels);
    generate.start(QStringLiteral("syncthing"), {QStringLiteral("generate"), QStringLiteral("--home=") + home_,
                                                  QStringLiteral("--no-default-folder")});
    if (!generate.waitForFinished(120000) || generate.exitCode() != 0)
        throw std::runtime_error("syncthing generate failed (is Debian's syncthing installed?)");
    // The capture takes the uppercase letters, digits and dashes after "Device ID: ".
    const auto match = QRegularExpression(QStringLiteral("Device ID: ([A-Z0-9-]+)"))
                           .match(QString::fromUtf8(generate.readAll()));
    if (!match.hasMatch())
        throw std::runtime_error("syncthing generate printed no device ID");
    deviceId_ = match.captured(1);
}

void SyncthingPeer::configure(const SyncthingPeer &other)
{
    // other.deviceId_ must already be set. The listen address uses syncPort_, the same port that
    // configure() on the other peer writes into its device entry for this peer.
    const QString config =
        QStringLiteral("<configuration version=\"36\">\n"
                       "<folder id=\"larkspen\" label=\"larkspen\" path=\"%1\" type=\"sendreceive\" "
                       "rescanIntervalS=\"3600\" fsWatcherEnabled=\"true\" fsWatcherDelayS=\"1\">"
                       "<device id=\"%2\"></device><device id=\"%3\"></device>"
                       "<minDiskFree unit=\"%\">0</minDiskFree><maxConflicts>10</maxConflicts></folder>\n")
            .arg(folder_, deviceId_, other.deviceId_)
        + device(deviceId_, name_, syncPort_) + device(other.deviceId_, other.name_, other.syncPort_)
        + QStringLiteral("<gui enabled=\"true\" tls=\"false\"><address>127.0.0.1:%1</address><apikey>%2</apikey></gui>\n"
                         "<options><listenAddress>tcp://127.0.0.1:%3</listenAddress>"
                         "<globalAnnounceEnabled>false</globalAnnounceEnabled>"
                         "<localAnnounceEnabled>false</localAnnounceEnabled>"
                         "<relaysEnabled>false</relaysEnabled><natEnabled>false</natEnabled>"
                         "<startBrowser>false</startBrowser><urAccepted>-1</urAccepted>"
                         "<autoUpgradeIntervalH>0</autoUpgradeIntervalH>"
                         "<crashReportingEnabled>false</crashReportingEnabled>"
                         "<reconnectionIntervalS>1</reconnectionIntervalS>"
                         "<minHomeDiskFree unit=\"%\">0</minHomeDiskFree></options>\n"
                         "</configuration>\n")
              .arg(guiPort_)
              .arg(QString::fromLatin1(apiKey_))
              .arg(syncPort_);
    QFile file(home_ + QStringLiteral("/config.xml"));
    // Truncate replaces the config.xml that generate() left in the home directory.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config.toUtf8()) <= 0)
        throw std::runtime_error("cannot write config.xml");
}

void SyncthingPeer::start()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables stop Syncthing from upgrading itself and from restarting.
    env.insert(QStringLiteral("STNOUPGRADE"), QStringLiteral("1"));
    env.insert(QStringLiteral("STNORESTART"), QStringLiteral("1"));
    process_.setProcessEnvironment(env);
    // With merged channels, stderr also goes to log.txt.
    process_.setStandardOutputFile(home_ + QStringLiteral("/log.txt"));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("syncthing"), {QStringLiteral("serve"), QStringLiteral("--home=") + home_,
                                                 QStringLiteral("--no-browser"), QStringLiteral("--no-restart")});
    if (!process_.waitForStarted(30000))
        throw std::runtime_error("syncthing did not start");
    // A started process is not yet serving, so the API is ready only once ping returns a non-empty
    // object. The wait lasts up to 120 s.
    if (!waitFor([&] { return !call("GET", QStringLiteral("/rest/system/ping")).isEmpty(); }, 120))
        throw std::runtime_error("syncthing's REST interface did not answer");
}

QJsonObject SyncthingPeer::call(const QByteArray &method, const QString &path)
{
    static QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(guiPort_).arg(path)));
    request.setRawHeader("X-API-Key", apiKey_);
    QNetworkReply *reply = network.sendCustomRequest(request, method);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    // Any network or HTTP error gives an empty object. Callers then read false or 0: connected()
    // is false, idle() is false and sequence() is 0.
    const bool ok = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    if (!ok)
        return {};
    const QJsonDocument json = QJsonDocument::fromJson(body);
    // A successful reply whose body is not a JSON object still yields a non-empty object, so
    // success is never mistaken for failure.
    return json.isObject() ? json.object() : QJsonObject{{QStringLiteral("ok"), true}};
}

bool SyncthingPeer::connected(const SyncthingPeer &other)
{
    // A missing key at any level gives a default value, so an unknown device ID gives false.
    return call("GET", QStringLiteral("/rest/system/connections"))
        .value(QStringLiteral("connections"))
        .toObject()
        .value(other.deviceId_)
        .toObject()
        .value(QStringLiteral("connected"))
        .toBool();
}

void SyncthingPeer::scan()
{
    // The folder id matches the one configure() writes.
    call("POST", QStringLiteral("/rest/db/scan?folder=larkspen"));
}

bool SyncthingPeer::idle()
{
    const QJsonObject status = call("GET", QStringLiteral("/rest/db/status?folder=larkspen"));
    // needTotalItems defaults to -1, so a reply without it never counts as idle.
    return status.value(QStringLiteral("state")).toString() == QLatin1String("idle")
           && status.value(QStringLiteral("needTotalItems")).toInt(-1) == 0;
}

qint64 SyncthingPeer::sequence()
{
    // JSON numbers arrive as doubles; a missing value converts to 0.
    return qint64(call("GET", QStringLiteral("/rest/db/status?folder=larkspen")).value(QStringLiteral("sequence")).toDouble());
}

void SyncthingPeer::pause(const SyncthingPeer &other)
{
    // The device ID goes into the query unencoded; it holds only characters accepted by the regex
    // in generate().
    call("POST", QStringLiteral("/rest/system/pause?device=") + other.deviceId_);
}

void SyncthingPeer::resume(const SyncthingPeer &other)
{
    call("POST", QStringLiteral("/rest/system/resume?device=") + other.deviceId_);
}
