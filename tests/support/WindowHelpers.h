#pragma once

class QWidget;

namespace WindowHelpers {

// Shows the window and waits until it is exposed and active. Focus events
// (and with them editingFinished) only fire in an active window.
bool showActive(QWidget *window);

} // namespace WindowHelpers
