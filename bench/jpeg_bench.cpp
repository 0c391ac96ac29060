// Encodes a 12-megapixel photographic RGB picture at quality 90 with all
// sampling factors 1, and the same pixels with libjpeg-turbo's cjpeg
// (-optimize -dct float) for comparison: once at cjpeg's own quality 90, once
// with our quantization tables (-qtables), the like-for-like comparison.
// Prints wall and processor times, sizes and PSNRs; the first encode of the
// process is timed on its own and held against the median of the later ones
// (a best-of-five would flatter them on a busy machine), with the page faults
// of each: what a fresh process pays that a later encode does not.

#include "jpeg/QuantTables.h"
#include "jpeg/JpegEncoder.h"

#include <jpeglib.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

// posix_spawnp in runCjpeg takes an environment array, and this hands cjpeg the bench's own
// environment.
extern char **environ;

namespace {

namespace fs = std::filesystem;

// 4000 × 3000 gives 12,000,000 pixels, so the RGB source is 36,000,000 bytes.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
// Our encoder runs kRuns + 1 times (one first encode and five later ones); the default cjpeg runs
// kRuns times.
constexpr int kRuns = 5;

// Smooth random field: a lattice of random values, interpolated with a
// smooth step between lattice points.
class ValueNoise
{
public:
    // The lattice has kWidth / cell + 2 columns so that at() can always read ix + 1; for cell 512,
    // 4000 / 512 = 7 gives 9 columns, and the largest ix is 3999 / 512 = 7, so it reads column 8.
    // Each noise layer draws its values from the shared rng in construction order, so the picture
    // depends on that order.
    ValueNoise(int cell, std::mt19937 &rng) : m_cell(cell), m_w(kWidth / cell + 2), m_h(kHeight / cell + 2)
    {
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        m_lattice.resize(std::size_t(m_w) * m_h);
        for (float &v : m_lattice)
            v = d(rng);
    }
    // Blends the four lattice values around (x / cell, y / cell) with smoothed weights, so the
    // result stays within [-1, 1]. For example, with cell 4 and x = 6, fx = 1.5, ix = 1 and tx =
    // smooth(0.5) = 0.5.
    float at(int x, int y) const
    {
        const float fx = float(x) / m_cell, fy = float(y) / m_cell;
        const int ix = int(fx), iy = int(fy);
        const float tx = smooth(fx - ix), ty = smooth(fy - iy);
        const float *r0 = &m_lattice[std::size_t(iy) * m_w + ix];
        const float *r1 = r0 + m_w;
        const float top = r0[0] + (r0[1] - r0[0]) * tx;
        const float bottom = r1[0] + (r1[1] - r1[0]) * tx;
        return top + (bottom - top) * ty;
    }

private:
    // 3t² − 2t³ runs from 0 at t = 0 to 1 at t = 1 with zero slope at both ends, so no crease
    // shows along the lattice lines.
    static float smooth(float t) { return t * t * (3 - 2 * t); }
    int m_cell, m_w, m_h;
    std::vector<float> m_lattice;
};

// A picture with the make-up of a photograph: large smooth areas and
// gradients, texture at every scale falling off with frequency, objects with
// hard edges, and a little sensor grain.
std::vector<unsigned char> makePhotograph()
{
    // A fixed seed gives the same picture on every run, so sizes and PSNRs can be compared between
    // runs.
    std::mt19937 rng(20240611);
    std::vector<ValueNoise> luma, chromaA, chromaB;
    std::vector<float> amp;
    // There are eight octaves with luma cells 512 down to 4 and chroma cells twice as large (1024
    // down to 8). The amplitude falls from 70 to 70 × 0.62⁷ ≈ 2.5.
    for (int cell = 512, i = 0; cell >= 4; cell /= 2, ++i) {
        luma.emplace_back(cell, rng);
        chromaA.emplace_back(cell * 2, rng);
        chromaB.emplace_back(cell * 2, rng);
        amp.push_back(70.0f * std::pow(0.62f, float(i)));
    }
    struct Disk { float x, y, r, l, a, b; };
    std::vector<Disk> disks;
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    // There are sixty disks, with radius 30 to 430 pixels, a luma offset in ±80 and chroma offsets
    // in ±30.
    for (int i = 0; i < 60; ++i)
        disks.push_back({u(rng) * kWidth, u(rng) * kHeight, 30 + u(rng) * 400, u(rng) * 160 - 80,
                         u(rng) * 60 - 30, u(rng) * 60 - 30});
    std::normal_distribution<float> grain(0.0f, 3.0f);

    std::vector<unsigned char> rgb(std::size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // A vertical gradient sets the base luma, from 108 at the top row to nearly 148 at the
            // bottom.
            float l = 128 + 40.0f * (float(y) / kHeight - 0.5f), a = 0, b = 0;
            for (std::size_t o = 0; o < luma.size(); ++o) {
                l += amp[o] * luma[o].at(x, y);
                // Only the four coarsest octaves (cells 1024 to 128) add colour, so chroma changes
                // slowly, while luma gets all eight.
                if (o < 4) {
                    a += 0.5f * amp[o] * chromaA[o].at(x, y);
                    b += 0.5f * amp[o] * chromaB[o].at(x, y);
                }
            }
            // Every pixel is tested against all 60 disks. Inside a disk, the luma offset is shaded
            // down to 0.6 of its value at the rim, while the chroma offsets stay flat, giving hard
            // edges.
            for (const Disk &d : disks) {
                const float dx = x - d.x, dy = y - d.y;
                if (dx * dx + dy * dy < d.r * d.r) {
                    const float shade = 1.0f - 0.4f * std::sqrt(dx * dx + dy * dy) / d.r;
                    l += d.l * shade;
                    a += d.a;
                    b += d.b;
                }
            }
            // Grain is drawn per pixel in raster order from the same rng, with a standard
            // deviation of 3.
            l += grain(rng);
            // These are close to the JFIF YCbCr-to-RGB coefficients, with a acting as the Cb
            // offset and b as the Cr offset.
            const float rgbf[3] = {l + 1.4f * b, l - 0.34f * a - 0.71f * b, l + 1.77f * a};
            // Pixels are interleaved RGB in rows of kWidth × 3 bytes; each channel is rounded and
            // clamped to 0..255.
            unsigned char *p = &rgb[(std::size_t(y) * kWidth + x) * 3];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>(std::clamp(std::lround(rgbf[c]), 0L, 255L));
        }
    }
    return rgb;
}

// mgr must stay the first member, because libjpeg keeps only a jpeg_error_mgr pointer, and onError
// casts it back to DecodeError to reach jump.
struct DecodeError
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// This replaces libjpeg's error_exit, which would otherwise end the process, and jumps back to the
// setjmp in decode.
void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<DecodeError *>(info->err)->jump, 1);
}

// Decodes to RGB; empty on failure.
std::vector<unsigned char> decode(const fs::path &file, int &width, int &height)
{
    // The whole file is read into memory for jpeg_mem_src; a missing file gives no bytes, which
    // libjpeg reports as an error.
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> pixels;
    jpeg_decompress_struct info;
    DecodeError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onError;
    // setjmp returns nonzero only when onError jumps back; the decompressor is then destroyed and
    // an empty vector is returned.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Requesting RGB output makes the decoded bytes line up one for one with the source buffer for
    // psnr.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = int(info.output_width);
    height = int(info.output_height);
    pixels.resize(std::size_t(width) * height * 3);
    // Each call writes one scanline straight into its own row of pixels.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &pixels[std::size_t(info.output_scanline) * width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

// The error is taken over every byte of all three channels. A size mismatch or empty input gives
// 0, and identical data gives 99 in place of infinity. For example, an MSE of 1 gives 10 ·
// log10(65025) ≈ 48.13 dB.
double psnr(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A failed decode or a wrong size yields 0, so a PSNR of 0 in the output marks a file that could
// not be compared.
double psnrOf(const fs::path &file, const std::vector<unsigned char> &source)
{
    int w = 0, h = 0;
    const std::vector<unsigned char> decoded = decode(file, w, h);
    if (w != kWidth || h != kHeight)
        return 0;
    return psnr(decoded, source);
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double milliseconds(const timeval &t)
{
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}

// This counts pages the process touched without reading from disk; it is the cost of fresh memory
// that a first encode pays.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// v is taken by value and sorted. With the five later runs it returns the third smallest; for an
// even count it returns the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return milliseconds(u.ru_utime) + milliseconds(u.ru_stime);
}

// wall starts at 1e300 so the first keepBest always sticks; cpu belongs to the run with the best
// wall, not to the run with the least processor time.
struct Timing
{
    double wall = 1e300;
    double cpu = 0;
    void keepBest(double w, double c)
    {
        if (w < wall) {
            wall = w;
            cpu = c;
        }
    }
};

// Runs cjpeg; `cpu` gets the processor time of its process.
bool runCjpeg(std::vector<std::string> args, double &cpu)
{
    // The pointers point into args, which is taken by value, so they stay valid until the spawn
    // returns.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for cjpeg; if it cannot start, false is returned without waiting.
    if (posix_spawnp(&pid, "cjpeg", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child only, so cpu is cjpeg's own time, not a total over
    // all children.
    wait4(pid, &status, 0, &usage);
    cpu = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The tables in the form cjpeg -qtables reads: natural (row) order.
void writeQuantTables(const fs::path &file, const JpegEncoder &encoder)
{
    // Two tables are written, t = 0 and t = 1. quantTable gives zigzag order, and kNaturalOfZigzag
    // moves each entry to its row position, eight numbers per line with a blank line between the
    // tables.
    std::ofstream out(file);
    for (int t = 0; t < 2; ++t) {
        std::array<unsigned, 64> natural{};
        for (int i = 0; i < 64; ++i)
            natural[jpeg::kNaturalOfZigzag[i]] = encoder.quantTable(t)[i];
        for (int i = 0; i < 64; ++i)
            out << natural[i] << ((i % 8 == 7) ? '\n' : ' ');
        out << '\n';
    }
}

} // namespace

int main()
{
    // The process id in the folder name keeps concurrent runs of the bench apart.
    const fs::path dir = fs::temp_directory_path() / ("larkspen-jpeg-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path ppm = dir / "source.ppm", ours = dir / "ours.jpg", theirs = dir / "cjpeg.jpg",
                   same = dir / "cjpeg-same-tables.jpg", tables = dir / "tables.txt";

    const std::vector<unsigned char> source = makePhotograph();
    {
        // This scope closes the stream, so the binary P6 file is complete on disk before cjpeg
        // reads it.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << kWidth << ' ' << kHeight << "\n255\n";
        out.write(reinterpret_cast<const char *>(source.data()), std::streamsize(source.size()));
    }

    const RgbImageView view{kWidth, kHeight, kWidth * 3, source.data(), RgbPixelFormat::Rgb888};
    Timing first, later;
    std::vector<double> laterWalls;
    std::vector<double> laterFaults;
    long firstFaults = 0;
    // run goes from 0 to kRuns inclusive: run 0 is the first encode of the process and runs 1 to 5
    // are the later ones.
    for (int run = 0; run <= kRuns; ++run) {
        fs::remove(ours);
        const long faultsStart = minorFaults();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuMs();
        // A new encoder is built inside the timed span each run, so setup cost and its page faults
        // are included.
        JpegEncoder encoder;
        encoder.setQuality(90);
        // All factors set to 1 means no chroma subsampling, matching cjpeg's -sample 1x1.
        encoder.setSamplingFactors(1, 1, 1, 1, 1, 1);
        if (encoder.sampleImage(view, kWidth, kHeight, 0, 0) != 0 || encoder.saveFile(ours.string()) != 0) {
            std::cerr << "jpeg bench: our encoder failed\n";
            return 1;
        }
        const double wall = millisecondsSince(start);
        (run == 0 ? first : later).keepBest(wall, cpuMs() - cpuStart);
        if (run == 0) {
            firstFaults = minorFaults() - faultsStart;
            // The tables are written after wall and the fault count are taken, so writing them is
            // not timed.
            writeQuantTables(tables, encoder);
        } else {
            laterWalls.push_back(wall);
            laterFaults.push_back(double(minorFaults() - faultsStart));
        }
    }
    const std::string sampling = "1x1", ppmName = ppm.string();
    Timing cjpeg;
    for (int run = 0; run < kRuns; ++run) {
        fs::remove(theirs);
        const auto start = std::chrono::steady_clock::now();
        double cpu = 0;
        // cjpeg's wall time includes starting its process and parsing the PPM, while our encoder
        // reads the pixels from memory; both times include writing the JPEG file.
        if (!runCjpeg({"cjpeg", "-quality", "90", "-sample", sampling, "-optimize", "-dct", "float", "-outfile",
                       theirs.string(), ppmName},
                      cpu)) {
            std::cerr << "jpeg bench: cjpeg did not run (libjpeg-turbo-progs installed?)\n";
            fs::remove_all(dir);
            return 1;
        }
        cjpeg.keepBest(millisecondsSince(start), cpu);
    }
    double ignored = 0;
    // With -qslots 0,1,1, Y uses the first written table and Cb and Cr the second. This runs once,
    // for size and PSNR only.
    if (!runCjpeg({"cjpeg", "-qtables", tables.string(), "-qslots", "0,1,1", "-sample", sampling, "-optimize",
                   "-dct", "float", "-outfile", same.string(), ppmName},
                  ignored)) {
        std::cerr << "jpeg bench: cjpeg -qtables failed\n";
        fs::remove_all(dir);
        return 1;
    }

    // Sizes are read before remove_all deletes the folder.
    const double oursBytes = double(fs::file_size(ours)), cjpegBytes = double(fs::file_size(theirs)),
                 sameBytes = double(fs::file_size(same));
    const double oursPsnr = psnrOf(ours, source), cjpegPsnr = psnrOf(theirs, source), samePsnr = psnrOf(same, source);
    fs::remove_all(dir);

    // ours_ms is the best of the later runs, while ours_later_median_ms below is their median.
    std::printf("ours_ms: %.1f ms\n", later.wall);
    std::printf("ours_cpu_ms: %.1f ms\n", later.cpu);
    std::printf("ours_first_ms: %.1f ms\n", first.wall);
    std::printf("ours_first_cpu_ms: %.1f ms\n", first.cpu);
    std::printf("ours_later_median_ms: %.1f ms\n", median(laterWalls));
    std::printf("first_vs_later_ratio: %.3f x\n", first.wall / median(laterWalls));
    std::printf("first_page_faults: %ld faults\n", firstFaults);
    std::printf("later_page_faults: %.0f faults\n", median(laterFaults));
    std::printf("cjpeg_ms: %.1f ms\n", cjpeg.wall);
    std::printf("cjpeg_cpu_ms: %.1f ms\n", cjpeg.cpu);
    // A ratio below 1 means our encoder is faster, or our file smaller, than cjpeg's.
    std::printf("time_ratio: %.3f x\n", later.wall / cjpeg.wall);
    std::printf("first_time_ratio: %.3f x\n", first.wall / cjpeg.wall);
    std::printf("cpu_ratio: %.3f x\n", later.cpu / cjpeg.cpu);
    std::printf("ours_bytes: %.0f bytes\n", oursBytes);
    std::printf("cjpeg_bytes: %.0f bytes\n", cjpegBytes);
    std::printf("size_ratio: %.4f x\n", oursBytes / cjpegBytes);
    std::printf("ours_psnr_db: %.3f dB\n", oursPsnr);
    std::printf("cjpeg_psnr_db: %.3f dB\n", cjpegPsnr);
    // A positive delta means our decoded picture is closer to the source.
    std::printf("psnr_delta_db: %.3f dB\n", oursPsnr - cjpegPsnr);
    std::printf("cjpeg_same_tables_bytes: %.0f bytes\n", sameBytes);
    std::printf("size_ratio_same_tables: %.4f x\n", oursBytes / sameBytes);
    std::printf("cjpeg_same_tables_psnr_db: %.3f dB\n", samePsnr);
    std::printf("psnr_delta_same_tables_db: %.3f dB\n", oursPsnr - samePsnr);
    return 0;
}
