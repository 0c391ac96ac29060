#pragma once

#include <QKeyCombination>
#include <QList>
#include <QString>

class QKeyEvent;
class QWidget;

// Keys typed while a busy box held the keyboard (the progress box of a
// start-up or a reload), kept for the window that comes next, so that a
// user who types ahead loses nothing: a key that is one of that window's
// shortcuts runs its command, any other goes to the window's focused box as
// if typed there.
class TypedAhead
{
public:
    void keep(const QKeyEvent &event);
    void clear() { keys_.clear(); }
    bool isEmpty() const { return keys_.isEmpty(); }
    // Hands the kept keys to window in the order they were typed, and
    // forgets them.
    void deliverTo(QWidget *window);

private:
    struct Key
    {
        QKeyCombination combination;
        QString text;
    };
    QList<Key> keys_;
};
