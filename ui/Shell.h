#pragma once

#include <QString>

// The desktop's open action: files, folders, web addresses, mailto: targets,
// and the paint program for a picture file.
class Shell
{
public:
    virtual ~Shell() = default;

    // Opens a file, folder, address or mailto: target with the desktop's handler.
    virtual bool open(const QString &target, bool maximised = false) = 0;
    // Opens a picture file in the desktop's picture editor.
    virtual bool editPicture(const QString &file) = 0;

    static Shell &instance();
    // Takes no ownership; nullptr restores the real shell.
    static void install(Shell *shell);
};
