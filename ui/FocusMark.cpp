#include "FocusMark.h"

#include <QApplication>
#include <QFocusEvent>
#include <QToolButton>

namespace {
const char *const raisedForFocus = "raisedForFocus";
}

FocusMark::FocusMark(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

FocusMark::~FocusMark()
{
    qApp->removeEventFilter(this);
}

bool FocusMark::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
        return false;
    auto *button = qobject_cast<QToolButton *>(watched);
    if (!button)
        return false;
    if (event->type() == QEvent::FocusIn) {
        // Whatever brought the keyboard here (Tab, a window opening or
        // coming back to the front), a click excepted, the user must see it.
        const bool byKeyboard = static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason;
        if (byKeyboard && button->autoRaise()) {
            button->setAutoRaise(false);
            button->setProperty(raisedForFocus, true);
        }
    } else if (button->property(raisedForFocus).toBool()) {
        button->setAutoRaise(true);
        button->setProperty(raisedForFocus, false);
    }
    return false;
}
