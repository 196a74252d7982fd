/*
 * Wraps libsodium and OpenSSL in functions on strings, which carry raw bytes as well as text. The
 * password functions share one running mean: each real hash or verification feeds it through a
 * Timed object, and burnPasswordCheck() sleeps for that long. A library failure while hashing or
 * making a MAC is thrown, while a wrong password or undecodable text is a plain false.
 */
#include "auth/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace koravel::crypto {

void init()
{
    // A repeated call returns 1, which is no failure; only a negative result is.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string randomBytes(size_t count)
{
    std::string out(count, '\0');
    randombytes_buf(out.data(), count);
    return out;
}

std::string randomHex(size_t byteCount)
{
    std::string raw = randomBytes(byteCount);
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(byteCount * 2);
    // Read as unsigned, so both indexes stay within 0 to 15: byte 0xAF gives 10 and 15, "af". A
    // signed char could index before the table.
    for (unsigned char c : raw) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string randomToken() { return base64UrlEncode(randomBytes(32)); }

std::string sha256Hex(std::string_view data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string hmacSha256(std::string_view key, std::string_view data)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &len)) {
        throw std::runtime_error("HMAC failed");
    }
    return std::string(reinterpret_cast<const char*>(mac), len);
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    // Only a difference in length returns early; for equal lengths the time does not tell where
    // the first difference lies.
    if (a.size() != b.size()) return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string base64UrlEncode(std::string_view data)
{
    // This length counts the closing zero byte: 32 bytes of data need 44 here, and the resize
    // below cuts the string to 43.
    std::string out(sodium_base64_ENCODED_LEN(data.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

bool base64UrlDecode(std::string_view text, std::string& out)
{
    // Decoded data is never longer than its text, so this is room enough; 43 characters give 32
    // bytes.
    out.assign(text.size(), '\0');
    size_t len = 0;
    // With no end pointer passed, libsodium fails when characters are left unread, so trailing
    // junk is refused. After a failure `out` holds nothing usable.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &len, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
        return false;
    }
    out.resize(len);
    return true;
}

namespace {

using Micros = std::chrono::microseconds;

// A running mean of how long the real argon2id computations of this process take (0: none yet).
std::atomic<std::int64_t> _typicalMicros{0};

class Timed {
public:
    Timed() : _start(std::chrono::steady_clock::now()) { }
    ~Timed()
    {
        const std::int64_t took = std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - _start).count();
        std::int64_t old = _typicalMicros.load();
        // A failed exchange reloads `old` and the mean is worked out afresh, so no parallel
        // measurement is lost. The first one is taken whole, later ones weigh an eighth: 80000
        // followed by 120000 gives (560000 + 120000) / 8 = 85000.
        while (!_typicalMicros.compare_exchange_weak(old, old == 0 ? took : (old * 7 + took) / 8)) { }
    }

private:
    std::chrono::steady_clock::time_point _start;
};

}  // namespace

std::string hashPassword(std::string_view password)
{
    const Timed timed;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw std::runtime_error("password hashing ran out of memory");
    }
    return out;
}

bool verifyPassword(const std::string& hash, std::string_view password)
{
    const Timed timed;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void burnPasswordCheck(std::string_view password)
{
    // The answer must take as long as a real check, but a flood of made-up e-mails must not cost
    // 64 MiB and a core each: wait as long as the real checks take. Only before any real check has
    // been timed is one computed, to learn its time.
    const std::int64_t typical = _typicalMicros.load();
    if (typical == 0) {
        static std::once_flag once;
        static std::string dummy;
        // Callers arriving together wait for one dummy hash. If hashing throws, the flag stays
        // unset and the next caller tries again.
        std::call_once(once, [] { dummy = hashPassword(randomHex(16)); });
        (void)verifyPassword(dummy, password);
        return;
    }
    // Holds the calling thread for the whole time, though without using a core.
    std::this_thread::sleep_for(Micros(typical));
}

}  // namespace koravel::crypto
