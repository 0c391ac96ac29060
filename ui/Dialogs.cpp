/*
 * Serves the installed dialogs while set, else one real QtDialogs.
 */
#include "Dialogs.h"

#include "QtDialogs.h"

namespace {
Dialogs *installed = nullptr;
}

Dialogs &Dialogs::instance()
{
    static QtDialogs real;
    return installed ? *installed : real;
}

void Dialogs::install(Dialogs *dialogs)
{
    installed = dialogs;
}
