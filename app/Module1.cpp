/*
 * Module1 holds the program's state and lifetime: the folder, the database key from the settings,
 * the Form1 returned by mainWindow() and a Form2 progress box that is created on first use. start
 * creates Larkspen.mdb from resource 107 on the first run, shows Form5, compacts the new file and
 * loads the window; any failure ends the program with code 1. Compaction and reload unload the
 * window and close its connection, do their work, then load a new Form1. endProgram acts only
 * once, and loadMainWindow does nothing after it.
 */
#include "Module1.h"

#include "Form1.h"
#include "Form2.h"
#include "Form5.h"
#include "db/DbError.h"
#include "db/DbPassword.h"
#include "db/Schema.h"
#include "db/WholeFile.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Moves from over to, replacing to in one step: a crash leaves one or the other.
void replaceFile(const QString &from, const QString &to)
{
    // QFile::encodeName gives the local 8-bit form of each path, and the errno text from strerror
    // is put into the exception.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw std::runtime_error(std::string("Cannot replace ") + QFile::encodeName(to).constData()
                                 + ": " + std::strerror(errno));
}

} // namespace

Module1::Module1(const QString &programFolder, QObject *parent)
    : QObject(parent)
{
    // Only a trailing separator is removed, and a lone "/" is kept: "C:/Apps/" becomes "C:/Apps".
    QString folder = QDir::fromNativeSeparators(programFolder);
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    state_.appFolder = folder;
    state_.dbPassword = DbPassword::current();
}

Module1::~Module1()
{
    delete form1_.data();
}

Form1 *Module1::mainWindow() const
{
    return form1_.data();
}

Form2 &Module1::progressBox()
{
    // The box is created on first use and then reused for every later task.
    if (!form2_)
        form2_ = std::make_unique<Form2>();
    return *form2_;
}

QString Module1::startFailureMessage(const QString &description)
{
    return QStringLiteral("Error: ") + description
           + QStringLiteral(". Run Application first from a writable media to create DataBase.")
           + QStringLiteral("\r\n\r\n")
           + QStringLiteral("Newer Windows Versions as Windows Vista or Windows 7, Run Application "
                            "One Time as Administrator. Read ReadMe.chm");
}

void Module1::start()
{
    try {
        const QString database = state_.file(QStringLiteral("Larkspen.mdb"));
        // A missing file means this is the first run; the empty database is created before
        // anything opens it.
        if (!QFile::exists(database)) {
            WriteResourceFile(107, database);
            Form5 welcome;
            welcome.exec();
            Form2 &progress = progressBox();
            progress.setTexts(QStringLiteral("LarkspenVorel"),
                              QStringLiteral("Application Initializing"),
                              QStringLiteral("Please Wait..."));
            progress.showNow();
            // CompactDataBase loads the window itself, so the loadMainWindow call below then
            // returns at once.
            CompactDataBase();
        }
        loadMainWindow();
    } catch (const std::exception &e) {
        Dialogs::instance().inform(nullptr, startFailureMessage(DbError::describe(e)));
        // Code 1 marks a start that failed; endProgram also emits ended with it.
        endProgram(1);
    }
}

void Module1::WriteResourceFile(int resource, const QString &path)
{
    // Resource 107 is the only one the program still carries: the empty
    // database, built from the schema and keyed with the database password.
    if (resource != 107)
        throw std::invalid_argument("No such resource.");
    Schema::createEmptyDatabase(path, state_.dbPassword);
}

void Module1::loadMainWindow()
{
    // This guard allows one window at a time and none once the program has ended.
    if (form1_ || ended_)
        return;
    form1_ = new Form1(*this);
    form1_->load();
}

void Module1::unloadMainWindow()
{
    if (!form1_)
        return;
    // The member is cleared before the window is closed, so mainWindow() already returns null
    // while the close runs.
    Form1 *old = form1_;
    form1_ = nullptr;
    old->close();
    old->hide();
    // The window's connection is closed now rather than when the deferred deletion happens.
    old->context().cn.close();
    old->deleteLater();
}

void Module1::ReloadMainWindow()
{
    unloadMainWindow();
    // Pending events are handled and the code waits 500 ms before the new window is built.
    QApplication::processEvents();
    Clock::instance().sleep(500);
    loadMainWindow();
    progressBox().unload();
}

void Module1::CompactDataBase()
{
    const QString database = state_.file(QStringLiteral("Larkspen.mdb"));
    const QString compacted = state_.file(QStringLiteral("LarkspenC.mdb"));
    try {
        // Unloading the window here is not leaving the program, so the exit clean-up is switched
        // off first.
        state_.exitCleanupArmed = false;
        unloadMainWindow();
        // A copy left by an interrupted compaction is of no use.
        QFile::remove(compacted);
        // Both the source and the compacted copy use the same key.
        WholeFile::compactDatabase(database, state_.dbPassword, compacted, state_.dbPassword,
                                   true);
        // The original is replaced only after compaction succeeded; if compaction fails, it stays
        // as it was.
        replaceFile(compacted, database);
        Clock::instance().sleep(1000);
        loadMainWindow();
        progressBox().unload();
    } catch (const std::exception &e) {
        // The partial copy is removed, and the window is loaded again so the program goes on with
        // the original file.
        QFile::remove(compacted);
        Dialogs::instance().message(
            nullptr,
            QStringLiteral("Error - It is Recommanded to Compact the DataBase on Startup to Avoid "
                           "Errors.\r\n")
                + DbError::describe(e),
            Dialogs::defaultTitle(), QMessageBox::Critical, QMessageBox::Ok);
        loadMainWindow();
        progressBox().unload();
    }
}

void Module1::copyDatabaseTo(const QString &target)
{
    const QString source = state_.file(QStringLiteral("Larkspen.mdb"));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()).toStdString());
    // The copy is written beside the target, flushed to disk and only then
    // renamed over it: a failure or a crash leaves the old target whole.
    QSaveFile out(target);
    // Without direct-write fallback, QSaveFile never writes into the target itself when it cannot
    // make its temporary file.
    out.setDirectWriteFallback(false);
    // fail discards the temporary file and throws, leaving any earlier backup at the target as it
    // was.
    const auto fail = [&](const QString &why) {
        out.cancelWriting();
        throw std::runtime_error(
            QStringLiteral("Cannot write the backup %1: %2").arg(target, why).toStdString());
    };
    if (!out.open(QIODevice::WriteOnly))
        fail(out.errorString());
    while (!in.atEnd()) {
        // The file is copied in pieces of 4 << 20 bytes, that is 4 MiB.
        const QByteArray chunk = in.read(4 << 20);
        // An empty read ends the copy; it counts as an error only when the device reports one.
        if (chunk.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                fail(in.errorString());
            break;
        }
        if (out.write(chunk) != chunk.size())
            fail(out.errorString());
    }
    // commit puts the finished copy in place of the target; until then the target is unchanged.
    if (!out.commit())
        fail(out.errorString());
}

void Module1::endProgram(int code)
{
    // Later calls are ignored, so the first exit code is the one kept.
    if (ended_)
        return;
    ended_ = true;
    exitCode_ = code;
    if (form1_)
        form1_->hide();
    if (form2_)
        form2_->hide();
    emit ended(code);
    QCoreApplication::exit(code);
}
