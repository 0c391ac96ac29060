#include "TabOrder.h"

#include <QWidget>

QList<QWidget *> TabOrder::within(QWidget *panel)
{
    QList<QWidget *> reached;
    QWidget *w = panel;
    do {
        if ((w == panel || panel->isAncestorOf(w)) && (w->focusPolicy() & Qt::TabFocus))
            reached << w;
        w = w->nextInFocusChain();
    } while (w && w != panel);
    return reached;
}

namespace {

// What takes the focus for `w`: a text box hands it to the editor inside.
QWidget *focusTaker(QWidget *w)
{
    while (w->focusProxy())
        w = w->focusProxy();
    return w;
}

} // namespace

void TabOrder::chain(const QList<QWidget *> &order)
{
    // Only what Tab can stop at: a link to anything else is not made, and
    // would leave the widgets after it where they were.
    QList<QWidget *> stops;
    for (QWidget *w : order) {
        QWidget *taker = w ? focusTaker(w) : nullptr;
        if (taker && (taker->focusPolicy() & Qt::TabFocus) && !stops.contains(taker))
            stops << taker;
    }
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}
