#pragma once

#include <QObject>

// The window's image buttons (flat tool buttons that rise under the mouse)
// draw no focus of their own: while the keyboard is on one (not put there
// by a click) it is shown raised, so the user sees where the keys go.
// Watches the whole application while it lives.
class FocusMark : public QObject
{
    Q_OBJECT
public:
    explicit FocusMark(QObject *parent = nullptr);
    ~FocusMark() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
