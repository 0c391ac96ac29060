#pragma once

#include <QIcon>

// The program's own icon, drawn for it, in every size the desktop asks for.
namespace AppIcon {

QIcon icon();
// Sizes carried as PNG, smallest first.
QList<int> sizes();

} // namespace AppIcon
