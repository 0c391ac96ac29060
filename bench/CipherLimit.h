#pragma once

// What the page cipher alone allows on this machine: AES-256-CBC and
// HMAC-SHA512 over pages of a given size, through the same libcrypto calls
// the engine makes.

#include <QByteArray>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace CipherLimit {

// Processor time of this process so far.
inline qint64 cpuNs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (qint64(u.ru_utime.tv_sec) + qint64(u.ru_stime.tv_sec)) * 1000000000
           + (qint64(u.ru_utime.tv_usec) + qint64(u.ru_stime.tv_usec)) * 1000;
}

// MB/s of processor time of the page cipher, the best of three runs over
// 96 MB of pages (a shared machine only ever makes it slower, and its
// processor time is what the load does not change): each page's data (less
// the 80 bytes the cipher reserves) is encrypted with its own IV and then
// authenticated with its IV and page number, as SQLCipher does; or the
// reverse for reading.
inline double mbPerSecond(bool encrypting, int pageSize)
{
    const int data = pageSize - 80;
    const int pages = 96 * 1024 * 1024 / pageSize;
    unsigned char key[32], hmacKey[64], iv[16];
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<unsigned char>(i * 7);
    for (int i = 0; i < 64; ++i)
        hmacKey[i] = static_cast<unsigned char>(i * 13);
    QByteArray in(pageSize, 'x');
    QByteArray out(pageSize + 32, '\0');
    auto *from = reinterpret_cast<unsigned char *>(in.data());
    auto *to = reinterpret_cast<unsigned char *>(out.data());
    unsigned char mac[64];
    unsigned int macLength = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    qint64 best = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 3; ++run) {
        const qint64 start = cpuNs();
        for (int page = 0; page < pages; ++page) {
            std::memset(iv, 0, sizeof iv);
            std::memcpy(iv, &page, sizeof page);
            int n = 0;
            if (!encrypting) // a page is checked before it is decrypted
                HMAC(EVP_sha512(), hmacKey, 64, from, size_t(data + 16 + 4), mac, &macLength);
            EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv, encrypting ? 1 : 0);
            EVP_CIPHER_CTX_set_padding(ctx, 0);
            EVP_CipherUpdate(ctx, to, &n, from, data - data % 16);
            if (encrypting)
                HMAC(EVP_sha512(), hmacKey, 64, to, size_t(data + 16 + 4), mac, &macLength);
        }
        best = std::min(best, cpuNs() - start);
    }
    EVP_CIPHER_CTX_free(ctx);
    return double(qint64(pages) * pageSize) / 1e6 / (double(best) / 1e9);
}

} // namespace CipherLimit
