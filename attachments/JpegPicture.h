#pragma once

#include <QByteArray>
#include <QString>

class QImage;

// A picture turned into a JPEG file by the program's own encoder.
namespace JpegPicture {

// The JPEG comment of a text: one byte per character, Latin-1 where the
// character has a Latin-1 code, "?" where it has none.
QByteArray commentBytes(const QString &text);

// Encodes the picture at the given quality (clamped into 1..100) without
// chroma subsampling and writes it as a new file at `path`, owner-only.
// With `replace` an existing file of that name is deleted first. Returns
// true exactly when the file was written; the encoder's errors (JpegEncoderError)
// reach the caller. Transparent parts are laid over white.
bool SavePictureAsJpeg(const QString &path, const QImage &picture, bool replace, int quality,
                       const QString &comment = {});

} // namespace JpegPicture
