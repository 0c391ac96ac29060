/*
 * Builds the Go and link-editing buttons on the record form's content panel and routes their
 * clicks. Go on the EMail box hands a mailto address to the desktop, and Go on the Link box either
 * runs the onLogIn callback or opens the chosen link. The edit buttons append a picked file to the
 * Link box or clear it after confirmation. Every action reads and writes the boxes held in
 * ctx_.fieldBox, indexed by the RecordField values that LinkBox and EmailBox stand for.
 */
#include "Links.h"

#include "ui/ChromeIcons.h"

#include "ui/Dialogs.h"
#include "ui/LinkAddress.h"
#include "ui/MainContext.h"
#include "ui/Shell.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QStyle>
#include <QToolButton>

namespace {

// The side of each square button, in the same units as the positions that Twips::rect converts.
constexpr double buttonSize = 300;

QToolButton *imageButton(QWidget *parent, const QString &name, const QString &tooltip,
                         const QIcon &icon, double left, double top)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    button->setIcon(icon);
    button->setAutoRaise(true);
    // Tab reaches it; a click leaves the focus (and the selection) where it is.
    button->setFocusPolicy(Qt::TabFocus);
    // Positions and size are given in twips and converted by Twips::rect, so the buttons sit at
    // fixed places on the content panel.
    button->setGeometry(Twips::rect(left, top, buttonSize, buttonSize));
    return button;
}

} // namespace

Links::Links(MainContext &ctx, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
{
    QWidget *panel = ctx_.contentPanel;
    goButtons[LinkBox] = imageButton(panel, QStringLiteral("ImageGo6"), QStringLiteral("Go"),
                                     ChromeIcons::icon(ChromeIcons::Go), 6250, 5215);
    goButtons[EmailBox] = imageButton(panel, QStringLiteral("ImageGo13"), QStringLiteral("Go"),
                                      ChromeIcons::icon(ChromeIcons::Go), 1080, 3175);
    editButtons[AddLinks] = imageButton(panel, QStringLiteral("ImageEditLinks0"), QStringLiteral("Add Links"),
                                        panel->style()->standardIcon(QStyle::SP_FileLinkIcon), 5750, 5650);
    editButtons[DeleteLinks] = imageButton(panel, QStringLiteral("ImageEditLinks1"), QStringLiteral("Delete Links"),
                                           panel->style()->standardIcon(QStyle::SP_DialogDiscardButton), 6100, 5650);
    // Both read "Go": a screen reader tells them apart by their box.
    goButtons[LinkBox]->setAccessibleName(QStringLiteral("Go to Link"));
    goButtons[EmailBox]->setAccessibleName(QStringLiteral("Go to EMail"));
    // Each lambda captures its own box or action value, so one go() and one editLinks() serve both
    // buttons of a pair.
    for (int box : {LinkBox, EmailBox})
        connect(goButtons[size_t(box)], &QToolButton::clicked, this, [this, box] { go(box); });
    for (EditAction action : {AddLinks, DeleteLinks})
        connect(editButtons[size_t(action)], &QToolButton::clicked, this, [this, action] { editLinks(action); });
}

void Links::setEnabled(bool enabled)
{
    for (QToolButton *button : {goButtons[LinkBox], goButtons[EmailBox], editButtons[AddLinks],
                                editButtons[DeleteLinks]})
        button->setEnabled(enabled);
}

void Links::go(int box)
{
    // Pending events are handled before the action starts.
    QApplication::processEvents();
    // Whatever goes wrong here ends the action without a word.
    try {
        if (box == EmailBox)
            goEmail();
        else if (box == LinkBox)
            goLink();
    } catch (const std::exception &) {
    }
}

void Links::goEmail()
{
    TextBox *box = ctx_.fieldBox[EmailBox];
    const QString text = box->text();
    if (text.isEmpty())
        return;
    QString target = text;
    // A carriage return means the box holds several addresses, one per line, and only the selected
    // one is used: with "a@x\r\nb@y" and "b@y" selected, the desktop gets "mailto:b@y".
    if (text.contains(QLatin1Char('\r'))) {
        target = box->selectedText();
        if (target.isEmpty()) {
            Dialogs::instance().inform(ctx_.window, QStringLiteral("Select Email for multiple Emails"));
            return;
        }
    }
    Shell::instance().open(QStringLiteral("mailto:") + target, true);
    // The selection is dropped after the hand-off, so the next Go on a multi-line box needs a
    // fresh selection.
    box->clearSelection();
}

void Links::goLink()
{
    TextBox *link = ctx_.fieldBox[LinkBox];
    // The login wins over opening the link only when user name, password and link are all filled
    // and a callback is connected; without onLogIn the link is opened as usual.
    if (!ctx_.fieldBox[RecordField::UserName]->isEmpty() && !ctx_.fieldBox[RecordField::Password]->isEmpty() && !link->isEmpty()
        && onLogIn) {
        onLogIn();
        return;
    }
    if (link->isEmpty()) {
        Dialogs::instance().inform(ctx_.window, QStringLiteral("Enter or Paste a Link in the Link Box"));
        return;
    }
    // The desktop's answer is not examined: it reports its own failures.
    Shell::instance().open(LinkAddress::choose(*link), true);
    QApplication::processEvents();
    link->clearSelection();
}

void Links::editLinks(EditAction action)
{
    TextBox *link = ctx_.fieldBox[LinkBox];
    try {
        if (action == AddLinks) {
            const QString path = Dialogs::instance().openFile(ctx_.window, QStringLiteral("Open"),
                                                              QString(), QStringLiteral("All Files (*)"));
            if (path.isEmpty())
                return;
            // Links are kept one per line with CRLF between them: a box holding "a" plus a picked
            // "/p/f" becomes "a\r\n/p/f".
            const QString text = link->isEmpty() ? path : link->text() + QStringLiteral("\r\n") + path;
            link->setText(text);
            // The box takes the focus so that the change is saved like any
            // edit when the user moves on.
            link->setFocus();
            // The whole text is selected, from 0 to its length.
            link->select(0, int(text.size()));
        } else if (action == DeleteLinks) {
            if (link->isEmpty())
                return;
            // Clearing removes every link at once, so it asks first; any answer other than Yes
            // leaves the box untouched.
            const auto answer = Dialogs::instance().message(
                ctx_.window, QStringLiteral("Remove All Links?"), Dialogs::defaultTitle(),
                QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No);
            if (answer != QMessageBox::Yes)
                return;
            link->clear();
            link->setFocus();
        }
    } catch (const std::exception &e) {
        // Unlike go(), which ends silently on an exception, an edit failure is shown to the user
        // with the exception's text.
        Dialogs::instance().inform(ctx_.window, QString::fromUtf8(e.what()));
    }
}

void Links::exploreFiles()
{
    // Opens the program's folder, ctx_.app->appFolder, through the desktop.
    Shell::instance().open(ctx_.app->appFolder);
}
