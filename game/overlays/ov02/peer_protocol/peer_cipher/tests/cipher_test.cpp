// The identity scramble, body cipher and check byte on a real console with
// the library's real byte services and allocation calls; expectations come
// from host models written here (the scramble's two rounds, a stream cipher
// with an n-entry permutation, the reflected CRC-32) and from the published
// CRC-32 check value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"

namespace peer_cipher_test {
namespace {
using namespace peertest;
using Bytes_ = std::vector<u8>;

// The body cipher as a host model: permutation of n entries, key walked
// cyclically, output and mixing index cut to 8 bits after the remainder.
Bytes_ StreamModel(const Bytes_& key, const Bytes_& data) {
    const size_t n = data.size();
    std::vector<u32> s(n);
    for (size_t k = 0; k < n; k++) s[k] = k & 0xFF;
    u32 j = 0;
    for (size_t i = 0, ki = 0; i < n; i++, ki = (ki + 1) % key.size()) {
        j = static_cast<u32>((j + key[ki] + s[i]) % n);
        std::swap(s[i], s[j]);
    }
    u32 i = 0;
    j = 0;
    Bytes_ out(n);
    for (size_t k = 0; k < n; k++) {
        i = ((i + 1) % n) & 0xFF;
        const u32 a = s[i];
        j = ((j + a) % n) & 0xFF;
        const u32 b = s[j];
        s[j] = a, s[i] = b;
        out[k] = data[k] ^ static_cast<u8>(s[(a + b) % n]);
    }
    return out;
}
// The reflected CRC-32 register after the data, from a start value.
u32 Crc32Run(u32 c, const Bytes_& data) {
    for (u8 b : data) {
        c ^= b;
        for (int k = 0; k < 8; k++) c = (c & 1) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return c;
}
u32 Crc32Model(const Bytes_& data) { return ~Crc32Run(~0u, data); }

class TlibCipherTest : public PeerTest {
protected:
    static constexpr u32 kBuf = 0x02160000, kKeyText = 0x02160100, kCrcTable = 0x02161000, kPlain = 0x02162000,
                         kCipher = 0x02163000, kOut = 0x02164000, kPrefix = 0x02165000, kIdentity = 0x02165010,
                         kCheck = 0x02165020, kEncKey = 0x02165040, kDecKey = 0x02165060, kLength = 0x02165080,
                         kFlags = 0x02165084, kBody = 0x02166000;

    void SetUp() override {
        PeerTest::SetUp();
        Plant32(0x0232FBB0, kCrcTable), Plant32(0x0232FC20, 0xEDB88320);
        Plant32(0x0232FA2C, kEncKey), Plant32(0x0232FA30, kEncKey + 2);
        Plant32(0x0232FAB4, kDecKey), Plant32(0x0232FAB8, kDecKey + 2);
        Plant32(0x0232FB48, 0), Plant32(0x0232F8F4, kIdentity);
        Plant32(kRandom + kRandomSeeded, 1), Plant32(kRandom + kRandomValue, 77);
        Plant32(kRandom + kRandomMultiplier, 0x41C64E6D), Plant32(kRandom + kRandomIncrement, 0x3039);
        Plant32(kRandomScalePool, 0xFFFF);
        PlantBytes(kIdentity, {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56, 0x9A, 0x01});
    }
    Bytes_ Scramble(const Bytes_& in, const std::string& key) {
        PlantBytes(kBuf, in);
        PlantString(kKeyText, key);
        EXPECT_EQ(Call(TlibIdentityScramble_routine,
                       {kBuf, static_cast<u32>(in.size()), kKeyText, static_cast<u32>(key.size())})
                      .r0,
                  0u);
        return Bytes(kBuf, static_cast<u32>(in.size()));
    }
    static Bytes_ Pattern(u32 n, u32 seed) {
        Bytes_ b(n);
        for (u32 i = 0; i < n; i++) b[i] = static_cast<u8>(seed * 31 + i * 7 + (i >> 3));
        return b;
    }
};

TEST_F(TlibCipherTest, ScrambleOfZerosIsTheRoundOneMaskThenTheRoundZeroMask) {
    for (const std::string key : {"Gloam!", "K", "reach"}) {
        SCOPED_TRACE(key);
        ForgetCalls();
        PlantBytes(kBuf, Bytes_(8, 0)), PlantString(kKeyText, key);
        const u32 mask = next_, swap = next_ + 32;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibIdentityScramble_routine, {kBuf, 8, kKeyText, static_cast<u32>(key.size())}).r0, 0u);
        const size_t n = key.size();
        Bytes_ out(8), lastMask(4);
        for (u32 j = 0; j < 4; j++) {
            out[j] = lastMask[j] = static_cast<u8>(j ^ key[(1 + j) % n]);
            out[4 + j] = static_cast<u8>(j ^ key[j % n]);
        }
        // The buffer; the mask block holds round 1's mask, the swap's block the swapped halves it
        // copied back.
        watch.ExpectChanges({{kBuf, out}, {mask, lastMask}, {swap, out}});
        // The mask of half the length, then the swap's block; both given back.
        ExpectCallsTo(kAllocFn, {{4}, {8}});
        ExpectCallsTo(kFreeFn, {{mask}, {swap}});
    }
}

TEST_F(TlibCipherTest, ScrambleWorkersOnAnOddLengthTouchTheirHalvesOnly) {
    // Length 7: the halves are 3 bytes; the seventh byte and everything around stay. Bytes past
    // 0x7F in the key and the data, and a round (5) past the key's length (3): k starts at 5 mod 3.
    constexpr u32 kMask = kBuf + 0x40, kScratch = kBuf + 0x80;
    PlantDistinct(kBuf - 4, 0xC0, 0x27);
    const Bytes_ key = {0x81, 0x12, 0xF3};
    PlantBytes(kKeyText, key);
    MemoryWatch mask = WatchMemory();
    Call(TlibScrambleMask_routine, {5, kMask, 7, kKeyText}, {3});
    mask.ExpectChanges({{kMask, Bytes_{0 ^ 0xF3, 1 ^ 0x81, 2 ^ 0x12}}});

    const Bytes_ buf = Bytes(kBuf, 7), m = Bytes(kMask, 3);
    MemoryWatch xorHalf = WatchMemory();
    Call(TlibScrambleXorHalf_routine, {kMask, kBuf, 7});
    xorHalf.ExpectChanges({{kBuf + 3, Bytes_{static_cast<u8>(buf[3] ^ m[0]), static_cast<u8>(buf[4] ^ m[1]),
                                             static_cast<u8>(buf[5] ^ m[2])}}});

    const Bytes_ before = Bytes(kBuf, 7);
    const Bytes_ swapped = {before[3], before[4], before[5], before[0], before[1], before[2]};
    Bytes_ back = swapped;
    back.push_back(static_cast<u8>(Peek8(kScratch + 6)));
    MemoryWatch swap = WatchMemory();
    Call(TlibSwapHalves_routine, {kBuf, 7, kScratch});
    // The scratch block gets the swapped halves; all 7 bytes of it go back, its own seventh byte
    // too (the copy's halfword store puts the eighth back as it was).
    swap.ExpectChanges({{kScratch, swapped}, {kBuf, back}, swap.Kept(kBuf + 7, 1)});
}

TEST_F(TlibCipherTest, ScrambleIsItsOwnInverse) {
    for (u32 seed = 0; seed < 4; seed++)
        for (const std::string key : {"Gloam!", "K", "ab"}) {
            const Bytes_ in = Pattern(8, seed);
            EXPECT_NE(Scramble(in, key), in);
            EXPECT_EQ(Scramble(Scramble(in, key), key), in) << key << seed;
        }
}

TEST_F(TlibCipherTest, ScrambleRefusesWhenAWorkBlockIsMissing) {
    for (u32 missing : {1u, 2u}) {
        u32 n = 0;
        freed.clear(), live.clear();
        Fake(kAllocFn, [&](u32*) { return ++n == missing ? 0u : 0x02170000u + 0x100 * n; });
        PlantBytes(kBuf, Pattern(8, 1));
        PlantString(kKeyText, "Gloam!");
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibIdentityScramble_routine, {kBuf, 8, kKeyText, 6}).r0, ~0u);
        watch.ExpectUnchanged();
        ExpectCallsTo(kFreeFn, missing == 2 ? std::vector<ArgList>{{0x02170100}} : std::vector<ArgList>{});
    }
    // The half length is a signed quotient rounded toward zero: -7 asks for a mask of -3.
    std::vector<u32> sizes;
    Fake(kAllocFn, [&](u32* r) {
        sizes.push_back(r[0]);
        return 0u;
    });
    for (u32 length : {7u, static_cast<u32>(-7)})
        EXPECT_EQ(Call(TlibIdentityScramble_routine, {kBuf, length, kKeyText, 6}).r0, ~0u);
    EXPECT_EQ(sizes, (std::vector<u32>{3, static_cast<u32>(-3)}));
}

TEST_F(TlibCipherTest, CheckByteIsTheLowByteOfTheCrc32) {
    // A check stores nothing but the CRC table (and its word) it builds.
    const auto check = [&](u32 length) {
        MemoryWatch watch = WatchMemory();
        const u32 out = Call(TlibCheckByte_routine, {kPlain, length}).r0;
        watch.ExpectChanges(watch.AsLeftWithin({{kCrcTable, kCrcTable + 1024}, {0x0232FB48, 0x0232FB4C}}));
        return out;
    };
    PlantString(kPlain, "abc");
    EXPECT_EQ(check(3), 0xC2u) << "CRC-32 of \"abc\" is 0x352441C2";
    EXPECT_EQ(Peek32(kCrcTable + 4), 0x77073096u);
    EXPECT_EQ(Peek32(kCrcTable + 4 * 255), 0x2D02EF8Du);
    PlantString(kPlain, "123456789");
    EXPECT_EQ(check(9), 0x26u) << "check value 0xCBF43926";
    EXPECT_EQ(check(0), 0x00u);
    EXPECT_EQ(check(~0u), 0x00u) << "a negative length checks nothing";
    const Bytes_ data = Pattern(300, 5);
    PlantBytes(kPlain, data);
    EXPECT_EQ(check(300), Crc32Model(data) & 0xFF);
    EXPECT_EQ(check(1), Crc32Model({data[0]}) & 0xFF) << "one byte";
    // An update on a built table with another start value.
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TlibCrc32Update_routine, {0x12345678, kPlain, 300, 1}, {kCrcTable}).r0,
              Crc32Run(0x12345678, data));
    watch.ExpectUnchanged();
}

TEST_F(TlibCipherTest, BodiesRoundTripThroughTheCipherAtEveryPermutationSize) {
    for (u32 n : {1u, 2u, 255u, 256u, 257u, 600u}) {
        SCOPED_TRACE(n);
        const Bytes_ plain = Pattern(n, n);
        PlantBytes(kPlain, plain);
        Fill(kCipher, n + 4, 0);
        allocated.clear();
        const u32 from = next_;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibBodyEncrypt_routine, {kPlain, kCipher, n, kCheck}, {kPrefix, kIdentity, 8}).r0, 0u);
        EXPECT_EQ(allocated, std::vector<u32>{n}) << "the n-entry permutation";
        Bytes_ key = Bytes(kPrefix, 2);
        const Bytes_ id = Bytes(kIdentity, 8);
        key.insert(key.end(), id.begin(), id.end());
        // The body ciphered, its check byte, a fresh prefix, the key buffer holding the prefix and
        // the identity; the permutation's block, the generator's state and the CRC table as left.
        watch.ExpectChanges({{kCipher, StreamModel(key, plain)},
                             At8(kCheck, Crc32Model(plain) & 0xFF),
                             {kPrefix, Bytes(kPrefix, 2)},
                             {kEncKey, key},
                             WorkBlocksSince(from),
                             {kRandom, Bytes(kRandom, 32)},
                             {kCrcTable, Bytes(kCrcTable, 1024)}});
        // A one-entry permutation only ever yields key byte 0: such a body goes out as it is.
        if (n == 1)
            EXPECT_EQ(Bytes(kCipher, n), plain);
        else
            EXPECT_NE(Bytes(kCipher, n), plain);
        Fill(kOut, n + 1, 0xEE);
        const u32 before = next_;
        {
            // The plaintext (n bytes, no more) and the key buffer holding the prefix and the
            // identity; the permutation's block and the CRC table as left.
            MemoryWatch dec = WatchMemory();
            EXPECT_EQ(Call(TlibBodyDecrypt_routine, {kCipher, kOut, n, Peek8(kCheck)}, {kPrefix, kIdentity, 8}).r0,
                      0u);
            dec.ExpectChanges(
                {{kOut, plain}, {kDecKey, key}, WorkBlocksSince(before), {kCrcTable, Bytes(kCrcTable, 1024)}});
        }
        EXPECT_EQ(allocated, (std::vector<u32>{n, n}));
        EXPECT_TRUE(live.empty());
    }
}

TEST_F(TlibCipherTest, EncryptionTakesAFreshPrefixEachTime) {
    PlantBytes(kPlain, Pattern(16, 1));
    Call(TlibBodyEncrypt_routine, {kPlain, kCipher, 16, kCheck}, {kPrefix, kIdentity, 8});
    const Bytes_ first = Bytes(kPrefix, 2), firstCipher = Bytes(kCipher, 16);
    Call(TlibBodyEncrypt_routine, {kPlain, kCipher, 16, kCheck}, {kPrefix, kIdentity, 8});
    EXPECT_NE(Bytes(kPrefix, 2), first);
    EXPECT_NE(Bytes(kCipher, 16), firstCipher);
}

TEST_F(TlibCipherTest, DecryptionRefusesAWrongCheckByteOrAMissingPermutation) {
    const Bytes_ plain = Pattern(40, 3);
    PlantBytes(kPlain, plain);
    Call(TlibBodyEncrypt_routine, {kPlain, kCipher, 40, kCheck}, {kPrefix, kIdentity, 8});
    EXPECT_EQ(Call(TlibBodyDecrypt_routine, {kCipher, kOut, 40, u32(Peek8(kCheck) ^ 1)}, {kPrefix, kIdentity, 8}).r0,
              ~0u);
    EXPECT_EQ(Peek32(kCore + kCoreLastError), 18u);
    EXPECT_EQ(Bytes(kOut, 40), plain) << "the deciphered bytes stay in the destination";
    EXPECT_TRUE(live.empty());
    Returns(kAllocFn, 0);
    Fill(kOut, 40, 0xEE);
    EXPECT_EQ(Call(TlibBodyDecrypt_routine, {kCipher, kOut, 40, Peek8(kCheck)}, {kPrefix, kIdentity, 8}).r0, ~0u);
    EXPECT_EQ(Peek32(kCore + kCoreLastError), 2u);
    EXPECT_EQ(Bytes(kOut, 40), Bytes_(40, 0xEE));
    Plant32(kCore + kCoreLastError, 1);
    EXPECT_EQ(Call(TlibBodyEncrypt_routine, {kPlain, kCipher, 40, kCheck}, {kPrefix, kIdentity, 8}).r0, ~0u);
    EXPECT_EQ(Peek32(kCore + kCoreLastError), 1u) << "encryption sets no error code";
}

TEST_F(TlibCipherTest, BodyEncodeCiphersInMode1AndCopiesOtherwise) {
    const Bytes_ record = {2, 0, 0, 4, 0, 0, 0, 0x0F};
    for (u32 mode : {0u, 1u, 2u}) {
        SCOPED_TRACE(mode);
        PlantBytes(kPlain, record);
        Fill(kBody, 32, 0);
        Put16(kLength, 8), Put16(kFlags, 0), Put8(kCheck, 0);
        if (mode != 1) {
            // Copied as it is (8 bytes, no more); the length and flags stay.
            MemoryWatch watch = WatchMemory();
            Call(TlibBodyEncode_routine, {mode, kBody, kPlain, kLength}, {kFlags, kCheck});
            watch.ExpectChanges({{kBody, record}});
            continue;
        }
        Call(TlibBodyEncode_routine, {mode, kBody, kPlain, kLength}, {kFlags, kCheck});
        EXPECT_EQ(Peek16(kLength), 12u);
        EXPECT_EQ(Peek16(kFlags), 1u);
        EXPECT_EQ(Peek8(kCheck), Crc32Model(record) & 0xFF);
        EXPECT_EQ(Bytes(kBody, 2), (Bytes_{0, 8})) << "the plaintext length, big-endian";
        Bytes_ key = Bytes(kBody + 2, 2);
        const Bytes_ id = Bytes(kIdentity, 8);
        key.insert(key.end(), id.begin(), id.end());
        EXPECT_EQ(StreamModel(key, Bytes(kBody + 4, 8)), record);
    }
    {
        // A record of 0x1FE bytes: its length is a whole halfword and the four more carry past a
        // byte; the flags word before it held other bits and becomes 1.
        Bytes_ big(0x1FE);
        for (u32 i = 0; i < big.size(); i++) big[i] = static_cast<u8>(0x83 + 5 * i);
        PlantBytes(kPlain, big);
        Fill(kBody, 0x210, 0);
        Put16(kLength, 0x1FE), Put16(kFlags, 0x5A5A), Put8(kCheck, 0);
        Call(TlibBodyEncode_routine, {1, kBody, kPlain, kLength}, {kFlags, kCheck});
        EXPECT_EQ(Peek16(kLength), 0x202u);
        EXPECT_EQ(Peek16(kFlags), 1u);
        EXPECT_EQ(Peek8(kCheck), Crc32Model(big) & 0xFF);
        EXPECT_EQ(Bytes(kBody, 2), (Bytes_{0x01, 0xFE}));
        Bytes_ key = Bytes(kBody + 2, 2);
        const Bytes_ id = Bytes(kIdentity, 8);
        key.insert(key.end(), id.begin(), id.end());
        EXPECT_EQ(StreamModel(key, Bytes(kBody + 4, 0x1FE)), big);
    }
    // The plain copy's length is a signed halfword: the image's copy routine (a double here)
    // gets it sign-extended, with the plaintext first.
    constexpr u32 kCopyRoutine = 0x0239F000;
    Spy(kCopyRoutine);
    Plant32(kMemCopyRoutinePool, kCopyRoutine);
    Put16(kLength, 0x8008);
    ForgetCalls();
    MemoryWatch watch = WatchMemory();
    Call(TlibBodyEncode_routine, {0, kBody, kPlain, kLength}, {kFlags, kCheck});
    watch.ExpectUnchanged();
    ExpectCallsTo(kCopyRoutine, {{kPlain, kBody, 0xFFFF8008u}});
}

} // namespace
} // namespace peer_cipher_test
