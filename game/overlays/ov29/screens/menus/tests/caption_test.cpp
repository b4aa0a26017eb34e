// The caption window's close and content routine, the overlay-31 call that
// loads its overlay only when absent, the member eligibility test, and the
// information window's record. The heap, the texts by id and the window
// closes (on hidden windows of the slot table) are the main program's own,
// and so is the status gate of the member test; the string drawing, which
// needs a font and a canvas, is a double.
#include "game/tests/fixture/grid_conditions.h"
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/party_goal_fixture.h"

namespace caption_test {
namespace {
using namespace party_goal_fixture;

constexpr u32 kCaptionWord = 0x02170000, kCaption = 0x02170010;

class Ov29CaptionTest : public PartyGoalTest,
                        public fentest::ClibFormat<Ov29CaptionTest>,
                        public ov29services::MainServices<Ov29CaptionTest> {
protected:
    void SetUp() override {
        PartyGoalTest::SetUp();
        Plant32(0x0234FC9C, kCaptionWord);
        Plant32(0x0234FCF8, kCaptionWord);
        UseGameHeap();
        UseTextsById();
        UseWindowSlots();
        // Translated since the fixture doubled them: the real ones answer.
        RemoveRow(EntityFlags62_routine.address);
    }
    u32 Alloc(u32 size, u32 kind) { return Call(MemAlloc_routine, {size, kind}).r0; }
    std::vector<ov29services::Block> Live() { return LiveBlocks(); }
};

TEST_F(Ov29CaptionTest, ClosingTakesTheCaptionWindowDownOnlyWhenOneIsShown) {
    Plant32(kCaptionWord, 0);
    EXPECT_EQ(CallChanging(CaptionWindowClose_routine, {}, {}), 0u);
    EXPECT_TRUE(fentest::callLog.calls.empty());

    // A shown panel window (state 3) in slot 6.
    constexpr u32 kSlot = 6;
    const u32 panel = HiddenWindow(kSlot, windows::kPanObjectSize);
    Plant32(panel + windows::kPanState, 3);
    const u32 caption = Alloc(4, 8);
    Plant32(kCaptionWord, caption);
    Put8(caption, kSlot);
    std::vector<u32> panelStateAtRelease;
    ov29services::onRelease = [&](u32 pointer) {
        if (pointer == panel) panelStateAtRelease.push_back(RecompRead32(panel + windows::kPanState));
    };
    EXPECT_EQ(Call(CaptionWindowClose_routine, {}).r0, 1u);
    ov29services::onRelease = nullptr;
    EXPECT_EQ(panelStateAtRelease, std::vector<u32>{4}) << "asked to close (shown -> blanking), then freed";
    EXPECT_TRUE(WindowClosed(kSlot));
    EXPECT_TRUE(Live().empty()) << "the panel, its content and the caption record given back";
    EXPECT_TRUE(ov29services::strayFrees.empty());
    EXPECT_EQ(Peek32(kCaptionWord), 0u);

    // The slot id is a signed byte: both window calls get it sign-extended
    // (the window routines doubled, as no slot -1 exists to run them on).
    ForgetCalls();
    Spy(WinKindHSetA_routine.address);
    Spy(WinKindHClose_routine.address);
    const u32 odd = Alloc(4, 8);
    Plant32(kCaptionWord, odd);
    Put8(odd, 0xFF);
    Put8(odd + 1, 0x7E);
    EXPECT_EQ(Call(CaptionWindowClose_routine, {}).r0, 1u);
    ExpectCallsTo(WinKindHSetA_routine.address, {{0xFFFFFFFFu}});
    ExpectCallsTo(WinKindHClose_routine.address, {{0xFFFFFFFFu}});
    EXPECT_TRUE(Live().empty());
    EXPECT_EQ(Peek32(kCaptionWord), 0u);
}

// TextDrawString(window, x, y, text) is doubled: printing needs the window
// system and a font. The text it gets is the caption's, fetched for real.
TEST_F(Ov29CaptionTest, TheContentRoutineDrawsTheCaptionsTextAtItsCorner) {
    constexpr u32 kWindow = 7;
    ov29services::texts[0xBEEF] = "Cave of Echoes";
    Plant32(kCaptionWord, kCaption);
    Put16(kCaption + 2, 0xBEEF);
    std::string drawn;
    Fake(TextDrawString_routine.address, [&](u32* r) { drawn = fentest::GuestString(r[3]); });
    // The caption word and record kept (the text's scratch is its fetch's).
    fentest::MemoryWatch watch = WatchMemory();
    Call(CaptionWindowDraw_routine, {kWindow});
    watch.ExpectChangesWithin({{kCaptionWord, kCaptionWord + 4}, {kCaption, kCaption + 8}}, {});
    // (window, x, y, text): the text as drawn below.
    ExpectCallsTo(TextDrawString_routine, {{kWindow, 4, 0}});
    EXPECT_EQ(drawn, "Cave of Echoes");
}

// The release is the real one: the main program's loaded test over the
// overlay-group slots, then the unload (which reads overlay images from the
// card, so a double, called with the group id its contract takes).
TEST_F(Ov29CaptionTest, TheOverlay31ScreenIsLoadedAroundTheCallOnlyWhenAbsent) {
    constexpr u32 kScreen = 0x0238647C, kGroupSlots = kData + 0x100;
    Plant32(0x020040A0, kGroupSlots);
    Spy(IdDispatch37B_routine.address);
    for (u32 present : {0u, 1u}) {
        SCOPED_TRACE(present);
        ForgetCalls();
        Fill(kGroupSlots, 12, 0);
        Ov29Returns(CallWithConst34B_routine.address, present);
        // The load leaves group 34 on the third level, under 14 under 2.
        Ov29Double(CallWithConst34A_routine.address, [this](u32* r) {
            Plant32(kGroupSlots, 34), Plant32(kGroupSlots + 4, 14), Plant32(kGroupSlots + 8, 2);
            r[0] = r[1] = r[2] = r[3] = 0xDEAD;
        });
        Fake(kScreen, [](u32*) { return 77u; });
        // Nothing stored; the slots are the load double's when it ran.
        EXPECT_EQ(CallChanging(Ov31CallKeepLoaded_routine, {11, 22, 33, 44},
                               present
                                   ? std::vector<fentest::ChangedBytes>{}
                                   : std::vector{fentest::At32(kGroupSlots, 34), fentest::At32(kGroupSlots + 4, 14),
                                                 fentest::At32(kGroupSlots + 8, 2)}),
                  77u);
        // The screen with the four arguments as they came; overlay 31's
        // group (34) released after it when the call loaded it.
        if (present) {
            ExpectCallList({{CallWithConst34B_routine.address, {}}, {kScreen, {11, 22, 33, 44}}});
        } else {
            ExpectCallList({{CallWithConst34B_routine.address, {}},
                            {CallWithConst34A_routine.address, {}},
                            {kScreen, {11, 22, 33, 44}},
                            {IdDispatch37B_routine.address, {34}}});
        }
    }
}

// The status gate is the real one (recorded): +0xBD 1 holds the member; its
// leader test asks the ROM's condition test (answering "none") and the held
// record's flag test (not translated, answering 0).
TEST_F(Ov29CaptionTest, AMemberIsAvailableWhenNoneOfItsTestsHolds) {
    const u32 e = PartyEntity(1);
    ov29conditions::conditionSet = nullptr;
    ov29conditions::conditionsOf = nullptr;
    Plant32(ov29conditions::kConditionTestPool, ov29conditions::kConditionTest);
    Double(ov29conditions::kConditionTest, &ov29conditions::AnswerCondition);
    Ov29Through(EntityStatusGate_routine.address, &EntityStatusGate);
    struct Case {
        u32 kind, leader, side, status, gate;
        u32 result;
    } cases[] = {
        {1, 0, 0, 0, 0, 1},   {0, 0, 0, 0, 0, 0},       {1, 1, 0, 0, 0, 0},   {1, 0, 1, 0, 0, 0},
        {1, 0, 0, 250, 0, 0}, {1, 0, 0, 222, 0, 0},     {1, 0, 0, 216, 0, 1}, {1, 0, 0, 0, 1, 0},
        {6, 0, 0, 0, 0, 1},   {0x10000, 0, 0, 0, 0, 1}, // a kind word with a zero low half is no empty slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << c.leader << c.side << " " << c.status << " " << c.gate);
        ForgetCalls();
        Plant32(e + kEntKind, c.kind);
        Put8(DataOf(e) + kDataLeader, c.leader);
        Put8(DataOf(e) + kDataSide, c.side);
        Put8(DataOf(e) + kDataStatus, c.status); // out of play: 250, or 217 to 227
        Put8(DataOf(e) + kDataStatusBD, c.gate);
        EXPECT_EQ(CallChanging(EntityAvailableCheck_routine, {e}, {}), c.result) << "a test alone, no store";
        // The gate (entity, every gated status) asked last, when nothing before held.
        const bool gated = c.kind != 0 && c.leader == 0 && c.side == 0 && c.status != 250 && c.status != 222;
        ExpectCallsTo(EntityStatusGate_routine,
                      gated ? std::vector<fentest::ArgList>{{e, 1}} : std::vector<fentest::ArgList>{});
    }
    ForgetCalls();
    EXPECT_EQ(Call(EntityAvailableCheck_routine, {0}).r0, 0u);
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(Ov29CaptionTest, AnInformationWindowRecordIsMadeWithoutAWindowAndFreedWithIt) {
    fentest::MemoryWatch watch = WatchMemory();
    const u32 record = Call(InfoWindowRecordNew_routine, {0x1FE, 0x149, 1}).r0;
    EXPECT_EQ(Live(), (std::vector<ov29services::Block>{{record, 12, 8}}));
    // The low bytes of the layout and key, no window, the state and the
    // direct word; byte +3 left as the heap had it.
    ov29services::ExpectChangesWithHeap(watch, {fentest::At8(record, 0xFE), fentest::At8(record + 1, 0x49),
                                                fentest::At8(record + 2, 0xFE), fentest::At32(record + 4, 0),
                                                fentest::At32(record + 8, 1)});

    constexpr u32 kWord = kData;
    const auto slots = Bytes(ov29services::kWindowSlots, windows::kSlotSize * windows::kSlotCount);
    Plant32(kWord, 0);
    CallChanging(InfoWindowFree_routine, {kWord}, {}); // an empty word: nothing to free
    EXPECT_EQ(Live().size(), 1u);

    // No window to close: the record freed and the word emptied alone.
    Plant32(kWord, record);
    fentest::MemoryWatch freed = WatchMemory();
    Call(InfoWindowFree_routine, {kWord});
    ov29services::ExpectChangesWithHeap(freed, {fentest::At32(kWord, 0)});
    EXPECT_EQ(Bytes(ov29services::kWindowSlots, windows::kSlotSize * windows::kSlotCount), slots)
        << "no window to close";
    EXPECT_TRUE(Live().empty());
    EXPECT_EQ(Peek32(kWord), 0u);

    // A record with a window: the list window is closed with it.
    constexpr u32 kSlot = 2;
    HiddenWindow(kSlot, 0x200);
    const u32 shown = Call(InfoWindowRecordNew_routine, {0x1FE, 0x149, 1}).r0;
    Put8(shown + 2, kSlot);
    Plant32(kWord, shown);
    Call(InfoWindowFree_routine, {kWord});
    EXPECT_TRUE(WindowClosed(kSlot));
    EXPECT_TRUE(Live().empty()) << "the window's object and content, and the record";
    EXPECT_TRUE(ov29services::strayFrees.empty());
    EXPECT_EQ(Peek32(kWord), 0u);
}

} // namespace
} // namespace caption_test
