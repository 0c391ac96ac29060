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
    CheckFilter = new QToolButton(ctx_.contentPanel);
    CheckFilter->setObjectName(QStringLiteral("CheckFilter"));
    CheckFilter->setCheckable(true);
    setAccessibleCaption(CheckFilter, QStringLiteral("Filter by Category"));
    CheckFilter->setToolTip(QStringLiteral("Click to Filter by Category - or Enter Text and Click"));
    CheckFilter->setIcon(CheckFilter->style()->standardIcon(QStyle::SP_FileDialogListView));
    // Beside the Category box, the height of the box.
    CheckFilter->setGeometry(Twips::rect(4770, 540, 330, 330));
    // A click takes no focus, which keeps the Category box's typed text
    // where it is until the filter reads it; Tab reaches it, Space toggles.
    CheckFilter->setFocusPolicy(Qt::TabFocus);
    connect(CheckFilter, &QToolButton::toggled, this, &CategoryFilter::toggled);
}

bool CategoryFilter::isChecked() const
{
    return CheckFilter->isChecked();
}

void CategoryFilter::setChecked(bool checked)
{
    CheckFilter->setChecked(checked);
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
    CheckFilter->setEnabled(!newRecordLock_ && !advancedSearchLock_);
}

void CategoryFilter::toggled(bool checked)
{
    try {
        if (checked)
            filterOn();
        else
            filterOff();
    } catch (const DbError &e) {
        Dialogs::instance().inform(ctx_.window, e.description());
        try {
            commands_.PRefreshRs();
            commands_.leaveNewRecordMode();
        } catch (const DbError &) {
            // The records could not be reopened; the form shows what it had.
        }
    }
}

QString CategoryFilter::categoryText() const
{
    const QComboBox *combo = form_.ComboCategory;
    const int index = combo->currentIndex();
    if (!combo->isHidden() && index >= 0 && combo->itemText(index) == combo->currentText())
        return combo->itemText(index);
    return ctx_.fieldBox[RecordField::Category]->text();
}

void CategoryFilter::filterOn()
{
    Recordset *rs = ctx_.records.get();
    if (!rs || !rs->isOpen())
        return;
    // Past the last row (after a search that found nothing) there is no
    // record to come back to.
    const int position = rs->absolutePosition();
    savedFilterPosition_ = position > 0 ? std::optional<int>(position) : std::nullopt;
    savedFoundID_.reset();
    rs->setFilter(CriterionText::contains(QStringLiteral("Category"), categoryText()));
    if (rs->absolutePosition() <= 0) {
        // Emptying the ID box writes its own counter text; "Records" comes last.
        form_.clearBoxes();
        form_.setCounter(QStringLiteral("Records"));
        return;
    }
    form_.showCurrentRow();
}

void CategoryFilter::filterOff()
{
    form_.CommandSetFocus->setFocus();
    Recordset *rs = ctx_.records.get();
    if (!rs || !rs->isOpen())
        return;
    std::optional<qint64> keptID;
    if (!ctx_.fieldBox[RecordField::Id]->isEmpty())
        keptID = rs->value(0).toLongLong();
    rs->clearFilter();
    grid_.bind();
    grid_.setUpColumns();
    if (rs->recordCount() <= 0)
        return;
    rs->moveFirst();
    if (savedFilterPosition_) {
        const int position = *savedFilterPosition_;
        savedFilterPosition_.reset();
        rs->setAbsolutePosition(position);
    } else if (savedFoundID_) {
        const qint64 id = *savedFoundID_;
        savedFoundID_.reset();
        rs->find(CriterionText::idEquals(id));
    } else if (keptID) {
        rs->find(CriterionText::idEquals(*keptID));
    }
    form_.showCurrentRow();
}
