#pragma once

#include <QString>

#include <stdexcept>

// File operations that a crash or a full disk cannot turn into a lost file:
// copies are complete and on disk before anything uses them, and a rename
// that replaces a file is on disk when it returns.
namespace DurableFile {

// A failed operation; what() is the system's own description of the cause
// ("No space left on device"), without the file names.
class Failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Copies source to target, which must not exist yet. The copy is created
// owner-only and synced to disk; on failure nothing of it is left.
void copy(const QString &source, const QString &target);

// Puts a copy of source in target's place, whether or not target exists.
// The copy is written as a file without a name in target's folder and given
// target's name only when it is complete and on disk, so a failure or a
// crash leaves target as it was and no partial copy beside it. (A file
// system that cannot hold unnamed files gets a named partial copy instead,
// removed on failure.)
void copyOver(const QString &source, const QString &target);

// Gives source's file a second name, target, which must not exist yet, and
// syncs the folder; the file's bytes are put on disk first, as a copy's
// would be (it may have been copied in moments ago). On a file system
// without hard links target becomes a copy, as copy() makes it.
void linkOrCopy(const QString &source, const QString &target);

// Writes what the system still holds of the file at path to disk.
void sync(const QString &path);

// Moves from over to in one step (a crash leaves one or the other), then
// syncs the folder so the new name survives a crash too.
void replace(const QString &from, const QString &to);

// Whether two paths name the same file (through links too).
bool sameFile(const QString &a, const QString &b);

} // namespace DurableFile
