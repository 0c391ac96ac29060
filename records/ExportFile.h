#pragma once

#include <QString>
#include <QTemporaryFile>

// The file an export writes. The page is written to a new owner-only file
// beside the target and renamed over it only when complete and on disk: a
// failed export leaves an earlier file whole, and a link at the target's
// name is replaced, never written through. A regular file it replaces
// keeps its mode; a new one is owner-only.
class ExportFile
{
public:
    // OwnerOnly: the file stays owner-only even where it replaces one that
    // others could read (it holds passwords).
    enum class Mode { KeepTargetMode, OwnerOnly };

    explicit ExportFile(const QString &target, Mode mode = Mode::KeepTargetMode);

    // Creates the new file; throws std::runtime_error when it cannot.
    QIODevice &open();
    // Puts the written file in the target's place; throws std::runtime_error.
    void commit();

private:
    QString target_;
    Mode mode_;
    QTemporaryFile file_;
};
