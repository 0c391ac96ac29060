/*
 * Drives the reminders panel. The constructor wires the panel's buttons and entry boxes to
 * handlers; ctx_.reminderList is the shared recordset the panel is bound to, and openReminders
 * replaces it. Add and Edit fill the entry boxes and show the entry area; OK runs update(), which
 * appends a row only when addingReminder is set, and Cancel reloads the list. Todays toggles a
 * filter on today's date, with the button's image border as its on/off state. User commands report
 * failures through showFailure; housekeeping steps ignore them.
 */
#include "Reminders.h"

#include "ReminderTime.h"
#include "RemindersPanel.h"
#include "db/DbError.h"
#include "records/CriterionText.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"
#include "ui/ToolbarEffects.h"

#include <QToolButton>

namespace {

// Runs one step of a routine whose steps ignore their own failure.
void ignoringFailure(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &) {
    }
}

QVariant textOrNull(const TextBox *box)
{
    return box->isEmpty() ? QVariant() : QVariant(box->text());
}

} // namespace

Reminders::Reminders(MainContext &ctx, RemindersPanel &panel, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , panel_(panel)
{
    using P = RemindersPanel;
    // Pairs each panel button index with its handler.
    const std::pair<int, void (Reminders::*)()> buttons[] = {
        {P::Add, &Reminders::add}, {P::Delete, &Reminders::deleteReminder},
        {P::Todays, &Reminders::todays}, {P::Edit, &Reminders::edit}};
    for (const auto &[index, command] : buttons)
        connect(panel_.buttons[size_t(index)], &QToolButton::clicked, this, command);
    connect(panel_.okButton, &QToolButton::clicked, this, &Reminders::update);
    connect(panel_.cancelButton, &QToolButton::clicked, this, &Reminders::exitEntry);
    // onPickDate is a callback set from outside; while it is unset the click does nothing.
    connect(panel_.calendarButton, &QToolButton::clicked, this, [this] {
        if (onPickDate)
            onPickDate();
    });

    TextBox *search = panel_.findBox;
    connect(search, &TextBox::changed, this, [this, search] { find(search->text()); });
    connect(search, &TextBox::clicked, this, [search] {
        // Clears the "Find" prompt text on the first click.
        if (search->text() == QLatin1String("Find"))
            search->clear();
    });

    const auto &boxes = panel_.entryBoxes;
    connect(boxes[P::Hour], &TextBox::changed, this, &Reminders::hourChanged);
    connect(boxes[P::Minute], &TextBox::changed, this, &Reminders::minuteChanged);
    connect(boxes[P::Minute], &TextBox::clicked, this, &Reminders::minuteClicked);
    connect(&panel_, &RemindersPanel::amPmToggled, this, [boxes] {
        boxes[P::AmPm]->setText(ReminderTime::toggled(boxes[P::AmPm]->text()));
    });
    // Relies on the box indices from Description to AmPm being consecutive.
    for (int i = P::Description; i <= P::AmPm; ++i)
        connect(boxes[size_t(i)], &TextBox::focusLost, this, &Reminders::entryLeft);
}

void Reminders::openReminders()
{
    // The steps are separate so a failing one does not stop the rest, and the panel is still
    // rebound if open fails. It is unbound first, so it never refers to the recordset that
    // make_unique replaces.
    ignoringFailure([&] {
        panel_.bind(nullptr);
        ctx_.reminderList = std::make_unique<Recordset>();
        ctx_.reminderList->setCursorLocation(Recordset::Cursor::Client);
    });
    ignoringFailure([&] { ctx_.reminderList->open(QStringLiteral("Select * from Reminders"), ctx_.connection); });
    ignoringFailure([&] { ctx_.reminderList->setSort(QStringLiteral("Date")); });
    ignoringFailure([&] { panel_.bind(ctx_.reminderList.get()); });
}

bool Reminders::todayCheck()
{
    // toggleTodays throws when reminderList is null, and todayCheck does not catch it, so the
    // error reaches the caller.
    openReminders();
    toggleTodays();
    Recordset &list = *ctx_.reminderList;
    if (list.recordCount() > 0) {
        if (onShowView)
            onShowView();
        return true;
    }
    // With no rows for today the filter is undone, the usual sort returns and the button shows
    // off; the caller gets false.
    list.clearFilter();
    list.setSort(QStringLiteral("Date,Time"));
    ToolbarEffects::setImageBorder(panel_.buttons[RemindersPanel::Todays], false);
    return false;
}

void Reminders::layoutView()
{
    panel_.arrangeView();
}

bool Reminders::hasRows() const
{
    return ctx_.reminderList && ctx_.reminderList->isOpen() && ctx_.reminderList->recordCount() > 0;
}

bool Reminders::isTodaysOn() const
{
    return ToolbarEffects::hasImageBorder(panel_.buttons[RemindersPanel::Todays]);
}

void Reminders::showFailure(const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &e) {
        Dialogs::instance().inform(ctx_.window, DbError::describe(e));
    }
}

void Reminders::emptyEntryBoxes()
{
    // The range stops at Minute, so the AM/PM box keeps its last text.
    for (int i = RemindersPanel::Description; i <= RemindersPanel::Minute; ++i)
        panel_.entryBoxes[size_t(i)]->clear();
}

void Reminders::add()
{
    showFailure([&] {
        emptyEntryBoxes();
        panel_.showEntry();
        panel_.entryBoxes[RemindersPanel::Description]->setFocus();
        // update() reads this flag to decide between a new row and the current one.
        addingReminder = true;
    });
}

void Reminders::edit()
{
    showFailure([&] {
        // With no current row, Edit does nothing and shows no message.
        if (!hasRows() || ctx_.reminderList->currentIndex() < 0)
            return;
        using P = RemindersPanel;
        const auto &boxes = panel_.entryBoxes;
        const Recordset &list = *ctx_.reminderList;
        emptyEntryBoxes();
        boxes[P::Description]->setText(list.value(QStringLiteral("Description")).toString());
        for (auto [box, column] : {std::pair{P::Date, "Date"}, std::pair{P::Comment, "Comment"}}) {
            const QString value = list.value(QString::fromLatin1(column)).toString();
            if (!value.isEmpty())
                boxes[size_t(box)]->setText(value);
        }
        const QString time = list.value(QStringLiteral("Time")).toString();
        // Without a Time the hour and minute stay empty and the AM/PM box keeps its previous text.
        if (!time.isEmpty()) {
            const ReminderTime::Parts parts = ReminderTime::split(time);
            boxes[P::Hour]->setText(parts.hour);
            boxes[P::Minute]->setText(parts.minute);
            boxes[P::AmPm]->setText(parts.amPm);
        }
        panel_.showEntry();
        boxes[P::Description]->setFocus();
    });
}

void Reminders::deleteReminder()
{
    showFailure([&] {
        if (!hasRows() || ctx_.reminderList->currentIndex() < 0)
            return;
        const auto answer = Dialogs::instance().message(
            ctx_.window, QStringLiteral("Delete Selected Reminder?"), Dialogs::defaultTitle(),
            QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        Recordset &list = *ctx_.reminderList;
        // Positions are 1-based: deleting the 5th of 5 rows leaves 4, and qMin(5, 4) makes the new
        // last row current.
        const int position = list.absolutePosition();
        list.deleteCurrent();
        // The row after the deleted one (or the new last one) becomes current.
        if (list.recordCount() > 0)
            list.setAbsolutePosition(qMin(position, list.recordCount()));
    });
}

void Reminders::todays()
{
    showFailure([&] { toggleTodays(); });
}

void Reminders::toggleTodays()
{
    if (!ctx_.reminderList)
        throw DbError(DbError::ObjectClosed, QStringLiteral("The reminders are not open."));
    Recordset &list = *ctx_.reminderList;
    QToolButton *button = panel_.buttons[RemindersPanel::Todays];
    if (!isTodaysOn()) {
        // Date compares as a date, so 12/05/2026 and 12/5/2026 are one day.
        list.setFilter(QStringLiteral("Date=") + Clock::instance().todayText());
        ToolbarEffects::setImageBorder(button, true);
    } else {
        list.clearFilter();
        list.setSort(QStringLiteral("Date,Time"));
        ToolbarEffects::setImageBorder(button, false);
    }
}

void Reminders::find(const QString &text)
{
    // An empty search text leaves the current row where it is.
    if (text.isEmpty())
        return;
    ignoringFailure([&] {
        Recordset &list = *ctx_.reminderList;
        // Each search starts from the first row.
        list.moveFirst();
        list.find(CriterionText::contains(QStringLiteral("Description"), text));
    });
}

void Reminders::select(int reminderId)
{
    if (!hasRows())
        return;
    Recordset &list = *ctx_.reminderList;
    const int id = list.fieldIndex(QStringLiteral("ID"));
    // Linear scan; when no row has the ID the current row is unchanged.
    for (int row = 0; row < list.recordCount(); ++row) {
        if (list.valueAt(row, id).toInt() == reminderId) {
            list.setCurrentIndex(row);
            return;
        }
    }
}

void Reminders::update()
{
    using P = RemindersPanel;
    const auto &boxes = panel_.entryBoxes;
    // A blank description makes OK do nothing, and the entry area stays open.
    if (boxes[P::Description]->isEmpty())
        return;
    showFailure([&] {
        if (!ctx_.reminderList)
            throw DbError(DbError::ObjectClosed, QStringLiteral("The reminders are not open."));
        Recordset &list = *ctx_.reminderList;
        if (addingReminder) {
            list.addNew();
            // The flag is cleared right away, so a second OK after a failed update does not add
            // another row.
            addingReminder = false;
        }
        list.setValue(QStringLiteral("Description"), boxes[P::Description]->text());
        // An empty box is stored as Null rather than an empty string.
        list.setValue(QStringLiteral("Date"), textOrNull(boxes[P::Date]));
        list.setValue(QStringLiteral("Comment"), textOrNull(boxes[P::Comment]));
        // compose gives Null without an hour and pads the hour and minutes to two digits.
        list.setValue(QStringLiteral("Time"),
                    ReminderTime::compose({boxes[P::Hour]->text(), boxes[P::Minute]->text(),
                                           boxes[P::AmPm]->text()}));
        list.update();
        panel_.hideEntry();
    });
}

void Reminders::exitEntry()
{
    int position = 0;
    // position stays 0 when it cannot be read, and 0 fails the range check below, so the reloaded
    // list keeps its own current row.
    ignoringFailure([&] { position = ctx_.reminderList->absolutePosition(); });
    addingReminder = false;
    openReminders();
    panel_.hideEntry();
    ignoringFailure([&] {
        Recordset &list = *ctx_.reminderList;
        if (position >= 1 && position <= list.recordCount())
            list.setAbsolutePosition(position);
    });
}

void Reminders::hourChanged()
{
    using P = RemindersPanel;
    const auto &boxes = panel_.entryBoxes;
    // An accepted hour (1 to 12) changes nothing; "0", "13" or text without digits clears the hour
    // and the minutes too.
    if (ReminderTime::hourAccepted(boxes[P::Hour]->text()))
        return;
    if (!boxes[P::Hour]->isEmpty())
        boxes[P::Hour]->clear();
    if (!boxes[P::Minute]->isEmpty())
        boxes[P::Minute]->clear();
}

void Reminders::minuteChanged()
{
    TextBox *minute = panel_.entryBoxes[RemindersPanel::Minute];
    // An empty minute box is allowed; "00" or "60" is cleared.
    if (!minute->isEmpty() && !ReminderTime::minuteAccepted(minute->text()))
        minute->clear();
}

void Reminders::minuteClicked()
{
    using P = RemindersPanel;
    const auto &boxes = panel_.entryBoxes;
    // A click on the minutes while the hour is empty sends the focus to the hour box.
    if (!boxes[P::Hour]->isEmpty())
        return;
    boxes[P::Hour]->setFocus();
    boxes[P::Minute]->clear();
}

void Reminders::entryLeft()
{
    // Minutes without an hour mean nothing; the focus is not held, so a
    // reminder without a time can still be written.
    using P = RemindersPanel;
    const auto &boxes = panel_.entryBoxes;
    if (boxes[P::Hour]->isEmpty() && !boxes[P::Minute]->isEmpty())
        boxes[P::Minute]->clear();
}
