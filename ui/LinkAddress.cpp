/*
 * Picks a link box's address, selecting its first line when needed.
 */
#include "LinkAddress.h"

#include "TextBox.h"

namespace LinkAddress {

QString choose(TextBox &link)
{
    const QString text = link.text();
    // Only a carriage return marks a second line.
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\r'));
    if (lineEnd < 0)
        return text;
    if (link.selectedText().isEmpty()) {
        link.setFocus();
        link.select(0, int(lineEnd));
    }
    return link.selectedText();
}

} // namespace LinkAddress
