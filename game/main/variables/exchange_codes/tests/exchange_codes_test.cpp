// Exchange codes against a host model of the packed form (checksum, keystream,
// 5-bit characters least significant bit first, permuted order), round trips,
// and the decoders' refusals; the keystream routines and the payload writers
// are doubles.
#include <algorithm>
#include <numeric>
#include <random>
#include <string>

#include "game/main/variables/tests/shared_tables_fixture.h"

namespace exchange_codes_test {
namespace {
using namespace tablestest;

constexpr u32 kCharMap = 0x02160000, kCodeMap = 0x02160100, kKeys = 0x02160200, kLongOrder = 0x02160300,
              kShortOrder = 0x02160340, kShuffle = 0x02160380, kUnshuffle = 0x021603A0;
constexpr u32 kEntry = 0x02161000, kCode = 0x02162000, kBack = 0x02163000;
constexpr u32 kAddend = 3, kLongBits = 250, kShortBits = 130;
const std::string kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

u32 Crc32(const std::vector<u8>& bytes) {
    u32 crc = 0xFFFFFFFF;
    for (u8 b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; k++) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

class ExchangeCodesTest : public TablesTest {
protected:
    // Every code routine's frame under four saved words: its stream at the foot, the packed
    // bytes 16 up (the checksum byte or CRC word first, then the payload).
    static constexpr u32 kStream = kStackTop - 16 - 164, kPacked = kStream + 16;
    void SetUp() override {
        TablesTest::SetUp();
        Plant32(0x0204DB04, kCharMap), Plant32(0x0204DB9C, kCodeMap);
        Fill(kCharMap, 256, 0xFF);
        for (u32 i = 0; i < 32; i++)
            Put8(kCharMap + static_cast<u8>(kAlphabet[i]), i), Put8(kCodeMap + i, kAlphabet[i]);
        for (u32 i = 0; i < 256; i++) keys[i] = static_cast<u8>(i * 37 + 11), Put8(kKeys + i, keys[i]);
        std::mt19937 rng(5);
        longOrder.resize(54), shortOrder.resize(34);
        std::iota(longOrder.begin(), longOrder.end(), 0), std::iota(shortOrder.begin(), shortOrder.end(), 0);
        std::shuffle(longOrder.begin(), longOrder.end(), rng),
            std::shuffle(shortOrder.begin(), shortOrder.end(), rng);
        PlantBytes(kLongOrder, longOrder), PlantBytes(kShortOrder, shortOrder);
        Plant32(0x0204DD7C, kLongOrder), Plant32(0x0204DC9C, kLongOrder);
        Plant32(0x0204DF50, kShortOrder), Plant32(0x0204DE74, kShortOrder);
        Fake<CodeScramble_routine.address>([this](u32* r) { Keystream(r[0], r[1], r[2], +1); });
        Fake<CodeDescramble_routine.address>([this](u32* r) { Keystream(r[0], r[1], r[2], -1); });
        // The payload writers and readers get a fresh stream over exactly the payload (32 or 17
        // bytes), the record the code routine was given (encoded from kEntry, decoded into
        // kBack), and the scene record's flag 1.
        Fake<StateEntryWriteCompact_routine.address>([this](u32* r) {
            FreshStream(r[0], 32);
            EXPECT_EQ(r[1], kEntry);
            state2test::StreamWrite(r[0], r[1], kLongBits);
        });
        Fake<StateEntryReadCompact_routine.address>([this](u32* r) {
            FreshStream(r[0], 32);
            EXPECT_EQ(r[1], kBack);
            state2test::StreamRead(r[0], r[1], kLongBits);
        });
        Fake<Entry32Write_routine.address>([this](u32* r) {
            FreshStream(r[0], 17);
            EXPECT_EQ(r[1], kEntry);
            EXPECT_EQ(r[2], 1u);
            state2test::StreamWrite(r[0], r[1], kShortBits);
        });
        Fake<Entry32Read_routine.address>([this](u32* r) {
            FreshStream(r[0], 17);
            EXPECT_EQ(r[1], kBack);
            EXPECT_EQ(r[2], 1u);
            state2test::StreamRead(r[0], r[1], kShortBits);
        });
        Fake<Crc32Buffer_routine.address>([](u32* r) {
            std::vector<u8> b(r[1]);
            for (u32 i = 0; i < r[1]; i++) b[i] = static_cast<u8>(RecompRead8(r[0] + i));
            return Crc32(b);
        });
    }
    void FreshStream(u32 stream, u32 bytes) {
        EXPECT_EQ(stream, kStream) << "the code routine's own stream";
        EXPECT_EQ(RecompRead32(stream + 4), RecompRead32(stream + 0) + bytes) << "the stream's end";
        EXPECT_EQ(RecompRead32(stream + 8), 0u);
        EXPECT_EQ(RecompRead32(stream + 12), 0u);
    }
    // The keystream as the test's own model of the scramble routines.
    void Keystream(u32 seed, u32 buffer, u32 length, int sign) {
        EXPECT_LE(seed, 0xFFu) << "the seed is a byte";
        seeds.push_back(seed);
        for (u32 i = 0; i < length; i++)
            RecompWrite8(buffer + i, static_cast<u8>(RecompRead8(buffer + i) + sign * KeyAt(seed, i)));
    }
    u8 KeyAt(u32 seed, u32 i) const {
        const u32 m = (seed & 15) + (seed >> 4 & 15) + kAddend;
        const int d = seed & 1 ? 1 : -1;
        return keys[(seed + d * static_cast<int>(i % m)) & 0xFF];
    }
    // Characters of packed bytes, 5 bits each, then placed by the order table.
    std::string Characters(const std::vector<u8>& packed, u32 n, const std::vector<u8>& order) {
        std::string c(n, '?'), out(n, '?');
        for (u32 i = 0; i < n; i++) {
            u32 code = 0;
            for (u32 b = 0; b < 5; b++) code |= (packed[(5 * i + b) / 8] >> ((5 * i + b) % 8) & 1) << b;
            c[i] = kAlphabet[code];
        }
        for (u32 i = 0; i < n; i++) out[order[i]] = c[i];
        return out;
    }
    std::string LongModel(const std::vector<u8>& payload) {
        std::vector<u8> p(34, 0);
        std::copy(payload.begin(), payload.end(), p.begin() + 1);
        u32 sum = 0;
        for (u32 i = 1; i <= 32; i++) sum += i + p[i];
        p[0] = static_cast<u8>(sum);
        for (u32 i = 0; i < 32; i++) p[1 + i] = static_cast<u8>(p[1 + i] + KeyAt(p[0], i));
        return Characters(p, 54, longOrder);
    }
    std::string ShortModel(const std::vector<u8>& payload) {
        std::vector<u8> p(22, 0);
        std::copy(payload.begin(), payload.end(), p.begin() + 4);
        const u32 crc = Crc32(std::vector<u8>(p.begin() + 4, p.begin() + 21));
        for (u32 i = 0; i < 4; i++) p[i] = static_cast<u8>(crc >> (8 * i));
        for (u32 i = 0; i < 17; i++) p[4 + i] = static_cast<u8>(p[4 + i] + KeyAt(p[0], i));
        return Characters(p, 34, shortOrder);
    }
    // A payload of `bits` random bits.
    std::vector<u8> Payload(u32 seed, u32 bits) {
        std::mt19937 rng(seed);
        std::vector<u8> b((bits + 7) / 8);
        for (u8& x : b) x = static_cast<u8>(rng());
        if (bits % 8) b.back() &= static_cast<u8>((1u << (bits % 8)) - 1);
        return b;
    }
    std::string Code(u32 at, u32 n) {
        std::string s;
        for (u32 i = 0; i < n; i++) s.push_back(static_cast<char>(Peek8(at + i)));
        return s;
    }
    void PutCode(u32 at, const std::string& s) {
        for (u32 i = 0; i < s.size(); i++) Put8(at + i, static_cast<u8>(s[i]));
    }
    u8 keys[256];
    std::vector<u8> longOrder, shortOrder;
    std::vector<u32> seeds;
};

TEST_F(ExchangeCodesTest, LongCodesMatchTheModelAndReadBack) {
    Through(BitStreamInit_routine.address, &BitStreamInit);
    Through(BitStreamInitClear_routine.address, &BitStreamInitClear);
    for (u32 seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        const auto payload = Payload(seed, kLongBits);
        Fill(kEntry, 32, 0), PlantBytes(kEntry, payload);
        callLog.calls.clear();
        MemoryWatch encode = WatchMemory();
        Call(LongCodeEncode_routine, {kCode, kEntry});
        const std::string model = LongModel(payload);
        encode.ExpectChanges({{kCode, std::vector<u8>(model.begin(), model.end())}});
        ExpectCallsTo(BitStreamInitClear_routine, {{kStream, kPacked + 1, 32}});
        const std::string code = Code(kCode, 54);
        Fill(kBack, 32, 0xEE);
        MemoryWatch decode = WatchMemory();
        EXPECT_EQ(Call(LongCodeDecode_routine, {kCode, kBack}).r0, 1u);
        decode.ExpectChanges({{kBack, Bytes(kEntry, 31)}, At8(kBack + 31, Peek8(kEntry + 31) & 3)});
        // The decoder's character pack (Code5Pack) opens its stream over the packed bytes (54
        // characters: 34 bytes) in its own frame first; then the payload's stream past the checksum byte.
        ExpectCallsTo(BitStreamInit_routine, {{kStream - 40, kPacked, 34}, {kStream, kPacked + 1, 32}});
        // The keystream runs over the 32 payload bytes after the checksum byte, its seed.
        u32 sum = 0;
        for (u32 i = 1; i <= 32; i++) sum += i + (i <= payload.size() ? payload[i - 1] : 0);
        for (u32 keystream : {CodeScramble_routine.address, CodeDescramble_routine.address}) {
            ExpectCallsTo(keystream, {{sum & 0xFF, kPacked + 1, 32}});
        }
    }
    EXPECT_TRUE(std::any_of(seeds.begin(), seeds.end(), [](u32 s) { return s >= 0x80; })) << "a seed with bit 7";
}

TEST_F(ExchangeCodesTest, LongDecodeRefusesBadCharactersAndChangedPayloads) {
    const auto payload = Payload(9, kLongBits);
    PlantBytes(kEntry, payload);
    Call(LongCodeEncode_routine, {kCode, kEntry});
    const std::string code = Code(kCode, 54);
    auto decodes = [&](const std::string& s) {
        PutCode(kCode, s);
        Fill(kBack, 32, 0xEE);
        return Call(LongCodeDecode_routine, {kCode, kBack}).r0;
    };
    auto refused = [&](const std::string& s) {
        PutCode(kCode, s);
        Fill(kBack, 32, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(LongCodeDecode_routine, {kCode, kBack}).r0, 0u);
        watch.ExpectUnchanged(); // nothing read, the code left
    };
    std::string bad = code;
    bad[17] = 'I'; // not in the alphabet
    refused(bad);
    // A payload character (code 10: bits 50 to 54) changed.
    std::string changed = code;
    const u32 at = longOrder[10];
    changed[at] = changed[at] == 'A' ? 'B' : 'A';
    refused(changed);
    // Code 53 carries only the unused bits 265 to 269, and the top bit of code 52 bit 264.
    for (char c : {'A', 'Z', '9'}) {
        std::string tail = code;
        tail[longOrder[53]] = c;
        EXPECT_EQ(decodes(tail), 1u) << c;
        EXPECT_EQ(Bytes(kBack, 31),
                  payload.size() >= 31 ? std::vector<u8>(payload.begin(), payload.begin() + 31) : std::vector<u8>{});
    }
    std::string top = code;
    const u32 code52 = static_cast<u32>(kAlphabet.find(top[longOrder[52]]));
    top[longOrder[52]] = kAlphabet[code52 ^ 16];
    EXPECT_EQ(decodes(top), 1u);
    // The generated code leaves those bits 0.
    EXPECT_EQ(static_cast<u32>(kAlphabet.find(code[longOrder[53]])), 0u);
    EXPECT_EQ(code52 & 16, 0u);
}

TEST_F(ExchangeCodesTest, ShortCodesMatchTheModelAndCheckTheirCrc) {
    const auto payload = Payload(21, kShortBits);
    Fill(kEntry, 17, 0), PlantBytes(kEntry, payload);
    Through(BitStreamInit_routine.address, &BitStreamInit);
    Through(BitStreamInitClear_routine.address, &BitStreamInitClear);
    callLog.calls.clear();
    MemoryWatch encode = WatchMemory();
    Call(ShortCodeEncode_routine, {kCode, kEntry});
    const std::string model = ShortModel(payload);
    encode.ExpectChanges({{kCode, std::vector<u8>(model.begin(), model.end())}});
    const std::string code = Code(kCode, 34);
    EXPECT_EQ(CallsTo(Entry32Write_routine.address)[0].r2, 1u);
    // The entry goes to the stream just opened over the payload, past the CRC word.
    ExpectCallsTo(BitStreamInitClear_routine, {{kStream, kPacked + 4, 17}});
    EXPECT_EQ(CallsTo(Entry32Write_routine.address)[0].r0, kStream);
    // The keystream (seed: the CRC's low byte) and the CRC both run over the 17 payload bytes.
    const u32 seed = Crc32(payload) & 0xFF;
    auto expectPayloadCalls = [&](u32 keystream) {
        ExpectCallsTo(keystream, {{seed, kPacked + 4, 17}});
        ExpectCallsTo(Crc32Buffer_routine.address, {{kPacked + 4, 17}});
    };
    expectPayloadCalls(CodeScramble_routine.address);
    Fill(kBack, 17, 0xEE);
    callLog.calls.clear();
    MemoryWatch decode = WatchMemory();
    EXPECT_EQ(Call(ShortCodeDecode_routine, {kCode, kBack}).r0, 1u);
    decode.ExpectChanges({{kBack, Bytes(kEntry, 17)}}); // 130 bits: the last byte's top bits read as 0
    EXPECT_EQ(CallsTo(Entry32Read_routine.address)[0].r2, 1u);
    ExpectCallsTo(BitStreamInit_routine, {{kStream, kPacked + 4, 17}});
    EXPECT_EQ(CallsTo(Entry32Read_routine.address)[0].r0, kStream);
    expectPayloadCalls(CodeDescramble_routine.address);
    // The last character's top bits (168, 169) are unused; a payload change fails the CRC.
    std::string tail = code;
    const u32 last = static_cast<u32>(kAlphabet.find(tail[shortOrder[33]]));
    EXPECT_EQ(last & 0x18, 0u);
    tail[shortOrder[33]] = kAlphabet[last | 0x18];
    PutCode(kCode, tail);
    EXPECT_EQ(Call(ShortCodeDecode_routine, {kCode, kBack}).r0, 1u);
    std::string changed = code;
    changed[shortOrder[12]] = changed[shortOrder[12]] == 'A' ? 'B' : 'A';
    PutCode(kCode, changed);
    Fill(kBack, 17, 0xEE);
    MemoryWatch refused = WatchMemory();
    EXPECT_EQ(Call(ShortCodeDecode_routine, {kCode, kBack}).r0, 0u);
    refused.ExpectUnchanged();
    changed[shortOrder[12]] = '0';
    PutCode(kCode, changed);
    EXPECT_EQ(Call(ShortCodeDecode_routine, {kCode, kBack}).r0, 0u);
}

TEST_F(ExchangeCodesTest, PackWritesCeilingOfFiveBitsPerCharacter) {
    struct Case {
        std::string chars;
        u32 bytes;
    } cases[] = {{"Z", 1}, {"ABCDEFGH", 5}, {"9999999", 5}, {"23", 2}};
    for (const Case& c : cases) {
        PutCode(kEntry, c.chars);
        Fill(kBack, 8, 0xEE);
        BitPacker p;
        for (char ch : c.chars) p.Put(static_cast<u32>(kAlphabet.find(ch)), 5);
        MemoryWatch pack = WatchMemory();
        EXPECT_EQ(Call(Code5Pack_routine, {kEntry, kBack, static_cast<u32>(c.chars.size())}).r0, 1u);
        pack.ExpectChanges({{kBack, p.Bytes(c.bytes)}});
        // And back.
        Fill(kCode, 8, 0);
        MemoryWatch unpack = WatchMemory();
        Call(Code5Unpack_routine, {kCode, kBack, static_cast<u32>(c.chars.size())});
        unpack.ExpectChanges({{kCode, std::vector<u8>(c.chars.begin(), c.chars.end())}});
        if (HasFailure()) FAIL() << c.chars;
    }
    Fill(kCharMap - 0x80, 0x80, 0);               // below the map: code 0, for a byte taken as negative
    for (const char* bad : {"AB!D", "ABD\xC1"}) { // outside the alphabet, below and above 0x80
        SCOPED_TRACE(bad);
        PutCode(kEntry, bad);
        Fill(kBack, 8, 0xEE);
        EXPECT_EQ(Call(Code5Pack_routine, {kEntry, kBack, 4}).r0, 0u);
        EXPECT_EQ(Bytes(kBack, 8), std::vector<u8>(8, 0xEE));
    }
}

TEST_F(ExchangeCodesTest, BlockPermutationsAreInverseAndRefuseRaggedLengths) {
    // dst[P[j]] = src[j] is undone by dst[j] = src[P[j]]: both tables hold the same permutation.
    std::vector<u8> perm(32);
    std::iota(perm.begin(), perm.end(), 0);
    std::shuffle(perm.begin(), perm.end(), std::mt19937(8));
    PlantBytes(kShuffle, perm), PlantBytes(kUnshuffle, perm);
    Plant32(0x0204DFAC, kShuffle), Plant32(0x0204E028, kUnshuffle);
    for (u32 i = 0; i < 64; i++) Put8(kEntry + i, i * 5 + 1);
    Fill(kCode, 70, 0xEE);
    MemoryWatch refused = WatchMemory();
    EXPECT_EQ(Call(Block32Shuffle_routine, {kCode, kEntry, 48}).r0, 0u);
    EXPECT_EQ(Call(Block32Shuffle_routine, {kCode, kEntry, 0}).r0, 1u);
    refused.ExpectUnchanged();
    // Both blocks, the second one as well; nothing past them.
    std::vector<u8> shuffled(64);
    for (u32 b = 0; b < 2; b++)
        for (u32 j = 0; j < 32; j++) shuffled[32 * b + perm[j]] = Peek8(kEntry + 32 * b + j);
    MemoryWatch shuffle = WatchMemory();
    EXPECT_EQ(Call(Block32Shuffle_routine, {kCode, kEntry, 64}).r0, 1u);
    shuffle.ExpectChanges({{kCode, shuffled}});
    Fill(kBack, 70, 0xEE);
    MemoryWatch unshuffle = WatchMemory();
    EXPECT_EQ(Call(Block32Unshuffle_routine, {kBack, kCode, 64}).r0, 1u);
    unshuffle.ExpectChanges({{kBack, Bytes(kEntry, 64)}});
    MemoryWatch ragged = WatchMemory();
    EXPECT_EQ(Call(Block32Unshuffle_routine, {kBack, kCode, 33}).r0, 0u);
    ragged.ExpectUnchanged();
}

} // namespace
} // namespace exchange_codes_test
