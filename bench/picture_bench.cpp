// Shows a stored 50-megapixel photograph in the picture control, and
// converts a picture of that size to JPEG as a pasted one would be: time
// and growth of the peak resident memory of each.
#include "BenchDatabase.h"
#include "BenchMemory.h"
#include "BenchTiming.h"

#include "attachments/JpegPicture.h"
#include "attachments/PictureDisplay.h"
#include "ui/MainContext.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>

namespace {

constexpr int photoWidth = 8660;
// 8,660 × 5,774 is 50,002,840 pixels. At four bytes each in Format_RGB32, the image takes about
// 200 MB.
constexpr int photoHeight = 5774; // 50.0 megapixels

// Draws a diagonal gradient and a green ellipse, then adds grain from a generator with the fixed
// seed 50. Every call therefore returns the same picture, so the pasted picture in main equals the
// stored one.
QImage photograph()
{
    QImage image(photoWidth, photoHeight, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, photoWidth, photoHeight);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(240, 200, 120));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(30, 120, 40));
    p.drawEllipse(QPoint(photoWidth / 3, photoHeight * 2 / 3), photoWidth / 4, photoHeight / 5);
    p.end();
    // Grain, so that the file is as large as a camera's.
    QRandomGenerator random(50);
    for (int y = 0; y < photoHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < photoWidth; ++x) {
            // bounded(24u) gives 0 to 23, so the grain runs from −12 to +11. qBound keeps each
            // channel in 0 to 255: a red of 250 plus 11 becomes 255.
            const int grain = int(random.bounded(24u)) - 12;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + grain, 255), qBound(0, qGreen(c) + grain, 255),
                           qBound(0, qBlue(c) + grain, 255));
        }
    }
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    BenchDatabase database;
    MainContext &ctx = database.ctx;
    ctx.connection.execute(QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (1, 'Photo')"));
    {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // The photograph goes into record 1, the only one, as a JPEG of quality 90, together with
        // its type and byte size, before the picture control is set up.
        photograph().save(&buffer, "JPG", 90);
        Recordset notes;
        notes.open(QStringLiteral("Select * from Notes"), ctx.connection);
        notes.appendChunk(notes.fieldIndex(QStringLiteral("Photo")), jpeg);
        notes.setValue(QStringLiteral("PhotoType"), QStringLiteral("jpg"));
        notes.setValue(QStringLiteral("PhotoSize"), jpeg.size());
        notes.update();
        BenchTiming::print("photo file size", double(jpeg.size()) / 1e6, "MB");
    }

    QWidget panel;
    panel.setGeometry(Twips::rect(5700, 400, 5600, 3800));
    ctx.picturePanel = &panel;
    ctx.pictureView = new QLabel(&panel);
    ctx.pictureFitBox = {350, Twips::fromPixels(panel.width()) - 700, Twips::fromPixels(panel.height()) - 700};
    ctx.records = std::make_unique<Recordset>();
    ctx.records->open(QStringLiteral("Select * from Notes"), ctx.connection);
    PictureDisplay display(ctx);
    panel.show();

    // Peak growth is VmHWM after the work minus the value resetPeak returns. Both are in kB, hence
    // the division by 1024 for MB.
    qint64 baseline = BenchMemory::resetPeak();
    QElapsedTimer timer;
    timer.start();
    display.bind();
    display.fitPicture();
    // Pending events run before the clock is read, so the work the display leaves queued counts
    // too.
    QApplication::processEvents();
    BenchTiming::print("display 50 MP photo", BenchTiming::ms(timer), "ms");
    BenchTiming::print("display 50 MP photo: peak memory growth", double(BenchMemory::statusKb("VmHWM:") - baseline) / 1024, "MB");
    BenchTiming::print("display 50 MP photo: decoded width", display.decodedSize().width(), "px");

    QImage pasted = photograph();
    baseline = BenchMemory::resetPeak();
    timer.restart();
    const bool written = JpegPicture::SavePictureAsJpeg(database.app.file(QStringLiteral("TmpPic.jpg")), pasted, true, 90);
    BenchTiming::print("convert 50 MP picture to JPEG", BenchTiming::ms(timer), "ms");
    BenchTiming::print("convert 50 MP picture: peak memory growth", double(BenchMemory::statusKb("VmHWM:") - baseline) / 1024, "MB");
    // The exit code is 1 if the JPEG was not written or the display has no valid decoded size.
    return written && display.decodedSize().isValid() ? 0 : 1;
}
