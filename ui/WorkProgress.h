#pragma once

#include <QString>

// The progress box as long work that the user may cancel sees it: shown with
// a caption and two lines, kept painted while the work goes on, and asked
// whether the user has cancelled.
class WorkProgress
{
public:
    virtual ~WorkProgress() = default;

    // Shows the box, with a Cancel button, in front of every other window.
    virtual void begin(const QString &caption, const QString &line1, const QString &line2) = 0;
    // New text for the lines (an empty text keeps a line); lets pending
    // events run, so the box is painted and Cancel can be pressed. Returns
    // false once the user has cancelled.
    virtual bool advance(const QString &line1, const QString &line2) = 0;
    virtual void end() = 0;
};
