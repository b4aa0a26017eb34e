#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <random>
#include <string>
#include <vector>

#include "core/dsi/sha1.h"
#include "core/tests/aes_hex.h"

namespace Tessarin {
namespace sha1_test {
namespace {

using testing::Hex;

std::vector<u8> Digest(const u8* data, u32 length, u32 piece) {
    Sha1Context ctx;
    Sha1Init(&ctx);
    for (u32 at = 0; at < length; at += piece) Sha1Update(&ctx, data + at, std::min(piece, length - at));
    std::vector<u8> out(kSha1DigestSize);
    Sha1Final(out.data(), &ctx);
    return out;
}

TEST(Sha1, StandardExamples) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        // 56 bytes: the length no longer fits the first final block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        const u8* p = reinterpret_cast<const u8*>(c.message.data());
        EXPECT_EQ(Digest(p, u32(c.message.size()), 1u << 30), Hex(c.digest)) << c.message.size();
        EXPECT_EQ(Digest(p, u32(c.message.size()), 7), Hex(c.digest)) << c.message.size();
    }
}

TEST(Sha1, AgreesWithTheHostLibraryAcrossBlockBoundaries) {
    std::mt19937 rng(1234);
    std::vector<u8> data(600);
    for (u8& b : data) b = u8(rng());
    for (u32 length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 311u, 600u}) {
        for (u32 piece : {1u, 13u, 64u, 600u}) {
            u8 host[SHA_DIGEST_LENGTH];
            SHA1(data.data(), length, host);
            EXPECT_EQ(Digest(data.data(), length, piece), std::vector<u8>(host, host + 20)) << length << "/" << piece;
        }
    }
}

TEST(Sha1, FinalWipesTheContext) {
    Sha1Context ctx;
    Sha1Init(&ctx);
    Sha1Update(&ctx, reinterpret_cast<const u8*>("abc"), 3);
    u8 digest[20];
    Sha1Final(digest, &ctx);
    const Sha1Context zero = {};
    EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0);
}

} // namespace
} // namespace sha1_test
} // namespace Tessarin
