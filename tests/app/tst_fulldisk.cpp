// Writes that fail, mostly for want of space: every operation that writes
// tells the user the cause, leaves the database whole with what it held, an
// earlier backup as it was, and no working file behind.

#include "SmallFileSystem.h"
#include "StartupFixture.h"
#include "TestMain.h"

#include "attachments/Documents.h"
#include "attachments/DocumentsPanel.h"
#include "attachments/Picture.h"
#include "attachments/PicturePanel.h"
#include "records/RecordCommands.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QToolButton>

using namespace StartupFixture;

namespace {

enum class Operation {
    StoreDocument,
    StoreUnreadableDocument,
    StorePicture,
    SaveRecord,
    Compact,
    Backup,
    RetrieveDocument
};

// A file the system lists with a size but fails to read: an attribute of the
// loopback network device, which has no speed.
const QString unreadable = QStringLiteral("/sys/class/net/lo/speed");

bool failsToRead(const QString &path)
{
    QFile file(path);
    char byte;
    return file.open(QIODevice::ReadOnly) && file.size() > 0 && file.read(&byte, 1) < 0;
}

constexpr qint64 StoredDocumentSize = 2500000;

QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Stores a document with record 1 the way the program does, in pieces.
void storeDocumentInPieces(const QString &path, qint64 size)
{
    Connection connection;
    connection.open(path, key());
    Recordset rs;
    rs.open("Select * from Documents", connection);
    rs.addNew();
    rs.setValue("RecID", 1);
    rs.setValue("Name", "big.bin");
    rs.setValue("DocSize", size);
    rs.appendChunk(rs.fieldIndex("Data"), randomBytes(size));
    rs.update();
}

// A file outside the small file system, so only the database work needs room.
QString sourceFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// A picture of one colour, saved in the given file format.
QByteArray encodedImage(QSize size, Qt::GlobalColor colour, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A small JPEG padded with noise after its end, which readers ignore.
QByteArray largeJpeg(qint64 size)
{
    const QByteArray bytes = encodedImage(QSize(64, 48), Qt::darkCyan, "JPG");
    return bytes + randomBytes(size - bytes.size());
}

// The side tables of long values in figures: a value or piece left behind by
// a write that failed half-way shows here, though no table the program
// reads would show it.
QString longValueTotals(const QString &path)
{
    Connection connection;
    connection.open(path, key(), Connection::Access::ReadOnly);
    Recordset rs;
    rs.open("Select (Select count(*) from LarkspenLongValues) as v, count(*) as p, "
            "coalesce(sum(length(Bytes)), 0) as b from LarkspenLongPieces",
            connection);
    return QStringLiteral("%1 values, %2 pieces, %3 bytes")
        .arg(rs.value(0).toString(), rs.value(1).toString(), rs.value(2).toString());
}

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestFullDisk : public ScriptedDesktopTest
{
    Q_OBJECT

private slots:

    void failedWriteChangesNothing_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<qint64>("room"); // bytes left free; -1: as much as there is
        QTest::addColumn<QString>("told"); // how the message begins
        QTest::addColumn<QString>("cause");
        const QString full = QStringLiteral("No space left on device");
        QTest::newRow("document store") << Operation::StoreDocument << qint64(0)
                                        << "The Document was not stored: " << full;
        // The value's first pieces go in before the room runs out.
        QTest::newRow("document store, room for part of it")
            << Operation::StoreDocument << qint64(2 << 20) << "The Document was not stored: " << full;
        // The value's row is in before the first read fails: it must go again.
        QTest::newRow("document store, the document cannot be read")
            << Operation::StoreUnreadableDocument << qint64(-1) << "The Document was not stored: "
            << "Invalid argument";
        QTest::newRow("picture store") << Operation::StorePicture << qint64(0) << "" << full;
        QTest::newRow("record save") << Operation::SaveRecord << qint64(0) << "" << full;
        QTest::newRow("compaction") << Operation::Compact << qint64(512 << 10)
                                    << "Error - It is Recommanded to Compact the DataBase on Startup to Avoid Errors.\r\n"
                                    << full;
        QTest::newRow("backup over an earlier one") << Operation::Backup << qint64(512 << 10)
                                                    << "Cannot write the backup " << full;
        QTest::newRow("retrieve document") << Operation::RetrieveDocument << qint64(512 << 10)
                                           << "The Document could not be retrieved to " << full;
    }

    void failedWriteChangesNothing()
    {
        QFETCH(Operation, operation);
        QFETCH(qint64, room);
        QFETCH(QString, told);
        QFETCH(QString, cause);
        if (operation == Operation::StoreUnreadableDocument && !failsToRead(unreadable))
            QSKIP("No file here fails to read.");

        TempAppFolder tmp;
        SmallFileSystem small(tmp.file("small"), 8);
        if (!small.isMounted())
            QSKIP("Mounting a small file system is not permitted here.");
        const QString folder = small.path();
        const QString path = folder + "/Larkspen.mdb";
        createDatabase(path);
        execute(path, "INSERT INTO Notes (ID, Description) VALUES (1, 'first'); "
                      "INSERT INTO Notes (ID, Description) VALUES (2, 'second')");
        storeDocumentInPieces(path, StoredDocumentSize);
        const QString backup = folder + "/backups/Larkspen backup.mdb";
        QVERIFY(QDir().mkpath(folder + "/backups"));
        QVERIFY(QFile::copy(path, backup));
        const QByteArray earlierBackup = readAll(backup);
        QTemporaryDir elsewhere;

        auto session = std::make_unique<ProgramSession>(folder);
        session->start();
        MainWindow *w = session->mainWindow();
        QVERIFY(w && w->isVisible());
        const QStringList before = dump(path);
        const QString longValuesBefore = longValueTotals(path);
        if (room >= 0)
            small.fill(room);

        switch (operation) {
        case Operation::StoreDocument:
            dialogs->answerText(sourceFile(elsewhere, "letter.pdf", randomBytes(4 << 20)));
            dialogs->answerButton(QMessageBox::Ok); // the size caution
            w->documentsPanel().actionButtons[Documents::Add]->click();
            break;
        case Operation::StoreUnreadableDocument:
            dialogs->answerText(unreadable);
            w->documentsPanel().actionButtons[Documents::Add]->click();
            break;
        case Operation::StorePicture:
            dialogs->answerText(sourceFile(elsewhere, "photo.jpg", largeJpeg(3 << 20)));
            w->picturePanel().actionButtons[size_t(Picture::Load)]->click();
            break;
        case Operation::SaveRecord:
            w->context().fieldBox[RecordField::Description]->setText("changed");
            w->commands().save();
            break;
        case Operation::Compact:
            w->compactAction->trigger();
            break;
        case Operation::Backup:
            dialogs->answerText(backup);
            w->backupAction->trigger();
            break;
        case Operation::RetrieveDocument:
            w->documentsPanel().actionButtons[Documents::ViewAll]->click();
            w->context().documentList->moveFirst();
            w->documentsPanel().actionButtons[Documents::Open]->click();
            break;
        }

        const QStringList texts = dialogs->messageTexts();
        QVERIFY(!texts.isEmpty());
        const QString message = texts.last();
        QVERIFY2(message.startsWith(told), qPrintable(message));
        QVERIFY2(message.contains(cause), qPrintable(message));
        QVERIFY2(!texts.join('\n').contains("Unknown error"), qPrintable(texts.join('\n')));
        QVERIFY(session->mainWindow() && session->mainWindow()->isVisible());
        // No working file, while the program still runs (its exit would
        // remove retrieved documents anyway).
        QStringList left = files(folder);
        left.removeAll(SmallFileSystem::fillerName());
        left.removeAll("Larkspen.ini");
        QCOMPARE(left.join(", "), QString("Larkspen.mdb"));
        QCOMPARE(files(folder + "/backups"), QStringList{"Larkspen backup.mdb"});
        QVERIFY(readAll(backup) == earlierBackup);

        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        small.drain();
        {
            DatabaseFile file;
            file.open(path, key(), true);
            file.checkIntegrity();
        }
        QCOMPARE(dump(path), before);
        QCOMPARE(longValueTotals(path), longValuesBefore);
    }

    // A picture that could not be stored is not stored later either: once
    // room is back, saving another field of the record keeps its old
    // picture, type and size, and the record shows the picture it holds.
    void failedPictureStoreKeepsTheOldPicture()
    {
        TempAppFolder tmp;
        SmallFileSystem small(tmp.file("small"), 8);
        if (!small.isMounted())
            QSKIP("Mounting a small file system is not permitted here.");
        const QString path = small.path() + "/Larkspen.mdb";
        createDatabase(path);
        execute(path, "INSERT INTO Notes (ID, Description) VALUES (1, 'first')");
        const QByteArray oldBytes = encodedImage(QSize(40, 30), Qt::darkMagenta, "PNG");
        const QImage oldPicture = QImage::fromData(oldBytes).convertToFormat(QImage::Format_RGB32);
        {
            Connection connection;
            connection.open(path, key());
            Recordset rs;
            rs.open("Select * from Notes where ID = 1", connection);
            rs.appendChunk(rs.fieldIndex("Photo"), oldBytes);
            rs.setValue("PhotoType", "png");
            rs.setValue("PhotoSize", oldBytes.size());
            rs.update();
        }
        QTemporaryDir elsewhere;

        auto session = std::make_unique<ProgramSession>(small.path());
        session->start();
        MainWindow *w = session->mainWindow();
        QVERIFY(w && w->isVisible());
        small.fill(0);
        dialogs->answerText(sourceFile(elsewhere, "photo.jpg", largeJpeg(3 << 20)));
        w->picturePanel().actionButtons[size_t(Picture::Load)]->click();
        QVERIFY2(dialogs->messageTexts().join('\n').contains("No space left on device"),
                 qPrintable(dialogs->messageTexts().join('\n')));
        const auto shown = [w] {
            QCoreApplication::processEvents();
            const QLabel *board = w->context().pictureView;
            return board->isVisible() ? board->pixmap().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
        };
        // The failure leaves the stored picture on show, and so does the save.
        QCOMPARE(shown(), oldPicture);
        small.drain();
        w->context().fieldBox[RecordField::Comment]->setText("saved after");
        w->commands().save();
        QCOMPARE(shown(), oldPicture);

        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Connection connection;
        connection.open(path, key());
        Recordset rs;
        rs.open("Select Photo, PhotoType, PhotoSize, Comment from Notes where ID = 1", connection);
        QCOMPARE(rs.value(3).toString(), QString("saved after"));
        QVERIFY(rs.value(0).toByteArray() == oldBytes);
        QCOMPARE(rs.value(1).toString(), QString("png"));
        QCOMPARE(rs.value(2).toLongLong(), qint64(oldBytes.size()));
    }
};

LARKSPEN_TEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
