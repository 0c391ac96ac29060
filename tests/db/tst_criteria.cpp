// Filter and Find criteria, evaluated over a real Notes table.

#include "TestMain.h"

#include "DbFixture.h"

using IdList = QList<qint64>;

// Data-driven tests of recordset filter and find criteria over six fixed Notes rows: each filter
// case lists the IDs left, in the order DbFixture::ids returns them, and each malformed case lists
// an error number and text the description must contain.
class TestCriteria : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbFixture> db;
    // One recordset over all Notes, opened once and shared by every test; each test clears its
    // filter so the next starts from all six rows.
    Recordset rs;

private slots:
    void initTestCase()
    {
        db = std::make_unique<DbFixture>();
        // Rows probe edge cases: ID 6 is absent, row 4 has NULL Description and NoteFileSize, row
        // 5 has no Date and non-ASCII text, row 7's Date "soon" is no date, and row 1's Comment
        // spans two lines via char(10).
        db->connection.execute(QStringLiteral(
            "INSERT INTO Notes (ID, Description, Category, Date, Comment, Pwd, FileID, NoteFileSize) VALUES "
            "(1, 'Smith & Sons', 'Bank', '1/5/2024', 'first line' || char(10) || 'second line', 'abc123', NULL, 10),"
            "(2, 'O''Brien Pharmacy', 'Health', '12/12/2026', NULL, NULL, NULL, 9),"
            "(3, 'smithy forge', 'Business', '1/10/2024', NULL, NULL, 'xabcx', 100),"
            "(4, NULL, 'Bank Cards', '2/29/2024', NULL, NULL, NULL, NULL),"
            "(5, 'Über Café', 'Travel', NULL, NULL, NULL, NULL, 5),"
            "(7, 'Seventh', 'Personal', 'soon', NULL, NULL, NULL, 7)"));
        rs.setCursorLocation(Recordset::Cursor::Client);
        rs.open(QStringLiteral("Select * from Notes"), db->connection);
    }

    void filters_data()
    {
        QTest::addColumn<QString>("criterion");
        QTest::addColumn<IdList>("expected");
        QTest::newRow("contains") << "Description Like '*smith*'" << IdList{1, 3};
        QTest::newRow("keywords and names in any case") << "description LIKE '*SMITH*'" << IdList{1, 3};
        QTest::newRow("prefix") << "Description Like 'smithy*'" << IdList{3};
        // % acts as *, so '%Sons' matches only 'Smith & Sons'.
        QTest::newRow("percent wildcard") << "Description Like '%Sons'" << IdList{1};
        // ? and _ each stand for exactly one character, so 'smith? forg_' fits 'smithy forge' and
        // nothing else.
        QTest::newRow("one-character wildcards") << "Description Like 'smith? forg_'" << IdList{3};
        QTest::newRow("doubled apostrophe") << "Description = 'O''Brien Pharmacy'" << IdList{2};
        QTest::newRow("apostrophe in pattern") << "Description Like '*o''brien*'" << IdList{2};
        QTest::newRow("equality ignores case") << "Category = 'bank'" << IdList{1};
        QTest::newRow("category contains") << "Category Like '*Bank*'" << IdList{1, 4};
        QTest::newRow("unquoted number") << "ID = 7" << IdList{7};
        QTest::newRow("quoted number on numeric column") << "ID = '7'" << IdList{7};
        QTest::newRow("no blanks") << "ID=3" << IdList{3};
        // Compared as numbers, 10 and 100 exceed 9 while 9 does not; as text '100' would sort
        // below '9'. Row 4's NULL never matches.
        QTest::newRow("numbers compare as numbers") << "NoteFileSize > 9" << IdList{1, 3};
        QTest::newRow("and") << "ID >= 2 and ID <= 3" << IdList{2, 3};
        QTest::newRow("or") << "ID = 1 or ID = 7" << IdList{1, 7};
        QTest::newRow("parentheses") << "(ID = 1 or ID = 2) and Category = 'Health'" << IdList{2};
        QTest::newRow("not") << "not Category Like 'Bank*'" << IdList{2, 3, 5, 7};
        // As dates, 12/12/2026, 1/10/2024 and 2/29/2024 are on or after 1/6/2024; row 7's 'soon'
        // passes as text, and row 5's NULL Date drops out.
        QTest::newRow("quoted date compares as a date") << "Date >= '1/6/2024'" << IdList{2, 3, 4, 7};
        QTest::newRow("unquoted date") << "Date = 12/12/2026" << IdList{2};
        // Only 1/5/2024 precedes 1/10/2024; compared as text, '1/5...' would sort after '1/1...'.
        QTest::newRow("hash date") << "Date < #1/10/2024#" << IdList{1};
        QTest::newRow("leading zeros name the same day") << "Date = 01/05/2024" << IdList{1};
        QTest::newRow("text that is no date compares as text") << "Date = 'SOON'" << IdList{7};
        QTest::newRow("non-ASCII ignores case") << "Description Like '*über*'" << IdList{5};
        QTest::newRow("non-ASCII equality ignores case") << "Description = 'ÜBER CAFÉ'" << IdList{5};
        // Without regard to case, 'Über Café' is below 'ÜBER CAFÍ' because É precedes Í; row 4's
        // NULL is excluded.
        QTest::newRow("non-ASCII order ignores case") << "Description < 'ÜBER CAFÍ'" << IdList{1, 2, 3, 5, 7};
        QTest::newRow("is null") << "Description Is Null" << IdList{4};
        QTest::newRow("= Null means empty") << "Description = Null" << IdList{4};
        // Row 4's NULL is neither equal nor unequal to 'Seventh', so it is excluded along with row
        // 7.
        QTest::newRow("Null matches no comparison") << "Description <> 'Seventh'" << IdList{1, 2, 3, 5};
        QTest::newRow("multi-line text") << "Comment Like '*second*'" << IdList{1};
        // Row 1 matches through Pwd 'abc123' and row 3 through FileID 'xabcx'.
        QTest::newRow("all-fields search") << "Description like '*abc*' or Pwd like '*abc*' or FileID like '*abc*'"
                                           << IdList{1, 3};
        QTest::newRow("bracketed name") << "[Description] Like '*forge'" << IdList{3};
    }

    // A row whose Date is no date ("soon") falls back to comparing text.
    void filters()
    {
        QFETCH(QString, criterion);
        QFETCH(IdList, expected);
        rs.setFilter(criterion);
        QCOMPARE(DbFixture::ids(rs), expected);
        // The count must agree with the IDs actually yielded under the filter.
        QCOMPARE(rs.recordCount(), expected.size());
        rs.clearFilter();
    }

    void malformed_data()
    {
        QTest::addColumn<QString>("criterion");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("where");
        // Positions count from 1: the opening quote is the 18th character; a criterion that stops
        // early is reported one past its end, so 'ID = 1 and' (10 characters) gives position 11.
        QTest::newRow("unclosed quote") << "Description Like '*smith" << int(DbError::BadCriterion) << "position 18";
        // The quote after O closes the string, so the error lands on the B that follows, the 22nd
        // character.
        QTest::newRow("apostrophe not doubled") << "Description Like '*O'Brien*'" << int(DbError::BadCriterion) << "position 22";
        QTest::newRow("bare word as value") << "ID = abc" << int(DbError::BadCriterion) << "position 6";
        QTest::newRow("dangling and") << "ID = 1 and" << int(DbError::BadCriterion) << "position 11";
        // An unknown column is reported by its name rather than a position.
        QTest::newRow("unknown column") << "Nope = 1" << int(DbError::BadCriterion) << "'Nope'";
        QTest::newRow("unclosed parenthesis") << "(ID = 1" << int(DbError::BadCriterion) << "position 8";
        QTest::newRow("missing operator") << "Description 'x'" << int(DbError::BadCriterion) << "position 13";
        QTest::newRow("invalid date") << "Date = 13/45/2024" << int(DbError::BadCriterion) << "position 8";
        QTest::newRow("like on a number") << "ID Like '*5*'" << int(DbError::TypeMismatch) << "position 9";
        QTest::newRow("text on a number") << "ID = 'abc'" << int(DbError::TypeMismatch) << "position 6";
        // Blank text is reported as empty; malformed tries it through find only.
        QTest::newRow("empty") << "   " << int(DbError::BadCriterion) << "empty";
    }

    // A bad criterion throws, says where, and leaves filter and position alone.
    void malformed()
    {
        QFETCH(QString, criterion);
        QFETCH(int, number);
        QFETCH(QString, where);
        // A filtered state moved off its first row, so any change to filter, count or position
        // caused by the failing calls shows.
        rs.setFilter(QStringLiteral("Category Like '*a*'"));
        rs.moveNext();
        const int count = rs.recordCount();
        const int position = rs.absolutePosition();

        const DbError viaFind = expectDbError([&] { rs.find(criterion); });
        QCOMPARE(viaFind.number(), number);
        QVERIFY2(viaFind.description().contains(where), qPrintable(viaFind.description()));
        // setFilter is tried only for non-blank criteria; find covers every row.
        if (!criterion.trimmed().isEmpty()) {
            const DbError viaFilter = expectDbError([&] { rs.setFilter(criterion); });
            QCOMPARE(viaFilter.number(), number);
        }
        QCOMPARE(rs.filter(), QStringLiteral("Category Like '*a*'"));
        QCOMPARE(rs.recordCount(), count);
        QCOMPARE(rs.absolutePosition(), position);
        rs.clearFilter();
    }

    void sqlLikeTakesStarWildcards()
    {
        Recordset found;
        // SQL opened directly also accepts * as a LIKE wildcard and ignores case: '*SMITH*' yields
        // IDs 1 and 3.
        found.open(QStringLiteral("Select ID from Notes where Description like '*SMITH*' order by ID"), db->connection);
        QCOMPARE(DbFixture::ids(found), (IdList{1, 3}));
        // A doubled apostrophe with a % wildcard in plain SQL finds row 2 only.
        found.open(QStringLiteral("Select ID from Notes where Description like 'o''brien%'"), db->connection);
        QCOMPARE(DbFixture::ids(found), (IdList{2}));
    }
};

LARKSPEN_TEST_MAIN(TestCriteria)
#include "tst_criteria.moc"
