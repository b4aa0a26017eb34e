// The handlers that choose another effect: the grid's row picks an effect
// id and a routine, which runs with a fresh entry in the handler's frame and
// decides the result; the target's first takeable slot that the user lacks
// becomes the entry the dispatcher goes on with. The row index, the
// definitions, the entry initialiser, the slot search, the message log and
// its argument slots are the real routines.
#include "game/overlays/ov29/effects/tests/direct_handler_fixture.h"

namespace handlers_choose_effect_test {
namespace {
using namespace direct_handler_fixture;

constexpr u32 kIdRows = 0x0228A000, kRoutineRows = 0x0228A004, kRowRoutine = 0x0228F400, kPickTable = 0x0228A100;

class ChooseEffectTest : public DirectHandlerFixture {
protected:
    void SetUp() override {
        DirectHandlerFixture::SetUp();
        Plant32(0x023288BC, 0x88BC);
        Plant32(0x023288C0, 0x88C0);
    }
    // Slot i of `entity`'s four: flags and effect id.
    void Slot(u32 entity, u32 i, u32 flags, u32 id) {
        const u32 at = Data(entity) + kDataObjects + 8 * i;
        Put8(at + kEeFlags, flags);
        Put16(at + kEeEffectId, id);
    }
    std::vector<u8> Entry() { return Bytes(kEntry, 8); }
};

TEST_F(ChooseEffectTest, GridRowPicksTheEffectAndItsRoutine) {
    // The index of the grid's layout id in EffectPickIndex's table: row 2.
    Plant32(0x02328108, kModeStatePointerWord);
    Plant32(0x0232810C, kPickTable);
    Fill(kPickTable, 12 * 199, 0);
    Put16(kPickTable + 12 * 5, 2);
    SetMs16(kMsLayoutId, 5);
    Plant32(0x02328164, kIdRows);
    Plant32(0x02328168, kRoutineRows);
    for (u32 i = 0; i < 3; i++) {
        Put16(kIdRows + 8 * i, 60 + i);
        Plant32(kRoutineRows + 8 * i, i == 2 ? kRowRoutine : 0x0228F500);
    }
    DefByte(62, 8, 4); // the definition's count of uses
    std::vector<u8> seen;
    u32 sp = 0;
    Fake(kRowRoutine, [&](u32* r) {
        EXPECT_EQ(r[0], user);
        EXPECT_EQ(r[1], target);
        EXPECT_EQ(r[3], 0x3456u) << "the pass-through value";
        seen = Bytes(r[2], 8);
        sp = r[fen::SP];
        EXPECT_EQ(r[2], sp) << "the entry at the bottom of the handler's frame";
        return 0x77u;
    });
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler119_routine, 0x3456), 0x77u) << "the routine's result";
    watch.ExpectUnchanged(); // the entry is built in the handler's own frame
    // The initialiser leaves byte +1 as the frame had it.
    ASSERT_EQ(seen.size(), 8u);
    seen.erase(seen.begin() + 1);
    EXPECT_EQ(seen, (std::vector<u8>{5, 0, 0, 62, 0, 4, 0}));
    EXPECT_LT(sp, kStackTop);
    EXPECT_GT(sp, kStackTop - 0x40);
    // Another row, another effect and result.
    SetMs16(kMsLayoutId, 6);
    Fake(0x0228F500, [&](u32* r) {
        seen = Bytes(r[2], 8);
        return 0u;
    });
    fentest::MemoryWatch other = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler119_routine, 0x4567), 0u);
    other.ExpectUnchanged();
    EXPECT_EQ(seen[4], 60u);
    // (user, target, the frame's entry, the pass-through value), as for row 2.
    ExpectCallsTo(0x0228F500, {{user, target, sp, 0x4567}});
    // A row's id past a byte is the entry's whole id.
    Put16(kIdRows, 0x13C);
    Handle(EffectHandler119_routine);
    EXPECT_EQ((std::vector<u8>{seen[4], seen[5]}), (std::vector<u8>{0x3C, 0x01}));
    // The row's halfword is unsigned: the initialiser is handed it whole,
    // not sign-extended, with the entry in the handler's frame.
    Put16(kIdRows, 0x813C);
    DefByte(0x813C, 8, 6);
    MainThrough(DefInstInit_routine.address, &DefInstInit);
    Handle(EffectHandler119_routine);
    ExpectCallsTo(DefInstInit_routine.address, {{sp, 0x813C}});
    EXPECT_EQ((std::vector<u8>{seen[4], seen[5], seen[6]}), (std::vector<u8>{0x3C, 0x81, 6}));
}

TEST_F(ChooseEffectTest, FirstTakeableSlotTheUserLacks) {
    Slot(user, 0, 1, 70);
    Slot(user, 1, 1, 71);
    Slot(target, 0, 0x11, 70); // the user has it
    Slot(target, 1, 0x01, 72); // not takeable
    Slot(target, 2, 0x11, 73); // taken
    Slot(target, 3, 0x11, 74); // a later one stays
    DefByte(73, 8, 2);
    Fill(kEntry, 8, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler138_routine), 1u);
    // The entry rewritten and the user's mark: nothing else of the two
    // blocks, their slots kept.
    watch.ExpectChangesWithin(
        {{kEntry, kEntry + 8}, {u, u + kDataBytes}, {d, d + kDataBytes}},
        {fentest::ChangedBytes{kEntry, {5, 0xEE, 0x24, 0, 73, 0, 2, 0}}, fentest::At8(u + kDataUseMark, 1)});
    EXPECT_EQ(Entry(), (std::vector<u8>{5, 0xEE, 0x24, 0, 73, 0, 2, 0})) << "the entry names the taken effect";
    // The taken bit set last, in the whole state halfword.
    std::vector<fentest::BusStore> stateStores;
    for (const auto& st : watch.Stores())
        if (st.address == kEntry + kEeState) stateStores.push_back(st);
    ASSERT_FALSE(stateStores.empty());
    EXPECT_EQ(stateStores.back(), (fentest::BusStore{kEntry + kEeState, 2, 0x24}));
    EXPECT_EQ(Peek32(kLogSecond + ov29::kSsWordsCAC), 73u) << "message argument 0";
    EXPECT_EQ(Texts(), std::vector<u32>{0x88C0});
    ExpectLoggedForTarget(std::vector<u32>{0x88C0});
    EXPECT_EQ(Peek8(u + kDataUseMark), 1u);
    // The mark is set once.
    Put8(u + kDataUseMark, 2);
    Handle(EffectHandler138_routine);
    EXPECT_EQ(Peek8(u + kDataUseMark), 2u);
    // The last of the four slots, the only one left to take.
    Slot(target, 2, 0x01, 73);
    DefByte(74, 8, 3);
    Fill(kEntry, 8, 0xEE);
    EXPECT_EQ(Handle(EffectHandler138_routine), 1u);
    EXPECT_EQ(Entry(), (std::vector<u8>{5, 0xEE, 0x24, 0, 74, 0, 3, 0}));
    // An id past a byte whose low byte the user has (70): the whole id is lacked and taken; past a signed
    // halfword, the message argument is its halfword.
    for (u32 id : {0x146u, 0x8146u}) {
        SCOPED_TRACE(id);
        Slot(target, 2, 0x11, id);
        DefByte(id, 8, 4);
        Fill(kEntry, 8, 0xEE);
        EXPECT_EQ(Handle(EffectHandler138_routine), 1u);
        EXPECT_EQ(Entry(), (std::vector<u8>{5, 0xEE, 0x24, 0, 0x46, static_cast<u8>(id >> 8), 4, 0}));
        EXPECT_EQ(Peek32(kLogSecond + ov29::kSsWordsCAC), id) << "message argument 0";
    }
}

TEST_F(ChooseEffectTest, NothingToTakeLeavesTheEntry) {
    const struct {
        u32 flags[4], ids[4];
    } cases[] = {
        {{0x11, 0x11, 0, 0}, {70, 71, 0, 0}}, // the user has both
        {{0x01, 0x10, 0, 0}, {75, 76, 0, 0}}, // not takeable; not in use
        {{0x11, 0x11, 0, 0}, {0, 77, 0, 0}},  // the first takeable holds id 0
        {{0x00, 0x00, 0x00, 0x00}, {1, 2, 3, 4}},
    };
    Slot(user, 0, 1, 70);
    Slot(user, 1, 1, 71);
    Slot(target, 4, 0x11, 78); // the fifth action after the four: no slot to take
    for (const auto& c : cases) {
        for (u32 i = 0; i < 4; i++) Slot(target, i, c.flags[i], c.ids[i]);
        Fill(kEntry, 8, 0x33);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler138_routine), 0u) << c.ids[0];
        watch.ExpectChangesWithin({{kEntry, kEntry + 8}, {u, u + kDataBytes}, {d, d + kDataBytes}}, {});
        EXPECT_EQ(Entry(), std::vector<u8>(8, 0x33));
        EXPECT_EQ(Texts(), std::vector<u32>{0x88BC});
        ExpectLoggedForTarget(std::vector<u32>{0x88BC});
        EXPECT_EQ(Peek8(u + kDataUseMark), 0u);
    }
}

} // namespace
} // namespace handlers_choose_effect_test
