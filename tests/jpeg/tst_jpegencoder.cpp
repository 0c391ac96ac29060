// The encoder's front end: quality and its tables, sampling layouts, reading
// the surface, colour conversion, DCT and quantization.

#include "TestMain.h"

#include "JpegTestSupport.h"
#include "jpeg/Downscale.h"
#include "jpeg/ForwardDct.h"
#include "jpeg/JpegEncoder.h"

#include <cmath>
#include <numbers>
#include <random>

using jpegtest::viewOf;

// Each slot builds its own encoder, so settings from one slot never carry into another.
class TestJpegEncoder : public QObject
{
    Q_OBJECT
private slots:
    // The rows follow a scale of 5000 / quality below 50 and 200 - 2 * quality from 50, so quality
    // 75 scales by 50 and quality 25 by 200.
    void qualityScalesTables_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("zigzag");
        QTest::addColumn<int>("expected");
        // Entry = (scale * base + 50) / 100, rounded with ties to even.
        QTest::newRow("q50 base 16: 16.5 to 16") << 50 << 0 << 0 << 16;
        QTest::newRow("q50 base 11: 11.5 to 12") << 50 << 0 << 1 << 12;
        QTest::newRow("q50 chroma base 17: 17.5 to 18") << 50 << 1 << 0 << 18;
        QTest::newRow("q75 base 12: 6.5 to 6") << 75 << 0 << 2 << 6;
        QTest::newRow("q90 base 16: 3.7 to 4") << 90 << 0 << 0 << 4;
        QTest::newRow("q25 base 10: 20.5 to 20") << 25 << 0 << 5 << 20;
        // 5000 / 16 = 312.5 scales by 312, not 313 (which would give 51).
        QTest::newRow("q16 scale ties to even") << 16 << 0 << 0 << 50;
        QTest::newRow("q100 base 99: 0.5 to 0, raised to 1") << 100 << 0 << 63 << 1;
        // Quality 1 scales by 5000, which pushes every entry past 255, where it is clamped.
        QTest::newRow("q1 clamped to 255") << 1 << 1 << 63 << 255;
    }
    void qualityScalesTables()
    {
        QFETCH(int, quality);
        QFETCH(int, table);
        QFETCH(int, zigzag);
        QFETCH(int, expected);
        JpegEncoder encoder;
        encoder.setQuality(quality);
        QCOMPARE(encoder.quality(), quality);
        // The table is indexed in zigzag order, so index 0 is the DC entry.
        QCOMPARE(int(encoder.quantTable(table)[zigzag]), expected);
    }

    void qualityExtremesAndInvalidValues()
    {
        JpegEncoder encoder;
        // A new encoder starts at quality 75.
        QCOMPARE(encoder.quality(), 75);
        encoder.setQuality(100);
        for (int t = 0; t < 2; ++t)
            for (int i = 0; i < 64; ++i)
                QCOMPARE(int(encoder.quantTable(t)[i]), 1);
        encoder.setQuality(1);
        for (int t = 0; t < 2; ++t)
            for (int i = 0; i < 64; ++i)
                QCOMPARE(int(encoder.quantTable(t)[i]), 255);

        encoder.setQuality(60);
        const jpeg::QuantTable before = encoder.quantTable(0);
        // Qualities outside 1..100 are ignored: both the stored quality and the table must stay as
        // they were at 60.
        for (int bad : {0, 101, -5}) {
            encoder.setQuality(bad);
            QCOMPARE(encoder.quality(), 60);
            QVERIFY(encoder.quantTable(0) == before);
        }
    }

    // The divisors are only defined for entries within the precision's range.
    void divisorsNeedValidEntries_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("precision");
        QTest::addColumn<bool>("valid");
        QTest::newRow("0") << 0 << 8 << false;
        QTest::newRow("255 at 8 bits") << 255 << 8 << true;
        QTest::newRow("256 at 8 bits") << 256 << 8 << false;
        QTest::newRow("256 at 12 bits") << 256 << 12 << true;
    }
    void divisorsNeedValidEntries()
    {
        QFETCH(int, entry);
        QFETCH(int, precision);
        QFETCH(bool, valid);
        jpeg::QuantTable table;
        table.fill(16);
        // Only zigzag entry 10 changes, leaving entry 0 at 16 so the divisor checked below stays
        // the same for every row.
        table[10] = std::uint16_t(entry);
        try {
            const jpeg::DivisorTable d = jpeg::divisorTable(table, precision);
            QVERIFY(valid);
            // Entry 0 of a table of 16s: f0 * f0 / 16 = 1 / 128.
            QCOMPARE(d[0], 1.0f / 128.0f);
        } catch (const JpegEncoderError &e) {
            QVERIFY(!valid);
            // An invalid entry must throw with exactly this text.
            QCOMPARE(QString::fromStdString(e.description()), QString("Bad Quantization Table"));
        }
    }

    void samplingLayouts_data()
    {
        QTest::addColumn<QList<int>>("factors");
        QTest::addColumn<QString>("expected"); // "HxV,..." or the error text
        QTest::addColumn<int>("hmax");
        QTest::addColumn<int>("vmax");
        QTest::newRow("2:2 default") << QList<int>{2, 2, 1, 1, 1, 1} << "2x2,1x1,1x1" << 2 << 2;
        QTest::newRow("all ones") << QList<int>{1, 1, 1, 1, 1, 1} << "1x1,1x1,1x1" << 1 << 1;
        QTest::newRow("largest factor not first") << QList<int>{1, 1, 4, 3, 1, 2} << "1x1,4x3,1x2" << 4 << 3;
        QTest::newRow("grey ignores H1 V1") << QList<int>{2, 2, 0, 0, 0, 0} << "1x1" << 1 << 1;
        QTest::newRow("H1 of 5") << QList<int>{5, 1, 1, 1, 1, 1} << "Invalid Sampling Value" << 0 << 0;
        QTest::newRow("V1 of 0") << QList<int>{1, 0, 1, 1, 1, 1} << "Invalid Sampling Value" << 0 << 0;
        QTest::newRow("grey with H1 of 0") << QList<int>{0, 1, 0, 0, 0, 0} << "Invalid Sampling Value" << 0 << 0;
        QTest::newRow("one chroma factor 0") << QList<int>{1, 1, 1, 1, 0, 1} << "Invalid Sampling Value" << 0 << 0;
        QTest::newRow("chroma factor 5") << QList<int>{1, 1, 1, 1, 1, 5} << "Invalid Sampling Value" << 0 << 0;
    }
    void samplingLayouts()
    {
        QFETCH(QList<int>, factors);
        QFETCH(QString, expected);
        QFETCH(int, hmax);
        QFETCH(int, vmax);
        JpegEncoder encoder;
        encoder.setSamplingFactors(3, 1, 1, 1, 1, 1); // a layout to keep on error
        // Renders the current components as "HxV" strings joined by commas, for comparison with
        // the expected layout or with the 3x1 layout kept on error.
        const auto layout = [&] {
            QStringList parts;
            for (const JpegEncoder::Component &c : encoder.components())
                parts << QString("%1x%2").arg(c.h).arg(c.v);
            return parts.join(',');
        };
        try {
            encoder.setSamplingFactors(factors[0], factors[1], factors[2], factors[3], factors[4], factors[5]);
        } catch (const JpegEncoderError &e) {
            // Every rejected factor set uses error number 1, and the earlier 3x1 layout must
            // survive.
            QCOMPARE(e.number(), 1);
            QCOMPARE(QString::fromStdString(e.description()), expected);
            QCOMPARE(layout(), QString("3x1,1x1,1x1"));
            return;
        }
        QCOMPARE(layout(), expected);
        QCOMPARE(encoder.maxH(), hmax);
        QCOMPARE(encoder.maxV(), vmax);
        // The first component uses quantization table 0 and every other component table 1.
        for (std::size_t i = 0; i < encoder.components().size(); ++i)
            QCOMPARE(encoder.components()[i].quantTable, i == 0 ? 0 : 1);
    }

    // Each component's size is ceil(size * factor / maximum factor), padded up to a multiple of 8:
    // for 33x20 at 4:2 with Cr at 2:1, Cr gets ceil(33 * 2 / 4) = 17 by ceil(20 / 2) = 10, padded
    // to 24x16.
    void planeSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<int>>("factors");
        QTest::addColumn<QString>("planes"); // per component: width x height / padded
        QTest::newRow("17x9 at 2:2") << QSize(17, 9) << QList<int>{2, 2, 1, 1, 1, 1}
                                     << "17x9/24x16 9x5/16x8 9x5/16x8";
        QTest::newRow("17x9 all ones") << QSize(17, 9) << QList<int>{1, 1, 1, 1, 1, 1}
                                       << "17x9/24x16 17x9/24x16 17x9/24x16";
        QTest::newRow("33x20 mixed factors") << QSize(33, 20) << QList<int>{4, 2, 1, 1, 2, 1}
                                             << "33x20/40x24 9x10/16x16 17x10/24x16";
        QTest::newRow("1x1 grey") << QSize(1, 1) << QList<int>{1, 1, 0, 0, 0, 0} << "1x1/8x8";
    }
    void planeSizes()
    {
        QFETCH(QSize, size);
        QFETCH(QList<int>, factors);
        QFETCH(QString, planes);
        JpegEncoder encoder;
        encoder.setSamplingFactors(factors[0], factors[1], factors[2], factors[3], factors[4], factors[5]);
        const QImage picture = jpegtest::testPicture(size.width(), size.height());
        // sampleImage returns 0 on success; rejectsUnusableSizes shows 1 for a size it refuses.
        QCOMPARE(encoder.sampleImage(viewOf(picture), size.width(), size.height(), 0, 0), 0);
        QCOMPARE(encoder.precision(), 8);
        QCOMPARE(encoder.width(), size.width());
        QCOMPARE(encoder.height(), size.height());
        QStringList parts;
        int id = 1;
        for (const JpegEncoder::Component &c : encoder.components()) {
            QCOMPARE(c.id, id++);
            // Coefficient storage holds exactly one value per sample of the padded plane.
            QCOMPARE(c.coefficients.size(), std::size_t(c.paddedWidth) * c.paddedHeight);
            parts << QString("%1x%2/%3x%4").arg(c.width).arg(c.height).arg(c.paddedWidth).arg(c.paddedHeight);
        }
        QCOMPARE(parts.join(' '), planes);
    }

    // One pixel fills its whole padded block, so each component has one
    // block with only a DC value. At quality 100 (all entries 1) the DC is
    // 8 times the converted sample: Y = -3.8, Cb = -41.874, Cr = 54.0655.
    void onePixelFillsItsBlock_data()
    {
        QTest::addColumn<QList<int>>("factors");
        QTest::newRow("all ones") << QList<int>{1, 1, 1, 1, 1, 1};
        QTest::newRow("2:2") << QList<int>{2, 2, 1, 1, 1, 1};
    }
    // In both layouts the single pixel stays within one padded block per component, so the same
    // three DC values are expected; the Y value comes from 0.299 * 200 + 0.587 * 100 + 0.114 * 50
    // - 128 = -3.8, times 8 gives -30.4, stored as -30.
    void onePixelFillsItsBlock()
    {
        QFETCH(QList<int>, factors);
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.setPixel(0, 0, qRgb(200, 100, 50));
        JpegEncoder encoder;
        encoder.setQuality(100);
        encoder.setSamplingFactors(factors[0], factors[1], factors[2], factors[3], factors[4], factors[5]);
        QCOMPARE(encoder.sampleImage(viewOf(pixel), 1, 1, 0, 0), 0);
        const int expectedDc[3] = {-30, -335, 433};
        QCOMPARE(encoder.components().size(), std::size_t(3));
        for (int i = 0; i < 3; ++i) {
            // nonZero's size serves as the block count here and in readsSourceRectangle, where
            // block(i) is read for each index below it.
            QCOMPARE(encoder.components()[i].nonZero.size(), std::size_t(1));
            const auto coef = encoder.components()[i].block(0);
            QCOMPARE(int(coef[0]), expectedDc[i]);
            for (int k = 1; k < 64; ++k)
                QCOMPARE(int(coef[k]), 0);
        }
    }

    // The transform against the DCT's definition: output (u, v), stored at
    // [v * 8 + u], is the true coefficient times 8 * s_u * s_v.
    void forwardDctMatchesDefinition()
    {
        // The fixed seed makes the random block the same on every run.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> sample(-128.0f, 127.0f);
        float block[64], input[64];
        for (float &s : input)
            s = sample(rng);
        std::copy(std::begin(input), std::end(input), block);
        jpeg::forwardDct(block);

        const double pi = std::numbers::pi;
        for (int u = 0; u < 8; ++u) {
            for (int v = 0; v < 8; ++v) {
                double sum = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        sum += input[y * 8 + x] * std::cos((2 * y + 1) * u * pi / 16) * std::cos((2 * x + 1) * v * pi / 16);
                // cu and cv are the DCT's normalisation, 1 / sqrt(2) for index 0 and 1 otherwise;
                // su and sv are the extra scale factors the transform leaves in its output, and
                // 0.02 allows for float rounding.
                const double cu = u ? 1 : 1 / std::numbers::sqrt2, cv = v ? 1 : 1 / std::numbers::sqrt2;
                const double su = u ? std::numbers::sqrt2 * std::cos(u * pi / 16) : 1;
                const double sv = v ? std::numbers::sqrt2 * std::cos(v * pi / 16) : 1;
                const double expected = 0.25 * cu * cv * sum * 8 * su * sv;
                QVERIFY2(std::abs(block[v * 8 + u] - expected) < 0.02,
                         qPrintable(QString("(%1,%2): %3 vs %4").arg(u).arg(v).arg(block[v * 8 + u]).arg(expected)));
            }
        }
    }

    // The rectangle of the surface is what gets coded, whichever pixel format
    // hands it over; parts outside the surface read as black.
    void readsSourceRectangle()
    {
        const QImage surface = jpegtest::testPicture(40, 30);
        const auto coefficientsOf = [](const QImage &image, QRect rect) {
            JpegEncoder encoder;
            encoder.setSamplingFactors(2, 1, 1, 1, 1, 1);
            if (encoder.sampleImage(viewOf(image), rect.width(), rect.height(), rect.x(), rect.y()) != 0)
                return std::vector<std::int16_t>();
            std::vector<std::int16_t> all;
            for (const JpegEncoder::Component &c : encoder.components()) {
                for (std::size_t i = 0; i < c.nonZero.size(); ++i) {
                    const auto block = c.block(i);
                    all.insert(all.end(), block.begin(), block.end());
                }
            }
            return all;
        };
        const QRect rect(5, 3, 21, 13);
        // The reference is a copy holding only the rectangle, coded from its own origin.
        const std::vector<std::int16_t> cropped = coefficientsOf(surface.copy(rect), QRect(0, 0, 21, 13));
        QVERIFY(!cropped.empty());
        QVERIFY(coefficientsOf(surface, rect) == cropped);
        QVERIFY(coefficientsOf(surface.convertToFormat(QImage::Format_RGB888), rect) == cropped);

        // QImage::copy fills what lies outside with black, too.
        const QRect outside(-4, 20, 21, 13);
        QImage blackened = surface.copy(outside);
        QCOMPARE(blackened.pixel(0, 0), qRgb(0, 0, 0));
        QVERIFY(coefficientsOf(surface, outside) == coefficientsOf(blackened, QRect(0, 0, 21, 13)));
    }

    // Each reduced pixel is the mean of the source area a decoder spreads it
    // over again: pixel x of a component with factor h covers source
    // [x * hmax / h, (x + 1) * hmax / h). A source pixel cut by a border counts
    // in both targets with its share; at the edge only what exists counts.
    void areaDownscaleAverages()
    {
        // Each channel of the three pixels is 0, 90 and 180; with a factor of 2 against a maximum
        // of 3, pixel 0 covers source [0, 1.5) and gets (0 + 90 * 0.5) / 1.5 = 30, and pixel 1
        // covers [1.5, 3) and gets (90 * 0.5 + 180) / 1.5 = 150.
        const unsigned char row[9] = {0, 0, 0, 90, 90, 90, 180, 180, 180};
        const RgbImageView source{3, 1, 9, row, RgbPixelFormat::Rgb888};
        QCOMPARE(jpeg::areaDownscale(source, 2, 3, 1, 1), (std::vector<unsigned char>{30, 30, 30, 150, 150, 150}));
        // Half width: pairs, and the odd last pixel alone (not stretched over).
        QCOMPARE(jpeg::areaDownscale(source, 1, 2, 1, 1), (std::vector<unsigned char>{45, 45, 45, 180, 180, 180}));

        // 4 x 2 to 2 x 1 in 32-bit pixels: plain 2 x 2 means, channels kept apart.
        const quint32 pixels[8] = {0x000000, 0x102030, 0x0A0B0C, 0x0A0B0C,
                                   0x204060, 0x306090, 0x0A0B0C, 0x0A0B0C};
        const RgbImageView wide{4, 2, 16, reinterpret_cast<const unsigned char *>(pixels), RgbPixelFormat::Xrgb32};
        // The first target averages the four pixels 0x000000, 0x102030, 0x204060 and 0x306090 per
        // channel: red (0 + 16 + 32 + 48) / 4 = 24, green 48, blue 72.
        QCOMPARE(jpeg::areaDownscale(wide, 1, 2, 1, 2), (std::vector<unsigned char>{24, 48, 72, 10, 11, 12}));
    }

    // A frame header holds sizes 1..65535; anything else cannot be coded.
    void rejectsUnusableSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("zero width") << QSize(0, 5);
        QTest::newRow("negative height") << QSize(5, -1);
        QTest::newRow("wider than 65535") << QSize(65536, 1);
    }
    void rejectsUnusableSizes()
    {
        QFETCH(QSize, size);
        const QImage surface = jpegtest::testPicture(8, 8);
        JpegEncoder encoder;
        // Sizes are refused with 1 before the 8x8 surface is read, even for a width far beyond it.
        QCOMPARE(encoder.sampleImage(viewOf(surface), size.width(), size.height(), 0, 0), 1);
    }

    // A COM segment's length field is at most 65535 and counts its own two bytes, which leaves
    // 65533 bytes of comment.
    void commentLength()
    {
        JpegEncoder encoder;
        QCOMPARE(QString::fromStdString(encoder.comment()), QString());
        const std::string longest(65533, 'c');
        encoder.setComment(longest);
        QVERIFY(encoder.comment() == longest);
        try {
            encoder.setComment(std::string(65534, 'd'));
            QFAIL("a comment of 65534 characters was taken");
        } catch (const JpegEncoderError &e) {
            QCOMPARE(e.number(), 1);
            QCOMPARE(QString::fromStdString(e.description()), QString("Illegal Comment Length"));
        }
        // A refused comment leaves the previous one in place.
        QVERIFY(encoder.comment() == longest);
    }
};

LARKSPEN_TEST_MAIN(TestJpegEncoder)
#include "tst_jpegencoder.moc"
