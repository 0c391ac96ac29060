#pragma once

#include <QIcon>

// The pictures of the program's own chrome (toolbar, record navigation, the
// Go arrows), drawn by the program itself: a desktop's icon theme never
// replaces them, and they look enabled whenever their button is.
namespace ChromeIcons {

enum Kind { NewNote, Delete, Save, Search, Sort, Refresh, Help, MoveFirst, MovePrevious, MoveNext, MoveLast, Go };

QIcon icon(Kind kind);

} // namespace ChromeIcons
