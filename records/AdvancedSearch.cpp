#include "AdvancedSearch.h"

#include "CategoryFilter.h"
#include "CriterionText.h"
#include "FormFind.h"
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

FormFind *AdvancedSearch::dialog() const
{
    return dialog_;
}

void AdvancedSearch::open()
{
    if (!ctx_.hasRecords())
        return;
    QStringList names{QStringLiteral("RecID")};
    Recordset *rs = ctx_.records.get();
    for (int i = 1; i <= RecordField::Password && i < rs->fieldCount(); ++i)
        if (RecordForm::isBound(i))
            names << rs->fieldName(i);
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
    dialog_->TextSearch->setFocus(Qt::ShortcutFocusReason);
    dialog_->TextSearch->selectAll();
}

void AdvancedSearch::load()
{
    dialog_ = new FormFind(ctx_.window);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // The main window keeps the keyboard: the user goes on working there.
    dialog_->setAttribute(Qt::WA_ShowWithoutActivating);
    connect(dialog_, &FormFind::searchClicked, this, &AdvancedSearch::search);
    connect(dialog_, &FormFind::restoreClicked, this, &AdvancedSearch::restore);
    connect(dialog_, &QObject::destroyed, this, &AdvancedSearch::unloaded);

    dialog_->adjustSize();
    const QScreen *screen = ctx_.window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        const QSize size = dialog_->frameGeometry().size();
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
    const QString text = dialog_->TextSearch->text();
    if (dialog_->CheckBiDirctSearch->isChecked())
        return CriterionText::inAnyTextField(text);
    const auto op = CriterionText::Operator(qBound(0, dialog_->ComboOperator->currentIndex(), 5));
    if (dialog_->ComboField->currentText() == QLatin1String("RecID")) {
        // Text that is no whole number matches no record's ID.
        if (!CriterionText::idEquals(text))
            return std::nullopt;
        return CriterionText::comparison(QStringLiteral("ID"), op, text.trimmed());
    }
    return CriterionText::comparison(dialog_->ComboField->currentText(), op, text);
}

void AdvancedSearch::search()
{
    if (!dialog_)
        return;
    try {
        if (!ctx_.hasRecords())
            return;
        if (dialog_->TextSearch->text().isEmpty()) {
            dialog_->TextSearch->setFocus();
            return;
        }
        const std::optional<QString> filter = filterText();
        Recordset *rs = ctx_.records.get();
        const int position = rs->absolutePosition();
        savedSearchPosition_ = position > 0 ? std::optional<int>(position) : std::nullopt;
        if (filter)
            rs->setFilter(*filter);
        if (!filter || rs->recordCount() == 0) {
            Dialogs::instance().inform(dialog_, QStringLiteral("No Records Found"));
            restore();
            return;
        }
        form_.setCounter(QStringLiteral("Record %1 / %2").arg(rs->absolutePosition()).arg(rs->recordCount()));
        form_.showCurrentRow();
        // A further search starts from all records again: Restore first.
        dialog_->cmdOk->setEnabled(false);
    } catch (const DbError &e) {
        Dialogs::instance().inform(
            dialog_, e.description() + QStringLiteral(" For RecdID and Date, use = greater less."));
    }
}

void AdvancedSearch::restore()
{
    skipOnError([&] {
        if (ctx_.records && ctx_.records->isOpen())
            ctx_.records->clearFilter();
    });
    skipOnError([&] { commands_.PRefreshRs(); });
    skipOnError([&] { ctx_.records->moveFirst(); });
    if (dialog_)
        dialog_->cmdOk->setEnabled(true);
    skipOnError([&] {
        if (savedSearchPosition_)
            ctx_.records->setAbsolutePosition(*savedSearchPosition_);
    });
    skipOnError([&] { form_.showCurrentRow(); });
}
