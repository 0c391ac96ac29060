#pragma once

#include <QLineEdit>

// A caption drawn as a read-only, borderless text box in the button-face
// colour, in Arial 9: it takes no focus and always shows its text from the
// first letter.
class CaptionBox : public QLineEdit
{
    Q_OBJECT
public:
    CaptionBox(const QString &text, QWidget *parent = nullptr);
};
