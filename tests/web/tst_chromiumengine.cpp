/*
 * Tests the Chromium engine, which drives a separate Chromium process that ChromiumProcess starts
 * and ends. Every test is skipped when Chromium is not installed. The tests check how the engine
 * setting picks an engine, and that each process gets a private profile folder with mode 0700 and
 * talks over a pipe instead of a port. They also check that the process and its folder go when the
 * ChromiumProcess object is destroyed, that nothing is written into the user's home, and that old
 * profiles left by ended programs are removed. Finally they check that a browser closes when its
 * Chromium is killed and that a windowless document loads with no window.
 */
#include "EngineRows.h"
#include "EventLoopWait.h"
#include "LoginServer.h"
#include "TestMain.h"

#include "web/Browser.h"
#include "web/BrowserEngine.h"
#include "web/BrowserError.h"
#include "web/ChromiumBrowser.h"
#include "web/ChromiumProcess.h"
#include "web/HtmlDocument.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

// The arguments in /proc/<pid>/cmdline are separated by NUL characters. An empty list means the
// file could not be opened, for example because the process has ended.
QStringList commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QChar(0), Qt::SkipEmptyParts);
}

} // namespace

class TestChromiumEngine : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        if (!ChromiumProcess::isInstalled())
            QSKIP("Chromium is not installed");
    }

    void settingChoosesTheEngine_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<BrowserEngine::Kind>("kind");
        // With no setting, Chromium is expected, because init() has already skipped every test on
        // machines where it is not installed.
        QTest::newRow("absent: the installed Chromium") << QString() << BrowserEngine::Kind::Chromium;
        QTest::newRow("chromium") << "chromium" << BrowserEngine::Kind::Chromium;
        // The setting ignores case and surrounding blanks.
        QTest::newRow("any case, blanks") << " WebEngine " << BrowserEngine::Kind::WebEngine;
    }

    void settingChoosesTheEngine()
    {
        QFETCH(QString, value);
        QFETCH(BrowserEngine::Kind, kind);
        EngineRows::choose(value);
        QCOMPARE(BrowserEngine::configured(), kind);
    }

    void profileIsPrivateTalksOverThePipeAndGoesAtTheEnd()
    {
        QString folder;
        qint64 pid = 0;
        {
            ChromiumProcess chromium;
            folder = chromium.profileFolder();
            pid = chromium.processId();
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
            // Only the owner may read, write or enter the profile folder.
            QCOMPARE(info.st_mode & 0777, mode_t(0700));
            QVERIFY(folder.startsWith(QDir::tempPath()));

            // A DevTools call made over the pipe. Headless and windowed builds report different
            // product names.
            const QJsonObject version = chromium.call(QStringLiteral("Browser.getVersion"));
            QVERIFY2(version.value(QStringLiteral("product")).toString().startsWith("HeadlessChrome")
                         || version.value(QStringLiteral("product")).toString().startsWith("Chrome"),
                     qPrintable(version.value(QStringLiteral("product")).toString()));
            const QStringList args = commandLine(pid);
            QVERIFY(args.contains(QStringLiteral("--remote-debugging-pipe")));
            for (const QString &arg : args)
                QVERIFY2(!arg.startsWith(QStringLiteral("--remote-debugging-port"))
                             && !arg.startsWith(QStringLiteral("--remote-debugging-address")),
                         qPrintable(arg));
            // Chromium writes this file only when it listens on a port.
            QVERIFY(!QFile::exists(folder + QStringLiteral("/DevToolsActivePort")));
        }
        // After destruction the profile folder must be gone, and signal 0 must fail because no
        // process with that id is left.
        QVERIFY(!QDir(folder).exists());
        QVERIFY(::kill(pid_t(pid), 0) != 0);
    }

    // Crash reports, caches and configuration stay in the private profile:
    // nothing lands in the user's own folders.
    void writesNothingOutsideItsProfile()
    {
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME"),
                         oldCache = qgetenv("XDG_CACHE_HOME");
        // With HOME pointed at an empty temporary folder and both XDG variables unset, any file
        // Chromium writes for the user would land in that folder.
        qputenv("HOME", QFile::encodeName(home.path()));
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CACHE_HOME");
        bool noCrashReporter = false;
        {
            ChromiumProcess chromium;
            const QString target = chromium.call(QStringLiteral("Target.createTarget"),
                                                 {{QStringLiteral("url"), QStringLiteral("about:blank")}})
                                       .value(QStringLiteral("targetId"))
                                       .toString();
            QVERIFY(!target.isEmpty());
            // Gives Chromium time to write whatever it writes at startup for the new tab.
            EventLoopWait::pause(1500);
            noCrashReporter = commandLine(chromium.processId()).contains(QStringLiteral("--disable-crash-reporter"));
        }
        // The environment is put back before the checks below, so a failing check does not leave
        // it changed. isNull() tells a variable that was unset from one set to an empty value.
        qputenv("HOME", oldHome);
        oldConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig);
        oldCache.isNull() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", oldCache);
        // Hidden entries are included, because dot files are what would most likely leak here.
        const QStringList left = QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        QVERIFY(noCrashReporter);
    }

    void leftoverProfilesOfEndedProgramsAreRemoved()
    {
        // One left by a program that was killed, one whose Chromium still runs.
        const QString ended = QDir::tempPath() + QStringLiteral("/larkspen-chromium-testEnded");
        const QString running = QDir::tempPath() + QStringLiteral("/larkspen-chromium-testRunning");
        for (const QString &folder : {ended, running}) {
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/Default")));
            // Both folders get an old access and modification time, so age alone does not keep
            // either one.
            const struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
            QCOMPARE(::utimes(QFile::encodeName(folder).constData(), old), 0);
        }
        // The SingletonLock link names this test's own running process, so that profile must count
        // as still in use.
        QVERIFY(QFile::link(QStringLiteral("vm-%1").arg(QCoreApplication::applicationPid()),
                            running + QStringLiteral("/SingletonLock")));
        {
            // Constructing a ChromiumProcess is what clears leftover profiles. Nothing else is
            // done with it.
            ChromiumProcess chromium;
        }
        QVERIFY(!QDir(ended).exists());
        QVERIFY(QDir(running).exists());
        // The running profile was only kept as a test case, so it is removed by hand here.
        QDir(running).removeRecursively();
    }

    void windowCloseWhenChromiumEnds()
    {
        LoginServer server;
        server.setPage(QStringLiteral("/a.html"), QStringLiteral("<html><body>A</body></html>"));
        // The process is owned by the test object, and the Browser is built on it.
        auto *chromium = new ChromiumProcess(this);
        QPointer<Browser> browser = new ChromiumBrowser(chromium);
        QSignalSpy closed(browser.data(), &Browser::closed);
        browser->navigate(server.url(QStringLiteral("/a.html")));
        QVERIFY(EventLoopWait::until([&] { return !browser->isLoading(); }));
        HtmlDocument *document = browser->document();
        QCOMPARE(document->elementCount(QStringLiteral("body")), 1);

        // Chromium ends from outside, as when the user quits it.
        ::kill(pid_t(chromium->processId()), SIGKILL);
        // Killing the process from outside must lead to the browser emitting closed, and then to
        // the Browser object being deleted.
        QVERIFY(EventLoopWait::until([&] { return closed.count() == 1; }));
        QVERIFY(!chromium->isRunning());
        QVERIFY(EventLoopWait::until([&] { return !browser; }));
        // Deleted by hand so the process object does not stay around until the test object is
        // destroyed.
        delete chromium;
    }

    void windowlessDocumentLoadsByItself()
    {
        LoginServer server;
        server.setPage(QStringLiteral("/a.html"), QStringLiteral("<html><body><a href='/b'>B</a></body></html>"));
        BrowserEngine &engine = BrowserEngine::engine(BrowserEngine::Kind::Chromium);
        // The engine hands over the document, so the unique_ptr deletes it at the end of the test.
        std::unique_ptr<HtmlDocument> document(engine.createWindowlessDocument(server.url(QStringLiteral("/a.html"))));
        QVERIFY(EventLoopWait::until([&] { return document->readyState() == QLatin1String("complete"); }));
        QCOMPARE(document->locationHref(), server.url(QStringLiteral("/a.html")));
        QCOMPARE(document->element(QStringLiteral("a"), 0).text, QStringLiteral("B"));
        try {
            // An address of only blanks is refused with a BadAddress error instead of being
            // opened.
            engine.createWindowlessDocument(QStringLiteral("   "));
            QFAIL("an empty address was opened");
        } catch (const BrowserError &e) {
            QCOMPARE(e.number(), int(BrowserError::BadAddress));
        }
    }
};

LARKSPEN_TEST_MAIN(TestChromiumEngine)
#include "tst_chromiumengine.moc"
