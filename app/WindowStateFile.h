#pragma once

#include <QString>
#include <QStringList>
#include <Qt>
#include <optional>

// "Larkspen.ini": one line holding the main window's state as a number
// (0 normal, 1 minimised, 2 maximised).
namespace WindowStateFile {

QString path(const QString &appFolder);
// Nothing when the file is missing, empty or unreadable.
std::optional<Qt::WindowStates> read(const QString &appFolder);
// Replaces the file; a failure only loses the remembered state.
void write(const QString &appFolder, Qt::WindowStates state);
// Names of the copies a write cut short by a crash leaves beside the file
// (the new text goes to "Larkspen.ini.XXXXXX" and is renamed over it).
QStringList interruptedCopies(const QString &appFolder);

} // namespace WindowStateFile
