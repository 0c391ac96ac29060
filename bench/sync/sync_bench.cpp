// Two computers keeping one database in a folder that Syncthing shares: two
// Syncthing instances on 127.0.0.1 (Debian's syncthing), each with a home,
// a folder and ports of its own, and on each side the program's database
// layer holding the file open as the running program does. A change on each
// side, first one after the other, then on both sides while the instances
// are paused (Syncthing then keeps one file and renames the other to a
// conflict copy). Each side takes over a file replaced under it (merging
// this run's changes into it) and merges the conflict copies it finds, as
// the program does; in the end both sides must hold every change.
// Prints the time each round took to converge and what was found missing.

#include "SyncthingPeer.h"

#include "../BenchTiming.h"
#include "app/ConflictCopies.h"
#include "db/Connection.h"
#include "db/DatabaseMerge.h"
#include "db/DbPassword.h"
#include "db/Recordset.h"
#include "db/Schema.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

// One computer: its synced folder and the database held open in it.
class Computer
{
public:
    Computer(const QString &name, const QString &folder)
        : name_(name)
        , database_(folder + QStringLiteral("/Larkspen.mdb"))
        , folder_(folder)
    {
    }

    void open() { connection_.open(database_, key()); }
    void execute(const QString &sql) { connection_.execute(sql); }

    // A file replaced under the program: this run's changes go into the new
    // one, which the program then works on. Conflict copies are merged and
    // moved aside. Returns whether anything was done.
    bool catchUp()
    {
        bool any = false;
        if (connection_.fileReplaced()) {
            {
                Connection fresh;
                fresh.open(database_, key());
                DatabaseMerge::mergeFrom(fresh, connection_.handle());
            }
            connection_.close();
            connection_.open(database_, key());
            ++takeOvers;
            any = true;
        }
        for (const QString &copy : ConflictCopies::find(folder_)) {
            DatabaseMerge::mergeInto(connection_, copy, key());
            ConflictCopies::moveToMerged(copy);
            ++conflictCopies;
            any = true;
        }
        return any;
    }

    QStringList records()
    {
        Recordset lines;
        lines.open(QStringLiteral("Select Description || ' | ' || coalesce(Comment, '') from Notes order by 1"), connection_);
        QStringList out;
        for (; !lines.eof(); lines.moveNext())
            out << lines.value(0).toString();
        return out;
    }

    QByteArray fileDigest() const
    {
        QFile file(database_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

    int takeOvers = 0;
    int conflictCopies = 0;

private:
    static FileKey key() { return FileKey(DbPassword::defaultValue()); }

    QString name_;
    QString database_;
    QString folder_;
    Connection connection_;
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
            if (changedA)
                a.peer->scan();
            if (changedB)
                b.peer->scan();
            if (changedA || changedB)
                return false;
            if (a.computer->fileDigest() != b.computer->fileDigest())
                return false;
            return a.computer->records() == expected && b.computer->records() == expected;
        },
        seconds);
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
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    Side a{std::make_unique<SyncthingPeer>(QStringLiteral("desktop"), root.path()), nullptr};
    Side b{std::make_unique<SyncthingPeer>(QStringLiteral("laptop"), root.path()), nullptr};
    QStringList expected;
    bool ok = true;
    try {
        a.peer->generate();
        b.peer->generate();
        a.peer->configure(*b.peer);
        b.peer->configure(*a.peer);
        a.computer = std::make_unique<Computer>(QStringLiteral("desktop"), a.peer->folder());
        b.computer = std::make_unique<Computer>(QStringLiteral("laptop"), b.peer->folder());
        const QString database = a.peer->folder() + QStringLiteral("/Larkspen.mdb");
        Schema::createEmptyDatabase(database, FileKey(DbPassword::defaultValue()));
        a.computer->open();
        for (int i = 1; i <= 20; ++i) {
            a.computer->execute(QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (%1, 'Record %1')").arg(i));
            expected << QStringLiteral("Record %1 | ").arg(i);
        }
        expected.sort();

        QElapsedTimer t;
        t.start();
        a.peer->start();
        b.peer->start();
        if (!waitFor([&] { return a.peer->connected(*b.peer) && b.peer->connected(*a.peer); }, 120))
            throw std::runtime_error("the two instances did not connect");
        if (!waitFor([&] { return QFile::exists(b.peer->folder() + QStringLiteral("/Larkspen.mdb")) && b.peer->idle(); },
                     120))
            throw std::runtime_error("the database did not reach the second folder");
        b.computer->open();
        std::printf("sync_first_copy_ms: %.0f ms\n", BenchTiming::ms(t));

        // One side after the other: no conflict.
        t.restart();
        double cpu = BenchTiming::cpuMs();
        a.computer->execute(QStringLiteral("UPDATE Notes SET Comment = 'desktop' WHERE ID = 1;"
                                           "INSERT INTO Notes (Description) VALUES ('Added on the desktop')"));
        a.peer->scan();
        expected.replace(expected.indexOf(QStringLiteral("Record 1 | ")), QStringLiteral("Record 1 | desktop"));
        expected << QStringLiteral("Added on the desktop | ");
        expected.sort();
        ok = converge(a, b, expected, 180) && ok;
        b.computer->execute(QStringLiteral("UPDATE Notes SET Comment = 'laptop' WHERE ID = 2;"
                                           "INSERT INTO Notes (Description) VALUES ('Added on the laptop')"));
        b.peer->scan();
        expected.replace(expected.indexOf(QStringLiteral("Record 2 | ")), QStringLiteral("Record 2 | laptop"));
        expected << QStringLiteral("Added on the laptop | ");
        expected.sort();
        ok = converge(a, b, expected, 180) && ok;
        std::printf("sync_no_conflict_ms: %.0f ms\n", BenchTiming::ms(t));
        std::printf("sync_no_conflict_cpu_ms: %.0f ms\n", BenchTiming::cpuMs() - cpu);
        std::printf("no_conflict_missing_desktop: %d records\n", missing(*a.computer, expected));
        std::printf("no_conflict_missing_laptop: %d records\n", missing(*b.computer, expected));

        // Both sides change the file before it syncs: one record on both.
        a.peer->pause(*b.peer);
        b.peer->pause(*a.peer);
        const qint64 sequenceA = a.peer->sequence();
        const qint64 sequenceB = b.peer->sequence();
        t.restart();
        cpu = BenchTiming::cpuMs();
        a.computer->execute(QStringLiteral("UPDATE Notes SET Comment = 'both, desktop' WHERE ID = 3;"
                                           "INSERT INTO Notes (Description) VALUES ('Desktop, offline')"));
        QThread::msleep(20); // the laptop's change is the later one
        b.computer->execute(QStringLiteral("UPDATE Notes SET Comment = 'both, laptop' WHERE ID = 3;"
                                           "INSERT INTO Notes (Description) VALUES ('Laptop, offline')"));
        a.peer->scan();
        b.peer->scan();
        // Each instance has recorded its own change before they meet again.
        waitFor([&] { return a.peer->sequence() > sequenceA && b.peer->sequence() > sequenceB; }, 60);
        waitFor([&] { return a.peer->idle() && b.peer->idle(); }, 60);
        a.peer->resume(*b.peer);
        b.peer->resume(*a.peer);
        expected.removeAll(QStringLiteral("Record 3 | "));
        expected << QStringLiteral("Record 3 | both, laptop") << QStringLiteral("Record 3 (conflict) | both, desktop")
                 << QStringLiteral("Desktop, offline | ") << QStringLiteral("Laptop, offline | ");
        expected.sort();
        const bool converged = converge(a, b, expected, 300);
        ok = converged && ok;
        std::printf("sync_conflict_ms: %.0f ms\n", BenchTiming::ms(t));
        std::printf("sync_conflict_cpu_ms: %.0f ms\n", BenchTiming::cpuMs() - cpu);
        std::printf("conflict_missing_desktop: %d records\n", missing(*a.computer, expected));
        std::printf("conflict_missing_laptop: %d records\n", missing(*b.computer, expected));
        std::printf("files_replaced_under_desktop: %d files\n", a.computer->takeOvers);
        std::printf("files_replaced_under_laptop: %d files\n", b.computer->takeOvers);
        std::printf("conflict_copies_merged: %d files\n", a.computer->conflictCopies + b.computer->conflictCopies);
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
