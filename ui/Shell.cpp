/*
 * Hands out the installed shell when there is one, otherwise one shared desktop shell.
 */
#include "Shell.h"

#include "DesktopShell.h"

namespace {
Shell *installed = nullptr;
}

Shell &Shell::instance()
{
    static DesktopShell real;
    return installed ? *installed : real;
}

void Shell::install(Shell *shell)
{
    installed = shell;
}
