/*
 * Drives the advanced search window. open() lists the searchable fields and shows the window,
 * creating it through load() when there is none. search() turns the window's choices into a filter
 * on ctx_.records. restore() clears that filter, reloads and goes back to the row that was current
 * before. While the window exists, load() keeps the category filter locked, and unloaded()
 * releases the lock when the window is destroyed. dialog_ is a QPointer, so it becomes null once
 * the window is gone, which is why search() and restore() check it.
 */
#include "AdvancedSearch.h"

#include "CategoryFilter.h"
#include "CriterionText.h"
#include "SearchWindow.h"
#include "RecordCommands.h"
#include "RecordForm.h"
#include "SkipOnError.h"
#include "db/DbError.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"
#include "ui/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>


AdvancedSearch::AdvancedSearch(MainContext &ctx, RecordForm &form, RecordCommands &commands,
                               CategoryFilter &filter, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , form_(form)
    , commands_(commands)
    , filter_(filter)
{
}

SearchWindow *AdvancedSearch::dialog() const
{
    return dialog_;
}

void AdvancedSearch::open()
{
    if (!ctx_.hasRecords())
        return;
    QStringList names{QStringLiteral("RecID")};
    Recordset *records = ctx_.records.get();
    // Fields 1 up to RecordField::Password, and below fieldCount, are offered when
    // RecordForm::isBound accepts them. "RecID" is listed first and stands for the ID column,
    // which filterText maps it back to.
    for (int i = 1; i <= RecordField::Password && i < records->fieldCount(); ++i)
        if (RecordForm::isBound(i))
            names << records->fieldName(i);
    // The names are gathered on every call, but the window is only created when dialog_ is null:
    // on first use, or after a closed window was deleted.
    if (!dialog_)
        load();
    dialog_->fillFields(names);
    dialog_->show();
}

void AdvancedSearch::focusSearchText()
{
    if (!dialog_ || !dialog_->isVisible())
        return;
    dialog_->raise();
    dialog_->activateWindow();
    dialog_->searchBox->setFocus(Qt::ShortcutFocusReason);
    dialog_->searchBox->selectAll();
}

void AdvancedSearch::load()
{
    dialog_ = new SearchWindow(ctx_.window);
    // Closing deletes the window, which emits destroyed and so runs unloaded(), and the QPointer
    // clears dialog_.
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // The main window keeps the keyboard: the user goes on working there.
    dialog_->setAttribute(Qt::WA_ShowWithoutActivating);
    connect(dialog_, &SearchWindow::searchClicked, this, &AdvancedSearch::search);
    connect(dialog_, &SearchWindow::restoreClicked, this, &AdvancedSearch::restore);
    connect(dialog_, &QObject::destroyed, this, &AdvancedSearch::unloaded);

    // The size is settled before placement, so frameGeometry gives the final width and height.
    dialog_->adjustSize();
    const QScreen *screen = ctx_.window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        const QSize size = dialog_->frameGeometry().size();
        // Places the window 200 twips in from the screen's right edge and centres it vertically;
        // on a 1080-pixel-high screen a 300-pixel window gets top (1080 - 300) / 2 = 390.
        dialog_->move(area.right() + 1 - Twips::toPixels(200) - size.width(),
                      area.top() + (area.height() - size.height()) / 2);
    }
    filter_.setAdvancedSearchLock(true);
}

void AdvancedSearch::unloaded()
{
    savedSearchPosition_.reset();
    filter_.setAdvancedSearchLock(false);
}

std::optional<QString> AdvancedSearch::filterText() const
{
    const QString text = dialog_->searchBox->text();
    if (dialog_->allFieldsBox->isChecked())
        return CriterionText::inAnyTextField(text);
    // An index of -1 (nothing chosen) clamps to 0, and anything past 5 clamps to 5.
    const auto op = CriterionText::Operator(qBound(0, dialog_->operatorChooser->currentIndex(), 5));
    if (dialog_->fieldChooser->currentText() == QLatin1String("RecID")) {
        // Text that is no whole number matches no record's ID.
        if (!CriterionText::idEquals(text))
            return std::nullopt;
        // Only the ID text is trimmed; other fields are compared with the text as typed.
        return CriterionText::comparison(QStringLiteral("ID"), op, text.trimmed());
    }
    return CriterionText::comparison(dialog_->fieldChooser->currentText(), op, text);
}

void AdvancedSearch::search()
{
    if (!dialog_)
        return;
    try {
        if (!ctx_.hasRecords())
            return;
        if (dialog_->searchBox->text().isEmpty()) {
            dialog_->searchBox->setFocus();
            return;
        }
        const std::optional<QString> filter = filterText();
        Recordset *records = ctx_.records.get();
        const int position = records->absolutePosition();
        // With no current row (position 0 or below) nothing is saved, so restore() stays on the
        // first record.
        savedSearchPosition_ = position > 0 ? std::optional<int>(position) : std::nullopt;
        if (filter)
            records->setFilter(*filter);
        // When filterText gives nothing, no filter is set, and the user gets the same message and
        // restore as for a filter that matched nothing.
        if (!filter || records->recordCount() == 0) {
            Dialogs::instance().inform(dialog_, QStringLiteral("No Records Found"));
            restore();
            return;
        }
        // For example, being on the 3rd of 7 matches shows "Record 3 / 7".
        form_.setCounter(QStringLiteral("Record %1 / %2").arg(records->absolutePosition()).arg(records->recordCount()));
        form_.showCurrentRow();
        // A further search starts from all records again: Restore first.
        dialog_->searchButton->setEnabled(false);
    } catch (const DbError &e) {
        // The filter state is left as it was; only the message is shown.
        Dialogs::instance().inform(
            dialog_, e.description() + QStringLiteral(" For RecdID and Date, use = greater less."));
    }
}

void AdvancedSearch::restore()
{
    // Each step gets its own skipOnError call. The order matters: clear, reload, then moveFirst,
    // so with no saved position the first record is current. savedSearchPosition_ is kept here and
    // is only dropped in unloaded().
    skipOnError([&] {
        if (ctx_.records && ctx_.records->isOpen())
            ctx_.records->clearFilter();
    });
    skipOnError([&] { commands_.reloadRecords(); });
    skipOnError([&] { ctx_.records->moveFirst(); });
    if (dialog_)
        dialog_->searchButton->setEnabled(true);
    skipOnError([&] {
        if (savedSearchPosition_)
            ctx_.records->setAbsolutePosition(*savedSearchPosition_);
    });
    skipOnError([&] { form_.showCurrentRow(); });
}
