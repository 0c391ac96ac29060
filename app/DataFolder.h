#pragma once

#include <QString>

// Where the program keeps its database and working files.
//
// Run from a folder of its own (the build folder, a portable copy, a
// read-only medium) it keeps them beside the executable. Installed into a
// prefix (<prefix>/bin, with its desktop entry in <prefix>/share) it keeps
// them in the user's data folder, since the prefix is neither the user's nor
// writable. A folder named on the command line wins over both.
class DataFolder
{
public:
    enum class Rule { ProgramFolder, UserDataFolder, Chosen };

    struct Choice
    {
        QString path; // absolute, no trailing separator
        Rule rule;
    };

    // programFolder: the executable's folder; chosen: the command line's
    // folder (may be relative to the current folder) or empty;
    // userDataFolder: the user's data folder for this program.
    static Choice choose(const QString &programFolder, const QString &chosen,
                         const QString &userDataFolder);

    // Whether programFolder is the bin folder of an install prefix that
    // holds this program's desktop entry.
    static bool isInstalled(const QString &programFolder);

    // The user's data folder of this program (QStandardPaths).
    static QString userDataFolder();

    // Makes sure a user data folder or a chosen folder exists: missing
    // folders are created owner-only (0700). The program's own folder is
    // left as it is, read-only or not. Throws std::runtime_error, with the
    // reason in words, when the folder cannot be made or is no folder.
    static void prepare(const Choice &choice);
};
