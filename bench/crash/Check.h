#pragma once

#include "Fixtures.h"
#include "Operation.h"

#include <QMap>
#include <QSet>
#include <QStringList>

class ProgramSession;

namespace Crash {

// What must hold in the folder after the kill: the baseline, changed by
// what the child reported. A save or delete under way when the child died
// may have happened or not; one reported as done must have happened.
class Expectation
{
public:
    Expectation(Kind kind, const Baseline &baseline);
    void apply(const Report &report);

    QMap<qint64, QList<RecordValue>> records; // the values a record may have
    QMap<qint64, QByteArray> photos;
    QSet<qint64> photosUnderWay;
    QMap<qint64, QByteArray> documents;       // by ID, must be there
    QSet<qint64> documentsUnderWay;           // may be gone
    QSet<qint64> documentsGone;               // must be gone
    QMap<QString, QByteArray> storedDocuments; // by name, must be there
    int committedSaves = 0;
    // The start-up passwords the file may open with after a change of key
    // (empty: none, the settings key); the old one first.
    QStringList passwords = {QString()};
    // A merge under way: the file holds all of it or none of it.
    QMap<qint64, RecordValue> mergedChanges;
    int mergedAdditions = 0;
    bool merged = false; // reported as done: all of it
};

// What the check found.
struct Outcome
{
    bool unopenable = false;
    bool integrityFailed = false;
    int lostRecords = 0;
    int lostDocuments = 0;
    QStringList leftovers;
    bool brokenBackup = false;
    QStringList backupLeftovers;
    QStringList notes; // what went wrong, in words
    int openedWith = -1; // which of the expected passwords opened the file

    bool failed() const
    {
        return unopenable || integrityFailed || lostRecords || lostDocuments || !leftovers.isEmpty()
               || brokenBackup;
    }
};

// Starts the program on the folder as a user would after the crash (its
// start-up removes what an interrupted operation left), then checks the
// database file, the records, pictures and documents, and after a backup
// the backup file.
Outcome check(Kind kind, const Folders &folders, const Expectation &expected);

// Answers the password prompt a protected file puts up at the start, if it
// is up; returns whether it was.
bool answerFilePrompt(ProgramSession &session, const QString &password);

} // namespace Crash
