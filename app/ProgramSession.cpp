/*
 * ProgramSession runs the program: it holds the state, the main window and the helper objects it
 * creates on first use (progress box, forms fill, reminder alerts, replaced-database watcher).
 * start removes what earlier runs left behind, checks or creates the database, loads the window
 * and offers conflict merges. A database encrypted with its own start-up password goes through
 * askFileKey, which takes up the same check-and-load path once the key is found. Whole-file
 * operations unload the window, run on a background thread under the progress box, then load a new
 * window and pass keys typed meanwhile to it.
 */
#include "ProgramSession.h"

#include "BackgroundWork.h"
#include "DatabaseUpgrade.h"
#include "DurableFile.h"
#include "FileProtection.h"
#include "KeptCopies.h"
#include "MainWindow.h"
#include "MergeCommand.h"
#include "ReplacedDatabase.h"
#include "PasswordPrompt.h"
#include "StartupPassword.h"
#include "ProgressBox.h"
#include "WelcomeBox.h"
#include "RetrievedFiles.h"
#include "WindowStateFile.h"
#include "web/BrowserEngine.h"
#include "web/ChromiumProcess.h"
#include "Version.h"
#include "reminders/DesktopNotifier.h"
#include "reminders/ReminderAlerts.h"
#include "web/FormsFillWindow.h"
#include "db/CipherPages.h"
#include "db/DbError.h"
#include "db/DbPassword.h"
#include "db/Schema.h"
#include "db/WholeFile.h"
#include "ui/AppIcon.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/FocusMark.h"
#include "ui/SecretClipboard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScreen>

#include <utility>

namespace {

// The compaction target and what the engine may leave beside it.
QStringList compactionFiles()
{
    return WholeFile::workingFileNames(QStringLiteral("LarkspenC.mdb"));
}

// Why a database cannot be used, in the user's words.
QString unusableCause(const QString &path, const std::exception &failure)
{
    // A folder is named as such before the exception is looked at.
    if (QFileInfo(path).isDir())
        return QStringLiteral("it is a folder, not a database file");
    // Only three DbError numbers get their own wording; every other failure uses the general
    // description.
    if (const auto *e = dynamic_cast<const DbError *>(&failure)) {
        switch (e->number()) {
        case DbError::NotADatabase:
            return QStringLiteral("it is not a database of this program, or the database key in "
                                  "the settings does not match");
        case DbError::Damaged:
            return QStringLiteral("the file is damaged");
        case DbError::FileNotFound:
            return QStringLiteral("the file is not there");
        default:
            break;
        }
    }
    return DbError::describe(failure);
}

} // namespace

ProgramSession::ProgramSession(const QString &programFolder, QObject *parent)
    : QObject(parent)
{
    QString folder = QDir::fromNativeSeparators(programFolder);
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    state_.appFolder = folder;
    state_.dbPassword = DbPassword::current();
    // The FocusMark is a child of the session and lives as long as it does.
    new FocusMark(this);
}

ProgramSession::~ProgramSession()
{
    delete mainWindow_.data();
}

MainWindow *ProgramSession::mainWindow() const
{
    return mainWindow_.data();
}

ProgressBox &ProgramSession::progressBox()
{
    if (!progressBox_)
        progressBox_ = std::make_unique<ProgressBox>();
    return *progressBox_;
}

FormsFillWindow &ProgramSession::formsFill()
{
    if (!formsFillWindow_) {
        formsFillWindow_ = std::make_unique<FormsFillWindow>(state_, [this] {
            // Only the minimized bit is cleared, so a window that was maximized before comes back
            // maximized.
            if (MainWindow *w = mainWindow(); w && w->isMinimized())
                w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        });
    }
    return *formsFillWindow_;
}

ReminderAlerts &ProgramSession::reminderAlerts()
{
    if (!reminderAlerts_) {
        // The notifier is created first, because the alerts object is built on it; both are made
        // on the first call.
        notifier_ = std::make_unique<DesktopNotifier>(
            Version::productName(), QStringLiteral(LARKSPEN_APP_ID),
            AppIcon::icon().pixmap(64).toImage());
        reminderAlerts_ = std::make_unique<ReminderAlerts>(*notifier_);
    }
    return *reminderAlerts_;
}

void ProgramSession::unloadFormsFill()
{
    if (formsFillShown())
        formsFillWindow_->unload();
}

bool ProgramSession::formsFillShown() const
{
    return formsFillWindow_ && formsFillWindow_->isVisible();
}

QString ProgramSession::startFailureMessage(const QString &description)
{
    return QStringLiteral("Error: ") + description
           + QStringLiteral(". Run Application first from a writable media to create DataBase.")
           + QStringLiteral("\r\n\r\n")
           + QStringLiteral("Newer Windows Versions as Windows Vista or Windows 7, Run Application "
                            "One Time as Administrator. Read ReadMe.chm");
}

void ProgramSession::start()
{
    try {
        const QString database = state_.file(QStringLiteral("Larkspen.mdb"));
        // Left by an earlier run that ended without its clean-up.
        RetrievedFiles::removeAll(state_.appFolder);
        ChromiumProcess::removeLeftoverProfiles();
        removeInterruptedWork();
        // false means either a password prompt is now open or the program is ending; in both cases
        // start has nothing more to do.
        if (QFileInfo::exists(database)) {
            if (!checkDatabase(database))
                return;
        } else {
            writeResourceFile(107, database);
            WelcomeBox welcome(database);
            welcome.exec();
            ProgressBox &progress = progressBox();
            progress.setTexts(QStringLiteral("LarkspenVorel"),
                              QStringLiteral("Application Initializing"),
                              QStringLiteral("Please Wait..."));
            progress.showNow();
            // compactDatabase already loads the window, so the next call returns at once, but the
            // merge offer is still made.
            compactDatabase();
        }
        loadMainWindow();
        if (mainWindow_)
            mainWindow_->mergeCommand().offerWhenShown();
    } catch (const std::exception &e) {
        Dialogs::instance().inform(nullptr, startFailureMessage(DbError::describe(e)));
        endProgram(1);
    }
}

bool ProgramSession::checkDatabase(const QString &database)
{
    // A file the program cannot use is never opened for writing.
    bool readyAsItIs = true;
    // untouched stays true unless finishInterruptedWrite reports that it completed a write,
    // including when it throws.
    bool untouched = true;
    try {
        // A write cut short by a crash is finished first: until then
        // the file cannot even be read.
        untouched = !WholeFile::finishInterruptedWrite(database, state_.dbPassword);
        // A false result means the file has the earlier form whose long values must be moved
        // first.
        readyAsItIs = Schema::verifyDatabase(database, state_.dbPassword);
    } catch (const DbError &e) {
        // A file the settings key does not open may be protected by its
        // start-up password: that is asked before anything else is read.
        if (e.number() == DbError::NotADatabase && !state_.dbPassword.isRaw()
            && CipherPages::mayBeEncrypted(database))
            askFileKey(database);
        else
            refuseDatabase(e, untouched);
        // Other exception types are not caught here and reach the catch in start.
        return false;
    }
    if (!readyAsItIs)
        moveLongValuesToPieces(database);
    return true;
}

void ProgramSession::askFileKey(const QString &database)
{
    // The prompt is shown without blocking: start returns, and the check goes on in the okClicked
    // handler.
    filePrompt_ = std::make_unique<PasswordPrompt>();
    PasswordPrompt *prompt = filePrompt_.get();
    // endProgram is called without a code here.
    connect(prompt, &PasswordPrompt::cancelClicked, this, [this] {
        filePrompt_->hide();
        endProgram();
    });
    connect(prompt, &PasswordPrompt::okClicked, this, [this, prompt, database](const QString &typed) {
        // The box is emptied before the check, so a refused password is not left in it.
        prompt->passwordBox->clear();
        prompt->setEnabled(false);
        FileKey key;
        try {
            // Deriving the key takes a good part of a second: the prompt
            // keeps painting meanwhile.
            BackgroundWork::run([&] {
                FileKey tried = FileProtection::keyFor(database, typed);
                // A write interrupted under this key is finished before the key is tested.
                WholeFile::finishInterruptedWrite(database, tried);
                if (FileProtection::opensWith(database, tried))
                    key = tried;
            });
        } catch (const std::exception &e) {
            // A failure other than a wrong password refuses the database and ends the program.
            prompt->hide();
            refuseDatabase(e, false);
            return;
        }
        prompt->setEnabled(true);
        // An empty key means the password was wrong; the prompt stays open for another try.
        if (key.isEmpty()) {
            prompt->markWrong();
            return;
        }
        prompt->hide();
        // The prompt is handed to deferred deletion and released from the unique_ptr, because
        // resetting the pointer here would delete the object whose signal is still being handled.
        prompt->deleteLater();
        filePrompt_.release();
        state_.dbPassword = key;
        // The password was given: the load does not ask for it again.
        state_.startupPassword = QStringLiteral("given");
        try {
            // The check runs again with the found key; this time it opens the file and may also
            // update its form.
            if (checkDatabase(database)) {
                loadMainWindow();
                if (mainWindow_)
                    mainWindow_->mergeCommand().offerWhenShown();
            }
        } catch (const std::exception &e) {
            Dialogs::instance().inform(nullptr, startFailureMessage(DbError::describe(e)));
            endProgram(1);
        }
    });
    // The prompt has no parent, so it is centred on the primary screen by hand.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        prompt->move(screen->availableGeometry().center() - prompt->rect().center());
    prompt->show();
    prompt->passwordBox->setFocus();
}

bool ProgramSession::changeStartupPassword(const QString &password)
{
    const QString database = state_.file(QStringLiteral("Larkspen.mdb"));
    const FileKey oldKey = state_.dbPassword;
    FileKey newKey;
    QVariant stored;
    // Unloading the window for the change is not leaving the program.
    state_.exitCleanupArmed = false;
    unloadFormsFill();
    unloadMainWindow();
    ProgressBox &progress = progressBox();
    progress.setTexts(QStringLiteral("Change Password"), QStringLiteral("Protecting DataBase"), progress.secondLine());
    progress.showNow();
    bool changed = false;
    try {
        // Deriving the new key, building the stored form and re-keying the file all run in one
        // background task; if any step throws, the state below is not changed.
        BackgroundWork::run([&] {
            newKey = FileProtection::newKey(password);
            stored = StartupPassword::stored(password);
            FileProtection::changeKey(database, oldKey, newKey, stored);
        });
        state_.dbPassword = newKey;
        state_.startupPassword = stored.toString();
        changed = true;
    } catch (const std::exception &e) {
        progress.unload();
        Dialogs::instance().message(
            nullptr,
            QStringLiteral("The Password was not changed: %1\r\n\r\nThe DataBase is as it was and opens "
                           "with the current Password.")
                .arg(DbError::describe(e)),
            Dialogs::defaultTitle(), QMessageBox::Critical, QMessageBox::Ok);
    }
    // The copies kept beside the database follow its key; so does one that
    // still has the settings key (a re-keying cut short). Each failure is
    // caught per copy and named below.
    QList<KeptCopies::Left> notRekeyed;
    // Kept copies are re-keyed only when the database itself was; copies under either the old key
    // or the settings key are tried.
    if (changed)
        BackgroundWork::run([&] {
            notRekeyed = KeptCopies::changeKey(QFileInfo(database).absolutePath(),
                                               {oldKey, FileKey(DbPassword::current())}, newKey);
        });
    // The window is loaded whether or not the change succeeded, and the copies that could not be
    // re-keyed are then offered for removal.
    loadMainWindow();
    handOverFromProgressBox();
    KeptCopies::offerRemoval(mainWindow(), notRekeyed);
    return changed;
}

void ProgramSession::removeInterruptedWork()
{
    const QStringList working = DatabaseUpgrade::workingFiles() + compactionFiles() + FileProtection::workingFiles()
                                + WindowStateFile::interruptedCopies(state_.appFolder);
    for (const QString &name : working) {
        const QString path = state_.file(name);
        // Files that RetrievedFiles::isOpenElsewhere reports are kept; everything else in the list
        // is removed.
        if (QFileInfo::exists(path) && !RetrievedFiles::isOpenElsewhere(path))
            QFile::remove(path);
    }
}

void ProgramSession::moveLongValuesToPieces(const QString &database)
{
    // Once per file of the earlier form; with gigabytes of pictures and
    // documents it takes a while, so the progress box is up meanwhile.
    ProgressBox &progress = progressBox();
    progress.setTexts(QStringLiteral("DataBase Update"), QStringLiteral("Updating DataBase"), progress.secondLine());
    progress.showNow();
    const FileKey key = state_.dbPassword;
    try {
        BackgroundWork::run([&] {
            DatabaseFile file;
            file.open(database, key);
            file.moveLongValuesToPieces();
        });
    } catch (...) {
        // The progress box is taken down before the exception is rethrown, so it does not stay on
        // screen when start reports the failure.
        progress.unload();
        throw;
    }
    progress.unload();
}

void ProgramSession::refuseDatabase(const std::exception &failure, bool untouched)
{
    const QString database = state_.file(QStringLiteral("Larkspen.mdb"));
    QString text = QStringLiteral("Cannot open the DataBase '%1': %2.\r\n\r\nThe program will close.")
                       .arg(QDir::toNativeSeparators(database), unusableCause(database, failure));
    // The extra sentence is added only when checkDatabase did not finish an interrupted write
    // before the failure.
    if (untouched)
        text += QStringLiteral(" The file has not been changed.");
    Dialogs::instance().message(nullptr, text, Dialogs::defaultTitle(), QMessageBox::Critical,
                                QMessageBox::Ok);
    endProgram(1);
}

void ProgramSession::writeResourceFile(int resource, const QString &path)
{
    // Resource 107 is the only one the program still carries: the empty
    // database, built from the schema and keyed with the database key of the settings.
    if (resource != 107)
        throw std::invalid_argument("No such resource.");
    Schema::createEmptyDatabase(path, state_.dbPassword);
}

void ProgramSession::loadMainWindow()
{
    if (mainWindow_ || ended_)
        return;
    mainWindow_ = new MainWindow(*this);
    // The geometry saved when the previous window was unloaded is restored, so a reloaded window
    // opens in the same place.
    if (!geometry_.isEmpty())
        mainWindow_->restoreGeometry(geometry_);
    mainWindow_->load();
    // load() may leave mainWindow_ null, so it is checked again before the watcher is attached.
    if (mainWindow_)
        replacedDatabase().watch(*mainWindow_);
}

ReplacedDatabase &ProgramSession::replacedDatabase()
{
    if (!replacedDatabase_)
        replacedDatabase_ = new ReplacedDatabase(*this);
    return *replacedDatabase_;
}

void ProgramSession::unloadMainWindow()
{
    if (!mainWindow_)
        return;
    MainWindow *old = mainWindow_;
    mainWindow_ = nullptr;
    // The geometry is saved before the close, for the next loadMainWindow.
    geometry_ = old->saveGeometry();
    old->close();
    old->hide();
    old->context().connection.close();
    old->deleteLater();
}

void ProgramSession::reloadMainWindow()
{
    unloadFormsFill();
    unloadMainWindow();
    QApplication::processEvents();
    Clock::instance().sleep(500);
    loadMainWindow();
    handOverFromProgressBox();
}

void ProgramSession::handOverFromProgressBox()
{
    ProgressBox &progress = progressBox();
    // Keys typed while the progress box was up are taken out of it before it is unloaded; they go
    // to the main window only if it is visible, otherwise they are dropped.
    TypedAhead typed = std::exchange(progress.typedAhead(), {});
    progress.unload();
    if (mainWindow_ && mainWindow_->isVisible())
        typed.deliverTo(mainWindow_);
}

void ProgramSession::compactDatabase()
{
    const QString database = state_.file(QStringLiteral("Larkspen.mdb"));
    const QString compacted = state_.file(QStringLiteral("LarkspenC.mdb"));
    try {
        state_.exitCleanupArmed = false;
        unloadFormsFill();
        unloadMainWindow();
        // A copy left by an interrupted compaction is of no use.
        for (const QString &name : compactionFiles())
            QFile::remove(state_.file(name));
        const FileKey key = state_.dbPassword;
        BackgroundWork::run([&] {
            // Compaction and replacement run in one task, so the original is replaced only when
            // compaction succeeded.
            WholeFile::compactDatabase(database, key, compacted, key, true);
            DurableFile::replace(compacted, database);
        });
        Clock::instance().sleep(1000);
        loadMainWindow();
        handOverFromProgressBox();
    } catch (const std::exception &e) {
        // The original stays as it was; the window is loaded again so the program goes on with it.
        QFile::remove(compacted);
        Dialogs::instance().message(
            nullptr,
            QStringLiteral("Error - It is Recommanded to Compact the DataBase on Startup to Avoid "
                           "Errors.\r\n")
                + DbError::describe(e),
            Dialogs::defaultTitle(), QMessageBox::Critical, QMessageBox::Ok);
        loadMainWindow();
        handOverFromProgressBox();
    }
}

void ProgramSession::copyDatabaseTo(const QString &target)
{
    const QString source = state_.file(QStringLiteral("Larkspen.mdb"));
    // An earlier backup stays whole until the new one is complete.
    try {
        BackgroundWork::run([&] { DurableFile::copyOver(source, target); });
    } catch (const DurableFile::Failure &e) {
        throw std::runtime_error(QStringLiteral("Cannot write the backup %1: %2")
                                     .arg(QDir::toNativeSeparators(target), QString::fromUtf8(e.what()))
                                     .toStdString());
    }
}

void ProgramSession::endProgram(int code)
{
    if (ended_)
        return;
    ended_ = true;
    exitCode_ = code;
    // The program goes from the screen at once: every window is hidden, and
    // the hiding reaches the window system, before anything waits for the
    // browser engines to end.
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
    BrowserEngine::closeAllWindowsNow();
    // User input is excluded, so the hiding is carried out but no click or key can act on a window
    // that is going away.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // A password or personal detail copied from a record goes with the program.
    SecretClipboard::instance().clearIfStillOurs();
    // ended is emitted before the event loop is told to exit, carrying the same code.
    emit ended(code);
    QCoreApplication::exit(code);
}
