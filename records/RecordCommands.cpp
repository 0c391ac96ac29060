/*
 * Carries out the toolbar and navigation commands on the shared recordset in ctx_, keeping the
 * form, the grid and the window in step through RecordForm, RecordsGrid and the std::function
 * hooks the window supplies. Delete, Advanced Search, Sort and navigation first check the ID box:
 * an empty one means no row is shown, so they reload the records and leave new-record mode
 * instead. Follow-up steps run through step, so one failing step does not stop the next. Database
 * errors from update, delete and moves are caught and shown. newRecord enters new-record mode;
 * save, a second New Note, navigation and refreshAndLeave leave it.
 */
#include "RecordCommands.h"

#include "RecordForm.h"
#include "RecordsGrid.h"
#include "db/DbError.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"
#include "ui/ToolbarEffects.h"

#include <QApplication>
#include <QCheckBox>
#include <QMainWindow>
#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

RecordCommands::RecordCommands(MainContext &ctx, RecordForm &form, RecordsGrid &grid, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , form_(form)
    , grid_(grid)
{
}

// Exceptions derived from std::exception are swallowed; anything else still propagates to the
// caller.
void RecordCommands::step(const std::function<void()> &body)
{
    // Toolbar commands skip a failing step and go on.
    try {
        body();
    } catch (const std::exception &) {
    }
}

bool RecordCommands::idBoxEmpty() const
{
    return ctx_.fieldBox[RecordField::Id]->isEmpty();
}

void RecordCommands::refreshAndLeave()
{
    step([&] { reloadRecords(); });
    step([&] { leaveNewRecordMode(); });
}

void RecordCommands::toolbarClick(int index)
{
    // index follows the Toolbar enum; Refresh and Help only call their hooks, and unknown indexes
    // do nothing.
    switch (index) {
    case Save: save(); break;
    case NewNote: newRecord(); break;
    case Delete: deleteRecord(); break;
    case AdvancedSearch: openAdvancedSearch(); break;
    case Sort: sort(); break;
    case Refresh:
        if (onRefresh)
            onRefresh();
        break;
    case Help:
        if (onHelp)
            onHelp();
        break;
    default: break;
    }
}

void RecordCommands::save()
{
    Recordset *records = ctx_.records.get();
    if (!records || !records->isOpen())
        return;
    const bool newMode = form_.isNewRecordMode();
    // No current row (a search found nothing): nothing to save into.
    if (!ctx_.hasCurrentRow())
        return;
    // A record without a Description is never saved.
    if (ctx_.fieldBox[RecordField::Description]->isEmpty())
        return;
    // Another copy took the file's name: the typing is saved into it once
    // it is loaded, never into the file without a name.
    if (fileReplaced && fileReplaced())
        return;
    // saveBoxes reports its own errors; a false return leaves the row unsaved and the mode
    // unchanged.
    if (!form_.saveBoxes())
        return;
    try {
        records->update();
    } catch (const DbError &e) {
        // The typing stays in the boxes so nothing is lost.
        Dialogs::instance().inform(ctx_.window, e.description());
        return;
    }
    // After adding a row, the cursor goes to the last row, which is shown, and the documents list
    // is filtered to it.
    if (newMode) {
        step([&] { records->moveLast(); });
        step([&] { form_.showCurrentRow(); });
        step([&] {
            if (filterDocumentsToRecord)
                filterDocumentsToRecord();
        });
    }
    step([&] { leaveNewRecordMode(); });
    // Clears the Save button's border once the update has gone through.
    ToolbarEffects::setImageBorder(ctx_.toolbarButtons[Save], false);
    step([&] {
        // Refilters only when the documents list has rows and its current RecID differs from
        // column 0 of the current row, e.g. the list is on 12 while the saved row holds 15.
        if (documentCount && documentsListRecId && documentCount() > 0
            && documentsListRecId() != records->value(0).toInt() && filterDocumentsToRecord)
            filterDocumentsToRecord();
    });
}

void RecordCommands::newRecord()
{
    // A second New Note while in new-record mode cancels it: the records are reloaded from the
    // database, the mode ends and the picture view is shown.
    if (form_.isNewRecordMode()) {
        step([&] { reloadRecords(); });
        step([&] { leaveNewRecordMode(); });
        step([&] {
            if (onShowPictureView)
                onShowPictureView();
        });
        return;
    }
    // Boxes are cleared before addNew so the new row starts empty; the Date box is then filled
    // with today's text.
    step([&] { form_.clearBoxes(); });
    step([&] { form_.categoryChooser->hide(); });
    step([&] {
        if (setNewRecordChrome)
            setNewRecordChrome(true);
    });
    step([&] { ctx_.records->addNew(); });
    step([&] {
        // The flag is true only while the automatic-submit box is unchecked here, so code that
        // reads it can tell this change apart from a user's.
        ctx_.suppressSubmitSave = true;
        ctx_.autoSubmitBox->setChecked(false);
        ctx_.suppressSubmitSave = false;
    });
    step([&] { ctx_.fieldBox[RecordField::Date]->setText(Clock::instance().todayText()); });
    step([&] { form_.setNewRecordColours(true); });
    step([&] { ctx_.fieldBox[RecordField::Description]->setFocus(); });
}

void RecordCommands::leaveNewRecordMode()
{
    ToolbarEffects::setImageBorder(ctx_.toolbarButtons[NewNote], false);
    form_.setNewRecordColours(false);
    if (setNewRecordChrome)
        setNewRecordChrome(false);
}

void RecordCommands::deleteRecord()
{
    if (idBoxEmpty()) {
        refreshAndLeave();
        return;
    }
    Recordset *records = ctx_.records.get();
    if (!ctx_.hasRecords())
        return;
    bool hasDocuments = false;
    // Filters the documents list to this record first, so documentCount counts this record's
    // documents.
    step([&] {
        if (filterDocumentsToRecord)
            filterDocumentsToRecord();
        hasDocuments = documentCount && documentCount() > 0;
    });
    if (hasDocuments) {
        Dialogs::instance().inform(ctx_.window, QStringLiteral(
            "This Record has Documents Associated with it. Delete Documents first before "
            "Deleting Record."));
        return;
    }
    const auto answer = Dialogs::instance().message(
        ctx_.window,
        QStringLiteral("Are you sure you want to Delete ") + ctx_.fieldBox[RecordField::Description]->text()
            + QStringLiteral("?"),
        Dialogs::defaultTitle(), QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    try {
        records->deleteCurrent();
    } catch (const DbError &e) {
        // A delete the database refused must not look like one that happened.
        Dialogs::instance().inform(ctx_.window, e.description());
        return;
    }
    // After a delete the cursor steps back one row; if that leaves no positive position, it goes
    // to the first row, and an emptied table clears the form and resets the counter.
    step([&] { records->movePrevious(); });
    if (records->absolutePosition() <= 0) {
        step([&] { records->moveFirst(); });
        if (records->recordCount() == 0) {
            form_.clearBoxes();
            form_.setCounter(QStringLiteral("Records"));
            return;
        }
    }
    step([&] { form_.showCurrentRow(); });
    QApplication::processEvents();
    step([&] {
        if (filterDocumentsToRecord)
            filterDocumentsToRecord();
    });
}

void RecordCommands::openAdvancedSearch()
{
    if (isFilterChecked && isFilterChecked()) {
        Dialogs::instance().inform(ctx_.window, QStringLiteral(
            "Remove the Filter First before going to Advanced Search"));
        return;
    }
    if (idBoxEmpty()) {
        refreshAndLeave();
        return;
    }
    if (!ctx_.hasRecords())
        return;
    if (onAdvancedSearch)
        onAdvancedSearch();
}

void RecordCommands::sort()
{
    if (idBoxEmpty()) {
        refreshAndLeave();
        return;
    }
    if (!ctx_.hasRecords())
        return;
    // currentFieldName is set by clicking a box or a caption in the form; with none chosen there
    // is nothing to sort by.
    if (ctx_.currentFieldName.isEmpty()) {
        Dialogs::instance().inform(ctx_.window, QStringLiteral(
            "Click First a Field to Sort. Memo Fields can not be Sorted."));
        return;
    }
    step([&] { ctx_.records->setSort(ctx_.currentFieldName); });
    step([&] { form_.showCurrentRow(); });
    Dialogs::instance().inform(ctx_.window,
                               QStringLiteral("Records Sorted by: ") + ctx_.currentFieldName);
}

void RecordCommands::navigate(int index)
{
    // Navigating away ends new-record mode before anything else.
    if (form_.isNewRecordMode())
        step([&] { leaveNewRecordMode(); });
    if (idBoxEmpty()) {
        refreshAndLeave();
        return;
    }
    // Taking the focus saves a box that is being edited.
    form_.focusSink->setFocus();
    form_.categoryChooser->hide();
    try {
        Recordset *records = ctx_.records.get();
        if (!ctx_.hasRecords())
            return;
        switch (index) {
        case First: records->moveFirst(); break;
        case Previous:
            // Previous on row 1 and Next on the last row do nothing, e.g. Next at 5 / 5 returns
            // before onNavigated runs.
            if (records->absolutePosition() == 1)
                return;
            records->movePrevious();
            break;
        case Next:
            if (records->absolutePosition() == records->recordCount())
                return;
            records->moveNext();
            break;
        case Last: records->moveLast(); break;
        default: return;
        }
        if (onNavigated)
            onNavigated();
        form_.showCurrentRow();
        if (filterDocumentsToRecord)
            filterDocumentsToRecord();
        ctx_.fieldBox[RecordField::Link]->select(0, 0);
    } catch (const DbError &e) {
        // A failed move is reported, and the records are reloaded from the database.
        Dialogs::instance().inform(ctx_.window, e.description());
        step([&] { reloadRecords(); });
    }
}

void RecordCommands::reloadRecords()
{
    if (onUncheckFilter)
        onUncheckFilter();
    // The fresh recordset is opened before it replaces ctx_.records, so if opening throws, the old
    // one stays in place and the exception reaches the caller.
    auto fresh = std::make_unique<Recordset>();
    fresh->setCursorLocation(Recordset::Cursor::Client);
    fresh->open(QStringLiteral("Select * from Notes"), ctx_.connection);
    const bool empty = fresh->recordCount() == 0;
    ctx_.records = std::move(fresh);
    // An empty table only rebinds the grid; the form, the counter and the documents list are left
    // as they were.
    if (empty) {
        grid_.bind();
        return;
    }
    ctx_.records->moveFirst();
    form_.showCurrentRow();
    form_.showCounterForCurrentRow();
    ctx_.recordsView->setEnabled(true);
    grid_.bind();
    grid_.setUpColumns();
    if (filterDocumentsToRecord)
        filterDocumentsToRecord();
}
