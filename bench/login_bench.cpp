// Without arguments: the time from the login's start (the link's Go button)
// until the local server has received the filled and submitted form, on a
// page served from 127.0.0.1. Once with the fill step's designed tick, once
// with the tick at once, which shows the cost of the browser work
// alone; on each browser engine.
//
// With --pages FILE or --fixtures [--engine chromium|webengine]: the program's automatic
// login (Auto Submit on) on each page of FILE, one "ADDRESS<TAB>USER<TAB>
// PASSWORD" a line, in one process: per page, from the Go button until the
// login has finished: its request has left, or it is known that none will
// (at most 15 s); then the window is closed. Prints the per-page times, what the login did
// (whether the page sent a request for it), and the memory of the process
// and its browser processes after the first page and after the last.
#include "AppFixture.h"
#include "BenchMemory.h"
#include "BenchTiming.h"
#include "BrowserWindows.h"
#include "EventLoopWait.h"
#include "LoginPages.h"
#include "LoginServer.h"
#include "ProcessTree.h"

#include "app/MainWindow.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"
#include "web/AutoLogin.h"
#include "web/Browser.h"
#include "web/ChromiumProcess.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// The engine is the setting the program reads, in a settings folder of the
// benchmark's own.
void chooseEngine(const QString &engine)
{
    static QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelbrook Crafts"),
              QStringLiteral("LarkspenVorel"))
        .setValue(QStringLiteral("Browser/Engine"), engine);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

struct Page
{
    QString address, user, password;
};

// The lines of a page list file; empty (with a message) when there are none.
QList<Page> readPageList(const QString &path)
{
    QList<Page> pages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "Cannot read %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return pages;
    }
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QStringList f = QString::fromUtf8(raw).trimmed().split(QLatin1Char('\t'));
        if (f.size() >= 3 && !f[0].isEmpty() && !f[0].startsWith(QLatin1Char('#')))
            pages.append({f[0], f[1], f[2]});
    }
    if (pages.isEmpty())
        std::fprintf(stderr, "%s holds no ADDRESS<TAB>USER<TAB>PASSWORD line\n", qPrintable(path));
    return pages;
}

// The test suite's login pages, served here; the pages that only serve
// another (a frame's content, a second step, an answer) are not logged in on.
QList<Page> fixturePages(LoginServer &server)
{
    LoginPages::serveAll(server);
    const QStringList helpers{"away.html", "frame-login.html", "two-step-password.html"};
    QList<Page> pages;
    for (const QString &name : QDir(QStringLiteral(LARKSPEN_LOGIN_PAGES_DIR)).entryList({"*.html"}))
        if (!helpers.contains(name))
            pages.append({server.url(QLatin1Char('/') + name), QStringLiteral("anna@mail.example"),
                          QStringLiteral("se cret&1")});
    return pages;
}

// The paths that received the password from the request at `from` on.
QString passwordPaths(const LoginServer *server, qsizetype from, const QString &password)
{
    QStringList paths;
    for (qsizetype i = from; server && i < server->requests().size(); ++i) {
        const LoginServer::Request &r = server->requests().at(i);
        for (const auto &item : r.fields.queryItems(QUrl::FullyDecoded))
            if (item.second == password && !paths.contains(r.path))
                paths << r.path;
    }
    return paths.isEmpty() ? QString() : QStringLiteral("\tpassword to ") + paths.join(QLatin1Char(' '));
}

int runPageList(const QList<Page> &pages, const QString &engine, const LoginServer *server)
{
    if (pages.isEmpty())
        return 2;
    chooseEngine(engine);
    AppFixture app({QStringLiteral("INSERT INTO Notes (ID, Description, pSubmit) VALUES (1, 'Site', 1)")});
    app.start();
    AutoLogin &login = app.window().autoLogin();
    MainContext &ctx = app.ctx();

    std::vector<double> wall, cpu, sentVsLoad, sentAfterLoad;
    int found = 0, filled = 0, submitted = 0, sent = 0, asked = 0, failed = 0, timedOut = 0;
    qint64 firstRss = 0, firstTreeRss = 0;
    for (const Page &page : std::as_const(pages)) {
        ctx.fieldBox[RecordField::Link]->setText(page.address);
        ctx.fieldBox[RecordField::UserName]->setText(page.user);
        ctx.fieldBox[RecordField::Password]->setText(page.password);
        app.dialogs.clear();
        const qsizetype requestsBefore = server ? server->requests().size() : 0;
        bool finished = false;
        const auto connection = QObject::connect(&login, &AutoLogin::loginFinished, [&] { finished = true; });
        const ProcessTree::Usage before = ProcessTree::now();
        QElapsedTimer t;
        t.start();
        const QDeadlineTimer deadline(15000);
        login.logInFromLink();
        EventLoopWait::until([&] { return finished; }, int(std::max<qint64>(0, deadline.remainingTime())));
        QObject::disconnect(connection);
        // The login is over once the page's request for it has left (the
        // engine reported it), or once it is known that none will.
        wall.push_back(BenchTiming::ms(t));
        if (login.outcome.sent && login.outcome.loadedAfterMs > 0) {
            sentVsLoad.push_back(double(login.outcome.sentAfterMs) / double(login.outcome.loadedAfterMs));
            sentAfterLoad.push_back(double(login.outcome.sentAfterMs - login.outcome.loadedAfterMs));
        }
        cpu.push_back(ProcessTree::now().cpuMs - before.cpuMs);
        if (!finished)
            login.fillTimer->stop();
        const bool questioned = std::any_of(app.dialogs.questions().cbegin(), app.dialogs.questions().cend(),
                                            [](const ScriptedDialogs::Question &q) {
                                                return q.buttons.testFlag(QMessageBox::No);
                                            });
        const bool error = std::any_of(app.dialogs.questions().cbegin(), app.dialogs.questions().cend(),
                                       [](const ScriptedDialogs::Question &q) {
                                           return !q.buttons.testFlag(QMessageBox::No);
                                       });
        found += login.outcome.loginFound;
        filled += login.outcome.filled;
        submitted += login.outcome.submitted;
        sent += login.outcome.sent;
        asked += questioned;
        failed += error;
        timedOut += !finished;
        std::fprintf(stderr, "%.0f ms\t%.0f ms cpu\t%s%s%s%s%s%s\t%s%s\n", wall.back(), cpu.back(),
                     !finished ? "timed out" : login.outcome.submitted ? "submitted"
                                 : login.outcome.filled ? "filled" : "not filled",
                     login.outcome.submitted ? (login.outcome.sent ? ", request sent" : ", no request sent") : "",
                     login.outcome.loginFound ? "" : ", no login found", questioned ? ", asked" : "",
                     error ? ", error: " : "",
                     error ? qPrintable(app.dialogs.messageTexts().constLast()) : "",
                     qPrintable(page.address), qPrintable(passwordPaths(server, requestsBefore, page.password)));
        BrowserWindows::closeAll();
        EventLoopWait::pause(50); // the closed windows' last events
        if (wall.size() == 1) {
            firstRss = BenchMemory::statusKb("VmRSS:");
            firstTreeRss = ProcessTree::now().rssKb;
        }
    }
    const QByteArray prefix = "login_page_" + engine.toLatin1();
    auto figure = [&](const char *name, double value, const char *unit) {
        BenchTiming::print((prefix + name).constData(), value, unit);
    };
    figure("_median_ms", percentile(wall, 0.5), "ms");
    figure("_median_cpu_ms", percentile(cpu, 0.5), "ms");
    figure("_p90_ms", percentile(wall, 0.9), "ms");
    figure("_p90_cpu_ms", percentile(cpu, 0.9), "ms");
    figure("_max_ms", percentile(wall, 1.0), "ms");
    figure("_fill_tick_ms", login.fillTimer->interval(), "ms");
    // Go to the request sent, against Go to the page loaded in the same window.
    BenchTiming::print("login_vs_page_load_ratio", percentile(sentVsLoad, 0.5), "x");
    figure("_sent_after_load_median_ms", percentile(sentAfterLoad, 0.5), "ms");
    figure("_rss_after_first_page_kb", double(firstRss), "kB");
    figure("_rss_after_last_page_kb", double(BenchMemory::statusKb("VmRSS:")), "kB");
    figure("_browser_tree_rss_after_first_page_kb", double(firstTreeRss), "kB");
    figure("_browser_tree_rss_after_last_page_kb", double(ProcessTree::now().rssKb), "kB");
    std::printf("pages_login_found: %d pages\npages_filled: %d pages\npages_submitted: %d pages\n"
                "pages_sent: %d pages\npages_asked: %d pages\npages_with_error: %d pages\n"
                "pages_timed_out: %d pages\npages: %d\n",
                found, filled, submitted, sent, asked, failed, timedOut, int(pages.size()));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qapp(argc, argv);

    QCommandLineParser options;
    options.addOption({QStringLiteral("pages"), QStringLiteral("Pages to log in on, one "
                       "ADDRESS<TAB>USER<TAB>PASSWORD a line."), QStringLiteral("FILE")});
    options.addOption({QStringLiteral("engine"), QStringLiteral("chromium or webengine."),
                       QStringLiteral("ENGINE")});
    options.addOption({QStringLiteral("fixtures"), QStringLiteral("The test suite's login pages, served here, "
                       "as the page list; each page also names where its password went.")});
    options.addHelpOption();
    options.process(qapp);
    if (options.isSet(QStringLiteral("pages")) || options.isSet(QStringLiteral("fixtures"))) {
        const QString engine = options.value(QStringLiteral("engine")).isEmpty()
                                   ? (ChromiumProcess::isInstalled() ? QStringLiteral("chromium")
                                                                     : QStringLiteral("webengine"))
                                   : options.value(QStringLiteral("engine"));
        if (engine != QLatin1String("chromium") && engine != QLatin1String("webengine")) {
            std::fprintf(stderr, "--engine is chromium or webengine\n");
            return 2;
        }
        if (options.isSet(QStringLiteral("fixtures"))) {
            LoginServer fixtureServer;
            return runPageList(fixturePages(fixtureServer), engine, &fixtureServer);
        }
        return runPageList(readPageList(options.value(QStringLiteral("pages"))), engine, nullptr);
    }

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
    QStringList engines = {QStringLiteral("webengine")};
    if (ChromiumProcess::isInstalled())
        engines << QStringLiteral("chromium");
    const int designedTick = login.fillTimer->interval();
    for (const QString &engine : std::as_const(engines)) {
        chooseEngine(engine);
        login.fillTimer->setInterval(designedTick);
        goToServer(); // the engine's first start is not part of a login
        BrowserWindows::closeAll();
        for (const auto &[name, interval] : {std::pair("login_go_to_server_designed_tick", designedTick),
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
