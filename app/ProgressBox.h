#pragma once

#include "ui/TypedAhead.h"
#include "ui/WorkProgress.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The progress box shown during long operations: a caption and two lines,
// no buttons. Callers set the texts before showing it; unload() hides it and
// restores the design texts. Work that can be cancelled shows it through
// WorkProgress, with a Cancel button. Keys typed while it shows without
// one are kept for the window that comes after it (typedAhead()).
class ProgressBox : public QDialog, public WorkProgress
{
    Q_OBJECT
public:
    explicit ProgressBox(QWidget *parent = nullptr);

    void setTexts(const QString &caption, const QString &firstLine, const QString &secondLine);
    void setFirstLine(const QString &text);
    QString firstLine() const;
    QString secondLine() const;
    // Shows the box without blocking and lets it paint.
    void showNow();
    // Hides the box; keys typed ahead that were not handed on are dropped.
    void unload();
    // Without a Cancel button Escape does nothing; with one it cancels.
    void reject() override;

    void begin(const QString &caption, const QString &line1, const QString &line2) override;
    bool advance(const QString &line1, const QString &line2) override;
    void end() override;
    QPushButton *cancelButton() const { return cancel_; }
    TypedAhead &typedAhead() { return typedAhead_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *firstLine_;
    QLabel *secondLine_;
    QPushButton *cancel_;
    bool cancelled_ = false;
    TypedAhead typedAhead_;
};
