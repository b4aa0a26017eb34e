// Colour words against hand-computed values, the buffer CRC against the
// published CRC-32 check value and a bitwise host CRC (with the game's real
// table and CRC routines), and the veneer by what its target receives.
#include <string>

#include "game/declarations/main.h"
#include "game/tests/fixture/recorder.h"

namespace colour_test {
namespace {

using namespace recordertest;
using namespace fentest;
using fen::u8;

constexpr u32 kColour = 0x02120000, kWord = 0x02120010, kData = 0x02121000, kTable = 0x02130000;
constexpr u32 kVeneerTarget = 0x02300000;

// Reflected CRC-32, bit by bit.
u32 HostCrc32(const std::vector<u8>& bytes) {
    u32 crc = 0xFFFFFFFF;
    for (u8 b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; i++) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

class ColourTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        Plant32(0x02004FC8, 0xEDB88320);
        Plant32(0x02004F7C, kVeneerTarget);
        Record<MemAlloc_routine.address>();
        gResults[MemAlloc_routine.address] = kTable;
        Record<MemFree_routine.address>();
        Record<kVeneerTarget>();
    }
};

TEST_F(ColourTest, ColourWordDropsTheLowBits) {
    struct Case {
        u8 red, green, blue;
        u32 word;
    };
    const Case cases[] = {{0xFF, 0xFF, 0xFF, 0x7FFF}, {0x07, 0x07, 0x07, 0}, {0x08, 0x10, 0x20, 0x1041},
                          {0xF8, 0, 0, 0x001F},       {0, 0xF8, 0, 0x03E0},  {0, 0, 0xF8, 0x7C00},
                          {0x80, 0x40, 0x2F, 0x1510}};
    for (const Case& c : cases) {
        PlantBytes(kColour, {c.red, c.green, c.blue, 0x77});
        SCOPED_TRACE(testing::Message() << +c.red << " " << +c.green << " " << +c.blue);
        Plant32(kWord, 0xAAAAAAAA);
        MemoryWatch watch = WatchMemory();
        Call(ColorRgb8To15_routine, {kWord, kColour});
        watch.ExpectChanges({At16(kWord, c.word)}); // a halfword
    }
}

TEST_F(ColourTest, BufferCrcBuildsAndFreesItsTable) {
    const std::string check = "123456789";
    std::vector<u8> varied(1000);
    for (size_t i = 0; i < varied.size(); i++) varied[i] = static_cast<u8>(i * 37 + (i >> 3));
    struct Case {
        std::vector<u8> bytes;
        u32 crc;
    };
    const Case cases[] = {{{}, 0}, {{check.begin(), check.end()}, 0xCBF43926}, {varied, HostCrc32(varied)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        gCalls.clear();
        PlantBytes(kData, c.bytes);
        PlantDistinct(kTable, 1024 + 16, 7);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Crc32Buffer_routine, {kData, static_cast<u32>(c.bytes.size())}).r0, c.crc);
        // The table of 256 words (1024 bytes, kind 15), freed after; only the table changes.
        ExpectCallList({{MemAlloc_routine.address, {1024, 15}}, {MemFree_routine.address, {kTable}}});
        std::vector<ChangedBytes> table;
        for (u32 n = 0; n < 256; n++) {
            u32 v = n;
            for (int k = 0; k < 8; k++) v = v & 1 ? (v >> 1) ^ 0xEDB88320 : v >> 1;
            table.push_back(At32(kTable + 4 * n, v));
        }
        watch.ExpectChanges(table);
    }
    EXPECT_EQ(Peek32(kTable + 4), 0x77073096u) << "the table was built in the allocated block";
}

// Every register and the stack as the caller left them: the target finds the stack words where they were.
TEST_F(ColourTest, VeneerKeepsEveryArgument) {
    MemoryWatch watch = WatchMemory();
    Call(PoolWordVeneer_routine, {0x8000000B, 0x02100016, 0xFFFF0021, 0x7FFF002C}, {0x01234567, 0x89ABCDEF});
    watch.ExpectUnchanged();
    fentest::ExpectCallList(
        {{kVeneerTarget, {0x8000000B, 0x02100016, 0xFFFF0021, 0x7FFF002C, 0x01234567, 0x89ABCDEF}}});
}

} // namespace
} // namespace colour_test
