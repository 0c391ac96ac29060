/*
 * Watches the main window's database file and its folder, and takes over when the connection
 * reports the file replaced. It captures unsaved form edits, merges this run's changes from the
 * old handle into the new file unless the file was written in place, reloads the main window and
 * puts the edits back. takingOver_ guards against re-entry, saveAsked_ carries a save requested
 * during the swap, and notedRowid_ and notedUid_ hold the identity of the record on show, read
 * before the file changed. If the merge fails, the opened file is compacted into a conflicted copy
 * beside the database and the window stays on the old file.
 */
#include "ReplacedDatabase.h"

#include "BackgroundWork.h"
#include "MainWindow.h"
#include "ProgramSession.h"
#include "ProgressBox.h"
#include "db/ChangeStamps.h"
#include "db/Connection.h"
#include "db/DatabaseMerge.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/WholeFile.h"
#include "records/CriterionText.h"
#include "records/RecordCommands.h"
#include "records/RecordForm.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"
#include "web/FormsFillWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <optional>

namespace {

QString replacedMessage()
{
    return QStringLiteral("Larkspen.mdb was replaced by another copy (a sync service?)");
}

QString overwrittenMessage()
{
    return QStringLiteral("Larkspen.mdb was overwritten by another copy (a sync service or a restore?)");
}

} // namespace

ReplacedDatabase::ReplacedDatabase(ProgramSession &session)
    : QObject(&session)
    , session_(session)
{
    // A rename over the file shows on the folder; a write in place on the file.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &ReplacedDatabase::check);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &ReplacedDatabase::check);
}

void ReplacedDatabase::watch(MainWindow &window)
{
    // Paths from a previous window are dropped first, and the noted record is reset because it
    // belonged to that window.
    const QStringList watched = watcher_.files() + watcher_.directories();
    if (!watched.isEmpty())
        watcher_.removePaths(watched);
    notedRowid_ = 0;
    notedUid_.clear();
    // In read-only mode nothing is watched, so no watcher signal starts a take-over.
    if (window.context().app->readOnlyMode)
        return;
    const QString database = window.context().connection.path();
    watcher_.addPath(database);
    watcher_.addPath(QFileInfo(database).absolutePath());
    if (Recordset *records = window.context().records.get()) {
        // UniqueConnection keeps repeated watch calls on the same recordset from connecting the
        // slot twice.
        connect(records, &Recordset::currentChanged, this, &ReplacedDatabase::noteCurrentRecord, Qt::UniqueConnection);
        connect(records, &Recordset::rowChanged, this, &ReplacedDatabase::noteCurrentRecord, Qt::UniqueConnection);
        noteCurrentRecord();
    }
}

void ReplacedDatabase::noteCurrentRecord()
{
    MainWindow *window = session_.mainWindow();
    // During a take-over the old handle may already read the other copy, so nothing is noted.
    if (!window || takingOver_)
        return;
    MainContext &ctx = window->context();
    // Once the file is replaced, an identity read now would come from the other copy, so the
    // take-over is started instead.
    if (ctx.connection.fileReplaced()) {
        check();
        return;
    }
    try {
        const qint64 rowid = ctx.hasCurrentRow() ? ctx.records->value(0).toLongLong() : 0;
        // For the same row the noted uid stays and no lookup is made.
        if (rowid == notedRowid_)
            return;
        notedRowid_ = rowid;
        // A rowid of 0, meaning no current row, gets an empty uid.
        notedUid_ = rowid > 0 ? ChangeStamps::uidOf(ctx.connection.handle(), QStringLiteral("Notes"), rowid) : QString();
    } catch (const DbError &) {
        // After a read failure nothing is noted, so captureTyping must look the uid up itself or
        // leave it empty.
        notedRowid_ = 0;
        notedUid_.clear();
    }
}

bool ReplacedDatabase::replacedBeforeSave()
{
    MainWindow *window = session_.mainWindow();
    // While the take-over runs, every save is reported as replaced, so nothing is written through
    // the old handle.
    if (takingOver_)
        return true;
    if (!window || !window->context().connection.fileReplaced())
        return false;
    // The save is remembered and made by restoreTyping after the reload; the take-over is queued
    // so that the caller returns first.
    saveAsked_ = true;
    QTimer::singleShot(0, this, &ReplacedDatabase::takeOver);
    return true;
}

void ReplacedDatabase::check()
{
    MainWindow *window = session_.mainWindow();
    // Watcher signals can come in bursts; takeOver checks its own conditions again, so extra
    // queued calls return at once.
    if (!takingOver_ && window && window->context().connection.fileReplaced())
        QTimer::singleShot(0, this, &ReplacedDatabase::takeOver);
}

void ReplacedDatabase::takeOver()
{
    MainWindow *window = session_.mainWindow();
    if (takingOver_ || !window || !window->context().connection.fileReplaced())
        return;
    // A dialog of the window is open: the window cannot go from under it.
    if (QApplication::activeModalWidget()) {
        // The take-over is retried every 500 ms until no modal dialog is open.
        QTimer::singleShot(500, this, &ReplacedDatabase::takeOver);
        return;
    }
    // Set before any work so that watcher signals and noteCurrentRecord do nothing during the
    // merge.
    takingOver_ = true;
    captureTyping(*window);
    // A save asked for by replacedBeforeSave moves into the captured typing, so restoreTyping
    // makes it on the new file.
    typing_.save = saveAsked_;
    saveAsked_ = false;

    AppState &app = session_.state();
    Connection &old = window->context().connection;
    const QString database = old.path();
    const FileKey key = app.dbPassword;
    // Written into the file itself, the other copy took the place of what
    // this run saved: there is nothing left to merge from.
    const bool inPlace = old.replacedInPlace();
    std::optional<FormsFillWindow::Typing> formsTyping;
    // The forms-fill window is unloaded first, keeping its typing, and opened again only after a
    // successful reload.
    if (session_.formsFillShown())
        formsTyping = session_.formsFill().unloadKeepingTyping();
    ProgressBox &progress = session_.progressBox();
    // Only the caption and first line change; the second line stays as it is.
    progress.setTexts(QStringLiteral("Merge DataBase"), inPlace ? overwrittenMessage() : replacedMessage(),
                      progress.secondLine());
    progress.showNow();
    QString failure;
    try {
        // The merge opens a fresh connection to the same path with the same key and copies this
        // run's changes from the old handle into it.
        if (!inPlace)
            BackgroundWork::run([&] {
                Connection target;
                target.open(database, key);
                DatabaseMerge::mergeFrom(target, old.handle());
            });
    } catch (const std::exception &e) {
        // Any exception, not only DbError, becomes the failure text.
        failure = DbError::describe(e);
    }
    if (!failure.isEmpty()) {
        // The new copy cannot take this run's changes: they are kept in a
        // copy of the file this run opened, which the next start offers to
        // merge. The window stays on it and saves nothing more.
        const QString kept = QFileInfo(database).dir().filePath(
            QStringLiteral("Larkspen (conflicted copy %1).mdb")
                .arg(Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd hhmmss"))));
        QString keptText;
        try {
            // The file the old handle opened is compacted into the kept copy under the same key;
            // the timestamp, to the second, gives each kept copy its own name.
            BackgroundWork::run([&] { WholeFile::compactDatabase(old.openedFile(), key, kept, key, true); });
            keptText = QStringLiteral("They are kept in '%1', offered for merging at the next start.")
                           .arg(QDir::toNativeSeparators(kept));
        } catch (const std::exception &e) {
            keptText = QStringLiteral("They could not be kept either: %1").arg(DbError::describe(e));
        }
        progress.unload();
        Dialogs::instance().inform(window,
                                   replacedMessage()
                                       + QStringLiteral("\r\nThe changes made here could not be merged into it: %1\r\n%2")
                                             .arg(failure, keptText));
        // The window stays on the old file and the captured typing is not put back.
        takingOver_ = false;
        return;
    }
    // Closing the window for the reload is not leaving the program.
    app.exitCleanupArmed = false;
    session_.reloadMainWindow();
    takingOver_ = false;
    MainWindow *reloaded = session_.mainWindow();
    // Without a reloaded window, neither the form typing nor the forms-fill typing is restored.
    if (!reloaded)
        return;
    Dialogs::instance().inform(
        reloaded, inPlace ? overwrittenMessage()
                                + QStringLiteral("\r\nChanges saved here before are in it only where that copy had "
                                                 "them; what was being typed is put back.")
                          : replacedMessage()
                                + QStringLiteral("\r\nThe changes made here since it was opened were merged into it."));
    restoreTyping(*reloaded);
    if (formsTyping)
        session_.formsFill().openWithTyping(*formsTyping);
}

void ReplacedDatabase::captureTyping(MainWindow &window)
{
    // Starts from an empty Typing so that nothing from an earlier take-over carries over.
    typing_ = Typing();
    MainContext &ctx = window.context();
    typing_.newRecord = window.recordForm().isNewRecordMode();
    if (!ctx.hasCurrentRow())
        return;
    // Fields 1 to 21 share their index between fieldBox and the recordset columns; column 0 is the
    // rowid, which is why the arrays have 22 slots.
    for (int i = 1; i <= 21; ++i) {
        if (!RecordForm::isBound(i))
            continue;
        TextBox *box = ctx.fieldBox[size_t(i)];
        QString stored;
        try {
            // A failed read leaves stored empty, so any non-empty box text counts as edited.
            stored = ctx.records->value(i).toString();
        } catch (const DbError &) {
        }
        if (box->text() != stored) {
            typing_.texts[size_t(i)] = box->text();
            typing_.edited[size_t(i)] = true;
            typing_.any = true;
        }
        if (box->editor()->hasFocus()) {
            typing_.focus = i;
            typing_.cursor = box->cursorPosition();
        }
    }
    if (!typing_.newRecord) {
        try {
            const qint64 rowid = ctx.records->value(0).toLongLong();
            // The noted uid is used when the row matches, because after a write in place the old
            // handle gives the other copy's data; otherwise the uid is looked up only when the
            // file was renamed over and the old file is still readable.
            if (rowid == notedRowid_)
                typing_.recordUid = notedUid_;
            else if (!ctx.connection.replacedInPlace())
                typing_.recordUid = ChangeStamps::uidOf(ctx.connection.handle(), QStringLiteral("Notes"), rowid);
        } catch (const DbError &) {
        }
        // A record without an identity cannot be found again.
        typing_.any = typing_.any && !typing_.recordUid.isEmpty();
    }
}

void ReplacedDatabase::restoreTyping(MainWindow &window)
{
    MainContext &ctx = window.context();
    if (!typing_.any || !ctx.records || !ctx.records->isOpen())
        return;
    try {
        if (typing_.newRecord) {
            // A new record is started afresh and the kept texts go into its boxes.
            window.commands().newRecord();
        } else {
            // The record is found by uid because rowids can differ in the new file; 0 means it is
            // not there, and the typing is dropped.
            const qint64 id = ChangeStamps::rowidOf(ctx.connection.handle(), QStringLiteral("Notes"), typing_.recordUid);
            if (id == 0 || ctx.records->recordCount() == 0)
                return;
            // Moving to the first row first makes the find search the whole recordset.
            ctx.records->moveFirst();
            ctx.records->find(CriterionText::idEquals(id));
            if (!ctx.hasCurrentRow())
                return;
            window.recordForm().showCurrentRow();
        }
    } catch (const DbError &) {
        return;
    }
    for (int i = 1; i <= 21; ++i)
        if (typing_.edited[size_t(i)])
            ctx.fieldBox[size_t(i)]->setText(typing_.texts[size_t(i)]);
    if (typing_.focus > 0) {
        TextBox *box = ctx.fieldBox[size_t(typing_.focus)];
        box->editor()->setFocus();
        box->select(typing_.cursor, 0);
    }
    // The save asked for during the swap now goes to the new file.
    if (typing_.save)
        window.commands().save();
    // Cleared so that a later take-over starts from nothing.
    typing_ = Typing();
}
