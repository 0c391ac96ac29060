// Two computers keeping one database in a folder that Syncthing shares: two
// Syncthing instances on 127.0.0.1 (Debian's syncthing), each with a home,
// a folder and ports of its own, and on each side the whole program started
// on that folder as a user starts it (its real main window, on the offscreen
// platform; message boxes answered with their default). Changes are made
// through the windows' own commands: new record, edit (saved twice), delete,
// a document, a reminder; one side types while the other's change replaces
// its file; then both change the file while the instances are paused
// (Syncthing then keeps one file and renames the other to a conflict copy,
// which the program's offer merges). In the end both sides must hold every
// change, and no conflict copy may come of a row only one side changed.

#include "SyncthingPeer.h"

#include "../BenchTiming.h"
#include "ScriptedDialogs.h"
#include "app/ConflictCopies.h"
#include "app/MainWindow.h"
#include "app/MergeCommand.h"
#include "app/ProgramSession.h"
#include "attachments/Documents.h"
#include "attachments/DocumentsPanel.h"
#include "db/Connection.h"
#include "db/DbPassword.h"
#include "db/Recordset.h"
#include "db/Schema.h"
#include "records/CriterionText.h"
#include "records/RecordCommands.h"
#include "records/RecordForm.h"
#include "reminders/Reminders.h"
#include "reminders/RemindersPanel.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <cstdio>
#include <memory>

namespace {

ScriptedDialogs *dialogs = nullptr;

FileKey key()
{
    return FileKey(DbPassword::defaultValue());
}

// One computer: its synced folder and the program running on it.
class Computer
{
public:
    Computer(const QString &name, const QString &folder)
        : name_(name)
        , database_(folder + QStringLiteral("/Larkspen.mdb"))
        , folder_(folder)
    {
    }

    void start()
    {
        session_ = std::make_unique<ProgramSession>(folder_);
        session_->start();
        if (!waitFor([&] { return window() && window()->isVisible(); }, 120))
            throw std::runtime_error("the program did not start");
    }

    MainWindow *window() { return session_ ? session_->mainWindow() : nullptr; }

    void select(const QString &description)
    {
        MainContext &ctx = window()->context();
        const qint64 id = idOf(description);
        ctx.records->moveFirst();
        ctx.records->find(CriterionText::idEquals(id));
        window()->recordForm().showCurrentRow();
    }
    void type(int field, const QString &text) { window()->context().fieldBox[size_t(field)]->setText(text); }
    void save() { window()->commands().save(); }
    void edit(const QString &description, const QString &comment)
    {
        select(description);
        type(RecordField::Comment, comment);
        save();
    }
    void newRecord(const QString &description)
    {
        window()->commands().newRecord();
        type(RecordField::Description, description);
        save();
    }
    void deleteRecord(const QString &description)
    {
        select(description);
        window()->commands().deleteRecord();
    }
    void addDocument(const QString &description, const QString &file)
    {
        select(description);
        dialogs->answerText(file);
        window()->documentsPanel().actionButtons[Documents::Add]->click();
    }
    void addReminder(const QString &description)
    {
        window()->reminders().add();
        window()->remindersPanel().entryBoxes[RemindersPanel::Description]->setText(description);
        window()->remindersPanel().okButton->click();
    }

    // Conflict copies a sync service left are merged through the program's
    // own offer (the one it makes at start). Returns whether there were any.
    bool catchUp()
    {
        if (ConflictCopies::find(folder_).isEmpty() || !window())
            return false;
        conflictCopies += int(ConflictCopies::find(folder_).size());
        window()->mergeCommand().offerConflictCopies();
        return true;
    }

    // What the user sees of the file: records with their comments and
    // documents, and the reminders.
    QStringList records() const
    {
        Connection connection;
        connection.open(database_, key(), Connection::Access::ReadOnly);
        QStringList out;
        for (const QString &sql : {QStringLiteral("Select Description || ' | ' || coalesce(Comment, '') from Notes"),
                                   QStringLiteral("Select 'document ' || n.Description || '/' || d.Name from Documents d "
                                                  "join Notes n on n.ID = d.RecID"),
                                   QStringLiteral("Select 'reminder ' || Description from Reminders")}) {
            Recordset lines;
            lines.open(sql, connection);
            for (; !lines.eof(); lines.moveNext())
                out << lines.value(0).toString();
        }
        out.sort();
        return out;
    }

    QByteArray fileDigest() const
    {
        QFile file(database_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

    int conflictCopies = 0;

private:
    qint64 idOf(const QString &description) const
    {
        Connection connection;
        connection.open(database_, key(), Connection::Access::ReadOnly);
        Recordset found;
        found.open(QStringLiteral("Select ID from Notes where Description = '%1'").arg(description), connection);
        if (found.eof())
            throw std::runtime_error(qPrintable(QStringLiteral("%1 has no record '%2'").arg(name_, description)));
        return found.value(0).toLongLong();
    }

    QString name_;
    QString database_;
    QString folder_;
    std::unique_ptr<ProgramSession> session_;
};

struct Side {
    std::unique_ptr<SyncthingPeer> peer;
    std::unique_ptr<Computer> computer;
};

// Lets the two sides sync and catch up until both files are alike, no side
// has anything left to do and both hold `expected`; false on timeout.
bool converge(Side &a, Side &b, const QStringList &expected, int seconds)
{
    return waitFor(
        [&] {
            if (!a.peer->idle() || !b.peer->idle())
                return false;
            const bool changedA = a.computer->catchUp();
            const bool changedB = b.computer->catchUp();
            if (changedA || changedB)
                return false;
            if (a.computer->fileDigest() != b.computer->fileDigest())
                return false;
            return a.computer->records() == expected && b.computer->records() == expected;
        },
        seconds);
}

// Conflict copies kept of rows that only one side changed.
int falseConflicts(const Computer &computer, int expected)
{
    int copies = 0;
    for (const QString &line : computer.records())
        copies += line.contains(QLatin1String(" (conflict)")) ? 1 : 0;
    return copies - expected;
}

int missing(Computer &computer, const QStringList &expected)
{
    const QStringList held = computer.records();
    int count = 0;
    for (const QString &record : expected)
        count += held.contains(record) ? 0 : 1;
    return count;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptedDialogs scripted;
    dialogs = &scripted;
    QTemporaryDir root;
    Side a{std::make_unique<SyncthingPeer>(QStringLiteral("desktop"), root.path()), nullptr};
    Side b{std::make_unique<SyncthingPeer>(QStringLiteral("laptop"), root.path()), nullptr};
    QStringList expected;
    const auto expect = [&](const QString &old, const QString &now) {
        if (!old.isEmpty())
            expected.removeAll(old);
        if (!now.isEmpty())
            expected << now;
        expected.sort();
    };
    bool ok = true;
    try {
        a.peer->generate();
        b.peer->generate();
        a.peer->configure(*b.peer);
        b.peer->configure(*a.peer);
        a.computer = std::make_unique<Computer>(QStringLiteral("desktop"), a.peer->folder());
        b.computer = std::make_unique<Computer>(QStringLiteral("laptop"), b.peer->folder());
        const QString database = a.peer->folder() + QStringLiteral("/Larkspen.mdb");
        Schema::createEmptyDatabase(database, key());
        {
            Connection setup;
            setup.open(database, key());
            for (int i = 1; i <= 20; ++i) {
                setup.execute(QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (%1, 'Record %1')").arg(i));
                expect({}, QStringLiteral("Record %1 | ").arg(i));
            }
        }
        const QString document = root.filePath(QStringLiteral("note.txt"));
        {
            QFile file(document);
            if (!file.open(QIODevice::WriteOnly) || file.write("a document kept with its record") < 0)
                throw std::runtime_error("cannot write the document");
        }

        QElapsedTimer t;
        t.start();
        a.computer->start();
        a.peer->start();
        b.peer->start();
        if (!waitFor([&] { return a.peer->connected(*b.peer) && b.peer->connected(*a.peer); }, 120))
            throw std::runtime_error("the two instances did not connect");
        if (!waitFor([&] { return QFile::exists(b.peer->folder() + QStringLiteral("/Larkspen.mdb")) && b.peer->idle(); },
                     120))
            throw std::runtime_error("the database did not reach the second folder");
        b.computer->start();
        std::printf("sync_first_copy_ms: %.0f ms\n", BenchTiming::ms(t));

        // One side after the other: no conflict. A record saved twice, a new
        // record, a document and a reminder on the desktop; an edit, a new
        // record, a deletion and a reminder on the laptop.
        t.restart();
        double cpu = BenchTiming::cpuMs();
        a.computer->edit(QStringLiteral("Record 1"), QStringLiteral("desktop"));
        a.computer->edit(QStringLiteral("Record 1"), QStringLiteral("desktop, saved again"));
        a.computer->newRecord(QStringLiteral("Added on the desktop"));
        a.computer->addDocument(QStringLiteral("Record 1"), document);
        a.computer->addReminder(QStringLiteral("Desktop reminder"));
        expect(QStringLiteral("Record 1 | "), QStringLiteral("Record 1 | desktop, saved again"));
        expect({}, QStringLiteral("Added on the desktop | "));
        expect({}, QStringLiteral("document Record 1/note.txt"));
        expect({}, QStringLiteral("reminder Desktop reminder"));
        a.peer->scan();
        ok = converge(a, b, expected, 180) && ok;
        b.computer->edit(QStringLiteral("Record 2"), QStringLiteral("laptop"));
        b.computer->newRecord(QStringLiteral("Added on the laptop"));
        b.computer->deleteRecord(QStringLiteral("Record 4"));
        b.computer->addReminder(QStringLiteral("Laptop reminder"));
        expect(QStringLiteral("Record 2 | "), QStringLiteral("Record 2 | laptop"));
        expect({}, QStringLiteral("Added on the laptop | "));
        expect(QStringLiteral("Record 4 | "), {});
        expect({}, QStringLiteral("reminder Laptop reminder"));
        b.peer->scan();
        ok = converge(a, b, expected, 180) && ok;
        std::printf("sync_no_conflict_ms: %.0f ms\n", BenchTiming::ms(t));
        std::printf("sync_no_conflict_cpu_ms: %.0f ms\n", BenchTiming::cpuMs() - cpu);

        // The laptop types while the desktop's change replaces its file: the
        // typing comes back in the reloaded window and is saved there.
        t.restart();
        b.computer->select(QStringLiteral("Record 5"));
        b.computer->type(RecordField::Comment, QStringLiteral("typed on the laptop"));
        MainWindow *typing = b.computer->window();
        typing->setProperty("bench_typing", true);
        a.computer->edit(QStringLiteral("Record 6"), QStringLiteral("desktop, while the laptop types"));
        a.peer->scan();
        const bool tookOver = waitFor(
            [&] { return b.computer->window() && !b.computer->window()->property("bench_typing").isValid(); }, 180);
        ok = tookOver && ok;
        if (tookOver)
            b.computer->save();
        expect(QStringLiteral("Record 5 | "), QStringLiteral("Record 5 | typed on the laptop"));
        expect(QStringLiteral("Record 6 | "), QStringLiteral("Record 6 | desktop, while the laptop types"));
        b.peer->scan();
        ok = converge(a, b, expected, 180) && ok;
        std::printf("sync_take_over_while_typing_ms: %.0f ms\n", BenchTiming::ms(t));

        // Both sides change the file before it syncs: one record on both.
        a.peer->pause(*b.peer);
        b.peer->pause(*a.peer);
        const qint64 sequenceA = a.peer->sequence();
        const qint64 sequenceB = b.peer->sequence();
        t.restart();
        cpu = BenchTiming::cpuMs();
        a.computer->edit(QStringLiteral("Record 3"), QStringLiteral("both, desktop"));
        a.computer->newRecord(QStringLiteral("Desktop, offline"));
        QThread::msleep(20); // the laptop's change is the later one
        b.computer->edit(QStringLiteral("Record 3"), QStringLiteral("both, laptop"));
        b.computer->newRecord(QStringLiteral("Laptop, offline"));
        a.peer->scan();
        b.peer->scan();
        // Each instance has recorded its own change before they meet again.
        waitFor([&] { return a.peer->sequence() > sequenceA && b.peer->sequence() > sequenceB; }, 60);
        waitFor([&] { return a.peer->idle() && b.peer->idle(); }, 60);
        a.peer->resume(*b.peer);
        b.peer->resume(*a.peer);
        expect(QStringLiteral("Record 3 | "), QStringLiteral("Record 3 | both, laptop"));
        expect({}, QStringLiteral("Record 3 (conflict) | both, desktop"));
        expect({}, QStringLiteral("Desktop, offline | "));
        expect({}, QStringLiteral("Laptop, offline | "));
        const bool converged = converge(a, b, expected, 300);
        ok = converged && ok;
        std::printf("sync_conflict_ms: %.0f ms\n", BenchTiming::ms(t));
        std::printf("sync_conflict_cpu_ms: %.0f ms\n", BenchTiming::cpuMs() - cpu);
        std::printf("missing_desktop: %d records\n", missing(*a.computer, expected));
        std::printf("missing_laptop: %d records\n", missing(*b.computer, expected));
        std::printf("conflict_copies_merged: %d files\n", a.computer->conflictCopies + b.computer->conflictCopies);
        std::printf("false_conflicts: %d rows\n",
                    std::max(falseConflicts(*a.computer, 1), falseConflicts(*b.computer, 1)));
        if (!converged) {
            std::fprintf(stderr, "desktop holds:\n  %s\nlaptop holds:\n  %s\nexpected:\n  %s\n",
                         qPrintable(a.computer->records().join(QStringLiteral("\n  "))),
                         qPrintable(b.computer->records().join(QStringLiteral("\n  "))),
                         qPrintable(expected.join(QStringLiteral("\n  "))));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sync: %s\n", e.what());
        return 1;
    }
    std::printf("every_change_on_both: %d bool\n", ok ? 1 : 0);
    return ok ? 0 : 1;
}
