#include "TypedAhead.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

#include <utility>

namespace {

// The window's enabled shortcut for sequence, where its widget is on show.
QShortcut *shortcutFor(QWidget *window, const QKeySequence &sequence)
{
    for (QShortcut *shortcut : window->findChildren<QShortcut *>()) {
        const auto *owner = qobject_cast<QWidget *>(shortcut->parent());
        if (shortcut->isEnabled() && shortcut->key() == sequence && owner && owner->isVisible())
            return shortcut;
    }
    return nullptr;
}

} // namespace

void TypedAhead::keep(const QKeyEvent &event)
{
    keys_.append({event.keyCombination(), event.text()});
}

void TypedAhead::deliverTo(QWidget *window)
{
    for (const Key &key : std::exchange(keys_, {})) {
        // Looked up for each key: a command may move the focus or change
        // which commands are enabled.
        if (QShortcut *shortcut = shortcutFor(window, QKeySequence(key.combination))) {
            emit shortcut->activated();
            continue;
        }
        QWidget *target = window->focusWidget() ? window->focusWidget() : window;
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key.combination.key(), key.combination.keyboardModifiers(), key.text);
            QCoreApplication::sendEvent(target, &event);
        }
    }
}
