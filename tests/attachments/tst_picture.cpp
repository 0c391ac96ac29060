/*
 * Tests the picture attachment: loading files under the conversion rule, rejecting unreadable
 * ones, pasting, the fitting geometry, decoding for display, deletion and the working files
 * written for other programs. putPhoto writes a picture straight into a record before start, so a
 * test can begin with one stored. stored reads Photo, PhotoType and PhotoSize back over a separate
 * connection, showing what reached the database. The jpegtest helpers supply the test picture,
 * JPEG decoding with comments and warnings, and a quality measure.
 */
#include "AppFixture.h"
#include "TestMain.h"
#include "../jpeg/JpegTestSupport.h"

#include "app/MainWindow.h"
#include "app/RetrievedFiles.h"
#include "attachments/Picture.h"
#include "attachments/PictureDisplay.h"
#include "attachments/PictureFit.h"
#include "attachments/PicturePanel.h"
#include "records/RecordForm.h"
#include "db/DbPassword.h"
#include "ui/MainContext.h"
#include "ui/MainViews.h"
#include "ui/PaintedSurface.h"
#include "ui/Twips.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QTableView>
#include <QToolButton>

// The metatype registration lets QRectF serve as a QTest data column.
Q_DECLARE_METATYPE(QRectF)

namespace {

// The first description holds é and ½, which Latin-1 has, and €, which it does not; the JPEG
// comment check below relies on that.
const QStringList twoRecords = {
    QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (1, 'Caf\u00e9 \u00bd \u20ac')"),
    QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (2, 'Second')"),
};

// Encodes at quality 50 where the format uses quality; the array stays empty if saving fails.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 50);
    return bytes;
}

// A bitmap file of a picture of `picture`'s size, padded at its end (which
// bitmap readers ignore) to exactly `size` bytes when size is not 0.
QString bitmapOfSize(const QString &path, qint64 size, QSize picture)
{
    QByteArray bytes = encoded(jpegtest::testPicture(picture.width(), picture.height()), "BMP");
    if (size == 0)
        size = bytes.size();
    // Padding can only grow the file, so a size smaller than the bare bitmap yields an empty path,
    // which the caller's isEmpty check catches.
    if (bytes.size() > size)
        return {};
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// photoIsNull separates a NULL Photo from empty bytes; size stays a QVariant so a missing value is
// not mistaken for zero.
struct Stored
{
    QByteArray photo;
    bool photoIsNull = true;
    QString type;
    QVariant size;
};

Stored stored(AppFixture &app, int id)
{
    Connection connection;
    connection.open(app.databasePath(), DbPassword::defaultValue());
    Recordset rs;
    rs.open(QStringLiteral("Select Photo, PhotoType, PhotoSize from Notes where ID = %1").arg(id), connection);
    return {rs.value(0).toByteArray(), rs.value(0).isNull(), rs.value(1).toString(), rs.value(2)};
}

// Gives a record a picture before the program starts.
void putPhoto(AppFixture &app, int id, const QByteArray &bytes, const QString &type)
{
    Connection connection;
    connection.open(app.databasePath(), DbPassword::defaultValue());
    Recordset rs;
    rs.open(QStringLiteral("Select * from Notes where ID = %1").arg(id), connection);
    // The bytes go in through appendChunk, type and size are set alongside, and update writes the
    // row, all before the application opens the database.
    rs.appendChunk(rs.fieldIndex(QStringLiteral("Photo")), bytes);
    rs.setValue(QStringLiteral("PhotoType"), type);
    rs.setValue(QStringLiteral("PhotoSize"), bytes.size());
    rs.update();
}

// Gives record `id` a small PNG picture stored as `type`, then starts the
// program; returns the picture's bytes.
QByteArray startWithPicture(AppFixture &app, int id, const QString &type)
{
    // A 40 by 30 PNG; later checks recognise it by that size.
    const QByteArray picture = encoded(jpegtest::testPicture(40, 30), "PNG");
    putPhoto(app, id, picture, type);
    app.start();
    return picture;
}

void click(AppFixture &app, Picture::Action action)
{
    app.window().picturePanel().actionButtons[size_t(action)]->click();
}

// What the control shows once it has decoded the picture.
QImage shownImage(MainContext &ctx)
{
    // Processing events lets the display finish decoding before the pixmap is read; converting to
    // RGB32 makes comparisons ignore pixel format.
    QCoreApplication::processEvents();
    return ctx.pictureView->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

// For a file the current user owns, Qt reports read and write both as Owner and as User flags, so
// mode 0600 reads back as these four.
QFile::Permissions ownerOnly()
{
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
}

} // namespace

class TestPicture : public QObject
{
    Q_OBJECT
private slots:
    // Large bitmaps named in lower case are stored as JPEG; the record then
    // shows exactly what was stored, not the bitmap it came from.
    void loadedFilesAreConvertedByTheRule_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("converted");
        QTest::addColumn<QSize>("picture");
        const QSize small(150, 150);
        QTest::newRow("100,000 bytes, bmp") << qint64(100000) << QString("scan.bmp") << false << small;
        QTest::newRow("100,001 bytes, bmp") << qint64(100001) << QString("scan.bmp") << true << small;
        QTest::newRow("100,001 bytes, BMP") << qint64(100001) << QString("SCAN.BMP") << false << small;
        // Larger than the size a picture is only checked at: stored whole.
        QTest::newRow("1600x1200, bmp") << qint64(0) << QString("photo.bmp") << true << QSize(1600, 1200);
    }

    void loadedFilesAreConvertedByTheRule()
    {
        QFETCH(qint64, size);
        QFETCH(QString, name);
        QFETCH(bool, converted);
        QFETCH(QSize, picture);
        const QSize small(150, 150);
        AppFixture app(twoRecords);
        app.start();
        QTemporaryDir source;
        const QString file = bitmapOfSize(source.filePath(name), size, picture);
        QVERIFY(!file.isEmpty());
        // needsConversion is checked directly on the name and size before the same file goes
        // through Load.
        QCOMPARE(Picture::needsConversion(file, QFileInfo(file).size()), converted);
        app.dialogs.answerText(file);
        click(app, Picture::Load);
        QCOMPARE(app.dialogs.messageTexts(), QStringList());

        const Stored s = stored(app, 1);
        QCOMPARE(s.size.toLongLong(), qint64(s.photo.size()));
        MainContext &ctx = app.ctx();
        if (!converted) {
            QCOMPARE(s.photo, jpegtest::readFile(file));
            // An unconverted file keeps its bytes unchanged, and its type is the name's last three
            // characters, so case is kept.
            QCOMPARE(s.type, name.right(3));
        } else {
            QCOMPARE(s.type, QString("jpg"));
            const jpegtest::Decoded d = jpegtest::decode(s.photo);
            QVERIFY2(d.ok && d.warnings.isEmpty(), qPrintable(d.error + d.warnings.join(' ')));
            QCOMPARE(QSize(d.width, d.height), picture);
            // The JPEG must decode without warnings, keep the size, and come within 30 dB PSNR of
            // the original picture.
            QVERIFY(jpegtest::psnr(d.rgb, jpegtest::rgbBytes(jpegtest::testPicture(picture.width(), picture.height())))
                    > 30);
            // The description goes in as Latin-1; what has no Latin-1 code reads "?".
            QCOMPARE(d.comments.size(), 2);
            // Latin-1 keeps é and ½ and turns € into "?".
            QCOMPARE(QString::fromLatin1(d.comments.first()), QString("Caf\u00e9 \u00bd ?"));
            // Conversion leaves its TmpPic.jpg working file readable and writable only by the
            // owner.
            QCOMPARE(QFile::permissions(app.folder.file("TmpPic.jpg")), ownerOnly());
        }
        QVERIFY(ctx.pictureView->isVisible());
        // A picture larger than its place is shown fitted into it.
        if (picture == small)
            QCOMPARE(shownImage(ctx), QImage::fromData(s.photo).convertToFormat(QImage::Format_RGB32));
        else
            QVERIFY(!shownImage(ctx).isNull());
    }

    void picturesThatCannotBeReadStoreNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("placeable metafile")
            << QString("chart.wmf") << QByteArray("\xD7\xCD\xC6\x9A\0\0\0\0\0\0", 10) + QByteArray(200, 'x')
            << QString("chart.wmf is a metafile picture (WMF or EMF), which cannot be loaded. Save it "
                       "as BMP, JPEG, PNG or GIF and load that file.");
        QTest::newRow("text") << QString("notes.bmp") << QByteArray("just some words")
                              << QString("notes.bmp is not a picture that can be loaded: ");
    }

    void picturesThatCannotBeReadStoreNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        AppFixture app(twoRecords);
        // Record 1 starts with a PNG, so a failed load must leave its bytes, type and display
        // untouched.
        const QByteArray before = startWithPicture(app, 1, QStringLiteral("png"));
        QTemporaryDir source;
        QFile file(source.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        app.dialogs.answerText(file.fileName());
        click(app, Picture::Load);
        QCOMPARE(app.dialogs.messageTexts().size(), 1);
        QVERIFY2(app.dialogs.messageTexts().first().startsWith(message),
                 qPrintable(app.dialogs.messageTexts().first()));
        QCOMPARE(stored(app, 1).photo, before);
        QCOMPARE(stored(app, 1).type, QString("png"));
        // The display still shows the record's own picture.
        QCOMPARE(shownImage(app.ctx()).size(), QSize(40, 30));
    }

    void pastedPictureIsStoredAsJpeg()
    {
        AppFixture app(twoRecords);
        app.start();
        // An ARGB32 image with alpha is still stored as JPEG.
        QImage picture = jpegtest::testPicture(64, 48).convertToFormat(QImage::Format_ARGB32);
        QGuiApplication::clipboard()->setImage(picture);
        click(app, Picture::Paste);
        QCOMPARE(app.dialogs.messageTexts(), QStringList());
        const Stored s = stored(app, 1);
        QCOMPARE(s.type, QString("jpg"));
        const jpegtest::Decoded d = jpegtest::decode(s.photo);
        QVERIFY(d.ok);
        QCOMPARE(QSize(d.width, d.height), QSize(64, 48));
        // The loading notice is hidden once the paste completes.
        QVERIFY(!app.window().picturePanel().loadingNotice->isVisible());
    }

    void pasteWithAnEmptyClipboardStoresNothing()
    {
        AppFixture app(twoRecords);
        app.start();
        QGuiApplication::clipboard()->clear();
        // Clearing and then setting text leaves the clipboard holding text but no image.
        QGuiApplication::clipboard()->setText(QStringLiteral("not a picture"));
        click(app, Picture::Paste);
        QCOMPARE(app.dialogs.messageTexts(), QStringList{"There is No Valid Picture Data on the Clipboard"});
        QVERIFY(stored(app, 1).photoIsNull);
        // A refused paste stores nothing and leaves no TmpPic.jpg behind.
        QVERIFY(!QFile::exists(app.folder.file("TmpPic.jpg")));
    }

    // Natural sizes and results in twips, in a box of 4900 x 3100 with a
    // margin of 350 inside a panel 5600 wide.
    void fitRules_data()
    {
        QTest::addColumn<QSizeF>("natural");
        QTest::addColumn<QRectF>("placed");
        QTest::addColumn<bool>("stretch");
        // A smaller picture is centred at natural size: left = 350 + (4900 − 3000) / 2 = 1300, top
        // = 350 + (3100 − 1500) / 2 = 1150.
        QTest::newRow("smaller: centred") << QSizeF(3000, 1500) << QRectF(1300, 1150, 3000, 1500) << false;
        // A square picture fills the whole box, stretched to 4900 by 3100 regardless of aspect.
        QTest::newRow("square: fills the box") << QSizeF(6000, 6000) << QRectF(350, 350, 4900, 3100) << true;
        // A ratio that equals 1 to seven digits counts as square.
        QTest::newRow("nearly square within 7 digits")
            << QSizeF(10000001, 10000000) << QRectF(350, 350, 4900, 3100) << true;
        // A wide picture takes the panel's full 5600 width at height 5600 × 3000 / 12000 = 1400,
        // centred vertically: top = 350 + (3100 − 1400) / 2 = 1200.
        QTest::newRow("wide: full panel width") << QSizeF(12000, 3000) << QRectF(0, 1200, 5600, 1400) << true;
        // At panel width this picture would be 3733 tall, over the box's 3100, so height 3100 and
        // width 4650 are used, centred: left = 350 + (4900 − 4650) / 2 = 475.
        QTest::newRow("wide but too tall: box height")
            << QSizeF(9000, 6000) << QRectF(475, 350, 4650, 3100) << true;
        // A tall picture takes the box height 3100 at width 1550, centred: left = 350 + (4900 −
        // 1550) / 2 = 2025.
        QTest::newRow("tall: box height") << QSizeF(3000, 6000) << QRectF(2025, 350, 1550, 3100) << true;
    }

    void fitRules()
    {
        QFETCH(QSizeF, natural);
        QFETCH(QRectF, placed);
        QFETCH(bool, stretch);
        // The box is passed as margin, width and height, followed by the panel width.
        const PictureFit::Placement p = PictureFit::place(natural, {350, 4900, 3100}, 5600);
        QCOMPARE(p.stretch, stretch);
        const QRectF r = p.rect;
        // Each edge is compared within 1e-6, since the results are computed in floating point.
        for (auto [got, want] : {std::pair{r.left(), placed.left()}, {r.top(), placed.top()},
                                 {r.width(), placed.width()}, {r.height(), placed.height()}})
            QVERIFY2(qAbs(got - want) < 1e-6, qPrintable(QString("%1 vs %2").arg(got).arg(want)));
    }

    // The Picture view refits only when there are other records to have
    // moved between; with one record it keeps the last fit.
    void pictureViewRefitsOnlyWithSeveralRecords_data()
    {
        QTest::addColumn<int>("records");
        QTest::newRow("one record") << 1;
        QTest::newRow("two records") << 2;
    }

    void pictureViewRefitsOnlyWithSeveralRecords()
    {
        QFETCH(int, records);
        // mid keeps either the first record only or both.
        AppFixture app(twoRecords.mid(0, records));
        putPhoto(app, 1, encoded(jpegtest::testPicture(600, 400), "PNG"), QStringLiteral("png"));
        app.start();
        MainContext &ctx = app.ctx();
        QLabel *shown = ctx.pictureView;
        const QRect fitted = shown->geometry();
        const QRectF box(ctx.pictureFitBox.margin, ctx.pictureFitBox.margin, ctx.pictureFitBox.width,
                         ctx.pictureFitBox.height);
        // The fitted label, converted from pixels to twips, must lie within the box, with 15 twips
        // of slack per side for pixel rounding.
        QVERIFY(box.contains(QRectF(Twips::fromPixels(fitted.left()), Twips::fromPixels(fitted.top()),
                                    Twips::fromPixels(fitted.width()), Twips::fromPixels(fitted.height()))
                                 .adjusted(15, 15, -15, -15)));
        QVERIFY(app.window().pictureDisplay().isStretched());

        // The geometry is disturbed and the tabs switched; only with a second record is it
        // refitted to the earlier result.
        shown->setGeometry(0, 0, 30, 20);
        app.window().views().tabClick(MainViews::Records);
        app.window().views().tabClick(MainViews::Picture);
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->geometry(), records > 1 ? fitted : QRect(0, 0, 30, 20));
    }

    void largePictureIsDecodedNoLargerThanShown()
    {
        AppFixture app(twoRecords);
        // A 4000 by 3000 JPEG, much larger than the label it is shown in.
        putPhoto(app, 1, encoded(jpegtest::testPicture(4000, 3000), "JPG"), QStringLiteral("jpg"));
        app.start();
        MainContext &ctx = app.ctx();
        PictureDisplay &display = app.window().pictureDisplay();
        QCOMPARE(display.naturalSize(), QSize(4000, 3000));
        QVERIFY(ctx.pictureView->isVisible());
        // Decoding finishes later, so QTRY_VERIFY polls until a decoded size exists.
        QTRY_VERIFY(display.decodedSize().isValid());
        const QSize decoded = display.decodedSize();
        // Decoding is capped at the label's size, and the pixmap shown is that decoded image.
        QVERIFY(decoded.width() <= ctx.pictureView->width());
        QVERIFY(decoded.height() <= ctx.pictureView->height());
        QCOMPARE(ctx.pictureView->pixmap().size(), decoded);
    }

    void movingToARecordWithoutPictureShowsNothing()
    {
        AppFixture app(twoRecords);
        startWithPicture(app, 1, QStringLiteral("png"));
        MainContext &ctx = app.ctx();
        QVERIFY(!shownImage(ctx).isNull());
        ctx.records->moveNext();
        // Moving the recordset itself clears the display for a record with no picture; moving back
        // shows the 40 by 30 picture again.
        QVERIFY(shownImage(ctx).isNull());
        QVERIFY(!app.window().pictureDisplay().hasPicture());
        ctx.records->moveFirst();
        QCOMPARE(shownImage(ctx).size(), QSize(40, 30));
    }

    void deleteAsksAndLeavesTypeAndSize()
    {
        AppFixture app(twoRecords);
        const QByteArray picture = startWithPicture(app, 2, QStringLiteral("png"));
        // The first record has no picture: nothing to ask about.
        click(app, Picture::Delete);
        // Record 1 has no picture, so Delete asks nothing.
        QCOMPARE(app.dialogs.questions().size(), 0);

        app.ctx().records->moveNext();
        // The form is refreshed after moving, so Delete acts on record 2.
        app.window().recordForm().showCurrentRow();
        app.dialogs.answerButton(QMessageBox::No);
        click(app, Picture::Delete);
        QCOMPARE(stored(app, 2).photo, picture);
        app.dialogs.answerButton(QMessageBox::Yes);
        click(app, Picture::Delete);
        const auto &q = app.dialogs.questions().last();
        QCOMPARE(q.text, QString("Remove Picture from the DataBase?"));
        QCOMPARE(q.title, QString("Larkspen Vorel"));
        QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No);
        const Stored s = stored(app, 2);
        // Deleting nulls only Photo; PhotoType and PhotoSize keep their old values.
        QVERIFY(s.photoIsNull);
        QCOMPARE(s.type, QString("png"));
        QCOMPARE(s.size.toLongLong(), qint64(picture.size()));
        QVERIFY(app.ctx().pictureView->pixmap().isNull());
    }

    // The stored bytes go out to owner-only working files: the paint
    // program gets "TmpPic." + the type as stored, Save and Open the type in
    // lower case, replacing what was there. The exit clean-up removes them.
    void workingFilesHoldTheStoredBytesOwnerOnly()
    {
        AppFixture app(twoRecords);
        // The type is stored in upper case so the two working-file names below differ.
        const QByteArray picture = startWithPicture(app, 1, QStringLiteral("PNG"));

        click(app, Picture::Paint);
        // The paint file keeps the stored type's case, and the shell opens it as an editor.
        const QString forPaint = app.folder.file("TmpPic.PNG");
        QCOMPARE(app.shell.opened().size(), 1);
        QCOMPARE(app.shell.opened().first().target, forPaint);
        QVERIFY(app.shell.opened().first().editor);

        // A longer stale file is written under the Save and Open name first, to show that name is
        // replaced rather than overwritten in place.
        const QString saved = app.folder.file("TmpPic.png");
        {
            QFile stale(saved);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("an older picture, much longer than nothing at all");
        }
        app.dialogs.answerButton(QMessageBox::Ok);
        click(app, Picture::SaveAndOpen);
        const auto &q = app.dialogs.questions().last();
        QCOMPARE(q.title, QString("Documents will be Deleted on Exit"));
        QCOMPARE(q.text, QString("Picture Saved to: \n%1\n\nClick OK to View Picture.")
                             .arg(QDir::toNativeSeparators(saved)));
        QCOMPARE(q.icon, QMessageBox::Information);
        QCOMPARE(app.shell.opened().last().target, saved);
        QVERIFY(!app.shell.opened().last().editor);

        for (const QString &file : {forPaint, saved}) {
            QCOMPARE(jpegtest::readFile(file), picture);
            QCOMPARE(QFile::permissions(file), ownerOnly());
        }
        // The exit clean-up returns an empty list here, and both working files are gone
        // afterwards.
        QCOMPARE(RetrievedFiles::removeAll(app.folder.path()), QStringList());
        QVERIFY(!QFile::exists(forPaint));
        QVERIFY(!QFile::exists(saved));
    }

    void stripShowsOverThePictureAndHidesOverTheForm()
    {
        AppFixture app(twoRecords);
        app.start();
        MainContext &ctx = app.ctx();
        QVERIFY(ctx.pictureButtonStrip->isHidden());
        // Sends a synthetic button-less mouse move at (5, 5) in the widget's coordinates.
        auto move = [](QWidget *w) {
            QMouseEvent event(QEvent::MouseMove, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                              Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &event);
        };
        move(ctx.picturePanel);
        QVERIFY(ctx.pictureButtonStrip->isVisible());
        // At the panel's top right corner.
        QVERIFY(ctx.picturePanel->width() - ctx.pictureButtonStrip->geometry().right() - 1 <= 4);
        QVERIFY(ctx.pictureButtonStrip->y() <= 4);
        move(ctx.contentPanel);
        QVERIFY(!ctx.pictureButtonStrip->isVisible());
        // Sorting the buttons by x gives their left-to-right order, whatever order the array holds
        // them in.
        const QStringList tooltips = [&] {
            QStringList order;
            QList<QToolButton *> buttons(app.window().picturePanel().actionButtons.begin(),
                                         app.window().picturePanel().actionButtons.end());
            std::sort(buttons.begin(), buttons.end(),
                      [](QToolButton *a, QToolButton *b) { return a->x() < b->x(); });
            for (QToolButton *b : buttons)
                order << b->toolTip();
            return order;
        }();
        // The five buttons in the order they appear on the strip.
        QCOMPARE(tooltips, QStringList({"Load from File and Save to DataBase", "Paste from Clipboard",
                                        "Save to File and Open in Editor", "Open in MSPaint", "Delete"}));
    }
};

LARKSPEN_TEST_MAIN(TestPicture)
#include "tst_picture.moc"
