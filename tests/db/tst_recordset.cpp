// Recordsets over real SQLCipher files: positions, sort/filter/find,
// editing, Null handling, computed columns, connection life and errors.

#include "TestMain.h"

#include "DbFixture.h"

#include <QFile>
#include <QSignalSpy>

#include <numeric>

#include <unistd.h>

using IdList = QList<qint64>;

namespace {

// Drives a Recordset over a fresh DbFixture in each TestRecordset slot. Each slot fills the Notes
// table with five fixed rows or with a repeatable batch of similar texts, then checks positions,
// orders, found rows, stored values, signals and DbError numbers. Several recordsets often share
// the fixture's connection, and some cases open a second Connection on the same file to change
// rows behind the first. expectedOrder builds a reference sort order from a recordset's own
// values, so that recordset must be unsorted when it is called. Errors are caught with
// expectDbError and compared by number or description.
void addFiveNotes(Connection &connection)
{
    // IDs are fixed at 1 to 5. Description has a Null (4), a capitalised word (Alpha), and row 1
    // starts with row 3's whole text. Dates written as text sort differently from the real dates.
    // As numbers, 10 and 100 come after 2 and 9.
    connection.execute(QStringLiteral(
        "INSERT INTO Notes (ID, Description, Category, Date, NoteFileSize) VALUES "
        "(1, 'charlie ridge', 'Bank', '1/5/2024', 10)," // starts with another row's text
        "(2, 'Alpha', 'Health', '12/12/2023', 9),"
        "(3, 'charlie', 'Bank', '1/10/2024', 100),"
        "(4, NULL, 'Work', '2/1/2024', NULL),"
        "(5, 'bravo', NULL, '1/6/2024', 2)"));
}

// Rows of Description and Category texts that share long beginnings and
// differ in case and accents; some Null.
void addTexts(Connection &connection, int count)
{
    // The parts share long beginnings and differ in case or accents. QString() adds nothing, so a
    // text can be shorter than its count of parts.
    const QStringList parts = {QStringLiteral("account "), QStringLiteral("Account "), QStringLiteral("ACCOUNT number "),
                               QStringLiteral("émile "), QStringLiteral("Émile "), QStringLiteral("zebra"),
                               QStringLiteral("ärger "), QStringLiteral("b"), QStringLiteral("B"), QString()};
    Recordset rs;
    rs.open(QStringLiteral("Select * from Notes"), connection);
    // A fixed seed and a linear congruential step give the same rows on every run. next(n) takes
    // the state's bits above the low 16, reduced modulo n.
    quint32 seed = 17;
    const auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
    };
    for (int i = 0; i < count; ++i) {
        rs.addNew();
        QString text;
        // k runs from next(5) down to 0, so each Description joins one to five parts.
        for (int k = next(5); k >= 0; --k)
            text += parts[next(int(parts.size()))];
        // About one row in twelve gets a Null Description instead of the built text.
        rs.setValue(QStringLiteral("Description"), next(12) == 0 ? QVariant() : QVariant(text));
        // Category only draws from the first three parts, so it is never Null and differs between
        // rows only in case or by a trailing word.
        rs.setValue(QStringLiteral("Category"), parts[next(3)]);
        // Each row is saved before addNew starts the next.
        rs.update();
    }
}

// The order a case-insensitive comparison gives, Null first, ties by ID.
IdList expectedOrder(Recordset &rs, const QStringList &columns, const QList<bool> &descending)
{
    // These are indexes into the recordset's current order. stable_sort keeps rows that compare
    // equal in that order, which gives the tie-break by ID.
    std::vector<int> rows(size_t(rs.recordCount()));
    std::iota(rows.begin(), rows.end(), 0);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        for (qsizetype k = 0; k < columns.size(); ++k) {
            const QVariant x = rs.valueAt(a, rs.fieldIndex(columns[k]));
            const QVariant y = rs.valueAt(b, rs.fieldIndex(columns[k]));
            // For Null against non-Null, an x of Null and a y that is not give 0 - 1 = -1, so Null
            // sorts first. Two Nulls give 0 and fall through to the next column. Non-Null texts
            // compare ignoring case.
            int cmp = x.isNull() || y.isNull() ? int(!x.isNull()) - int(!y.isNull())
                                               : QString::compare(x.toString(), y.toString(), Qt::CaseInsensitive);
            // Descending flips the whole result, Null included, so Null goes last in a DESC
            // column.
            if (descending[k])
                cmp = -cmp;
            if (cmp != 0)
                return cmp < 0;
        }
        // Rows equal on every column are not less, so stable_sort keeps their original order.
        return false;
    });
    IdList ids;
    for (int r : rows)
        ids << rs.valueAt(r, 0).toLongLong();
    return ids;
}

} // namespace

// Each private slot is a Qt Test case, and a _data slot feeds rows through QFETCH to the slot of
// the same name. Every case builds its own DbFixture, so nothing carries over between cases.
class TestRecordset : public QObject
{
    Q_OBJECT

private slots:
    void positionsAndMoves()
    {
        DbFixture db;
        addFiveNotes(db.connection);
        Recordset rs;
        rs.setCursorLocation(Recordset::Cursor::Client);
        rs.open(QStringLiteral("Select * from Notes"), db.connection);
        // state() is 1 while open and 0 once closed, as connectionCloseClosesRecordsets also
        // checks.
        QCOMPARE(rs.state(), 1);
        QCOMPARE(rs.recordCount(), 5);
        QCOMPARE(rs.absolutePosition(), 1);
        QVERIFY(!rs.bof() && !rs.eof());

        // One step before the first row is allowed. It sets BOF, leaves no current row (index -1)
        // and a position of zero or less. A second step, or reading a value, then throws
        // NoCurrentRow.
        rs.movePrevious();
        QVERIFY(rs.bof());
        QVERIFY(rs.absolutePosition() <= 0);
        QCOMPARE(rs.currentIndex(), -1);
        QCOMPARE(expectDbError([&] { rs.movePrevious(); }).number(), int(DbError::NoCurrentRow));
        QCOMPARE(expectDbError([&] { rs.value(0); }).number(), int(DbError::NoCurrentRow));

        rs.moveLast();
        QCOMPARE(rs.absolutePosition(), 5);
        QCOMPARE(rs.value(QStringLiteral("ID")).toInt(), 5);
        // EOF mirrors BOF: one step past the last row is allowed, and the next one throws.
        rs.moveNext();
        QVERIFY(rs.eof());
        QVERIFY(rs.absolutePosition() <= 0);
        QCOMPARE(expectDbError([&] { rs.moveNext(); }).number(), int(DbError::NoCurrentRow));

        // absolutePosition is one-based and currentIndex zero-based. Position 3 is index 2, which
        // holds ID 3 in insert order.
        rs.setAbsolutePosition(3);
        QCOMPARE(rs.value(0).toInt(), 3);
        QCOMPARE(rs.currentIndex(), 2);
        // Positions outside 1..recordCount throw InvalidArgument and leave the position at 3.
        QCOMPARE(expectDbError([&] { rs.setAbsolutePosition(6); }).number(), int(DbError::InvalidArgument));
        QCOMPARE(expectDbError([&] { rs.setAbsolutePosition(0); }).number(), int(DbError::InvalidArgument));
        QCOMPARE(rs.absolutePosition(), 3);
    }

    void emptyTable()
    {
        DbFixture db;
        Recordset rs;
        rs.open(QStringLiteral("Select * from Notes"), db.connection);
        QCOMPARE(rs.recordCount(), 0);
        // With no rows, BOF and EOF hold at the same time.
        QVERIFY(rs.bof() && rs.eof());
        QVERIFY(rs.absolutePosition() <= 0);
        // On an empty set none of these throw, unlike movePrevious at BOF with rows present, and
        // EOF still holds afterwards.
        rs.moveFirst();
        rs.moveLast();
        rs.find(QStringLiteral("Description Like '*x*'"));
        rs.setFilter(QStringLiteral("Category Like '*x*'"));
        QVERIFY(rs.eof());
    }

    // Sort text ascending without regard to case, Null first; numbers as
    // numbers, dates as dates; filter and find work within the order.
    void sortFilterFindTogether()
    {
        DbFixture db;
        addFiveNotes(db.connection);
        Recordset rs;
        rs.setCursorLocation(Recordset::Cursor::Client);
        rs.open(QStringLiteral("Select * from Notes"), db.connection);

        // Null comes first, then case is ignored: Alpha, bravo, charlie. 'charlie' precedes
        // 'charlie ridge' because a text that begins another sorts before it.
        rs.setSort(QStringLiteral("Description"));
        QCOMPARE(DbFixture::ids(rs), (IdList{4, 2, 5, 3, 1}));
        // Setting a sort makes the first row current.
        QCOMPARE(rs.absolutePosition(), 1);
        rs.setSort(QStringLiteral("Description DESC"));
        QCOMPARE(DbFixture::ids(rs), (IdList{1, 3, 5, 2, 4}));
        // Numbers compare as numbers: 2, 9, 10, 100 after the Null. As text, 10 and 100 would come
        // before 2.
        rs.setSort(QStringLiteral("NoteFileSize"));
        QCOMPARE(DbFixture::ids(rs), (IdList{4, 5, 2, 1, 3}));
        // Dates compare as dates: 12/12/2023 comes first, then 1/5, 1/6 and 1/10, although '1/10'
        // sorts before '1/5' as text.
        rs.setSort(QStringLiteral("Date"));
        QCOMPARE(DbFixture::ids(rs), (IdList{2, 1, 5, 3, 4}));
        // Null Category (5) comes first. Bank follows with Description descending (charlie ridge
        // before charlie), then Health and Work.
        rs.setSort(QStringLiteral("Category, Description DESC"));
        QCOMPARE(DbFixture::ids(rs), (IdList{5, 1, 3, 2, 4}));
        // An unknown column throws UnknownField and keeps the previous sort string.
        QCOMPARE(expectDbError([&] { rs.setSort(QStringLiteral("Nope")); }).number(), int(DbError::UnknownField));
        QCOMPARE(rs.sort(), QStringLiteral("Category, Description DESC"));

        rs.setSort(QStringLiteral("Description"));
        // The filter keeps the Description sort: of the Bank rows, 3 'charlie' precedes 1 'charlie
        // ridge', and 3 becomes current.
        rs.setFilter(QStringLiteral("Category = 'Bank'"));
        QCOMPARE(DbFixture::ids(rs), (IdList{3, 1}));
        QCOMPARE(rs.value(QStringLiteral("ID")).toInt(), 3);
        // find searches only the filtered rows. ID 1 is second among them, hence position 2.
        rs.find(QStringLiteral("ID=1"));
        QCOMPARE(rs.absolutePosition(), 2);
        rs.find(QStringLiteral("ID=2")); // outside the filter
        QVERIFY(rs.eof());

        // Clearing the filter restores all five rows and keeps the Description sort.
        rs.clearFilter();
        QCOMPARE(rs.recordCount(), 5);
        QCOMPARE(rs.filter(), QString());
        QCOMPARE(DbFixture::ids(rs), (IdList{4, 2, 5, 3, 1}));

        // Find goes forward from the current row; skip passes rows first.
        rs.setSort(QString());
        rs.moveFirst();
        // Like ignores case here and takes * as the wildcard. find checks the current row itself
        // first, so repeating it from row 1 stays on row 1.
        rs.find(QStringLiteral("Category Like '*bank*'"));
        QCOMPARE(rs.value(0).toInt(), 1);
        rs.find(QStringLiteral("Category Like '*bank*'"));
        QCOMPARE(rs.value(0).toInt(), 1);
        // A skip of 1 passes the current row first and reaches 3. From 3 no later Bank row exists,
        // so find ends at EOF.
        rs.find(QStringLiteral("Category Like '*bank*'"), 1);
        QCOMPARE(rs.value(0).toInt(), 3);
        rs.find(QStringLiteral("Category Like '*bank*'"), 1);
        QVERIFY(rs.eof());
        QVERIFY(rs.absolutePosition() <= 0);
        // From EOF, find does not wrap around to the top, even for a row that exists.
        rs.find(QStringLiteral("ID = 1"));
        QVERIFY(rs.eof());
        // movePrevious from EOF lands on the last row in unsorted order, ID 5.
        rs.movePrevious();
        QCOMPARE(rs.value(0).toInt(), 5);

        // A row added under a sort stays last until the rows are next
        // filtered or sorted, then takes its place.
        rs.setSort(QStringLiteral("Description"));
        rs.addNew();
        rs.setValue(QStringLiteral("Description"), QStringLiteral("aardvark"));
        rs.update();
        // 'aardvark' would sort before 'Alpha', yet the new row 6 stays at the end.
        QCOMPARE(DbFixture::ids(rs), (IdList{4, 2, 5, 3, 1, 6}));
        // Any filter rebuilds the order, so 6 moves up behind the Null row 4.
        rs.setFilter(QStringLiteral("ID > 0"));
        QCOMPARE(DbFixture::ids(rs), (IdList{4, 6, 2, 5, 3, 1}));
    }

    // Texts that agree in their first bytes, in case or in everything.
    void sortOrdersLikeACaseInsensitiveComparison()
    {
        DbFixture db;
        // 400 rows from the fixed seed, so every run sorts the same data.
        addTexts(db.connection, 400);
        Recordset rs;
        rs.open(QStringLiteral("Select * from Notes"), db.connection);
        const struct {
            QString sort;
            QStringList columns;
            QList<bool> descending;
        } cases[] = {
            {QStringLiteral("Description"), {"Description"}, {false}},
            {QStringLiteral("Description DESC"), {"Description"}, {true}},
            {QStringLiteral("Category, Description DESC"), {"Category", "Description"}, {false, true}},
            {QStringLiteral("Category DESC, Description"), {"Category", "Description"}, {true, false}},
        };
        for (const auto &c : cases) {
            // Clearing the sort lets expectedOrder read rows in unsorted order, which settles its
            // ties.
            rs.setSort(QString());
            const IdList expected = expectedOrder(rs, c.columns, c.descending);
            rs.setSort(c.sort);
            // The failure message names the sort string that failed.
            QVERIFY2(DbFixture::ids(rs) == expected, qPrintable(c.sort));
        }
    }

    // Typing on in a search box finds what a search from scratch finds, also
    // after a row changed in between.
    void findOfALongerTextAgreesWithAFreshSearch()
    {
        DbFixture db;
        addTexts(db.connection, 300);
        Recordset rs;
        rs.open(QStringLiteral("Select * from Notes"), db.connection);
        // Each call uses a new recordset, so no earlier search can affect its answer. A result of
        // -1 stands for no match.
        const auto fresh = [&](const QString &criterion) {
            Recordset other;
            other.open(QStringLiteral("Select * from Notes"), db.connection);
            other.find(criterion);
            return other.eof() ? qint64(-1) : other.value(0).toLongLong();
        };
        // This one reuses rs and searches from the first row each time, like a search box after
        // each key press.
        const auto typed = [&](const QString &criterion) {
            rs.moveFirst();
            rs.find(criterion);
            return rs.eof() ? qint64(-1) : rs.value(0).toLongLong();
        };
        for (const QString &word : {QStringLiteral("ACCOUNT NUMBER ÉMILE"), QStringLiteral("zebraärger"),
                                    QStringLiteral("bbbbbbbb")}) {
            // Every prefix of each word is searched, 'A', 'AC' and so on, so the matches narrow
            // step by step. The words mix case, accents and repeated letters.
            for (qsizetype n = 1; n <= word.size(); ++n) {
                const QString criterion = QStringLiteral("Description Like '*%1*'").arg(word.left(n));
                QCOMPARE(typed(criterion), fresh(criterion));
            }
        }
        const QString shorter = QStringLiteral("Description Like '*zebrazeb*'");
        const QString longer = QStringLiteral("Description Like '*zebrazebra*'");
        // Search the shorter text, then edit row 1 to hold the longer one. The next search on rs
        // must see that edit.
        typed(shorter);
        rs.moveFirst();
        rs.setValue(QStringLiteral("Description"), QStringLiteral("a zebrazebra"));
        rs.update();
        // Row 1 now matches and is the first row, so both searches return ID 1.
        QCOMPARE(typed(longer), qint64(1));
        QCOMPARE(fresh(longer), qint64(1));
    }

    // A large table is read as two row-id ranges on two connections; the
    // rows must be those of one read, in the same order, whatever happens
    // to the second connection.
    void largeTableReadInRanges_data()
    {
        // Each row names one situation the read must survive, and the test body branches on the
        // string.
        QTest::addColumn<QString>("situation");
        QTest::newRow("two connections") << QStringLiteral("plain");
        QTest::newRow("inside a transaction") << QStringLiteral("transaction");
        QTest::newRow("second connection cannot open") << QStringLiteral("moved");
    }
    void largeTableReadInRanges()
    {
        QFETCH(QString, situation);
        DbFixture db;
        // Ids with a jump in the middle and the last rows far out.
        db.connection.execute(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120000) "
            "INSERT INTO Notes (ID, Description, Category) "
            "SELECT i * 2 + (i > 60000) * 7 + (i > 119990) * 100000, 'row ' || i, "
            "CASE i % 3 WHEN 0 THEN NULL ELSE 'c' || (i % 5) END FROM n"));
        // The reference is one ordered read of the same columns. IDs run 2, 4, … 120000, then
        // 120009 after the jump of 7 at i = 60001. From i = 119991 the added 100000 gives 339989
        // up to 340007. Every third i has a Null Category, which shows as nothing after '|'.
        IdList expectedIds;
        QStringList expectedTexts;
        {
            Recordset plain;
            plain.open(QStringLiteral("Select ID, Description, Category from Notes order by ID"), db.connection);
            expectedIds = DbFixture::ids(plain);
            for (int i = 0; i < plain.recordCount(); ++i)
                expectedTexts << plain.valueAt(i, 1).toString() + u'|' + plain.valueAt(i, 2).toString();
        }
        if (situation == QLatin1String("transaction")) {
            // An uncommitted row on this connection must appear in the read. ID 5 goes in at index
            // 2, after IDs 2 and 4, with an empty Category.
            db.connection.execute(QStringLiteral("BEGIN"));
            db.connection.execute(QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (5, 'not yet committed')"));
            expectedIds.insert(2, 5);
            expectedTexts.insert(2, QStringLiteral("not yet committed|"));
        }
        const QString moved = db.path + QStringLiteral(".moved");
        // Renaming the file means no further connection can open it by its path while this one
        // stays open.
        if (situation == QLatin1String("moved"))
            QVERIFY(QFile::rename(db.path, moved));

        Recordset rs;
        rs.open(QStringLiteral("Select * from Notes"), db.connection);
        // In every situation the IDs and texts must equal the single read exactly, row for row.
        QCOMPARE(DbFixture::ids(rs), expectedIds);
        const int description = rs.fieldIndex(QStringLiteral("Description"));
        const int category = rs.fieldIndex(QStringLiteral("Category"));
        QStringList texts;
        for (int i = 0; i < rs.recordCount(); ++i)
            texts << rs.valueAt(i, description).toString() + u'|' + rs.valueAt(i, category).toString();
        QCOMPARE(texts, expectedTexts);

        // The file name is put back and the transaction ended, so the fixture is left as it was
        // made.
        if (situation == QLatin1String("moved"))
            QVERIFY(QFile::rename(moved, db.path));
        if (situation == QLatin1String("transaction"))
            db.connection.execute(QStringLiteral("ROLLBACK"));
    }

    // Rows keep only the cells that hold something; a row wider than one
    // word of presence bits must still find each cell.
    void wideRowsFindEveryCell()
    {
        DbFixture db;
        QStringList columns, values;
        // There are 70 text columns, more than the 64 bits of one word. Every third column
        // starting at C1 is Null.
        for (int c = 0; c < 70; ++c) {
            columns << QStringLiteral("C%1 TEXT").arg(c);
            values << (c % 3 == 1 ? QStringLiteral("NULL") : QStringLiteral("'v%1'").arg(c));
        }
        db.connection.execute(QStringLiteral("CREATE TABLE Wide (ID INTEGER PRIMARY KEY, %1)").arg(columns.join(u',')));
        db.connection.execute(QStringLiteral("INSERT INTO Wide VALUES (1, %1)").arg(values.join(u',')));
        Recordset rs;
        rs.open(QStringLiteral("Select * from Wide"), db.connection);
        // Column 0 is ID, so C<c> sits at index c + 1.
        for (int c = 0; c < 70; ++c)
            QCOMPARE(rs.valueAt(0, c + 1), c % 3 == 1 ? QVariant() : QVariant(QStringLiteral("v%1").arg(c)));
    }

    // A row keeps a text's length in one byte below 256 and in four from
    // there on: texts on both sides of that edge, and the fields after
    // them, read back whole from a fresh read of the table.
    void textLengthsAroundTheOneByteLimit_data()
    {
        QTest::addColumn<QString>("text");
        // An ASCII QString(n, ch) is n bytes in UTF-8.
        QTest::newRow("255 bytes") << QString(255, u'a');
        QTest::newRow("256 bytes") << QString(256, u'b');
        QTest::newRow("257 bytes") << QString(257, u'c');
        // This is 254 ASCII characters plus é, which takes two bytes in UTF-8. That makes 255
        // characters but 256 bytes, so the edge is crossed in bytes, not characters.
        QTest::newRow("256 bytes, not ASCII") << QString(127, u'd') + QStringLiteral("\u00e9") + QString(127, u'e');
    }
    void textLengthsAroundTheOneByteLimit()
    {
        QFETCH(QString, text);
        DbFixture db;
        {
            Recordset rs;
            rs.open(QStringLiteral("Select * from Notes"), db.connection);
            rs.addNew();
            rs.setValue(QStringLiteral("Description"), QStringLiteral("before"));
            // The long text sits between other fields, so a misread length would spoil the fields
            // after it.
            rs.setValue(QStringLiteral("Comment"), text);
            rs.setValue(QStringLiteral("Address"), QStringLiteral("after"));
            rs.setValue(QStringLiteral("Company"), QStringLiteral("last"));
            rs.update();
        }
        // A new recordset reads from the database, not from the row just written.
        Recordset again;
        again.open(QStringLiteral("Select * from Notes"), db.connection);
        QCOMPARE(again.recordCount(), 1);
        // Byte lengths are compared first, so a truncation shows up as a size difference.
        QCOMPARE(again.value(QStringLiteral("Comment")).toString().toUtf8().size(), text.toUtf8().size());
        QCOMPARE(again.value(QStringLiteral("Comment")).toString(), text);
        QCOMPARE(again.value(QStringLiteral("Description")).toString(), QStringLiteral("before"));
        QCOMPARE(again.value(QStringLiteral("Address")).toString(), QStringLiteral("after"));
        QCOMPARE(again.value(QStringLiteral("Company")).toString(), QStringLiteral("last"));
    }

    void addUpdateAndNulls()
    {
        DbFixture db;
        addFiveNotes(db.connection);
        Recordset rs;
        rs.setCursorLocation(Recordset::Cursor::Client);
        rs.open(QStringLiteral("Select * from Notes"), db.connection);
        QSignalSpy inserted(&rs, &Recordset::rowInserted);
        QSignalSpy changed(&rs, &Recordset::rowChanged);

        // The new row counts at once and becomes current at the end. Its ID stays Null until
        // update.
        rs.addNew();
        QVERIFY(rs.isNewRow());
        QCOMPARE(rs.recordCount(), 6);
        QCOMPARE(rs.absolutePosition(), 6);
        QVERIFY(rs.value(QStringLiteral("ID")).isNull());
        rs.setValue(QStringLiteral("Description"), QStringLiteral("new one"));
        // Field lookup ignores case: 'category' finds Category.
        rs.fields(QStringLiteral("category")).setValue(QStringLiteral("Bank"));
        rs.setValue(QStringLiteral("pSubmit"), true);
        QCOMPARE(rs.value(1).toString(), QStringLiteral("new one"));
        // After update the row holds ID 6. The spies, set up before addNew, have by then seen
        // exactly one rowInserted and one rowChanged.
        rs.update();
        QVERIFY(!rs.isNewRow());
        QCOMPARE(rs.value(QStringLiteral("ID")).toInt(), 6);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(changed.count(), 1);

        // Every text column starts Null; ActualSize is 0 for Null.
        for (int c = 2; c < rs.fieldCount(); ++c) {
            if (rs.fieldName(c) == QLatin1String("Category") || rs.fieldName(c) == QLatin1String("pSubmit"))
                continue;
            QVERIFY2(rs.value(c).isNull(), qPrintable(rs.fieldName(c)));
            QCOMPARE(rs.fields(c).actualSize(), 0);
        }
        QCOMPARE(rs.fields(1).actualSize(), 7);
        QCOMPARE(rs.fields(1).name(), QStringLiteral("Description"));

        // A value set back to Null is stored as Null.
        rs.setValue(QStringLiteral("Category"), QVariant());
        rs.update();

        // A fresh read shows what update actually stored.
        Recordset again;
        again.open(QStringLiteral("Select * from Notes where ID = 6"), db.connection);
        QCOMPARE(again.value(QStringLiteral("Description")).toString(), QStringLiteral("new one"));
        QVERIFY(again.value(QStringLiteral("Category")).isNull());
        QVERIFY(again.value(QStringLiteral("pSubmit")).toBool());

        // An unsaved row goes away on cancel and on moving off it; the
        // position returns to where it was.
        rs.setAbsolutePosition(2);
        // cancelUpdate drops the unsaved row, bringing the count back to 6 and the position back
        // to 2.
        rs.addNew();
        rs.setValue(1, QStringLiteral("abandoned"));
        rs.cancelUpdate();
        QCOMPARE(rs.recordCount(), 6);
        QCOMPARE(rs.absolutePosition(), 2);
        rs.addNew();
        // Moving off an unsaved row drops it too. From the new row after the last, movePrevious
        // lands on ID 6.
        rs.movePrevious();
        QCOMPARE(rs.recordCount(), 6);
        QCOMPARE(rs.value(0).toInt(), 6);
        // count(*) confirms that neither unsaved row reached the table.
        Recordset count;
        count.open(QStringLiteral("Select count(*) from Notes"), db.connection);
        QCOMPARE(count.value(0).toInt(), 6);
    }

    void editExistingRows()
    {
        DbFixture db;
        addFiveNotes(db.connection);
        Recordset rs;
        rs.open(QStringLiteral("Select * from Notes"), db.connection);
        // cancelUpdate on an existing row restores the stored text.
        rs.setValue(QStringLiteral("Description"), QStringLiteral("changed"));
        rs.cancelUpdate();
        QCOMPARE(rs.value(QStringLiteral("Description")).toString(), QStringLiteral("charlie ridge"));

        // The apostrophe must reach the table intact. Moving away and back shows the saved text.
        rs.setValue(QStringLiteral("Description"), QStringLiteral("it's changed"));
        rs.update();
        rs.moveNext();
        rs.movePrevious();
        QCOMPARE(rs.value(QStringLiteral("Description")).toString(), QStringLiteral("it's changed"));
        // The key column is read-only. An unknown name and an index past the last field both throw
        // UnknownField.
        QCOMPARE(expectDbError([&] { rs.setValue(QStringLiteral("ID"), 99); }).number(), int(DbError::NotUpdatable));
        QCOMPARE(expectDbError([&] { rs.value(QStringLiteral("Nope")); }).number(), int(DbError::UnknownField));
        QCOMPARE(expectDbError([&] { rs.fields(40); }).number(), int(DbError::UnknownField));

        // Another connection changed the row meanwhile: the write still goes
        // to that row by its key.
        Connection second;
        // A second connection on the same file and key changes row 1's Category behind rs.
        second.open(db.path, DbFixture::key());
        second.execute(QStringLiteral("UPDATE Notes SET Category = 'Other' WHERE ID = 1"));
        rs.setValue(QStringLiteral("Comment"), QStringLiteral("note"));
        // update writes Comment by key and the row then shows the other connection's Category.
        rs.update();
        QCOMPARE(rs.value(QStringLiteral("Category")).toString(), QStringLiteral("Other"));
        // Once the row is deleted elsewhere, update has no row to write to and throws RowMissing.
        second.execute(QStringLiteral("DELETE FROM Notes WHERE ID = 1"));
        rs.setValue(QStringLiteral("Comment"), QStringLiteral("gone"));
        QCOMPARE(expectDbError([&] { rs.update(); }).number(), int(DbError::RowMissing));
    }

    void deleteThenMove()
    {
        DbFixture db;
        addFiveNotes(db.connection);
        Recordset rs;
        rs.setCursorLocation(Recordset::Cursor::Client);
        rs.open(QStringLiteral("Select * from Notes"), db.connection);
        QSignalSpy removed(&rs, &Recordset::rowRemoved);

        // Position 3 is ID 3 at index 2.
        rs.setAbsolutePosition(3);
        rs.deleteCurrent();
        // update after deleteCurrent is accepted, and rowRemoved carries the zero-based index 2.
        rs.update(); // "delete and commit"
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toInt(), 2);
        QCOMPARE(rs.recordCount(), 4);
        // After a delete there is no current row until a move. movePrevious then goes to the row
        // before it, ID 2.
        QCOMPARE(expectDbError([&] { rs.value(0); }).number(), int(DbError::NoCurrentRow));
        rs.movePrevious();
        QCOMPARE(rs.value(0).toInt(), 2);

        rs.moveFirst();
        // deleteCurrent alone removes the row, as the final read shows. With ID 1 gone, moveNext
        // lands on 2.
        rs.deleteCurrent();
        rs.moveNext();
        QCOMPARE(rs.value(0).toInt(), 2);
        // Now 2 is first, so deleting it and stepping back leaves BOF.
        rs.moveFirst();
        rs.deleteCurrent();
        rs.movePrevious(); // the deleted row was the first
        QVERIFY(rs.bof());
        QVERIFY(rs.absolutePosition() <= 0);

        // Of IDs 1 to 5, IDs 3, 1 and 2 were deleted, leaving 4 and 5.
        Recordset left;
        left.open(QStringLiteral("Select * from Notes"), db.connection);
        QCOMPARE(DbFixture::ids(left), (IdList{4, 5}));
    }

    // The documents list: a computed column with int(), read-only, while
    // its plain columns stay writable.
    void computedColumns()
    {
        DbFixture db;
        db.connection.execute(QStringLiteral("INSERT INTO Documents (RecID, Name, Description, DocSize) VALUES "
                                     "(1, 'b.txt', 'x', 2500), (1, 'a.txt', NULL, 999), (2, 'c.txt', NULL, -1500)"));
        Recordset rs;
        rs.setCursorLocation(Recordset::Cursor::Client);
        // SQLite divides integers as integers, truncating toward zero: 2500/1000 = 2, 999/1000 = 0
        // and -1500/1000 = -1.
        rs.open(QStringLiteral("Select ID,RecID,Name,Description,DocSize,int(DocSize/1000) as Size_Kb from Documents"),
                db.connection);
        // By Name the order is a.txt (0), b.txt (2), c.txt (-1).
        rs.setSort(QStringLiteral("Name"));
        QCOMPARE(rs.value(QStringLiteral("Name")).toString(), QStringLiteral("a.txt"));
        QCOMPARE(rs.valueAt(0, 5).toInt(), 0);
        QCOMPARE(rs.valueAt(1, 5).toInt(), 2);
        QCOMPARE(rs.valueAt(2, 5).toInt(), -1);
        // A filter can use the computed column, and only b.txt has Size_Kb >= 1.
        rs.setFilter(QStringLiteral("Size_Kb >= 1"));
        QCOMPARE(rs.recordCount(), 1);
        // RecID=1 keeps a.txt and b.txt, with a.txt current.
        rs.setFilter(QStringLiteral("RecID=1"));
        QCOMPARE(rs.recordCount(), 2);
        // The computed column refuses writes, but Description in the same row accepts one. Size_Kb
        // still reads 0 afterwards, so a.txt is still current.
        QCOMPARE(expectDbError([&] { rs.setValue(QStringLiteral("Size_Kb"), 3); }).number(),
                 int(DbError::NotUpdatable));
        rs.setValue(QStringLiteral("Description"), QStringLiteral("edited in the list"));
        rs.update();
        QCOMPARE(rs.value(QStringLiteral("Size_Kb")).toInt(), 0);
        // Deleting a.txt, the second row inserted, leaves IDs 1 and 3.
        rs.deleteCurrent();
        Recordset all;
        all.open(QStringLiteral("Select * from Documents order by ID"), db.connection);
        QCOMPARE(DbFixture::ids(all), (IdList{1, 3}));
    }

    // The favourites query names no key: rows are still written by theirs.
    void queryWithoutKeyColumn()
    {
        DbFixture db;
        db.connection.execute(QStringLiteral("INSERT INTO Notes (ID, Description, Option, Link) VALUES "
                                     "(1, 'a', 'pFav', 'x'), (2, 'b', NULL, 'y'), (3, 'c', 'pFav', 'z')"));
        Recordset fav;
        fav.setCursorLocation(Recordset::Cursor::Client);
        // Only Description, Option and Link are selected, so the query holds no key column.
        fav.open(QStringLiteral("Select Description,Option,Link from Notes where Option='pFav'"), db.connection);
        QCOMPARE(fav.fieldCount(), 3);
        QCOMPARE(fav.recordCount(), 2);
        fav.moveLast();
        // The last row is 3, 'c'. Its Option is set to Null although the query's WHERE asks for
        // pFav.
        fav.setValue(QStringLiteral("Option"), QVariant());
        fav.update(); // leaves the query's WHERE but keeps what was written
        QVERIFY(fav.value(QStringLiteral("Option")).isNull());
        QCOMPARE(fav.value(QStringLiteral("Description")).toString(), QStringLiteral("c"));

        // Only rows 2 and 3 have a Null Option now, so the write reached row 3 through its own
        // key.
        Recordset check;
        check.open(QStringLiteral("Select * from Notes where Option is null order by ID"), db.connection);
        QCOMPARE(DbFixture::ids(check), (IdList{2, 3}));

        Recordset joined;
        // In this grouped query each row stands for several table rows, so writing to it throws
        // NotUpdatable.
        joined.open(QStringLiteral("Select n.Description, count(*) as n from Notes n group by n.Description"), db.connection);
        QCOMPARE(joined.recordCount(), 3);
        QCOMPARE(expectDbError([&] { joined.setValue(1, 5); }).number(), int(DbError::NotUpdatable));
    }

    void signalsForAModel()
    {
        DbFixture db;
        addFiveNotes(db.connection);
        Recordset rs;
        // The spies are made before open, so the reset from open is counted.
        QSignalSpy reset(&rs, &Recordset::rowsReset);
        QSignalSpy current(&rs, &Recordset::currentChanged);
        rs.open(QStringLiteral("Select * from Notes"), db.connection);
        QCOMPARE(reset.count(), 1);
        // setFilter and setSort each emit one rowsReset: 1 + 2 = 3.
        rs.setFilter(QStringLiteral("Category = 'Bank'"));
        rs.setSort(QStringLiteral("Description"));
        QCOMPARE(reset.count(), 3);
        // Clearing the spy drops signals from open, filter and sort, so the one moveNext shows as
        // one currentChanged.
        current.clear();
        rs.moveNext();
        QCOMPARE(current.count(), 1);
        // The Bank rows sorted are charlie, then charlie ridge at index 1.
        QCOMPARE(rs.valueAt(rs.currentIndex(), 1).toString(), QStringLiteral("charlie ridge"));
        // An index past the rows gives an invalid QVariant rather than throwing.
        QVERIFY(!rs.valueAt(9, 1).isValid());
    }

    // Closing the connection closes its recordsets; they never dangle.
    void connectionCloseClosesRecordsets()
    {
        DbFixture db;
        addFiveNotes(db.connection);
        // rs is held on the heap so it can be destroyed before the connection closes.
        auto rs = std::make_unique<Recordset>();
        Recordset other;
        rs->open(QStringLiteral("Select * from Notes"), db.connection);
        other.open(QStringLiteral("Select * from Categories"), db.connection);
        QSignalSpy reset(rs.get(), &Recordset::rowsReset);
        // Closing the connection closes both recordsets on it and emits rowsReset on rs once.
        db.connection.close();
        QCOMPARE(db.connection.state(), 0);
        QCOMPARE(rs->state(), 0);
        QCOMPARE(other.state(), 0);
        QCOMPARE(reset.count(), 1);
        // A closed recordset throws ObjectClosed, and so does opening it on a closed connection.
        QCOMPARE(expectDbError([&] { rs->moveFirst(); }).number(), int(DbError::ObjectClosed));
        QCOMPARE(expectDbError([&] { rs->open(QStringLiteral("Select * from Notes"), db.connection); }).number(),
                 int(DbError::ObjectClosed));

        db.connection.open(db.path, DbFixture::key());
        rs->open(QStringLiteral("Select * from Notes"), db.connection);
        rs.reset(); // a recordset destroyed first unregisters itself
        // This close must not reach rs, which no longer exists.
        db.connection.close();
        {
            // Destroying this connection at the end of the block closes other, as close would.
            Connection shortLived;
            shortLived.open(db.path, DbFixture::key());
            other.open(QStringLiteral("Select * from Notes"), shortLived);
        }
        QCOMPARE(other.state(), 0);
    }

    void openFailures()
    {
        TempAppFolder folder;
        const QString path = folder.file(QStringLiteral("Larkspen.mdb"));
        Connection connection;
        // Opening a missing file throws FileNotFound and must not create the file.
        DbError e = expectDbError([&] { connection.open(path, DbFixture::key()); });
        QCOMPARE(e.number(), int(DbError::FileNotFound));
        QVERIFY(!QFile::exists(path)); // never created by opening

        Schema::createEmptyDatabase(path, DbFixture::key());
        // A wrong key and an empty key both give NotADatabase. The description mentions the
        // password, and the connection stays closed.
        e = expectDbError([&] { connection.open(path, QStringLiteral("wrong")); });
        QCOMPARE(e.number(), int(DbError::NotADatabase));
        QVERIFY2(e.description().contains(QLatin1String("password")), qPrintable(e.description()));
        QCOMPARE(expectDbError([&] { connection.open(path, QString()); }).number(), int(DbError::NotADatabase));
        QCOMPARE(connection.state(), 0);

        // A plain file of 4096 'x' bytes is not a database either.
        const QString text = folder.file(QStringLiteral("notes.txt"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        QCOMPARE(expectDbError([&] { connection.open(text, DbFixture::key()); }).number(), int(DbError::NotADatabase));

        connection.open(path, DbFixture::key());
        QCOMPARE(connection.state(), 1);
        QCOMPARE(connection.path(), path);
        // A malformed statement throws a DbError numbered 1.
        QCOMPARE(expectDbError([&] { connection.execute(QStringLiteral("Selec nothing")); }).number(), 1);
    }

    // A refused write carries the exact read-only text the start-up compares.
    void readOnlyWrites()
    {
        DbFixture db;
        addFiveNotes(db.connection);
        // The fixture's writable connection is closed before the file is reopened read-only.
        db.connection.close();
        Connection connection;
        connection.open(db.path, DbFixture::key(), Connection::Access::ReadOnly);
        Recordset rs;
        rs.open(QStringLiteral("Select * from Options"), connection);
        // setValue is accepted on the read-only connection, and the refusal comes at update.
        rs.setValue(9, QStringLiteral("Triger pUpdateTurnedOFF"));
        DbError e = expectDbError([&] { rs.update(); });
        QCOMPARE(e.number(), int(DbError::ReadOnly));
        // The two spaces after 'update.' are part of the exact text compared.
        QCOMPARE(e.description(), QStringLiteral("Cannot update.  Database or object is read-only."));
        // what() returns the same text, encoded as UTF-8.
        QCOMPARE(QString::fromUtf8(e.what()), e.description());
        e = expectDbError([&] { connection.execute(QStringLiteral("DELETE FROM Notes")); });
        // A plain execute refuses with the same text as readOnlyDescription().
        QCOMPARE(e.description(), DbError::readOnlyDescription());
    }

    // Permissions stop writes only for an ordinary user.
    void readOnlyFileAndFolder()
    {
        // Owner permissions do not stop root, so the writes would succeed.
        if (geteuid() == 0)
            QSKIP("file permissions do not stop root");
        DbFixture db;
        db.connection.close();
        // With owner read permission only, open still succeeds but the write is refused with the
        // read-only text.
        QFile::setPermissions(db.path, QFile::ReadOwner);
        Connection connection;
        connection.open(db.path, DbFixture::key());
        QCOMPARE(expectDbError([&] { connection.execute(QStringLiteral("UPDATE Options SET ReadOnlyProbe = 'x'")); })
                     .description(),
                 DbError::readOnlyDescription());
        connection.close();
        QFile::setPermissions(db.path, QFile::ReadOwner | QFile::WriteOwner);
        // The file is writable, but the folder lacks write permission, and the write is still
        // refused with the same text.
        QFile::setPermissions(db.folder.path(), QFile::ReadOwner | QFile::ExeOwner);
        connection.open(db.path, DbFixture::key());
        const DbError e = expectDbError([&] { connection.execute(QStringLiteral("UPDATE Options SET ReadOnlyProbe = 'x'")); });
        // Write permission on the folder is restored before QCOMPARE, which returns from the
        // function on failure, so the folder is never left unwritable.
        QFile::setPermissions(db.folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(e.description(), DbError::readOnlyDescription());
    }
};

// A Q_OBJECT class defined in a .cpp needs its generated .moc file included after it, as the next
// line does.
LARKSPEN_TEST_MAIN(TestRecordset)
#include "tst_recordset.moc"
