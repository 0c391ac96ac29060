#pragma once

#include <QObject>
#include <functional>

class RemindersPanel;
struct MainContext;

// The reminders: `reminderList` and the commands of the Reminders view (add,
// edit, delete, today's, find), the entry panel's rules and its Update and
// Exit, and the start-up check that shows today's reminders.
class Reminders : public QObject
{
    Q_OBJECT
public:
    Reminders(MainContext &ctx, RemindersPanel &panel, QObject *parent = nullptr);

    // (Re)opens `reminderList` sorted by Date and binds the grid; every step
    // ignores its own failure.
    void openReminders();
    // The load's check: opens the reminders and restricts them to today's.
    // With none for today the list goes back to all of them, sorted by date
    // and time. Returns whether today's reminders are shown; throws what
    // the Today's command could not do.
    bool todayCheck();
    // Lays out the view's panel when the Reminders view is shown.
    void layoutView();

    // The buttons; failures are shown in a message box.
    void add();
    void edit(); // the selected reminder into the entry boxes
    void deleteReminder();
    void todays();
    bool isTodaysOn() const;
    // A change of the find box: moves to the first reminder whose
    // Description contains the text.
    void find(const QString &text);
    // Makes the reminder with this ID current when the list shows it.
    void select(int reminderId);
    void update(); // okButton
    void exitEntry(); // cancelButton

    bool addingReminder = false;

    // Supplied by the window.
    std::function<void()> onShowView; // the Reminders view command
    std::function<void()> onPickDate; // the calendar for the reminder's Date box

private:
    // Switches the today restriction; throws on failure.
    void toggleTodays();
    void showFailure(const std::function<void()> &body);
    bool hasRows() const;
    void emptyEntryBoxes();
    // The entry boxes' rules.
    void hourChanged();
    void minuteChanged();
    void minuteClicked();
    void entryLeft();

    MainContext &ctx_;
    RemindersPanel &panel_;
};
