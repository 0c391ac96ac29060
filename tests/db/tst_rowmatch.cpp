// Searches over columns kept contiguous: the sixteen-at-a-time text search,
// a column copy put together from the two connections' shares, and Filter
// and Find through contiguous columns against the row-by-row evaluator, over
// rows that cross 64-row chunks and the two-connection read.

#include "TestMain.h"

#include "DbFixture.h"

#include "db/Criterion.h"
#include "db/FoldedFind.h"
#include "db/TextColumn.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

using IdList = QList<qint64>;

namespace {

// The plain answer: the first place where `lower` begins, ignoring ASCII case.
qsizetype naiveFind(const QByteArray &text, const QByteArray &lower)
{
    for (qsizetype i = 0; i + lower.size() <= text.size(); ++i)
        if (text.mid(i, lower.size()).toLower() == lower)
            return i;
    return text.size();
}

// What the row-by-row evaluator says of every row of `rs`, in its order.
IdList evaluatedRowByRow(Recordset &rs, const QString &text)
{
    Criterion::Columns columns;
    columns.find = [&](const QString &name) { return rs.fieldIndex(name); };
    columns.kind = [&](int column) {
        return rs.fieldName(column) == QLatin1String("ID") ? Criterion::Kind::Number : Criterion::Kind::Text;
    };
    const Criterion criterion(text, columns);
    IdList ids;
    QByteArray utf8;
    for (int row = 0; row < rs.recordCount(); ++row) {
        const bool match = criterion.matches(row, [&](int r, int column) {
            const QVariant v = rs.valueAt(r, column);
            Criterion::Cell cell;
            if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
                cell.type = Criterion::Cell::Integer;
                cell.integer = v.toLongLong();
            } else if (!v.isNull()) {
                utf8 = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
                cell.type = Criterion::Cell::Text;
                cell.utf8 = utf8.constData();
                cell.size = utf8.size();
            }
            return cell;
        });
        if (match)
            ids << rs.valueAt(row, 0).toLongLong();
    }
    return ids;
}

} // namespace

class TestRowMatch : public QObject
{
    Q_OBJECT

private slots:
    // Every place around the sixteen-byte steps, both cases, bytes above
    // 127, texts shorter than what is sought.
    void foldedFindAgreesWithAPlainSearch()
    {
        QRandomGenerator rng(7);
        const QByteArray alphabet = QByteArrayLiteral("abcAB \x80\xc3z");
        for (int round = 0; round < 4000; ++round) {
            QByteArray text;
            for (int n = int(rng.bounded(80)); n > 0; --n)
                text += alphabet[rng.bounded(int(alphabet.size()))];
            QByteArray lower;
            for (int n = 1 + int(rng.bounded(round % 3 == 0 ? 2 : 6)); n > 0; --n)
                lower += "abcz "[rng.bounded(5)];
            const qsizetype from = text.isEmpty() ? 0 : qsizetype(rng.bounded(int(text.size())));
            const char *begin = text.constData();
            const char *at = FoldedFind::find(begin + from, begin + text.size(), lower.constData(), size_t(lower.size()));
            const qsizetype expected = naiveFind(text.mid(from), lower);
            QCOMPARE(at - begin - from, expected);
        }
    }

    // The copy the first connection builds takes over the second's rows in
    // the order of its runs (any order, starting anywhere in its chunks,
    // across its blocks): each row keeps its text, Null or mark, and each
    // chunk holds exactly its rows' cells, whether shared or copied; rows
    // added and marked afterwards keep to that.
    void columnCopyTakesOverAnotherShare()
    {
        enum Kind { Text, Null, Marked };
        struct Row {
            Kind kind;
            QByteArray text;
        };
        QRandomGenerator rng(5);
        std::vector<Row> rows;
        const auto append = [&](TextColumn &column, std::vector<Row> &into) {
            const quint32 pick = rng.bounded(40);
            if (pick == 0) {
                column.appendNull();
                into.push_back({Null, {}});
            } else if (pick == 1) {
                QVERIFY(!column.appendText("caf\xc3\xa9", 5));
                into.push_back({Marked, {}});
            } else {
                // Now and then a long cell, so that blocks fill up.
                const int size = int(pick == 2 ? 40000 + rng.bounded(30000) : rng.bounded(30));
                const QByteArray text(size, char('a' + into.size() % 26));
                QVERIFY(column.appendText(text.constData(), size_t(text.size())));
                into.push_back({Text, text});
            }
        };
        TextColumn first;
        for (int r = 0; r < 37; ++r)
            append(first, rows);
        TextColumn second;
        std::vector<Row> secondRows;
        for (int r = 0; r < 3000; ++r)
            append(second, secondRows);
        // Runs of 1 to 400 rows, taken last first as the two-connection read
        // hands them over.
        std::vector<TextColumn::Run> runs;
        for (int at = 0; at < 3000;) {
            const int end = std::min(3000, at + 1 + int(rng.bounded(400)));
            runs.insert(runs.begin(), {at, end});
            at = end;
        }
        for (const TextColumn::Run &run : runs)
            rows.insert(rows.end(), secondRows.begin() + run.first, secondRows.begin() + run.end);
        first.appendRuns(second, runs);
        QCOMPARE(second.rowCount(), 0);

        const auto check = [&](const char *when) {
            QCOMPARE(first.rowCount(), int(rows.size()));
            for (int r = 0; r < first.rowCount(); ++r) {
                const Row &row = rows[size_t(r)];
                QCOMPARE(first.isNull(r), row.kind == Null);
                QCOMPARE(first.isMarked(r), row.kind == Marked);
                if (row.kind == Text) {
                    size_t size = 0;
                    const char *text = first.text(r, &size);
                    if (QByteArray(text, qsizetype(size)) != row.text)
                        qWarning("%s: row %d", when, r);
                    QCOMPARE(QByteArray(text, qsizetype(size)), row.text);
                }
            }
            // What the searches rely on: a chunk's bytes are its rows' cells.
            for (int c = 0; c < first.chunkCount(); ++c) {
                const TextColumn::Chunk chunk = first.chunk(c);
                const char *p = chunk.begin;
                for (int r = 0; r < chunk.rows; ++r) {
                    const Row &row = rows[size_t(c * TextColumn::ChunkRows + r)];
                    if (row.kind == Text)
                        QCOMPARE(QByteArray(p), row.text);
                    QCOMPARE((chunk.nulls >> r) & 1, quint64(row.kind == Null));
                    QCOMPARE((chunk.marked >> r) & 1, quint64(row.kind == Marked));
                    p += std::strlen(p) + 1;
                }
                QCOMPARE(p, chunk.end);
            }
        };
        check("taken over");
        for (int r = 0; r < 100; ++r)
            append(first, rows);
        for (int r : {0, 40, 64, 1000, 3036}) {
            first.mark(r);
            rows[size_t(r)] = {Marked, {}};
        }
        check("added to");
    }

    // Filter and Find on Description and Category (kept contiguous) agree
    // with the row-by-row evaluator: Null and empty cells, texts that are
    // not ASCII (a Kelvin sign folds to k), a zero byte inside a text,
    // numbers and bytes stored in a text column, cells around 256 bytes,
    // rows changed and added after the open, chunks of 64 rows, the last
    // row, and a read split between two connections (ids far apart).
    void searchesAgreeWithTheRowByRowEvaluator_data()
    {
        QTest::addColumn<QString>("criterion");
        for (const char *text : {
                 "Description Like '*k*'", "Description Like '*q*'", "Description Like '*KQ*'",
                 "Description Like '*ab*'", "Description Like '**'", "Description Not Like '*a*'",
                 "Description Like 'a*'", "Description Like '*a?c*'", "Description Like '*é*'",
                 "Description Like '*Émile*'", "Description Like '*zz*'", "Description Like '*x*'",
                 "Description Like '*12*'", "Description = 'abc'", "Description > 'b'", "Description Is Null",
                 "Category Like '*bank*'", "Category = 'BANK'", "Category Like '*'",
                 "Description Like '*a*' and Category Like '*b*'", "Description Like '*c*' or Comment Like '*c*'",
                 "not Description Like '*b*'", "ID > 150 and Description Like '*a*'"})
            QTest::newRow(text) << QString::fromUtf8(text);
    }
    void searchesAgreeWithTheRowByRowEvaluator()
    {
        QFETCH(QString, criterion);
        DbFixture db;
        const QStringList pieces = {QStringLiteral("abc"), QStringLiteral("ABD "), QStringLiteral("émile"),
                                    QStringLiteral("\u212Aq"), QStringLiteral("zz"), QStringLiteral(" bank"),
                                    QStringLiteral("a-c"), QString()};
        QRandomGenerator rng(11);
        db.connection.execute(QStringLiteral("BEGIN"));
        for (int i = 1; i <= 300; ++i) {
            QString text;
            for (int n = int(rng.bounded(4)); n >= 0; --n)
                text += pieces[rng.bounded(int(pieces.size()))];
            QString value = QStringLiteral("'%1'").arg(text);
            switch (i % 23) {
            case 0: value = QStringLiteral("NULL"); break;
            case 1: value = QStringLiteral("''"); break;
            case 2: value = QStringLiteral("12"); break;
            case 3: value = QStringLiteral("x'61627a'"); break;
            case 4: value = QStringLiteral("'ab' || char(0) || 'x'"); break;
            case 5: value = QStringLiteral("'%1x'").arg(QString(254 + i % 4, u'a')); break;
            default: break;
            }
            // Ids far apart: the open reads the rows on two connections.
            db.connection.execute(QStringLiteral("INSERT INTO Notes (ID, Description, Category, Comment) VALUES "
                                         "(%1, %2, '%3', 'c%4')")
                              .arg(i * 1000).arg(value).arg(i % 5 ? QStringLiteral("Bank") : QStringLiteral("Home"))
                              .arg(i % 7));
        }
        // The last row holds the only q: a match there must be found.
        db.connection.execute(QStringLiteral("UPDATE Notes SET Description = 'last q' WHERE ID = 300000"));
        db.connection.execute(QStringLiteral("UPDATE Notes SET Description = replace(Description, 'q', '') WHERE ID < 300000"));
        db.connection.execute(QStringLiteral("COMMIT"));

        Recordset rs;
        rs.setCursorLocation(Recordset::Cursor::Client);
        rs.open(QStringLiteral("Select * from Notes"), db.connection);
        QCOMPARE(rs.recordCount(), 300);
        const auto check = [&](const char *when) {
            rs.setFilter(criterion);
            const IdList filtered = DbFixture::ids(rs);
            rs.clearFilter();
            const IdList expected = evaluatedRowByRow(rs, criterion);
            if (filtered != expected)
                qWarning("%s", when);
            QCOMPARE(filtered, expected);
            rs.moveFirst();
            rs.find(criterion);
            QCOMPARE(rs.eof() ? qint64(-1) : rs.value(0).toLongLong(), expected.isEmpty() ? qint64(-1) : expected.first());
            rs.moveFirst();
            rs.find(criterion, expected.isEmpty() ? 0 : rs.recordCount() - 1);
            const bool lastMatches = expected.contains(rs.valueAt(rs.recordCount() - 1, 0).toLongLong());
            QCOMPARE(!rs.eof(), lastMatches);
        };
        check("as opened");

        // Changed and added rows count by their new values.
        rs.moveFirst();
        rs.setAbsolutePosition(65);
        rs.setValue(QStringLiteral("Description"), QStringLiteral("Kq changed abc"));
        rs.update();
        rs.setAbsolutePosition(3);
        rs.setValue(QStringLiteral("Description"), QVariant());
        rs.update();
        for (const char *text : {"added abc bank", "added é q"}) {
            rs.addNew();
            rs.setValue(QStringLiteral("Description"), QString::fromUtf8(text));
            rs.setValue(QStringLiteral("Category"), QStringLiteral("bank"));
            rs.update();
        }
        check("after changes");

        // Sorted, the rows are asked about out of their stored order.
        rs.setSort(QStringLiteral("Description"));
        check("sorted");
    }
};

LARKSPEN_TEST_MAIN(TestRowMatch)
#include "tst_rowmatch.moc"
