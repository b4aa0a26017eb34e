// The move-slot actions on a member's slots, with the main program's real
// slot normalisation: show a move in the list dialog (the fifth slot as a
// list of one), the exclusive mark with its message, the switch, joining the
// next chain start, splitting a chain; the chain test; and the setter of the
// chosen list action.
#include <utility>
#include <vector>

#include "game/overlays/ov31/member_moves/tests/moves_fixture.h"

namespace move_slots_test {
namespace {
using namespace moves_fixture;

constexpr u32 kMarkedText = 0x0226E000, kUnmarkedText = 0x0226E002, kSplitText = 0x0226E004,
              kNotSplitText = 0x0226E006;

class MoveSlotsTest : public MovesTest {
protected:
    void SetUp() override {
        MovesTest::SetUp();
        // Text ids past a halfword's sign, their neighbours distinct: read unsigned, a halfword each.
        PlantDistinct(kMarkedText, 0x10, 43);
        Plant32(0x02386194, kMarkedText), Put16(kMarkedText, 0x8901);
        Plant32(0x02386198, kUnmarkedText), Put16(kUnmarkedText, 0x8902);
        Plant32(0x023863F0, kSplitText), Put16(kSplitText, 0x8903);
        Plant32(0x023863F4, kNotSplitText), Put16(kNotSplitText, 0x8904);
        Spy(DefInstNameToSlot_routine.address);
        Spy(DefInstNameFormat_routine.address);
    }
    // Runs a slot action under a watch: the member's four slots as the action and
    // the real normalisation leave them (their flags checked apart), and `more`.
    void Act(const fen::Routine& routine, std::initializer_list<u32> args,
             std::vector<fentest::ChangedBytes> more = {}) {
        Plant32(kMessageBlock + 0x10, 0xA1B2C3D4);
        fentest::MemoryWatch watch = WatchMemory();
        Call(routine, args);
        ExpectFieldWidths(watch, {leader, member1});
        watch.ExpectChanges(watch.AsLeftWithin({{MoveSlotAt(member1, 0), MoveSlotAt(member1, 4)}}) + more);
        ExpectSlotTagsKept(member1);
    }
    u32 Touched(u32 m, u32 i) { return Peek16(MoveSlotAt(m, i) + kEeState) & kSlotTouched; }
    std::vector<u32> Messages() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(LogMessageIfSeen_routine.address)) out.push_back(c.r1);
        return out;
    }
};

constexpr u32 P = kSlotPresent, J = kSlotJoined, M = kSlotMark, W = kSlotSwitch;

TEST_F(MoveSlotsTest, ChainTest) {
    Slots(member1, {{P, 1}, {P | J, 2}, {P, 3}, {P | J, 4}, {P | J, 5}});
    const u32 d = Data(member1);
    const u32 expected[] = {1, 0, 1, 0, 0}; // slot 3 has no next slot: the fifth is not in a chain
    for (u32 i = 0; i < 5; i++) EXPECT_EQ(CallChanging(MoveSlotJoinedToNext_routine, {d, i}, {}), expected[i]) << i;
    // The bound is signed: from slot -2 the next is slot -1, the entry before the first, and it is read.
    Put8(MoveSlotAt(member1, ~0u) + kEeFlags, J);
    EXPECT_EQ(CallChanging(MoveSlotJoinedToNext_routine, {d, static_cast<u32>(-2)}, {}), 1u);
}

TEST_F(MoveSlotsTest, SetActionFromListNamesTheSelectedSlot) {
    // Action ids are halfwords, past a byte and past the sign; the entries' values beside them non-zero.
    Call(ActiveIdListAdd_routine, {0x11E, 0x5B});
    Call(ActiveIdListAdd_routine, {0x811D, 0x5A});
    Plant32(kMovesGlobals, 0x102); // the selected slot: its low byte
    const u32 ar = Record(0, 0);
    PlantDistinct(ar, 16, 41);
    // The record's set-up runs for real, seen: it keeps only the id's halfword.
    OverlayThrough(29, InitActionRecord_routine.address, &InitActionRecord);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(SetActionFromList_routine, {ar, 1, 3});
    // The second entry's id, then the target slot and the move slot's byte.
    watch.ExpectChanges({fentest::At16(ar, 0x811D), fentest::At8(ar + kAcrRef0, 3), fentest::At8(ar + kAcrRef1, 2)});
    ExpectCallsTo(InitActionRecord_routine, {{ar, 0x811D}}); // (record, action id): the id alone, unsigned
}

TEST_F(MoveSlotsTest, ShowMoveOpensTheListDialogUntilItCloses) {
    struct Case {
        u32 slot, table, index, count;
    } cases[] = {
        {1, kDataObjects, 1, 4}, {3, kDataObjects, 3, 4}, {4, kDataFifthAction, 0, 1}}; // 3: the last of the four
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        ForgetCalls();
        Slots(member1, {{P, 1}, {P, 2}, {P, 3}, {P, 4}, {P, 5}});
        dialogPolls = 2;
        const u32 state = MoveSlotAt(member1, c.slot) + kEeState;
        Put16(state, 0xA5F1); // every other bit of the state kept
        const u32 ar = Record(1, c.slot);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ShowMoveInList_routine, {ar});
        watch.ExpectChanges({fentest::At16(state, 0xA5F1 | kSlotTouched)});
        watch.ExpectStores({{state, 2, 0xA5F1 | kSlotTouched}}); // the state's halfword whole
        ExpectCallsTo(Rec68ListBuild_routine, {{Data(member1) + c.table, c.count, c.index, 0}});
        EXPECT_EQ(FrameTags(), (std::vector<u32>{98, 98, 98})) << "two while open, one after";
        ExpectCallsTo(ForwardWorkPtr_routine, {{}});
        ExpectCallsTo(WinKindEClose_routine, {{kDialogId}}); // (window id)
    }
}

// The dialog over (table, index, count), polled once a frame until it has closed,
// then closed itself with one more frame.
TEST_F(MoveSlotsTest, MoveListDialogBuildsPollsAndClosesInOrder) {
    constexpr u32 kTable = 0x02266124;
    for (int polls : {0, 2}) {
        SCOPED_TRACE(polls);
        ForgetCalls();
        dialogPolls = polls;
        fentest::MemoryWatch watch = WatchMemory();
        Call(RunMoveListDialog_routine, {kTable, 2, 3});
        watch.ExpectChangesWithin({{kTable - 0x100, kTable + 0x100}}, {});
        const u32 build = Rec68ListBuild_routine.address, done = Rec68ListDone_routine.address,
                  wait = ModeWaitFrame_routine.address, forward = ForwardWorkPtr_routine.address,
                  close = WinKindEClose_routine.address;
        // (table, count, index, 0); (); (tag); (); (window id)
        std::vector<fentest::CallRow> want{{build, {kTable, 3, 2, 0}}, {done, {}}};
        for (int i = 0; i < polls; i++) {
            want.push_back({wait, {98}});
            want.push_back({done, {}});
        }
        for (const fentest::CallRow& row :
             std::vector<fentest::CallRow>{{forward, {}}, {close, {kDialogId}}, {wait, {98}}})
            want.push_back(row);
        fentest::ExpectCallsAmong({build, done, wait, forward, close}, want);
    }
}

TEST_F(MoveSlotsTest, TheExclusiveMarkMovesAndLeaves) {
    struct Case {
        const char* name;
        std::vector<u32> before;
        u32 slot, message;
        std::vector<u32> after;
        u32 text;
    } cases[] = {
        {"to slot 2", {P | M, P, P, P}, 2, 1, {P, P, P | M, P}, 0x8901},
        {"slot 2 again", {P, P, P | M, P}, 2, 1, {P, P, P, P}, 0x8902},
        {"no message", {P, P | M, P, 0}, 0, 0, {P | M, P, P, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        // Move ids with the top bit set: the message argument is the slot's unsigned halfword. The
        // fifth action slot past the four, present and marked, keeps its mark.
        Slots(member1, {{c.before[0], 0x8A10},
                        {c.before[1], 0x8A11},
                        {c.before[2], 0x8A12},
                        {c.before[3], 0x8A13},
                        {P | M, 0x8A14}});
        Act(ToggleMoveMark_routine, {Record(1, c.slot), c.message},
            {fentest::At32(kMessageBlock + 0x10, 0x8A10 + c.slot)});
        EXPECT_EQ(SlotFlagsOf(member1), c.after);
        EXPECT_NE(Touched(member1, c.slot), 0u);
        // (entity, text id): the member the record names.
        ExpectCallsTo(LogMessageIfSeen_routine,
                      c.text ? std::vector<fentest::ArgList>{{member1, c.text}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(FrameTags(), c.text ? std::vector<u32>(120, 31) : std::vector<u32>{});
        // (count, tag): the message's wait.
        ExpectCallsTo(ModeWaitFrames_routine,
                      c.text ? std::vector<fentest::ArgList>{{120, 31}} : std::vector<fentest::ArgList>{});
    }
}

TEST_F(MoveSlotsTest, TheSwitchFlips) {
    Slots(member1, {{P, 10}, {P | W, 11}});
    Act(ToggleMoveSwitch_routine, {Record(1, 1)}, {fentest::At32(kMessageBlock + 0x10, 0xA1B2C3D4)});
    Act(ToggleMoveSwitch_routine, {Record(1, 0)}, {fentest::At32(kMessageBlock + 0x10, 0xA1B2C3D4)});
    EXPECT_EQ(SlotFlagsOf(member1), (std::vector<u32>{P | W, P, 0, 0}));
    // Each switch names its own slot's move.
    ExpectCallsTo(DefInstNameToSlot_routine,
                  {{kMessageBlock, 0, MoveSlotAt(member1, 1), 0}, {kMessageBlock, 0, MoveSlotAt(member1, 0), 0}});
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MoveSlotsTest, JoiningTheNextChainStart) {
    struct Case {
        const char* name;
        std::vector<u32> before;
        u32 slot;
        std::vector<u32> after;
        bool second;
        u32 next; // the slot joined, named second
    } cases[] = {
        {"from slot 0 past its chain", {P, P | J, P | J, P | W}, 0, {P, P | J, P | J, P | J}, true, 3},
        {"from slot 1", {P, P, P | W, P}, 1, {P, P, P | J, P}, true, 2},
        {"from slot 3", {P, P, P, P}, 3, {P, P, P, P}, false, 0},
        {"the next slot absent", {P, P, 0, 0}, 1, {P, P, 0, 0}, false, 0},
        // The fifth action slot past the four is present: slot 3 has no next slot to join all the same.
        {"from slot 3, a fifth slot after it", {P, P, P, P, P}, 3, {P, P, P, P}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        Slots(member1, {{c.before[0], 10}, {c.before[1], 11}, {c.before[2], 12}, {c.before[3], 13}});
        if (c.before.size() > 4) Put8(MoveSlotAt(member1, 4) + kEeFlags, c.before[4]);
        Act(JoinNextMoveSlot_routine, {Record(1, c.slot)});
        EXPECT_EQ(SlotFlagsOf(member1), c.after);
        EXPECT_NE(Touched(member1, c.slot), 0u);
        const auto named = CallsTo(DefInstNameFormat_routine.address);
        ASSERT_EQ(named.size(), c.second ? 2u : 1u);
        EXPECT_GE(named[0].r0, named[0].sp) << "the names' buffers in the routine's own frame";
        // (buffer, the slot's move, no style); the joined slot's name into the second 80-byte buffer.
        std::vector<fentest::ArgList> rows{{named[0].r0, MoveSlotAt(member1, c.slot), 0}};
        if (c.second) rows.push_back({named[0].r0 + 80, MoveSlotAt(member1, c.next), 0});
        ExpectCallsTo(DefInstNameFormat_routine, rows);
    }
}

TEST_F(MoveSlotsTest, SplittingAChain) {
    struct Case {
        const char* name;
        std::vector<u32> before;
        u32 slot, message;
        std::vector<u32> after;
        u32 text;
    } cases[] = {
        {"at slot 1 of a four-slot chain", {P, P | J, P | J, P | J}, 1, 1, {P, P | J, P, P}, 0x8903},
        {"nothing joined after", {P, P, P | J, P}, 0, 1, {P, P, P | J, P}, 0x8904},
        {"no message", {P, P | J, 0, 0}, 0, 0, {P, P, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        // The fifth action slot past the four looks joined: the split stops at the last of the four.
        Slots(member1, {{c.before[0], 0x8B20},
                        {c.before[1], 0x8B21},
                        {c.before[2], 0x8B22},
                        {c.before[3], 0x8B23},
                        {P | J, 0x8B24}});
        Act(SplitMoveChain_routine, {Record(1, c.slot), c.message},
            {fentest::At32(kMessageBlock + 0x10, 0x8B20 + c.slot)});
        EXPECT_EQ(SlotFlagsOf(member1), c.after);
        EXPECT_NE(Touched(member1, c.slot), 0u);
        ExpectCallsTo(LogMessageIfSeen_routine,
                      c.text ? std::vector<fentest::ArgList>{{member1, c.text}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(FrameTags(), c.text ? std::vector<u32>(120, 31) : std::vector<u32>{});
        // (count, tag): the message's wait.
        ExpectCallsTo(ModeWaitFrames_routine,
                      c.text ? std::vector<fentest::ArgList>{{120, 31}} : std::vector<fentest::ArgList>{});
    }
}

} // namespace
} // namespace move_slots_test
