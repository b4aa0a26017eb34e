// The window closing in the keep mask's walk order over real windows of the
// window manager (closed for real, their objects freed), and the steps that
// open and wait for the panel block, run the id-list member menu, put a
// member in as the selected slot, take it out or clear its record, and list
// all records, over the real roster slots, panel block, id-list menu and
// record module.
#include <algorithm>
#include <functional>
#include <vector>

#include "game/overlays/ov17/tests/roster_screen_fixture.h"
#include "game/tests/fixture/main_services.h"

namespace roster_steps_test {
namespace {
using namespace ov17test;

constexpr u32 kMember = 0x186; // a member id past a byte: it is a halfword
// Ids of the windows of the closing tests, by slot byte.
constexpr u32 kBox = 10, kPicture = 11, kMenu2 = 12, kMenu3 = 13, kMenu4 = 14, kEntryMenu = 16, kKindE = 17,
              kMenu8 = 18;
// Object fields the busy tests read.
constexpr u32 kBoxBusy = 8, kPictureState = 4, kMenuState = 412, kMenuEntries = 408, kListState = 444,
              kKindEState = 5220;
constexpr u32 kMenuDone = 8, kMenuRunning = 4, kListDone = 6, kKindEClosed = 8;
// The id-list menu's owner, the slot menu module, the work pointer's target.
constexpr u32 kIdListOwner = 0x02170000, kSlotModule = 0x02170100, kForwardArgCell = 0x02170200,
              kForwardTarget = 0x02170300;

class RosterStepsWindowsTest : public ov29services::WithMainServices<RosterScreenTest> {
protected:
    void SetUp() override {
        WithMainServices::SetUp();
        UseGameHeap();
        UseWindowSlots();
        for (u32 pool : {0x0203A5A4u, 0x0203A9E8u}) Plant32(pool, kIdListOwner);
        Fill(kIdListOwner, 0x20, 0); // no id-list menu open
        Plant32(0x020407E8, kSlotModule);
        Fill(kSlotModule, 0x10, 0);
        Plant32(0x02041A10, kForwardArgCell);
        Plant32(kForwardArgCell, 0x5A5A);
        Plant32(0x02041A14, kForwardTarget);
        Fake(kForwardTarget, [](u32* r) { EXPECT_EQ(r[0], 0x5A5Au) << "the module's global word"; });
        Open();
    }
    // Every window of a screen, idle; the summary dialog already gone.
    void Open() {
        const std::pair<u32, u32> windows[] = {
            {kStTextBox, kBox},     {kStPicture, kPicture},     {kStSlot2Menu, kMenu2}, {kStSlot3Menu, kMenu3},
            {kStSlot4Menu, kMenu4}, {kStEntryMenu, kEntryMenu}, {kStKindE, kKindE},     {kStSlot8Menu, kMenu8}};
        for (auto [slot, id] : windows) {
            const u32 object = HiddenWindow(id, id == kKindE ? 0x1500 : 0x200);
            Put8(kState + slot, id);
            if ((slot >= kStSlot2Menu && slot <= kStSlot4Menu) || slot == kStSlot8Menu) {
                Plant32(object + kMenuEntries, Call(MemAlloc_routine, {0x104, 0}).r0);
                Plant32(object + kMenuState, kMenuDone);
            }
        }
        Put8(kState + kStSummary, kNoWindow);
        Put8(WindowObject(kBox) + kBoxBusy, 0);
        Plant32(WindowObject(kPicture) + kPictureState, 0);
        Plant32(WindowObject(kEntryMenu) + kListState, kListDone);
        Plant32(WindowObject(kKindE) + kKindEState, kKindEClosed);
        Put16(kState + kStKeepMask, 0);
    }
    u32 WindowObject(u32 id) {
        return Peek32(ov29services::kWindowSlots + windows::kSlotSize * id + windows::kSlotObject);
    }
    bool Gone(u32 id) {
        return Peek8(ov29services::kWindowSlots + windows::kSlotSize * id + windows::kSlotState) ==
               windows::kSlotStateFree;
    }
    u32 Closed() { return Call(Ov17WindowsClosed_routine, {}).r0; }
};

TEST_F(RosterStepsWindowsTest, KeptWindowsAreLeftAndTheOthersClosed) {
    Put16(kState + kStKeepMask, 0x3FF);
    fentest::MemoryWatch kept = WatchMemory();
    EXPECT_EQ(Closed(), 1u);
    kept.ExpectUnchanged(); // every window kept: nothing closed, nothing stored
    for (u32 id : {kBox, kPicture, kMenu2, kMenu3, kMenu4, kEntryMenu, kKindE, kMenu8}) EXPECT_FALSE(Gone(id)) << id;
    EXPECT_EQ(fentest::callLog.Count(kForwardTarget), 0u);

    // The text box and the picture stay; everything else closes.
    std::vector<u32> objects;
    for (u32 id : {kBox, kPicture, kMenu2, kMenu3, kMenu4, kEntryMenu, kKindE, kMenu8})
        objects.push_back(WindowObject(id));
    Put16(kState + kStKeepMask, kKeepTextBox | kKeepPicture);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Closed(), 1u);
    // In the screen's state, the closed windows' ids alone.
    std::vector<fentest::ChangedBytes> ids;
    for (u32 slot : {kStSlot2Menu, kStSlot3Menu, kStSlot4Menu, kStEntryMenu, kStKindE, kStSlot8Menu})
        ids.push_back(fentest::At8(kState + slot, kNoWindow));
    watch.ExpectChangesWithin({{kState, kState + kStRecordIndex + 2}}, ids);
    EXPECT_FALSE(Gone(kBox));
    EXPECT_FALSE(Gone(kPicture));
    for (u32 id : {kMenu2, kMenu3, kMenu4, kEntryMenu, kKindE, kMenu8}) EXPECT_TRUE(Gone(id)) << id;
    for (u32 slot : {kStSlot2Menu, kStSlot3Menu, kStSlot4Menu, kStEntryMenu, kStKindE, kStSlot8Menu})
        EXPECT_EQ(Peek8(kState + slot), kNoWindow) << slot;
    EXPECT_EQ(Peek8(kState + kStTextBox), kBox);
    std::vector<u32> live;
    for (const ov29services::Block& b : LiveBlocks()) live.push_back(b.address);
    for (u32 i = 0; i < objects.size(); i++) {
        const bool kept = i < 2;
        EXPECT_EQ(std::find(live.begin(), live.end(), objects[i]) != live.end(), kept) << "object " << i;
    }
    EXPECT_EQ(fentest::callLog.Count(kForwardTarget), 1u) << "after the kind-E window";
    // Nothing left to close: the slots already say -2.
    EXPECT_EQ(Closed(), 1u);
    EXPECT_EQ(fentest::callLog.Count(kForwardTarget), 1u);
}

TEST_F(RosterStepsWindowsTest, TheFirstBusyWindowInTheWalkStopsIt) {
    struct Case {
        const char* what;
        std::function<void()> busy;
        std::vector<u32> closed; // in walk order, up to the busy one
    } cases[] = {
        {"the text box", [this] { Put8(WindowObject(kBox) + kBoxBusy, 1); }, {}},
        {"the picture drawing", [this] { Plant32(WindowObject(kPicture) + 4, 2); }, {kBox}},
        {"the slot 3 menu (after slot 2's)",
         [this] { Plant32(WindowObject(kMenu3) + kMenuState, kMenuRunning); },
         {kBox, kPicture, kMenu2}},
        {"the slot 4 menu (after slot 3's)",
         [this] { Plant32(WindowObject(kMenu4) + kMenuState, kMenuRunning); },
         {kBox, kPicture, kMenu2, kMenu3}},
        {"the summary dialog, never closed here",
         [this] { Put8(kState + kStSummary, 5); },
         {kBox, kPicture, kMenu2, kMenu3, kMenu4}},
        {"the entry menu",
         [this] { Plant32(WindowObject(kEntryMenu) + kListState, 2); },
         {kBox, kPicture, kMenu2, kMenu3, kMenu4}},
        {"the kind-E window",
         [this] { Plant32(WindowObject(kKindE) + kKindEState, 4); },
         {kBox, kPicture, kMenu2, kMenu3, kMenu4, kEntryMenu}},
        {"the slot 8 menu",
         [this] { Plant32(WindowObject(kMenu8) + kMenuState, kMenuRunning); },
         {kBox, kPicture, kMenu2, kMenu3, kMenu4, kEntryMenu, kKindE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseGameHeap();
        UseWindowSlots();
        Open();
        c.busy();
        EXPECT_EQ(Closed(), 0u);
        for (u32 id : {kBox, kPicture, kMenu2, kMenu3, kMenu4, kEntryMenu, kKindE, kMenu8}) {
            const bool closed = std::find(c.closed.begin(), c.closed.end(), id) != c.closed.end();
            EXPECT_EQ(Gone(id), closed) << id;
        }
    }
}

TEST_F(RosterStepsWindowsTest, AnOpenIdListMenuKeepsTheWalkWaiting) {
    Put16(kState + kStKeepMask, kKeepTextBox | kKeepPicture | kKeepSlot2 | kKeepSlot3);
    // The id-list menu open with its list window still running (a menu-E window).
    const u32 list = 20;
    const u32 object = HiddenWindow(list, 0x200);
    Plant32(kIdListOwner + 16, Call(MemAlloc_routine, {2208, 8}).r0);
    Put8(Peek32(kIdListOwner + 16) + 1128, list);
    Plant32(object + 412, 3); // a kind-E menu state short of its end
    EXPECT_EQ(Closed(), 0u);
    EXPECT_FALSE(Gone(kMenu4)) << "the windows after the list wait";
    // Kept, the list is passed over.
    Put16(kState + kStKeepMask, kKeepTextBox | kKeepPicture | kKeepSlot2 | kKeepSlot3 | kKeepMemberList);
    EXPECT_EQ(Closed(), 1u);
    EXPECT_TRUE(Gone(kMenu4));
    EXPECT_NE(Peek32(kIdListOwner + 16), 0u);
}

} // namespace
} // namespace roster_steps_test

namespace roster_steps_test {
namespace {

// The record cell of the panel block, the id-list owner, the record module.
constexpr u32 kPanelCell = 0x02171000, kOwner = 0x02171100, kModule = 0x02171200, kRecordTable = 0x02171300;
constexpr u32 kChannels = 0x02171400, kSoundIds = 0x02171500, kSoundRequest = 0x02171600;
constexpr u32 kMemberSize = 68, kSelectedSlot = 0x9850;

class RosterStepsRosterTest : public ov29services::WithMainServices<RosterScreenTest> {
protected:
    u32 soundActive = 0;
    u32 waitedSound = 5; // the sound the step under test waits for

    void SetUp() override {
        WithMainServices::SetUp();
        UseGameHeap();
        UseFormatter();
        // The member table at the roster block's start, and every roster pool the steps reach.
        for (u32 pool : {0x020556E8u, 0x02055B74u, 0x02055B18u, 0x02056500u, 0x0205682Cu, 0x02056694u, 0x020566C0u,
                         0x02056750u, 0x0205640Cu, 0x020581ECu, 0x020572E4u})
            Plant32(pool, kRosterCell);
        Plant32(0x02055B1C, 555);
        Fill(kRoster, kMemberSize * 555, 0);
        Plant32(0x020572E0, 0x02171800);
        PlantString(0x02171800, "%d");
        for (u32 pool : {0x0203C870u, 0x0203C93Cu, 0x0203C9E0u, 0x0203C9C0u, 0x0203C99Cu}) Plant32(pool, kPanelCell);
        Plant32(kPanelCell, 0);
        for (u32 pool : {0x0203AF24u, 0x0203A5ECu, 0x0203AA1Cu, 0x0203AAF4u, 0x0203A614u, 0x0203AAACu, 0x0203A5A4u})
            Plant32(pool, kOwner);
        Fill(kOwner, 0x20, 0);
        Plant32(0x020410A0, kModule);
        Put16(kModule + 2, 0xFFFE);
        Plant32(0x0203FD40, kRecordTable);
        Plant32(0x0203FBBC, kRosterCell);
        Plant32(0x020062C0, kChannels);
        Fill(kChannels, 68, 0);
        Plant32(0x02017CE4, kSoundIds);
        Put16(kSoundIds, 0x0123);
        Plant32(0x02017CE8, kSoundRequest);
        Spy(kSoundRequest);
        // SndIsActiveIdC (sound id) -> non-zero while that sound plays.
        Fake(SndIsActiveIdC_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], waitedSound) << "the add (5) or remove (7) sound";
            return soundActive;
        });
        Spy(Ov11WorkFlagSet_routine.address); // overlay 11's team panel is not loaded here
        Reset();
    }
    void Reset() {
        ResetStepState(kMember);
        soundActive = 0;
    }
    u32 MemberRecord(u32 m) { return kRoster + kMemberSize * m; }
    u32 Selected() { return Peek16(kRoster + kSelectedSlot + 2 * kTeam); }
    void Slots(std::initializer_list<u32> s) {
        u32 i = 0;
        for (u32 v : s) Put16(kCurrentSlots + 2 * i++, v);
    }
    std::vector<u32> SlotsNow() {
        std::vector<u32> out;
        for (u32 i = 0; i < 4; i++) out.push_back(Peek16(kCurrentSlots + 2 * i));
        return out;
    }
};

TEST_F(RosterStepsRosterTest, PanelStepsOpenTheBlockAndWaitForIt) {
    // Flag clear: nothing opened, step 2; the wait keeps three windows and goes on to 3.
    CallChanging(Ov17StepPanelOpen_routine, {}, {fentest::At32(kState + kStNextStep, 2)});
    CallChanging(Ov17StepPanelWait_routine, {},
                 {fentest::At16(kState + kStKeepMask, 7), fentest::At32(kState + kStNextStep, 3)});

    // Flag set, member 0 in use outside mode 3: the block opens on member 0.
    Reset();
    Put8(kState + kStPanelFlag, 1);
    Put8(MemberRecord(0), 1);
    Call(Ov17StepPanelOpen_routine, {});
    const u32 block = Peek32(kPanelCell);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(Peek16(block + 4), 0u) << "the id";
    EXPECT_EQ(Peek16(block + 6), 0xFFFFu);
    EXPECT_EQ(Next(), 2u);
    // Without member 0 the block is reset to no id, in the same block.
    Put8(MemberRecord(0), 0);
    Call(Ov17StepPanelOpen_routine, {});
    EXPECT_EQ(Peek32(kPanelCell), block);
    EXPECT_EQ(Peek16(block + 4), 0xFFFFu);

    // The wait stays until the block reports state 4.
    Reset();
    for (u32 state : {3u, 5u}) {
        Plant32(block + 12, state);
        CallChanging(Ov17StepPanelWait_routine, {}, {}); // nothing changes while it waits
    }
    Plant32(block + 12, 4);
    CallChanging(Ov17StepPanelWait_routine, {},
                 {fentest::At8(kState + kStPanelFlag, 0), fentest::At16(kState + kStKeepMask, 7),
                  fentest::At32(kState + kStNextStep, 3)});
}

TEST_F(RosterStepsRosterTest, TheEndedMemberListPicksOrCancels) {
    // The list has ended (no work object): its saved choice decides.
    Put16(kOwner + 0, 265); // a choice past a byte
    const std::vector<std::pair<u32, u32>> state{{kState, kState + kStRecordIndex + 2}};
    fentest::MemoryWatch picked = WatchMemory();
    Call(Ov17StepMemberList_routine, {});
    picked.ExpectChangesWithin(state,
                               {fentest::At16(kState + kStMember, 265), fentest::At32(kState + kStSub, kSubFinished),
                                fentest::At32(kState + kStNextStep, 14)});
    Reset();
    Put16(kOwner + 0, 0xFFFF);
    fentest::MemoryWatch cancelled = WatchMemory();
    Call(Ov17StepMemberList_routine, {});
    // A cancel keeps the member.
    cancelled.ExpectChangesWithin(
        state, {fentest::At32(kState + kStSub, kSubFinished), fentest::At32(kState + kStNextStep, 0)});
}

TEST_F(RosterStepsRosterTest, TheRunningMemberListTakesStartOnly) {
    // An open list with its list window (id 4 of the fixture's windows) in input.
    const u32 work = Call(MemAlloc_routine, {2208, 8}).r0;
    Fill(work, 2208, 0xFF);
    Plant32(kOwner + 16, work);
    Put8(work + 1128, 4);
    for (u32 i = 0; i < 4; i++) Put16(work + 18 + 2 * i, 20 + i);
    const u32 list = Object(4);
    Plant32(list + 412, 3); // interactive
    Plant32(list + 4 + 196, 4);
    Plant32(list + 4 + 200, 0);
    Plant32(list + 4 + 188, 2);
    struct Case {
        u32 pressed;
        bool taken;
    } cases[] = {{0, false}, {1, false}, {8, true}, {0x109, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressed);
        Reset();
        Plant32(list + 412, 3);
        Put16(kChannels + 22, c.pressed);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov17StepMemberList_routine, {});
        // Taken: the id under the cursor and the next step, in the screen's state alone.
        watch.ExpectChangesWithin(
            {{kState, kState + kStRecordIndex + 2}},
            c.taken ? std::vector{fentest::At16(kState + kStMember, 22), fentest::At32(kState + kStNextStep, 30)}
                    : std::vector<fentest::ChangedBytes>{});
        EXPECT_EQ(Peek8(list + 416), c.taken ? 1u : 0u) << "the list finished as if confirmed";
        EXPECT_EQ(fentest::callLog.Count(kSoundRequest), c.taken ? 1u : 0u);
        if (c.taken) {
            EXPECT_EQ(CallsTo(kSoundRequest)[0].r0, 0x0123u) << "sound 0 of the id table";
        }
    }
    // Not taking input: nothing.
    Reset();
    Plant32(list + 412, 2);
    Put16(kChannels + 22, 8);
    Call(Ov17StepMemberList_routine, {});
    EXPECT_EQ(Next(), kNextBefore);
}

TEST_F(RosterStepsRosterTest, TheLeadIsPutInAndSelectedOnceItsSoundHasEnded) {
    Slots({3, 0xFFFF, 0xFFFF, 0xFFFF});
    soundActive = 1;
    Call(Ov17StepSlotAddLead_routine, {});
    EXPECT_EQ(SlotsNow(), (std::vector<u32>{3, 0xFFFF, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(Next(), kNextBefore);
    soundActive = 0;
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov17StepSlotAddLead_routine, {});
    // In the screen's state, the next step alone (the slots and selection are the roster's).
    watch.ExpectChangesWithin({{kState, kState + kStRecordIndex + 2}}, {fentest::At32(kState + kStNextStep, 0)});
    EXPECT_EQ(SlotsNow(), (std::vector<u32>{3, kMember, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(Selected(), 1u);
    EXPECT_EQ(CallsTo(kTeamIndexTargetC).size(), 1u);
    EXPECT_EQ(CallsTo(Ov11WorkFlagSet_routine.address).size(), 1u);
    EXPECT_EQ(Next(), 0u);
    EXPECT_EQ(Sub(), kSubBefore);
}

TEST_F(RosterStepsRosterTest, RemoveAndClearTakeTheMemberOutOfItsSlot) {
    waitedSound = 7;
    // Remove: keep mask and message member on every poll; the slot freed after the sound.
    Slots({kMember, 4, 0xFFFF, 0xFFFF});
    Put16(kRoster + kSelectedSlot + 2 * kTeam, 0);
    soundActive = 1;
    const std::vector<fentest::ChangedBytes> namesTheMember = {
        fentest::At16(kState + kStKeepMask, 3), fentest::At32(kState + kStParamMember, kMember | kMemberTag)};
    CallChanging(Ov17StepSlotRemove_routine, {}, namesTheMember);
    soundActive = 0;
    Call(Ov17StepSlotRemove_routine, {});
    EXPECT_EQ(SlotsNow(), (std::vector<u32>{0xFFFF, 4, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(Selected(), 0xFFFFu) << "its slot was the selected one";
    EXPECT_EQ(CallsTo(kTeamIndexTargetC).size(), 1u);
    EXPECT_EQ(Next(), 22u);
    // A member in no slot: nothing taken, still step 22.
    Reset();
    CallChanging(Ov17StepSlotRemove_routine, {},
                 namesTheMember + std::vector{fentest::At32(kState + kStNextStep, 22)});
    EXPECT_TRUE(CallsTo(kTeamIndexTargetC).empty());

    // Clear: the slot, then the record itself and the panel's ids, the saved choice.
    Reset();
    Slots({4, kMember, 0xFFFF, 0xFFFF});
    Put8(MemberRecord(kMember), 1);
    Put8(MemberRecord(4), 1);
    const u32 panel = Call(MemAlloc_routine, {16, 8}).r0;
    Plant32(kPanelCell, panel);
    Plant32(panel + 4, 0x00050005);
    Put16(kOwner + 0, 9);
    fentest::MemoryWatch cleared = WatchMemory();
    Call(Ov17StepMemberClear_routine, {});
    // In the screen's state: the keep mask and the next step.
    cleared.ExpectChangesWithin({{kState, kState + kStRecordIndex + 2}},
                                {fentest::At16(kState + kStKeepMask, 3), fentest::At32(kState + kStNextStep, 29)});
    CheckStoreWidths(cleared);
    EXPECT_EQ(KeepMask(), 3u);
    ExpectCallsTo(kSoundStart, {{3}}); // the clear sound
    EXPECT_EQ(SlotsNow(), (std::vector<u32>{4, 0xFFFF, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(Peek8(MemberRecord(kMember)) & 1, 0u) << "the record cleared";
    EXPECT_EQ(Peek32(panel + 4), 0xFFFFFFFFu);
    EXPECT_EQ(Peek16(kOwner + 0), 0xFFFFu);
    EXPECT_EQ(Next(), 29u);
    // Not in a slot, the record is cleared all the same.
    Reset();
    Put8(MemberRecord(kMember), 1);
    Call(Ov17StepMemberClear_routine, {});
    EXPECT_EQ(Peek8(MemberRecord(kMember)) & 1, 0u);
    EXPECT_EQ(Next(), 29u);
}

TEST_F(RosterStepsRosterTest, ListAllKeepsOnlyTheKindEWindow) {
    PlantDistinct(kState + kStRecordTable, 4, 17);
    PlantDistinct(kState + kStRecordIndex, 2, 18);
    CallChanging(Ov17StepListAll_routine, {},
                 {fentest::At32(kState + kStRecordTable, kRecordTable),
                  fentest::At16(kState + kStRecordIndex, 0xFFFE), fentest::At16(kState + kStKeepMask, 0x100),
                  fentest::At32(kState + kStNextStep, 39)});
}

} // namespace
} // namespace roster_steps_test
