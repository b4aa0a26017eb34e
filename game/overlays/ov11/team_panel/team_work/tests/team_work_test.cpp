// The team panel's work block with doubles of the overlay-10 panel routines
// and the team services: creation once, show/hide/refresh gating, the scroll
// pair, and the packing of shown slots into entries with the value limit.
#include "game/declarations/ov10.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace team_work_test {
namespace {
using namespace ov11test;

constexpr u32 kBlock = 0x02130000, kRecords = 0x02140000;
constexpr u32 kLayers = kBlock + 0x170, kAux = kBlock + 0x184, kShown = kBlock + 0x185, kPending = kBlock + 0x19A;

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
    // Runs a panel routine with the block's bytes as planted; its whole effect
    // is `changes` and `calls`.
    void Step(const fen::Routine& routine, const std::vector<ChangedBytes>& changes,
              const std::vector<CallRow>& calls) {
        ForgetCalls();
        CallChanging(routine, {}, changes);
        ExpectCallList(calls);
    }
    u32 ptr_ = 0;
};

TEST_F(TeamWorkTest, HeadCreatesTheBlockOnce) {
    struct Case {
        u32 record;
        s16 level;
        u32 flag;
    } cases[] = {{0, 0, 1}, {kRecords, 600, 0}, {kRecords, 601, 1}, {kRecords, -700, 0}};
    for (const Case& c : cases) {
        ForgetCalls();
        Plant32(ptr_, 0);
        Returns(RosterMember0Ptr_routine.address, c.record);
        Put16(kRecords + 4, static_cast<u16>(c.level));
        PlantDistinct(kBlock, 412, 11);
        MemoryWatch watch = WatchMemory();
        Call(Ov11Head_routine, {0x1C1, 0x11, 0x22, 0x33}, {0x44, 0x55});
        std::vector<ChangedBytes> rows = {
            At32(ptr_, kBlock),     At8(kPending, 0), At16(kBlock + 0x198, 0), At8(kBlock + 0x186, 0xC1),
            At8(kBlock + 0x187, 0), At8(kAux, 0),     At8(kShown, 0)};
        for (u32 i = 0; i < 4; i++)
            rows = rows + std::vector{At16(kBlock + 0x188 + 2 * i, 0xFFFF), ZerosAt(kBlock + 0x190 + 2 * i, 2)};
        watch.ExpectChanges(rows);
        ExpectCallList({{MemAlloc_routine.address, {412, 0}}, // (size, kind)
                        {RosterMember0Ptr_routine.address, {}},
                        {TeamPanelLayersInit_routine.address, {kLayers, 0x11, 0x22, 0x33, 0x44, 0x55}},
                        {TeamPanelCreate_routine.address, {kLayers, c.flag}}});
    }
    ForgetCalls();
    Plant32(ptr_, kBlock);
    MemoryWatch watch = WatchMemory();
    Call(Ov11Head_routine, {1, 2, 3, 4}, {5, 6});
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallOrder().empty()) << "the block exists";
}

TEST_F(TeamWorkTest, ShowHideRefreshAndScroll) {
    // Nothing happens without a block.
    Plant32(ptr_, 0);
    for (const fen::Routine* r :
         {&Ov11PanelShow_routine, &Ov11PanelHide_routine, &Ov11PanelRefresh_routine, &Ov11PanelStep_routine,
          &Ov11PanelScrollReset_routine, &Ov11WorkFlagSet_routine, &Ov11WorkRelease_routine})
        Step(*r, {}, {});
    Plant32(ptr_, kBlock);
    PlantDistinct(kBlock, 412, 12);
    const u32 pair = kData, mapA = 0x02150000, mapB = 0x02150100;
    Plant32(0x022DC500, pair);
    Plant32(kBlock + 0x178, mapA);
    Plant32(kBlock + 0x17C, mapB);
    Ov11Double(Ov11TeamEntriesBuild_routine.address);
    Spy(BgMapSetScroll_routine.address);
    const CallRow build{Ov11TeamEntriesBuild_routine.address, {kBlock}};
    const CallRow update{TeamPanelUpdate_routine.address, {}};

    // Hidden: nothing is drawn, stepped or scrolled; a change is still rebuilt.
    PlantZero(kShown, 1);
    Step(Ov11PanelRefresh_routine, {}, {});
    Step(Ov11PanelHide_routine, {}, {});
    Step(Ov11PanelStep_routine, {}, {});
    Step(Ov11PanelScrollReset_routine, {}, {});
    PlantZero(kPending, 1);
    Step(Ov11WorkFlagSet_routine, {At8(kPending, 1)}, {build});

    // Showing rebuilds, opens and draws.
    PlantZero(kPending, 1);
    PlantZero(kAux, 1);
    Step(Ov11PanelShow_routine, {At8(kAux, 1), At8(kShown, 1), At8(kPending, 1)},
         {build, {TeamPanelOpen_routine.address, {kBlock, 1, 0}}, update});
    Put8(kShown, 0x80);
    Step(Ov11PanelShow_routine, {}, {}); // already shown

    // Refresh only with a change pending.
    Put8(kPending, 0x81);
    Step(Ov11PanelRefresh_routine, {At8(kPending, 0)}, {update});
    Step(Ov11PanelRefresh_routine, {}, {});

    // Scroll: the pending extra once, then both maps every time.
    Put8(kAux, 0x83);
    Step(Ov11PanelScrollReset_routine, {At8(kAux, 0)},
         {{TeamPanelAuxApply_routine.address, {0x83}},
          {BgMapSetScroll_routine.address, {mapA, pair}},
          {BgMapSetScroll_routine.address, {mapB, pair}}});
    Step(Ov11PanelScrollReset_routine, {},
         {{BgMapSetScroll_routine.address, {mapA, pair}}, {BgMapSetScroll_routine.address, {mapB, pair}}});
    Step(Ov11PanelStep_routine, {}, {{TeamPanelStepShown_routine.address, {0x80}}});

    Put8(kAux, 0x84); // its neighbour, left as it is
    Step(Ov11PanelHide_routine, {At8(kShown, 0)}, {{TeamPanelClose_routine.address, {}}});
    Step(Ov11WorkRelease_routine, {At32(ptr_, 0)},
         {{TeamPanelDestroy_routine.address, {kBlock}}, {MemFree_routine.address, {kBlock}}});
}

TEST_F(TeamWorkTest, ShownSlotsArePackedIntoEntries) {
    Plant32(ptr_, kBlock);
    const u32 bonus = kData;
    Put16(bonus, 0x0107); // past a byte, as the limit and the kinds
    Plant32(0x022DC6B8, bonus);
    Plant32(0x022DC6BC, 0x200);
    for (u32 i = 0; i < 4; i++) Put16(kBlock + 0x190 + 2 * i, 0xFF10 + i); // high byte not the low byte's sign
    // Slots 1 and 3 shown; slot 0 has only bit 0, slot 2 only bit 1.
    const u8 flags[] = {0xFD, 0xC3, 0xFE, 0x87};
    auto rec = [](u32 i) { return kRecords + 0x100 * i; };
    for (u32 i = 0; i < 4; i++) {
        Put8(rec(i), flags[i]);
        Put8(rec(i) + 2, 0xC0 + i);
        Put16(rec(i) + 6, 0xFE78 - i);
        Put16(rec(i) + 0x0C, 0x1A0 + i);
        Put16(rec(i) + 0x0E, i == 1 ? 10 : 200); // slot 3 goes over the limit
    }
    Fake(StateRecord104At_routine.address, [rec](u32* r) { return rec(r[0]); });
    Spy(BitSetBuildAll_routine.address);
    Fake(BitArrayTest_routine.address, [](u32* r) -> u32 { return r[1] == 56 ? 0x100 : 0; });
    Fake(KindDefByte20At_routine.address, [](u32* r) { return r[1] + 1; });
    Spy(GameStatsBlock_routine.address);
    Returns(GameStatsBlockSum76_routine.address, 50);
    Spy(ForwardByte1_routine.address, [](u32* r) { fen::St8(r[0], 'N'); });

    // The calls of every slot, shown or not; the stack buffers are the build's own frame cells (below r4-r9
    // and lr, 0x78 bytes: four stack arguments, the 16-byte bit set, the 24-byte stats block, then the
    // name), apart from each other and the same for every slot.
    auto expectBuild = [&](std::vector<u32> shown, std::vector<u32> values) {
        constexpr u32 frame = kStackTop - 28 - 0x78;
        constexpr u32 bits = frame + 0x10, stats = frame + 0x20, name = frame + 0x38;
        std::vector<CallRow> rows;
        u32 count = 0;
        for (u32 i = 0; i < 4; i++) {
            rows.push_back({StateRecord104At_routine.address, {i}});
            if (std::find(shown.begin(), shown.end(), i) == shown.end()) continue;
            const u32 kind = 0x1A0 + i, value = values[count];
            rows.insert(rows.end(), {{BitSetBuildAll_routine.address, {bits, kind, 0xFFFFFE78 - i}},
                                     {BitArrayTest_routine.address, {bits, 56}},
                                     {KindDefByte20At_routine.address, {kind, 0}},
                                     {KindDefByte20At_routine.address, {kind, 1}},
                                     {GameStatsBlock_routine.address, {stats, kind, 1, 2}},
                                     {GameStatsBlockSum76_routine.address, {stats}},
                                     {ForwardByte1_routine.address, {name, rec(i)}},
                                     {TeamPanelEntrySet_routine.address,
                                      {kBlock + 92 * count, i, name, kind, 0xC0 + i, value, value, 0xFFFFFF10 + i}}});
            count++;
        }
        for (; count < 4; count++) rows.push_back({TeamPanelEntryClear_routine.address, {kBlock + 92 * count}});
        rows.push_back({TeamPanelSetEntries_routine.address, {kBlock, 0}});
        ExpectCallList(rows);
    };
    MemoryWatch watch = WatchMemory();
    Call(Ov11TeamEntriesBuild_routine, {kBlock});
    watch.ExpectUnchanged();           // the entries are the panel's to write
    expectBuild({1, 3}, {323, 0x200}); // 50 + 263 + 10; 513 one over the limit

    // No shown slot: four cleared entries.
    for (u32 i = 0; i < 4; i++) Put8(rec(i), 0xFE);
    Put8(rec(3), 0xFD);
    ForgetCalls();
    CallChanging(Ov11TeamEntriesBuild_routine, {kBlock}, {});
    ExpectCallList({{StateRecord104At_routine.address, {0}},
                    {StateRecord104At_routine.address, {1}},
                    {StateRecord104At_routine.address, {2}},
                    {StateRecord104At_routine.address, {3}},
                    {TeamPanelEntryClear_routine.address, {kBlock}},
                    {TeamPanelEntryClear_routine.address, {kBlock + 92}},
                    {TeamPanelEntryClear_routine.address, {kBlock + 184}},
                    {TeamPanelEntryClear_routine.address, {kBlock + 276}},
                    {TeamPanelSetEntries_routine.address, {kBlock, 0}}});

    // Without the bonus bit, and a value below zero is under the limit: the compare is signed.
    Put8(rec(3), 3);
    Put16(rec(3) + 0x0E, static_cast<u16>(-100));
    Fake(BitArrayTest_routine.address, [](u32*) -> u32 { return 0; });
    ForgetCalls();
    CallChanging(Ov11TeamEntriesBuild_routine, {kBlock}, {});
    expectBuild({3}, {static_cast<u32>(-50)}); // 50 - 100
}

} // namespace
} // namespace team_work_test
