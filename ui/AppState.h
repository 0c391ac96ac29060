#pragma once

#include "GradientBase.h"
#include "db/FileKey.h"

#include <QString>

// Process-wide state, live for the whole run.
struct AppState
{
    QString appFolder;          // the program's folder, no trailing separator
    // The key the database file opens with: the database key of the settings,
    // or the key derived from the start-up password of a protected file.
    FileKey dbPassword;
    bool readOnlyMode = false;  // the database cannot be written
    bool exitCleanupArmed = false; // unloading the main window means leaving
    // What the database holds for the start-up password once it was given in
    // this run (its hash, never the password itself); non-empty means later
    // reloads do not ask again.
    QString startupPassword;
    GradientBase grad;
    // The date box the calendar fills: "Form1RsDate" (the record's) or
    // "Form1RemDate" (the reminder's); each opener sets it first.
    QString calendarTarget;

    QString file(const QString &name) const { return appFolder + QLatin1Char('/') + name; }
};
