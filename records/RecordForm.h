#pragma once

#include "ui/RecordField.h"

#include <QObject>
#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TextBox;
struct MainContext;

// The record form: one text box per column of the current Notes row, their
// captions, the record counter, and the copying between the boxes and `records`.
// Leaving a box saves the record.
class RecordForm : public QObject
{
    Q_OBJECT
public:
    // Creates the boxes and captions inside ctx.contentPanel.
    explicit RecordForm(MainContext &ctx, QObject *parent = nullptr);

    void showCurrentRow();
    // Shows one column of the current row in its box (after an edit made
    // elsewhere, such as in the records grid).
    void showField(int index);
    void clearBoxes();
    // Copies the boxes into the current row without committing it; reports
    // the first failure and returns false.
    bool saveBoxes();

    // New-record mode shows as the button-face colour of the boxes.
    bool isNewRecordMode() const;
    void setNewRecordColours(bool newRecord);

    void setCounter(const QString &text);
    void showCounterForCurrentRow();

    // Off the screen: the program parks the keyboard focus here.
    QPushButton *focusSink = nullptr;
    // The drop-down of the category names, laid over the Category box.
    QComboBox *categoryChooser = nullptr;
    QLabel *favouriteMarker = nullptr;
    // The boxes' captions by field: plain ones, or underlined ones beside
    // the boxes that hold links and log-in details.
    std::array<QLineEdit *, 22> fieldCaptions{};
    std::array<QLabel *, 22> linkCaptions{};

    // Supplied by the window: what the form asks of the other parts.
    std::function<void()> onSave;            // the Save command
    std::function<void()> onNewRecord;       // the New Note command
    std::function<void()> onPlaceRecordsGrid;    // place the records grid
    std::function<void()> onShowPicture;     // show and fit the record's picture
    std::function<void()> onCounterMoved;    // the counter's text changed

    // Whether the column has a box on show (the note's rich text, its size
    // and the picture have none).
    static bool isBound(int index)
    {
        return index >= 0 && index < RecordField::Count
               && (index < RecordField::NoteRtf || index > RecordField::Photo);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildBoxes();
    void boxChanged(int index);
    void boxClicked(int index);
    void boxEdited(int index);
    void boxLostFocus(int index);
    void captionClicked(int index);
    bool categoryDropDownShown() const;
    void showCategoryDropDown();

    MainContext &ctx_;
};
