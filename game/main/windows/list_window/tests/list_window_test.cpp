// The list window frame by frame: keys through the real input routines move
// its cursor and pages, a touch picks a row, A and B finish it; parking and
// closing, the row source's limits, the accessors and the openers' building.
#include "game/main/windows/tests/quiet_calls.h"
#include "game/main/windows/tests/kinds_fixture.h"

namespace list_window_test {
namespace {
using namespace winkindstest;
using fentest::At16;
using fentest::At32;
using fentest::At8;

constexpr u32 kDefaultTemplate = 0x02120000, kTemplate = 0x02120100, kLayout = 0x02120200;
constexpr u32 kDraw = 0x02130000, kDrawWithArg = 0x02130100, kFinish = 0x02130200, kRowSource = 0x02130300;
constexpr u32 kFlags = kFlagConfirm | kFlagCancel | kFlagSounds | kFlagPaged;

class ListWindowTest : public KindsTest {
protected:
    // Every field of a new kind object at `o` (window `id`), the bytes no
    // field names as allocated.
    std::vector<fentest::ChangedBytes> ObjectRows(u32 o, u32 flags, const std::vector<u8>& layout, u32 draw,
                                                  u32 drawWithArg, u32 drawArg) {
        return {At32(o + kLwHandler, WinKindIHandler_routine.address),
                At16(o + kLwMarkX, 256),
                At16(o + kLwMarkY, 256),
                At16(o + kLwMarkX2, 256),
                At16(o + kLwMarkY2, 256),
                At32(o + kLwFlags, flags),
                fentest::ChangedBytes{o + kLwLayout, layout},
                At8(o + kLwId, id),
                At8(o + kLwId + 1, kHeapFill),
                At16(o + kLwId + 2, kHeapFill * 0x101),
                At32(o + kLwDraw, draw),
                At32(o + kLwDrawWithArg, drawWithArg),
                At32(o + kLwDrawArg, drawArg),
                At32(o + kLwEvents, 0),
                At32(o + kLwRowSource, 0),
                At32(o + kLwFinish, 0),
                At32(o + kLwState, 0),
                At8(o + kLwFinished, 0),
                At8(o + kLwCancelled, 0),
                At8(o + kLwRedraw, 0),
                At8(o + kLwKeepOpen, 0),
                At8(o + kLwCancelSound, 1),
                At8(o + 453, kHeapFill),
                At16(o + 454, kHeapFill * 0x101)};
    }
    void SetUp() override {
        KindsTest::SetUp();
        UseListCoreStandIns();
        PlantInput();
        Plant32(0x02030774, WinKindIHandler_routine.address);
        Plant32(0x02030778, Template(kDefaultTemplate, 22, 20, 20, 10));
        Plant32(kDefaultTemplate, WinKindIHandler_routine.address);
        Plant32(0x02030E90, kTouchPressMask);
        Template(kTemplate, 2, 2, 20, 10); // pixels: top 16, bottom 96, left 16, right 176
        Fill(kLayout, kParamsSize, 0);
        Spy(kDraw);
        Spy(kDrawWithArg);
        Spy(kFinish);
        // The row source fills the row limit first, then the touch rows and their height.
        Fake(kRowSource, [this](u32* r) {
            if (rowSourceCalls++ % 2 == 0) {
                RecompWrite32(r[0], rowLimit);
            } else {
                RecompWrite32(r[0], touchRows);
                RecompWrite32(r[1], 14);
            }
        });
        Keys(0);
        // Slots 0 and 1 taken (no routine): the window's id is no 0 an argument could come from elsewhere.
        slotUsed[0] = slotUsed[1] = true;
    }
    // 12 items, 5 a page: rows of 14 pixels from y 16 + 5.
    u32 Open(u32 flags = kFlags, u32 tpl = kTemplate) {
        id = Call(WinKindIFn305b4_routine, {tpl, flags, kLayout, kDraw}, {12, 5}).r0;
        obj = Object(id);
        return id;
    }
    u32 State() { return Peek32(obj + kLwState); }
    s32 CoreField(u32 off) { return static_cast<s32>(Peek32(obj + kLwCore + off)); }
    void KeyFrame(u32 keys) {
        Keys(keys);
        Frame();
    }
    // The kind's own fields and the slot's status word at their widths: a state stored as a halfword
    // keeps the old word's upper half, a flag byte as a halfword clears its neighbour.
    u32 FieldWidth(u32 a) {
        if (obj == 0) return 0;
        if (a >= Slot(id) + kSlotStatus && a < Slot(id) + kSlotStatus + 4) return 4;
        if (a < obj + kLwMarkX || a >= obj + kLwObjectSize || (a >= obj + kLwLayout && a < obj + kLwId)) return 0;
        const u32 o = a - obj;
        if (o < kLwFlags) return 2; // the marker's corners
        return o < kLwFinished ? 4 : o < kLwCancelSound ? 1 : 4;
    }
    void ExpectFieldWidths(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
    }
    // A frame, its stores checked so unless the test watches it itself.
    void Frame() {
        if (obj == 0 || nds->openWatches != 0) return KindsTest::Frame();
        fentest::MemoryWatch watch = WatchMemory();
        KindsTest::Frame();
        watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
    }
    // One frame whole: the event word is cleared first (planted so that shows); the list core's bytes
    // and the input channel's as their own routines left them (their tests check them); the kind's and
    // the slot's as `rows`.
    void FrameChanging(u32 keys, const std::vector<fentest::ChangedBytes>& rows) {
        Keys(keys);
        Plant32(obj + kLwEvents, 0x5A5A5A5A);
        fentest::MemoryWatch watch = WatchMemory();
        Frame();
        watch.ExpectChanges(watch.AsLeftWithin({{obj + kLwCore, obj + kLwMarkX}, {kChannel, kChannel + 68}}) + rows);
        watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
    }
    // The rows of a frame that ended the list: outcome bytes, the slot's result, the state.
    std::vector<fentest::ChangedBytes> Ended(u32 events, u8 cancelled, u32 result, u32 state) {
        return {At32(obj + kLwEvents, events),
                At8(obj + kLwRedraw, 0),
                At8(obj + kLwFinished, 1),
                At8(obj + kLwCancelled, cancelled),
                At32(Slot(id) + kSlotStatus, result),
                At32(obj + kLwState, state)};
    }

    // One interactive frame's calls since the log held `from`, without a row
    // source, each whole: the input step gets the object's event word and a
    // touch snapshot of the handler's frame, which the footer gets again (when
    // it runs); the hooks the events and the selected item; the one marker the
    // slot's cursor word and the signed points.
    void ExpectInteractiveCalls(size_t from, u32 enabled, u32 events, u32 selected, bool footer) {
        const u32 core = obj + kLwCore;
        ExpectCallsTo(WindowSlotByteGetU_routine, {{id}}, from);
        const fentest::Call input = OnlyCallSince(from, MenuListInput_routine);
        const u32 snapshot = input.r2;
        EXPECT_TRUE(snapshot >= input.sp && snapshot + kSnapshotSize <= input.sp + 0x100)
            << "the snapshot is the handler's";
        ExpectCallsTo(MenuListInput_routine, {{core, obj + kLwEvents, snapshot, enabled}}, from);
        ExpectCallsTo(MenuListTouchFooter_routine,
                      footer ? std::vector<fentest::ArgList>{{core, obj + kLwEvents, snapshot}}
                             : std::vector<fentest::ArgList>{},
                      from);
        ExpectCallsTo(MenuSelectedIndexGet_routine, {{core}}, from);
        ExpectCallsTo(MenuListXyCallbacks_routine, {{core, events, selected, 0}}, from);
        ExpectCallsTo(WindowCursorSetPos_routine,
                      {{id, core, Peek32(Slot(id) + kSlotCursor),
                        static_cast<u32>(static_cast<s16>(Peek16(obj + kLwMarkX))), 256}},
                      from);
    }

    u32 id = 0, obj = 0;
    u32 rowSourceCalls = 0, rowLimit = 3, touchRows = 4;
};

TEST_F(ListWindowTest, KeysMoveTheCursorTurnThePageAndAConfirms) {
    Wait(WindowHide_routine, 1);
    Open();
    Put8(Slot(id) + kSlotMirrored, 1); // the byte beside the id is no part of it
    Call(WinKindISet440_routine, {id, kFinish});
    // Opened and drawn in one frame: interactive, the outcome cleared, the slot choosing.
    Put8(obj + kLwFinished, 0x77);
    Put8(obj + kLwCancelled, 0x66);
    Plant32(Slot(id) + kSlotStatus, 0x12345678);
    FrameChanging(0, {At32(obj + kLwEvents, 0), At32(obj + kLwState, 3), At8(obj + kLwFinished, 0),
                      At8(obj + kLwCancelled, 0), At32(Slot(id) + kSlotStatus, kStatusChoosing)});
    ExpectCallsTo(kDraw, {{id}});
    ExpectCallsTo(WindowOpenVeneer_routine, {{id}});
    // A frame without input asks the footer, with the list core and the window's event word; the
    // marker gets the slot's cursor word and a point past the sign of its low byte.
    Plant32(Slot(id) + kSlotCursor, 0x02140A04);
    Put16(obj + kLwMarkX, 0xFF7C);
    size_t from = fentest::callLog.calls.size();
    FrameChanging(0, {At32(obj + kLwEvents, 0), At8(obj + kLwRedraw, 0)});
    ExpectInteractiveCalls(from, 1, 0, 0, true);
    // What the footer reports reaches the X and Y routine whole: a control bit past a halfword.
    Fake(MenuListTouchFooter_routine.address, [](u32* r) {
        RecompWrite32(r[1], RecompRead32(r[1]) | kInFirstArrow);
        return 0u;
    });
    const size_t xyBefore = CallsTo(MenuListXyCallbacks_routine.address).size();
    FrameChanging(0, {At32(obj + kLwEvents, kInFirstArrow), At8(obj + kLwRedraw, 0)});
    ASSERT_EQ(CallsTo(MenuListXyCallbacks_routine.address).size(), xyBefore + 1);
    EXPECT_EQ(CallsTo(MenuListXyCallbacks_routine.address).back().r1, kInFirstArrow);
    Spy(MenuListTouchFooter_routine.address,
        [](u32*) { CallFromDouble(ListCoreBFooterTouch_routine.address, {}); }); // the stand-in again
    Put16(obj + kLwMarkX, 256);
    from = fentest::callLog.calls.size();
    FrameChanging(kKeyDown, {At32(obj + kLwEvents, kInDown), At8(obj + kLwRedraw, 0)});
    EXPECT_EQ(CoreField(kListCursor), 1);
    ExpectInteractiveCalls(from, 1, kInDown, 1, false); // an event: no footer
    ASSERT_FALSE(CallsTo(WindowCursorSetPos_routine.address).empty());
    const auto marker = CallsTo(WindowCursorSetPos_routine.address).back();
    EXPECT_EQ(marker.r0, id);
    EXPECT_EQ(marker.r1, obj + kLwCore);
    EXPECT_EQ(marker.r3, 256u);
    EXPECT_EQ(marker.stack[0], 256u);
    EXPECT_EQ(CallsTo(kDraw).size(), 1u) << "a cursor move needs no redraw";
    KeyFrame(kKeyRight);
    EXPECT_EQ(CoreField(kListPage), 1);
    EXPECT_EQ(CoreField(kListCursor), 1);
    ExpectCallsTo(kDraw, {{id}, {id}}); // a new page is drawn
    windowstest::ExpectEveryCallTo(WindowClearContent_routine, {id});
    windowstest::ExpectEveryCallTo(MenuListDrawFurniture_routine, {obj + kLwCore, id});
    windowstest::ExpectEveryCallTo(WindowRewind_routine, {id}); // its own slot sent again
    // No mark: closing at once, the window's refresh not done yet.
    Put8(obj + kLwCancelled, 0x66);
    FrameChanging(kKeyA, Ended(kInA, 0, kStatusChosen, 5));
    ExpectCallsTo(MenuListCanConfirm_routine, {{obj + kLwCore}});
    const auto finish = CallsTo(kFinish);
    ASSERT_EQ(finish.size(), 1u);
    EXPECT_EQ(finish[0].r0, id);
    EXPECT_EQ(finish[0].r1, 0u) << "not touched";
    EXPECT_EQ(CallChanging(WinKindIIsOpen_routine, {id}, {}), 1u);
    // The refresh done: the result stored again from the cancelled byte; the events cleared outside
    // the interactive state.
    FrameChanging(0,
                  {At32(obj + kLwEvents, 0), At32(Slot(id) + kSlotStatus, kStatusChosen), At32(obj + kLwState, 6)});
    fentest::callLog.calls.clear();
    EXPECT_EQ(CallChanging(WinKindIIsOpen_routine, {id}, {}), 0u);
    EXPECT_EQ(CallChanging(WinKindIIndexResult_routine, {id}, {}), 6u);
    EXPECT_EQ(CallChanging(WinKindICursorResult_routine, {id}, {}), 1u);
    EXPECT_EQ(CallChanging(WinKindIWasCancelled_routine, {id}, {}), 0u);
    // Each finds the object by the id; a result asks the list core.
    ExpectCallList({{SlotObjectById_routine.address, {id}},
                    {SlotObjectById_routine.address, {id}},
                    {MenuSelectedIndexGet_routine.address, {obj + kLwCore}},
                    {SlotObjectById_routine.address, {id}},
                    {MenuCursorGet_routine.address, {obj + kLwCore}},
                    {SlotObjectById_routine.address, {id}}});
    EXPECT_EQ(sounds, (std::vector<u32>{kSoundCursor, kSoundPage, kSoundConfirm}));
}

// The redraw follows the input step's result alone, whatever else it leaves in r1.
TEST_F(ListWindowTest, TheInputStepsResultAloneAsksARedraw) {
    Open();
    KeyFrame(0);
    ASSERT_EQ(State(), 3u);
    for (const u32 changed : {0u, 1u}) {
        Fake(MenuListInput_routine.address, [changed](u32* r) {
            RecompWrite32(r[1], 0);
            return changed;
        });
        const size_t before = CallsTo(kDraw).size();
        KeyFrame(0);
        EXPECT_EQ(CallsTo(kDraw).size(), before + changed) << changed;
        EXPECT_EQ(State(), 3u);
    }
}

TEST_F(ListWindowTest, ParkingOrClosingAfterAResult) {
    struct Case {
        const char* what;
        u32 flags;
        int keepOpen; // -1: not set
        u32 keys, state, result;
        std::vector<u32> sounds;
    };
    // clang-format off
    const Case cases[] = {
        {"confirmed, kept", kFlags | kKfKeepOpen, -1, kKeyA, 7, kStatusChosen, {kSoundConfirm}},
        {"cancelled, not kept", kFlags | kKfKeepOpen, -1, kKeyB, 6, kStatusCancelled, {kSoundCancel}},
        {"cancelled with the keep-open byte", kFlags, 1, kKeyB, 7, kStatusCancelled, {kSoundCancel}},
        {"confirmed without keeping", kFlags, -1, kKeyA, 6, kStatusChosen, {kSoundConfirm}},
        {"keeping withdrawn", kFlags | kKfKeepOpen, 0, kKeyA, 6, kStatusChosen, {kSoundConfirm}},
        {"no confirm sound", kFlags | kKfNoConfirmSound, -1, kKeyA, 6, kStatusChosen, {}},
        {"A refused without the confirm flag", kFlags & ~kFlagConfirm, -1, kKeyA, 3, kStatusChoosing, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.flags);
        if (c.keepOpen >= 0) Call(WinKindISet451_routine, {id, static_cast<u32>(c.keepOpen)});
        KeyFrame(0);
        sounds.clear();
        const size_t draws = CallsTo(kDraw).size();
        // The key's frame ends the list (parked, or closed through the refresh at once); an A the core
        // does not take is no event and only clears the redraw request.
        const u32 events = c.keys == kKeyA ? kInA : kInB;
        const size_t from = fentest::callLog.calls.size();
        if (c.state == 3)
            FrameChanging(c.keys, {At32(obj + kLwEvents, 0), At8(obj + kLwRedraw, 0)});
        else {
            Plant32(Slot(id) + kSlotStatus, 0x5A5AFFFF); // stale upper bytes: the result is stored whole
            FrameChanging(c.keys, Ended(events, c.keys == kKeyB, c.result, c.state));
        }
        // Each sound asked of the list core by its own core.
        std::vector<fentest::ArgList> played;
        for (u32 sound : c.sounds) played.push_back({obj + kLwCore, sound});
        ExpectCallsTo(MenuListSound_routine, played, from);
        KeyFrame(0);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Result(id), c.result);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(CallsTo(kDraw).size(), draws + (c.state == 7 ? 1 : 0)) << "a parked list is drawn again";
        Call(WinKindIClose_routine, {id});
    }

    // B on a list whose cancel sound is off cancels silently.
    Open();
    Call(WinKindISet452_routine, {id, 0});
    KeyFrame(0);
    sounds.clear();
    KeyFrame(kKeyB);
    EXPECT_EQ(Result(id), kStatusCancelled);
    EXPECT_EQ(CallChanging(WinKindIWasCancelled_routine, {id}, {}), 1u);
    // Cancelled: -1 without asking the list core.
    fentest::callLog.calls.clear();
    EXPECT_EQ(CallChanging(WinKindICursorResult_routine, {id}, {}), 0xFFFFFFFFu);
    EXPECT_EQ(CallChanging(WinKindIIndexResult_routine, {id}, {}), 0xFFFFFFFFu);
    ExpectCallList({{SlotObjectById_routine.address, {id}}, {SlotObjectById_routine.address, {id}}});
    EXPECT_TRUE(sounds.empty());
}

TEST_F(ListWindowTest, ParkedAtOnceThenRestarted) {
    Open(kFlags | kKfParkAtOnce);
    Plant32(Slot(id) + kSlotStatus, 0x12345678); // the whole word becomes the chosen status
    KeyFrame(0);
    EXPECT_EQ(State(), 7u);
    EXPECT_EQ(Result(id), kStatusChosen);
    EXPECT_EQ(Peek8(obj + kLwFinished), 1u);
    EXPECT_EQ(Call(WinKindIIsOpen_routine, {id}).r0, 0u);
    KeyFrame(kKeyA);
    EXPECT_EQ(State(), 7u) << "a parked list takes no input";
    Plant32(obj + kLwCore + kListBoxTop, 5);
    const u32 flags = Peek32(obj + kLwFlags) | 0x01000000; // a high flag the restart keeps
    Plant32(obj + kLwFlags, flags);
    Put8(obj + kLwCancelled, 1); // a stale cancel the restart clears
    fentest::MemoryWatch restart = WatchMemory();
    Call(WinKindISet444_routine, {id});
    // The box is the touch reset's (its test checks it).
    restart.ExpectChanges(restart.AsLeftWithin({{obj + kLwCore, obj + kLwMarkX}}) +
                          std::vector{At32(obj + kLwState, 1), At8(obj + kLwFinished, 0), At8(obj + kLwCancelled, 0),
                                      At32(obj + kLwFlags, flags & ~kKfParkAtOnce)});
    EXPECT_EQ(CoreField(kListBoxTop), -1);
    KeyFrame(0);
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(Result(id), kStatusChoosing);
    // The whole state word: one past the last state whose low half alone is the interactive state clears
    // the events and ends the frame, with no call.
    Plant32(obj + kLwState, 0x10003);
    Plant32(obj + kLwEvents, 0x5A5A5A5A);
    fentest::callLog.calls.clear();
    CallChanging(WinKindIHandler_routine, {Slot(id)}, {At32(obj + kLwEvents, 0)});
    ExpectCallList({});
    Plant32(obj + kLwState, 3);

    // The state requests on every state.
    struct Case {
        u32 state, after444, open;
    };
    // The state is the whole word: the last two have low halves that alone would be done and parked.
    const Case cases[] = {{0, 0, 1},
                          {2, 2, 1},
                          {3, 3, 1},
                          {4, 4, 1},
                          {5, 5, 1},
                          {6, 0, 0},
                          {7, 1, 0},
                          {0x10006, 0x10006, 1},
                          {0x10007, 0x10007, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Plant32(obj + kLwState, c.state);
        EXPECT_EQ(Call(WinKindIIsOpen_routine, {id}).r0, c.open);
        if (c.state == 7) {
            Call(WinKindISet444_routine, {id}); // the restart above
            EXPECT_EQ(State(), c.after444);
        } else {
            fentest::callLog.calls.clear();
            fentest::MemoryWatch watch = WatchMemory();
            Call(WinKindISet444_routine, {id});
            ExpectCallList({{SlotObjectById_routine.address, {id}}}); // the object by its id, and nothing else
            watch.ExpectChanges(c.after444 == c.state ? std::vector<fentest::ChangedBytes>{}
                                                      : std::vector{At32(obj + kLwState, c.after444)});
            ExpectFieldWidths(watch); // a state word stored as a halfword
        }
    }
    // The restart itself is unconditional: from the interactive state too, over set result bytes and
    // every flag bit.
    Plant32(obj + kLwState, 0x5A5A0003); // stale upper bytes under the state: it is stored whole
    Put8(obj + kLwFinished, 1), Put8(obj + kLwCancelled, 1);
    Plant32(obj + kLwFlags, 0xFFFFFFFF);
    Plant32(obj + kLwCore + kListBoxTop, 5);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch again = WatchMemory();
    Call(WinKindIRestart_routine, {id});
    ExpectCallList({{SlotObjectById_routine.address, {id}}, {MenuListTouchReset_routine.address, {obj + kLwCore}}});
    ExpectFieldWidths(again);
    again.ExpectChanges(again.AsLeftWithin({{obj + kLwCore, obj + kLwMarkX}}) +
                        std::vector{At32(obj + kLwState, 1), At8(obj + kLwFinished, 0), At8(obj + kLwCancelled, 0),
                                    At32(obj + kLwFlags, ~kKfParkAtOnce)});
    EXPECT_EQ(CoreField(kListBoxTop), -1) << "the list's marks cleared";
    Plant32(obj + kLwFlags, flags & ~kKfParkAtOnce);
    Plant32(obj + kLwState, 0x5A5A0001);
    fentest::callLog.calls.clear();
    CallChanging(WinKindISetState5_routine, {id}, {At32(obj + kLwState, 5)});
    ExpectCallList({{SlotObjectById_routine.address, {id}}});
    sounds.clear();
    Put8(obj + kLwCancelled, 1);
    Put8(obj + kLwFinished, 0);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch finish = WatchMemory();
    Call(WinKindIFinish_routine, {id});
    ExpectCallList(
        {{SlotObjectById_routine.address, {id}}, {WindowSlotWordSet_routine.address, {id, kStatusChosen}}});
    ExpectFieldWidths(finish);
    finish.ExpectChanges({At8(obj + kLwFinished, 1), At8(obj + kLwCancelled, 0), At32(obj + kLwState, 4),
                          At32(Slot(id) + kSlotStatus, kStatusChosen)});
    EXPECT_EQ(Call(WinKindICursorResult_routine, {id}).r0, 0u);
    EXPECT_TRUE(sounds.empty());
    fentest::callLog.calls.clear();
    EXPECT_EQ(CallChanging(WinKindIPlaySound_routine, {id, 5}, {}), 1u);
    ExpectCallsTo(MenuListSound_routine, {{obj + kLwCore, 5}});
    EXPECT_EQ(sounds, std::vector<u32>{5});
}

// The content redraw on its own: cleared, then the draw routine that takes an argument in place of the
// plain one, or the plain one, or none; then the list core's parts and the hand-over, all on the window.
TEST_F(ListWindowTest, RedrawCallsTheDrawRoutineWithItsArgumentOrThePlainOne) {
    slotUsed.at(0) = slotUsed.at(1) = true; // the list's id is no stray 0 or 1
    Open();
    ASSERT_NE(id, 0u);
    struct Case {
        u32 drawWithArg, draw;
        std::vector<fentest::CallRow> drawn;
    };
    const Case cases[] = {
        {kDrawWithArg, kDraw, {{kDrawWithArg, {id, 0x8123ABCD}}}}, // (window, argument)
        {0, kDraw, {{kDraw, {id}}}},                               // (window)
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawWithArg);
        Plant32(obj + kLwDrawWithArg, c.drawWithArg);
        Plant32(obj + kLwDraw, c.draw);
        Plant32(obj + kLwDrawArg, 0x8123ABCD);
        fentest::callLog.calls.clear();
        CallChanging(WinKindIRedraw_routine, {Slot(id)}, {});
        std::vector<fentest::CallRow> want = {{WindowClearContent_routine.address, {id}}};
        for (const auto& row : c.drawn) want.push_back(row);
        want.push_back({MenuListDrawFurniture_routine.address, {obj + kLwCore, id}});
        want.push_back({WindowRewind_routine.address, {id}});
        ExpectCallList(want);
    }
}

TEST_F(ListWindowTest, RowSourceLimitsTheKeysAndATouchPicksARow) {
    Open(kFlags | kKfTouchRows);
    Call(WinKindISet436_routine, {id, kRowSource});
    Call(WinKindISet440_routine, {id, kFinish});
    KeyFrame(0);
    for (int i = 0; i < 3; i++) {
        KeyFrame(0);
        KeyFrame(kKeyDown);
    }
    EXPECT_EQ(CoreField(kListCursor), 2) << "the row limit of 3";
    EXPECT_EQ(sounds, (std::vector<u32>{kSoundCursor, kSoundCursor}));

    // Row 2 spans y 49 .. 61: a touch there picks it and starts its mark.
    KeyFrame(0);
    Call(WinKindISetCursor_routine, {id, 0});
    Touch(100, 61);
    Through(ListCoreRowHitEx_routine.address, &ListCoreRowHitEx);
    Through(ListCoreCursorFromTouch_routine.address, &ListCoreCursorFromTouch);
    const size_t from = fentest::callLog.calls.size();
    KeyFrame(0);
    // The row source's four rows of 14 pixels into the hit test (no x offset or width, the mark
    // started) and into the cursor's move; the snapshot is the handler's.
    const u32 core = obj + kLwCore, snapshot = OnlyCallSince(from, ListCoreRowHitEx_routine).r1;
    ExpectCallsTo(ListCoreRowHitEx_routine, {{core, snapshot, kTouchPressMask, 0, 0, 1, 4, 14}}, from);
    ExpectCallsTo(ListCoreCursorFromTouch_routine, {{core, 2, 4}}, from);
    Release();
    EXPECT_EQ(CoreField(kListCursor), 2);
    EXPECT_EQ(State(), 4u);
    EXPECT_EQ(Result(id), kStatusChosen);
    const auto finish = CallsTo(kFinish);
    ASSERT_EQ(finish.size(), 1u);
    EXPECT_EQ(finish[0].r1, 1u) << "touched";
    EXPECT_EQ(CoreField(kListBoxTop), 33);

    int frames = 0;
    while (State() == 4 && frames < 20) {
        KeyFrame(0);
        frames++;
    }
    EXPECT_EQ(frames, 5) << "the six-frame mark runs out first";
    EXPECT_EQ(State(), 6u);
}

TEST_F(ListWindowTest, NoTouchPickWithoutRowSourceOrOnAKeyFrameOrWhenBlocked) {
    Open(kFlags | kKfTouchRows);
    KeyFrame(0);
    Touch(100, 55);
    KeyFrame(0);
    EXPECT_EQ(State(), 3u) << "no row source: no pick";
    Release();

    Call(WinKindISet436_routine, {id, kRowSource});
    Touch(100, 55);
    KeyFrame(kKeyDown);
    EXPECT_EQ(State(), 3u) << "a key event: no pick";
    EXPECT_EQ(CoreField(kListCursor), 1);
    Release();
    KeyFrame(0);

    inputBlocked[id] = 1;
    KeyFrame(kKeyDown);
    EXPECT_EQ(CoreField(kListCursor), 1) << "input blocked";
    EXPECT_EQ(Peek32(obj + kLwEvents), 0u);
    // The row source is asked twice a frame, each time for two words of the handler's frame, none of them
    // among the four outgoing words the row pick takes.
    const auto asked = CallsTo(kRowSource);
    ASSERT_GE(asked.size(), 2u);
    const fentest::Call& limit = asked[asked.size() - 2];
    const fentest::Call& rows = asked.back();
    const u32 words[] = {limit.r0, limit.r1, rows.r0, rows.r1};
    for (u32 i = 0; i < 4; i++) {
        EXPECT_TRUE(words[i] >= limit.sp + 16 && words[i] + 4 <= limit.sp + 0x100) << i;
        for (u32 j = 0; j < i; j++) EXPECT_NE(words[i], words[j]) << i << " " << j;
    }
    std::vector<fentest::ArgList> every;
    for (size_t i = 0; i < asked.size() / 2; i++)
        every.insert(every.end(), {{words[0], words[1]}, {words[2], words[3]}});
    ExpectCallsTo(kRowSource, every); // every frame the same four
    // Blocked without a row source, the input step is told to take no input.
    Call(WinKindISet436_routine, {id, 0});
    const size_t from = fentest::callLog.calls.size();
    KeyFrame(kKeyDown);
    ExpectInteractiveCalls(from, 0, 0, 1, true);
}

// The builder on its own returns the object, not the id; the list core gets the item count and rows per
// page only for a paged list, and the window's pixel rectangle from the builder's frame.
TEST_F(ListWindowTest, BuildReturnsTheObjectAndGivesAnUnpagedListNoCounts) {
    Through(MenuListInit_routine.address, &MenuListInit);
    for (const u32 flags : {kFlags, kFlags & ~kFlagPaged}) {
        SCOPED_TRACE(flags);
        fentest::callLog.calls.clear();
        const u32 before = static_cast<u32>(created.size());
        const u32 o = Call(WinKindIBuild_routine, {kTemplate, flags, kLayout, 12}, {5}).r0;
        ASSERT_EQ(created.size(), before + 1);
        id = created.back().id;
        EXPECT_EQ(Object(id), o);
        EXPECT_EQ(Peek8(o + kLwId), id);
        const auto inits = CallsTo(MenuListInit_routine.address);
        ASSERT_EQ(inits.size(), 1u);
        const bool paged = (flags & kFlagPaged) != 0;
        // (core, flags, the object's layout copy, rectangle; items, rows per page)
        // The builder's frame below one stack word (rounded to eight) and six saved registers: two
        // outgoing words, the template copy, then the rectangle.
        const u32 frame = kStackTop - 8 - 6 * 4 - (8 + kTplSize + kRectSize), copy = frame + 8,
                  rect = copy + kTplSize;
        ExpectCallsTo(MenuListInit_routine,
                      {{o + kLwCore, flags, o + kLwLayout, rect, paged ? 12u : 0u, paged ? 5u : 0u}});
        // The window made from the template copy (which names the object) in mode 3 with no third
        // argument; its pixel rectangle asked into the rectangle the list core is given.
        ExpectCallsTo(WindowCreate_routine, {{copy, 3, 0}});
        EXPECT_EQ(Peek32(copy + 12), o) << "the template copy's word +12";
        ExpectCallsTo(WindowGetPixelRect_routine, {{id, rect}});
        // One object of its full size, in the kind objects' memory kind.
        ExpectCallsTo(MemAlloc_routine, {{456, kKindMemory}});
        EXPECT_EQ((std::vector<u32>{Peek32(rect + kRectTop), Peek32(rect + kRectBottom), Peek32(rect + kRectLeft),
                                    Peek32(rect + kRectRight)}),
                  (std::vector<u32>{16, 96, 16, 176}));
        Call(WinKindIClose_routine, {id});
    }
}

TEST_F(ListWindowTest, BuildingTheWindowAndItsObject) {
    // The default template's x and y are the right and bottom edges.
    Plant32(kLayout + kParTitleId, 0x1234);
    fentest::MemoryWatch watch = WatchMemory();
    id = Call(WinKindIOpenEx_routine, {0, kFlagPaged, kLayout, kDrawWithArg}, {0x80770077, 12, 5}).r0;
    obj = Object(id);
    // The slot is the window module's and the list core the core's own (their tests check them);
    // every field of the kind's object, the bytes no field names as allocated.
    const u32 o = obj;
    watch.ExpectChanges(
        watch.AsLeftWithin({{kSlots, kSlots + winkindstest::kSlotCount * kSlotSize}, {o + kLwCore, o + kLwMarkX}}) +
        ObjectRows(o, kFlagPaged | kFlagDefaultEdges, Bytes(kLayout, kParamsSize), 0, kDrawWithArg, 0x80770077));
    // The builder also writes the id byte and the cancel-sound byte, each a byte field.
    const auto buildWidth = [this](u32 a) -> u32 {
        return a == obj + kLwId || a == obj + kLwCancelSound ? 1 : FieldWidth(a);
    };
    watch.ExpectFieldWidths(buildWidth);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].tpl[kTplX], 2u);
    EXPECT_EQ(created[0].tpl[kTplY], 10u);
    EXPECT_EQ(created[0].mode, kCreateMode);
    EXPECT_EQ(Peek32(obj + kLwFlags), kFlagPaged | kFlagDefaultEdges);
    EXPECT_EQ(Peek32(obj + kLwDrawWithArg), kDrawWithArg);
    EXPECT_EQ(Peek32(obj + kLwDrawArg), 0x80770077u);
    EXPECT_EQ(Peek32(obj + kLwDraw), 0u);
    EXPECT_EQ(Peek32(obj + kLwHandler), WinKindIHandler_routine.address);
    EXPECT_EQ(Peek8(obj + kLwId), id);
    EXPECT_EQ(Bytes(obj + kLwLayout, kParamsSize), Bytes(kLayout, kParamsSize));
    EXPECT_EQ(CoreField(kListItemCount), 12);
    EXPECT_EQ(CoreField(kListRowsPerPage), 5);
    EXPECT_EQ(CoreField(kListTop), 80) << "the window's pixel rectangle";
    for (u32 off : {kLwMarkX, kLwMarkY, kLwMarkX2, kLwMarkY2}) EXPECT_EQ(Peek16(obj + off), 256u);
    EXPECT_EQ(Peek8(obj + kLwCancelSound), 1u);
    for (u32 off : {kLwFinished, kLwCancelled, kLwRedraw, kLwKeepOpen}) EXPECT_EQ(Peek8(obj + off), 0u);
    for (u32 off : {kLwState, kLwEvents, kLwRowSource, kLwFinish}) EXPECT_EQ(Peek32(obj + off), 0u);
    ASSERT_FALSE(allocations.empty());
    EXPECT_EQ(allocations.back().size, 456u);
    EXPECT_EQ(allocations.back().kind, kKindMemory) << "the kind objects' memory kind";
    KeyFrame(0);
    const auto draw = CallsTo(kDrawWithArg);
    ASSERT_EQ(draw.size(), 1u);
    EXPECT_EQ(draw[0].r1, 0x80770077u);

    // A caller's template: the handler in word +0, only the edges asked for,
    // and without paging no items reach the list core; no layout: a zeroed copy.
    Plant32(kTemplate, 0x11111111);
    fentest::MemoryWatch open = WatchMemory();
    id = Call(WinKindIFn305b4_routine, {kTemplate, kFlagRightEdge | kFlagConfirm, 0, kDraw}, {12, 5}).r0;
    obj = Object(id);
    {
        const u32 o = obj;
        open.ExpectChanges(
            open.AsLeftWithin(
                {{kSlots, kSlots + winkindstest::kSlotCount * kSlotSize}, {o + kLwCore, o + kLwMarkX}}) +
            ObjectRows(o, kFlagRightEdge | kFlagConfirm, std::vector<u8>(kParamsSize, 0), kDraw, 0, 0));
        open.ExpectFieldWidths(buildWidth);
    }
    EXPECT_EQ(Peek32(Slot(id) + kTplRoutine), WinKindIHandler_routine.address);
    ASSERT_FALSE(created.empty());
    EXPECT_EQ(created.back().tpl[kTplX], static_cast<u8>(2 - 20));
    EXPECT_EQ(created.back().tpl[kTplY], 2u);
    EXPECT_EQ(Peek32(kTemplate), 0x11111111u) << "the caller's template is not written";
    EXPECT_EQ(CoreField(kListItemCount), 0);
    EXPECT_EQ(CoreField(kListRowsPerPage), 0);
    EXPECT_EQ(Bytes(obj + kLwLayout, kParamsSize), std::vector<u8>(kParamsSize, 0));
    EXPECT_EQ(Peek32(obj + kLwDraw), kDraw);
}

TEST_F(ListWindowTest, WithoutAFreeSlotTheOpenersGiveTheIdByte) {
    Fake(WindowCreate_routine.address, [](u32*) { return kNoFreeSlot; });
    EXPECT_EQ(Call(WinKindIOpenEx_routine, {0, kFlagPaged, kLayout, kDrawWithArg}, {0x77, 12, 5}).r0, 0xFEu)
        << "byte +416, unsigned";
    EXPECT_EQ(Call(WinKindIFn305b4_routine, {0, kFlagConfirm, 0, kDraw}, {12, 5}).r0, 0xFEu);
}

TEST_F(ListWindowTest, Accessors) {
    Open();
    // Each finds the object by the window's id, then calls the list core routine given, if any, on its core.
    const auto OnlyFound = [&](const std::vector<fentest::CallRow>& after) {
        std::vector<fentest::CallRow> calls = {{SlotObjectById_routine.address, {id}}};
        calls.insert(calls.end(), after.begin(), after.end());
        ExpectCallList(calls);
        fentest::callLog.calls.clear();
    };
    fentest::callLog.calls.clear();
    // The keep-open byte (a byte: 0x100 is 0) and its mirror bit in the kind's flags.
    Put8(obj + kLwKeepOpen, 0x77);
    Plant32(obj + kLwFlags, kFlags | kKfKeepOpen);
    CallChanging(WinKindISet451_routine, {id, 0x100}, {At8(obj + kLwKeepOpen, 0), At32(obj + kLwFlags, kFlags)});
    OnlyFound({});
    CallChanging(WinKindISet451_routine, {id, 2},
                 {At8(obj + kLwKeepOpen, 2), At32(obj + kLwFlags, kFlags | kKfKeepOpen)});
    OnlyFound({});
    CallChanging(WinKindISet451_routine, {id, 0}, {At8(obj + kLwKeepOpen, 0), At32(obj + kLwFlags, kFlags)});
    OnlyFound({});
    CallChanging(WinKindISet452_routine, {id, 0x1FF}, {At8(obj + kLwCancelSound, 0xFF)});
    OnlyFound({});
    Put8(obj + kLwKeepOpen, 0x6C); // the redraw request is a byte: the keep-open byte after it stays
    CallChanging(WinKindISet450_routine, {id}, {At8(obj + kLwRedraw, 1)});
    OnlyFound({});
    Put8(obj + kLwKeepOpen, 0);
    CallChanging(WinKindISet32_routine, {id, 0x1ABCD}, {At16(obj + 32, 0xABCD)});
    OnlyFound({});
    EXPECT_EQ(obj + 32, obj + kLwCore + kListParams + kParTitleId);
    Plant32(obj + kLwEvents, 0x2001);
    EXPECT_EQ(CallChanging(WinKindIGet432_routine, {id}, {}), 0x2001u);
    OnlyFound({});
    // No clamp, no redraw request.
    CallChanging(WinKindISetCursor_routine, {id, 9}, {At32(obj + kLwCore + kListCursor, 9)});
    OnlyFound({});
    EXPECT_EQ(CallChanging(WinKindIGetCursor_routine, {id}, {}), 9u);
    OnlyFound({});
    Plant32(obj + kLwCore + kListPage, 2);
    EXPECT_EQ(CallChanging(WinKindIPageFirstIndex_routine, {id}, {}), 10u);
    OnlyFound({{MenuListPageFirstIndex_routine.address, {obj + kLwCore}}});
    const u32 core = Peek32(obj + kLwCore + kListFlags);
    CallChanging(WinKindISetCoreFlags_routine, {id, 0x40}, {At32(obj + kLwCore + kListFlags, core | 0x40)});
    OnlyFound({{MenuListFlagsSet_routine.address, {obj + kLwCore, 0x40}}});
    CallChanging(WinKindIClearCoreFlags_routine, {id, 0x40 | kFlagSounds},
                 {At32(obj + kLwCore + kListFlags, core & ~(0x40 | kFlagSounds))});
    OnlyFound({{MenuListFlagsClear_routine.address, {obj + kLwCore, 0x40 | kFlagSounds}}});
    EXPECT_EQ(Peek32(obj + kLwFlags), kFlags) << "the kind's copy of the flags is separate";
    CallChanging(WinKindISet248_routine, {id, 0x101}, {At8(obj + kLwCore + kListFooterTouchMode, 1)});
    OnlyFound({});
    EXPECT_EQ(obj + kLwCore + kListFooterTouchMode, obj + 248);
    CallChanging(WinKindISet436_routine, {id, 0x123}, {At32(obj + kLwRowSource, 0x123)});
    OnlyFound({});
    CallChanging(WinKindISet440_routine, {id, 0x456}, {At32(obj + kLwFinish, 0x456)});
    OnlyFound({});
    Call(WinKindISet436_routine, {id, 0});
    OnlyFound({});
    Call(WinKindISet440_routine, {id, 0});
    OnlyFound({});

    // The marks keep their points as halfwords and hand the window routine's result back.
    Returns(WindowCursorSetPos_routine.address, 0x5A1);
    Returns(WindowCursorSetPos4_routine.address, 0x5A2);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch mark1 = WatchMemory();
    EXPECT_EQ(Call(WinKindISetMark_routine, {id, 4, static_cast<u32>(-3), 20}).r0, 0x5A1u);
    mark1.ExpectStores({{obj + kLwMarkX, 2, 0xFFFD}, {obj + kLwMarkY, 2, 20}});
    ExpectCallList({{SlotObjectById_routine.address, {id}},
                    {WindowCursorSetPos_routine.address, {id, obj + kLwCore, 4, static_cast<u32>(-3), 20}}});
    fentest::callLog.calls.clear();
    fentest::MemoryWatch mark2 = WatchMemory();
    // Negative points whose high bytes are not the sign of their low ones.
    const u32 m1 = static_cast<u32>(-300), m3 = static_cast<u32>(-0x203), m4 = static_cast<u32>(-0x104),
              m5 = static_cast<u32>(-0x1F0);
    EXPECT_EQ(Call(WinKindISetMark2_routine, {id, 6, m1, m5}, {m3, m4}).r0, 0x5A2u);
    mark2.ExpectStores({{obj + kLwMarkX, 2, 0xFED4},
                        {obj + kLwMarkY, 2, 0xFE10},
                        {obj + kLwMarkX2, 2, 0xFDFD},
                        {obj + kLwMarkY2, 2, 0xFEFC}});
    ExpectCallList({{SlotObjectById_routine.address, {id}},
                    {WindowCursorSetPos4_routine.address, {id, obj + kLwCore, 6, m1, m5, m3, m4}}});
    // A second marker position draws both in the handler.
    Plant32(Slot(id) + kSlotCursor, 2);
    KeyFrame(0);
    KeyFrame(0);
    ASSERT_FALSE(CallsTo(WindowCursorSetPos4_routine.address).empty());
    const auto mark = CallsTo(WindowCursorSetPos4_routine.address).back();
    // (id, core, cursor, x; y, x2, y2): the points read back signed
    EXPECT_EQ(std::vector<u32>({mark.r0, mark.r1, mark.r2, mark.r3, mark.stack[0], mark.stack[1], mark.stack[2]}),
              std::vector<u32>({id, obj + kLwCore, 2, m1, m5, m3, m4}));

    // The two closes.
    fentest::callLog.calls.clear();
    const u32 closing = obj;
    CallChanging(WinKindIFinishClose_routine, {id}, {}); // the window module's and the heap's
    ExpectCallList({{SlotObjectById_routine.address, {id}},
                    {WindowEraseCells_routine.address, {id}},
                    {WindowCursorRequestVeneer_routine.address, {id}},
                    {WindowHide_routine.address, {id}},
                    {WindowClose_routine.address, {id}},
                    {MemFree_routine.address, {closing}}});
    Open();
    fentest::callLog.calls.clear();
    CallChanging(WinKindIClose_routine, {id}, {});
    ExpectCallList({{SlotObjectById_routine.address, {id}},
                    {WindowClose_routine.address, {id}},
                    {MemFree_routine.address, {obj}}});
}

} // namespace
} // namespace list_window_test
