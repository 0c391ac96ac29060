#include "CaptionBox.h"

CaptionBox::CaptionBox(const QString &text, QWidget *parent)
    : QLineEdit(text, parent)
{
    // Read as the caption it is, not as an unnamed text box.
    setAccessibleName(text);
    setReadOnly(true);
    setFrame(false);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setFont(QFont(QStringLiteral("Arial"), 9));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    setPalette(pal);
    // Setting the text leaves the caret at its end, which scrolls a text
    // that does not quite fit to show its end instead of its start.
    setCursorPosition(0);
}
