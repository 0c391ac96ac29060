#pragma once

#include <QDateTime>
#include <QObject>

class CategoryFilter;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;
class RecordCommands;
class RecordForm;
struct MainContext;

// The quick search on the right of the toolbar: a box that searches `records`
// as the user types, a label naming the searched field (a click on it
// offers the field list), "Find Next", and a timer that hides it all seven
// seconds after the last activity.
class QuickSearch : public QObject
{
    Q_OBJECT
public:
    QuickSearch(MainContext &ctx, RecordForm &form, RecordCommands &commands,
                CategoryFilter &filter, QObject *parent = nullptr);

    // The searchable field list, built at every load of the main window.
    void fillSearchFields();

    // The pointer moved over the toolbar, x pixels from its left edge.
    void toolbarMouseMove(int x);
    // Each second of hideTimer: hides the search after more than seven idle
    // seconds.
    void hideTick();
    // Searches from the first record, or from the current one for Find Next.
    void search();
    void findNext();
    // F3: shows the search with the keyboard in its box; pressed again
    // there, once something is typed, Find Next.
    void searchKey();

    QLineEdit *searchBox = nullptr;
    QLabel *fieldLabel = nullptr;
    QComboBox *fieldChooser = nullptr;
    QToolButton *findNextButton = nullptr;
    QTimer *hideTimer = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void layoutControls();
    void restartClock();
    void fieldChosen(int index);
    void setSearchVisible(bool visible);
    bool findMatch(const QString &text);
    void highlightMatch(const QString &text);

    MainContext &ctx_;
    RecordForm &form_;
    RecordCommands &commands_;
    CategoryFilter &filter_;
    QDateTime lastSearchActivity_;
    bool continueFind_ = false;
};
