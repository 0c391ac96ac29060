/*
 * Builds a fixed-size, application-modal tool dialog with an icon, two centred text lines and a
 * hidden Cancel button, and serves both as a plain progress box and as a WorkProgress. begin shows
 * the Cancel button and clears the cancelled flag, advance updates the lines, pumps events so
 * clicks and repaints get through, and reports whether to go on, and end or unload hides the box
 * and restores the design texts. Keys typed while no Cancel button shows are kept in typedAhead_
 * instead of being handled.
 */
#include "ProgressBox.h"

#include "ui/Twips.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {
const char *designCaption = "Compact DataBase";
const char *designLabel1 = "Compacting DataBase";
const char *designLabel2 = "Please Wait ...";
} // namespace

ProgressBox::ProgressBox(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , firstLine_(new QLabel(this))
    , secondLine_(new QLabel(this))
    , cancel_(new QPushButton(QStringLiteral("Cancel"), this))
{
    setFixedSize(Twips::toPixels(4824), Twips::toPixels(2124));
    // While it is up, long work runs and no other window may take input.
    setWindowModality(Qt::ApplicationModal);
    auto *picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
    auto *layout = new QVBoxLayout(this);
    for (QLabel *label : {picture, firstLine_, secondLine_}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    // The button stays hidden until begin; reject and keyPressEvent use its visibility to tell a
    // cancellable run from a plain progress box.
    cancel_->hide();
    // The click only sets the flag; the running work sees it at its next advance call, which then
    // returns false.
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    QFont bold = firstLine_->font();
    bold.setBold(true);
    firstLine_->setFont(bold);
    setTexts(designCaption, designLabel1, designLabel2);
}

void ProgressBox::setTexts(const QString &caption, const QString &firstLine, const QString &secondLine)
{
    setWindowTitle(caption);
    firstLine_->setText(firstLine);
    secondLine_->setText(secondLine);
}

void ProgressBox::setFirstLine(const QString &text)
{
    firstLine_->setText(text);
}

QString ProgressBox::firstLine() const { return firstLine_->text(); }
QString ProgressBox::secondLine() const { return secondLine_->text(); }

void ProgressBox::showNow()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    // Processing events here lets the box paint before the caller's long work blocks the event
    // loop.
    QApplication::processEvents();
}

void ProgressBox::reject()
{
    // Without the Cancel button, reject does nothing, so Escape or a close request cannot dismiss
    // the box in the middle of work.
    if (cancel_->isVisible())
        cancelled_ = true;
}

void ProgressBox::begin(const QString &caption, const QString &line1, const QString &line2)
{
    setTexts(caption, line1, line2);
    // Reset so that a cancel from an earlier run does not stop this one.
    cancelled_ = false;
    cancel_->show();
    cancel_->setFocus();
    showNow();
}

bool ProgressBox::advance(const QString &line1, const QString &line2)
{
    // An empty text leaves that line as it was, so a caller can update just one of the lines.
    if (!line1.isEmpty())
        firstLine_->setText(line1);
    if (!line2.isEmpty())
        secondLine_->setText(line2);
    QApplication::processEvents();
    return !cancelled_;
}

void ProgressBox::end()
{
    unload();
}

void ProgressBox::keyPressEvent(QKeyEvent *event)
{
    // Escape does nothing here unless it cancels, and is not for the
    // next window either (it would refresh the main window).
    if (cancel_->isVisible() || event->key() == Qt::Key_Escape)
        QDialog::keyPressEvent(event);
    else
        typedAhead_.keep(*event);
}

void ProgressBox::unload()
{
    // Keys that were not handed on by now are dropped and never reach a later window.
    typedAhead_.clear();
    hide();
    cancel_->hide();
    setTexts(designCaption, designLabel1, designLabel2);
}
