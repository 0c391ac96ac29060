/*
 * Drives the Documents attachment feature end to end through an AppFixture, which seeds a Notes
 * database from SQL inserts, starts the application, answers its dialogs from queued replies and
 * records every message, question and shell open. Each test builds the fixture, calls start, then
 * clicks the Documents panel's action buttons. The helper add queues a path as the open dialog's
 * answer before clicking Add, so any reply a click needs must be queued before that click. Results
 * are read back from the document list recordset, the recorded dialog texts, the retrieved files
 * in the fixture's program folder, and sometimes a fresh connection to the database.
 */
#include "AppFixture.h"

#include <QDir>
#include "TestMain.h"

#include "app/MainWindow.h"
#include "attachments/Documents.h"
#include "attachments/DocumentsPanel.h"
#include "db/DbPassword.h"
#include "records/RecordCommands.h"
#include "ui/RecordsetModel.h"
#include "ui/MainContext.h"
#include "ui/MainViews.h"
#include "ui/TextBox.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Two Notes records with no documents; after start the current record is ID 1, so documents added
// by a test attach to it, as the RecID check in storedDocumentOpensByteForByte confirms.
const QStringList twoRecords = {
    QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (1, 'First')"),
    QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (2, 'Second')"),
};

// Returns the path once the file holds exactly size bytes, or an empty string if it cannot be
// opened. The random branch writes 64 KiB pieces and trims the last one: 5*1024*1024+17 bytes is
// 80 whole pieces and then 17 bytes. Random content means a byte comparison catches any truncation
// or misordering.
QString writeFile(const QString &path, qint64 size, bool random = true)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    if (!random) {
        file.resize(size); // sparse: large files cost nothing to make
        return path;
    }
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    for (qint64 left = size; left > 0; left -= piece.size()) {
        // The piece is 65536 bytes, which divides by 4, so the 16384 words filled cover the whole
        // piece.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(piece.data()),
                                              piece.size() / 4);
        file.write(piece.constData(), qMin<qint64>(left, piece.size()));
    }
    return path;
}

// The "<missing>" marker keeps an absent file from comparing equal to an empty one, which matters
// for the zero-byte row where both real contents would be empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Counts rows of the document list as it is currently filtered, which is how the tests tell a list
// of every document from a list of one record's documents.
int listCount(MainContext &ctx)
{
    return ctx.documentList->recordCount();
}

// Adds a file through the Add button, answering the open dialog.
void add(AppFixture &app, const QString &path)
{
    app.dialogs.answerText(path);
    app.window().documentsPanel().actionButtons[Documents::Add]->click();
}

} // namespace

class TestDocuments : public QObject
{
    Q_OBJECT
private slots:
    // The 17 spare bytes make writeFile end on a partial piece; the empty row checks that a
    // zero-length document survives storage and retrieval.
    void storedDocumentOpensByteForByte_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("several megabytes") << qint64(5 * 1024 * 1024 + 17);
    }

    void storedDocumentOpensByteForByte()
    {
        QFETCH(qint64, size);
        AppFixture app(twoRecords);
        app.start();
        QTemporaryDir source;
        const QString file = writeFile(source.filePath(QStringLiteral("report.pdf")), size);
        // The 5 MiB row is over the 3,000,000-byte threshold tested below and gets the caution;
        // the queued Ok lets it go on to be stored.
        app.dialogs.answerButton(QMessageBox::Ok); // the size caution, when asked
        add(app, file);

        MainContext &ctx = app.ctx();
        ctx.documentList->moveFirst();
        QCOMPARE(ctx.documentList->value(QStringLiteral("DocSize")).toLongLong(), size);
        QCOMPARE(ctx.documentList->value(QStringLiteral("RecID")).toInt(), 1);
        // Clearing the dialog record leaves only what Open produces, so questions().last() below
        // is the retrieval notice, and that notice's answer lets the shell open the copy.
        app.dialogs.clear();
        app.window().documentsPanel().actionButtons[Documents::Open]->click();

        // The retrieved copy sits in the fixture's program folder under the stored name with
        // "00000" in front.
        const QString retrieved = app.folder.file(QStringLiteral("00000report.pdf"));
        QCOMPARE(contents(retrieved), contents(file));
        const auto &q = app.dialogs.questions().last();
        QCOMPARE(q.title, QString("Documents will be Deleted on Exit"));
        QCOMPARE(q.text, QString("Document temporary Retrieved to: \n%1\n\nClick OK to Open Document "
                                 "or Cancel to Close.").arg(retrieved));
        QCOMPARE(app.shell.opened().size(), 1);
        QCOMPARE(app.shell.opened().first().target, retrieved);
    }

    // The boundary: exactly 3,000,000 bytes is stored without a word, one byte more raises the
    // caution.
    void largeFilesAskBeforeTheyAreStored_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("asks");
        QTest::newRow("3,000,000 bytes") << qint64(3000000) << false;
        QTest::newRow("3,000,001 bytes") << qint64(3000001) << true;
    }

    void largeFilesAskBeforeTheyAreStored()
    {
        QFETCH(qint64, size);
        QFETCH(bool, asks);
        AppFixture app(twoRecords);
        app.start();
        QTemporaryDir source;
        // Only the size matters here, so the file is made sparse.
        const QString file = writeFile(source.filePath(QStringLiteral("big.bin")), size, false);
        app.dialogs.clear();
        // Cancel answers the caution; the count check shows that cancelling stores nothing.
        app.dialogs.answerButton(QMessageBox::Cancel);
        add(app, file);
        const QStringList asked = app.dialogs.messageTexts();
        QCOMPARE(asked.size(), asks ? 1 : 0);
        QCOMPARE(listCount(app.ctx()), asks ? 0 : 1);
        if (asks) {
            QCOMPARE(asked.first(), QString("You are loading a Large Size Document. You may proceed, "
                                            "but it will slow down the System, and you will get "
                                            "Large DataBase."));
            QCOMPARE(app.dialogs.questions().last().title, QString("Caution"));
        }
    }

    // A decrypted copy is the owner's alone whatever the umask says.
    void retrievedDocumentIsOwnerOnly()
    {
        AppFixture app(twoRecords);
        app.start();
        QTemporaryDir source;
        add(app, writeFile(source.filePath(QStringLiteral("secret.txt")), 100));
        // With umask 0 nothing masks the mode the retrieval asks for, so finding 0600 proves the
        // retrieval restricts the file itself rather than relying on the process umask; the old
        // mask is put back at once.
        const mode_t before = ::umask(0);
        app.window().documentsPanel().actionButtons[Documents::Open]->click();
        ::umask(before);
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(app.folder.file(QStringLiteral("00000secret.txt"))).constData(), &info), 0);
        // Masking with 0777 keeps the permission bits and drops the file-type bits that st_mode
        // also carries.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }

    void tooLargeIsRefusedAtOnce()
    {
        // The US English default gives the comma grouping the expected message is written with.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        AppFixture app(twoRecords);
        app.start();
        // The largest storable size is 2,147,483,647 bytes; the file made below is one byte more
        // and sparse, so nothing is actually written to disk.
        const qint64 largest = app.ctx().connection.maxLongBinarySize();
        QCOMPARE(largest, qint64(2147483647));
        QTemporaryDir source;
        add(app, writeFile(source.filePath(QStringLiteral("huge.iso")), largest + 1, false));
        // One message that gives the largest size; no caution, nothing stored.
        QCOMPARE(app.dialogs.messageTexts(),
                 QStringList{"The Document was not stored: it is 2,147,483,648 bytes long, and the "
                             "largest Document that can be stored is 2,147,483,647 bytes."});
        // The refusal comes before the size caution, so exactly one message is recorded and the
        // list stays empty.
        QCOMPARE(listCount(app.ctx()), 0);
    }

    void nameThatIsNotUtf8IsStored()
    {
        AppFixture app(twoRecords);
        app.start();
        QTemporaryDir source;
        // The name is built from raw bytes with a lone 0xE9, which is not valid UTF-8, so it
        // cannot round-trip through a UTF-8 file-name encoding.
        const QByteArray native = QFile::encodeName(source.path()) + "/caf\xe9.txt";
        // The raw POSIX open bypasses Qt's name encoding, and O_EXCL makes the test fail rather
        // than reuse a file already there.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "menu", 4), ssize_t(4));
        ::close(fd);
        // The dialog hands back the name as the desktop decodes it.
        const QString shown = QFile::decodeName(native);
        // Qt cannot reach the file by the decoded name, so storing only succeeds if the Add path
        // does not simply reopen the file by this string.
        QVERIFY(!QFile::exists(shown));
        add(app, shown);
        // On failure, QVERIFY2 prints every recorded message.
        QVERIFY2(app.dialogs.messageTexts().isEmpty(), qPrintable(app.dialogs.messageTexts().join('\n')));
        QCOMPARE(listCount(app.ctx()), 1);
        app.window().documentsPanel().actionButtons[Documents::Open]->click();
        // The retrieved copy is named after the decoded file name, with the same "00000" prefix.
        const QString retrieved = app.folder.file(QStringLiteral("00000") + QFileInfo(shown).fileName());
        QCOMPARE(contents(retrieved), QByteArray("menu"));
    }

    // Sizes show in thousands of bytes, and any nonzero size shows at least 1: 999 bytes gives 1,
    // and 1,500,000 bytes gives 1500, grouped as "1,500".
    void sizeIsShownInWholeKilobytes_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << qint64(0) << QString("0");
        QTest::newRow("1 byte: at least 1") << qint64(1) << QString("1");
        QTest::newRow("999 bytes: at least 1") << qint64(999) << QString("1");
        QTest::newRow("1,500,000 bytes") << qint64(1500000) << QString("1,500");
    }

    void sizeIsShownInWholeKilobytes()
    {
        QFETCH(qint64, size);
        QFETCH(QString, shown);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The document row is inserted directly with no Data; only its DocSize feeds the displayed
        // value.
        AppFixture app({QStringLiteral("INSERT INTO Documents (RecID, Name, DocSize) VALUES (1, 'a', %1)")
                            .arg(size)});
        app.start();
        DocumentsPanel &panel = app.window().documentsPanel();
        // The Size_Kb column index is taken from the recordset and used on the panel's model, so
        // the two must share column order.
        const int column = app.ctx().documentList->fieldIndex(QStringLiteral("Size_Kb"));
        const QModelIndex cell = panel.model()->index(0, column);
        auto *delegate =
            qobject_cast<QStyledItemDelegate *>(panel.listView->itemDelegateForIndex(cell));
        QVERIFY(delegate);
        QCOMPARE(delegate->displayText(cell.data(), QLocale()), shown);
    }

    void onlyTheDescriptionCanBeTypedIn()
    {
        AppFixture app({QStringLiteral("INSERT INTO Documents (RecID, Name, DocSize) VALUES (1, 'a.txt', 5)")});
        app.start();
        RecordsetModel *model = app.window().documentsPanel().model();
        Recordset &list = *app.ctx().documentList;
        // For every column, the editable flag must be set exactly when the recordset's field is
        // Description.
        for (int column = 0; column < model->columnCount(); ++column) {
            const bool editable = model->flags(model->index(0, column)) & Qt::ItemIsEditable;
            QCOMPARE(editable, list.fieldName(column) == QLatin1String("Description"));
        }
        const int description = list.fieldIndex(QStringLiteral("Description"));
        QVERIFY(model->setData(model->index(0, description), QStringLiteral("Tax return")));
        // setData is refused for Name, matching its missing editable flag.
        QVERIFY(!model->setData(model->index(0, list.fieldIndex(QStringLiteral("Name"))), QStringLiteral("x")));
        // A separate connection reads the row back, showing the description reached the database
        // and not only the model, and that Name is unchanged.
        Connection connection;
        connection.open(app.databasePath(), DbPassword::defaultValue());
        Recordset check;
        check.open(QStringLiteral("Select Name, Description from Documents"), connection);
        QCOMPARE(check.value(0).toString(), QString("a.txt"));
        QCOMPARE(check.value(1).toString(), QString("Tax return"));
    }

    void openingTwiceReplacesTheTemporaryFile()
    {
        AppFixture app(twoRecords);
        app.start();
        QTemporaryDir source;
        const QString file = writeFile(source.filePath(QStringLiteral("notes.txt")), 1000);
        add(app, file);
        QToolButton *open = app.window().documentsPanel().actionButtons[Documents::Open];
        open->click();
        const QString retrieved = app.folder.file(QStringLiteral("00000notes.txt"));
        {
            QFile changed(retrieved);
            QVERIFY(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The new text is longer than nothing and differs from the stored bytes, so a second
            // retrieval that failed to replace the file would leave it in place.
            changed.write("edited elsewhere, and longer than nothing");
        }
        // Cancel declines the viewer; the shell count stays at the first open's 1, yet the file is
        // still rewritten.
        app.dialogs.answerButton(QMessageBox::Cancel); // no viewer this time; the file stays
        open->click();
        QCOMPARE(contents(retrieved), contents(file));
        QCOMPARE(app.shell.opened().size(), 1);
    }

    // Neither a document that did not go in nor one that did not come out may
    // look as if it had.
    void failuresAreToldNotHidden()
    {
        AppFixture app(twoRecords);
        app.start();
        // A path that does not exist must produce the "not stored" message and leave the list
        // empty.
        add(app, app.folder.file(QStringLiteral("vanished.txt")));
        QVERIFY(app.dialogs.messageTexts().last().startsWith("The Document was not stored: "));
        QCOMPARE(listCount(app.ctx()), 0);

        QTemporaryDir source;
        add(app, writeFile(source.filePath(QStringLiteral("held.txt")), 10));
        // A folder in the temporary file's place cannot be replaced by the document.
        QVERIFY(QDir(app.folder.path()).mkdir(QStringLiteral("00000held.txt")));
        app.dialogs.clear();
        app.window().documentsPanel().actionButtons[Documents::Open]->click();
        QCOMPARE(app.dialogs.messageTexts().size(), 1);
        QVERIFY(app.dialogs.messageTexts().first().startsWith("The Document could not be retrieved to "));
        // After a failed retrieval nothing is handed to the shell.
        QVERIFY(app.shell.opened().isEmpty());
    }

    // A stored name with folder parts must never lead outside the program's folder.
    void storedNameBecomesAPlainFileName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("plain");
        QTest::newRow("plain") << "report.pdf" << "report.pdf";
        QTest::newRow("parent folders") << "../../escape.txt" << "escape.txt";
        QTest::newRow("backslashes") << "..\\..\\windows\\evil.bat" << "evil.bat";
        QTest::newRow("absolute") << "/etc/passwd" << "passwd";
        // A name made only of dots reduces to an empty file name.
        QTest::newRow("only dots") << ".." << "";
    }

    void storedNameBecomesAPlainFileName()
    {
        QFETCH(QString, stored);
        QFETCH(QString, plain);
        // plainFileName is called directly, so no application fixture is needed.
        QCOMPARE(Documents::plainFileName(stored), plain);
    }

    void openingADocumentWithFolderPartsStaysInTheProgramFolder()
    {
        // The row's Name carries a parent-folder part, and its Data is the three bytes the
        // retrieved copy must hold.
        AppFixture app({QStringLiteral("INSERT INTO Documents (RecID, Name, DocSize, Data) "
                                       "VALUES (1, '../outside.txt', 3, X'616263')")});
        app.start();
        app.window().documentsPanel().actionButtons[Documents::Open]->click();
        QCOMPARE(contents(app.folder.file(QStringLiteral("00000outside.txt"))), QByteArray("abc"));
        // Neither the folder above the program folder nor a "00000.." sub-path may receive a file.
        QVERIFY(!QFile::exists(app.folder.path() + QStringLiteral("/../outside.txt")));
        QVERIFY(!QFile::exists(app.folder.path() + QStringLiteral("/00000../outside.txt")));
    }

    void listShowsAllAfterAddAndTheRecordAfterNavigation()
    {
        // Record 2 owns one document; record 1 owns none.
        AppFixture app(twoRecords
                       + QStringList{QStringLiteral("INSERT INTO Documents (RecID, Name, DocSize) "
                                                    "VALUES (2, 'second.txt', 1)")});
        app.start();
        MainContext &ctx = app.ctx();
        // filterListToRecord narrows the list to the current record, ID 1, which has none.
        app.window().documents().filterListToRecord();
        QCOMPARE(listCount(ctx), 0); // the first record has none
        QTemporaryDir source;
        add(app, writeFile(source.filePath(QStringLiteral("first.txt")), 10));
        // After Add the list shows every document, record 2's and the new one.
        QCOMPARE(listCount(ctx), 2);
        // Moving to record 2 re-filters the list to that record's single document.
        app.window().commands().navigate(RecordCommands::Next);
        QCOMPARE(ctx.fieldBox[RecordField::Id]->text(), QString("2"));
        QCOMPARE(listCount(ctx), 1);
        QCOMPARE(ctx.documentList->value(QStringLiteral("Name")).toString(), QString("second.txt"));
        // View All drops the filter again.
        app.window().documentsPanel().actionButtons[Documents::ViewAll]->click();
        QCOMPARE(listCount(ctx), 2);
    }

    void showingTheViewFiltersTheList()
    {
        AppFixture app(twoRecords
                       + QStringList{QStringLiteral("INSERT INTO Documents (RecID, Name, DocSize) "
                                                    "VALUES (2, 'second.txt', 1)")});
        app.start();
        // Right after loading, the list is unfiltered and shows record 2's document.
        QCOMPARE(listCount(app.ctx()), 1); // unfiltered after load
        // Showing the Documents view filters to the current record, ID 1, which has none.
        app.window().views().tabClick(MainViews::Documents);
        QCOMPARE(listCount(app.ctx()), 0);
        QVERIFY(app.ctx().documentsPanel->isVisible());
    }

    void recordKeepsItsDocumentsUntilTheLastIsDeleted()
    {
        // Record 1 owns two documents, so it cannot be deleted yet.
        AppFixture app(twoRecords
                       + QStringList{QStringLiteral("INSERT INTO Documents (RecID, Name, DocSize) "
                                                    "VALUES (1, 'a.txt', 1), (1, 'b.txt', 1)")});
        app.start();
        MainContext &ctx = app.ctx();
        Documents &documents = app.window().documents();
        documents.filterListToRecord();
        QCOMPARE(listCount(ctx), 2);
        // Deleting the record is refused with a message, and both records stay.
        app.window().commands().toolbarClick(RecordCommands::Delete);
        QCOMPARE(app.dialogs.messageTexts().last(),
                 QString("This Record has Documents Associated with it. Delete Documents first "
                         "before Deleting Record."));
        QCOMPARE(ctx.records->recordCount(), 2);

        // "No" leaves the document.
        app.dialogs.answerButton(QMessageBox::No);
        app.window().documentsPanel().actionButtons[Documents::Delete]->click();
        QCOMPARE(app.dialogs.messageTexts().last(), QString("Are you sure you want to Delete a.txt?"));
        // The delete question uses the Critical icon.
        QCOMPARE(app.dialogs.questions().last().icon, QMessageBox::Critical);
        QCOMPARE(listCount(ctx), 2);

        // Each further Delete click removes one document; after refiltering, the counts read 1 and
        // then 0.
        for (int left = 1; left >= 0; --left) {
            app.window().documentsPanel().actionButtons[Documents::Delete]->click();
            // The record's Delete checks the filtered list, so the filter is applied again after
            // each removal.
            documents.filterListToRecord(); // what the record's Delete looks at
            QCOMPARE(listCount(ctx), left);
        }
        // With no documents left the record's Delete goes through and the form moves on to record
        // 2.
        app.window().commands().toolbarClick(RecordCommands::Delete);
        QCOMPARE(ctx.records->recordCount(), 1);
        QCOMPARE(ctx.fieldBox[RecordField::Id]->text(), QString("2"));
    }
};

LARKSPEN_TEST_MAIN(TestDocuments)
#include "tst_documents.moc"
