#pragma once

#include <QString>

class TextBox;

namespace LinkAddress {

// The address a link box stands for: its whole text when it holds one line;
// otherwise the selected text, and when nothing is selected the box takes
// the focus and its first line is selected and used.
QString choose(TextBox &link);

} // namespace LinkAddress
