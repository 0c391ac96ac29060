/*
 * Carries out the picture strip's actions on the current record's Photo column. perform() runs one
 * action and turns any Failure, DbError or JpegEncoderError into a message, after reloading the
 * display. Loading reads the chosen file through LocalFile, rejects metafiles, and either stores
 * the file's bytes or converts the picture to a JPEG working file first; pasting always converts.
 * Every change to the row goes through commit(), which cancels the pending update on a database
 * error. Paint and Save-and-Open copy the stored bytes into a working file for other programs.
 */
#include "Picture.h"

#include "JpegPicture.h"
#include "LocalFile.h"
#include "PictureDisplay.h"
#include "PictureFiles.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "jpeg/JpegEncoderError.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"
#include "ui/Shell.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>

#include <limits>

namespace {

// A failure inside a strip action, with the text the user is shown.
struct Failure
{
    QString description;
};

const QString noClipboardPicture = QStringLiteral("There is No Valid Picture Data on the Clipboard");

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Windows metafiles (placeable or plain WMF, EMF), which Qt has no reader for.
bool isMetafile(const QByteArray &head, const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix alone is enough, whatever the content.
    if (suffix == QLatin1String("wmf") || suffix == QLatin1String("emf"))
        return true;
    // Bytes past the end read as 0xFF, which matches none of the signature bytes tested, so a
    // short head is never taken for a metafile.
    const auto byte = [&](int i) { return i < head.size() ? quint8(head[i]) : 0xFF; };
    const bool placeable = byte(0) == 0xD7 && byte(1) == 0xCD && byte(2) == 0xC6 && byte(3) == 0x9A;
    const bool plain = (byte(0) == 1 || byte(0) == 2) && byte(1) == 0 && byte(2) == 9 && byte(3) == 0
                       && byte(4) == 0 && (byte(5) == 1 || byte(5) == 3);
    const bool enhanced = byte(0) == 1 && byte(1) == 0 && byte(2) == 0 && byte(3) == 0
                          && head.mid(40, 4) == QByteArray(" EMF");
    return placeable || plain || enhanced;
}

// Reads a chosen file as a picture. Only a picture that is converted is
// needed whole; any other is decoded at a bounded size to prove it reads.
QImage readPicture(const QString &path, bool whole)
{
    QFile file;
    QString error;
    if (!LocalFile::openForReading(file, path, error))
        throw Failure{QStringLiteral("Cannot read %1: %2").arg(native(path), error)};
    // peek does not consume, so the reader still starts at the first byte.
    if (isMetafile(file.peek(64), path))
        throw Failure{QStringLiteral("%1 is a metafile picture (WMF or EMF), which cannot be "
                                     "loaded. Save it as BMP, JPEG, PNG or GIF and load that file.")
                          .arg(QFileInfo(path).fileName())};
    QImageReader reader(&file);
    const QSize size = reader.size();
    constexpr int checkSide = 1024;
    // A large picture is decoded small just to prove it reads: 4000x3000 becomes 1024x768, and a
    // 5000x2 strip, which would scale to zero height, is kept at least 1 pixel high.
    if (!whole && size.isValid() && (size.width() > checkSide || size.height() > checkSide))
        reader.setScaledSize(size.scaled(checkSide, checkSide, Qt::KeepAspectRatio).expandedTo({1, 1}));
    const QImage image = reader.read();
    if (image.isNull())
        throw Failure{QStringLiteral("%1 is not a picture that can be loaded: %2")
                          .arg(QFileInfo(path).fileName(), reader.errorString())};
    return image;
}

// The wait pointer for as long as an action stores or converts.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

Picture::Picture(MainContext &ctx, PictureDisplay &display, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , display_(display)
{
}

bool Picture::needsConversion(const QString &path, qint64 size)
{
    return size > ConversionThreshold && path.endsWith(QLatin1String("bmp"), Qt::CaseSensitive);
}

int Picture::photoColumn() const
{
    return ctx_.records->fieldIndex(QStringLiteral("Photo"));
}

void Picture::perform(Action action)
{
    // With no records there is no row to change, so every action is skipped.
    if (!ctx_.hasRecords())
        return;
    QString failure;
    try {
        switch (action) {
        case Load: loadFromFile(); break;
        case Paste: pasteFromClipboard(); break;
        case Paint: openInPaintProgram(); break;
        case Delete: deletePicture(); break;
        case SaveAndOpen: saveToFileAndOpen(); break;
        }
    } catch (const Failure &e) {
        failure = e.description;
    } catch (const DbError &e) {
        failure = e.description();
    } catch (const JpegEncoderError &e) {
        failure = QString::fromStdString(e.description());
    }
    // Sent after every action, even one that never reached a conversion, so an indicator switched
    // on by convert() is always switched off.
    emit loading(false);
    if (failure.isEmpty())
        return;
    // Whatever happened, the display shows what the record holds.
    display_.reload();
    Dialogs::instance().inform(ctx_.window, failure);
}

void Picture::loadFromFile()
{
    const QString path = Dialogs::instance().openFile(
        ctx_.window, QStringLiteral("Open"), QString(),
        QStringLiteral("Pictures (*.bmp *.jpg *.gif *.png *.jpeg);;Other Formats (*.wmf *.rle *.emf *.ico *.cur)"
                       ";;All Files (*)"));
    if (path.isEmpty())
        return;
    display_.clear();
    // Whether to convert is decided from the file's size and name, before it is read; only a
    // picture to be converted is decoded whole.
    const bool converted = needsConversion(path, QFileInfo(path).size());
    const QImage staged = readPicture(path, converted);
    QApplication::processEvents();
    // Either the converted JPEG's path or the original file is stored; an unconverted file keeps
    // its own bytes.
    store(converted ? convert(staged) : path);
}

void Picture::pasteFromClipboard()
{
    const QClipboard *clipboard = QApplication::clipboard();
    const QMimeData *mime = clipboard->mimeData();
    if (!mime || !mime->hasImage()) {
        Dialogs::instance().inform(ctx_.window, noClipboardPicture);
        return;
    }
    const QImage staged = clipboard->image();
    QApplication::processEvents();
    // The clipboard can announce an image and still yield a null one, so both cases get the same
    // message.
    if (staged.isNull()) {
        Dialogs::instance().inform(ctx_.window, noClipboardPicture);
        return;
    }
    store(convert(staged));
}

QString Picture::convert(const QImage &picture)
{
    const QString target = PictureFiles::convertedFile(ctx_.app->appFolder);
    // Any earlier conversion result is removed first, so a failed save cannot leave an older
    // picture behind to be stored.
    if (QFile::exists(target))
        QFile::remove(target);
    // The event pass after loading(true) gives the indicator a chance to appear before the
    // blocking encode.
    emit loading(true);
    QApplication::processEvents();
    WaitCursor wait;
    // The record's description travels with the picture as its comment.
    const QString description = ctx_.records->value(QStringLiteral("Description")).toString();
    if (!JpegPicture::SavePictureAsJpeg(target, picture, true, ConversionQuality, description))
        throw Failure{QStringLiteral("The Picture could not be converted to JPEG.")};
    return target;
}

void Picture::store(const QString &path)
{
    QFile file;
    QString error;
    if (!LocalFile::openForReading(file, path, error))
        throw Failure{QStringLiteral("Cannot read %1: %2").arg(native(path), error)};
    const qint64 size = file.size();
    // A blob longer than the largest qint32, 2147483647 bytes, is refused before anything is
    // written.
    if (size > std::numeric_limits<qint32>::max())
        throw Failure{QStringLiteral("The Picture is too large to be stored: %1 is over 2 GB.")
                          .arg(QFileInfo(path).fileName())};
    WaitCursor wait;
    commit([&](Recordset &records) {
        records.writeBlobFrom(photoColumn(), file, size);
        // The type is the last three characters of the path: "TmpPic.jpg" gives "jpg", while
        // "photo.jpeg" gives "peg".
        records.setValue(QStringLiteral("PhotoType"), path.right(3));
        records.setValue(QStringLiteral("PhotoSize"), size);
    });
    // A new picture is fitted at once, even where the view alone would not
    // refit it (a single record).
    ctx_.pictureView->show();
    display_.fitPicture();
    // The view command runs only when the window has supplied it.
    if (onShowPictureView)
        onShowPictureView();
}

void Picture::commit(const std::function<void(Recordset &)> &changes)
{
    Recordset &records = *ctx_.records;
    try {
        changes(records);
        // Nothing is committed unless all of the changes went in without throwing.
        records.update();
    } catch (const DbError &) {
        // Changes that did not go in must not be committed by a later update.
        try {
            // A failing cancel is ignored so that the caller sees the first error, which is
            // rethrown below.
            records.cancelUpdate();
        } catch (const DbError &) {
        }
        throw;
    }
}

QString Picture::writeWorkingCopy(const QString &type)
{
    QFile out(PictureFiles::typedFile(ctx_.app->appFolder, type));
    QString error;
    // The working file for this type is created owner-only, and its error text goes into the
    // Failure.
    if (!PictureFiles::createOwnerOnly(out, error))
        throw Failure{QStringLiteral("Cannot write %1: %2").arg(native(out.fileName()), error)};
    try {
        ctx_.records->readBlobTo(photoColumn(), out);
    } catch (const DbError &) {
        // A partly written copy is removed so that no truncated picture is left for another
        // program.
        out.remove();
        throw;
    }
    out.close();
    return out.fileName();
}

void Picture::openInPaintProgram()
{
    if (!display_.hasPicture())
        return;
    const QString file = writeWorkingCopy(ctx_.records->value(QStringLiteral("PhotoType")).toString());
    QApplication::processEvents();
    if (!Shell::instance().editPicture(file))
        throw Failure{QStringLiteral("No program could be started to edit %1.").arg(native(file))};
}

void Picture::saveToFileAndOpen()
{
    if (!display_.hasPicture())
        return;
    const QString file =
        writeWorkingCopy(ctx_.records->value(QStringLiteral("PhotoType")).toString().toLower());
    const auto answer = Dialogs::instance().message(
        ctx_.window,
        QStringLiteral("Picture Saved to: \n") + native(file)
            + QStringLiteral("\n\nClick OK to View Picture."),
        QStringLiteral("Documents will be Deleted on Exit"), QMessageBox::Information,
        QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    if (!Shell::instance().open(file))
        throw Failure{QStringLiteral("No program could be started to open %1.").arg(native(file))};
}

void Picture::deletePicture()
{
    if (!display_.hasPicture())
        return;
    const auto answer = Dialogs::instance().message(
        ctx_.window, QStringLiteral("Remove Picture from the DataBase?"), Dialogs::defaultTitle(),
        QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    display_.clear();
    commit([&](Recordset &records) { records.setValue(photoColumn(), QVariant()); });
    QApplication::processEvents();
}

void Picture::viewShown()
{
    try {
        Recordset *records = ctx_.records.get();
        // Only with more than one record, a current row and a non-empty Photo is the picture
        // refitted; store() already fits a newly stored picture itself.
        if (records && records->isOpen() && records->recordCount() > 1 && records->currentIndex() >= 0
            && records->actualSize(photoColumn()) > 0)
            display_.fitPicture();
    } catch (const DbError &e) {
        // The view is brought up and raised before the error appears, so the message is seen
        // against it.
        ctx_.pictureView->show();
        ctx_.pictureView->raise();
        Dialogs::instance().inform(ctx_.window, e.description());
    }
}
