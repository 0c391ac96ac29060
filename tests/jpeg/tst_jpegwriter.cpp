// The file writer and entropy coding: every file is checked by libjpeg.

#include "TestMain.h"

#include "JpegTestSupport.h"
#include "jpeg/BitWriter.h"
#include "jpeg/EntropyCoder.h"
#include "jpeg/HuffmanTable.h"
#include "jpeg/JfifWriter.h"
#include "jpeg/JpegEncoder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <numeric>
#include <utility>

using jpegtest::viewOf;

namespace {

struct Encoded
{
    QByteArray file;
    QString failure; // why nothing was written
    jpeg::QuantTable tables[2] = {};
};

// Encodes the whole picture into a new file in `dir` and reads it back.
Encoded encode(const QTemporaryDir &dir, const QImage &picture, const QList<int> &factors, int quality,
               const std::string &comment = {}, int threads = 2)
{
    JpegEncoder encoder;
    encoder.setThreadCount(threads);
    encoder.setQuality(quality);
    encoder.setSamplingFactors(factors[0], factors[1], factors[2], factors[3], factors[4], factors[5]);
    if (encoder.sampleImage(viewOf(picture), picture.width(), picture.height(), 0, 0) != 0) {
        Encoded failed;
        failed.failure = "sampleImage failed";
        return failed;
    }
    encoder.setComment(comment);
    static int serial = 0;
    const QString path = dir.filePath(QString("picture%1.jpg").arg(++serial));
    const int result = encoder.saveFile(QFile::encodeName(path).toStdString());
    Encoded e;
    if (result != 0)
        e.failure = QString("saveFile returned %1").arg(result);
    else
        e.file = jpegtest::readFile(path);
    e.tables[0] = encoder.quantTable(0);
    e.tables[1] = encoder.quantTable(1);
    return e;
}

// PSNR of a decoded file against the picture; a grey file against the
// picture's own luminance.
double fidelity(const jpegtest::Decoded &d, const QImage &picture)
{
    QByteArray expected = jpegtest::rgbBytes(picture);
    if (d.components == 1) {
        for (qsizetype i = 0; i < expected.size(); i += 3) {
            const double y = 0.299 * quint8(expected[i]) + 0.587 * quint8(expected[i + 1]) + 0.114 * quint8(expected[i + 2]);
            expected[i] = expected[i + 1] = expected[i + 2] = char(qRound(y));
        }
    }
    return jpegtest::psnr(d.rgb, expected);
}

// The file decodes without any warning, at the picture's size and with the
// expected components, and comes back at least `minPsnr` dB close.
void verifyDecodes(const QByteArray &file, const QImage &picture, int components, double minPsnr)
{
    const jpegtest::Decoded d = jpegtest::decode(file);
    QVERIFY2(d.ok, qPrintable(d.error));
    QVERIFY2(d.warnings.isEmpty(), qPrintable(d.warnings.join("; ")));
    QCOMPARE(d.width, picture.width());
    QCOMPARE(d.height, picture.height());
    QCOMPARE(d.components, components);
    const double p = fidelity(d, picture);
    QVERIFY2(p >= minPsnr, qPrintable(QString("PSNR %1 dB, need %2").arg(p).arg(minPsnr)));
}

// The bound for a file of ours: libjpeg's own encoding of the same picture
// with the same tables and sampling, less 0.5 dB. The two differ legitimately
// only in small ways (libjpeg rounds converted samples to integers and its
// downsampler rounds with a bias); a fault in conversion, DCT, quantization,
// padding, downscaling or block order costs several dB.
double referencePsnr(const QImage &picture, const QList<int> &factors, const QList<int> &scans, const Encoded &e)
{
    const QByteArray file = jpegtest::referenceEncode(picture, factors, scans, e.tables[0], e.tables[1]);
    const jpegtest::Decoded ref = jpegtest::decode(file);
    return ref.ok ? fidelity(ref, picture) - 0.5 : 99.0;
}

// Ns of each scan, in file order.
QList<int> scanSizes(const QByteArray &file)
{
    QList<int> sizes;
    for (const jpegtest::Segment &s : jpegtest::segments(file))
        if (s.marker == 0xDA)
            sizes << quint8(s.body[0]);
    return sizes;
}

} // namespace

class TestJpegWriter : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<int>>("factors");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QList<int>>("scans");
        const QList<int> s22{2, 2, 1, 1, 1, 1}, s11{1, 1, 1, 1, 1, 1};
        QTest::newRow("1x1 2:2") << QSize(1, 1) << s22 << 75 << QList<int>{3};
        QTest::newRow("17x9 2:2, dummy blocks") << QSize(17, 9) << s22 << 75 << QList<int>{3};
        QTest::newRow("33x20 all ones") << QSize(33, 20) << s11 << 75 << QList<int>{3};
        QTest::newRow("31x47 grey") << QSize(31, 47) << QList<int>{1, 1, 0, 0, 0, 0} << 75 << QList<int>{1};
        QTest::newRow("123x77 quality 1") << QSize(123, 77) << s22 << 1 << QList<int>{3};
        QTest::newRow("123x77 quality 50") << QSize(123, 77) << s22 << 50 << QList<int>{3};
        QTest::newRow("123x77 quality 90") << QSize(123, 77) << s22 << 90 << QList<int>{3};
        QTest::newRow("123x77 quality 100") << QSize(123, 77) << s22 << 100 << QList<int>{3};
        QTest::newRow("123x77 quality 100 all ones") << QSize(123, 77) << s11 << 100 << QList<int>{3};
        QTest::newRow("45x29 2:1") << QSize(45, 29) << QList<int>{2, 1, 1, 1, 1, 1} << 75 << QList<int>{3};
        QTest::newRow("50x35 3:2") << QSize(50, 35) << QList<int>{3, 2, 1, 1, 1, 1} << 75 << QList<int>{3};
        QTest::newRow("41x23 chroma largest") << QSize(41, 23) << QList<int>{1, 1, 2, 2, 1, 2} << 75 << QList<int>{3};
        // 16 blocks exceed an MCU's 10, so luminance is a scan of its own.
        QTest::newRow("70x50 4:4, two scans") << QSize(70, 50) << QList<int>{4, 4, 1, 1, 1, 1} << 75 << QList<int>{1, 2};
        QTest::newRow("70x50 all 2:2, two scans") << QSize(70, 50) << QList<int>{2, 2, 2, 2, 2, 2} << 75 << QList<int>{2, 1};
    }
    void roundTrip()
    {
        QFETCH(QSize, size);
        QFETCH(QList<int>, factors);
        QFETCH(int, quality);
        QFETCH(QList<int>, scans);
        QTemporaryDir dir;
        const QImage picture = jpegtest::testPicture(size.width(), size.height());
        const Encoded e = encode(dir, picture, factors, quality);
        QVERIFY2(e.failure.isEmpty(), qPrintable(e.failure));
        verifyDecodes(e.file, picture, factors[2] ? 3 : 1, referencePsnr(picture, factors, scans, e));
        QCOMPARE(scanSizes(e.file), scans);
    }

    // Sampling and statistics shared out over bands of MCU rows give the
    // very file one thread writes: the DC differences at the seams included.
    void threadsWriteTheSameFile()
    {
        QTemporaryDir dir;
        const struct {
            QSize size;
            QList<int> factors;
        } cases[] = {
            {{1, 1}, {2, 2, 1, 1, 1, 1}},      {{17, 9}, {2, 2, 1, 1, 1, 1}}, {{33, 47}, {1, 1, 1, 1, 1, 1}},
            {{31, 47}, {1, 1, 0, 0, 0, 0}},    {{123, 77}, {2, 2, 1, 1, 1, 1}}, {{45, 29}, {2, 1, 1, 1, 1, 1}},
            {{41, 23}, {1, 1, 2, 2, 1, 2}},    {{70, 50}, {4, 4, 1, 1, 1, 1}}, {{70, 50}, {2, 2, 2, 2, 2, 2}},
            {{200, 130}, {1, 2, 1, 1, 1, 1}},
        };
        for (const auto &c : cases) {
            const QImage picture = jpegtest::testPicture(c.size.width(), c.size.height());
            const Encoded one = encode(dir, picture, c.factors, 90, {}, 1);
            QVERIFY2(one.failure.isEmpty(), qPrintable(one.failure));
            for (int threads : {2, 3, 7}) {
                const Encoded more = encode(dir, picture, c.factors, 90, {}, threads);
                QVERIFY2(more.file == one.file, qPrintable(QStringLiteral("%1x%2, %3 threads")
                                                               .arg(c.size.width()).arg(c.size.height()).arg(threads)));
            }
        }
    }

    // Segment order and contents of a colour file with a comment, and of a
    // grey one without.
    void segmentLayout()
    {
        QTemporaryDir dir;
        const QImage picture = jpegtest::testPicture(37, 21);
        const Encoded colour = encode(dir, picture, {2, 2, 1, 1, 1, 1}, 75, "hello");
        QVERIFY2(colour.failure.isEmpty(), qPrintable(colour.failure));
        const QList<jpegtest::Segment> s = jpegtest::segments(colour.file);
        QStringList markers;
        for (const jpegtest::Segment &seg : s)
            markers << QString::number(seg.marker, 16).toUpper();
        QCOMPARE(markers.join(' '), QString("D8 E0 FE FE DB DB C0 C4 C4 C4 C4 DA D9"));

        QCOMPARE(s[1].body, QByteArray::fromHex("4A46494600 0101 00 0001 0001 0000"));
        QCOMPARE(s[2].body, QByteArray("hello"));
        QVERIFY(s[3].body.startsWith("JPEG Encoder Class\r\n"));
        QCOMPARE(s[3].body.count("\r\n"), 2);
        for (int t = 0; t < 2; ++t) {
            const QByteArray &dqt = s[4 + t].body;
            QCOMPARE(dqt.size(), 65);
            QCOMPARE(int(dqt[0]), t);
            for (int i = 0; i < 64; ++i)
                QCOMPARE(int(quint8(dqt[1 + i])), int(colour.tables[t][i]));
        }
        // Precision 8, height 21, width 37, three components: id, H*16+V, table.
        QCOMPARE(s[6].body, QByteArray::fromHex("08 0015 0025 03 012200 021101 031101"));
        QCOMPARE(int(s[7].body[0]), 0x00);
        QCOMPARE(int(s[8].body[0]), 0x10);
        QCOMPARE(int(s[9].body[0]), 0x01);
        QCOMPARE(int(s[10].body[0]), 0x11);
        QCOMPARE(s[11].body, QByteArray::fromHex("03 0100 0211 0311 00 3F 00"));
        verifyDecodes(colour.file, picture, 3, referencePsnr(picture, {2, 2, 1, 1, 1, 1}, {3}, colour));

        const Encoded grey = encode(dir, picture, {1, 1, 0, 0, 0, 0}, 75);
        const QList<jpegtest::Segment> g = jpegtest::segments(grey.file);
        markers.clear();
        for (const jpegtest::Segment &seg : g)
            markers << QString::number(seg.marker, 16).toUpper();
        QCOMPARE(markers.join(' '), QString("D8 E0 FE DB C0 C4 C4 DA D9"));
        QVERIFY(g[2].body.startsWith("JPEG Encoder Class"));
        QCOMPARE(g[4].body, QByteArray::fromHex("08 0015 0025 01 011100"));
        QCOMPARE(g[7].body, QByteArray::fromHex("01 0100 00 3F 00"));
        verifyDecodes(grey.file, picture, 1, referencePsnr(picture, {1, 1, 0, 0, 0, 0}, {1}, grey));
    }

    // The longest comment fills its segment to the length FF FF, and every
    // byte value survives, the 8-bit ones included.
    void longestComment()
    {
        std::string comment(65533, ' ');
        for (std::size_t i = 0; i < comment.size(); ++i)
            comment[i] = char(1 + i % 255);
        QTemporaryDir dir;
        const QImage picture = jpegtest::testPicture(16, 16);
        const Encoded e = encode(dir, picture, {2, 2, 1, 1, 1, 1}, 75, comment);
        QVERIFY2(e.failure.isEmpty(), qPrintable(e.failure));
        QCOMPARE(e.file.mid(20, 4), QByteArray::fromHex("FFFEFFFF"));
        verifyDecodes(e.file, picture, 3, referencePsnr(picture, {2, 2, 1, 1, 1, 1}, {3}, e));
        const jpegtest::Decoded d = jpegtest::decode(e.file);
        QCOMPARE(d.comments.size(), 2);
        QVERIFY(d.comments[0] == QByteArray::fromStdString(comment));
    }

    // One block of flat mid-grey: the only DC category is 0 and the only AC
    // symbol is EOB, so each table has a single 1-bit code 0, and the scan is
    // the two bits 00 padded with 1-bits.
    void singleSymbolTables()
    {
        QImage flat(8, 8, QImage::Format_RGB32);
        flat.fill(qRgb(128, 128, 128));
        QTemporaryDir dir;
        const Encoded e = encode(dir, flat, {1, 1, 0, 0, 0, 0}, 75);
        QVERIFY2(e.failure.isEmpty(), qPrintable(e.failure));
        const QList<jpegtest::Segment> s = jpegtest::segments(e.file);
        const QByteArray oneCode = QByteArray::fromHex("01 000000000000000000000000000000 00");
        QCOMPARE(s[5].body, QByteArray(1, '\x00') + oneCode); // DC 0
        QCOMPARE(s[6].body, QByteArray(1, '\x10') + oneCode); // AC 0
        QCOMPARE(s[7].entropyData, QByteArray::fromHex("3F"));
        verifyDecodes(e.file, flat, 1, 50.0);
    }

    // 8x8 at 2:2 is one real luminance block and three dummy ones per MCU. A
    // checkerboard at quality 100 leaves the real block's last coefficient
    // non-zero, so no real block ends in EOB; the dummy blocks still need it.
    void dummyBlocksGetEndOfBlock()
    {
        QImage board(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        JpegEncoder encoder;
        encoder.setQuality(100);
        QCOMPARE(encoder.sampleImage(viewOf(board), 8, 8, 0, 0), 0);
        QVERIFY(encoder.components()[0].block(0)[63] != 0);
        QTemporaryDir dir;
        const QString path = dir.filePath("board.jpg");
        QCOMPARE(encoder.saveFile(QFile::encodeName(path).toStdString()), 0);
        const QByteArray file = jpegtest::readFile(path);
        verifyDecodes(file, board, 3, 40.0);
    }

    void fitsCodeLengths_data()
    {
        QTest::addColumn<QList<int>>("counts"); // symbol, count, symbol, count...
        QTest::addColumn<QList<int>>("bits");   // codes of length 1, 2, ...
        QTest::addColumn<QList<int>>("huffval");
        QTest::newRow("one symbol") << QList<int>{0, 5} << QList<int>{1} << QList<int>{0};
        // Equal counts pick the larger symbol: 256 with 2, then 1 with {256, 2},
        // then 0 with the rest: lengths 1, 2, 3 (3 again for the reserved one).
        QTest::newRow("ties go to the larger symbol") << QList<int>{0, 2, 1, 1, 2, 1} << QList<int>{1, 1, 1}
                                                      << QList<int>{0, 1, 2};
        QTest::newRow("skewed") << QList<int>{0x00, 100, 0x01, 50, 0x11, 25, 0xF0, 12}
                                << QList<int>{1, 1, 1, 1} << QList<int>{0x00, 0x01, 0x11, 0xF0};
    }
    void fitsCodeLengths()
    {
        QFETCH(QList<int>, counts);
        QFETCH(QList<int>, bits);
        QFETCH(QList<int>, huffval);
        jpeg::SymbolCounts freq{};
        for (int i = 0; i < counts.size(); i += 2)
            freq[counts[i]] = std::uint64_t(counts[i + 1]);
        std::array<std::uint8_t, 16> gotBits{};
        std::vector<std::uint8_t> gotVal;
        jpeg::fitCodeLengths(freq, gotBits, gotVal);
        QList<int> b(gotBits.begin(), gotBits.end());
        while (!b.isEmpty() && b.last() == 0)
            b.removeLast();
        QCOMPARE(b, bits);
        QCOMPARE(QList<int>(gotVal.begin(), gotVal.end()), huffval);
    }

    // Fibonacci counts give a code 40 bits long before limiting; limited,
    // no code is over 16 bits, every symbol keeps one, and the code set
    // still leaves the all-ones code free.
    void limitsCodeLengthsTo16()
    {
        jpeg::SymbolCounts freq{};
        std::uint64_t a = 1, b = 1;
        for (int s = 0; s < 40; ++s) {
            freq[s] = a;
            b = std::exchange(a, a + b);
        }
        const jpeg::HuffmanTable t = jpeg::buildHuffmanTable(freq, 255);
        QCOMPARE(std::accumulate(t.bits.begin(), t.bits.end(), 0), 40);
        double kraft = 0;
        for (int s = 0; s < 40; ++s) {
            QVERIFY(t.length[s] >= 1 && t.length[s] <= 16);
            kraft += std::ldexp(1.0, -t.length[s]);
            QVERIFY(t.code[s] != (1u << t.length[s]) - 1);
        }
        QVERIFY(kraft < 1.0);
        // The most frequent symbol has the shortest code.
        QCOMPARE(int(t.huffval.front()), 39);
    }

    void rejectsBadTables_data()
    {
        QTest::addColumn<QList<int>>("bits");
        QTest::addColumn<QList<int>>("huffval");
        QTest::addColumn<int>("maxSymbol");
        QTest::newRow("DC symbol above 11") << QList<int>{0, 2} << QList<int>{0, 12} << 11;
        QTest::newRow("symbol listed twice") << QList<int>{0, 2} << QList<int>{3, 3} << 255;
        QTest::newRow("3 codes of length 1") << QList<int>{3} << QList<int>{0, 1, 2} << 255;
        QTest::newRow("all-ones code used") << QList<int>{2} << QList<int>{0, 1} << 255;
        QTest::newRow("no symbol") << QList<int>{} << QList<int>{} << 255;
        QList<int> many(16, 0);
        many[14] = 2;
        many[15] = 255;
        QList<int> symbols;
        for (int i = 0; i < 257; ++i)
            symbols << i % 256;
        QTest::newRow("257 codes") << many << symbols << 255;
    }
    void rejectsBadTables()
    {
        QFETCH(QList<int>, bits);
        QFETCH(QList<int>, huffval);
        QFETCH(int, maxSymbol);
        std::array<std::uint8_t, 16> b{};
        for (int i = 0; i < bits.size(); ++i)
            b[i] = std::uint8_t(bits[i]);
        const std::vector<std::uint8_t> v(huffval.begin(), huffval.end());
        try {
            jpeg::makeHuffmanTable(b, v, maxSymbol);
            QFAIL("the table was accepted");
        } catch (const JpegEncoderError &e) {
            QCOMPARE(e.number(), 1);
            QCOMPARE(QString::fromStdString(e.description()), QString("Bad Huffman Table"));
        }
    }

    // Entries of 256 and more need the 16-bit table form, which only 12-bit
    // precision may use.
    void quantTablePrecision()
    {
        jpeg::QuantTable table;
        table.fill(300);
        jpeg::ByteBuffer out(200);
        try {
            jpeg::writeQuantTable(out, 1, table, 8);
            QFAIL("a 16-bit table was written at 8-bit precision");
        } catch (const JpegEncoderError &e) {
            QCOMPARE(e.number(), 1);
            QCOMPARE(QString::fromStdString(e.description()), QString("Illegal precission in Quantization Table"));
        }
        jpeg::writeQuantTable(out, 1, table, 12);
        const QByteArray bytes(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
        QCOMPARE(bytes.left(7), QByteArray::fromHex("FFDB 0083 11 012C"));
        QCOMPARE(bytes.size(), 4 + 1 + 128);
    }

    void bitWriter_data()
    {
        QTest::addColumn<QList<int>>("puts"); // value, count, value, count...
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("FF is stuffed") << QList<int>{0xFF, 8} << QByteArray::fromHex("FF00");
        QTest::newRow("padding with 1-bits") << QList<int>{0b101, 3} << QByteArray::fromHex("BF");
        QTest::newRow("padding that makes FF") << QList<int>{0x7F, 7} << QByteArray::fromHex("FF00");
        QTest::newRow("across words") << QList<int>{0x1234, 16, 0x5678, 16, 0x9A, 8} << QByteArray::fromHex("123456789A");
        QTest::newRow("word of FFs") << QList<int>{0xFFFF, 16, 0xFFFF, 16} << QByteArray::fromHex("FF00FF00FF00FF00");
        QTest::newRow("FF mid-stream") << QList<int>{0xAB, 8, 0xFF, 8, 1, 1} << QByteArray::fromHex("ABFF00FF00");
        QTest::newRow("only high bits kept") << QList<int>{0x1F3, 4} << QByteArray::fromHex("3F");
    }
    void bitWriter()
    {
        QFETCH(QList<int>, puts);
        QFETCH(QByteArray, bytes);
        jpeg::ByteBuffer out(4);
        jpeg::BitWriter bits(out);
        for (int i = 0; i < puts.size(); i += 2) {
            out.ensure(16);
            bits.put(std::uint32_t(puts[i]), puts[i + 1]);
        }
        out.ensure(16);
        bits.flush();
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size())), bytes);
    }

    // With DC codes 00 (category 0) and 01 (category 1), and AC codes 00
    // (EOB) and 01 (run 0, size 1): +1 is the bit 1, -1 the bit 0.
    void codesValueBits_data()
    {
        QTest::addColumn<int>("predictor");
        QTest::addColumn<int>("dc");
        QTest::addColumn<int>("ac1");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("DC +1") << 0 << 1 << 0 << QByteArray::fromHex("67");  // 01 1 00 111
        QTest::newRow("DC -1") << 0 << -1 << 0 << QByteArray::fromHex("47"); // 01 0 00 111
        QTest::newRow("DC difference +1") << 5 << 6 << 0 << QByteArray::fromHex("67");
        QTest::newRow("AC -1") << 0 << 0 << -1 << QByteArray::fromHex("11"); // 00 01 0 00 1
        QTest::newRow("AC +1") << 0 << 0 << 1 << QByteArray::fromHex("19");  // 00 01 1 00 1
    }
    void codesValueBits()
    {
        QFETCH(int, predictor);
        QFETCH(int, dc);
        QFETCH(int, ac1);
        QFETCH(QByteArray, bytes);
        const jpeg::HuffmanTable dcTable = jpeg::makeHuffmanTable({0, 2}, {0, 1}, 11);
        const jpeg::HuffmanTable acTable = jpeg::makeHuffmanTable({0, 2}, {0x00, 0x01}, 255);
        std::int16_t block[64] = {};
        block[0] = std::int16_t(dc);
        block[1] = std::int16_t(ac1);
        jpeg::ByteBuffer out(512);
        jpeg::BitWriter bits(out);
        jpeg::encodeBlock(bits, block, ac1 != 0 ? 0b10 : 0, predictor, dcTable, acTable);
        bits.flush();
        QCOMPARE(predictor, dc);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size())), bytes);
    }

    // Nothing is written over an existing name (whatever it is) or for an
    // empty name.
    void refusesExistingAndEmptyNames()
    {
        QTemporaryDir dir;
        const QImage picture = jpegtest::testPicture(9, 9);
        JpegEncoder encoder;
        QCOMPARE(encoder.sampleImage(viewOf(picture), 9, 9, 0, 0), 0);

        const QString existing = dir.filePath("existing.jpg");
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner));
        QCOMPARE(encoder.saveFile(QFile::encodeName(existing).toStdString()), 2);
        QCOMPARE(jpegtest::readFile(existing), QByteArray("keep me"));

        QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling.jpg")));
        QCOMPARE(encoder.saveFile(QFile::encodeName(dir.filePath("dangling.jpg")).toStdString()), 2);
        QVERIFY(!QFile::exists(dir.filePath("nowhere")));

        QCOMPARE(encoder.saveFile(""), 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 2);
    }

    // Saving needs sampled data, and writes the tables that data was
    // quantized with even if Quality changed since.
    void saveUsesWhatWasSampled()
    {
        QTemporaryDir dir;
        const QImage picture = jpegtest::testPicture(40, 24);
        const auto save = [&](JpegEncoder &encoder, const QString &name) {
            return encoder.saveFile(QFile::encodeName(dir.filePath(name)).toStdString());
        };
        const auto expectNothingSampled = [&](JpegEncoder &encoder, const QString &name) {
            try {
                save(encoder, name);
                QFAIL("saved without sampled data");
            } catch (const JpegEncoderError &e) {
                QCOMPARE(QString::fromStdString(e.description()), QString("Nothing Sampled"));
            }
            QVERIFY(!QFile::exists(dir.filePath(name)));
        };

        JpegEncoder fresh;
        expectNothingSampled(fresh, "fresh.jpg");
        QCOMPARE(fresh.sampleImage(viewOf(picture), 0, 24, 0, 0), 1);
        expectNothingSampled(fresh, "failed.jpg");

        JpegEncoder relaid;
        QCOMPARE(relaid.sampleImage(viewOf(picture), 40, 24, 0, 0), 0);
        relaid.setSamplingFactors(1, 1, 1, 1, 1, 1);
        expectNothingSampled(relaid, "relaid.jpg");

        JpegEncoder encoder;
        encoder.setQuality(90);
        QCOMPARE(encoder.sampleImage(viewOf(picture), 40, 24, 0, 0), 0);
        const jpeg::QuantTable sampledWith = encoder.quantTable(0);
        encoder.setQuality(10);
        QCOMPARE(save(encoder, "changed.jpg"), 0);
        const QByteArray file = jpegtest::readFile(dir.filePath("changed.jpg"));
        const QByteArray dqt = jpegtest::segments(file)[3].body;
        for (int i = 0; i < 64; ++i)
            QCOMPARE(int(quint8(dqt[1 + i])), int(sampledWith[i]));
        Encoded e;
        encoder.setQuality(90);
        e.tables[0] = encoder.quantTable(0);
        e.tables[1] = encoder.quantTable(1);
        verifyDecodes(file, picture, 3, referencePsnr(picture, {2, 2, 1, 1, 1, 1}, {3}, e));
    }
};

LARKSPEN_TEST_MAIN(TestJpegWriter)
#include "tst_jpegwriter.moc"
