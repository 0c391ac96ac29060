// Long binary columns: chunked and streamed writes and reads that never
// hold a large value in memory, sizes without loading bytes.

#include "TestMain.h"

#include "DbFixture.h"
#include "PeakMemory.h"
#include "SmallFileSystem.h"

#include "db/BlobIo.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QScopeGuard>

namespace {

// Deterministic bytes made up on the fly: a large source without memory.
class PatternDevice : public QIODevice
{
public:
    explicit PatternDevice(qint64 size) : size_(size) { open(QIODevice::ReadOnly); }
    static char byteAt(qint64 i) { return char((i * 131 + (i >> 12)) & 0xff); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = std::min(max, size_ - done_);
        for (qint64 k = 0; k < n; ++k)
            data[k] = byteAt(done_ + k);
        done_ += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 size_;
    qint64 done_ = 0;
};

// Hashes what is written to it, keeping nothing.
class HashDevice : public QIODevice
{
public:
    HashDevice() { open(QIODevice::WriteOnly); }
    QCryptographicHash hash{QCryptographicHash::Sha256};
    qint64 total = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 n) override
    {
        hash.addData(QByteArrayView(data, n));
        total += n;
        return n;
    }
};

QByteArray patternHash(qint64 size)
{
    PatternDevice source(size);
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&source);
    return h.result();
}

QByteArray bytes(int size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

} // namespace

class TestBlob : public QObject
{
    Q_OBJECT

private slots:
    // Runs first, while the peak is still low: 96 MB in and out.
    void largeValueStreamsThroughSmallMemory()
    {
        DbFixture db;
        const qint64 size = 96LL * 1024 * 1024;
        const qint64 before = peakResident();
        {
            Recordset store;
            store.open(QStringLiteral("Select * from Documents"), db.connection);
            store.addNew();
            store.setValue(QStringLiteral("Name"), QStringLiteral("big.bin"));
            store.setValue(QStringLiteral("DocSize"), size);
            PatternDevice source(size);
            store.writeBlobFrom(store.fieldIndex(QStringLiteral("Data")), source, size);
            store.update();
            QCOMPARE(store.actualSize(store.fieldIndex(QStringLiteral("Data"))), size);
        }
        Recordset list;
        list.open(QStringLiteral("Select * from Documents"), db.connection);
        const int data = list.fieldIndex(QStringLiteral("Data"));
        QCOMPARE(list.fields(data).actualSize(), size);
        HashDevice sink;
        list.readBlobTo(data, sink);
        QCOMPARE(sink.total, size);
        QCOMPARE(sink.hash.result(), patternHash(size));
#ifndef LARKSPEN_SANITIZED // the sanitizer's shadow memory and freed-memory quarantine inflate the peak
        const qint64 growth = peakResident() - before;
        QVERIFY2(growth < 40LL * 1024 * 1024, qPrintable(QStringLiteral("peak grew by %1 MB").arg(growth >> 20)));
#else
        Q_UNUSED(before);
#endif
    }

    // AppendChunk pieces join up; GetChunk reads on where it stopped and
    // starts over on another row.
    void chunksInAndOut()
    {
        DbFixture db;
        db.connection.execute(QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (1, 'no picture')"));
        Recordset rs;
        rs.setCursorLocation(Recordset::Cursor::Client);
        rs.open(QStringLiteral("Select * from Notes"), db.connection);
        const int photo = rs.fieldIndex(QStringLiteral("Photo"));
        QCOMPARE(photo, 10);
        QVERIFY(rs.isLongBinary(photo));
        QCOMPARE(rs.fields(photo).actualSize(), 0);
        QVERIFY(rs.value(photo).isNull());
        QVERIFY(rs.getChunk(photo, 100).isEmpty());

        const QByteArray a = bytes(70000, 'a'), b = bytes(5, 'b'), c = bytes(300000, 'c');
        rs.addNew();
        rs.setValue(1, QStringLiteral("with picture"));
        rs.fields(photo).appendChunk(a);
        rs.appendChunk(photo, b);
        rs.appendChunk(photo, c);
        QCOMPARE(rs.actualSize(photo), qint64(a.size() + b.size() + c.size()));
        rs.update();
        const QByteArray whole = a + b + c;
        QCOMPARE(rs.fields(photo).actualSize(), qint64(whole.size()));

        QByteArray read = rs.getChunk(photo, 1000);
        QCOMPARE(read.size(), 1000);
        rs.moveFirst();
        rs.moveLast(); // another row in between: starts over
        read.clear();
        for (QByteArray piece; !(piece = rs.fields(photo).getChunk(65536)).isEmpty();)
            read += piece;
        QCOMPARE(read, whole);
        QCOMPARE(rs.value(photo).toByteArray(), whole);
        QVERIFY(rs.valueAt(rs.currentIndex(), photo).isNull()); // the grid never loads bytes

        // The first chunk after a row change replaces the value.
        rs.appendChunk(photo, b);
        rs.update();
        QCOMPARE(rs.value(photo).toByteArray(), b);

        // Staged bytes that are cancelled leave the stored value alone.
        rs.appendChunk(photo, c);
        rs.cancelUpdate();
        QCOMPARE(rs.actualSize(photo), qint64(b.size()));

        rs.setValue(photo, QVariant());
        rs.update();
        QCOMPARE(rs.actualSize(photo), 0);
        Recordset again;
        again.open(QStringLiteral("Select * from Notes where ID = 2"), db.connection);
        QVERIFY(again.value(QStringLiteral("Photo")).isNull());
        QCOMPARE(again.value(QStringLiteral("Description")).toString(), QStringLiteral("with picture"));
    }

    // A value of several pieces is read on two connections at once; what
    // arrives is the value this connection sees, in order, whatever happens
    // to the second connection.
    void valueReadOnTwoConnections_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("two connections") << QStringLiteral("plain");
        QTest::newRow("changed inside a transaction") << QStringLiteral("transaction");
        QTest::newRow("second connection cannot open") << QStringLiteral("moved");
    }
    void valueReadOnTwoConnections()
    {
        QFETCH(QString, situation);
        DbFixture db;
        const qint64 size = 5 * BlobIo::PieceSize + 12345;
        const auto store = [&](Recordset &rs, qint64 bytes) {
            PatternDevice source(bytes);
            rs.writeBlobFrom(rs.fieldIndex(QStringLiteral("Data")), source, bytes);
            rs.update();
        };
        Recordset rs;
        rs.open(QStringLiteral("Select * from Documents"), db.connection);
        rs.addNew();
        rs.setValue(QStringLiteral("Name"), QStringLiteral("pieces.bin"));
        store(rs, size);
        qint64 expected = size;
        if (situation == QLatin1String("transaction")) {
            // Only this connection sees the new value; a second one would
            // hand over pieces of the old.
            db.connection.execute(QStringLiteral("BEGIN"));
            expected = size + 1;
            store(rs, expected);
        }
        const QString moved = db.path + QStringLiteral(".moved");
        if (situation == QLatin1String("moved"))
            QVERIFY(QFile::rename(db.path, moved));

        HashDevice sink;
        rs.readBlobTo(rs.fieldIndex(QStringLiteral("Data")), sink);
        QCOMPARE(sink.total, expected);
        QCOMPARE(sink.hash.result(), patternHash(expected));

        if (situation == QLatin1String("moved"))
            QVERIFY(QFile::rename(moved, db.path));
        if (situation == QLatin1String("transaction"))
            db.connection.execute(QStringLiteral("ROLLBACK"));
    }

    // Bytes beyond what is kept in memory go to a temporary file; a full
    // disk there is told by its cause.
    void stagingOnAFullDiskSaysWhy()
    {
        DbFixture db;
        const SmallFileSystem small(db.folder.file(QStringLiteral("tmp")), 12);
        if (!small.isMounted())
            QSKIP("Mounting a small file system is not permitted here.");
        const bool hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
        const QByteArray tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(small.path()));
        const auto restore = qScopeGuard([&] {
            if (hadTmpdir)
                qputenv("TMPDIR", tmpdir);
            else
                qunsetenv("TMPDIR");
        });
        Recordset rs;
        rs.open(QStringLiteral("Select * from Notes"), db.connection);
        rs.addNew();
        // Small chunks, as pictures are handed over: the temporary file
        // fills up between two of them.
        const QByteArray chunk = bytes(1000, 'x');
        const DbError e = expectDbError([&] {
            for (qint64 staged = 0; staged < 2 * BlobIo::MemoryLimit; staged += chunk.size())
                rs.appendChunk(rs.fieldIndex(QStringLiteral("Photo")), chunk);
        });
        QVERIFY2(e.description().contains(QStringLiteral("No space left on device")), qPrintable(e.description()));
    }

    // Columns after the picture read correctly, and criteria and sort
    // ignore long binary columns rather than load them.
    void sizesWithoutBytes()
    {
        DbFixture db;
        Recordset rs;
        rs.open(QStringLiteral("Select * from Notes"), db.connection);
        for (int i = 0; i < 3; ++i) {
            rs.addNew();
            rs.setValue(QStringLiteral("Description"), QStringLiteral("n%1").arg(i));
            rs.setValue(QStringLiteral("Photo"), bytes(100000 * (i + 1), char(i)));
            rs.setValue(QStringLiteral("Address"), QStringLiteral("street %1").arg(i));
            rs.setValue(QStringLiteral("PhotoSize"), 100000 * (i + 1));
            rs.update();
        }
        Recordset list;
        list.setCursorLocation(Recordset::Cursor::Client);
        list.open(QStringLiteral("Select * from Notes"), db.connection);
        list.moveLast();
        QCOMPARE(list.actualSize(10), 300000);
        QCOMPARE(list.value(QStringLiteral("Address")).toString(), QStringLiteral("street 2"));
        QCOMPARE(list.value(10).toByteArray(), bytes(300000, 2));
        QCOMPARE(expectDbError([&] { list.setSort(QStringLiteral("Photo")); }).number(), int(DbError::InvalidArgument));
        list.setFilter(QStringLiteral("Photo Is Null"));
        QCOMPARE(list.recordCount(), 0);
        QCOMPARE(expectDbError([&] { list.setFilter(QStringLiteral("Photo Like '*'")); }).number(),
                 int(DbError::TypeMismatch));

        QBuffer target;
        target.open(QIODevice::WriteOnly);
        list.setFilter(QStringLiteral("PhotoSize = 200000"));
        list.readBlobTo(10, target);
        QCOMPARE(target.data(), bytes(200000, 1));
    }
};

LARKSPEN_TEST_MAIN(TestBlob)
#include "tst_blob.moc"
