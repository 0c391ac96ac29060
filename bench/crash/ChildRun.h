#pragma once

#include "Operation.h"

#include <QList>
#include <QString>

namespace Crash {

// One child process from start to SIGKILL, seen from the parent.
struct ChildRun
{
    QList<Report> reports;
    bool begun = false;
    bool finished = false; // it reported the end of its operation before the kill
    double operationMs = 0; // from its start of the operation to its end (or the kill)
    QString failure;        // it died on its own, stopped answering, or said why it failed

    // Starts `program` as the child for one operation on the folders and
    // kills it `killAfterMs` after it reports the start of the operation;
    // with a negative time it is killed only once the operation has ended.
    static ChildRun run(const QString &program, Kind kind, const Folders &folders, quint32 seed,
                        double killAfterMs);
};

} // namespace Crash
