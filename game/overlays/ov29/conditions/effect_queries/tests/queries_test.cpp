// The effect routines' small entity questions on actors of the grid fixture.
// The condition veneer, the stat-bit test, the class-15 search
// with its definition readers, the goal check, the 428 id range and the held
// record's flag test run for real; the condition routine behind the veneer's word answers
// from the test's set.
#include <set>
#include <utility>

#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/class15_records.h"

namespace queries_test {
namespace {
using namespace entity_grid_fixture;

constexpr u32 kConditionTest = 0x02244000;
constexpr u32 kFlags62 = EntityFlags62_routine.address, kGoalCheck = GoalObjectTakenCheck_routine.address;
constexpr u32 kGatedC = 0x0230F810, kGatedH = 0x0230E578;

class UpkQueriesTest : public EntityGridFixture, public class15_records::WithClass15<UpkQueriesTest> {
protected:
    void SetUp() override {
        EntityGridFixture::SetUp();
        Plant32(0x02301D80, kConditionTest);
        // The condition routine: (entity, number) -> 1 when the entity holds it.
        Fake(kConditionTest, [this](u32* r) { return held.count({r[0], r[1]}) ? 1u : 0u; });
        // EntityFlags62(entity, value) for real, recorded.
        Ov29Through(kFlags62, &EntityFlags62);
        for (u32 pool : {0x0230F8A8u, 0x0230F80Cu}) Plant32(pool, kModeStatePointerWord);
        Plant32(0x0230F97C, kStepTable);
    }
    void Hold(u32 slot, u32 id, u32 flags = 1) {
        Put8(ActorData(slot) + kDataHeldItem + kGameRecFlags, flags);
        Put16(ActorData(slot) + kDataHeldItem + kGameRecId, id);
    }
    void Bit228(u32 slot, u32 n) {
        const u32 word = ActorData(slot) + kDataStatsBits + 4 * (n / 32);
        Plant32(word, Peek32(word) | 1u << (n % 32));
    }
    std::set<std::pair<u32, u32>> held; // (entity, condition)
};

TEST_F(UpkQueriesTest, ExistenceAndKindCopies) {
    const u32 e = PutActor(5);
    const struct {
        u32 kind, exists, kind1;
    } cases[] = {{kKindFree, 0, 0}, {kKindActor, 1, 1}, {kKindObject3, 1, 0}, {kKindSpecial, 1, 0}};
    for (const auto& c : cases) {
        Plant32(e + kEntKind, c.kind);
        for (u32 address : {0x0230F008u, 0x02308FBCu, 0x0230E8F0u})
            EXPECT_EQ(CallAt(address, {e}).r0, c.exists) << c.kind;
        EXPECT_EQ(CallAt(0x0230F980, {e}).r0, c.kind1) << c.kind;
    }
    for (u32 address : {0x0230F008u, 0x02308FBCu, 0x0230E8F0u, 0x0230F980u}) EXPECT_EQ(CallAt(address, {0}).r0, 0u);
}

TEST_F(UpkQueriesTest, FlagTestsAreOffUnderCondition111) {
    const u32 e = PutActor(6);
    const struct {
        bool condition111;
        u32 heldId, flags, value, result;
    } cases[] = {{false, 30, 1, 30, 1},
                 {false, 30, 1, 31, 0},
                 {false, 30, 9, 30, 0},
                 {true, 30, 1, 30, 0},
                 // The id is a signed halfword met as a whole word.
                 {false, 0x8130, 1, 0xFFFF8130u, 1},
                 {false, 0x8130, 1, 0x8130, 0},
                 {false, 0x8130, 1, 0x30, 0}};
    for (const auto& c : cases) {
        held.clear();
        if (c.condition111) held.insert({e, 111});
        Hold(6, c.heldId, c.flags);
        for (u32 address : {kGatedC, kGatedH}) {
            ForgetCalls();
            EXPECT_EQ(CallAt(address, {e, c.value}).r0, c.result) << std::hex << address << " " << c.value;
            std::vector<fentest::CallRow> want = {{kConditionTest, {e, 111}}};
            if (!c.condition111) want.push_back({kFlags62, {e, c.value}});
            ExpectCallList(want);
        }
    }
}

// The held record's own id, asked only when the record is in use and the id
// lies in 428 up to the range routine's limit.
TEST_F(UpkQueriesTest, HeldRecordFlagTestOfIdsFrom428) {
    constexpr u32 kLimit = 0x1F4;
    Plant32(0x0200CC34, kLimit);
    const u32 e = PutActor(6);
    const struct {
        bool condition111;
        u32 flags, id;
        bool asked;
        u32 result;
    } cases[] = {
        {false, 1, 428, true, 1},  {false, 1, kLimit, true, 1},      {false, 9, 430, true, 0},
        {false, 1, 427, false, 0}, {false, 1, kLimit + 1, false, 0}, {false, 0x10, 430, false, 0},
        {true, 1, 430, false, 0},  {false, 0x81, 428, true, 1},
    };
    for (const auto& c : cases) {
        held.clear();
        if (c.condition111) held.insert({e, 111});
        Hold(6, c.id, c.flags);
        ForgetCalls();
        EXPECT_EQ(CallChanging(EntityFlags62From66_routine, {e}, {}), c.result) << c.flags << " " << c.id;
        std::vector<fentest::CallRow> want = {{kConditionTest, {e, 111}}};
        if (c.asked) want.push_back({kFlags62, {e, c.id}});
        ExpectCallList(want);
    }
}

TEST_F(UpkQueriesTest, StatBitsOfOneEntityOrAnyPartyMember) {
    const u32 a = PutActor(0), b = PutActor(2);
    Bit228(2, 70);
    EXPECT_EQ(CallAt(0x0230F8AC, {b, 70}).r0, 1u);
    EXPECT_EQ(CallAt(0x0230F8AC, {b, 71}).r0, 0u);
    EXPECT_EQ(CallAt(0x0230F8AC, {a, 70}).r0, 0u);
    EXPECT_EQ(CallChanging(PartyAnyFlagBit228_routine, {70}, {}), 1u);
    EXPECT_EQ(CallChanging(PartyAnyFlagBit228_routine, {71}, {}), 0u);
    // A member of the other side does not count, nor one that is gone.
    Put8(ActorData(2) + kDataSide, 1);
    EXPECT_EQ(CallAt(0x0230F8AC, {b, 70}).r0, 0u);
    EXPECT_EQ(CallChanging(PartyAnyFlagBit228_routine, {70}, {}), 0u);
    Put8(ActorData(2) + kDataSide, 0);
    Free(b);
    EXPECT_EQ(CallChanging(PartyAnyFlagBit228_routine, {70}, {}), 0u);
    // The slot past the party's four is no member.
    const u32 past = PutActor(4);
    Bit228(4, 70);
    Put8(ActorData(4) + kDataSide, 0);
    EXPECT_EQ(CallAt(0x0230F8AC, {past, 70}).r0, 1u);
    EXPECT_EQ(CallChanging(PartyAnyFlagBit228_routine, {70}, {}), 0u);
    // A bit set slot 1 later in the record is still found in slot order.
    PutActor(3);
    Bit228(3, 5);
    EXPECT_EQ(CallChanging(PartyAnyFlagBit228_routine, {5}, {}), 1u);
}

TEST_F(UpkQueriesTest, PartyMembersPassingTheFlagTestArePacked) {
    constexpr u32 kOut = kScratch + 0x100;
    const u32 m0 = PutActor(0), m2 = PutActor(2), m3 = PutActor(3);
    PutActor(1);
    PutActor(4); // past the party's four slots
    Hold(4, 40);
    Hold(0, 40);
    Hold(1, 41);
    Hold(2, 40);
    Hold(3, 40);
    held.insert({m2, 111});
    Fill(kOut, 16, 0xEE);
    // Packed from the first word, the last slot's member included; nothing past the count.
    EXPECT_EQ(
        CallChanging(CollectPartyFlags62_routine, {kOut, 40}, {fentest::At32(kOut, m0), fentest::At32(kOut + 4, m3)}),
        2u);
    EXPECT_EQ(CallChanging(CollectPartyFlags62_routine, {kOut, 42}, {}), 0u);
}

TEST_F(UpkQueriesTest, NeighbourSearchTurnsFromTheFacing) {
    // Off the diagonal, so that a neighbour built from y for x shows.
    const u32 e = Stand(0, 10, 13, 6);
    // Candidates on directions 1 (down-right) and 7 (down-left); a kind-3
    // object on direction 0 and a non-passing actor on direction 6.
    const u32 right = Stand(4, 11, 14), left = Stand(5, 9, 14), west = Stand(6, 9, 13);
    Hold(4, 15);
    Hold(5, 15);
    Hold(6, 16);
    Plant32(Tile(10, 14) + kTileOccupant, Kind3(0));
    Plant32(Kind3(0) + kEntKind, kKindObject3);
    EXPECT_EQ(CallChanging(FindAdjacentFlags62Dir_routine, {e, 15}, {}), 7u) << "6, then 7";
    Put8(ActorData(0) + kDataDirection, 0);
    EXPECT_EQ(CallChanging(FindAdjacentFlags62Dir_routine, {e, 15}, {}), 1u) << "0, then 1";
    Put8(ActorData(0) + kDataDirection, 2);
    EXPECT_EQ(CallChanging(FindAdjacentFlags62Dir_routine, {e, 15}, {}), 7u) << "2 to 6 hold none, then 7";
    EXPECT_EQ(CallChanging(FindAdjacentFlags62Dir_routine, {e, 16}, {}), 6u);
    held.insert({left, 111});
    held.insert({right, 111});
    // A non-passing actor on the facing tile: asked once, eight turns and no ninth.
    const u32 facing = Stand(7, 11, 13);
    Hold(7, 16);
    EXPECT_EQ(CallChanging(FindAdjacentFlags62Dir_routine, {e, 15}, {}), 255u);
    u32 facingAsked = 0;
    for (const auto& c : CallsTo(kFlags62)) facingAsked += c.r0 == facing;
    EXPECT_EQ(facingAsked, 1u);
    EXPECT_EQ(CallChanging(FindAdjacentFlags62Dir_routine, {0, 15}, {}), 255u);
    (void)west;
}

TEST_F(UpkQueriesTest, NeighbourSearchAtTheGridEdgeAsksTheDefaultTile) {
    const u32 e = Stand(0, 0, 0, 4);
    Plant32(kDefaultTile + kTileOccupant, Stand(4, 1, 1));
    Hold(4, 15);
    // Direction 4 is up, outside the grid: the default tile's occupant answers.
    EXPECT_EQ(CallChanging(FindAdjacentFlags62Dir_routine, {e, 15}, {}), 4u);
}

// The entity's position is signed: one tile off the grid its neighbour on
// the grid is found; far off, every neighbour is the default tile (empty),
// where a byte's read of the position (0) would find one beside (0, 0).
TEST_F(UpkQueriesTest, NeighbourSearchFromOffTheGridIsSigned) {
    const u32 e = Stand(0, 10, 13);
    struct Case {
        s32 x, y;
        u32 dir, slot;
        s32 candX, candY;
        u32 want;
    };
    const Case cases[] = {
        {-1, 5, 2, 4, 0, 5, 2},       // right of x -1: column 0
        {-0x100, 5, 2, 5, 1, 5, 255}, // right of 0 would be column 1
        {5, -1, 0, 6, 5, 0, 0},       // below y -1: row 0
        {5, -0x100, 0, 7, 5, 1, 255}, // below 0 would be row 1
        {5, 5, 4, 8, 5, 4, 4},        // above: a step of -1 rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Stand(c.slot, c.candX, c.candY);
        Hold(c.slot, 15);
        Put16(e + kEntTileX, static_cast<u32>(c.x));
        Put16(e + kEntTileY, static_cast<u32>(c.y));
        Put8(ActorData(0) + kDataDirection, c.dir);
        EXPECT_EQ(CallChanging(FindAdjacentFlags62Dir_routine, {e, 15}, {}), c.want);
    }
}

TEST_F(UpkQueriesTest, Class15RecordOfAnEntity) {
    constexpr u32 kOut = kScratch + 0x200;
    constexpr u32 kCopy = GameRecsFindKind15Copy_routine.address;
    UseClass15();
    Through(kCopy, &GameRecsFindKind15Copy);
    // The search's output: a local record in the routine's frame, on a
    // halfword (its copy out goes by halfwords); the rest of its arguments whole.
    auto expectSearch = [&](u32 group, u32 kind, u32 byte0, u32 byte1) {
        const auto seen = CallsTo(kCopy);
        ASSERT_EQ(seen.size(), 1u);
        const u32 local = seen[0].r0;
        EXPECT_EQ(local % 2, 0u);
        EXPECT_GE(local, seen[0].sp);
        EXPECT_LE(local + 6, kStackTop);
        ExpectCallsTo(kCopy, {{local, group, kind, byte0, byte1}});
    };
    const u32 e = PutActor(5, 77);
    Put8(ActorData(5) + kDataKindBytes, 3);
    Put8(ActorData(5) + kDataKindBytes + 1, 9);
    Class15Id(450, 2, 9);
    Class15Id(451, 2, 4);
    Class15Id(452, 5, 3);
    Record(0, 0x01, 0, 7, 451); // group 2, fits neither kind byte
    Record(1, 0x09, 0, 7, 450); // marked
    Record(2, 0x21, 3, 12, 450);
    Record(3, 0x01, 0, 4, 452);
    const struct {
        u32 group, capacity, found;
        std::vector<u8> record;
    } cases[] = {{2, 50, 1, {0x21, 3, 12, 0, 450 & 0xFF, 450 >> 8}},
                 {5, 50, 1, {0x01, 0, 4, 0, 452 & 0xFF, 452 >> 8}},
                 {2, 2, 0, {}},
                 {7, 50, 0, {}}};
    for (const auto& c : cases) {
        Capacity(c.capacity);
        Fill(kOut, 8, 0xEE);
        SCOPED_TRACE(testing::Message() << c.group << " " << c.capacity);
        ForgetCalls();
        // The record's six bytes when found, nothing else.
        EXPECT_EQ(CallChanging(StatusCheck5E_routine, {e, c.group, kOut},
                               c.found ? std::vector<fentest::ChangedBytes>{{kOut, c.record}}
                                       : std::vector<fentest::ChangedBytes>{}),
                  c.found);
        expectSearch(c.group, 77, 3, 9);
    }
    // A record of match mode 9 fits its kind id alone: the entity's kind id
    // (signed, past a byte's sign bit) goes to the search whole.
    {
        const u32 other = PutActor(6, 450);
        Put8(ActorData(6) + kDataKindBytes, 0x33);
        Put8(ActorData(6) + kDataKindBytes + 1, 0x44);
        Class15Id(453, 6, 0);
        Put8(kHighTable + 4 * (453 - kHighFirst), 9);
        Put16(kHighTable + 4 * (453 - kHighFirst) + 2, 450);
        Record(4, 0x01, 2, 5, 453);
        Capacity(50);
        Fill(kOut, 8, 0xEE);
        ForgetCalls();
        EXPECT_EQ(CallChanging(StatusCheck5E_routine, {other, 6, kOut},
                               {{kOut, std::vector<u8>{0x01, 2, 5, 0, 453 & 0xFF, 453 >> 8}}}),
                  1u);
        expectSearch(6, 450, 0x33, 0x44);
    }
    Free(e);
    Fill(kOut, 8, 0xEE);
    ForgetCalls();
    EXPECT_EQ(CallChanging(StatusCheck5E_routine, {e, 2, kOut}, {}), 0u);
    ExpectCallsTo(kCopy, {});
}

TEST_F(UpkQueriesTest, GoalNoteOnlyForAKind1PartyEntity) {
    constexpr u32 kRecord = kScratch + 0x300;
    Ov29Through(kGoalCheck, &GoalObjectTakenCheck);
    const u32 e = PutActor(1);
    EXPECT_EQ(CallChanging(NoteGoalObjectIfAllowed_routine, {e, kRecord, 0x22, 0x33}, {}), 0u);
    // The record in r0 and r1, the caller's r2 and r3 handed on.
    ExpectCallsTo(kGoalCheck, {{kRecord, kRecord, 0x22, 0x33}});
    ForgetCalls();
    Put8(ActorData(1) + kDataSide, 3);
    EXPECT_EQ(CallChanging(NoteGoalObjectIfAllowed_routine, {e, kRecord, 0, 0}, {}), 3u) << "the side byte";
    Put8(ActorData(1) + kDataSide, 0x83);
    EXPECT_EQ(CallChanging(NoteGoalObjectIfAllowed_routine, {e, kRecord, 0, 0}, {}), 0x83u) << "as a byte";
    Plant32(e + kEntKind, kKindSpecial);
    EXPECT_EQ(CallChanging(NoteGoalObjectIfAllowed_routine, {e, kRecord, 0, 0}, {}), 0u);
    EXPECT_EQ(CallChanging(NoteGoalObjectIfAllowed_routine, {0, kRecord, 0, 0}, {}), 0u);
    EXPECT_TRUE(CallsTo(kGoalCheck).empty());
}

TEST_F(UpkQueriesTest, DerivedStatBytesByIndex) {
    const u32 e = PutActor(8);
    for (u32 i = 0; i < 4; i++) Put8(ActorData(8) + 0x224 + i, 0xA0 + i);
    EXPECT_EQ(CallChanging(DataByte224At_routine, {e, 0}, {}), 0xA0u);
    EXPECT_EQ(CallChanging(DataByte224At_routine, {e, 1}, {}), 0xA1u);
    EXPECT_EQ(CallChanging(DataByte226At_routine, {e, 0}, {}), 0xA2u);
    EXPECT_EQ(CallChanging(DataByte226At_routine, {e, 1}, {}), 0xA3u);
}

} // namespace
} // namespace queries_test
