// The team panel's work block with doubles of the overlay-10 panel routines
// and the team services: creation once, show/hide/refresh gating, the scroll
// pair, and the packing of shown slots into entries with the value limit.
#include "game/declarations/ov10.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace team_work_test {
namespace {
using namespace ov11test;

constexpr u32 kBlock = 0x02130000, kRecords = 0x02140000;

class TeamWorkTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        ptr_ = PlantPool(0x022DC364);
        for (u32 pool :
             {0x022DC39Cu, 0x022DC3F8u, 0x022DC430u, 0x022DC468u, 0x022DC490u, 0x022DC4FCu, 0x022DC530u, 0x022DC6C0u})
            Plant32(pool, ptr_);
        for (u32 a : {TeamPanelLayersInit_routine.address, TeamPanelCreate_routine.address,
                      TeamPanelDestroy_routine.address, TeamPanelEntrySet_routine.address,
                      TeamPanelStepShown_routine.address, TeamPanelAuxApply_routine.address,
                      TeamPanelOpen_routine.address, TeamPanelUpdate_routine.address, TeamPanelClose_routine.address,
                      TeamPanelEntryClear_routine.address, TeamPanelSetEntries_routine.address})
            Spy(a);
        Returns(MemAlloc_routine.address, kBlock);
        Spy(MemFree_routine.address);
    }
    u32 ptr_ = 0;
};

TEST_F(TeamWorkTest, HeadCreatesTheBlockOnce) {
    struct Case {
        u32 record;
        s16 level;
        u32 flag;
    } cases[] = {{0, 0, 1}, {kRecords, 600, 0}, {kRecords, 601, 1}};
    for (const Case& c : cases) {
        ForgetCalls();
        Plant32(ptr_, 0);
        Returns(RosterMember0Ptr_routine.address, c.record);
        Put16(kRecords + 4, static_cast<u16>(c.level));
        Fill(kBlock, 412, 0xAA);
        Call(Ov11Head_routine, {0x101, 0x11, 0x22, 0x33}, {0x44, 0x55});
        EXPECT_EQ(Peek32(ptr_), kBlock);
        ExpectCallsTo(MemAlloc_routine, {{412, 0}}); // (size, kind)
        const auto layers = CallsTo(TeamPanelLayersInit_routine.address).at(0);
        EXPECT_EQ(std::vector<u32>({layers.r0, layers.r1, layers.r2, layers.r3, layers.stack[0], layers.stack[1]}),
                  std::vector<u32>({kBlock + 0x170, 0x11, 0x22, 0x33, 0x44, 0x55}));
        const auto create = CallsTo(TeamPanelCreate_routine.address).at(0);
        EXPECT_EQ(std::vector<u32>({create.r0, create.r1}), std::vector<u32>({kBlock + 0x170, c.flag})) << c.level;
        EXPECT_EQ(CallOrder(),
                  (std::vector<u32>{MemAlloc_routine.address, RosterMember0Ptr_routine.address,
                                    TeamPanelLayersInit_routine.address, TeamPanelCreate_routine.address}));
        EXPECT_EQ(Bytes(kBlock + 0x184, 0x18),
                  (std::vector<u8>{0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0, 0, 0, 0, 0,    0,    0,    0,    0,    0,    0,    0xAA}));
    }
    ForgetCalls();
    Call(Ov11Head_routine, {1, 2, 3, 4}, {5, 6});
    EXPECT_TRUE(CallOrder().empty()) << "the block exists";
}

TEST_F(TeamWorkTest, ShowHideRefreshAndScroll) {
    // Nothing happens without a block.
    Plant32(ptr_, 0);
    for (const fen::Routine* r :
         {&Ov11PanelShow_routine, &Ov11PanelHide_routine, &Ov11PanelRefresh_routine, &Ov11PanelStep_routine,
          &Ov11PanelScrollReset_routine, &Ov11WorkFlagSet_routine, &Ov11WorkRelease_routine})
        Call(*r, {});
    EXPECT_TRUE(CallOrder().empty());
    Plant32(ptr_, kBlock);
    Fill(kBlock + 0x184, 0x18, 0);
    Ov11Double(Ov11TeamEntriesBuild_routine.address);
    Call(Ov11PanelRefresh_routine, {});
    Call(Ov11PanelHide_routine, {});
    Call(Ov11WorkFlagSet_routine, {});
    EXPECT_EQ(CallOrder(), std::vector<u32>{Ov11TeamEntriesBuild_routine.address}) << "hidden: rebuilt, not drawn";
    EXPECT_EQ(Peek8(kBlock + 0x19A), 1);
    ForgetCalls();
    Call(Ov11PanelShow_routine, {});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{Ov11TeamEntriesBuild_routine.address, TeamPanelOpen_routine.address,
                                             TeamPanelUpdate_routine.address}));
    const auto open = CallsTo(TeamPanelOpen_routine.address).at(0);
    EXPECT_EQ(std::vector<u32>({open.r0, open.r1, open.r2}), std::vector<u32>({kBlock, 1, 0}));
    EXPECT_EQ(Peek8(kBlock + 0x185), 1);
    EXPECT_EQ(Peek8(kBlock + 0x184), 1);
    ForgetCalls();
    Call(Ov11PanelShow_routine, {});
    EXPECT_TRUE(CallOrder().empty()) << "already shown";
    Call(Ov11PanelRefresh_routine, {});
    EXPECT_EQ(CallOrder(), std::vector<u32>{TeamPanelUpdate_routine.address});
    EXPECT_EQ(Peek8(kBlock + 0x19A), 0);
    Call(Ov11PanelRefresh_routine, {});
    EXPECT_EQ(CallOrder().size(), 1u);
    // Scroll: the pending extra once, then both maps every time.
    const u32 pair = kData;
    Plant32(0x022DC500, pair);
    Plant32(kBlock + 0x178, 0x02150000);
    Plant32(kBlock + 0x17C, 0x02150100);
    Spy(BgMapSetScroll_routine.address);
    ForgetCalls();
    Call(Ov11PanelScrollReset_routine, {});
    Call(Ov11PanelScrollReset_routine, {});
    EXPECT_EQ(CallsTo(TeamPanelAuxApply_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(TeamPanelAuxApply_routine.address).at(0).r0, 1u);
    const auto scrolls = CallsTo(BgMapSetScroll_routine.address);
    ASSERT_EQ(scrolls.size(), 4u);
    EXPECT_EQ(scrolls[0].r0, 0x02150000u);
    EXPECT_EQ(scrolls[1].r0, 0x02150100u);
    EXPECT_EQ(scrolls[1].r1, pair);
    Call(Ov11PanelStep_routine, {});
    EXPECT_EQ(CallsTo(TeamPanelStepShown_routine.address).at(0).r0, 1u);
    ForgetCalls();
    Call(Ov11PanelHide_routine, {});
    EXPECT_EQ(Peek8(kBlock + 0x185), 0);
    Call(Ov11WorkRelease_routine, {});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{TeamPanelClose_routine.address, TeamPanelDestroy_routine.address,
                                             MemFree_routine.address}));
    EXPECT_EQ(Peek32(ptr_), 0u);
}

TEST_F(TeamWorkTest, ShownSlotsArePackedIntoEntries) {
    Plant32(ptr_, kBlock);
    const u32 bonus = kData;
    Put16(bonus, 7);
    Plant32(0x022DC6B8, bonus);
    Plant32(0x022DC6BC, 120);
    for (u32 i = 0; i < 4; i++) Put16(kBlock + 0x190 + 2 * i, 0xFFF0 + i);
    // Slots 1 and 3 shown; slot 0 has only bit 0.
    const u8 flags[] = {1, 3, 2, 7};
    for (u32 i = 0; i < 4; i++) {
        const u32 rec = kRecords + 0x100 * i;
        Put8(rec, flags[i]);
        Put8(rec + 2, 0x40 + i);
        Put16(rec + 6, 9);
        Put16(rec + 0x0C, 0x20 + i);
        Put16(rec + 0x0E, i == 1 ? 10 : 200); // slot 3 goes over the limit
    }
    Fake(StateRecord104At_routine.address, [](u32* r) { return kRecords + 0x100 * r[0]; });
    Spy(BitSetBuildAll_routine.address);
    Fake(BitArrayTest_routine.address, [](u32* r) -> u32 { return r[1] == 56; });
    Fake(KindDefByte20At_routine.address, [](u32* r) { return r[1] + 1; });
    Spy(GameStatsBlock_routine.address);
    Returns(GameStatsBlockSum76_routine.address, 50);
    Spy(ForwardByte1_routine.address, [](u32* r) { fen::St8(r[0], 'N'); });
    std::vector<u32> slotWords; // the fourth stack word of each entry
    Spy(TeamPanelEntrySet_routine.address, [&slotWords](u32*) { slotWords.push_back(fen::StackArg(3)); });
    Call(Ov11TeamEntriesBuild_routine, {kBlock});
    EXPECT_EQ(slotWords, (std::vector<u32>{0xFFFFFFF1, 0xFFFFFFF3})) << "the slot's halfword, signed";
    const auto sets = CallsTo(TeamPanelEntrySet_routine.address);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(
        std::vector<u32>({sets[0].r0, sets[0].r1, sets[0].r3, sets[0].stack[0], sets[0].stack[1], sets[0].stack[2]}),
        std::vector<u32>({kBlock, 1, 0x21, 0x41, 67, 67})); // 50 + 7 + 10
    EXPECT_EQ(
        std::vector<u32>({sets[1].r0, sets[1].r1, sets[1].r3, sets[1].stack[0], sets[1].stack[1], sets[1].stack[2]}),
        std::vector<u32>({kBlock + 92, 3, 0x23, 0x43, 120, 120})); // 257 over the limit
    EXPECT_EQ(sets[0].r2, sets[1].r2) << "the name buffer on the stack";
    EXPECT_EQ(CallsTo(GameStatsBlock_routine.address).at(0).r2, 1u);
    EXPECT_EQ(CallsTo(GameStatsBlock_routine.address).at(0).r3, 2u);
    const auto clears = CallsTo(TeamPanelEntryClear_routine.address);
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0].r0, kBlock + 184);
    EXPECT_EQ(clears[1].r0, kBlock + 276);
    const auto entries = CallsTo(TeamPanelSetEntries_routine.address).at(0);
    EXPECT_EQ(std::vector<u32>({entries.r0, entries.r1}), std::vector<u32>({kBlock, 0}));
    // No shown slot: four cleared entries.
    for (u32 i = 0; i < 4; i++) Put8(kRecords + 0x100 * i, 1);
    ForgetCalls();
    Call(Ov11TeamEntriesBuild_routine, {kBlock});
    EXPECT_EQ(CallsTo(TeamPanelEntryClear_routine.address).size(), 4u);
    EXPECT_EQ(CallsTo(TeamPanelSetEntries_routine.address).size(), 1u);
    // A value below zero is under the limit: the compare is signed.
    Put8(kRecords + 0x100, 3);
    Put16(kRecords + 0x100 + 0x0E, static_cast<u16>(-100));
    ForgetCalls();
    Call(Ov11TeamEntriesBuild_routine, {kBlock});
    const auto negative = CallsTo(TeamPanelEntrySet_routine.address);
    ASSERT_EQ(negative.size(), 1u);
    EXPECT_EQ(std::vector<u32>({negative[0].stack[1], negative[0].stack[2]}),
              std::vector<u32>(2, static_cast<u32>(-43))); // 50 + 7 - 100
}

} // namespace
} // namespace team_work_test
