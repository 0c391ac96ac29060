#pragma once

#include "db/Connection.h"
#include "db/Recordset.h"

#include <QPalette>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TextBox;
struct AppState;

// The "Forms Fill" window: named sets of personal information (a title and
// sixteen label/value entries) whose values the user copies into web forms
// by hand, and the shared list of label texts. It keeps a connection of its
// own and stays on top of other windows.
// Known in the original design as Form7.
class FormsFillWindow : public QWidget
{
    Q_OBJECT
public:
    // Entries use the indexes FirstEntry to LastEntry, as the boxes always have.
    static constexpr int FirstEntry = 2;
    static constexpr int LastEntry = 17;
    static constexpr int Entries = LastEntry - FirstEntry + 1;

    // `onClosed` runs when the window goes (it restores the main window).
    FormsFillWindow(AppState &app, std::function<void()> onClosed, QWidget *parent = nullptr);
    ~FormsFillWindow() override;

    // Shows the window on top, by the screen's right edge, and loads it.
    void open();
    // Closes the connection and hides the window.
    void unload();

    // The set commands, by their button index.
    enum SetCommand { Add = 0, Delete = 1, Refresh = 5 };
    void runSetCommand(int index);
    void renameSet();
    void showLabelsList();
    // The label list panel's Add (0) and Delete (1), and its Exit.
    void editLabelsList(int index);
    void hideLabelsList();
    void copyValue(int index);
    // A choice from the title list (a position in it).
    void chooseSet(int listIndex);

    QComboBox *titleCombo = nullptr;
    std::array<TextBox *, LastEntry + 1> labelBoxes{};
    std::array<TextBox *, LastEntry + 1> valueBoxes{};
    std::array<QToolButton *, LastEntry + 1> copyButtons{};
    std::array<QToolButton *, 6> setButtons{};
    QToolButton *renameButton = nullptr;
    QToolButton *labelsListButton = nullptr;
    QWidget *labelsListPanel = nullptr;
    QLineEdit *labelEntry = nullptr;
    QListWidget *labelsListItems = nullptr;
    std::array<QToolButton *, 2> labelsListButtons{};
    QPushButton *labelsListExit = nullptr;
    QComboBox *labelPicker = nullptr;
    QLabel *newSetHint = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void buildEntries(QWidget *area);
    void buildLabelsList();
    void placeOnScreen();
    void load();

    void PFillTitles();
    void PShowLbls();
    void PShowFlds();
    void PClearBoxes();
    void PSaveLbls();
    void PSaveFlds();
    void PReadLbls();
    void POpenSets();

    bool hasSets() const;
    void showTitle(const QString &title);
    void colourLabelBoxes(QPalette::ColorRole role);
    void addSet();
    void deleteSet();
    // Leaving a box of an entry: the whole set's labels or values are written.
    void boxLeft(bool labels);
    // Writes `column(k)` for every entry from the boxes; a failure is told
    // and the typed text stays in the boxes.
    void saveEntries(const std::function<int(int)> &column, const std::array<TextBox *, LastEntry + 1> &boxes);
    void labelBoxClicked(int index);
    void pickerChanged(const QString &text);
    void addLabel();
    void deleteLabel();
    void report(const std::exception &failure);
    // Tells the failure, then puts the window back in order.
    void reportThen(const std::exception &failure, const std::function<void()> &recover);
    // A change of the shown set that could not be written is dropped.
    void dropPendingChange();

    AppState &app_;
    std::function<void()> onClosed_;
    Connection cnFill;
    std::unique_ptr<Recordset> rsFill;
    std::unique_ptr<Recordset> rsFillLbls;
    int crtLblIndex = FirstEntry;
    bool loading_ = false;
};
