#include "PicturePanel.h"

#include "Picture.h"
#include "ui/MainContext.h"
#include "ui/PaintedSurface.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QFocusEvent>
#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace {

struct Button
{
    Picture::Action action;
    const char *tooltip;
    QStyle::StandardPixmap icon;
};

// Left to right in the strip.
const Button buttons[] = {
    {Picture::Load, "Load from File and Save to DataBase", QStyle::SP_DialogOpenButton},
    {Picture::Paste, "Paste from Clipboard", QStyle::SP_FileDialogNewFolder},
    {Picture::SaveAndOpen, "Save to File and Open in Editor", QStyle::SP_DialogSaveButton},
    {Picture::Paint, "Open in MSPaint", QStyle::SP_FileDialogDetailedView},
    {Picture::Delete, "Delete", QStyle::SP_TrashIcon},
};

constexpr double buttonSize = 300;
constexpr double stripPadding = 30;

} // namespace

PicturePanel::PicturePanel(MainContext &ctx, Picture &picture, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , picture_(picture)
{
    QWidget *panel = ctx_.picturePanel;
    auto *strip = new PaintedSurface(panel);
    strip->setObjectName(QStringLiteral("PicturePicMenu"));
    strip->resize(Twips::toPixels(2 * stripPadding + 5 * buttonSize),
                  Twips::toPixels(2 * stripPadding + buttonSize));
    strip->hide();
    ctx_.pictureButtonStrip = strip;

    double left = stripPadding;
    for (const Button &b : buttons) {
        auto *button = new QToolButton(strip);
        button->setObjectName(QStringLiteral("ImagePicEdit%1").arg(int(b.action)));
        button->setToolTip(QString::fromLatin1(b.tooltip));
        button->setIcon(panel->style()->standardIcon(b.icon));
        button->setAutoRaise(true);
        // Like the rest of the window's image buttons: Tab reaches it, and a
        // click leaves the focus in the box being edited.
        button->setFocusPolicy(Qt::TabFocus);
        button->installEventFilter(this);
        button->setGeometry(Twips::rect(left, stripPadding, buttonSize, buttonSize));
        connect(button, &QToolButton::clicked, this,
                [this, action = b.action] { picture_.perform(action); });
        actionButtons[size_t(b.action)] = button;
        left += buttonSize;
    }

    loadingNotice = new QLabel(QStringLiteral("Loading..."), panel);
    loadingNotice->setObjectName(QStringLiteral("LabelLoading"));
    QFont font = loadingNotice->font();
    font.setBold(true);
    loadingNotice->setFont(font);
    loadingNotice->adjustSize();
    loadingNotice->hide();
    connect(&picture_, &Picture::loading, this, &PicturePanel::showLoading);

    // Mouse moves over the picture show the strip; they stop at the panel,
    // so the content panel behind (where moves hide the strip) never sees them.
    for (QWidget *w : {panel, static_cast<QWidget *>(ctx_.pictureView)}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    panel->setAttribute(Qt::WA_NoMousePropagation);
    // The keyboard's way to the strip: Tab to the picture shows it, Tab again
    // goes along its buttons.
    panel->setFocusPolicy(Qt::TabFocus);
    panel->setAccessibleName(QStringLiteral("Picture"));
    panel->setToolTip(QStringLiteral("Picture: Tab to its buttons"));
    arrange();
}

void PicturePanel::arrange()
{
    QWidget *panel = ctx_.picturePanel;
    QWidget *strip = ctx_.pictureButtonStrip;
    const double left = Twips::fromPixels(panel->width()) - Twips::fromPixels(strip->width()) - 50;
    strip->move(Twips::toPixels(left), Twips::toPixels(50));
    loadingNotice->move(panel->width() / 2 - loadingNotice->width() / 2,
                       panel->height() / 2 - loadingNotice->height() / 2);
}

void PicturePanel::showLoading(bool on)
{
    if (!on) {
        loadingNotice->hide();
        return;
    }
    arrange();
    loadingNotice->show();
    loadingNotice->raise();
}

bool PicturePanel::hasKeyboardFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == ctx_.picturePanel || focus->parentWidget() == ctx_.pictureButtonStrip);
}

bool PicturePanel::eventFilter(QObject *watched, QEvent *event)
{
    const bool reached = event->type() == QEvent::MouseMove
                         || (event->type() == QEvent::FocusIn && hasKeyboardFocus());
    if (reached && ctx_.pictureButtonStrip->isHidden()) {
        ctx_.pictureButtonStrip->show();
        ctx_.pictureButtonStrip->raise();
    }
    // The keyboard has left the picture and its strip. Another window in
    // front (the open dialog of Load) is no leaving: the keyboard comes
    // back to the button once it closes, and a hidden button could not
    // keep it.
    if (event->type() == QEvent::FocusOut && !hasKeyboardFocus() && !ctx_.picturePanel->underMouse()
        && static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason)
        ctx_.pictureButtonStrip->hide();
    if (watched == ctx_.picturePanel && event->type() == QEvent::Resize)
        arrange();
    return QObject::eventFilter(watched, event);
}
