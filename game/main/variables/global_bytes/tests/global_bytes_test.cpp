// The global byte accessors read and write their own record's byte through
// their own pool words; tests compare unsigned bytes against their constants.
#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace global_bytes_test {
namespace {
using namespace fentest;

constexpr u32 kRecord = 0x02180000;

class GlobalBytesTest : public GameTest {};

TEST_F(GlobalBytesTest, GettersReadTheirOwnByteUnsigned) {
    struct Case {
        const fen::Routine* routine;
        u32 pool, offset;
    } cases[] = {
        {&StoredByteGet_routine, 0x020484AC, 0},  {&GlobalByte0Get_routine, 0x0204AFCC, 0},
        {&GlobalByte1Get_routine, 0x0204AECC, 1}, {&GlobalByte2Get_routine, 0x0204AEAC, 2},
        {&GlobalByte3Get_routine, 0x0204AEDC, 3}, {&GlobalByte4Get_routine, 0x0204AEEC, 4},
        {&GlobalByte5Get_routine, 0x0204AEFC, 5}, {&GlobalByte6Get_routine, 0x0204AF0C, 6},
        {&GlobalByte7Get_routine, 0x0204AF1C, 7}, {&GlobalByte8Get_routine, 0x0204AF2C, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address);
        // Each record is its own: a routine that read another pool word would see 0x77.
        for (const Case& other : cases) Plant32(other.pool, 0x02181000);
        Fill(0x02181000, 16, 0x77);
        Plant32(c.pool, kRecord);
        PlantDistinct(kRecord, 16); // neighbours that show a wider or misplaced read
        Put8(kRecord + c.offset, 0xC8);
        EXPECT_EQ(CallChanging(*c.routine, {}, {}), 0xC8u);
        Put8(kRecord + c.offset, 3);
        EXPECT_EQ(CallChanging(*c.routine, {}, {}), 3u);
    }
}

TEST_F(GlobalBytesTest, TestsCompareTheUnsignedByte) {
    struct Case {
        const fen::Routine* routine;
        u32 pool, offset;
        std::vector<u8> passing;
    } cases[] = {
        {&GlobalFlagIsSet_routine, 0x0204AE7C, 0, {}},
        {&GlobalFlagAtLeast2_routine, 0x0204AE9C, 0, {}},
        {&GlobalByte0InRange2To3_routine, 0x0204AFF4, 0, {2, 3}},
        {&GlobalByte0Is4_routine, 0x0204B014, 0, {4}},
        {&GlobalByte2Is1_routine, 0x0204AF74, 2, {1}},
        {&GlobalByte2Is2_routine, 0x0204AF94, 2, {2}},
    };
    for (const Case& c : cases) {
        Plant32(c.pool, kRecord);
        for (u32 v : {0u, 1u, 2u, 3u, 4u, 5u, 200u, 255u}) {
            PlantDistinct(kRecord, 4);
            Put8(kRecord + c.offset, v);
            bool expected;
            if (c.routine == &GlobalFlagIsSet_routine)
                expected = v != 0;
            else if (c.routine == &GlobalFlagAtLeast2_routine)
                expected = v >= 2;
            else
                expected = std::find(c.passing.begin(), c.passing.end(), v) != c.passing.end();
            EXPECT_EQ(CallChanging(*c.routine, {}, {}), expected ? 1u : 0u)
                << std::hex << c.routine->address << " " << v;
        }
    }
}

TEST_F(GlobalBytesTest, Bytes12TestReadsByte2OnlyWhenByte1Fails) {
    Plant32(0x0204AF54, kRecord);
    struct Case {
        u8 byte1, byte2;
        u32 expected;
    } cases[] = {{0, 3, 1}, {3, 1, 0}, {1, 0, 1}, {2, 0, 1}, {0, 2, 0}, {255, 3, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        Put8(kRecord + 1, c.byte1);
        Put8(kRecord + 2, c.byte2);
        EXPECT_EQ(CallChanging(GlobalBytes12Test_routine, {}, {}), c.expected) << int(c.byte1) << " " << int(c.byte2);
    }
}

TEST_F(GlobalBytesTest, SettersStoreTheLowByteOnly) {
    Fill(kRecord, 16, 0xEE);
    Plant32(0x0204B024, kRecord), Plant32(0x0204AEBC, kRecord), Plant32(0x020484BC, kRecord + 8);
    MemoryWatch watch = WatchMemory();
    Call(GlobalByte0Set_routine, {0x103});
    Call(GlobalByte2Set_routine, {0xFFFFFF01});
    Call(StoreByteArg_routine, {0x1FF});
    watch.ExpectChanges({At8(kRecord, 3), At8(kRecord + 2, 1), At8(kRecord + 8, 0xFF)});
}

TEST_F(GlobalBytesTest, Byte9CopiesBothWays) {
    const u32 mine = 0x02182000;
    Plant32(0x0204AFA8, kRecord);
    Plant32(0x0204AFBC, kRecord);
    PlantDistinct(kRecord, 16), PlantDistinct(mine, 4, 1);
    Put8(kRecord + 9, 0x9C);
    MemoryWatch copy = WatchMemory();
    Call(GlobalByte9Copy_routine, {mine});
    copy.ExpectChanges({At8(mine, 0x9C)});
    Put8(mine, 0x41);
    MemoryWatch store = WatchMemory();
    Call(GlobalByte9Store_routine, {mine});
    store.ExpectChanges({At8(kRecord + 9, 0x41)});
}

u32 gArrived[4];
void Rec36Target() {
    for (int i = 0; i < 4; i++) gArrived[i] = recomp.regs[i];
    gArrived[3] = recomp.regs[fen::LR];
    recomp.regs[0] = 0x1234;
    fen::ReturnToLr();
}

TEST_F(GlobalBytesTest, Rec36ForwardPassesTheSignedHalfword) {
    Plant32(0x0204B040, kRecord);
    Plant32(0x0204B044, 0x02300000);
    Plant32(0x0204B048, 0x12CAFE34);
    PlantDistinct(kRecord + 32, 8);
    Put16(kRecord + 36, 0x80FE); // its low byte alone would read as another value
    Double(0x02300000, Rec36Target);
    EXPECT_EQ(CallChanging(GlobalRec36Forward_routine, {7, 8, 9}, {}), 0x1234u);
    EXPECT_EQ(gArrived[0], 0x12CAFE34u);
    EXPECT_EQ(gArrived[1], 0xFFFF80FEu);
    EXPECT_EQ(gArrived[2], 0x400u);
    EXPECT_EQ(gArrived[3], fentest::kTestReturn) << "the target returns to the forwarder's caller";
}

} // namespace
} // namespace global_bytes_test
