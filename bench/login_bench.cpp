// Time from the login's start (the link's Go button) until the local server
// has received the filled and submitted form, on a page served from
// 127.0.0.1. Once with the fill step's designed one-second tick, once with
// the tick at once, which shows the cost of the browser work alone; on each
// browser engine.
#include "AppFixture.h"
#include "BenchTiming.h"
#include "BrowserWindows.h"
#include "LoginServer.h"

#include "app/MainWindow.h"
#include "web/AutoLogin.h"
#include "web/ChromiumProcess.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qapp(argc, argv);

    LoginServer server;
    server.setPage(QStringLiteral("/login.html"),
                   QStringLiteral("<html><body><form action='/login' method='post'>"
                                  "<input type='text' name='user'><input type='password' name='pass'>"
                                  "<input type='submit'></form></body></html>"));
    AppFixture app({QStringLiteral("INSERT INTO Notes (ID, Description, Link, UserID, Pwd, pSubmit) "
                                   "VALUES (1, 'Bank', '%1', 'anna', 'secret', 1)")
                        .arg(server.url(QStringLiteral("/login.html")))});
    app.start();
    AutoLogin &login = app.window().autoLogin();

    auto goToServer = [&] {
        const int before = int(server.requestsFor(QStringLiteral("/login")).size());
        login.logInFromLink();
        server.waitFor(QStringLiteral("/login"), before + 1);
    };
    // The engine is the setting the program reads, set here in a settings
    // folder of the benchmark's own.
    QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
    QStringList engines = {QStringLiteral("webengine")};
    if (ChromiumProcess::isInstalled())
        engines << QStringLiteral("chromium");
    for (const QString &engine : std::as_const(engines)) {
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelbrook Crafts"),
                  QStringLiteral("LarkspenVorel"))
            .setValue(QStringLiteral("Browser/Engine"), engine);
        login.fillTimer->setInterval(1000);
        goToServer(); // the engine's first start is not part of a login
        BrowserWindows::closeAll();
        for (const auto &[name, interval] : {std::pair("login_go_to_server_designed_tick", 1000),
                                             std::pair("login_go_to_server_immediate_tick", 0)}) {
            login.fillTimer->setInterval(interval);
            const QByteArray label = QByteArray(name) + '_' + engine.toLatin1();
            BenchTiming::print(label.constData(),
                               BenchTiming::median(5, BrowserWindows::closeAll, goToServer), "ms");
        }
        BrowserWindows::closeAll();
    }
    BrowserWindows::closeAll();
    return 0;
}
