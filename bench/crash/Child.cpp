/*
 * Runs in the child process: starts the program on the iteration's data folder, drives one
 * operation through the program's own window, commands and scripted dialogs, and reports each step
 * as a line on descriptor 3. Operation draws its choices from a generator seeded with the seed, so
 * a seed replays the same operation. Each kind sends "begin" before its committing command, and
 * reports a commit only after that command has returned. Any dialog message outside a short
 * expected list is reported as an error.
 */
#include "Child.h"

#include "Check.h"
#include "Fixtures.h"

#include "ScriptedClock.h"
#include "ScriptedDialogs.h"
#include "ScriptedShell.h"

#include "app/MainWindow.h"
#include "app/ProgramSession.h"
#include "attachments/Documents.h"
#include "attachments/Picture.h"
#include "records/RecordCommands.h"
#include "records/RecordForm.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <memory>

#include <unistd.h>

namespace Crash {

namespace {

// Saves in one record-save operation.
constexpr int SavesPerOperation = 20;

// The descriptor the parent reads.
constexpr int ReportFd = 3;

// Writes the word and then each field after a space, as one line. The loop resumes after partial
// writes and after EINTR; on any other error or a zero write it gives up silently, so a closed
// pipe never stops the child.
void send(const QByteArray &word, const QList<QByteArray> &fields = {})
{
    QByteArray line = word;
    for (const QByteArray &field : fields)
        line += ' ' + field;
    line += '\n';
    for (qsizetype done = 0; done < line.size();) {
        const ssize_t put = ::write(ReportFd, line.constData() + done, size_t(line.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        done += put;
    }
}

// The order is description, comment, note, link; "try" and "saved" lines put these after their
// first field.
QList<QByteArray> encoded(const RecordValue &v)
{
    return {Report::encode(v.description), Report::encode(v.comment), Report::encode(v.note),
            Report::encode(v.link)};
}

// A failed open or a short write throws; runChild catches it and sends it as an error line.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write an input file");
}

// Messages the operations ask as a matter of course; any other is a failure.
bool expected(const QString &text)
{
    // Matched as prefixes, so a message that goes on with details, such as the counts after
    // "merged:", still counts as expected.
    for (const char *start : {"You are loading a Large Size Document", "Are you sure you want to Delete",
                              "The System needs to Automatically Update", "DataBase Updated.",
                              "'merge source.mdb' merged:"})
        if (text.startsWith(QLatin1String(start)))
            return true;
    return false;
}

class Operation
{
public:
    // The generator is seeded with the seed that also names the inputs, so one seed gives the same
    // records, sizes and choices.
    Operation(ProgramSession &session, ScriptedDialogs &dialogs, const Folders &folders, quint32 seed)
        : session_(session), dialogs_(dialogs), folders_(folders), seed_(seed), random_(seed)
    {
    }

    // Any answer a command will need is queued with answerText before the command is triggered.
    // Upgrade does nothing here because runChild sent its "begin" before start-up.
    void run(Kind kind)
    {
        switch (kind) {
        case Kind::RecordSave: recordSaves(); break;
        case Kind::DocumentStore: documentStore(); break;
        case Kind::DocumentDelete: documentDelete(); break;
        case Kind::PictureStore: pictureStore(); break;
        case Kind::Compaction:
            send("begin");
            window().compactAction->trigger();
            break;
        case Kind::Backup:
            dialogs_.answerText(folders_.backup());
            send("begin");
            window().backupAction->trigger();
            break;
        case Kind::Upgrade: break; // the start-up is the operation
        case Kind::PasswordSet: changePassword(firstPassword()); break;
        // An odd seed changes to the second password, and an even one removes the password. The
        // file was protected with the first.
        case Kind::PasswordChange: changePassword(seed_ % 2 ? secondPassword() : QString()); break;
        case Kind::Merge:
            dialogs_.answerText(folders_.mergeSource());
            send("begin");
            window().mergeAction->trigger();
            // The merge counts as done only once the program has shown its "merged:" message.
            if (!dialogs_.messageTexts().filter(QStringLiteral("merged:")).isEmpty())
                send("merged");
            break;
        }
    }

private:
    MainWindow &window() { return *session_.mainWindow(); }
    MainContext &ctx() { return window().context(); }

    RecordValue shown()
    {
        return {ctx().fieldBox[RecordField::Description]->text(), ctx().fieldBox[RecordField::Comment]->text(), ctx().fieldBox[RecordField::Note]->text(),
                ctx().fieldBox[RecordField::Link]->text()};
    }
    // Read from the recordset after the save, so the report carries the stored values rather than
    // the typed ones.
    RecordValue held()
    {
        const Recordset &records = *ctx().records;
        return {records.value(QStringLiteral("Description")).toString(),
                records.value(QStringLiteral("Comment")).toString(),
                records.value(QStringLiteral("Note")).toString(), records.value(QStringLiteral("Link")).toString()};
    }

    void showRecord(qint64 id)
    {
        ctx().records->moveFirst();
        ctx().records->find(QStringLiteral("ID=%1").arg(id));
        window().recordForm().showCurrentRow();
    }

    // Column 0 of each row is taken as the ID, as the operations do with value(0).
    QList<qint64> recordIds()
    {
        QList<qint64> ids;
        for (int i = 0; i < ctx().records->recordCount(); ++i)
            ids << ctx().records->valueAt(i, 0).toLongLong();
        return ids;
    }

    // New records and changes to existing ones, each saved with the Save command.
    void recordSaves()
    {
        // IDs are collected before "begin". Records added during the loop are appended, so later
        // saves may edit them.
        QList<qint64> ids = recordIds();
        send("begin");
        for (int k = 0; k < SavesPerOperation; ++k) {
            // About four saves in ten add a record (values 0 to 3 out of 0 to 9), and the rest
            // edit a random existing one.
            const bool adding = random_.bounded(10) < 4;
            if (adding)
                window().commands().newRecord();
            else
                showRecord(ids[random_.bounded(int(ids.size()))]);
            ctx().fieldBox[RecordField::Description]->setText(QStringLiteral("Save %1.%2 Müller").arg(seed_).arg(k));
            ctx().fieldBox[RecordField::Comment]->setText(QStringLiteral("saved %1\r\n").arg(k) + randomText(random_, 40));
            // The note is 50 to 5999 random characters, plus the two brackets randomText adds.
            ctx().fieldBox[RecordField::Note]->setText(randomText(random_, int(random_.bounded(50, 6000))));
            // "try" announces a save that may be under way: "new" for an added record, else the
            // current row's ID, followed by the typed values.
            send("try", QList<QByteArray>{adding ? QByteArray("new") : ctx().records->value(0).toByteArray()}
                            + encoded(shown()));
            window().commands().save();
            // Any message after Save ends the operation without a "saved" line; runChild then
            // reports the message if it is unexpected.
            if (!dialogs_.messageTexts().isEmpty())
                return;
            const qint64 id = ctx().records->value(QStringLiteral("ID")).toLongLong();
            // Sent only after save() has returned, so this marks a committed save.
            send("saved", QList<QByteArray>{QByteArray::number(id)} + encoded(held()));
            if (adding)
                ids << id;
        }
    }

    void documentStore()
    {
        // Some ask before a large document is stored, some do not.
        const qint64 size = random_.bounded(500 * 1000, 4 * 1000 * 1000);
        // The size ranges from 500,000 to 3,999,999 bytes.
        QByteArray bytes(size, Qt::Uninitialized);
        random_.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
        const QString name = QStringLiteral("stored %1.bin").arg(seed_);
        const QString path = folders_.inputs() + QLatin1Char('/') + name;
        writeFile(path, bytes);
        dialogs_.answerText(path);
        send("begin");
        window().documents().perform(Documents::Add);
        // The "doc" line, with the name and the digest, is sent only when no "not stored" message
        // came up.
        if (dialogs_.messageTexts().filter(QStringLiteral("not stored")).isEmpty())
            send("doc", {Report::encode(name), digest(bytes)});
    }

    void documentDelete()
    {
        Documents &documents = window().documents();
        documents.perform(Documents::ViewAll);
        Recordset &list = *ctx().documentList;
        list.setCurrentIndex(random_.bounded(list.recordCount()));
        const QByteArray id = list.value(QStringLiteral("ID")).toByteArray();
        // "deleting" before "begin" marks the document as possibly gone, and "deleted" after
        // Delete returns marks it as surely gone.
        send("deleting", {id});
        send("begin");
        documents.perform(Documents::Delete);
        send("deleted", {id});
    }

    // A JPEG is stored as it is; a large bitmap is converted to JPEG first.
    void pictureStore()
    {
        const QList<qint64> ids = recordIds();
        showRecord(ids[random_.bounded(int(ids.size()))]);
        // Half the time a 320x240 bitmap, which the program converts, and otherwise a 640x480
        // JPEG.
        const bool bitmap = random_.bounded(2) == 0;
        const QString path = folders_.inputs() + (bitmap ? QStringLiteral("/picture.bmp")
                                                         : QStringLiteral("/picture.jpg"));
        writeFile(path, bitmap ? noisePicture(320, 240, "BMP", seed_) : noisePicture(640, 480, "JPG", seed_));
        const QByteArray id = ctx().records->value(0).toByteArray();
        dialogs_.answerText(path);
        send("picturing", {id});
        send("begin");
        window().picture().perform(Picture::Load);
        if (!dialogs_.messageTexts().isEmpty())
            return;
        // What the record now holds, read back through the recordset.
        QBuffer stored;
        stored.open(QIODevice::WriteOnly);
        // The digest is of the bytes read back, because a converted bitmap no longer matches its
        // input file.
        ctx().records->readBlobTo(ctx().records->fieldIndex(QStringLiteral("Photo")), stored);
        send("picture", {ctx().records->value(0).toByteArray(), digest(stored.data())});
    }

    // The new password (empty: none) goes to the parent before the work
    // starts: after the kill the file must open with the old or this one.
    void changePassword(const QString &password)
    {
        send("rekey", {Report::encode(password)});
        send("begin");
        session_.changeStartupPassword(password);
    }

    ProgramSession &session_;
    ScriptedDialogs &dialogs_;
    const Folders &folders_;
    quint32 seed_;
    QRandomGenerator random_;
};

// Sends one error line for each unexpected message and returns whether there was any.
bool reportUnexpected(const ScriptedDialogs &dialogs)
{
    bool any = false;
    for (const QString &text : dialogs.messageTexts()) {
        if (!expected(text)) {
            send("error", {Report::encode(text)});
            any = true;
        }
    }
    return any;
}

} // namespace

// The scripted dialogs, clock and shell are declared before the session, so they outlive it.
int runChild(Kind kind, const Folders &folders, quint32 seed)
{
    ScriptedDialogs dialogs;
    ScriptedClock clock;
    ScriptedShell shell;
    auto session = std::make_unique<ProgramSession>(folders.data());
    try {
        // For Upgrade the start-up itself converts the file, so "begin" goes out before start.
        if (kind == Kind::Upgrade)
            send("begin");
        session->start();
        if (kind == Kind::PasswordChange)
            answerFilePrompt(*session, firstPassword());
        if (!session->mainWindow() || session->hasEnded() || reportUnexpected(dialogs)) {
            send("error", {Report::encode(QStringLiteral("the program did not start"))});
            return 1;
        }
        // Clearing the start-up messages means the operation's checks see only its own.
        dialogs.clear();
        Operation(*session, dialogs, folders, seed).run(kind);
        reportUnexpected(dialogs);
    } catch (const std::exception &e) {
        send("error", {Report::encode(QString::fromUtf8(e.what()))});
        return 1;
    }
    // After "done" the child sleeps until the parent's SIGKILL, so it never returns from here.
    send("done");
    for (;;)
        ::pause();
}

} // namespace Crash
