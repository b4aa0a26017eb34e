// The entry process frame by frame on the real heap: dialog A, the text
// entry and back, the changed flag and the hand-over, in both variants of the
// flag word; the two dialogs, the name buffer and the text macro are doubled
// by their contracts, the text copies and comparisons are the real ones.
#include <deque>

#include "game/overlays/ov01/tests/screens_fixture.h"

namespace entry_process_test {
namespace {
using namespace ov01test;

constexpr u32 kWorkVar = kStatics + 0xD0, kFlag = kStatics + 0xD8;
constexpr u32 kRegistryVar = kStatics + 0x90, kRegistry = kStatics + 0xA0, kSeqGlobal = kStatics + 0x40;
constexpr u32 kResult = kStatics + 0x3C00;
constexpr u32 kVeneerD = 0x02371400, kVeneerB1 = 0x02371500;

class Ov1EntryProcTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        PlantPools({0x0233720C, 0x02337238, 0x02337550}, kWorkVar);
        PlantPools({0x02337554, 0x02337588}, kFlag);
        Plant32(kFlag, 0);
        Plant32(kRegistryBusyPool, kRegistryVar);
        Plant32(kRegistryVar, kRegistry);
        Fill(kRegistry, 84, 0);
        Plant32(0x0232FDB8, kVeneerD);
        Plant32(0x0232F400, kVeneerB1);
        Spy(kVeneerD);
        Spy(kVeneerB1);
        Plant32(kSeqDescriptorPool, 0x02372700);
        Plant32(kSeqRequestPool, kSeqGlobal);
        Returns(ProcRequest_routine.address, 1);
        Plant32(0x02337558, 0xE558);
        Spy(ProcParamSetDefault_routine.address);
        Spy(TextNameOrDefaultCopy_routine.address, [this](u32* r) { fentest::PutGuestString(r[0], macro); });
        Spy(DlgA488Open_routine.address);
        Fake(DlgA488Update_routine.address, [this](u32*) { return dialog; });
        Fake(DlgA488Close_routine.address, [this](u32*) { return closed; });
        Fake(DlgA488Result_routine.address, [](u32*) { return kResult; });
        Spy(NameBufferSet_routine.address);
        Spy(TextEntryOpen_routine.address);
        Spy(TextEntrySetAltFormat_routine.address);
        Fake(TextEntryUpdate_routine.address, [this](u32*) { return entry; });
        Fake(TextEntryClose_routine.address, [this](u32*) { return closed; });
        EXPECT_EQ(Call(Ov1EntryProcStart_routine, {}).r0, 1u);
        work = Peek32(kWorkVar);
    }
    u32 Frame() { return Call(Ov1EntryProcUpdate_routine, {}).r0; }
    u32 State() { return Peek32(work); }
    // Runs frames up to the text entry (state 10) from the start.
    void ToTextEntry() {
        Frame();
        Frame();
        dialog = 3;
        Frame();
        closed = 1;
        Frame();
        Frame();
        ASSERT_EQ(State(), 10u);
    }

    std::string macro = "Hero";
    u32 dialog = 0, closed = 0, entry = 5, work = 0;
};

TEST_F(Ov1EntryProcTest, StartAndExitKeepTheWorkObject) {
    EXPECT_TRUE(HeapHolds(work, 76, kScreenHeapKind));
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Peek8(work + 8), 0u);
    Call(Ov1EntryProcExit_routine, {});
    EXPECT_EQ(Peek32(kWorkVar), 0u);
    EXPECT_TRUE(LiveBlocks().empty());
    Call(Ov1EntryProcExit_routine, {});
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

TEST_F(Ov1EntryProcTest, ARenamedTextIsStoredAndTheProcessHandsOverWithTheDefaultRequest) {
    PlantString(kResult, "Hera");
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(CallsTo(kVeneerD).size(), 1u);
    Put8(kRegistry + kPrPending, 1);
    Frame();
    EXPECT_EQ(State(), 1u) << "waits for the registry";
    Put8(kRegistry + kPrPending, 0);
    Frame();
    EXPECT_EQ(String(work + 9), "Hero");
    EXPECT_EQ(String(work + 57), "Hero");
    const auto open = CallsTo(DlgA488Open_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{open.r0, open.r1, open.r2, open.r3}), (std::vector<u32>{1, work + 9, 1, work + 57}));
    EXPECT_EQ(State(), 2u);
    Frame();
    EXPECT_EQ(State(), 2u) << "until the dialog reports 3";
    dialog = 3;
    macro = "Hera";
    Frame();
    EXPECT_EQ(CallsTo(kVeneerB1).size(), 1u);
    EXPECT_EQ(R0s(NameBufferSet_routine.address), std::vector<u32>{kResult});
    EXPECT_EQ(String(work + 9), "Hera") << "refreshed after the name changed";
    EXPECT_EQ(Peek8(work + 8), 1u);
    EXPECT_EQ(String(work + 25), "Hera");
    EXPECT_EQ(String(work + 41), "Hera");
    EXPECT_EQ(State(), 3u);
    Frame();
    EXPECT_EQ(State(), 3u);
    closed = 1;
    Frame();
    EXPECT_EQ(State(), 9u);
    Frame();
    EXPECT_EQ(R0s(TextEntryOpen_routine.address), std::vector<u32>{work + 41});
    EXPECT_EQ(CallsTo(TextEntrySetAltFormat_routine.address).size(), 1u);
    EXPECT_EQ(State(), 10u);
    Frame();
    EXPECT_EQ(State(), 10u) << "still entering";
    entry = 0;
    Frame();
    EXPECT_EQ((std::vector<u32>{State(), Peek32(work + 4)}), (std::vector<u32>{7, 11}));
    Frame();
    EXPECT_EQ(State(), 11u);
    EXPECT_EQ(Frame(), 4u);
    const auto request = CallsTo(ProcParamSetDefault_routine.address).at(0);
    EXPECT_EQ(
        (std::vector<u32>{request.r0, request.r1, request.r3, Peek32(request.r2 + 132), Peek32(request.r2 + 136)}),
        (std::vector<u32>{2, 1, 0, 0xE558, 0}));
    EXPECT_TRUE(CallsTo(ProcRequest_routine.address).empty());
}

TEST_F(Ov1EntryProcTest, AnUnchangedTextLeavesTheNameBufferAndReturnsToTheMainMenu) {
    PlantString(kResult, "Hero");
    ToTextEntry();
    EXPECT_TRUE(CallsTo(NameBufferSet_routine.address).empty());
    EXPECT_EQ(Peek8(work + 8), 0u);
    entry = 0;
    Frame();
    Frame();
    EXPECT_EQ(Frame(), 4u);
    EXPECT_EQ(R0s(ProcRequest_routine.address), std::vector<u32>{0x02372700});
    EXPECT_EQ(Peek32(kSeqGlobal + kSgSelection), 8u);
}

TEST_F(Ov1EntryProcTest, TextEntryResultOneGoesBackToDialogAOnItsResult) {
    PlantString(kResult, "Hero");
    ToTextEntry();
    entry = 1;
    Frame();
    EXPECT_EQ((std::vector<u32>{State(), Peek32(work + 4)}), (std::vector<u32>{7, 6}));
    Frame();
    EXPECT_EQ(State(), 6u);
    ForgetCalls();
    dialog = 0;
    Frame();
    EXPECT_EQ(CallsTo(kVeneerD).size(), 1u);
    const auto open = CallsTo(DlgA488Open_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{open.r0, open.r1, open.r2, open.r3}), (std::vector<u32>{1, work + 25, 1, work + 57}));
    EXPECT_EQ(State(), 2u);
    dialog = 3;
    PlantString(kResult, "Other");
    Frame();
    EXPECT_EQ(String(work + 41), "Other");
    EXPECT_EQ(State(), 3u);
    Frame();
    Frame();
    EXPECT_EQ(State(), 10u);
}

TEST_F(Ov1EntryProcTest, WithTheFlagWordSetTheRefreshStepsAreSkipped) {
    Plant32(kFlag, 1);
    PlantString(kResult, "Hera");
    ToTextEntry();
    EXPECT_TRUE(CallsTo(kVeneerD).empty());
    EXPECT_TRUE(CallsTo(kVeneerB1).empty());
    EXPECT_TRUE(CallsTo(TextNameOrDefaultCopy_routine.address).empty());
    EXPECT_TRUE(CallsTo(DlgA488Open_routine.address).empty());
    EXPECT_TRUE(CallsTo(NameBufferSet_routine.address).empty());
    EXPECT_EQ(Peek8(work + 8), 0u) << "keeps its start value";
    EXPECT_EQ(String(work + 41), "Hera") << "the result is copied in both variants";
    entry = 0;
    Frame();
    Frame();
    EXPECT_EQ(Frame(), 4u);
    EXPECT_EQ(Peek32(kSeqGlobal + kSgSelection), 0u);
    // The leave routine asks the same way.
    Plant32(kSeqGlobal + kSgSelection, 9);
    Call(Ov1EntryProcLeave_routine, {});
    EXPECT_EQ(Peek32(kSeqGlobal + kSgSelection), 0u);
    Plant32(kFlag, 0);
    Call(Ov1EntryProcLeave_routine, {});
    EXPECT_EQ(Peek32(kSeqGlobal + kSgSelection), 8u);
}

TEST_F(Ov1EntryProcTest, StatesWithoutAStepDoNothing) {
    for (u32 state : {4u, 5u, 8u, 12u, 0x100u}) {
        ForgetCalls();
        Plant32(work, state);
        EXPECT_EQ(Frame(), 1u);
        EXPECT_EQ(State(), state);
        EXPECT_TRUE(Order().empty());
    }
}

} // namespace
} // namespace entry_process_test
