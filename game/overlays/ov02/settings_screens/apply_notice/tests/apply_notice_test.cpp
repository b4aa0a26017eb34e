// The settings-apply notice's chain on the real fade records, step control,
// message panel and slot commit: the panel opened once both fades are done,
// the waits on the panel, the close without the closing-work wait, and the
// shared byte setter, and the named loads and map rows over the file
// system's doubles. Overlay 0's settings writer is a double.
#include <gtest/gtest.h>

#include "game/overlays/ov02/tests/settings_screens_fixture.h"

namespace apply_notice_test {
namespace {
using namespace ov02test;

class Ov2ApplyNoticeTest : public SettingsScreenTest {
protected:
    static constexpr u32 kNoticeFlag = 0x02133000, kRecord = 0x02133100, kRegA = 0x02133200, kRegB = 0x02133300;

    void SetUp() override {
        SettingsScreenTest::SetUp();
        UseFades();
        PlantSuccessors({0x02342794, 0x023427C4, 0x023428AC, 0x023428FC, 0x02342924, 0x02342968, 0x023429C4});
        PlantSpritePools();
        UseFrameBankAndMarks();
        UseMessagePanel();
        UseSlotCommits();
        UseNamedLoads();
        for (u32 k = 0; k < 3; k++) PlantNamedLoad(0x0234283C + 8 * k, 0x02342840 + 8 * k, k + 1);
        UseMapRows();
        Plant32(kNoticeFlagHidePool, kNoticeFlag), Put8(kNoticeFlag, 0);
        Plant32(0x023427A4, kRecord);
        Plant32(0x02342854, kRegA), Plant32(0x02342858, kRegB);
    }
    // The chain's own bytes: the step control, the shared record, the notice flag, the raised
    // registers and both display controls.
    // (A panel's open turns the main engine's windows on: its own test's.)
    static std::vector<std::pair<u32, u32>> Own(bool mainDisplay = true) {
        std::vector<std::pair<u32, u32>> out{{kStepControl, kStepControl + 32},
                                             {kRecord, kRecord + 4},
                                             {kNoticeFlag, kNoticeFlag + 4},
                                             {kRegA - 2, kRegA + 6},
                                             {kRegB - 2, kRegB + 6},
                                             {kSubDisplay, kSubDisplay + 4}};
        if (mainDisplay) out.push_back({0x04000000, 0x04000004});
        return out;
    }
    // Runs a step of the chain under a watch: its rows within the chain's own bytes, and the step it names.
    void Step(const fen::Routine& step, u32 next, std::vector<ChangedBytes> rows = {}, bool mainDisplay = true) {
        Plant32(kStepControl + kStepCurrent, 0);
        MemoryWatch watch = WatchMemory();
        Call(step, {});
        if (next != 0) rows.push_back(At32(kStepControl + kStepCurrent, next));
        watch.ExpectChangesWithin(Own(mainDisplay), rows);
    }
    ChangedBytes PlanesNow(u32 engine, u32 set, u32 clear) {
        const u32 reg = engine == 1 ? kSubDisplay : 0x04000000, now = nds->ARM9Read32(reg);
        return At32(reg, (now | set << 8) & ~(clear << 8));
    }
};

TEST_F(Ov2ApplyNoticeTest, TheChainFromLoadToClose) {
    Put16(kRegA, 0x8100), Put16(kRegA + 2, 0x4A02), Put16(kRegB, 0x0E10), Put16(kRegB + 2, 0xC001);
    // The edit copy of slot 1 (in use), automatic address and servers.
    for (u32 i = 0; i < 64; i++) Put8(kProfile + i, 0x40 + i);
    Put8(kProfile + kWorkSlot, 1), Put8(kProfile + kWorkFlagA, 1), Put8(kProfile + kWorkFlagB, 1);
    Put8(kSettings + 239, 0b010);
    // The registers raised; the files, the map rows and the slot's commit are their own tests'.
    Step(Ov2Step_023427A8_routine, Successor(0x023427C4),
         {At16(kRegA, 0x8103), At16(kRegA + 2, 0x4A03), At16(kRegB, 0x0E13), At16(kRegB + 2, 0xC003)});
    EXPECT_EQ(namedLoads, (std::vector<u32>{1, 2, 3})) << "the notice's three files, each to its loader";
    EXPECT_EQ(FileCount(), 16u) << "each released again";
    EXPECT_EQ(CallOrder().back(), SvcAuxSettingsWriteMarked_routine.address) << "the profile written back last";
    EXPECT_EQ(written, (std::vector<std::vector<u32>>{{1}}));
    EXPECT_EQ(MapRows(), 1u + 5) << "slot 1's map rows";
    for (u32 i : {0u, 63u}) EXPECT_EQ(Peek8(kSettings + kSlotBytes + i), 0x40 + i) << "the edit copy in slot 1";

    Step(Ov2Step_0234285C_routine, Successor(0x023428AC), {PlanesNow(1, 0x01, 0), PlanesNow(0, 0x14, 0)});
    EXPECT_EQ(Fade(1), (std::vector<u32>{2, 8, 1}));
    EXPECT_EQ(Fade(0), (std::vector<u32>{2, 8, 0x14}));
    EXPECT_EQ(Planes(1), 1u);
    EXPECT_EQ(Planes(0), 0x14u);

    // The panel opens once, in the run that finds both engines idle.
    SetBusy(1, 1), SetBusy(0, 1);
    Plant32(kStepControl + kStepCurrent, 0);
    CallChanging(Ov2Step_023428B0_routine, {}, {});
    SetBusy(1, 0);
    CallChanging(Ov2Step_023428B0_routine, {}, {});
    EXPECT_TRUE(panels.empty());
    SetBusy(0, 0);
    Step(Ov2Step_023428B0_routine, Successor(0x023428FC), {}, false); // the panel's open is its own test's
    // Message 0x44 as a kind 5 panel in mode 1, no digit.
    EXPECT_EQ(panels, (std::vector<Panel>{{0x44, 5, 1, 0xFFFFFFFF, 0}}));

    OpenPanel(-2);
    Plant32(kStepControl + kStepCurrent, 0);
    for (int frame = 0; frame < 2; frame++) CallChanging(Ov2Step_02342900_routine, {}, {});
    ClosePanel();
    CallChanging(Ov2Step_02342900_routine, {}, {At32(kStepControl + kStepCurrent, Successor(0x02342924))});

    Step(Ov2Step_02342930_routine, Successor(0x02342968)); // the fades are the fades' own
    EXPECT_EQ(Fade(1), (std::vector<u32>{3, 8, 1}));
    EXPECT_EQ(Fade(0), (std::vector<u32>{3, 8, 0x14}));

    // The close needs only the fades; the closing-work byte plays no part.
    SetBusy(0, 1);
    Plant32(kStepControl + kStepCurrent, 0);
    CallChanging(Ov2Step_0234296C_routine, {}, {});
    SetBusy(0, 0);
    // Both engines' planes hidden, the notice taken down and pair A (2, 1); the panels' ends are their
    // own tests'.
    // The notice's canvas (screen 1) ends through the panel release at its pool word, recorded.
    constexpr u32 kPanelRelease = 0x0234A10C;
    Plant32(kStateBgEndPool, kDisplayVar), Plant32(kBgReleasePool, kPanelRelease);
    Ov2Double(kPanelRelease);
    Put8(kNoticeFlag, 1), ForgetCalls();
    Step(Ov2Step_0234296C_routine, Successor(0x023429C4),
         {PlanesNow(1, 0, 0x01), PlanesNow(0, 0, 0x14), At32(kStepControl + kStepPairA, 2),
          At32(kStepControl + kStepPairA + 4, 1), At8(kNoticeFlag, 0)});
    ExpectCallsTo(kPanelRelease, {{kDisplayBlock + kStateBgPanels + kTextPanelBytes}});
    EXPECT_EQ(Planes(1), 0u);
    EXPECT_EQ(Planes(0), 0u);
}

TEST_F(Ov2ApplyNoticeTest, ClearWaitAndTheByteSetter) {
    OpenPanel(0);
    MemoryWatch open = WatchMemory();
    Call(Ov2Step_02342778_routine, {});
    open.ExpectUnchanged(); // still waiting: no next step named
    ClosePanel();
    Call(Ov2Step_02342778_routine, {});
    EXPECT_EQ(NextStep(), Successor(0x02342794));

    Put8(kRecord, 0x77), Put8(kRecord + 1, 0), Put8(kRecord + 2, 0x77);
    MemoryWatch watch = WatchMemory();
    Call(Ov2StepByte1Set_routine, {0x101});
    watch.ExpectChanges({At8(kRecord + 1, 1)}); // only the low byte
}

} // namespace
} // namespace apply_notice_test
