// CRC check values of the standard polynomials, incremental updates and bit count.
#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/sha1_words.h"

namespace checksum_test {
namespace {

using namespace fentest;

constexpr u32 kTable = 0x02100000, kData = 0x02101000, kCell = 0x02102000;

// A table as its builder must store it: 256 entries of `width` bytes, entry k
// the state after byte k; MSB-first for CRC-8, reflected for the others.
ChangedBytes Table(u32 width, u32 polynomial) {
    ChangedBytes t{kTable, {}};
    for (u32 k = 0; k < 256; k++) {
        u32 c = k;
        for (int bit = 0; bit < 8; bit++)
            c = width == 1 ? (c & 0x80 ? (c << 1) ^ polynomial : c << 1) : (c & 1 ? (c >> 1) ^ polynomial : c >> 1);
        for (u32 b = 0; b < width; b++) t.bytes.push_back(static_cast<u8>(c >> (8 * b)));
    }
    return t;
}

class ChecksumTest : public GameTest {};

// Table builders plus compute routines against the published check values of "123456789".
TEST_F(ChecksumTest, CheckValuesOfStandardPolynomials) {
    struct Case {
        const char* name;
        const fen::Routine& build;
        const fen::Routine& calc;
        u32 polynomial, check;
    } cases[] = {
        {"CRC-8", Crc8TableBuild_routine, Crc8Calc_routine, 0x07, 0xF4},
        {"CRC-16/ARC", Crc16TableBuild_routine, Crc16Calc_routine, 0xA001, 0xBB3D},
        {"CRC-32", Crc32TableBuild_routine, Crc32Calc_routine, 0xEDB88320, 0xCBF43926},
    };
    PlantString(kData, "123456789");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Call(c.build, {kTable, c.polynomial});
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(c.calc, {kTable, kData, 9}).r0, c.check);
        EXPECT_EQ(Call(c.calc, {kTable, kData, 0}).r0, 0u);
        watch.ExpectUnchanged();
        EXPECT_EQ(Reg(13), kStackTop);
    }
    // Bytes with the top bit set index the table as 128-255.
    const std::vector<u8> high = {0x80, 0xFF, 0xC3, 0x9A, 0x01, 0xE7};
    PlantBytes(kData, high);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Call(c.build, {kTable, c.polynomial});
        const u32 width = c.check == 0xF4 ? 1 : c.check == 0xBB3D ? 2 : 4;
        const ChangedBytes t = Table(width, width == 1 ? 0x107 : c.polynomial);
        auto entry = [&](u32 k) {
            u32 v = 0;
            for (u32 b = 0; b < width; b++) v |= static_cast<u32>(t.bytes[width * k + b]) << (8 * b);
            return v;
        };
        u32 crc = width == 4 ? 0xFFFFFFFF : 0;
        for (u8 b : high) crc = width == 1 ? entry((crc ^ b) & 0xFF) : (crc >> 8) ^ entry((crc ^ b) & 0xFF);
        if (width == 4) crc = ~crc;
        EXPECT_EQ(Call(c.calc, {kTable, kData, static_cast<u32>(high.size())}).r0, crc);
    }
}

// Entry k of each table is the state after feeding byte k into a zero state; the
// CRC-8 builder drops bits above 7 only at the store.
TEST_F(ChecksumTest, TableEntries) {
    struct Case {
        const fen::Routine& build;
        u32 width, polynomial;
    } cases[] = {{Crc8TableBuild_routine, 1, 0x107},
                 {Crc16TableBuild_routine, 2, 0xA001},
                 {Crc32TableBuild_routine, 4, 0xEDB88320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        PlantDistinct(kTable, 0x400);
        MemoryWatch watch = WatchMemory();
        Call(c.build, {kTable, c.polynomial});
        watch.ExpectChanges({Table(c.width, c.polynomial)}); // all 256 entries, nothing past the last
    }
    EXPECT_EQ(Table(1, 0x107).bytes[0x80], 0x89);
    EXPECT_EQ(Table(4, 0xEDB88320).bytes[4 * 255], 0x8D);
}

// Two updates over the halves of a buffer equal one compute; a zero length
// writes the cell back unchanged.
TEST_F(ChecksumTest, UpdatesRunOverSeveralRanges) {
    PlantString(kData, "The quick brown fox");
    Call(Crc32TableBuild_routine, {kTable, 0xEDB88320});
    const u32 whole = Call(Crc32Calc_routine, {kTable, kData, 19}).r0;
    Plant32(kCell, 0xFFFFFFFF);
    MemoryWatch two = WatchMemory();
    Call(Crc32Update_routine, {kTable, kCell, kData, 7});
    Call(Crc32Update_routine, {kTable, kCell, kData + 7, 12});
    two.ExpectChanges({At32(kCell, ~whole)});
    Plant32(kCell, 0x12345678);
    MemoryWatch none = WatchMemory();
    Call(Crc32Update_routine, {kTable, kCell, kData, 0});
    none.ExpectChanges({At32(kCell, 0x12345678)}); // the cell is stored back as it was

    Call(Crc16TableBuild_routine, {kTable, 0xA001});
    const u32 crc16 = Call(Crc16Calc_routine, {kTable, kData, 19}).r0;
    Plant32(kCell, 0xAAAA0000);
    MemoryWatch half = WatchMemory();
    Call(Crc16Update_routine, {kTable, kCell, kData, 19});
    half.ExpectChanges({At16(kCell, crc16)}); // only the halfword cell changes
    // A cell already holding a state with both bytes set, the top bit too: the update goes on from it.
    const ChangedBytes t16 = Table(2, 0xA001);
    u32 crc = 0xC3A5;
    for (u32 i = 0; i < 19; i++) {
        const u32 k = (crc ^ Peek8(kData + i)) & 0xFF;
        crc = (crc >> 8) ^ (t16.bytes[2 * k] | t16.bytes[2 * k + 1] << 8);
    }
    Plant32(kCell, 0xAAAAC3A5);
    MemoryWatch from = WatchMemory();
    Call(Crc16Update_routine, {kTable, kCell, kData, 19});
    from.ExpectChanges({At16(kCell, crc)});

    // CRC-8 goes on from the byte in its cell (top bit set) and stores that byte alone; its neighbours keep theirs.
    Call(Crc8TableBuild_routine, {kTable, 0x07});
    const ChangedBytes t8 = Table(1, 0x07);
    struct Crc8Case {
        u32 from, length;
    } crc8Cases[] = {{0xA5, 19}, {0x00, 7}, {0xFF, 0}, {0x81, 1}};
    for (const Crc8Case& c : crc8Cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.length);
        u32 want = c.from;
        for (u32 i = 0; i < c.length; i++) want = t8.bytes[(want ^ Peek8(kData + i)) & 0xFF];
        Plant32(kCell, 0x5A6B7C00 | c.from);
        MemoryWatch update8 = WatchMemory();
        Call(Crc8Update_routine, {kTable, kCell, kData, c.length});
        update8.ExpectChanges({At8(kCell, want)});
    }
}

TEST_F(ChecksumTest, BitCountOverValues) {
    Plant32(0x02084F6C, 0x55555555);
    Plant32(0x02084F70, 0x33333333);
    Plant32(0x02084F74, 0x0F0F0F0F);
    for (u32 v : {0u, 1u, 0xFFFFFFFFu, 0x80000001u, 0x12345678u, 0xF0F00F0Fu, 0x7FFFFFFFu, 0xDEADBEEFu})
        EXPECT_EQ(CallChanging(BitCount32_routine, {v}, {}), static_cast<u32>(__builtin_popcount(v)))
            << std::hex << v;
}

} // namespace

namespace {

// The one-call digest runs the real init, update and final on a context below
// its saved registers: only the digest changes off the stack.
TEST_F(ChecksumTest, Sha1DigestDrivesTheContextRoutines) {
    constexpr u32 kHook = 0x02103000;
    fentest::PlantSha1Words([this](u32 a, u32 v) { Plant32(a, v); }, kHook);
    PlantString(kData, "abc");
    Through(SysSha1Init_routine.address, &SysSha1Init);
    Through(SysSha1Update_routine.address, &SysSha1Update);
    Through(SysSha1Final_routine.address, &SysSha1Final);
    MemoryWatch watch = WatchMemory();
    Call(SysSha1Digest_routine, {kCell, kData, 3});
    // Each step is handed the one context, word-aligned below the four saved registers.
    constexpr u32 kContext = kStackTop - 16 - 104;
    ExpectCallList({{SysSha1Init_routine.address, {kContext}},
                    {SysSha1Update_routine.address, {kContext, kData, 3}},
                    {SysSha1Final_routine.address, {kContext, kCell}}});
    watch.ExpectChanges({{kCell, {0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81, 0x6A, 0xBA, 0x3E,
                                  0x25, 0x71, 0x78, 0x50, 0xC2, 0x6C, 0x9C, 0xD0, 0xD8, 0x9D}}});
    EXPECT_EQ(Reg(13), kStackTop);
}

} // namespace
} // namespace checksum_test
