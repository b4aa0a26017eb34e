// The grid mode's display rows through the main program's real setting
// routines, read back from the tables behind their pool words; and the plain
// veneers, which hand every register on and leave the caller's return alone.
#include <vector>

#include "game/tests/fixture/grid_mode_state.h"

namespace display_layers_test {
namespace {
using namespace ov29test;
using fentest::ChangedBytes, fentest::MemoryWatch, fentest::At16, fentest::ZerosAt;

constexpr u32 kOrderTable = 0x02250000, kRow5Table = 0x02250100, kRow10Table = 0x02250200, kPairA = 0x02250300,
              kPairB = 0x02250400;

class DisplayLayersTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        Plant32(0x020090BC, kOrderTable);
        Plant32(0x020091F4, kRow5Table);
        Plant32(0x02009468, kRow10Table);
        Plant32(0x020094E0, kPairA);
        Plant32(0x020094E4, kPairB);
        for (u32 t : {kOrderTable, kRow5Table, kRow10Table, kPairA, kPairB}) Fill(t, 0x40, 0xAA);
    }
    // Row `row` of the layer-order table as four words.
    static fentest::ChangedBytes OrderRow(u32 row, std::initializer_list<u32> words) {
        fentest::ChangedBytes out{kOrderTable + 16 * row, {}};
        for (u32 w : words)
            for (u32 i = 0; i < 4; i++) out.bytes.push_back(static_cast<u8>(w >> 8 * i));
        return out;
    }
};

TEST_F(DisplayLayersTest, SetupGivesBothScreensTheModesRows) {
    // Row 2 of each table is not the mode's: it stays as planted.
    MemoryWatch watch = WatchMemory();
    Call(ModeDisplaySetup_routine, {});
    watch.ExpectChanges(
        {OrderRow(0, {1, 0, 2, 3}), OrderRow(1, {0, 1, 2, 3}), fentest::ChangedBytes{kRow10Table, {1, 2, 2, 2, 2}},
         fentest::ChangedBytes{kRow10Table + 10, {2, 2, 2, 2, 2}}, At16(kPairA, 0x40), At16(kPairB, 0x40),
         At16(kPairA + 10, 0x40), At16(kPairB + 10, 0x40), ZerosAt(kRow5Table, 4), ZerosAt(kRow5Table + 5, 4)});
}

TEST_F(DisplayLayersTest, PlainAndSwappedOrdersChangeOnlyTheTopScreen) {
    // The starting orders: top screen swapped, bottom screen plain.
    CallChanging(DispLayerOrderInit_routine, {}, {OrderRow(0, {1, 0, 2, 3}), OrderRow(1, {0, 1, 2, 3})});
    CallChanging(DispLayerOrderPlain_routine, {}, {OrderRow(0, {0, 1, 2, 3})});
    CallChanging(DispLayerOrderSwapped_routine, {}, {OrderRow(0, {1, 0, 2, 3})});
}

TEST_F(DisplayLayersTest, PlainVeneersPassEverythingOn) {
    struct Veneer {
        const fen::Routine* routine;
        u32 word;
    };
    // Each veneer's word lies 8 bytes after it.
    const Veneer veneers[] = {{&Veneer2e095c_routine, 0x022E0964},
                              {&Veneer2e0dd8_routine, 0x022E0DE0},
                              {&Veneer2e0de4_routine, 0x022E0DEC},
                              {&Veneer2e0df0_routine, 0x022E0DF8},
                              {&Veneer2e12f8_routine, 0x022E1300}};
    u32 target = 0x021F0000;
    for (const Veneer& v : veneers) {
        Plant32(v.word, target);
        Fake(target, [](u32* r) { return r[0] ^ 0x5A5A5A5Au; });
        // Full words, each its own: a register handed on in another's place shows.
        EXPECT_EQ(CallChanging(*v.routine, {0x81828384, 0x91929394, 0xA1A2A3A4, 0xB1B2B3B4}, {}),
                  0x81828384u ^ 0x5A5A5A5Au)
            << std::hex << v.routine->address;
        const auto calls = CallsTo(target);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].r0, 0x81828384u);
        EXPECT_EQ(calls[0].r1, 0x91929394u);
        EXPECT_EQ(calls[0].r2, 0xA1A2A3A4u);
        EXPECT_EQ(calls[0].r3, 0xB1B2B3B4u);
        EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "the caller's return address";
        target += 0x100;
    }
}

} // namespace
} // namespace display_layers_test
