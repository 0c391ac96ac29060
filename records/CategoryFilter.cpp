/*
 * A checkable tool button that filters ctx_.records to records whose Category contains the chosen
 * category, and clears that filter when unchecked. The button is enabled only while neither the
 * new-record lock nor the advanced-search lock is set. Before filtering, filterOn() saves the
 * current position. When the filter is cleared, filterOff() returns to that position; failing
 * that, to the ID given through noteFound, or to the record that was shown. forgetPlace() drops
 * both saved values.
 */
#include "CategoryFilter.h"
#include "ui/AccessibleCaption.h"

#include "CriterionText.h"
#include "RecordCommands.h"
#include "RecordForm.h"
#include "RecordsGrid.h"
#include "db/DbError.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"

#include <QComboBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

CategoryFilter::CategoryFilter(MainContext &ctx, RecordForm &form, RecordsGrid &grid,
                               RecordCommands &commands, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , form_(form)
    , grid_(grid)
    , commands_(commands)
{
    filterButton = new QToolButton(ctx_.contentPanel);
    filterButton->setObjectName(QStringLiteral("CheckFilter"));
    filterButton->setCheckable(true);
    setAccessibleCaption(filterButton, QStringLiteral("Filter by Category"));
    filterButton->setToolTip(QStringLiteral("Click to Filter by Category - or Enter Text and Click"));
    filterButton->setIcon(filterButton->style()->standardIcon(QStyle::SP_FileDialogListView));
    // Beside the Category box, the height of the box.
    filterButton->setGeometry(Twips::rect(4770, 540, 330, 330));
    // A click takes no focus, which keeps the Category box's typed text
    // where it is until the filter reads it; Tab reaches it, Space toggles.
    filterButton->setFocusPolicy(Qt::TabFocus);
    connect(filterButton, &QToolButton::toggled, this, &CategoryFilter::toggled);
}

bool CategoryFilter::isChecked() const
{
    return filterButton->isChecked();
}

void CategoryFilter::setChecked(bool checked)
{
    filterButton->setChecked(checked);
}

void CategoryFilter::forgetPlace()
{
    savedFilterPosition_.reset();
    savedFoundID_.reset();
}

void CategoryFilter::noteFound(qint64 id)
{
    savedFoundID_ = id;
}

void CategoryFilter::setNewRecordLock(bool locked)
{
    newRecordLock_ = locked;
    updateEnabled();
}

void CategoryFilter::setAdvancedSearchLock(bool locked)
{
    advancedSearchLock_ = locked;
    updateEnabled();
}

void CategoryFilter::updateEnabled()
{
    // Both locks must be off for the button to be enabled; each setter recomputes this.
    filterButton->setEnabled(!newRecordLock_ && !advancedSearchLock_);
}

void CategoryFilter::toggled(bool checked)
{
    try {
        if (checked)
            filterOn();
        else
            filterOff();
    } catch (const DbError &e) {
        // After a database error, the records are reloaded and new-record mode is left. An error
        // during that recovery is caught here too, so it does not escape the slot.
        Dialogs::instance().inform(ctx_.window, e.description());
        try {
            commands_.reloadRecords();
            commands_.leaveNewRecordMode();
        } catch (const DbError &) {
            // The records could not be reopened; the form shows what it had.
        }
    }
}

QString CategoryFilter::categoryText() const
{
    const QComboBox *combo = form_.categoryChooser;
    const int index = combo->currentIndex();
    // The drop-down's entry is used only when it is visible and its text equals the selected item
    // exactly. Otherwise the text in the Category box is the criterion.
    if (!combo->isHidden() && index >= 0 && combo->itemText(index) == combo->currentText())
        return combo->itemText(index);
    return ctx_.fieldBox[RecordField::Category]->text();
}

void CategoryFilter::filterOn()
{
    Recordset *records = ctx_.records.get();
    if (!records || !records->isOpen())
        return;
    // Past the last row (after a search that found nothing) there is no
    // record to come back to.
    const int position = records->absolutePosition();
    savedFilterPosition_ = position > 0 ? std::optional<int>(position) : std::nullopt;
    // A saved position now exists; a found ID left from earlier is dropped so it cannot outrank
    // it.
    savedFoundID_.reset();
    records->setFilter(CriterionText::contains(QStringLiteral("Category"), categoryText()));
    // A position of 0 or below means no record matched.
    if (records->absolutePosition() <= 0) {
        // Emptying the ID box writes its own counter text; "Records" comes last.
        form_.clearBoxes();
        form_.setCounter(QStringLiteral("Records"));
        return;
    }
    form_.showCurrentRow();
}

void CategoryFilter::filterOff()
{
    form_.focusSink->setFocus();
    Recordset *records = ctx_.records.get();
    if (!records || !records->isOpen())
        return;
    std::optional<qint64> keptID;
    // The ID is read while the filter is still on, before clearFilter can move the current row; an
    // empty ID box keeps nothing.
    if (!ctx_.fieldBox[RecordField::Id]->isEmpty())
        keptID = records->value(0).toLongLong();
    records->clearFilter();
    // The grid is rebound and its columns rebuilt after the filter is cleared.
    grid_.bind();
    grid_.setUpColumns();
    if (records->recordCount() <= 0)
        return;
    records->moveFirst();
    // The order of preference is the saved position, then the noted found ID, then the record
    // shown under the filter. Each saved value is reset once used, so it applies only once.
    if (savedFilterPosition_) {
        const int position = *savedFilterPosition_;
        savedFilterPosition_.reset();
        records->setAbsolutePosition(position);
    } else if (savedFoundID_) {
        const qint64 id = *savedFoundID_;
        savedFoundID_.reset();
        records->find(CriterionText::idEquals(id));
    } else if (keptID) {
        records->find(CriterionText::idEquals(*keptID));
    }
    form_.showCurrentRow();
}
