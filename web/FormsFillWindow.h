#pragma once

#include "FormsFillEntries.h"
#include "db/Connection.h"
#include "db/Recordset.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QToolButton;
class LabelsListPanel;
struct AppState;

// The "Forms Fill" window: named sets of personal information (a title and
// sixteen label/value entries) whose values the user copies into web forms
// by hand, and the shared list of label texts. It keeps a connection of its
// own and stays on top of other windows. This class holds the list of sets
// and their commands; the entries and the labels list are parts of their own.
class FormsFillWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FirstEntry = FormsFillEntries::FirstEntry;
    static constexpr int LastEntry = FormsFillEntries::LastEntry;

    // `onClosed` runs when the window goes (it restores the main window).
    FormsFillWindow(AppState &app, std::function<void()> onClosed, QWidget *parent = nullptr);
    ~FormsFillWindow() override;

    // Shows the window on top, by the screen's right edge, and loads it.
    void open();
    // Closes the connection and hides the window.
    void unload();

    // What was typed into the shown set and not saved yet: the set's
    // identity and the boxes whose text differs from what it holds.
    struct Typing {
        bool any = false;
        QString setUid;
        std::array<QString, LastEntry + 1> labels;
        std::array<QString, LastEntry + 1> values;
        std::array<bool, LastEntry + 1> labelEdited{};
        std::array<bool, LastEntry + 1> valueEdited{};
    };
    // Another copy took the database's place: the window closes without
    // writing to the file it had open, and returns what it held typed.
    Typing unloadKeepingTyping();
    // Opens the window on the database now in place and puts the typing
    // back on the same set, written there as leaving its boxes would.
    void openWithTyping(const Typing &typing);

    // The set commands, by their button index.
    enum SetCommand { Add = 0, Delete = 1, Refresh = 5 };
    void runSetCommand(int index);
    void renameSet();
    void showLabelsList();
    // A choice from the title list (a position in it).
    void chooseSet(int listIndex);

    FormsFillEntries &entries() { return *entries_; }
    LabelsListPanel &labelsList() { return *labelsList_; }

    QComboBox *titleCombo = nullptr;
    std::array<QToolButton *, 6> setButtons{};
    QToolButton *renameButton = nullptr;
    QToolButton *labelsListButton = nullptr;
    QLabel *newSetHint = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    void placeOnScreen();
    void load();

    void fillTitleList();
    void showLabels();
    void showValues();
    // The identity of the set on show, read while the file is still the
    // one opened: after a write in place the connection reads another copy.
    void noteShownSet();
    void saveLabels();
    void saveValues();
    void readLabelsList();
    void openSets();

    bool hasSets() const;
    void showTitle(const QString &title);
    void addSet();
    void deleteSet();
    // Leaving a box of an entry: the whole set's labels or values are written.
    void boxLeft(bool labels);
    // Writes `column(k)` for every entry from the boxes; a failure is told
    // and the typed text stays in the boxes.
    void saveEntries(int (*column)(int), const std::array<TextBox *, LastEntry + 1> &boxes);
    void report(const std::exception &failure);
    // Tells the failure, then puts the window back in order.
    void reportThen(const std::exception &failure, const std::function<void()> &recover);
    // A change of the shown set that could not be written is dropped.
    void dropPendingChange();

    AppState &app_;
    std::function<void()> onClosed_;
    Connection connection_;
    std::unique_ptr<Recordset> sets_;
    FormsFillEntries *entries_ = nullptr;
    LabelsListPanel *labelsList_ = nullptr;
    bool loading_ = false;
    bool keepingTyping_ = false;
    qint64 shownId_ = 0;
    QString shownUid_;
};
