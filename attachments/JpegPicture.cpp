/*
 * Turns a QImage into a JPEG file through JpegEncoder. The picture is first brought to 32-bit RGB,
 * then sampled into the encoder, given its comment bytes and saved, and any failure along the way
 * becomes a false result.
 */
#include "JpegPicture.h"

#include "jpeg/JpegEncoder.h"

#include <QFile>
#include <QImage>
#include <QPainter>

QByteArray JpegPicture::commentBytes(const QString &text)
{
    QByteArray bytes;
    const QList<uint> codes = text.toUcs4();
    bytes.reserve(codes.size());
    for (const uint code : codes)
        bytes.append(code <= 0xFF ? char(code) : '?');
    return bytes;
}

bool JpegPicture::SavePictureAsJpeg(const QString &path, const QImage &picture, bool replace,
                                    int quality, const QString &comment)
{
    if (picture.isNull() || path.isEmpty())
        return false;

    QImage surface;
    // A picture with alpha is painted over a white RGB32 surface, so its transparent pixels come
    // out white.
    if (picture.hasAlphaChannel()) {
        surface = QImage(picture.size(), QImage::Format_RGB32);
        surface.fill(Qt::white);
        QPainter p(&surface);
        p.drawImage(0, 0, picture);
    } else {
        surface = picture.convertToFormat(QImage::Format_RGB32);
    }

    JpegEncoder encoder;
    encoder.setQuality(std::clamp(quality, 1, 100));
    encoder.setSamplingFactors(1, 1, 1, 1, 1, 1);
    const RgbImageView view{surface.width(), surface.height(), surface.bytesPerLine(),
                            surface.constBits(), RgbPixelFormat::Xrgb32};
    // A non-zero result from sampling ends the save before the old file is touched or anything is
    // written.
    if (encoder.sampleImage(view, surface.width(), surface.height(), 0, 0) != 0)
        return false;
    encoder.setComment(commentBytes(comment).toStdString());

    if (replace && QFile::exists(path))
        QFile::remove(path);
    return encoder.saveFile(QFile::encodeName(path).toStdString()) == 0;
}
