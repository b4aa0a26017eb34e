// CRC check values of the standard polynomials, incremental updates and bit count.
#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace checksum_test {
namespace {

using namespace fentest;

constexpr u32 kTable = 0x02100000, kData = 0x02101000, kCell = 0x02102000;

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
        EXPECT_EQ(Call(c.calc, {kTable, kData, 9}).r0, c.check);
        EXPECT_EQ(Call(c.calc, {kTable, kData, 0}).r0, 0u);
        EXPECT_EQ(Reg(13), kStackTop);
    }
}

// Entry k of each table is the state after feeding byte k into a zero state; the
// CRC-8 builder drops bits above 7 only at the store.
TEST_F(ChecksumTest, TableEntries) {
    Call(Crc8TableBuild_routine, {kTable, 0x107});
    EXPECT_EQ(Peek8(kTable + 1), 0x07);
    EXPECT_EQ(Peek8(kTable + 0x80), 0x89);
    Call(Crc32TableBuild_routine, {kTable, 0xEDB88320});
    EXPECT_EQ(Peek32(kTable + 4 * 1), 0x77073096u);
    EXPECT_EQ(Peek32(kTable + 4 * 255), 0x2D02EF8Du);
    Call(Crc16TableBuild_routine, {kTable, 0xA001});
    EXPECT_EQ(Peek16(kTable + 2 * 1), 0xC0C1);
}

// Two updates over the halves of a buffer equal one compute; a zero length
// writes the cell back unchanged.
TEST_F(ChecksumTest, UpdatesRunOverSeveralRanges) {
    PlantString(kData, "The quick brown fox");
    Call(Crc32TableBuild_routine, {kTable, 0xEDB88320});
    const u32 whole = Call(Crc32Calc_routine, {kTable, kData, 19}).r0;
    Plant32(kCell, 0xFFFFFFFF);
    Call(Crc32Update_routine, {kTable, kCell, kData, 7});
    Call(Crc32Update_routine, {kTable, kCell, kData + 7, 12});
    EXPECT_EQ(~Peek32(kCell), whole);
    Plant32(kCell, 0x12345678);
    Call(Crc32Update_routine, {kTable, kCell, kData, 0});
    EXPECT_EQ(Peek32(kCell), 0x12345678u);

    Call(Crc16TableBuild_routine, {kTable, 0xA001});
    Plant32(kCell, 0xAAAA0000);
    Call(Crc16Update_routine, {kTable, kCell, kData, 19});
    EXPECT_EQ(Peek32(kCell), 0xAAAA0000u | Call(Crc16Calc_routine, {kTable, kData, 19}).r0)
        << "only the halfword cell changes";
}

TEST_F(ChecksumTest, BitCountOverValues) {
    Plant32(0x02084F6C, 0x55555555);
    Plant32(0x02084F70, 0x33333333);
    Plant32(0x02084F74, 0x0F0F0F0F);
    for (u32 v : {0u, 1u, 0xFFFFFFFFu, 0x80000001u, 0x12345678u, 0xF0F00F0Fu, 0x7FFFFFFFu, 0xDEADBEEFu})
        EXPECT_EQ(Call(BitCount32_routine, {v}).r0, static_cast<u32>(__builtin_popcount(v))) << std::hex << v;
}

} // namespace

namespace {

u32 shaCalls[3][3];
void Sha1Init() { shaCalls[0][0] = recomp.regs[0], fen::ReturnToLr(); }
void Sha1Update() {
    for (int i = 0; i < 3; i++) shaCalls[1][i] = recomp.regs[i];
    fen::ReturnToLr();
}
void Sha1Final() {
    for (int i = 0; i < 2; i++) shaCalls[2][i] = recomp.regs[i];
    fen::ReturnToLr();
}

// The one-call digest runs init, update and final on a context below its saved registers.
TEST_F(ChecksumTest, Sha1DigestDrivesTheContextRoutines) {
    Double(SysSha1Init_routine.address, Sha1Init);
    Double(SysSha1Update_routine.address, Sha1Update);
    Double(SysSha1Final_routine.address, Sha1Final);
    Call(SysSha1Digest_routine, {kCell, kData, 77});
    const u32 context = kStackTop - 16 - 104;
    EXPECT_EQ(shaCalls[0][0], context);
    EXPECT_EQ(shaCalls[1][0], context);
    EXPECT_EQ(shaCalls[1][1], kData);
    EXPECT_EQ(shaCalls[1][2], 77u);
    EXPECT_EQ(shaCalls[2][0], context);
    EXPECT_EQ(shaCalls[2][1], kCell);
    EXPECT_EQ(Reg(13), kStackTop);
}

} // namespace
} // namespace checksum_test
