/*
 * Wraps libjpeg for the encoder tests: decode runs a decompressor over an in-memory file and
 * returns its pixels, COM segment bytes, warnings or fatal error, while referenceEncode produces a
 * comparison JPEG with caller-chosen sampling factors, scans and quantization tables. Both install
 * the same ErrorManager, whose callbacks write messages into a Decoded and, on a fatal error,
 * longjmp back to the setjmp point, where the libjpeg object is destroyed. The remaining helpers
 * compare pixel buffers by PSNR, flatten a QImage to packed RGB, draw a repeatable test picture,
 * wrap a QImage as an RgbImageView and split a file into marker segments.
 */
#include "JpegTestSupport.h"

#include "jpeg/QuantTables.h"

#include <QFile>

#include <cmath>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace jpegtest {

namespace {

// mgr must stay the first member: libjpeg holds a pointer to it in info->err, and the callbacks
// cast that pointer back to the whole ErrorManager.
struct ErrorManager
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    // Where the callbacks store messages; referenceEncode points it at a throwaway Decoded.
    Decoded *result;
};

QString messageOf(j_common_ptr info)
{
    // The buffer is sized by libjpeg's own message length limit.
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    return QString::fromLatin1(text);
}

// Replaces libjpeg's default fatal handler, which would end the process; the message is recorded
// and control jumps back to the caller's setjmp.
void onError(j_common_ptr info)
{
    auto *err = reinterpret_cast<ErrorManager *>(info->err);
    err->result->error = messageOf(info);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr info, int level)
{
    if (level < 0) { // a warning; trace messages are levels 1 and up
        auto *err = reinterpret_cast<ErrorManager *>(info->err);
        err->result->warnings << messageOf(info);
    }
}

} // namespace

Decoded decode(const QByteArray &file)
{
    Decoded result;
    jpeg_decompress_struct info;
    ErrorManager err;
    err.result = &result;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onError;
    err.mgr.emit_message = onMessage;
    // setjmp returns 0 when first called; after onError jumps back it returns nonzero, and the
    // decompressor is destroyed with ok false and error already set.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        result.ok = false;
        return result;
    }
    // The handlers are installed before the object is created, since creation itself can report
    // errors.
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(file.constData()),
                 static_cast<unsigned long>(file.size()));
    // Keeps COM markers with up to 0xFFFF bytes each, so comments come back whole.
    jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
        result.comments << QByteArray(reinterpret_cast<const char *>(m->data), int(m->data_length));
    result.components = info.num_components;
    // RGB output is requested so the buffer below holds three bytes per pixel.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    result.width = int(info.output_width);
    result.height = int(info.output_height);
    // Sized only after jpeg_start_decompress, when the output dimensions are known; the product is
    // taken in qsizetype so large pictures do not overflow int.
    result.rgb.resize(qsizetype(result.width) * result.height * 3);
    while (info.output_scanline < info.output_height) {
        // Each scanline lands at offset scanline * width * 3 in rgb.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(result.rgb.data()) + qsizetype(info.output_scanline) * result.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    result.ok = true;
    return result;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double psnr(const QByteArray &a, const QByteArray &b)
{
    // Unequal or empty buffers give 0.
    if (a.size() != b.size() || a.isEmpty())
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const double d = double(quint8(a[i])) - double(quint8(b[i]));
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    // Identical buffers give 99 instead of infinity; a mean squared error of 1, for example, gives
    // 10 * log10(65025), about 48.1 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

QByteArray rgbBytes(const QImage &image)
{
    // Converted so each scanline is packed R, G, B; only width * 3 bytes per row are appended,
    // leaving out any row padding.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray out;
    for (int y = 0; y < rgb.height(); ++y)
        out.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
    return out;
}

// Built only from sines and cosines of the coordinates, so every call with the same size gives the
// same picture; the solid rectangle spans x from width/3 to 2*width/3 and y from height/4 to
// height/2, exclusive.
QImage testPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int r = int(128 + 90 * std::sin(x * 0.11 + y * 0.05));
            int g = int(128 + 80 * std::cos(x * 0.07 - y * 0.09));
            int b = int(110 + 60 * std::sin((x + 2 * y) * 0.06) + 0.3 * x);
            if (x > width / 3 && x < 2 * width / 3 && y > height / 4 && y < height / 2) {
                r = 230; // a hard edge
                g = 40;
                b = 60;
            }
            // qBound keeps each channel in 0..255, since the blue term adds 0.3 * x and can pass
            // 255 on wide pictures.
            image.setPixel(x, y, qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255)));
        }
    }
    return image;
}

RgbImageView viewOf(const QImage &image)
{
    // Any format other than RGB888 is labelled Xrgb32, so callers pass RGB32 or RGB888 images
    // only.
    const bool packed = image.format() == QImage::Format_RGB888;
    return {image.width(), image.height(), image.bytesPerLine(), image.constBits(),
            packed ? RgbPixelFormat::Rgb888 : RgbPixelFormat::Xrgb32};
}

QByteArray referenceEncode(const QImage &picture, const QList<int> &factors, const QList<int> &scans,
                           const std::array<std::uint16_t, 64> &luminance,
                           const std::array<std::uint16_t, 64> &chrominance)
{
    // Converted so each scanline can be handed to libjpeg directly as an RGB row.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info;
    ErrorManager err;
    Decoded unused;
    err.result = &unused;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onError;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // On a fatal error the output buffer allocated through jpeg_mem_dest is freed and an empty
    // array returned.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults needs in_color_space already set, so it follows the input description.
    jpeg_set_defaults(&info);
    // A third factor of 0 selects greyscale; its single component then gets 1x1 whatever the first
    // factors say.
    const bool grey = factors[2] == 0;
    if (grey)
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = grey ? 1 : factors[2 * c];
        info.comp_info[c].v_samp_factor = grey ? 1 : factors[2 * c + 1];
    }
    // libjpeg takes its tables in natural order; scale 100 keeps them as given.
    unsigned int natural[2][64];
    for (int i = 0; i < 64; ++i) {
        natural[0][jpeg::kNaturalOfZigzag[i]] = luminance[i];
        natural[1][jpeg::kNaturalOfZigzag[i]] = chrominance[i];
    }
    // force_baseline TRUE makes libjpeg limit each entry to 255.
    jpeg_add_quant_table(&info, 0, natural[0], 100, TRUE);
    jpeg_add_quant_table(&info, 1, natural[1], 100, TRUE);
    // Holds at most three scans, so scans must not list more than three entries.
    std::array<jpeg_scan_info, 3> scanInfo{};
    int next = 0;
    for (int i = 0; i < scans.size(); ++i) {
        // Components are assigned to scans in order, so {1, 2} puts component 0 in the first scan
        // and 1 and 2 in the second; Ss, Ah and Al stay 0 from the zero fill and Se 63 makes each
        // a full sequential scan.
        scanInfo[i].comps_in_scan = scans[i];
        for (int c = 0; c < scans[i]; ++c)
            scanInfo[i].component_index[c] = next++;
        scanInfo[i].Se = 63;
    }
    info.scan_info = scanInfo.data();
    info.num_scans = int(scans.size());
    info.dct_method = JDCT_FLOAT;
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The cast only satisfies libjpeg's non-const row type; the rows are read, not written.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray file(reinterpret_cast<const char *>(buffer), qsizetype(size));
    free(buffer);
    return file;
}

// Walks the file from its first byte and stops at the first byte that is not FF; SOI and EOI carry
// no length, other segments have a two-byte big-endian length that counts itself, so FF E0 00 10
// gives a 14-byte body.
QList<Segment> segments(const QByteArray &file)
{
    QList<Segment> list;
    // Reads past the end give -1, so a truncated file yields short segments instead of reading out
    // of range.
    const auto byte = [&](qsizetype i) { return i < file.size() ? int(quint8(file[i])) : -1; };
    qsizetype i = 0;
    while (i + 1 < file.size()) {
        if (byte(i) != 0xFF)
            break;
        Segment s;
        s.marker = byte(i + 1);
        i += 2;
        if (s.marker == 0xD8 || s.marker == 0xD9) {
            list << s;
            if (s.marker == 0xD9)
                break;
            continue;
        }
        const int length = byte(i) * 256 + byte(i + 1);
        s.body = file.mid(i + 2, length - 2);
        i += length;
        if (s.marker == 0xDA) {
            // Entropy-coded data runs to the next FF not followed by 00.
            const qsizetype start = i;
            while (i + 1 < file.size() && !(byte(i) == 0xFF && byte(i + 1) != 0x00))
                i += byte(i) == 0xFF ? 2 : 1;
            s.entropyData = file.mid(start, i - start);
        }
        list << s;
    }
    return list;
}

} // namespace jpegtest
