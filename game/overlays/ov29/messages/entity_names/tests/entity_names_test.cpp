// The party slot lookup, and the name source chosen for each entity kind
// with the arguments each source's contract names. The record argument
// (record_args.h) and the creature name (both recorded) down to the member
// and kind names, the slot word, the message state's base and the text by id
// are the real ones.
#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/tests/fixture/grid_entities.h"
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/record_args.h"
#include "game/overlays/ov29/tests/record_watch.h"

namespace entity_names_test {
namespace {
using namespace entity_fixture;

constexpr u32 kHolder = 0x02200000, kBase = 0x02201000, kUnknownText = 0x4A21;
constexpr u32 kCreature = FormatCreatureName_routine.address, kSlotRecord = SetMessageArgRecord_routine.address;
constexpr u32 kSlotWords = 16; // the argument block's slot words

class EntityNamesTest : public EntityFixture,
                        public fentest::ClibFormat<EntityNamesTest>,
                        public ov29services::MainServices<EntityNamesTest>,
                        public ov29recargs::WithRecordArgs<EntityNamesTest> {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        // The message state whose argument block starts at kBase.
        Plant32(kHolderPool, kHolder);
        Plant32(kHolder + kHolderState, kBase - kSsParams);
        Fill(kBase, 0x80, 0xEE);
        Plant32(0x022E2B64, kUnknownText);
        UseRecordArgs();
        Ov29Through(kSlotRecord, &SetMessageArgRecord);
        Ov29Through(kCreature, &FormatCreatureName);
        UseTextsById();
        ov29services::texts[kUnknownText] = "someone";
        UseCreatureNames();
        KindName(1);
        // The mode hides no creature of the second side.
        PlantZero(Ms(kMsDisplay1A23E), 1), PlantZero(Ms(kMsRestoreByte1A245), 1);
        // The kind table KindNameFormat reads the class from: class 0.
        Plant32(0x020524F4, kScratch + 0x100);
        Plant32(kScratch + 0x100, kScratch + 0x200);
        Fill(kScratch + 0x200, 68 * 2, 0);
    }
    void SetParty(u32 a, u32 b, u32 c, u32 d) {
        const u32 v[] = {a, b, c, d};
        for (u32 i = 0; i < 4; i++) Plant32(Ms(kMsEntityPtrTable) + 4 * i, v[i]);
    }
};

TEST_F(EntityNamesTest, PartySlotIsTheFirstMatch) {
    const u32 e = Actor(1), other = Actor(3);
    const struct {
        u32 slots[4], entity, want;
    } cases[] = {
        {{other, e, 0, e}, e, 1},
        {{other, other, other, e}, e, 3}, // the last slot
        {{other, other, other, other}, e, ~0u},
        {{e, other, 0, 0}, 0, 2}, // a null pointer matches the first empty slot
        {{e, other, e, other}, 0, ~0u},
    };
    // The entity also in the slot after the party's four: not a party slot.
    Plant32(Ms(kMsEntityPtrTable) + 4 * 4, e);
    for (const auto& c : cases) {
        SetParty(c.slots[0], c.slots[1], c.slots[2], c.slots[3]);
        EXPECT_EQ(CallChanging(PartySlotOf_routine, {c.entity}, {}), c.want);
    }
}

TEST_F(EntityNamesTest, ActorNameFormattedInStyleZero) {
    const u32 e = PutActor(5);
    Call(FormatEntityName_routine, {2, e, 0x77});
    // (block, slot, data, the caller's r2 passed on, style 0), the one name source.
    ExpectCallList({{kCreature, {kBase, 2, ActorData(5), 0x77, 0}}});
    EXPECT_EQ(String(Peek32(kBase + 0x38 + 8)), "B78:K1:189") << "slot 2: the kind's name";

    // A party actor goes by its member record's name.
    const u32 member = PutActor(1);
    Put16(ActorData(1) + kDataMember, 0x0103); // the member index a whole halfword
    MemberName(0x0103, "Ayla");
    MemberName(3, "Bryn");
    Put8(kNameMembers + 104 * 0x0103 + 1, 0x40); // the selected member's record
    ForgetCalls();
    Call(FormatEntityName_routine, {0, member, 0x5C});
    // Then the member-name copy behind its word: (slot 0's text record, the
    // record's name, 1 for the selected member's record).
    const u32 record = kNameMembers + 104 * 0x0103;
    ExpectCallList(
        {{kCreature, {kBase, 0, ActorData(1), 0x5C, 0}}, {kNameMemberCopy, {kNameRecords, record + 94, 1}}});
    EXPECT_EQ(String(Peek32(kBase + 0x38)), "Ayla");
}

TEST_F(EntityNamesTest, ObjectsGiveTheirIdOrRecord) {
    const u32 kind2 = Kind2(0), kind3 = Kind3(0), block = kScratch;
    for (u32 e : {kind2, kind3}) Plant32(e + kEntData, block);
    Plant32(kind2 + kEntKind, kKindObject2);
    Plant32(kind3 + kEntKind, kKindObject3);
    PlantBytes(block, {0xC8, 0x11, 0x22, 0x33});

    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(FormatEntityName_routine, {1, kind2, 0});
        EXPECT_TRUE(fentest::callLog.calls.empty());
        watch.ExpectChanges({fentest::At32(kBase + kSlotWords + 4, 0xC8)}); // slot 1's word: the id byte
    }

    ForgetCalls();
    Call(FormatEntityName_routine, {3, kind3, 0});
    ExpectCallList({{kSlotRecord, {kBase, 3, block}}});
    EXPECT_EQ(Peek32(kBase + 0x38 + 12), 0xEEEEEEEEu) << "no text pointer written";
    // Slot 3's word marks a record, the block copied into text entry 3 with
    // the record arguments' own extra block.
    EXPECT_EQ(Peek32(kBase + kSlotWords + 12), 0x40003u);
    EXPECT_EQ(RecordArgHalves(3), (std::vector<u32>{0x11C8, 0x3322, Peek16(block + 4)}));
    EXPECT_EQ(RecordArgFlag(3), 1u);
    EXPECT_EQ(RecordArgExtra(3), ExtraWords(kExtraRecord));
}

TEST_F(EntityNamesTest, OtherKindsGetTheFixedText) {
    for (u32 kind : {kKindFree, 4u, kKindSpecial, kKindScratch}) {
        Plant32(kScratch + kEntKind, kind);
        ForgetCalls();
        SCOPED_TRACE(kind);
        Plant32(kBase + 0x38 + 4, 0);
        // The text by id goes through the main program's scratch ring: the
        // argument block is watched, where the text pointer alone changes.
        ov29watch::MemoryRecordWatch watch(*nds, {{kBase, 0x80}});
        Call(FormatEntityName_routine, {1, kScratch, 0});
        EXPECT_TRUE(fentest::callLog.calls.empty());
        const u32 text = Peek32(kBase + 0x38 + 4);
        EXPECT_EQ(String(text), "someone") << "slot 1's text-pointer word";
        watch.ExpectChanges({fentest::At32(kBase + 0x38 + 4, text)});
    }
}

} // namespace
} // namespace entity_names_test
