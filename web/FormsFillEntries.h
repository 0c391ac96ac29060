#pragma once

#include <QObject>
#include <QPalette>

#include <array>

class QComboBox;
class QToolButton;
class QWidget;
class TextBox;

// The sixteen entries of the forms-fill window, one row each: a label box,
// a value box and a button that copies the value; and the label picker, a
// drop-down laid over a label box while it is edited. Entries use the
// indexes FirstEntry to LastEntry, as the boxes always have.
class FormsFillEntries : public QObject
{
    Q_OBJECT
public:
    static constexpr int FirstEntry = 2;
    static constexpr int LastEntry = 17;

    // Lays the rows out in `area` from `top` down.
    FormsFillEntries(QWidget *area, int top, QObject *parent = nullptr);

    // Where entry `index` is stored in a row of FrmFill.
    static int labelColumn(int index) { return 2 * (index - FirstEntry) + 2; }
    static int valueColumn(int index) { return 2 * (index - FirstEntry) + 3; }

    void clear();
    void setLocked(bool locked);
    void colourLabels(QPalette::ColorRole role);
    // The texts the picker offers; with none, a click opens no picker.
    void setPickerLabels(const QStringList &labels);
    // The picker may open (not while the database is read-only).
    void setPickerAllowed(bool allowed) { pickerAllowed_ = allowed; }

    // Opens the picker over label box `index`, with its text.
    void openPicker(int index);
    // Hides the picker; an edit made in it counts as leaving its label box.
    void leavePicker();
    bool isPicking() const { return picking_ >= FirstEntry; }

    // Puts the value of entry `index` on the clipboard, unless it is empty.
    void copyValue(int index);

    std::array<TextBox *, LastEntry + 1> labelBoxes{};
    std::array<TextBox *, LastEntry + 1> valueBoxes{};
    std::array<QToolButton *, LastEntry + 1> copyButtons{};
    QComboBox *labelPicker = nullptr;

signals:
    // A label box (or the picker over it) was left: the labels are to be saved.
    void labelsLeft();
    // A value box was left.
    void valuesLeft();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pickerChanged(const QString &text);
    int labelIndexOf(const QObject *editor) const;
    // The widget is the picker's open list (or inside it).
    bool inPickerList(const QWidget *widget) const;

    bool pickerAllowed_ = true;
    // The label box the picker edits; below FirstEntry while it is closed.
    int picking_ = -1;
};
