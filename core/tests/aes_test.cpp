#include <gtest/gtest.h>

#include <vector>

#include "core/dsi/aes.h"
#include "core/tests/aes_hex.h"

namespace Tessarin {
namespace aes_test {
namespace {

using testing::Hex;

const std::vector<u8> kKey = Hex("2b7e151628aed2a6abf7158809cf4f3c");
// The four plaintext blocks of the AES-128 examples in NIST SP 800-38A.
const std::vector<u8> kPlain = Hex("6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
                                   "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");

AesContext Context(const std::vector<u8>& key, const std::vector<u8>& iv = std::vector<u8>(16)) {
    AesContext ctx;
    AesInitWithIv(&ctx, key.data(), iv.data());
    return ctx;
}

TEST(Aes, KeyExpansionEndsWithTheLastRoundKeyOfTheStandard) {
    u8 rk[kAesRoundKeyBytes];
    AesExpandKey(rk, kKey.data());
    EXPECT_EQ(std::vector<u8>(rk + 160, rk + 176), Hex("d014f9a8c9ee2589e13f0cc8b6630ca6"));
}

TEST(Aes, SingleBlocksOfTheStandardEncryptAndDecrypt) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    };
    for (const Case& c : cases) {
        AesContext ctx = Context(Hex(c.key));
        std::vector<u8> block = Hex(c.plain);
        AesEcbEncrypt(&ctx, block.data());
        EXPECT_EQ(block, Hex(c.cipher)) << c.key;
        AesEcbDecrypt(&ctx, block.data());
        EXPECT_EQ(block, Hex(c.plain)) << c.key;
    }
}

TEST(Aes, ModesReproduceTheNistExamples) {
    std::vector<u8> ecb = kPlain;
    AesContext e = Context(kKey);
    for (u32 at = 0; at < 64; at += 16) AesEcbEncrypt(&e, ecb.data() + at);
    EXPECT_EQ(ecb, Hex("3ad77bb40d7a3660a89ecaf32466ef97 f5d3d58503b9699de785895a96fdbaaf"
                       "43b1cd7f598ece23881b00e3ed030688 7b0c785e27e8ad3f8223207104725dd4"));

    const std::vector<u8> cbcIv = Hex("000102030405060708090a0b0c0d0e0f");
    const std::vector<u8> cbcCipher = Hex("7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
                                          "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7");
    std::vector<u8> cbc = kPlain;
    AesContext c = Context(kKey, cbcIv);
    AesCbcEncrypt(&c, cbc.data(), 64);
    EXPECT_EQ(cbc, cbcCipher);
    EXPECT_EQ(std::vector<u8>(c.Iv, c.Iv + 16), std::vector<u8>(cbcCipher.end() - 16, cbcCipher.end()));
    AesContext d = Context(kKey, cbcIv);
    AesCbcDecrypt(&d, cbc.data(), 32); // two calls chain through Iv
    AesCbcDecrypt(&d, cbc.data() + 32, 32);
    EXPECT_EQ(cbc, kPlain);

    const std::vector<u8> ctrCipher = Hex("874d6191b620e3261bef6864990db6ce 9806f66b7970fdff8617187bb9fffdff"
                                          "5ae4df3edbd5d35e5b4f09020db03eab 1e031dda2fbe03d1792170a0f3009cee");
    std::vector<u8> ctr = kPlain;
    AesContext t = Context(kKey, Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
    AesCtrXcrypt(&t, ctr.data(), 64);
    EXPECT_EQ(ctr, ctrCipher);
    EXPECT_EQ(std::vector<u8>(t.Iv, t.Iv + 16), Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdff03"));
}

TEST(Aes, CounterCarriesAndWraps) {
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"000000000000000000000000000000ff", "00000000000000000000000000000100"},
        {"0000000000000000000000000000ffff", "00000000000000000000000000010000"},
        {"ffffffffffffffffffffffffffffffff", "00000000000000000000000000000000"},
    };
    for (const Case& c : cases) {
        AesContext ctx = Context(kKey, Hex(c.before));
        u8 data[16] = {};
        AesCtrXcrypt(&ctx, data, 16);
        EXPECT_EQ(std::vector<u8>(ctx.Iv, ctx.Iv + 16), Hex(c.after)) << c.before;
    }
}

TEST(Aes, EveryCtrCallStartsAFreshKeystreamBlock) {
    const std::vector<u8> iv = Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    std::vector<u8> whole(32, 0), split(32, 0);
    AesContext a = Context(kKey, iv);
    AesCtrXcrypt(&a, whole.data(), 32);
    AesContext b = Context(kKey, iv);
    AesCtrXcrypt(&b, split.data(), 8);
    AesCtrXcrypt(&b, split.data() + 8, 8);
    // The second call used counter n + 1: its 8 bytes are the first half of
    // the second keystream block.
    EXPECT_EQ(std::vector<u8>(split.begin(), split.begin() + 8), std::vector<u8>(whole.begin(), whole.begin() + 8));
    EXPECT_EQ(std::vector<u8>(split.begin() + 8, split.begin() + 16),
              std::vector<u8>(whole.begin() + 16, whole.begin() + 24));
    EXPECT_EQ(std::vector<u8>(b.Iv, b.Iv + 16), Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdff01"));
}

} // namespace
} // namespace aes_test
} // namespace Tessarin
