// Action records: the starting actions of a kind up to a grade (list order,
// duplicates, the random replacement past four, the early end), the class
// byte with its overrides, and the usable-action test. The kind entry table,
// the id decoder, the definition table, the special-pair test, the trait test
// and the random stream are the real routines; the override record, the
// tile-class byte and the record usability test (other parts) are doubled by
// their contracts.
#include "game/overlays/ov29/tests/animation_fixture.h"

namespace action_recs_test {
namespace {
using namespace animation_fixture;
using fentest::At16, fentest::At32, fentest::At8, fentest::ChangedBytes, fentest::MemoryWatch, fentest::ZerosAt;

constexpr u32 kKindCell = 0x02242000, kKinds = 0x02242100, kList = 0x02243000, kSlotsAt = 0x02243800;
constexpr u32 kDesc = 0x02244000, kDefs = 0x02244100, kOverride = 0x02246000, kTileBytes = 0x02246100;
constexpr u32 kHeldId = 0x77;
constexpr u32 kPairId = 600, kOverrideId = 0x1C2, kKind = 30, kTrait107 = 107;
constexpr u32 kTrait = EntityHasTrait_routine.address, kHeld = HeldRecordTableEntry_routine.address,
              kTileByte = ActionTileByteLookup_routine.address, kUsable = EntryUsableNoCount_routine.address;

class ActionRecsTest : public AnimationFixture {
protected:
    void SetUp() override {
        AnimationFixture::SetUp();
        // KindEntryWord0's table: 12-byte entries whose word +0 is the level list.
        Plant32(0x020138C8, kKindCell);
        Plant32(kKindCell, kKinds);
        Plant32(0x020138F0, 500);
        Plant32(kKinds + 12 * kKind, kList);
        // The definition table behind its descriptor: byte +2 is 0x40 + id.
        Plant32(0x020139E8, kDesc);
        Plant32(kDesc + 8, kDefs);
        for (u32 id = 0; id < 700; id++) Put8(kDefs + 26 * id + 2, (0x40 + id) & 0xFF);
        Plant32(0x02014D14, kPairId);
        Plant32(0x02302318, kOverrideId);
        Put8(kOverride + 2, 0x99);
        Ov29Through(kTrait, &EntityHasTrait);
        // The held records' table: id 0x77 with its class byte 0x99, then the end.
        Plant32(0x0231AF08, kOverride);
        Fill(kOverride, 12, 0);
        Put16(kOverride, kHeldId);
        Put8(kOverride + 2, 0x99);
        Ov29Through(kHeld, &HeldRecordTableEntry);
        // The tile byte: AmbientIndexFor(entity or 0) gives the mode's class 3,
        // whose byte is 0x31.
        SetMs8(kMsEventByteCD38, 3);
        UseNoConditions();
        Plant32(0x0231AF20, kTileBytes);
        Fill(kTileBytes, 8, 0);
        Put8(kTileBytes + 3, 0x31);
        Ov29Through(kTileByte, &ActionTileByteLookup);
        // The real entry test without its count: no fixed id.
        Plant32(0x02324C98, 0x7FFF);
        Ov29Through(kUsable, &EntryUsableNoCount);
    }
    // The list: (id, grade) pairs in the one- or two-byte id form, then 0.
    void List(const std::vector<std::pair<u32, u32>>& entries) {
        std::vector<u8> bytes;
        for (auto [id, grade] : entries) {
            if (id < 0x80) {
                bytes.push_back(static_cast<u8>(id));
            } else {
                bytes.push_back(static_cast<u8>(0x80 | id >> 7));
                bytes.push_back(static_cast<u8>(id & 0x7F));
            }
            bytes.push_back(static_cast<u8>(grade));
        }
        bytes.push_back(0);
        PlantBytes(kList, bytes);
    }
    // Fills the slots (planted non-zero) for `grade`: its whole effect is the
    // four slots and the generator's state words its draws move.
    void FillFor(u32 grade, const std::vector<u32>& want) {
        PlantDistinct(kSlotsAt, 8, 0x5A);
        // The halfword after the four holds an id of the lists: no slot, so
        // never taken as held.
        Put16(kSlotsAt + 8, 12);
        MemoryWatch watch = WatchMemory();
        Call(FillActionsForLevel_routine, {kSlotsAt, kKind, grade});
        std::vector<ChangedBytes> rows;
        for (u32 i = 0; i < 4; i++) rows.push_back(At16(kSlotsAt + 2 * i, want[i]));
        watch.ExpectChanges(rows + watch.AsLeftWithin({{ov29generator::kState, ov29generator::kState + 0x40}}));
    }
    u32 Record(u32 slot, u32 entry, u32 flags, u32 id, u32 count) {
        const u32 rec = ActorData(slot) + kDataObjects + 8 * entry;
        // The padding bytes hold their own values: a count or flags read
        // wider than a byte shows.
        Put8(rec, flags);
        Put8(rec + 1, 0xB1);
        Put16(rec + 2, 0);
        Put16(rec + 4, id);
        Put8(rec + 6, count);
        Put8(rec + 7, 0xC7);
        return rec;
    }
};

TEST_F(ActionRecsTest, FillTakesTheListInOrderUpToTheGrade) {
    const struct {
        std::vector<std::pair<u32, u32>> list;
        u32 grade;
        std::vector<u32> want;
    } cases[] = {
        {{}, 50, {0, 0, 0, 0}},
        {{{10, 1}, {0x1C2, 1}, {10, 2}, {12, 3}}, 50, {10, 0x1C2, 12, 0}},
        {{{10, 1}, {11, 5}, {12, 3}}, 4, {10, 0, 0, 0}},
        {{{10, 1}, {11, 4}, {12, 4}}, 4, {10, 11, 12, 0}},
        {{{10, 200}}, 100, {0, 0, 0, 0}},
        {{{10, 1}}, static_cast<u32>(-1), {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.list.size() << " entries, grade " << static_cast<s32>(c.grade));
        List(c.list);
        FillFor(c.grade, c.want);
    }
    EXPECT_EQ(DrawsTaken(), 0u);
}

TEST_F(ActionRecsTest, ActionsPastTheFourthReplaceARandomSlot) {
    List({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {2, 2}, {6, 3}});
    PlantDraws({{4, 2}, {4, 0}});
    FillFor(10, {6, 2, 5, 4}); // 5 into slot 2, 2 already held, 6 into slot 0
    EXPECT_EQ(DrawsTaken(), 2u);
    // Ids past a byte: the replacement writes the slot's whole halfword.
    List({{0x101, 1}, {0x102, 1}, {0x103, 1}, {0x104, 1}, {0x205, 2}, {0x102, 2}, {0x206, 3}});
    PlantDraws({{4, 2}, {4, 0}});
    FillFor(10, {0x206, 0x102, 0x205, 0x104});
}

TEST_F(ActionRecsTest, ClassByteOverrides) {
    const u32 e = PutActor(5);
    Put8(ActorData(5) + kDataPairSecond, 0x24);
    const u32 rec = ActorData(5) + kDataObjects;
    // The user's trait slots: 107 in the second one, or none.
    auto trait = [&](u32 on) { Put8(ActorData(5) + kDataTraits + 1, on ? kTrait107 : 0); };
    const struct {
        u32 id, trait, held;
        u32 want;
    } cases[] = {
        {7, 0, kOverride, 0x47},
        {7, 1, kOverride, 1},
        {kPairId, 1, 0, 0x40 + kPairId},
        {kPairId + 50, 1, 0, 0x40 + kPairId + 50},
        {324, 0, 0, 0x24},
        {324, 1, 0, 1},
        {kOverrideId, 0, kOverride, 0x99},
        {kOverrideId, 0, 0, (0x40 + kOverrideId) & 0xFF},
        {31, 0, 0, 0x31},
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Put16(rec + 4, c.id);
        trait(c.trait);
        Put16(ActorData(5) + kDataHeldItem + kGameRecId, c.held == kOverride ? kHeldId : 0);
        SCOPED_TRACE(testing::Message() << c.id << " " << c.trait);
        EXPECT_EQ(CallChanging(ActionDefByte2_routine, {e, rec}, {}), c.want & 0xFF);
        // The override record and the tile class asked of the user only for their ids.
        ExpectCallsTo(kHeld,
                      c.id == kOverrideId ? std::vector<fentest::ArgList>{{e}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kTileByte, c.id == 31 ? std::vector<fentest::ArgList>{{e}} : std::vector<fentest::ArgList>{});
    }
    // The trait asked with 107 of a valid user.
    ForgetCalls();
    Put16(rec + 4, 7);
    trait(0);
    Call(ActionDefByte2_routine, {e, rec});
    ExpectCallsTo(kTrait, {{e, kTrait107}});
    ExpectCallsTo(kHeld, {});
    // An invalid user never has the trait asked.
    ForgetCalls();
    trait(1);
    Free(e);
    EXPECT_EQ(Call(ActionDefByte2_routine, {e, rec}).r0, 0x47u);
    EXPECT_EQ(CallsTo(kTrait).size(), 0u);
}

TEST_F(ActionRecsTest, UsableActionNeedsStatePresenceUsesAndUsability) {
    const u32 e = PutActor(5), d = ActorData(5), kId = 0x128;
    Record(5, 0, 0x01, kId, 0);         // no uses left
    Record(5, 1, 0xDE, kId, 0x83);      // not present
    Record(5, 2, 0x01, kId + 0x100, 3); // another id, the same low byte
    Record(5, 3, 0x01, kId, 0x83);
    // The fifth action record after the four: present, of the id, with uses
    // and marked for non-leaders, yet not one of the records asked.
    Record(5, 4, 0x05, kId, 3);
    const struct {
        u32 bd, leader;
        u32 want;
    } states[] = {{1, 1, 1}, {3, 1, 1}, {5, 1, 1}, {0, 1, 0}, {2, 1, 0}, {4, 1, 0}, {1, 0, 0}};
    for (const auto& s : states) {
        Put8(d + kDataStatusBD, s.bd);
        Put8(d + kDataLeader, s.leader);
        EXPECT_EQ(CallChanging(EntityHasUsableAction_routine, {e, kId}, {}), s.want) << s.bd << " " << s.leader;
    }
    // A non-leader counts the records marked for non-leaders.
    Put8(d + kDataStatusBD, 1);
    Put8(d + kDataLeader, 0);
    Put8(d + kDataObjects + 24, 0x05);
    ForgetCalls();
    EXPECT_EQ(CallChanging(EntityHasUsableAction_routine, {e, kId}, {}), 1u);
    ExpectCallsTo(kUsable, {{e, d + kDataObjects + 24, 1}}); // only the marked record gets that far
    // A record the usability test refuses (its disabled state bit) does not count.
    Put16(d + kDataObjects + 24 + 2, 0x01);
    EXPECT_EQ(Call(EntityHasUsableAction_routine, {e, kId}).r0, 0u);
    // The fixed id passes whatever its flags.
    Plant32(0x02324C98, kId);
    EXPECT_EQ(Call(EntityHasUsableAction_routine, {e, kId}).r0, 1u);
    // The first record alone of the id and usable: the search starts there.
    Plant32(0x02324C98, 0x0FFF);
    Put8(d + kDataLeader, 1);
    Record(5, 0, 0x01, kId, 3);
    Record(5, 3, 0x01, kId + 1, 3);
    ForgetCalls();
    EXPECT_EQ(Call(EntityHasUsableAction_routine, {e, kId}).r0, 1u);
    ExpectCallsTo(kUsable, {{e, d + kDataObjects, 1}});
}

} // namespace
} // namespace action_recs_test
