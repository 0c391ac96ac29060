#include "app/CommandLine.h"
#include "app/DataFolder.h"
#include "app/ProgramSession.h"
#include "app/Version.h"
#include "db/CipherCheck.h"
#include "ui/AppIcon.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QDir>

#include <csignal>
#include <cstdio>

#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

QStringList argumentList(int argc, char *argv[])
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

void print(FILE *stream, const QString &text)
{
    std::fputs(qPrintable(text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n')),
               stream);
}

// Answers what the command line asks for other than a run: the help, the
// version, or the usage after a mistake. Returns the exit code, or -1 to run.
int answer(const CommandLine &line)
{
    switch (line.action()) {
    case CommandLine::Action::ShowHelp:
        print(stdout, line.helpText());
        return 0;
    case CommandLine::Action::ShowVersion:
        print(stdout, CommandLine::versionText());
        return 0;
    case CommandLine::Action::UsageError:
        print(stderr, line.errorText());
        print(stderr, line.helpText());
        return CommandLine::usageExitCode;
    case CommandLine::Action::Run:
        break;
    }
    return -1;
}

// A core dump or a debugger attached by another program of the user would
// hand over the database key and the typed passwords. Debug builds keep
// both for the developer.
void forbidCoreDumps()
{
#ifdef NDEBUG
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    forbidCoreDumps();
    // Past a file-size limit a write then fails and is reported like a
    // full disk, instead of the signal ending the program mid-write.
    std::signal(SIGXFSZ, SIG_IGN);
    // The browser engine shares its drawing contexts with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    // The command line is answered before the window system is reached, so
    // help, version and a mistake need no display.
    const CommandLine commandLine(argumentList(argc, argv));
    if (const int code = answer(commandLine); code >= 0)
        return code;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("LarkspenVorel"));
    QApplication::setOrganizationName(QStringLiteral("Kelbrook Crafts"));
    QApplication::setApplicationVersion(Version::text());
    QApplication::setDesktopFileName(QStringLiteral(LARKSPEN_APP_ID));
    QApplication::setWindowIcon(AppIcon::icon());
    QApplication::setQuitOnLastWindowClosed(false);

    // Without SQLCipher the database key would be ignored and the file
    // written in the clear: refuse to run.
    if (CipherCheck::version().isEmpty()) {
        Dialogs::instance().inform(
            nullptr,
            QStringLiteral("The database engine linked into this program cannot encrypt "
                           "databases (PRAGMA cipher_version gave no answer). Rebuild the "
                           "program against SQLCipher."),
            QMessageBox::Critical);
        return 1;
    }

    const DataFolder::Choice folder = DataFolder::choose(
        QCoreApplication::applicationDirPath(), commandLine.dataFolder(), DataFolder::userDataFolder());
    try {
        DataFolder::prepare(folder);
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("Cannot use the data folder '%1': %2.")
                                 .arg(QDir::toNativeSeparators(folder.path), QString::fromLocal8Bit(e.what()));
        print(stderr, text);
        Dialogs::instance().inform(nullptr, text, QMessageBox::Critical);
        return 1;
    }

    ProgramSession session(folder.path);
    session.start();
    if (session.hasEnded())
        return session.exitCode();
    return app.exec();
}
