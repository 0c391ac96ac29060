/*
 * Runs the main window's start-up as a fixed series of steps, each wrapped by step so that one
 * failure is reported and the remaining steps still run, until the session has ended. The steps
 * open the connection and the Options, Notes and Documents recordsets into the shared MainContext,
 * bind the picture display and grid to them, and fill the views. Between opening Options and
 * opening Notes, readOnlyProbe tests whether the file accepts a write, and a failure reaches
 * reportLoadError, which switches the window to read-only mode. checkVersion may replace an older
 * database with its upgrade and set upgraded_, so the probe runs again on the new file. The last
 * steps show the window or the start-up password prompt and keep the stored password in the
 * session state.
 */
#include "MainWindowLoad.h"

#include "BackgroundWork.h"
#include "DatabaseUpgrade.h"
#include "MainWindow.h"
#include "Maintenance.h"
#include "ProgramSession.h"
#include "ProgressBox.h"
#include "StartupPassword.h"
#include "WindowStateFile.h"
#include "attachments/Documents.h"
#include "attachments/PictureDisplay.h"
#include "db/DbError.h"
#include "db/Schema.h"
#include "records/Categories.h"
#include "records/ExportPanel.h"
#include "records/QuickSearch.h"
#include "records/RecordForm.h"
#include "records/RecordsGrid.h"
#include "reminders/CalendarPicker.h"
#include "reminders/Reminders.h"
#include "ui/Dialogs.h"
#include "ui/MainViews.h"
#include "ui/TextBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QStyle>
#include <QTableView>
#include <QTextBrowser>
#include <QToolButton>

MainWindowLoad::MainWindowLoad(MainWindow &window, ProgramSession &session)
    : window_(window)
    , session_(session)
    , ctx_(window.context())
    , app_(session.state())
{
}

// Every step of run passes through here, so the load stops doing work as soon as the session ends,
// for example when checkVersion ends it after a declined or failed upgrade.
void MainWindowLoad::step(const std::function<void()> &body)
{
    // Once the program is ending (the database cannot be used, or the user
    // declined the update) the rest of the load has nothing to work on.
    if (session_.hasEnded())
        return;
    try {
        body();
    } catch (const DbError &e) {
        // These three errors mean there is no usable database, so the session's refusal handles
        // them instead of a message; every other DbError or std::exception is reported and the
        // load continues. Exceptions of other types are not caught here and leave run.
        if (e.number() == DbError::NotADatabase || e.number() == DbError::Damaged
            || e.number() == DbError::FileNotFound) {
            session_.refuseDatabase(e, false);
            return;
        }
        reportLoadError(e.description());
    } catch (const std::exception &e) {
        reportLoadError(QString::fromUtf8(e.what()));
    }
}

bool MainWindowLoad::hasOptionsRow() const
{
    // Short-circuits, so a null or closed Options recordset counts as having no row instead of
    // being queried.
    return ctx_.startOptions && ctx_.startOptions->isOpen() && ctx_.startOptions->recordCount() > 0;
}

void MainWindowLoad::reportLoadError(const QString &description)
{
    // Only the read-only description changes the mode; because readOnlyProbe rethrows its failure
    // into step, a file that refuses the probe write arrives here and disables editing for the
    // rest of the session.
    if (description == DbError::readOnlyDescription()) {
        enterReadOnlyMode();
        Dialogs::instance().inform(&window_, QStringLiteral("Non Writable Disk. Update turned Off."));
        return;
    }
    Dialogs::instance().inform(&window_, description);
}

void MainWindowLoad::enterReadOnlyMode()
{
    app_.readOnlyMode = true;
    // Only the toolbar buttons at indexes 0, 1 and 2 are disabled.
    for (int i : {0, 1, 2})
        ctx_.toolbarButtons[size_t(i)]->setEnabled(false);
    window_.changePasswordAction->setEnabled(false);
    window_.compactAction->setEnabled(false);
    window_.importAction->setEnabled(false);
    window_.mergeAction->setEnabled(false);
    ctx_.autoSubmitBox->setEnabled(false);
    for (TextBox *box : ctx_.fieldBox)
        box->setLocked(true);
    // A grid cell typed into could not be saved either.
    for (QTableView *grid : window_.findChildren<QTableView *>())
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Step order matters: the connection is opened before any recordset, startOptions exists before
// readOnlyProbe and checkVersion use it, and Notes is opened before the picture display and grid
// bind to it and before the first row is shown.
void MainWindowLoad::run()
{
    step([&] {
        window_.exploreFilesAction->setIcon(window_.style()->standardIcon(QStyle::SP_DirOpenIcon));
        window_.aboutAction->setIcon(window_.style()->standardIcon(QStyle::SP_MessageBoxInformation));
        // Change Password carries no picture: a tick there reads as an option turned on.
    });
    step([&] {
        window_.richTextPopup->menuAction()->setVisible(false);
        window_.picturePopup->menuAction()->setVisible(false);
    });
    step([&] { window_.helpView->setHtml(QString()); });
    step([&] { window_.exportPanel().selectEveryEntry(); });
    step([&] { app_.grad = GradientBase::fromPalette(); });
    // Any connection left open is closed first, so a second run of the load reopens the file with
    // the session's current password.
    step([&] {
        if (ctx_.connection.isOpen())
            ctx_.connection.close();
        ctx_.connection.open(app_.file(QStringLiteral("Larkspen.mdb")), app_.dbPassword);
    });
    step([&] {
        ctx_.startOptions = std::make_unique<Recordset>();
        ctx_.startOptions->open(QStringLiteral("Select * from Options"), ctx_.connection);
        // An empty Options recordset has no first row, so the cursor is only moved when a row
        // exists.
        if (hasOptionsRow())
            ctx_.startOptions->moveFirst();
    });
    step([&] { readOnlyProbe(); });
    step([&] { checkVersion(); });
    // The load goes on with the upgraded database: it takes the probe the
    // old one was spared.
    step([&] {
        if (!upgraded_)
            return;
        // checkVersion closed the old connection and opened the upgraded file, so Options is
        // opened again on the new connection before probing it.
        ctx_.startOptions = std::make_unique<Recordset>();
        ctx_.startOptions->open(QStringLiteral("Select * from Options"), ctx_.connection);
        readOnlyProbe();
    });
    step([&] {
        ctx_.records = std::make_unique<Recordset>();
        ctx_.records->setCursorLocation(Recordset::Cursor::Client);
        ctx_.records->open(QStringLiteral("Select * from Notes"), ctx_.connection);
    });
    step([&] { window_.pictureDisplay().bind(); });
    step([&] {
        window_.recordsGrid().bind();
        window_.recordsGrid().setUpColumns();
    });
    step([&] { window_.quickSearch().fillSearchFields(); });
    step([&] {
        // With no records, no row is moved to or shown.
        if (ctx_.hasRecords()) {
            ctx_.records->moveFirst();
            window_.recordForm().showCurrentRow();
        }
    });
    step([&] {
        ctx_.documentStore = std::make_unique<Recordset>();
        ctx_.documentStore->open(QStringLiteral("Select * from Documents"), ctx_.connection);
    });
    step([&] { window_.documents().reopenList(); });
    step([&] { window_.views().tabClick(0); });
    step([&] {
        ctx_.passwordOptions = std::make_unique<Recordset>();
        ctx_.passwordOptions->open(QStringLiteral("Select * from Options"), ctx_.connection);
    });
    step([&] {
        // An earlier failure can leave startOptions null or closed; it is opened again so the
        // password steps below have a recordset to read.
        if (!ctx_.startOptions || !ctx_.startOptions->isOpen()) {
            ctx_.startOptions = std::make_unique<Recordset>();
            ctx_.startOptions->open(QStringLiteral("Select * from Options"), ctx_.connection);
        }
    });
    // The result chooses which view is shown once the window appears.
    step([&] { remindersDue_ = window_.reminders().todayCheck(); });
    step([&] {
        window_.categories().loadCategories();
        window_.recordForm().categoryChooser->setCurrentText(QStringLiteral("Categories"));
    });
    step([&] { window_.centreRecordCounter(); });
    // After a refused database or an ended upgrade the rest is skipped, and exitCleanupArmed stays
    // unset.
    if (session_.hasEnded())
        return;
    app_.exitCleanupArmed = true;
    step([&] {
        // A file of this name left from an earlier run is removed; a failed removal is ignored.
        const QString leftover = app_.file(QStringLiteral("LarkspenC.mdb"));
        if (QFile::exists(leftover))
            QFile::remove(leftover);
    });
    step([&] {
        if (app_.readOnlyMode)
            return;
        // WindowStateFile::read gives an optional; with no saved state the window keeps its
        // current state.
        if (const auto state = WindowStateFile::read(app_.appFolder))
            window_.setWindowState(*state);
    });
    step([&] {
        // The load always ends with a window. A password that cannot be
        // read still guards a database that is open; with no database
        // open, the main window shows (the errors were reported). Without
        // an Options row there is no password.
        bool passwordSet = false;
        try {
            if (hasOptionsRow()) {
                ctx_.startOptions->moveFirst();
                passwordSet = StartupPassword::isSet(ctx_.startOptions->value(2));
            }
        } catch (...) {
            // Even when the password cannot be read, a window appears before the error is rethrown
            // to step: the prompt when the connection is open and no password is held yet,
            // otherwise the main window.
            if (ctx_.connection.isOpen() && app_.startupPassword.isEmpty())
                window_.maintenance().askStartupPassword();
            else
                window_.show();
            throw;
        }
        // A start-up password already held in the session state skips the prompt.
        if (passwordSet && app_.startupPassword.isEmpty()) {
            window_.maintenance().askStartupPassword();
        } else {
            window_.show();
            // Reminders due today stay in view rather than being covered.
            window_.views().tabClick(remindersDue_ ? MainViews::Reminders : MainViews::Picture);
        }
    });
    step([&] { window_.calendar().setStatusText(QStringLiteral("Today Date")); });
    step([&] {
        // Runs after the window or prompt has appeared; the password kept here lets a later run of
        // the load on this session skip the prompt.
        if (!hasOptionsRow())
            return;
        ctx_.startOptions->moveFirst();
        const QVariant stored = ctx_.startOptions->value(2);
        if (StartupPassword::isSet(stored))
            app_.startupPassword = stored.toString();
    });
}

bool MainWindowLoad::olderVersion() const
{
    // Called before and after an upgrade, each time on the connection then open.
    return Schema::writtenByOlderVersion(ctx_.connection.handle());
}

void MainWindowLoad::readOnlyProbe()
{
    // A database without its Options row gets one here (this version's
    // stamp, no start-up password), which probes the same way.
    Recordset &options = *ctx_.startOptions;
    // With no Options row the probe adds one, stamped with this version, and that row stays in a
    // current-version file.
    const bool adding = !hasOptionsRow();
    // A database about to be upgraded stays exactly as it was until the new
    // one takes its place: the probe is tried and taken back, which tells a
    // read-only file all the same.
    const bool takeBack = olderVersion();
    // For an older file the write sits inside an explicit transaction that is rolled back both on
    // success and on failure.
    if (takeBack)
        ctx_.connection.execute(QStringLiteral("BEGIN"));
    try {
        if (adding) {
            options.addNew();
            options.setValue(1, Schema::versionStamp());
        }
        // The text written into column 9 and the update serve only as the probe; on a file that
        // refuses writes, update throws.
        options.setValue(9, QStringLiteral("Triger pUpdateTurnedOFF"));
        options.update();
    } catch (...) {
        // A row still pending from addNew is cancelled and the transaction rolled back before the
        // failure is rethrown to step for reporting.
        if (adding && options.isNewRow())
            options.cancelUpdate();
        if (takeBack)
            ctx_.connection.execute(QStringLiteral("ROLLBACK"));
        throw;
    }
    if (takeBack)
        ctx_.connection.execute(QStringLiteral("ROLLBACK"));
}

void MainWindowLoad::checkVersion()
{
    if (!olderVersion())
        return;
    // A read-only file cannot be upgraded: the user is told and the load goes on with the old
    // database.
    if (app_.readOnlyMode) {
        Dialogs::instance().inform(&window_, QStringLiteral(
            "Incorrect DataBase Version. Must Run Application from a Writable Media first to "
            "update the DataBase."));
        return;
    }
    const auto answer = Dialogs::instance().message(
        &window_,
        QStringLiteral("The System needs to Automatically Update your DataBase from an Older "
                       "Version. Make sure you have a Backup of your DataBase before you Proceed. "
                       "A copy of the older DataBase will also be created 'LarkspenWas.mdb'."),
        Dialogs::defaultTitle(), QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel);
    // Declining closes the connection and ends the session, so step skips every later load step.
    if (answer != QMessageBox::Ok) {
        ctx_.connection.close();
        session_.endProgram();
        return;
    }
    // The old file is not stamped: the new stamp is part of the new file,
    // so an upgrade that fails leaves the old file as it was, and asks again.
    ctx_.connection.close();
    QApplication::processEvents();
    ProgressBox &progress = session_.progressBox();
    progress.setTexts(QStringLiteral("DataBase Update"), QStringLiteral("Updating DataBase"),
                      progress.secondLine());
    progress.showNow();
    QStringList leftBehind;
    try {
        DatabaseUpgrade upgrade(app_);
        // The list returned names old data that had no place in the new file; it is shown after
        // the upgrade.
        BackgroundWork::run([&] { leftBehind = upgrade.UpgradeDataBase(); });
    } catch (const DatabaseUpgrade::Failure &failure) {
        progress.unload();
        Dialogs::instance().message(
            &window_,
            QStringLiteral("The DataBase could not be updated. %1 failed: %2.\r\n\r\nNothing was "
                           "changed: 'Larkspen.mdb' is as it was. The program will now close; start "
                           "it again to retry the update once the cause is mended.")
                .arg(failure.step, failure.cause),
            Dialogs::defaultTitle(), QMessageBox::Critical, QMessageBox::Ok);
        // Ends with exit code 1 without reopening the connection; the old file keeps its content,
        // as the message says.
        session_.endProgram(1);
        return;
    }
    ctx_.connection.open(app_.file(QStringLiteral("Larkspen.mdb")), app_.dbPassword);
    // Makes the next step re-open Options and run the probe on the upgraded file.
    upgraded_ = true;
    QApplication::processEvents();
    if (!leftBehind.isEmpty())
        Dialogs::instance().inform(
            &window_, QStringLiteral("This version has no place for the following old data, so it was "
                                 "not copied; it stays in 'LarkspenWas.mdb':\r\n")
                      + leftBehind.join(QStringLiteral("\r\n")), QMessageBox::Warning);
    Dialogs::instance().inform(
        &window_, QStringLiteral("DataBase Updated. Please Check all your Records and Report Errors."));
    progress.unload();
}
