// The new-member screen's state entries: the opening in both forms, every
// message with its flags, text, next state and panel variant, the count and
// the introductions, the member made in the roster's list or asked of
// overlay 11's chooser, the name and raised values written into it, the
// countdown and its closing sound, the chance of a record with its name, the
// 77-state driver's set-up, the menus and dialogs, the states without an
// entry, and Ov24EnterState over its own pool.
#include <optional>
#include <string>
#include <vector>

#include "game/overlays/ov24/tests/member_screen_fixture.h"

namespace ov24_states_test {
namespace {
// The follow-up word a state leaves alone, whole: a narrow store over it shows.
constexpr fen::u32 kNextKept = 0x77777777;
using namespace ov24test;

class Ov24StatesTest : public MemberScreenTest {
protected:
    // Sets `state` with a menu open and the panel's variant 0x55.
    void SetWithMenu(u32 state) {
        Set(26);
        menu = Menu();
        Put8(w + kWPanelVariant, 0x55);
        Plant32(w + kWNext, kNextKept);
        printed.clear();
        ForgetCalls();
        watch.emplace(*nds);
        Set(state);
    }
    std::optional<fentest::MemoryWatch> watch; // over SetWithMenu's last call
    u32 Variant() { return Peek8(Object(Panel()) + windows::kPicPending + 2); }
    u32 w = 0, menu = 0;
};

TEST_F(Ov24StatesTest, TheOpeningOffersTheMenuOrPrintsAClosingMessage) {
    struct Case {
        bool offers;
        u32 pick, text, flags, state, next;
    } cases[] = {{true, 0, kPromptText, kFlagsB, 0, kNextKept},
                 {false, 0, kClosingText, kFlagsA, kStateCloseWait, kStateEnd},
                 {false, 9, kClosingTextB, kFlagsA, kStateCloseWait, kStateEnd}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UseWindowSlots();
        made.clear();
        printed.clear();
        w = MakeBlock(c.offers, c.pick);
        Plant32(w + kWNext, kNextKept);
        Put8(w + kWPanelVariant, 0x55);
        Set(0);
        EXPECT_EQ(Peek8(w + kWPanelVariant), 0u);
        ASSERT_EQ(MadeBy(TextBoxCreate_routine.address).size(), 1u);
        EXPECT_EQ(MadeBy(TextBoxCreate_routine.address)[0].r0, 0u);
        EXPECT_EQ(Box(), MadeBy(TextBoxCreate_routine.address)[0].id);
        const Made panel = LastMade(WinKindGCreate_routine.address);
        EXPECT_EQ(std::vector<u32>({panel.r0, panel.r1, panel.r2}), std::vector<u32>({0, 3, 1}));
        EXPECT_EQ(Panel(), panel.id);
        EXPECT_EQ(Peek16(w + kWPanelDesc), kPanelPicture);
        EXPECT_EQ(Peek16(Object(panel.id) + windows::kPicPending), kPanelPicture) << "the panel shows it";
        EXPECT_EQ(Variant(), 0u);
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text, c.text);
        EXPECT_EQ(printed[0].flags, c.flags);
        EXPECT_EQ(printed[0].params, w + kWParams);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Next(), c.next);
    }
}

TEST_F(Ov24StatesTest, MessagesCloseTheMenuAndNameTheirNextState) {
    struct Case {
        u32 state, flags, text, next, variant;
        bool closes;
    } cases[] = {
        {1, kFlagsB, kPromptText, kNextKept, 0, true},
        {2, kFlagsA, kBackText, 1, 0, true},
        {3, kFlagsA, 0x390, 4, 0x55, true},
        {5, kFlagsA, kUnknownText, 8, 0, true},
        {6, kFlagsA, kUnknownText, 8, 0, true},
        {7, kFlagsA, kUnknownText, 8, 0, true},
        {8, kFlagsA, 0x398, 1, 0, true},
        {22, kFlagsA, kFullText, 23, 0x55, false},
    };
    w = Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Plant32(w + kPValue0, 0x99);
        SetWithMenu(c.state);
        // The block's whole effect: the state, the next state (1 leaves it), the variant cleared but by 3 and
        // 22, 5 to 7's value, the menu closed, and the panel's descriptor refreshed but by 22.
        std::vector<fentest::ChangedBytes> rows = {
            fentest::At32(w + kWState, c.state == 22 ? kStateMessageWait : c.state)};
        if (c.state != 1) rows.push_back(fentest::At32(w + kWNext, c.next));
        if (c.variant == 0) rows.push_back(fentest::At8(w + kWPanelVariant, 0));
        if (c.state != 22) rows.push_back(fentest::At8(w + kWPanelDesc + 2, c.variant));
        if (c.state >= 5 && c.state <= 7) rows.push_back(fentest::At32(w + kPValue0, kValueA));
        if (c.closes) rows.push_back(fentest::At8(w + kWMenu, kNoWindow));
        watch->ExpectChangesWithin({{w, w + kWCountdown + 4}}, rows);
        EXPECT_EQ(Closed(menu), c.closes);
        EXPECT_EQ(Menu(), c.closes ? kNoWindow : menu);
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text, c.text);
        EXPECT_EQ(printed[0].flags, c.flags);
        EXPECT_EQ(Next(), c.next);
        EXPECT_EQ(Peek8(w + kWPanelVariant), c.variant);
        if (c.state != 22) {
            EXPECT_EQ(Variant(), c.variant) << "the panel refreshed";
        }
        EXPECT_EQ(Peek32(w + kPValue0), c.state >= 5 && c.state <= 7 ? kValueA : 0x99u);
        EXPECT_EQ(Requested(kSoundCb4), c.state == 8 ? std::vector<u32>{kValueA} : std::vector<u32>{});
        EXPECT_EQ(State(), c.state == 22 ? kStateMessageWait : c.state);
        Call(Ov24MenuClose_routine, {});
        ReadText(Box());
    }
}

TEST_F(Ov24StatesTest, CountingANewKindShowsItAndCountsIt) {
    w = Start();
    Kind(0xFF85);
    Plant32(kTally + 28, 4);
    SetWithMenu(9);
    EXPECT_TRUE(Closed(menu));
    EXPECT_EQ(Next(), 10u);
    EXPECT_EQ(Peek32(w + kPValue0), kValueA);
    EXPECT_EQ(PeekS32(w + kPWord0), -123) << "the kind, signed";
    EXPECT_EQ(Peek32(kTally + 28), 5u);
    EXPECT_EQ(Peek32(kTally) & 0x100, 0x100u);
    EXPECT_EQ(Variant(), 0u);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, kCountText);
    EXPECT_EQ(printed[0].word0, 0xFFFFFF85u);
    // At the limit it counts no more.
    ReadText(Box());
    SetWithMenu(9);
    EXPECT_EQ(Peek32(kTally + 28), 5u);
}

TEST_F(Ov24StatesTest, TheIntroductionsShowTheBlocksTexts) {
    struct Case {
        u32 state, flags, text, next, string0;
        u32 value0, value1;
    } cases[] = {{10, kFlagsA, kIntroText, 14, kWTextA, kValueB, 5}, {14, 4, kSecondText, 29, kWTextB, 0x99, 0x98}};
    w = Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Plant32(w + kPValue0, 0x99);
        Plant32(w + kPValue1, 0x98);
        Put16(w + kWShown, 0xFFFE);
        Put8(w + kWPanelVariant, 0x55);
        printed.clear();
        ForgetCalls();
        Set(c.state);
        EXPECT_EQ(State(), kStateMessageWait);
        EXPECT_EQ(Next(), c.next);
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text, c.text);
        EXPECT_EQ(printed[0].flags, c.flags);
        EXPECT_EQ(printed[0].string0, w + c.string0);
        EXPECT_EQ(Peek32(w + kPRef1), 0xFFFFFFFEu) << "the shown value, signed";
        EXPECT_EQ(Peek32(w + kPValue0), c.value0);
        EXPECT_EQ(Peek32(w + kPValue1), c.value1);
        EXPECT_EQ(Requested(kSoundCb4), c.state == 10 ? std::vector<u32>{kValueA} : std::vector<u32>{});
        if (c.state == 10) {
            EXPECT_EQ(Peek8(w + kWPanelVariant), 0u);
            EXPECT_EQ(Variant(), 0u) << "the panel shows the cleared variant";
        }
        ReadText(Box());
    }
}

TEST_F(Ov24StatesTest, AFreePlaceMakesTheMemberInTheRosterAndPausesBeforeNamingIt) {
    w = Start();
    Kind(17);
    Plant32(w + kWCount, 0);
    ForgetCalls();
    Set(19);
    // The list's first free index is 5: the member is made there, by the
    // entry of 15 chained through Ov24EnterState, over its own id table.
    EXPECT_EQ(pickedIds, (std::vector<u32>{21, 22, 23, 24})) << "the local ids from the table";
    const auto pick = CallsTo(KindPickFourIds_routine.address);
    ASSERT_EQ(pick.size(), 1u);
    EXPECT_EQ(std::vector<u32>({pick[0].r1, pick[0].r2, pick[0].r3}), std::vector<u32>({17, 1, 0}));
    const auto add = CallsTo(RosterMemberBuildAdd_routine.address);
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].r0, 17u);
    EXPECT_EQ(add[0].r1, w + kWName);
    EXPECT_EQ(add[0].r2, kMemberBytes);
    EXPECT_EQ(add[0].r3, pick[0].r0) << "the four ids KindPickFourIds filled";
    EXPECT_EQ(add[0].stack[0], 1u);
    EXPECT_EQ(Peek32(w + kWMember), Member(5));
    EXPECT_EQ(State(), 38u);
    EXPECT_EQ(Peek32(w + kWCount), 10u) << "state 38 entered at once";
    EXPECT_EQ(Count(kChooserOpen), 0u);
}

TEST_F(Ov24StatesTest, AFullRosterAsksOverlay11sChooser) {
    w = Start();
    Kind(17);
    for (u32 i = 5; i < kMemberCount; i++) Put8(Member(i), 1);
    Put16(w + kWGiftId, 0x2345);
    Fill(w + kWDialogArgs, 44, 0x77);
    Fill(w + kWNewMember, 68, 0x66);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Set(19);
    EXPECT_EQ(State(), 20u);
    EXPECT_EQ(CallsTo(TextBoxStepA_routine.address).at(0).r0, Box());
    EXPECT_EQ(Count(RosterMemberBuildAdd_routine.address), 0u);
    // The driver's argument record, cleared by Rec44Init and filled; the bytes neither
    // writes (+3, the lines' first halfwords, +0x23) keep their 0x77.
    const u32 da = w + kWDialogArgs;
    watch.ExpectChangesWithin({{da, da + 44}},
                              {fentest::At16(w + kDaId, kPanelPicture), fentest::At8(w + kDaMode, 6),
                               fentest::At32(da + 4, 1), fentest::At32(w + kDaWord8, 0),
                               fentest::At32(w + kDaWord12, 0), fentest::At16(da + 0x14, 0),
                               fentest::At16(da + 0x1A, 0), fentest::At16(da + 0x20, 0), fentest::At8(da + 0x22, 0),
                               fentest::At16(w + kDaHalf36, 17), fentest::At32(w + kDaWord40, 0)});
    // The member record set up for the chooser, with the ids.
    const auto init = CallsTo(RosterMemberInitB_routine.address);
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(std::vector<u32>({init[0].r0, init[0].r1, init[0].r2, init[0].r3}),
              std::vector<u32>({w + kWNewMember, 17, w + kWName, kMemberBytes}));
    EXPECT_EQ(init[0].stack[0], CallsTo(KindPickFourIds_routine.address).at(0).r0);
    EXPECT_EQ(pickedIds, (std::vector<u32>{21, 22, 23, 24})) << "chained through Ov24EnterState";
    // The chooser opened over it: (record, 3, 1, 0).
    const auto open = CallsTo(kChooserOpen);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(std::vector<u32>({open[0].r0, open[0].r1, open[0].r2, open[0].r3}),
              std::vector<u32>({w + kWNewMember, 3, 1, 0}));
}

TEST_F(Ov24StatesTest, NamingWritesTheNameAndRaisesTheValues) {
    w = Start();
    Kind(0x25);
    const u32 m = Member(6);
    Plant32(w + kWMember, m);
    Put16(m + kMemHalf10, 0xFFFE);
    PlantBytes(m + kMemBytes12, {10, 20, 30, 0});
    Fill(m + kMemName, 12, 0x77);
    PlantString(w + kWName, "Quill");
    Call(TextBoxClose_routine, {Box()});
    Put8(w + kWBox, kNoWindow);
    printed.clear();
    ForgetCalls();
    Set(16);
    EXPECT_EQ(Bytes(m + kMemName, 12), (std::vector<u8>{'Q', 'u', 'i', 'l', 'l', 0, 0, 0, 0, 0, 0x77, 0x77}));
    EXPECT_EQ(Peek16(m + kMemHalf10), 3u) << "+5, wrapping";
    EXPECT_EQ(Bytes(m + kMemBytes12, 4), (std::vector<u8>{12, 23, 34, 0xFF}));
    EXPECT_EQ(Peek32(kSeen + 68) & (1u << 6), 1u << 6) << "the kind marked seen";
    EXPECT_EQ(KindNow(), 0u) << "the kind cleared";
    EXPECT_EQ(Next(), 21u);
    EXPECT_EQ(State(), kStateMessageWait);
    EXPECT_TRUE(IsOpen(Box(), TextBoxCreate_routine.address)) << "a box again";
    EXPECT_EQ(Requested(kSoundRequest), std::vector<u32>{5});
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, kNamedText);
    EXPECT_EQ(printed[0].flags, 0x1Cu);
    EXPECT_EQ(printed[0].string0, w + kWEntryText);
}

TEST_F(Ov24StatesTest, TheCountdownClosesWithASoundUnlessOneIsPlaying) {
    struct Case {
        u32 playing;
        std::vector<u32> sounds;
    } cases[] = {{0xFFFF, {3}}, {3, {}}, {7, {3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playing);
        w = Start();
        Kind(9);
        playingC = c.playing;
        Set(17);
        EXPECT_EQ(Next(), 18u);
        EXPECT_EQ(Peek32(w + kWCountdown), 20u);
        printed.clear();
        ForgetCalls();
        for (u32 i = 1; i < 20; i++) {
            Set(18);
            ASSERT_EQ(Peek32(w + kWCountdown), 20u - i);
        }
        EXPECT_TRUE(printed.empty());
        Set(18);
        EXPECT_EQ(Peek32(w + kWCountdown), 0u);
        EXPECT_EQ(Requested(kSoundRequest), c.sounds);
        EXPECT_EQ(Next(), kStateEnd);
        EXPECT_EQ(State(), kStateMessageWait);
        EXPECT_EQ(KindNow(), 0u);
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text, kLeaveText);
        EXPECT_EQ(printed[0].flags, 0x1Cu);
        EXPECT_EQ(printed[0].string0, w + kWTextA);
        Plant32(kPointer, 0);
    }
}

// The random state that makes Rand16Next's next value leave `remainder` by 100.
u32 StateFor(u32 remainder) {
    for (u32 s = 0; s < 0x10000; s++)
        if (((s * 109 + 1021) & 0xFFFF) % 100 == remainder) return s;
    return 0;
}

TEST_F(Ov24StatesTest, AChanceOfARecordForTheNewMember) {
    struct Case {
        const char* what;
        u32 remainder, giftId, heldCapacity;
        u32 state, next;
        bool added;
    } cases[] = {
        {"below the threshold", 29, 0x44, 50, 21, 37, true},
        {"an id past a byte", 29, 0x144, 50, 21, 37, true},
        {"an id whose low byte is 0", 0, 0x100, 50, 21, 37, true},
        {"at the threshold", 30, 0x44, 50, kStateEnd, kNextKept, false},
        {"above it", 99, 0x44, 50, kStateEnd, kNextKept, false},
        {"no record id", 0, 0, 50, kStateEnd, kNextKept, false},
        {"the held records full", 0, 0x44, 0, kStateMessageWait, 22, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseGameState();
        heldCapacity = c.heldCapacity;
        w = Start();
        Put16(w + kWGiftId, c.giftId);
        Put16(kRandState, StateFor(c.remainder));
        Plant32(w + kWNext, kNextKept);
        Call(TextBoxClose_routine, {Box()});
        Put8(w + kWBox, kNoWindow);
        printed.clear();
        ForgetCalls();
        Set(21);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Next(), c.next);
        const bool goesOn = c.state != kStateEnd;
        EXPECT_EQ(Count(TextBoxCreate_routine.address), goesOn ? 1u : 0u) << "a box only when it goes on";
        ASSERT_EQ(printed.size(), goesOn ? 1u : 0u);
        if (goesOn) {
            EXPECT_EQ(printed[0].text, kGiftText);
            EXPECT_EQ(printed[0].flags, kFlagsA);
        }
        using Recs = std::vector<std::pair<s32, u32>>;
        const s32 id = static_cast<s32>(c.giftId);
        const Recs held = c.added ? Recs{{id, 0}} : Recs{};
        EXPECT_EQ(HeldRecords(), held);
        if (c.added) {
            EXPECT_EQ(addedPair, (std::pair<s32, u32>{id, 0}));
            EXPECT_TRUE(Before(TextBoxPrintId_routine.address, GameRecAddPair_routine.address))
                << "the message before the record";
            EXPECT_EQ(String(w + kWGiftName), "N" + std::to_string(id));
            EXPECT_EQ(Peek32(w + kPString0), w + kWGiftName);
        }
        Plant32(kPointer, 0);
    }
}

TEST_F(Ov24StatesTest, TheDriverIsSetUpWithTheRecordsId) {
    w = Start();
    Put16(w + kWGiftId, 0xFF80);
    Fill(w + kWDialogArgs, 44, 0x77);
    Set(24);
    EXPECT_EQ(Peek16(w + kDaId), 0u);
    EXPECT_EQ(Peek32(w + kDaWord12), 1u);
    EXPECT_EQ(Peek32(w + kDaWord40), 0u);
    EXPECT_EQ(Peek16(w + kDaHalf20), 0xFF80u);
    EXPECT_EQ(Peek16(w + kDaHalf36), 0u);
    const auto open = CallsTo(StateDispatch77Open_routine.address);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(std::vector<u32>({open[0].r0, open[0].r1, open[0].r2}), std::vector<u32>({w + kWDialogArgs, 0, 0}));
    // The id is a whole halfword: one past a byte keeps its high byte.
    Put16(w + kWGiftId, 0x0180);
    Set(24);
    EXPECT_EQ(Peek16(w + kDaHalf20), 0x0180u);
    // 23 only resets the box and the panel.
    ForgetCalls();
    Set(23);
    EXPECT_EQ(CallsTo(TextBoxStepA_routine.address).at(0).r0, Box());
    EXPECT_EQ(Peek8(Object(Panel()) + windows::kPicShowRequest), 0u);
}

TEST_F(Ov24StatesTest, TheMenus) {
    w = Start();
    Set(26);
    Made m = LastMade(MenuBCreate_routine.address);
    EXPECT_EQ(Menu(), m.id);
    EXPECT_EQ(std::vector<u32>({m.r0, m.r1, m.r2, m.r3, m.s0}),
              std::vector<u32>({kMainTemplate, kMainFlags, 0, kMainItems, 4}));
    Call(Ov24MenuClose_routine, {});
    Set(29);
    m = LastMade(MenuBCreate_routine.address);
    EXPECT_EQ(Menu(), m.id);
    EXPECT_EQ(std::vector<u32>({m.r0, m.r1, m.r2, m.r3, m.s0}), std::vector<u32>({0, 0x11, 0, kSecondItems, 0}));
}

TEST_F(Ov24StatesTest, TheNameIsAskedForInDialogAThenInTheTextEntry) {
    w = Start();
    printed.clear();
    ForgetCalls();
    Set(31);
    EXPECT_EQ(Next(), 32u);
    EXPECT_EQ(Requested(kTransition), std::vector<u32>{kTransitionArg});
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, kNameIntroText);
    EXPECT_EQ(printed[0].flags, 0x1Cu);
    EXPECT_EQ(printed[0].string0, w + kWTextB);
    ReadText(Box());
    for (u32 state : {32u, 33u}) {
        SCOPED_TRACE(state);
        const u32 box = Box();
        ForgetCalls();
        Set(state);
        EXPECT_EQ(Gone(box, TextBoxCreate_routine.address), state == 32);
        EXPECT_EQ(Box(), state == 32 ? kNoWindow : box);
        const auto open = CallsTo(DlgA488Open_routine.address);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(std::vector<u32>({open[0].r0, open[0].r1, open[0].r2, open[0].r3}),
                  std::vector<u32>({2, w + kWName, 0, w + kWDialogText}));
        Call(Ov24TextBoxEnsure_routine, {});
    }
    Set(34);
    ASSERT_EQ(CallsTo(TextEntryOpen_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(TextEntryOpen_routine.address)[0].r0, w + kWEntryText);
}

TEST_F(Ov24StatesTest, TheRecordAddedIsAnnounced) {
    w = Start();
    printed.clear();
    Put8(Object(Panel()) + windows::kPicShowRequest, 1);
    Set(37);
    EXPECT_EQ(Peek8(Object(Panel()) + windows::kPicShowRequest), 0u);
    EXPECT_EQ(Requested(kSoundRequest), std::vector<u32>{4});
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, 0x274u);
    EXPECT_EQ(printed[0].flags, 0x18u);
    EXPECT_EQ(Next(), kStateEnd);
    EXPECT_EQ(State(), 37u);
}

TEST_F(Ov24StatesTest, StatesWithoutAnEntryOnlyStoreTheState) {
    w = Start();
    for (u32 state : {4u, 11u, 12u, 13u, 25u, 27u, 28u, 30u, 35u, 36u, 39u, 40u, 0x80000000u}) {
        SCOPED_TRACE(state);
        ForgetCalls();
        printed.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Set(state);
        watch.ExpectChanges({fentest::At32(w + kWState, state)});
        ExpectWorkWidths(watch);
        EXPECT_TRUE(fentest::callLog.calls.empty());
    }
}

TEST_F(Ov24StatesTest, EnterStateRunsTheStoredStateOverItsOwnPool) {
    w = Start();
    Plant32(0x0238B3AC + kEnterShift, 990);
    Plant32(0x0238B38C + kEnterShift, 0xE1);
    Plant32(w + kWState, 2);
    Plant32(w + kWNext, kNextKept);
    Put8(w + kWPanelVariant, 0x55);
    Put8(w + kWMenu, 0x44);
    printed.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov24EnterState_routine, {7});
    // State 2's entry over the block, its state word kept.
    watch.ExpectChangesWithin({{w, w + kWCountdown + 4}},
                              {fentest::At32(w + kWNext, 1), fentest::At8(w + kWPanelVariant, 0),
                               fentest::At8(w + kWPanelDesc + 2, 0), fentest::At8(w + kWMenu, kNoWindow)});
    ExpectWorkWidths(watch);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, 990u);
    EXPECT_EQ(printed[0].flags, 0xE1u);
    // Its chained make copies the ids of its own table.
    Kind(3);
    Plant32(w + kWState, 15);
    Call(Ov24EnterState_routine, {});
    EXPECT_EQ(pickedIds, (std::vector<u32>{21, 22, 23, 24}));
}

} // namespace
} // namespace ov24_states_test
