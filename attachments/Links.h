#pragma once

#include "ui/RecordField.h"

#include <QObject>
#include <QString>
#include <array>
#include <functional>

class QToolButton;
class TextBox;
struct MainContext;

// The record's links and e-mail addresses: the Go buttons beside the Link
// and EMail boxes, which hand a target to the desktop (or start the
// automatic login), the buttons that add a file to the links or clear
// them, and Explore Files, which opens the program's folder.
class Links : public QObject
{
    Q_OBJECT
public:
    enum EditAction { AddLinks = 0, DeleteLinks = 1 };
    static constexpr int LinkBox = RecordField::Link;
    static constexpr int EmailBox = RecordField::Email;

    // Creates the buttons beside the boxes of the record form.
    explicit Links(MainContext &ctx, QObject *parent = nullptr);

    // Go beside the box: LinkBox or EmailBox.
    void go(int box);
    void editLinks(EditAction action);
    void exploreFiles();
    // The buttons are off while a new record is entered.
    void setEnabled(bool enabled);

    // The automatic login for the current record (the main window connects
    // it). Go on a link with a user name and a password runs it instead of
    // opening the link.
    std::function<void()> onLogIn;

    // By box index: LinkBox and EmailBox only.
    std::array<QToolButton *, 14> goButtons{};
    std::array<QToolButton *, 2> editButtons{};

private:
    void goEmail();
    void goLink();

    MainContext &ctx_;
};
