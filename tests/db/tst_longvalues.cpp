// Long binary values kept in pieces beside their rows: files from before the
// side tables are converted once, values go with their rows, and compaction
// and the upgrade's row copy carry them.

#include "TestMain.h"

#include "DbFixture.h"
#include "OldFormatFile.h"

#include "db/LongValues.h"
#include "db/WholeFile.h"

#include <QBuffer>
#include <QFile>

namespace {

// Bytes that differ in every piece, so a piece read from the wrong place shows.
QByteArray pattern(qint64 size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char((i * 31 + (i >> 20) * 7 + seed) & 0xff);
    return b;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One number from SQL run on its own handle of the file.
qint64 scalar(const QString &path, const QString &sql)
{
    Connection connection;
    connection.open(path, DbFixture::key(), Connection::Access::ReadOnly);
    Recordset rs;
    rs.open(sql, connection);
    return rs.value(0).toLongLong();
}

qint64 pieceCount(const QString &path)
{
    return scalar(path, QStringLiteral("Select count(*) from ") + LongValues::piecesTable());
}

qint64 valueCount(const QString &path)
{
    return scalar(path, QStringLiteral("Select count(*) from ") + LongValues::valuesTable());
}

// Adds a document through a recordset; returns its ID.
qint64 addDocument(Connection &connection, const QString &name, const QByteArray &bytes)
{
    Recordset rs;
    rs.open(QStringLiteral("Select * from Documents"), connection);
    rs.addNew();
    rs.setValue(QStringLiteral("Name"), name);
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    rs.writeBlobFrom(rs.fieldIndex(QStringLiteral("Data")), source, bytes.size());
    rs.setValue(QStringLiteral("DocSize"), bytes.size());
    rs.update();
    return rs.value(QStringLiteral("ID")).toLongLong();
}

QByteArray documentBytes(Connection &connection, qint64 id)
{
    Recordset rs;
    rs.open(QStringLiteral("Select * from Documents where ID = %1").arg(id), connection);
    if (rs.recordCount() != 1)
        return QByteArray("<missing>");
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    rs.readBlobTo(rs.fieldIndex(QStringLiteral("Data")), target);
    if (rs.actualSize(rs.fieldIndex(QStringLiteral("Data"))) != target.data().size())
        return QByteArray("<size differs>");
    return target.data();
}

} // namespace

class TestLongValues : public QObject
{
    Q_OBJECT

private slots:
    void oldFileIsConvertedOnceOnOpen()
    {
        TempAppFolder folder;
        const QString path = folder.file(QStringLiteral("Larkspen.mdb"));
        const QByteArray photo = pattern(5000, 1);
        const QByteArray document = pattern(LongValues::PieceSize + 12345, 2);
        makeOldFormat(path, photo, document);
        const QByteArray before = fileBytes(path);

        // Opened to read only: nothing is written, the values read where they are.
        {
            Connection connection;
            connection.open(path, DbFixture::key(), Connection::Access::ReadOnly);
            QCOMPARE(documentBytes(connection, 5), document);
        }
        QCOMPARE(fileBytes(path), before);

        {
            Connection connection;
            connection.open(path, DbFixture::key());
            QCOMPARE(documentBytes(connection, 5), document);
            Recordset notes;
            notes.open(QStringLiteral("Select * from Notes"), connection);
            const int column = notes.fieldIndex(QStringLiteral("Photo"));
            QCOMPARE(notes.actualSize(column), qint64(photo.size()));
            QCOMPARE(notes.value(column).toByteArray(), photo);
            notes.moveNext();
            QVERIFY(notes.value(column).isNull());
            QCOMPARE(notes.actualSize(column), qint64(0));
        }
        // Both values now live in pieces (the document in two); the cells
        // refer to them by number.
        QCOMPARE(valueCount(path), qint64(2));
        QCOMPARE(pieceCount(path), qint64(3));
        QCOMPARE(scalar(path, QStringLiteral("Select count(*) from Documents where typeof(Data) = 'integer'")), qint64(1));
        Schema::verifyDatabase(path, DbFixture::key());

        // A second open finds nothing to do and writes nothing.
        const QByteArray converted = fileBytes(path);
        {
            Connection connection;
            connection.open(path, DbFixture::key());
        }
        QCOMPARE(fileBytes(path), converted);
    }

    // Values go with their rows: replaced, deleted, or never written at all.
    void valuesFollowTheirRows()
    {
        DbFixture db;
        const QByteArray first = pattern(2 * LongValues::PieceSize + 1, 3);
        const qint64 id = addDocument(db.connection, QStringLiteral("a.bin"), first);
        QCOMPARE(documentBytes(db.connection, id), first);
        QCOMPARE(pieceCount(db.path), qint64(3));

        // Reading in chunks that straddle the pieces' edges.
        {
            Recordset rs;
            rs.open(QStringLiteral("Select * from Documents"), db.connection);
            QByteArray joined;
            for (QByteArray piece; !(piece = rs.getChunk(rs.fieldIndex(QStringLiteral("Data")), 333333)).isEmpty();)
                joined += piece;
            QCOMPARE(joined, first);
        }

        // A new value replaces the old one, whose pieces go.
        const QByteArray second = pattern(1000, 4);
        {
            Recordset rs;
            rs.open(QStringLiteral("Select * from Documents"), db.connection);
            rs.appendChunk(rs.fieldIndex(QStringLiteral("Data")), second);
            rs.update();
        }
        QCOMPARE(documentBytes(db.connection, id), second);
        QCOMPARE(valueCount(db.path), qint64(1));
        QCOMPARE(pieceCount(db.path), qint64(1));

        // A source that ends early leaves neither row nor pieces behind.
        {
            Recordset rs;
            rs.open(QStringLiteral("Select * from Documents"), db.connection);
            rs.addNew();
            QBuffer shortSource;
            shortSource.setData(pattern(LongValues::PieceSize + 10, 5));
            shortSource.open(QIODevice::ReadOnly);
            rs.writeBlobFrom(rs.fieldIndex(QStringLiteral("Data")), shortSource, 3 * LongValues::PieceSize);
            QCOMPARE(expectDbError([&] { rs.update(); }).number(), int(DbError::InvalidArgument));
            rs.cancelUpdate();
        }
        QCOMPARE(scalar(db.path, QStringLiteral("Select count(*) from Documents")), qint64(1));
        QCOMPARE(valueCount(db.path), qint64(1));
        QCOMPARE(pieceCount(db.path), qint64(1));

        // Deleting the row deletes its value, whichever way it is deleted.
        {
            Recordset rs;
            rs.open(QStringLiteral("Select * from Documents"), db.connection);
            rs.deleteCurrent();
        }
        addDocument(db.connection, QStringLiteral("b.bin"), second);
        db.connection.execute(QStringLiteral("DELETE FROM Documents"));
        QCOMPARE(valueCount(db.path), qint64(0));
        QCOMPARE(pieceCount(db.path), qint64(0));
    }

    // Compaction carries the values and the triggers that tie them to rows.
    void compactionCarriesValues()
    {
        DbFixture db;
        const QByteArray bytes = pattern(LongValues::PieceSize + 7, 6);
        const qint64 id = addDocument(db.connection, QStringLiteral("a.bin"), bytes);
        db.connection.close();
        const QString target = db.folder.file(QStringLiteral("LarkspenC.mdb"));
        WholeFile::compactDatabase(db.path, DbFixture::key(), target, DbFixture::key(), true);
        Connection connection;
        connection.open(target, DbFixture::key());
        QCOMPARE(documentBytes(connection, id), bytes);
        connection.execute(QStringLiteral("DELETE FROM Documents"));
        connection.close();
        QCOMPARE(pieceCount(target), qint64(0));
    }

    // The upgrade's row copy brings values along under numbers of their own,
    // whether the old file kept them in pieces or in their cells.
    void rowCopyCarriesValues()
    {
        TempAppFolder folder;
        const QString piecesPath = folder.file(QStringLiteral("pieces.mdb"));
        const QString inlinePath = folder.file(QStringLiteral("inline.mdb"));
        const QString targetPath = folder.file(QStringLiteral("target.mdb"));
        const QByteArray a = pattern(LongValues::PieceSize + 3, 7);
        const QByteArray b = pattern(700, 8);
        const QByteArray photo = pattern(300, 9);
        Schema::createEmptyDatabase(piecesPath, DbFixture::key());
        Schema::createEmptyDatabase(targetPath, DbFixture::key());
        qint64 aId = 0;
        qint64 kept = 0;
        {
            Connection connection;
            connection.open(piecesPath, DbFixture::key());
            aId = addDocument(connection, QStringLiteral("a.bin"), a);
            Connection target;
            target.open(targetPath, DbFixture::key());
            // The target holds a value already: numbers must not collide.
            kept = addDocument(target, QStringLiteral("kept.bin"), b);
            target.execute(QStringLiteral("UPDATE Documents SET ID = 100 WHERE ID = %1").arg(kept));
            kept = 100;
        }
        makeOldFormat(inlinePath, photo, b);

        const auto same = [](const QStringList &names) {
            QList<std::pair<QString, QString>> pairs;
            for (const QString &name : names)
                pairs.append({name, name});
            return pairs;
        };
        DatabaseFile target;
        target.open(targetPath, DbFixture::key());
        target.copyRowsFrom(piecesPath, DbFixture::key(),
                            {{QStringLiteral("Documents"), same({"ID", "Name", "Data", "DocSize"}), {}}});
        target.copyRowsFrom(inlinePath, DbFixture::key(),
                            {{QStringLiteral("Notes"), same({"ID", "Description", "Photo"}), {}}});
        target.checkIntegrity();
        target.close();

        Connection connection;
        connection.open(targetPath, DbFixture::key());
        QCOMPARE(documentBytes(connection, aId), a);
        QCOMPARE(documentBytes(connection, kept), b);
        Recordset notes;
        notes.open(QStringLiteral("Select * from Notes where ID = 1"), connection);
        QCOMPARE(notes.value(QStringLiteral("Photo")).toByteArray(), photo);
        connection.close();
        QCOMPARE(scalar(targetPath, QStringLiteral("Select count(*) from Notes where typeof(Photo) = 'blob'")), qint64(0));
        QCOMPARE(valueCount(targetPath), qint64(3));
    }

    // The upgrade's check of a new file: values whose pieces do not add up
    // to their size (one piece gone, one cut short) are reported.
    void checkFindsValuesCutShort()
    {
        DbFixture db;
        addDocument(db.connection, QStringLiteral("a.bin"), pattern(LongValues::PieceSize * 2 + 3, 1));
        addDocument(db.connection, QStringLiteral("b.bin"), pattern(10, 2));
        db.connection.close();
        DatabaseFile file;
        file.open(db.path, DbFixture::key());
        file.checkLongValues();
        const QString pieces = LongValues::piecesTable();
        file.execute(QStringLiteral("DELETE FROM %1 WHERE ID = (SELECT max(ID) FROM %1)").arg(pieces));
        file.execute(QStringLiteral("UPDATE %1 SET Bytes = substr(Bytes, 1, 5) WHERE ID = (SELECT min(ID) FROM %1)")
                         .arg(pieces));
        const DbError e = expectDbError([&] { file.checkLongValues(); });
        QCOMPARE(e.number(), DbError::Damaged);
        QVERIFY2(e.description().contains(QLatin1String("2 stored values")), qPrintable(e.description()));
    }

    // Rows whose values sit in their cells arrive after the rows before them
    // and before those after them, and a row left out (already present)
    // brings no value along.
    void rowCopyKeepsOrderAroundValuesInCells()
    {
        TempAppFolder folder;
        const QString oldPath = folder.file(QStringLiteral("old.mdb"));
        const QString targetPath = folder.file(QStringLiteral("target.mdb"));
        const QByteArray a = pattern(LongValues::PieceSize + 5, 1);
        const QByteArray c = pattern(200, 2);
        makeOldFormat(oldPath, a, QByteArray("d"));
        {
            DatabaseFile old;
            old.open(oldPath, DbFixture::key());
            old.execute(QStringLiteral("UPDATE Notes SET Description = 'a' WHERE ID = 1;"
                                       "UPDATE Notes SET Description = 'b' WHERE ID = 2;"
                                       "INSERT INTO Notes (ID, Description, Photo) VALUES (3, 'c', X'%1');"
                                       "INSERT INTO Notes (ID, Description, Photo) VALUES (4, 'dup', X'0102');"
                                       "INSERT INTO Notes (ID, Description) VALUES (5, 'e');")
                            .arg(QString::fromLatin1(c.toHex())));
        }
        Schema::createEmptyDatabase(targetPath, DbFixture::key());
        DatabaseFile target;
        target.open(targetPath, DbFixture::key());
        target.execute(QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (40, 'DUP')"));
        target.copyRowsFrom(oldPath, DbFixture::key(),
                            {{QStringLiteral("Notes"), {{"Description", "Description"}, {"Photo", "Photo"}},
                              QStringLiteral("Description")}});
        target.checkIntegrity();
        target.close();

        Connection connection;
        connection.open(targetPath, DbFixture::key());
        Recordset notes;
        notes.open(QStringLiteral("Select * from Notes order by rowid"), connection);
        QStringList order;
        for (int i = 0; i < notes.recordCount(); ++i)
            order << notes.valueAt(i, notes.fieldIndex(QStringLiteral("Description"))).toString();
        QCOMPARE(order, QStringList({"DUP", "a", "b", "c", "e"}));
        const QHash<QString, QByteArray> photos{{"DUP", {}}, {"a", a}, {"b", {}}, {"c", c}, {"e", {}}};
        for (auto it = photos.cbegin(); it != photos.cend(); ++it) {
            notes.open(QStringLiteral("Select * from Notes where Description = '%1'").arg(it.key()), connection);
            QCOMPARE(notes.value(QStringLiteral("Photo")).toByteArray(), it.value());
        }
        connection.close();
        QCOMPARE(valueCount(targetPath), qint64(2));
    }

    // A value of several pieces in its cell is read ahead of the writes:
    // it arrives whole, and a damaged page in its middle stops the copy with
    // nothing of it left in the target.
    void rowCopyOfALargeValueInItsCell_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("intact") << false;
        QTest::newRow("damaged page") << true;
    }
    void rowCopyOfALargeValueInItsCell()
    {
        QFETCH(bool, damaged);
        TempAppFolder folder;
        const QString oldPath = folder.file(QStringLiteral("old.mdb"));
        const QString targetPath = folder.file(QStringLiteral("target.mdb"));
        const QByteArray photo = pattern(6 * LongValues::PieceSize + 11, 4);
        makeOldFormat(oldPath, photo, QByteArray("d"));
        if (damaged) {
            QFile file(oldPath);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(file.size() / 2 / 4096 * 4096 + 100));
            const char byte = file.read(1).at(0);
            QVERIFY(file.seek(file.pos() - 1));
            QCOMPARE(file.write(QByteArray(1, char(~byte))), qint64(1));
        }
        Schema::createEmptyDatabase(targetPath, DbFixture::key());
        DatabaseFile target;
        target.open(targetPath, DbFixture::key());
        const auto copy = [&] {
            target.copyRowsFrom(oldPath, DbFixture::key(),
                                {{QStringLiteral("Notes"), {{"ID", "ID"}, {"Description", "Description"}, {"Photo", "Photo"}}, {}}});
        };
        if (damaged) {
            QCOMPARE(expectDbError(copy).number(), DbError::Damaged);
            QCOMPARE(target.rowCount(QStringLiteral("Notes")), qint64(0));
            target.checkIntegrity();
            target.close();
            QCOMPARE(valueCount(targetPath), qint64(0));
            return;
        }
        copy();
        target.close();
        Connection connection;
        connection.open(targetPath, DbFixture::key());
        Recordset notes;
        notes.open(QStringLiteral("Select * from Notes where ID = 1"), connection);
        QCOMPARE(notes.value(QStringLiteral("Photo")).toByteArray(), photo);
    }
};

LARKSPEN_TEST_MAIN(TestLongValues)
#include "tst_longvalues.moc"
