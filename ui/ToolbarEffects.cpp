/*
 * Gives the toolbar's image buttons their hover and press looks by watching mouse events through
 * one event filter. A shared HoverFrame moves over the button under the mouse and hides when the
 * mouse leaves it or moves over another part of the toolbar, the content panel or its canvas. A
 * press gives the button a border, turns the frame to the pressed colour and repaints the toolbar
 * with gradBlue raised by 10, until release. Moves over the content area or the window canvas also
 * hide the picture button strip.
 */
#include "ToolbarEffects.h"

#include "HoverFrame.h"
#include "MainContext.h"
#include "PaintedSurface.h"
#include "WindowChrome.h"

#include <QMouseEvent>
#include <QToolButton>

namespace {

// A dynamic property that records whether a button carries the border style sheet.
const char *const borderProperty = "imageBorder";

} // namespace

ToolbarEffects::ToolbarEffects(MainContext &ctx, WindowChrome &chrome, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , chrome_(chrome)
{
    hoverFrame_ = new HoverFrame(ctx_.toolBar);
    hoverFrame_->setObjectName(QStringLiteral("Shape6"));
    hoverFrame_->setBorderColor(hoverColor());
    hoverFrame_->hide();

    // Mouse tracking delivers moves with no button held, which hover needs.
    for (QToolButton *image : ctx_.toolbarButtons) {
        image->setMouseTracking(true);
        image->installEventFilter(this);
    }
    for (QWidget *w : {static_cast<QWidget *>(ctx_.toolBar), ctx_.contentPanel,
                       static_cast<QWidget *>(chrome_.contentCanvas()),
                       static_cast<QWidget *>(chrome_.windowCanvas())}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

QColor ToolbarEffects::hoverColor()
{
    return QColor(192, 192, 255);
}

QColor ToolbarEffects::pressedColor()
{
    return QColor(150, 0, 0);
}

void ToolbarEffects::setImageBorder(QToolButton *image, bool on)
{
    // Skips setting the style sheet when nothing changes, since each new sheet restyles the
    // button.
    if (hasImageBorder(image) == on)
        return;
    image->setProperty(borderProperty, on);
    image->setStyleSheet(on ? QStringLiteral("QToolButton { border: 1px solid palette(shadow); }")
                            : QString());
}

bool ToolbarEffects::hasImageBorder(const QToolButton *image)
{
    return image->property(borderProperty).toBool();
}

void ToolbarEffects::clearPressedLook(int index)
{
    // index must be a valid position in toolbarButtons; it is not checked.
    setImageBorder(ctx_.toolbarButtons[size_t(index)], false);
    hoverFrame_->hide();
}

int ToolbarEffects::imageIndex(QObject *watched) const
{
    for (size_t i = 0; i < ctx_.toolbarButtons.size(); ++i) {
        if (ctx_.toolbarButtons[i] == watched)
            return int(i);
    }
    return -1;
}

void ToolbarEffects::hover(QToolButton *image)
{
    // The frame is matched to a button by its x position, so hovering again over the same button
    // does nothing.
    if (hoverFrame_->isVisible() && hoverFrame_->x() == image->x())
        return;
    hoverFrame_->setGeometry(image->geometry());
    hoverFrame_->show();
    hoverFrame_->raise();
}

void ToolbarEffects::press(QToolButton *image)
{
    setImageBorder(image, true);
    hoverFrame_->setBorderColor(pressedColor());
    hoverFrame_->setGeometry(image->geometry());
    hoverFrame_->raise();
    chrome_.paintToolbar(ctx_.app->grad.gradBlue + 10);
}

void ToolbarEffects::release(QToolButton *image)
{
    setImageBorder(image, false);
    hoverFrame_->setBorderColor(hoverColor());
    chrome_.paintToolbar(ctx_.app->grad.gradBlue);
}

void ToolbarEffects::leave(QToolButton *image)
{
    if (hoverFrame_->isVisible() && hoverFrame_->x() == image->x())
        hoverFrame_->hide();
}

void ToolbarEffects::hidePictureStrip()
{
    if (ctx_.pictureButtonStrip)
        ctx_.pictureButtonStrip->hide();
}

bool ToolbarEffects::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (const int index = imageIndex(watched); index >= 0) {
        QToolButton *image = ctx_.toolbarButtons[size_t(index)];
        if (type == QEvent::MouseMove || type == QEvent::Enter)
            hover(image);
        else if (type == QEvent::MouseButtonPress)
            press(image);
        else if (type == QEvent::MouseButtonRelease)
            release(image);
        else if (type == QEvent::Leave)
            leave(image);
        // Button events are only watched, never consumed.
        return false;
    }
    if (type != QEvent::MouseMove)
        return false;
    if (watched == ctx_.toolBar) {
        // A move the image under the mouse left unhandled comes up here too.
        const auto *move = static_cast<QMouseEvent *>(event);
        // childAt finds the widget under the mouse; anything that is not one of the buttons, or no
        // widget at all, hides the frame.
        if (imageIndex(ctx_.toolBar->childAt(move->position().toPoint())) < 0)
            hoverFrame_->hide();
    } else if (watched == ctx_.contentPanel || watched == chrome_.contentCanvas()) {
        hoverFrame_->hide();
        hidePictureStrip();
    } else if (watched == chrome_.windowCanvas()) {
        hidePictureStrip();
    }
    return false;
}
