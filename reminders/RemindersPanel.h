#pragma once

#include <QObject>
#include <QKeySequence>
#include <array>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class QWidget;
class Recordset;
class RecordsetModel;
class TextBox;
struct MainContext;

// The widgets of the Reminders view inside ctx.remindersPanel: the caption, the
// grid `reminderGrid` over `reminderList`, the find box, the four buttons, and
// the entry panel `entryPanel` with its boxes. The grid's current row
// and the recordset's are one; everything else is handed to Reminders.
class RemindersPanel : public QObject
{
    Q_OBJECT
public:
    // Indexes of `buttons`.
    enum Button { Add = 0, Delete = 1, Todays = 2, Edit = 3 };
    // Indexes of `entryBoxes`.
    enum Box { Description = 1, Date = 2, Comment = 3, Hour = 4, Minute = 5, AmPm = 6 };

    explicit RemindersPanel(MainContext &ctx, QObject *parent = nullptr);

    // Binds the grid to reminders and applies the column settings.
    void bind(Recordset *reminders);
    // The caption, grid, buttons and find box within the panel.
    void arrangeView();
    // Shows the entry panel over the whole view, in front. While it shows,
    // Tab goes round its controls, Return updates (Ctrl+Return in the
    // Comment) and Escape exits.
    void showEntry();
    // Hides it; the keyboard it had goes to the grid.
    void hideEntry();
    bool isEntryShown() const;

    QLineEdit *viewCaption = nullptr;
    QTableView *reminderGrid = nullptr;
    TextBox *findBox = nullptr;
    std::array<QToolButton *, 4> buttons{};
    // Add's key, from anywhere in the window while the reminder list shows.
    inline static const QKeySequence addKey{Qt::ALT | Qt::Key_A};

    QWidget *entryPanel = nullptr;
    // The entry panel, shown over the view by Add and Edit.
    std::array<TextBox *, 7> entryBoxes{};      // 1 to 6, by Box
    std::array<QLineEdit *, 13> entryCaptions{}; // 9 to 12, as the panel's rows number them
    QToolButton *calendarButton = nullptr;
    QToolButton *okButton = nullptr;
    QToolButton *cancelButton = nullptr;

    RecordsetModel *model() const { return model_; }

signals:
    // A click on the AM/PM box, or Space / an arrow key in it.
    void amPmToggled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildView();
    void buildEntry();
    void setColumns();
    // Wide enough for any date m/d/yyyy in the grid's font.
    int dateColumnWidth() const;
    void followRecordset();
    void setViewControlsShown(bool shown);
    // A key pressed (or about to be, as a shortcut) in the entry panel;
    // true when the form took it.
    bool entryKey(QWidget *watched, QKeyEvent *event);

    MainContext &ctx_;
    RecordsetModel *model_ = nullptr;
};
