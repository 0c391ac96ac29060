// Where the data lives, and the command line that can choose it.

#include "TempAppFolder.h"
#include "TestMain.h"

#include "app/CommandLine.h"
#include "app/DataFolder.h"
#include "app/Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// An install prefix in a temporary folder: bin/ and, when installed, the
// desktop entry in share/applications/.
QString makePrefix(const TempAppFolder &tmp, bool withDesktopEntry)
{
    // The bin folder is always made and its path is returned as the program's folder. Only the
    // "installed" layout adds the desktop entry, and that decides whether rule() expects the user
    // data folder or the program folder.
    QDir(tmp.path()).mkpath(QStringLiteral("prefix/bin"));
    if (withDesktopEntry) {
        QDir(tmp.path()).mkpath(QStringLiteral("prefix/share/applications"));
        QFile entry(tmp.file(QStringLiteral("prefix/share/applications/%1.desktop")
                                 .arg(QStringLiteral(LARKSPEN_APP_ID))));
        // Opening for writing creates the entry as an empty file, which is all these rows need.
        // QFile closes it when entry leaves scope.
        entry.open(QIODevice::WriteOnly);
    }
    return tmp.file(QStringLiteral("prefix/bin"));
}

// exitCode is -1 when the process did not end normally, so a crash never passes for the 0 or 2 the
// tests expect.
struct Run
{
    int exitCode;
    QString out, err;
};

// Runs the program without any display: a window system it reached would
// end it with the toolkit's abort instead of an answer.
Run runProgram(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With both display variables gone and xcb forced, the platform plugin has nothing to connect
    // to. An exit code of 0 or 2 therefore shows the program answered before starting any window
    // system.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(LARKSPEN_EXECUTABLE), arguments);
    // This waits up to a minute, and both channels are read only after the wait, in one piece
    // each.
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace

class TestDataFolder : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the layout of the program's folder, the folder given on the command line
    // (empty for none), the path expected back and the rule expected. The braced placeholders are
    // filled in by rule().
    void rule_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("rule");
        const int own = int(DataFolder::Rule::ProgramFolder);
        const int user = int(DataFolder::Rule::UserDataFolder);
        const int chosen = int(DataFolder::Rule::Chosen);
        // Where it runs from, the command line's folder, where the data goes.
        QTest::newRow("own folder") << "own" << "" << "{program}" << own;
        QTest::newRow("bin folder without desktop entry (portable copy)")
            << "bin" << "" << "{program}" << own;
        QTest::newRow("installed") << "installed" << "" << "{user}" << user;
        QTest::newRow("own folder, chosen") << "own" << "{tmp}/mine" << "{tmp}/mine" << chosen;
        // A trailing slash on the chosen folder is dropped: "{tmp}/mine/" comes back as
        // "{tmp}/mine".
        QTest::newRow("installed, chosen") << "installed" << "{tmp}/mine/" << "{tmp}/mine" << chosen;
        // A relative choice is resolved against the current folder, not the program's.
        QTest::newRow("chosen relative to the current folder")
            << "installed" << "mine" << "{cwd}/mine" << chosen;
    }

    void rule()
    {
        QFETCH(QString, layout);
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        QFETCH(int, rule);
        TempAppFolder tmp;
        // "own" runs straight from the temporary folder. The other layouts run from prefix/bin,
        // with the desktop entry only when "installed".
        const QString program = layout == "own" ? tmp.path() : makePrefix(tmp, layout == "installed");
        // The user data folder is handed to choose() as an argument, and here it is a path inside
        // the temporary folder.
        const QString user = tmp.file("home/.local/share/Kelbrook Crafts/LarkspenVorel");
        // The same filling is applied to the chosen folder and the expected path, so both compare
        // as concrete paths. An empty chosen folder stays empty and means none was given.
        auto fill = [&](QString s) {
            return s.replace("{program}", program).replace("{user}", user)
                .replace("{tmp}", tmp.path()).replace("{cwd}", QDir::currentPath());
        };
        const DataFolder::Choice choice = DataFolder::choose(program, fill(chosen), user);
        QCOMPARE(choice.path, fill(expected));
        QCOMPARE(int(choice.rule), rule);
    }

    void userAndChosenFoldersAreCreatedOwnerOnly()
    {
        TempAppFolder tmp;
        for (auto rule : {DataFolder::Rule::UserDataFolder, DataFolder::Rule::Chosen}) {
            // The rule's number heads the path, giving each rule its own tree, for example
            // "<n>/a/b".
            const QString path = tmp.file(QStringLiteral("%1/a/b").arg(int(rule)));
            DataFolder::prepare({path, rule});
            // Both the folder and its parent "a" must be 0700. The mask 0x7777 keeps Qt's owner,
            // user, group and other bits, so any group or other bit fails the comparison.
            for (const QString &made : {path, QFileInfo(path).path()})
                QCOMPARE(QFileInfo(made).permissions() & 0x7777,
                         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                             | QFile::WriteUser | QFile::ExeUser);
            // A second call on folders that already exist must not throw.
            DataFolder::prepare({path, rule}); // already there: nothing to do
        }
    }

    void unusableFoldersAreRefused()
    {
        TempAppFolder tmp;
        QFile file(tmp.file("a file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A path that names a file, and an empty path, are both refused with std::runtime_error.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 DataFolder::prepare({file.fileName(), DataFolder::Rule::Chosen}));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 DataFolder::prepare({QString(), DataFolder::Rule::UserDataFolder}));
        // The program's own folder is taken as it is, even when it is missing
        // or read-only: the start-up deals with that.
        DataFolder::prepare({tmp.file("missing"), DataFolder::Rule::ProgramFolder});
        // For the program's own folder, prepare() neither throws nor creates the folder.
        QVERIFY(!QFileInfo::exists(tmp.file("missing")));
    }

    void commandLine_data()
    {
        // Each row gives the arguments after the program's path, the expected action and the
        // expected data folder (empty when none is taken).
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("dataFolder");
        const int run = int(CommandLine::Action::Run);
        const int error = int(CommandLine::Action::UsageError);
        QTest::newRow("nothing") << QStringList{} << run << "";
        QTest::newRow("data folder") << QStringList{"--data-folder", "/x/y"} << run << "/x/y";
        QTest::newRow("data folder with =") << QStringList{"--data-folder=/x y"} << run << "/x y";
        QTest::newRow("help") << QStringList{"--help"} << int(CommandLine::Action::ShowHelp) << "";
        QTest::newRow("-h") << QStringList{"-h"} << int(CommandLine::Action::ShowHelp) << "";
        QTest::newRow("version") << QStringList{"--version"} << int(CommandLine::Action::ShowVersion) << "";
        QTest::newRow("unknown") << QStringList{"--bogus"} << error << "";
        // "--help-all" is not taken as help; it counts as an unknown option.
        QTest::newRow("qt's own help") << QStringList{"--help-all"} << error << "";
        QTest::newRow("no folder") << QStringList{"--data-folder"} << error << "";
        QTest::newRow("empty folder") << QStringList{"--data-folder", ""} << error << "";
        QTest::newRow("stray argument") << QStringList{"Larkspen.mdb"} << error << "";
        // The toolkit's own options, with their values, are left to it.
        QTest::newRow("toolkit options") << QStringList{"-platform", "offscreen", "--style=Fusion", "-reverse",
                                                        "--data-folder", "/x"} << run << "/x";
        // "--platform" takes "xcb" as its value, which leaves "stray" as a stray argument and
        // makes this a usage error.
        QTest::newRow("toolkit option, then a stray argument")
            << QStringList{"--platform", "xcb", "stray"} << error << "";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, dataFolder);
        // The list starts with the program's path, as argv does; that path is not parsed as an
        // argument.
        const CommandLine line(QStringList{"/usr/bin/larkspen"} + arguments);
        QCOMPARE(int(line.action()), action);
        QCOMPARE(line.dataFolder(), dataFolder);
        // The error text is non-empty exactly when the action is UsageError.
        QCOMPARE(line.errorText().isEmpty(), action != int(CommandLine::Action::UsageError));
        // Help text exists after every parse, usage errors included.
        QVERIFY(line.helpText().startsWith("Usage: larkspen [options]\n"));
    }

    void programAnswersHelpVersionAndUsageErrors()
    {
        // The toolkit's own options are no mistake.
        for (const QStringList &arguments : {QStringList{"--version"},
                                             QStringList{"-style", "Fusion", "--version"},
                                             QStringList{"-display", ":99", "-v"}}) {
            const Run version = runProgram(arguments);
            QCOMPARE(version.exitCode, 0);
            QCOMPARE(version.out, QString("Larkspen Vorel 2011.1.1\n"));
        }

        const Run help = runProgram({"--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY2(help.out.contains("--data-folder <folder>"), qPrintable(help.out));

        for (const QStringList &wrong : {QStringList{"--bogus"}, QStringList{"--data-folder"},
                                         QStringList{"stray"}}) {
            const Run run = runProgram(wrong);
            // A usage error exits with 2, prints the usage on standard error and leaves standard
            // output empty.
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(run.err.contains("Usage: larkspen [options]"), qPrintable(run.err));
            QVERIFY(run.out.isEmpty());
        }
        // The message names the unknown option without its leading dashes.
        QVERIFY(runProgram({"--bogus"}).err.contains("Unknown option 'bogus'."));
    }
};

LARKSPEN_TEST_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
