// Due reminders announced as desktop notifications, against Debian's dunst
// on the private session bus ctest starts for this test (on a virtual
// display), reading back what the daemon received; and, run a second time
// without a bus, that nothing fails.

#include "AppFixture.h"
#include "TestMain.h"
#include "WindowHelpers.h"

#include "app/MainWindow.h"
#include "app/ProgramSession.h"
#include "records/RecordCommands.h"
#include "reminders/ReminderAlerts.h"
#include "reminders/Reminders.h"
#include "ui/MainContext.h"
#include "ui/MainViews.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

const QDateTime eightAm(QDate(2026, 12, 14), QTime(8, 0));

const QStringList dueReminders = {QStringLiteral(
    "INSERT INTO Reminders (ID, Description, Date, Time, Comment) VALUES "
    "(1, 'Dentist', '12/14/2026', '09:30 AM', 'Bring card & <forms>'),"
    "(2, 'Call bank', '12/14/2026', NULL, NULL),"
    "(3, 'Water plants', '12/15/2026', '09 AM', 'Balcony'),"
    "(4, 'Evening class', '12/14/2026', '07 PM', NULL),"
    "(5, 'Last week', '12/7/2026', NULL, NULL)")};

QString dunstctl(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("dunstctl"), arguments);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Notifications the daemon holds: waiting, shown and in its history.
int received()
{
    int total = 0;
    for (const char *which : {"waiting", "displayed", "history"})
        total += dunstctl({QStringLiteral("count"), QString::fromLatin1(which)}).trimmed().toInt();
    return total;
}

bool daemonOnBus()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected()
           && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
}

} // namespace

class TestReminderAlerts : public QObject
{
    Q_OBJECT

    QTemporaryDir daemonConfig; // no user's dunstrc: the system's, but for one setting
    QProcess daemon;
    std::unique_ptr<AppFixture> app;

    void startDaemon()
    {
        if (daemon.state() == QProcess::Running)
            return;
        // As set up, the daemon merges a notification identical to one it
        // holds into that one, which would hide an announcement made twice.
        QFile system(QStringLiteral("/etc/xdg/dunst/dunstrc"));
        QVERIFY2(system.open(QIODevice::ReadOnly), "dunst is not installed (scripts/setup installs it)");
        QString config = QString::fromUtf8(system.readAll());
        static const QRegularExpression stacking(QStringLiteral("(?m)^\\s*stack_duplicates\\s*=.*$"));
        QVERIFY(config.contains(stacking));
        config.replace(stacking, QStringLiteral("    stack_duplicates = false"));
        QVERIFY(QDir(daemonConfig.path()).mkpath(QStringLiteral("dunst")));
        QFile rc(daemonConfig.filePath(QStringLiteral("dunst/dunstrc")));
        QVERIFY(rc.open(QIODevice::WriteOnly));
        rc.write(config.toUtf8());
        rc.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), daemonConfig.path());
        daemon.setProcessEnvironment(env);
        daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon.start(QStringLiteral("dunst"), {});
        QVERIFY2(daemon.waitForStarted(), "dunst is not installed (scripts/setup installs it)");
        QTRY_VERIFY_WITH_TIMEOUT(daemonOnBus(), 30000);
    }

    void startAt(const QDateTime &now)
    {
        app = std::make_unique<AppFixture>(dueReminders);
        app->clock.setNow(now);
        app->start();
        QVERIFY(WindowHelpers::showActive(&app->window()));
    }

    ReminderAlerts &alerts() { return app->session().reminderAlerts(); }

private slots:
    void cleanup() { app.reset(); }

    void cleanupTestCase()
    {
        if (daemon.state() == QProcess::Running) {
            daemon.terminate();
            daemon.waitForFinished(10000);
        }
    }

    // No bus, or a bus without a notification service: the start-up shows
    // today's reminders as always, checks go by without a message, and a
    // daemon started later still gets nothing for what was already due.
    void withoutService()
    {
        QVERIFY(!daemonOnBus());
        startAt(QDateTime(QDate(2026, 12, 14), QTime(20, 0)));
        QVERIFY(app->ctx().remindersPanel->isVisible());
        QVERIFY(app->window().reminders().isTodaysOn());
        alerts().check();
        QTest::qWait(200);
        QVERIFY(app->dialogs.questions().isEmpty());
        QCOMPARE(app->ctx().reminderList->recordCount(), 3);
    }

    // Due reminders reach the daemon once each, the day's untimed one at the
    // start, a timed one when its time comes, tomorrow's tomorrow; a reload
    // of the window announces nothing again.
    void announcedOncePerDay()
    {
        startDaemon();
        const int before = received();
        startAt(eightAm);
        QTRY_COMPARE_WITH_TIMEOUT(received(), before + 1, 30000); // Call bank

        app->clock.setNow(eightAm.addSecs(89 * 60)); // 9:29, the dentist not yet
        alerts().check();
        app->clock.setNow(eightAm.addSecs(90 * 60)); // 9:30
        alerts().check();
        alerts().check();
        QTRY_COMPARE_WITH_TIMEOUT(received(), before + 2, 30000);

        // Refresh reloads the main window; the run goes on.
        app->window().commands().toolbarClick(5);
        QTRY_VERIFY(app->session().mainWindow() && app->session().mainWindow()->isVisible());
        alerts().check();

        app->clock.setNow(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
        alerts().check();
        QTRY_COMPARE_WITH_TIMEOUT(received(), before + 3, 30000);
        QTest::qWait(500);
        QCOMPARE(received(), before + 3);

        dunstctl({QStringLiteral("close-all")});
        const QJsonArray history = QJsonDocument::fromJson(
            dunstctl({QStringLiteral("history")}).toUtf8()).object()[QLatin1String("data")].toArray()[0].toArray();
        QStringList seen;
        for (const QJsonValue &n : history) {
            const QJsonObject o = n.toObject();
            auto text = [&](const char *name) { return o[QLatin1String(name)].toObject()[QLatin1String("data")].toString(); };
            qInfo().noquote() << "daemon received: appname" << text("appname") << "| summary"
                              << text("summary") << "| body" << text("body") << "| default action"
                              << text("default_action_name");
            QCOMPARE(text("appname"), QStringLiteral("Larkspen Vorel"));
            QCOMPARE(text("default_action_name"), QStringLiteral("default"));
            seen.prepend(text("summary") + u'|' + text("body"));
        }
        // The daemon reads markup, so the comment arrives escaped: it shows
        // as typed.
        QCOMPARE(seen.mid(seen.size() - 3),
                 QStringList({"Call bank|", "Dentist|09:30 AM\nBring card &amp; &lt;forms&gt;",
                              "Water plants|09 AM\nBalcony"}));
    }

    // Clicking a notification brings the window back from the task bar on
    // the Reminders view with that reminder selected.
    void clickShowsTheReminder()
    {
        startDaemon();
        dunstctl({QStringLiteral("close-all")});
        startAt(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
        MainWindow &window = app->window();
        window.views().tabClick(MainViews::Picture);
        window.showMinimized();
        QTRY_COMPARE_WITH_TIMEOUT(dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}).trimmed(),
                                  QStringLiteral("1"), 30000);
        dunstctl({QStringLiteral("action"), QStringLiteral("0")});
        QTRY_VERIFY_WITH_TIMEOUT(app->ctx().remindersPanel->isVisible(), 30000);
        QVERIFY(!window.isMinimized());
        Recordset &rs = *app->ctx().reminderList;
        QCOMPARE(rs.value(QStringLiteral("Description")).toString(), QStringLiteral("Water plants"));
    }
};

LARKSPEN_TEST_MAIN(TestReminderAlerts)
#include "tst_reminderalerts.moc"
