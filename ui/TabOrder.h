#pragma once

#include <QList>

class QWidget;

// The order Tab visits a window's controls in, set to follow the window's
// visual order where creation order would not.
namespace TabOrder {

// The controls inside `panel` that Tab reaches (the panel itself too when
// it does), in the order they have among themselves.
QList<QWidget *> within(QWidget *panel);

// Makes Tab go from each widget of `order` to the next.
void chain(const QList<QWidget *> &order);

} // namespace TabOrder
