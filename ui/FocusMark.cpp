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
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool byKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                                || reason == Qt::ShortcutFocusReason;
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
