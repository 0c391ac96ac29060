#pragma once

#include "CalendarMonth.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <array>

struct AppState;
class PaintedSurface;
class QLabel;
class QPushButton;
class QScrollBar;
class QToolButton;
class TextBox;

// The calendar date picker: a small month calendar from which one click
// writes a day, m/d/yyyy, into the date box named by `calendarTarget` and
// hides the window. It starts at today's month each time it becomes the
// active window; closing it only hides it.
class CalendarPicker : public QDialog
{
    Q_OBJECT
public:
    // The values of `calendarTarget`.
    static QString recordDate() { return QStringLiteral("Form1RsDate"); }
    static QString reminderDate() { return QStringLiteral("Form1RemDate"); }

    // Loads the calendar hidden: paints the header and places the window to
    // the right of `opener` (the record's calendar button) on mainWindow.
    CalendarPicker(AppState &app, QWidget *mainWindow, const QWidget *opener);

    // The box a target name fills.
    void setTarget(const QString &target, TextBox *box);
    // An opener's click: sets `calendarTarget` and shows the calendar
    // without blocking.
    void openFor(const QString &target);
    void setStatusText(const QString &text);
    // Every request to unload the calendar only hides it.
    void unload();

    // Enter, and each activation: back to today's month.
    void reset();
    // A click on day cell `cell`.
    void pick(int cell);

    const CalendarMonth &month() const { return month_; }
    // The cell marked as today, -1 when none is.
    int markedCell() const { return marked_; }
    // The day the keyboard is on, drawn framed: the shown date's at first;
    // the arrow keys move it, Space picks it, Page Up / Page Down go a
    // month back or on.
    int keyboardCell() const { return keyCell_; }

    // A calendar button for beside a date box, and its picture.
    static QToolButton *openerButton(QWidget *parent);
    static QIcon icon();

    PaintedSurface *header = nullptr;
    QLabel *monthLabel = nullptr; // month
    QScrollBar *monthScroll = nullptr;
    QLabel *yearLabel = nullptr; // year
    QScrollBar *yearScroll = nullptr;
    std::array<QLabel *, 7> weekdayLabels{};
    std::array<QLabel *, CalendarMonth::cellCount> dayCells{};
    QLabel *statusLine = nullptr; // status line
    QPushButton *resetButton = nullptr; // Reset, reached only through Enter

    static QColor cellColor() { return QColor(0, 0, 64); }
    static QColor todayColor() { return QColor(Qt::red); }

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader();
    void buildDays();
    // To the right of the opener, level with the main window's top part.
    void place();
    void scrolled();
    void renderMonth();
    // Hover colours; -1: the mouse is over the background.
    void hover(int cell);
    void setCellLook(QLabel *cell, const QColor &text, bool marked);
    void setKeyboardCell(int cell);
    int cellIndex(QObject *watched) const;

    AppState &app_;
    QPointer<const QWidget> opener_;
    CalendarMonth month_;
    int marked_ = -1;
    int keyCell_ = -1;
    QHash<QString, QPointer<TextBox>> targets_;
};
