#pragma once

#include "Shell.h"

// Opens targets through the desktop (xdg-open behind QDesktopServices).
class DesktopShell : public Shell
{
public:
    bool open(const QString &target, bool maximised = false) override;
    bool editPicture(const QString &file) override;
};
