/*
 * Judges what a killed run of the program left in its data folder. check first finds which
 * expected password opens the database, finishing any interrupted write on the way. It then runs
 * the program's own start on the folder, and only after that opens the file read-only for an
 * integrity check and for comparisons of records, pictures, documents and any merge with the
 * Expectation. An Expectation starts from a Baseline and is widened or narrowed by apply for each
 * report the killed run gave. Every finding is counted in the Outcome and explained in its notes.
 */
#include "Check.h"

#include "ScriptedClock.h"
#include "ScriptedDialogs.h"
#include "ScriptedShell.h"

#include "app/FileProtection.h"
#include "app/PasswordPrompt.h"
#include "app/ProgramSession.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/DbPassword.h"
#include "db/Recordset.h"
#include "db/Sqlite.h"
#include "db/WholeFile.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <tuple>

namespace Crash {

namespace {

// The names the program's start may leave in the data folder; any other file found there
// afterwards counts as a leftover.
const QStringList programFiles = {QStringLiteral("Larkspen.mdb"), QStringLiteral("LarkspenWas.mdb"),
                                  QStringLiteral("Larkspen.ini")};

QStringList filesIn(const QString &folder)
{
    // Hidden files are listed too, and sorting by name keeps the leftover lists in a steady order.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// ProgramSession ends the program by asking the application to quit; with no loop
// running that request would end the next modal loop at once.
void clearQuitRequest()
{
    // The exit is queued before exec, so the loop ends on its first pass and does not wait.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// The key of the first of the passwords the database opens with, and its
// place in the list; -1 when it opens with none of them.
std::pair<FileKey, int> keyOpening(const QString &database, const QStringList &passwords)
{
    for (int i = 0; i < passwords.size(); ++i) {
        // An empty entry stands for the key DbPassword::current gives; any other password is
        // turned into this file's key by FileProtection.
        const FileKey key = passwords[i].isEmpty() ? FileKey(DbPassword::current())
                                                   : FileProtection::keyFor(database, passwords[i]);
        // As the program's start does: a write the kill cut short is finished
        // first (a read-only open cannot play its journal back).
        WholeFile::finishInterruptedWrite(database, key);
        // Passwords are tried in list order and the first that opens wins; after one rekey the
        // list holds the first and the new password, so a rekeyed file reports index 1.
        if (FileProtection::opensWith(database, key))
            return {key, i};
    }
    return {FileKey(), -1};
}

// Runs the program's start on the folder, answering its password prompt
// with `password`; false when it refused the file.
bool startProgram(const Folders &folders, const QString &password, Outcome &outcome)
{
    // These live for the whole start; the dialogs' message texts are read back below.
    ScriptedDialogs dialogs;
    ScriptedClock clock;
    ScriptedShell shell;
    auto session = std::make_unique<ProgramSession>(folders.data());
    session->start();
    // The prompt is looked for only when a password is to be given, and its absence is a note, not
    // a failure.
    if (!password.isEmpty() && !answerFilePrompt(*session, password))
        outcome.notes << QStringLiteral("the start did not ask for the password");
    const bool started = session->mainWindow() && !session->hasEnded();
    // The two update messages are expected at start; every other message is noted.
    for (const QString &text : dialogs.messageTexts())
        if (!text.startsWith(QLatin1String("The System needs to Automatically Update"))
            && !text.startsWith(QLatin1String("DataBase Updated.")))
            outcome.notes << QStringLiteral("start-up said: ") + text;
    for (const QString &name : filesIn(folders.data()))
        if (!programFiles.contains(name))
            outcome.leftovers << name;
    // Read before the session is destroyed on the next line.
    const bool ended = session->hasEnded();
    session.reset();
    // Runs the deferred deletions queued during the start before the next start or check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only a session that has ended has asked to quit, so only then is there a request to clear.
    if (ended)
        clearQuitRequest();
    return started;
}

bool integrityOk(Connection &connection, QString &verdict)
{
    Sqlite::Statement check(connection.handle(), QStringLiteral("PRAGMA integrity_check"));
    QStringList lines;
    while (check.step())
        lines << check.column(0).toString();
    verdict = lines.join(QLatin1Char(' '));
    // The check passes only when it returns the single row "ok"; any other rows are joined into
    // the verdict.
    return lines == QStringList{QStringLiteral("ok")};
}

QByteArray blobDigest(Recordset &rs, const QString &column)
{
    // The blob is streamed into memory and only its digest is kept for comparison.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    rs.readBlobTo(rs.fieldIndex(column), bytes);
    return digest(bytes.data());
}

void checkRecords(Connection &connection, const Expectation &expected, Outcome &outcome)
{
    Recordset rs;
    rs.open(QStringLiteral("Select ID, Description, Comment, Note, Link, Photo from Notes"), connection);
    QMap<qint64, int> rows;
    for (int i = 0; i < rs.recordCount(); ++i)
        rows[rs.valueAt(i, 0).toLongLong()] = i;
    for (auto it = expected.records.cbegin(); it != expected.records.cend(); ++it) {
        if (!rows.contains(it.key())) {
            ++outcome.lostRecords;
            outcome.notes << QStringLiteral("record %1 is missing").arg(it.key());
            continue;
        }
        const int row = rows[it.key()];
        const RecordValue found{rs.valueAt(row, 1).toString(), rs.valueAt(row, 2).toString(),
                                rs.valueAt(row, 3).toString(), rs.valueAt(row, 4).toString()};
        // A record passes when its four texts equal any of its accepted values: the committed one
        // or one a save tried.
        if (!it->contains(found)) {
            ++outcome.lostRecords;
            outcome.notes << QStringLiteral("record %1 holds '%2' (description)").arg(it.key()).arg(found.description);
        }
    }
    for (auto it = expected.photos.cbegin(); it != expected.photos.cend(); ++it) {
        // Pictures of a save under way at the kill are skipped, as are those of missing records,
        // which were already counted.
        if (expected.photosUnderWay.contains(it.key()) || !rows.contains(it.key()))
            continue;
        rs.setCurrentIndex(rows[it.key()]);
        if (blobDigest(rs, QStringLiteral("Photo")) != *it) {
            ++outcome.lostRecords;
            outcome.notes << QStringLiteral("the picture of record %1 differs").arg(it.key());
        }
    }
}

void checkDocuments(Connection &connection, const Expectation &expected, Outcome &outcome)
{
    Recordset rs;
    rs.open(QStringLiteral("Select ID, Name, Data from Documents"), connection);
    QMap<qint64, QByteArray> byId;
    QMap<QString, QByteArray> byName;
    for (int i = 0; i < rs.recordCount(); ++i) {
        rs.setCurrentIndex(i);
        const QByteArray d = blobDigest(rs, QStringLiteral("Data"));
        byId[rs.value(0).toLongLong()] = d;
        // One digest per row feeds both maps; with a duplicate name the later row wins.
        byName[rs.value(1).toString()] = d;
    }
    for (auto it = expected.documents.cbegin(); it != expected.documents.cend(); ++it) {
        // A deleted document must be gone. A document being deleted may be whole or gone, but not
        // changed. Every other one must be present with its digest, since a missing one gives an
        // empty digest.
        if (expected.documentsGone.contains(it.key())) {
            if (byId.contains(it.key())) {
                ++outcome.lostDocuments;
                outcome.notes << QStringLiteral("deleted document %1 is back").arg(it.key());
            }
        } else if (byId.value(it.key()) != *it
                   && !(expected.documentsUnderWay.contains(it.key()) && !byId.contains(it.key()))) {
            ++outcome.lostDocuments;
            outcome.notes << QStringLiteral("document %1 is missing or differs").arg(it.key());
        }
    }
    for (auto it = expected.storedDocuments.cbegin(); it != expected.storedDocuments.cend(); ++it) {
        // Documents stored during the run are found by name and must match their digest.
        if (byName.value(it.key()) != *it) {
            ++outcome.lostDocuments;
            outcome.notes << QStringLiteral("stored document '%1' is missing or differs").arg(it.key());
        }
    }
}

// A merge is one transaction: every change of the other copy is in the
// file, or none is.
void checkMerge(Connection &connection, const Expectation &expected, Outcome &outcome)
{
    Recordset rs;
    rs.open(QStringLiteral("Select ID, Description, Comment, Note, Link from Notes"), connection);
    int additions = 0;
    int changes = 0;
    for (int i = 0; i < rs.recordCount(); ++i) {
        // Additions are recognised by the merged description prefix, and changes by a comment
        // equal to the merged one.
        if (rs.valueAt(i, 1).toString().startsWith(mergedPrefix()))
            ++additions;
        const auto changed = expected.mergedChanges.constFind(rs.valueAt(i, 0).toLongLong());
        if (changed != expected.mergedChanges.cend() && changed->comment == rs.valueAt(i, 2).toString())
            ++changes;
    }
    const bool none = additions == 0 && changes == 0;
    const bool all = additions == expected.mergedAdditions && changes == expected.mergedChanges.size();
    // With 3 additions and 2 changes expected, finding 3 additions and no changes is neither none
    // nor all, so the merge is in part; once the run reported "merged", only all passes.
    if ((!none && !all) || (expected.merged && !all)) {
        ++outcome.lostRecords;
        outcome.notes << QStringLiteral("the merge is in part: %1 of %2 records added, %3 of %4 changes")
                             .arg(additions)
                             .arg(expected.mergedAdditions)
                             .arg(changes)
                             .arg(expected.mergedChanges.size());
    }
}

// The backup file, whichever of the earlier and the new one it is, must be
// a whole database; nothing else may stay beside it.
void checkBackup(const Folders &folders, Outcome &outcome)
{
    // Only the backup database itself may remain in the backup folder.
    for (const QString &name : filesIn(folders.backups()))
        if (name != QLatin1String("Larkspen.mdb"))
            outcome.backupLeftovers << name;
    try {
        Connection connection;
        // Any failure to open surfaces as a DbError and marks the backup broken.
        connection.open(folders.backup(), DbPassword::current(), Connection::Access::ReadOnly);
        QString verdict;
        if (!integrityOk(connection, verdict)) {
            outcome.brokenBackup = true;
            outcome.notes << QStringLiteral("the backup fails its check: ") + verdict;
        }
    } catch (const DbError &e) {
        outcome.brokenBackup = true;
        outcome.notes << QStringLiteral("the backup does not open: ") + e.description();
    }
}

} // namespace

// Each baseline record starts with its baseline value as the only one accepted.
Expectation::Expectation(Kind kind, const Baseline &baseline)
    : photos(baseline.photos)
    , documents(baseline.documents)
{
    if (kind == Kind::PasswordChange)
        passwords = {firstPassword()};
    for (auto it = baseline.records.cbegin(); it != baseline.records.cend(); ++it)
        records[it.key()] = {*it};
    if (kind == Kind::Merge) {
        mergedChanges = baseline.mergedChanges;
        mergedAdditions = baseline.mergedAdditions;
        // For a merge, a changed record may hold either its baseline or its merged value until the
        // run reports "merged".
        for (auto it = mergedChanges.cbegin(); it != mergedChanges.cend(); ++it)
            records[it.key()] << *it;
    }
}

void Expectation::apply(const Report &report)
{
    // Fields 1 to 4 of a report are the description, comment, note and link, in that order.
    const auto value = [&] { return RecordValue{report.text(1), report.text(2), report.text(3), report.text(4)}; };
    if (report.word == "try") {
        // An attempted save adds an accepted value, but only for a record already expected.
        if (records.contains(report.number(0)))
            records[report.number(0)] << value();
    } else if (report.word == "saved") {
        // A committed save leaves its value as the only one accepted.
        records[report.number(0)] = {value()};
        ++committedSaves;
    } else if (report.word == "deleting") {
        documentsUnderWay << report.number(0);
    } else if (report.word == "deleted") {
        documentsGone << report.number(0);
    } else if (report.word == "picturing") {
        // A picture stays under way, and unchecked, until its "picture" report gives the new
        // digest.
        photosUnderWay << report.number(0);
    } else if (report.word == "picture") {
        photos[report.number(0)] = report.fields.value(1);
        photosUnderWay.remove(report.number(0));
    } else if (report.word == "rekey") {
        passwords << report.text(0);
    } else if (report.word == "merged") {
        // After a reported merge only the merged values are accepted for the changed records.
        merged = true;
        for (auto it = mergedChanges.cbegin(); it != mergedChanges.cend(); ++it)
            records[it.key()] = {*it};
    } else if (report.word == "doc") {
        storedDocuments[report.text(0)] = report.fields.value(1);
    }
}

Outcome check(Kind kind, const Folders &folders, const Expectation &expected)
{
    Outcome outcome;
    const QString database = folders.data() + QStringLiteral("/Larkspen.mdb");
    // The backup is judged apart from the data file, so it is checked even when that file is
    // missing.
    if (kind == Kind::Backup)
        checkBackup(folders, outcome);
    // Without it the program would start as on a first run.
    if (!QFileInfo::exists(database)) {
        outcome.unopenable = true;
        outcome.notes << QStringLiteral("Larkspen.mdb is missing");
        return outcome;
    }
    FileKey key;
    try {
        // keyOpening finishes an interrupted write, so it must run before the program's start and
        // the reads below.
        std::tie(key, outcome.openedWith) = keyOpening(database, expected.passwords);
    } catch (const DbError &e) {
        outcome.notes << QStringLiteral("the file does not open: ") + e.description();
    }
    if (outcome.openedWith < 0) {
        outcome.unopenable = true;
        outcome.notes << QStringLiteral("the file opens with none of the passwords");
        return outcome;
    }
    // The start is given the password that opened the file, as a user would type it.
    if (!startProgram(folders, expected.passwords[outcome.openedWith], outcome)) {
        outcome.unopenable = true;
        return outcome;
    }
    try {
        Connection connection;
        // The file is opened read-only after the start, so the checks see what the start left.
        connection.open(database, key, Connection::Access::ReadOnly);
        QString verdict;
        if (!integrityOk(connection, verdict)) {
            outcome.integrityFailed = true;
            outcome.notes << QStringLiteral("integrity check: ") + verdict;
        }
        checkRecords(connection, expected, outcome);
        checkDocuments(connection, expected, outcome);
        if (kind == Kind::Merge)
            checkMerge(connection, expected, outcome);
    } catch (const DbError &e) {
        outcome.unopenable = true;
        outcome.notes << QStringLiteral("after the start: ") + e.description();
    }
    return outcome;
}

bool answerFilePrompt(ProgramSession &session, const QString &password)
{
    // Returns false when there is no prompt or it is not on show; otherwise the password is typed
    // and the button named Command1 is clicked.
    PasswordPrompt *prompt = session.filePrompt();
    if (!prompt || !prompt->isVisible())
        return false;
    prompt->passwordBox->setText(password);
    prompt->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    return true;
}

} // namespace Crash
