// The effect target questions, lists and pickers on the real relation,
// sight, condition and definition routines: the state list and table, the
// exclusions, the special ids; the candidates of each range kind and the
// acceptance by mode, force and exclusion; random slot entries of an entity
// and of the third list, and the repeat count, with the real step and
// tile-entry tests over the open grid. The grid kind's table index and the id
// class (not translated) answer by their contracts; so does the tile's kind-1
// occupant.
#include <algorithm>

#include "game/overlays/ov29/effect_drivers/tests/effect_drivers_fixture.h"

namespace effect_targets_test {
namespace {
using namespace effect_drivers_fixture;

constexpr u32 kStateList = 0x0229E000, kStateTable = 0x0229E200, kExceptions = 0x0229E600, kFirstSide0 = 0x0229E800,
              kRelations = 0x0229E900;

class EffectTargetsTest : public EffectDriversFixture {
protected:
    void SetUp() override {
        EffectDriversFixture::SetUp();
        Plant32(0x02324694, kStateList);
        Plant32(0x02324618, kStateTable);
        Plant32(0x02324930, kExceptions);
        Plant32(0x023245A0, 300);
        Plant32(0x02324510, kFirstSide0);
        Plant32(kFirstSide0, 0);
        Fill(kStateList, 0x200, 0);
        Fill(kStateTable, 0x400, 0);
        // The relation table: foes (1) across sides, allies (0) within one.
        Plant32(0x023018A8, kRelations);
        for (u32 i = 0; i < 64; i++) Put8(kRelations + i, ((i >> 2) & 1) != ((i >> 1) & 1) ? 1 : 0);
        UseDispatchWords();
        UseRealStepTests();
        OpenGrid();
        user = Place(1, 10, 10, 0); // party side, facing down
        // Recorded: the code is asked of the user, whose bytes may decide it.
        Ov29Through(DefInstTargetCode_routine.address, &DefInstTargetCode);
        Forget();
    }
    void StateList(std::initializer_list<u32> bytes) {
        u32 i = 0;
        for (u32 b : bytes) Put8(kStateList + i++, b);
    }
    u32 Inst(u32 id) {
        PutInst(kRecords, id);
        return kRecords;
    }
    // The list BuildEffectTargetList writes for target code `code` of an id.
    std::vector<u32> Build(u32 code, u32 id = 30) {
        DefCodes(id, code, 0);
        const u32 list = kRecords + 0x100;
        Fill(list, 4 * 66, 0xAA);
        const u32 inst = Inst(id);
        const u32 firstSide0 = Peek32(kFirstSide0);
        fentest::MemoryWatch watch = WatchMemory();
        ForgetCalls();
        EXPECT_EQ(Call(BuildEffectTargetList_routine, {list, user, inst}).r0, 0u);
        ExpectCallsTo(DefInstTargetCode_routine.address, {{user, inst, 0}});
        std::vector<u32> out;
        for (u32 k = 0; k < 66 && Peek32(list + 4 * k) != 0; k++) out.push_back(Peek32(list + 4 * k));
        // The list's words and its ending 0 are all the build writes, and
        // the first party-side target while none was noted yet.
        std::vector<fentest::ChangedBytes> rows;
        for (u32 k = 0; k < out.size(); k++) rows.push_back(fentest::At32(list + 4 * k, out[k]));
        rows.push_back(fentest::At32(list + 4 * static_cast<u32>(out.size()), 0));
        const auto side0 =
            std::find_if(out.begin(), out.end(), [this](u32 e) { return Peek8(Data(e) + kDataSide) == 0; });
        if (firstSide0 == 0 && side0 != out.end()) rows.push_back(fentest::At32(kFirstSide0, *side0));
        watch.ExpectChanges(rows);
        return out;
    }
    // The word after the third list (the kind-3 table's first) at a record
    // that exists and would be taken: no slot of the list.
    void KindThreeAfterTheList() { Plant32(Ms(kMsPoolTableA), Place(12, 12, 12)); }
    // A plain actor on (x, y): what each case plants on it is all it has.
    u32 Place(u32 slot, s32 x, s32 y, u32 dir = 0) {
        const u32 e = Stand(slot, x, y, dir);
        PlainActor(e);
        return e;
    }
    u32 user = 0;
};

TEST_F(EffectTargetsTest, TheStateListIsEndedByZeroOrByItsHundredthByte) {
    StateList({3, 11, 0x85, 7, 0, 9});
    const u32 d = Data(user);
    const struct {
        u32 state, flag, answer;
    } cases[] = {{11, 0, 1}, {7, 0, 1}, {0x85, 0, 1}, {9, 0, 0}, {0, 1, 0}, {12, 1, 0}};
    for (const auto& c : cases) {
        Put8(d + kDataStatusD2, c.state);
        EXPECT_EQ(CallChanging(EffectTargetCheck_routine, {user, c.flag}, {}), c.answer) << c.state;
    }
    for (u32 i = 0; i < 100; i++) Put8(kStateList + i, 40 + i % 50);
    Put8(d + kDataStatusD2, 11);
    EXPECT_EQ(CallChanging(EffectTargetCheck_routine, {user, 1}, {}), 1u)
        << "a hundred bytes: state 11 with the flag";
    EXPECT_EQ(CallChanging(EffectTargetCheck_routine, {user, 0}, {}), 0u);
    EXPECT_EQ(CallChanging(EffectTargetCheck_routine, {0, 1}, {}), 0u);
    Free(user);
    EXPECT_EQ(CallChanging(EffectTargetCheck_routine, {user, 1}, {}), 0u);
}

TEST_F(EffectTargetsTest, TheStateTableMatchesTheIdAndTheState) {
    const u32 rows[][2] = {{30, 2}, {31, 5}, {30, 6}, {0x8030, 0x86}, {0, 0}, {32, 1}};
    for (u32 i = 0; i < 6; i++) {
        Put16(kStateTable + 4 * i, rows[i][0]);
        Put8(kStateTable + 4 * i + 2, rows[i][1]);
    }
    const u32 d = Data(user);
    // Ids and states with their top bit set match as they are.
    const struct {
        u32 id, state, answer;
    } cases[] = {{30, 2, 1}, {30, 6, 1}, {30, 5, 0}, {31, 5, 1}, {0x8030, 0x86, 1}, {32, 1, 0}};
    for (const auto& c : cases) {
        Put8(d + kDataStatusD2, c.state);
        EXPECT_EQ(CallChanging(EffectTargetCheckB_routine, {user, Inst(c.id)}, {}), c.answer)
            << c.id << " " << c.state;
    }
    EXPECT_EQ(CallChanging(EffectTargetCheckB_routine, {0, Inst(30)}, {}), 0u);
    // A hundred rows without a terminator: the last is still asked, the
    // 101st (a match) never.
    for (u32 i = 0; i < 101; i++) {
        Put16(kStateTable + 4 * i, 40 + i);
        Put8(kStateTable + 4 * i + 2, 3);
    }
    Put8(d + kDataStatusD2, 3);
    EXPECT_EQ(CallChanging(EffectTargetCheckB_routine, {user, Inst(139)}, {}), 1u) << "the hundredth row";
    EXPECT_EQ(CallChanging(EffectTargetCheckB_routine, {user, Inst(140)}, {}), 0u) << "past the hundred rows";
}

TEST_F(EffectTargetsTest, TheLiftStatesExcludeAllButTheirIds) {
    const u32 d = Data(user);
    Put16(kExceptions + 8 * 4, 118);
    Put16(kExceptions + 8 * 5, 117);
    Put16(kExceptions + 8 * 6, 118 + 0x100); // the row's whole halfword tells
    // The ids and the row read as halfwords: 118, 136 and 32 a byte above.
    const struct {
        u32 lift, d2, id, index, excluded;
    } cases[] = {
        {0, 0, 30, 0, 0},
        {3, 9, 30, 0, 0},
        {1, 0, 136, 0, 0},
        {1, 0, 64, 0, 0},
        {1, 0, 30, 0, 1},
        {2, 9, 32, 0, 0},
        {2, 9, 219, 0, 0},
        {2, 9, 30, 0, 1},
        {2, 10, 118, 0, 0},
        {2, 10, 296, 0, 0},
        {2, 10, 119, 4, 0},
        {2, 10, 119, 5, 1},
        {2, 10, 30, 0, 1},
        {2, 3, 32, 0, 1},
        {2, 3, 118, 0, 1}, // the ids a state of 10 spares are excluded under any other
        {2, 3, 119, 4, 1},
        {2, 10, 119, 6, 1},
        {1, 0, 392, 0, 1},
        {2, 9, 288, 0, 1},
        {2, 10, 374, 0, 1},
        // Another id on the row that holds 118: still excluded, the row is id 119's only.
        {2, 10, 30, 4, 1},
        {2, 10, 374, 4, 1},
    };
    for (const auto& c : cases) {
        Put8(d + kDataLiftMode, c.lift);
        Put8(d + kDataStatusD2, c.d2);
        SetMs16(kMsLayoutId, c.index); // the grid index row
        EXPECT_EQ(CallChanging(EffectExcludedFor_routine, {user, Inst(c.id)}, {}), c.excluded)
            << c.lift << " " << c.d2 << " " << c.id;
    }
}

TEST_F(EffectTargetsTest, TheSpecialIdSetTakesFourIdsAndThreeAroundItsWord) {
    for (u32 id : {238u, 239u, 242u, 272u, 300u, 302u, 341u})
        EXPECT_EQ(CallChanging(EffectIdSpecialSet_routine, {Inst(id)}, {}), 1u) << id;
    for (u32 id : {237u, 240u, 301u, 303u, 340u, 0u})
        EXPECT_EQ(CallChanging(EffectIdSpecialSet_routine, {Inst(id)}, {}), 0u) << id;
    // The word is whole: one past 0xFFFF names none of the three.
    Plant32(0x023245A0, 0x00010000 + 300);
    for (u32 id : {300u, 302u, 341u}) EXPECT_EQ(CallChanging(EffectIdSpecialSet_routine, {Inst(id)}, {}), 0u) << id;
    // A word past a signed halfword names ids past it: the id is unsigned.
    Plant32(0x023245A0, 0x8120);
    for (u32 id : {0x8120u, 0x8122u, 0x8149u})
        EXPECT_EQ(CallChanging(EffectIdSpecialSet_routine, {Inst(id)}, {}), 1u) << id;
    Plant32(0x023245A0, 300);
}

TEST_F(EffectTargetsTest, TheCandidatesOfEachRangeKind) {
    const u32 below = Place(5, 10, 11); // direction 0
    const u32 right = Place(6, 11, 11); // direction 1
    const u32 left = Place(7, 9, 11);   // direction 7
    const u32 above = Place(8, 10, 9);  // direction 4
    const u32 far = Place(9, 10, 12);   // two tiles down
    EXPECT_EQ(Build(0x02), std::vector<u32>{below}) << "the front";
    EXPECT_EQ(Build(0x12), (std::vector<u32>{left, below, right})) << "directions 7, 0, 1";
    EXPECT_EQ(Build(0x22), (std::vector<u32>{below, right, above, left})) << "eight from the facing";
    EXPECT_EQ(Build(0x72), std::vector<u32>{user});
    EXPECT_EQ(Peek32(kFirstSide0), user) << "the first party-side target noted";
    Put8(Data(right) + kDataSide, 0); // an ally now: listed, but the noted one stays
    EXPECT_EQ(Build(0x12), (std::vector<u32>{left, below, right}));
    Put8(Data(right) + kDataSide, 1);
    EXPECT_TRUE(Build(0x52).empty());
    EXPECT_TRUE(Build(0xA2).empty());
    Third(0, far);
    Third(19, above); // the list's last slot
    KindThreeAfterTheList();
    EXPECT_EQ(Build(0x62), (std::vector<u32>{far, above})) << "the third list's existing entities";
    // Front then the second tile: the kind-1 occupants the real front tests
    // give over their step columns, through the open grid.
    for (u32 pool : {0x022F88B8u, 0x022F89A4u}) Plant32(pool, kStepTable);
    for (u32 pool : {0x022F88BCu, 0x022F89A8u}) Plant32(pool, kStepTable + 2);
    EXPECT_EQ(Build(0x42), std::vector<u32>{below});
    Plant32(Tile(10, 11) + kTrOccupant, 0);
    Ov29Through(FrontTileOccupantC_routine.address, &FrontTileOccupantC); // recorded: whose front
    Ov29Through(SecondTileOccupantC_routine.address, &SecondTileOccupantC);
    EXPECT_EQ(Build(0x42), std::vector<u32>{far}) << "the second only when the front gave none";
    ExpectCallsTo(FrontTileOccupantC_routine.address, {{user}});
    ExpectCallsTo(SecondTileOccupantC_routine.address, {{user}});
    EXPECT_EQ(Build(0x82), std::vector<u32>{}) << "0x80: the front only";
    Put16(Tile(10, 11) + kTrFlags, 1 | kTerrainClosed);
    EXPECT_EQ(Build(0x42), std::vector<u32>{}) << "no second tile past a closed front";
}

// Range kind 0x30: the third list's entities the user sees. From a room the
// whole room is in sight, unless the user's byte +0xF1 is 4: then only the
// sight range (2 tiles here) counts.
TEST_F(EffectTargetsTest, TheSightedThirdListKeepsToTheRangeForByteF1Four) {
    constexpr u32 kRoom = 3;
    const u32 rec = Ms(0xEEE8 + 28 * kRoom);
    Put16(rec + 2, 5), Put16(rec + 4, 5), Put16(rec + 6, 20), Put16(rec + 8, 20);
    Put8(Tile(10, 10) + 7, kRoom);
    SetMs8(kMsDisplay1A23D, 2);
    const u32 near = Place(5, 11, 11), far = Place(6, 16, 10), outside = Place(7, 30, 10);
    Third(0, near);
    Third(1, outside);
    Third(19, far); // the list's last slot
    KindThreeAfterTheList();
    EXPECT_EQ(Build(0x32), (std::vector<u32>{near, far})) << "the room";
    Put8(ActorData(1) + kDataByteF1, 4);
    EXPECT_EQ(Build(0x32), std::vector<u32>{near}) << "the range alone";
    // The user among them goes in with force0, the others with force1: with
    // force0 alone set, mode 5 (any but the user) lists the user all the same.
    Ov29Fake(StatusD0Check24_routine.address, [this](u32* r) {
        EXPECT_EQ(r[0], user) << "the user's force";
        return r[1] == 0 ? 1u : 0u;
    });
    Third(2, user);
    EXPECT_EQ(Build(0x35), (std::vector<u32>{near, user}));
}

TEST_F(EffectTargetsTest, AcceptanceByModeForceAndExclusion) {
    const u32 ally = Place(2, 10, 11); // party side
    const u32 foe = Place(6, 10, 11);  // second list: a foe
    const u32 list = kRecords + 0x100;
    // Under a watch, at the list's sixth word: an accepted candidate is
    // stored there and, when it is of the party side, noted as the first
    // side-0 target (none noted yet); nothing else is stored.
    const auto add = [&](u32 candidate, u32 mode, u32 force, u32 id = 30) {
        const u32 inst = Inst(id);
        Plant32(kFirstSide0, 0);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 count = Call(AddEffectTarget_routine, {5, list, 0x20 | mode, user}, {candidate, inst, force}).r0;
        std::vector<fentest::ChangedBytes> rows;
        if (count == 6) {
            rows.push_back(fentest::At32(list + 4 * 5, candidate));
            if (Peek8(Data(candidate) + kDataSide) == 0) rows.push_back(fentest::At32(kFirstSide0, candidate));
        }
        watch.ExpectChanges(rows);
        EXPECT_TRUE(count == 5 || count == 6) << count;
        return count - 5;
    };
    const struct {
        u32 mode, allyAccepted, foeAccepted, selfAccepted;
    } cases[] = {{0, 0, 1, 0}, {1, 1, 0, 1}, {2, 1, 1, 1}, {3, 1, 1, 1}, {4, 0, 1, 0},
                 {5, 1, 1, 0}, {6, 1, 0, 0}, {7, 0, 0, 0}, {15, 0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(add(ally, c.mode, 0), c.allyAccepted) << c.mode;
        EXPECT_EQ(add(foe, c.mode, 0), c.foeAccepted) << c.mode;
        EXPECT_EQ(add(user, c.mode, 0), c.selfAccepted) << c.mode;
        EXPECT_EQ(add(foe, c.mode, 1), 1u) << "forced";
    }
    Put8(Data(foe) + kDataKeep, 1);
    EXPECT_EQ(add(foe, 2, 1), 0u) << "a kept candidate is refused even forced";
    Put8(Data(foe) + kDataKeep, 0);
    Put8(Data(foe) + kDataByteBC, 7);
    EXPECT_EQ(add(foe, 2, 1), 0u);
    Put8(Data(foe) + kDataByteBC, 0);
    Put8(Data(foe) + kDataLiftMode, 1);
    EXPECT_EQ(add(foe, 2, 1), 0u) << "excluded";
    Put8(Data(foe) + kDataLiftMode, 0);
    EXPECT_EQ(add(user, 2, 1, 252), 0u) << "id 252 never targets its user";
    // The 65th candidate is dropped; the first side-0 target is kept once.
    Plant32(kFirstSide0, 0);
    const u32 inst = Inst(30);
    fentest::MemoryWatch last = WatchMemory();
    EXPECT_EQ(Call(AddEffectTarget_routine, {63, list, 0x22, user}, {ally, inst, 0}).r0, 64u);
    last.ExpectChanges({fentest::At32(list + 4 * 63, ally), fentest::At32(kFirstSide0, ally)});
    Plant32(kFirstSide0, 0);
    fentest::MemoryWatch full = WatchMemory();
    EXPECT_EQ(Call(AddEffectTarget_routine, {64, list, 0x22, user}, {user, inst, 0}).r0, 64u);
    full.ExpectUnchanged(); // the 65th: neither listed nor noted
}

TEST_F(EffectTargetsTest, Mode4BecomesTheFrontOrTheUser) {
    const u32 below = Place(5, 10, 11);
    EXPECT_EQ(Build(0x14), std::vector<u32>{user}) << "0x73: the user, accepted";
    Put16(kStateTable, 30);
    Put8(kStateTable + 2, 0);
    EXPECT_EQ(Build(0x14), std::vector<u32>{below}) << "a special state: 0x00, the front, a foe";
    Put16(kStateTable, 0);
    SetMs8(kMsEventByteCD38, 1);
    EXPECT_EQ(Build(0x14, 151), std::vector<u32>{below}) << "id 151 under ambient index 1";
    EXPECT_EQ(Build(0x14, 0x100 + 151), std::vector<u32>{user}) << "an id whose low byte is 151";
}

TEST_F(EffectTargetsTest, RandomEntriesOfAnEntityAndOfTheThirdList) {
    const u32 d = Data(user);
    PutInst(d + kDataObjects + 0, 40, 0x01);
    PutInst(d + kDataObjects + 8, 41, 0x00);     // not present
    PutInst(d + kDataObjects + 16, 138, 0x01);   // set C
    PutInst(d + kDataObjects + 24, 0x12A, 0x01); // the last of the four, beyond a byte
    for (u32 id : {40u, 41u, 0x12Au, 138u}) Def(id, {{14, 99}});
    // The picks keep their candidates on the stack: the generator's state is
    // all they change.
    const auto pick = [&](const fen::Routine& routine, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 id = Call(routine, args).r0;
        watch.ExpectChanges(watch.AsLeftWithin({{ov29generator::kState, ov29generator::kState + 0x40}}));
        return id;
    };
    PlantDraws({Draw{2, 1}});
    Ov29Through(SlotEntryUsable_routine.address, &SlotEntryUsable); // recorded: asked of the user
    ForgetCalls();
    EXPECT_EQ(pick(PickRandomSlotEntryId_routine, {user}), 0x12Au);
    EXPECT_EQ(DrawsTaken(), 1u);
    {
        const u32 e = d + kDataObjects;
        ExpectCallsTo(SlotEntryUsable_routine.address, {{user, e}, {user, e + 8}, {user, e + 16}, {user, e + 24}});
    }
    Def(0x12A, {{14, 98}});
    PlantDraws({Draw{1, 0}});
    EXPECT_EQ(pick(PickRandomSlotEntryId_routine, {user}), 40u) << "one candidate still draws";
    EXPECT_EQ(DrawsTaken(), 1u);
    Def(40, {{14, 0}});
    PlantSeed(1);
    EXPECT_EQ(pick(PickRandomSlotEntryId_routine, {user}), 0u);
    EXPECT_EQ(DrawsTaken(), 0u) << "none: no draw";
    // The third list: every usable entry, byte 14 ignored.
    Plant32(0x02324744, 0x00A50077);
    EXPECT_EQ(pick(PickRandomThirdListEntryId_routine, {}), 0x00A50077u) << "the default word, whole";
    Third(19, user); // the list's last slot
    KindThreeAfterTheList();
    PlantDraws({Draw{2, 1}});
    Ov29Through(SlotEntryUsable_routine.address, &SlotEntryUsable); // recorded: asked of the holder
    ForgetCalls();
    EXPECT_EQ(pick(PickRandomThirdListEntryId_routine, {}), 0x12Au);
    const u32 e = d + kDataObjects;
    ExpectCallsTo(SlotEntryUsable_routine.address, {{user, e}, {user, e + 8}, {user, e + 16}, {user, e + 24}});
    // An id past a signed halfword comes back as its halfword.
    PutInst(d + kDataObjects + 24, 0x812A, 0x01);
    PlantDraws({Draw{2, 1}});
    EXPECT_EQ(pick(PickRandomThirdListEntryId_routine, {}), 0x812Au);
    Def(0x812A, {{14, 99}});
    PlantDraws({Draw{2, 1}});
    EXPECT_EQ(pick(PickRandomSlotEntryId_routine, {user}), 0x812Au);
    // Every slot of the third list held, four usable entries each: all 80
    // are candidates and the last can be drawn.
    PutInst(d + kDataObjects + 8, 41, 0x01);
    PutInst(d + kDataObjects + 16, 42, 0x01);
    for (u32 k = 0; k < 20; k++) Third(k, user);
    PlantDraws({Draw{80, 79}});
    EXPECT_EQ(pick(PickRandomThirdListEntryId_routine, {}), 0x812Au);
    EXPECT_EQ(DrawsTaken(), 1u);
}

TEST_F(EffectTargetsTest, TheRepeatCountIsByte13OrTwoToFive) {
    Def(30, {{13, 7}});
    PlantSeed(1);
    const u32 inst = Inst(30);
    EXPECT_EQ(CallChanging(EffectRepeatCount_routine, {inst}, {}), 7u);
    EXPECT_EQ(DrawsTaken(), 0u);
    Def(30, {{13, 0}});
    for (const auto& [draw, count] : {std::pair{0xFFFFu, 5u}, std::pair{0u, 2u}}) {
        PlantDraws({Draw{0x10000, draw}});
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(EffectRepeatCount_routine, {inst}).r0, count);
        watch.ExpectChanges(watch.AsLeftWithin({{ov29generator::kState, ov29generator::kState + 0x40}}));
    }
    Def(30, {{14, 99}});
    EXPECT_EQ(CallChanging(DefByte14Is99_routine, {Inst(30)}, {}), 1u);
    Def(30, {{14, 100}});
    EXPECT_EQ(CallChanging(DefByte14Is99_routine, {Inst(30)}, {}), 0u);
}

TEST_F(EffectTargetsTest, AnEntryIsUsableWhenPresentOutsideTheClassAndSetC) {
    // Id 60 is of the class (the real id class: definition set A), 138 in
    // set C; 0x13C and 0x18A, whose low bytes are theirs, are in neither.
    const struct {
        u32 flags, id, answer;
    } cases[] = {{1, 40, 1}, {0, 40, 0}, {1, 60, 0}, {1, 138, 0}, {3, 41, 1}, {1, 0x13C, 1}, {1, 0x18A, 1}};
    for (const auto& c : cases) {
        PutInst(kRecords, c.id, c.flags);
        EXPECT_EQ(CallChanging(SlotEntryUsable_routine, {user, kRecords}, {}), c.answer) << c.id;
    }
    // The sets' literal ids past a signed halfword: the entry's id is
    // looked up as its halfword (set A's word for the class, set C's).
    Plant32(0x02014CE8, 0x8200);
    Plant32(0x02014DB8, 0x8100);
    for (auto [id, answer] : {std::pair{0x8200u, 0u}, {0x8100u, 0u}, {0x8101u, 1u}}) {
        PutInst(kRecords, id, 1);
        EXPECT_EQ(CallChanging(SlotEntryUsable_routine, {user, kRecords}, {}), answer) << std::hex << id;
    }
}

} // namespace
} // namespace effect_targets_test
