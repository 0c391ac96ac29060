#include "app/Module1.h"
#include "db/CipherCheck.h"
#include "ui/Dialogs.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // Past a file-size limit a write then fails and is reported like a
    // full disk, instead of the signal ending the program mid-write.
    std::signal(SIGXFSZ, SIG_IGN);
    // The browser engine shares its drawing contexts with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("LarkspenVorel"));
    QApplication::setOrganizationName(QStringLiteral("Kelbrook Crafts"));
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

    Module1 module(QCoreApplication::applicationDirPath());
    module.start();
    if (module.hasEnded())
        return module.exitCode();
    return app.exec();
}
