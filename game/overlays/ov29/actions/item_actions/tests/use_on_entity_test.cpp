// An item used on a target: the special state's refusal, the use check's
// refusal of a fixed item, the item consumed by the real reference routines,
// the record applied to the target, and the party pass of a leader under
// condition 51 with a shared item. The refusal messages, the naming, the
// frame waits, the use check and the record's application run for real; the
// record here has no effect of its own, so that its application shows as its
// icon effect at the recipient and its no-effect line.
#include <vector>

#include "game/overlays/ov29/actions/item_actions/tests/item_actions_fixture.h"
#include "game/overlays/ov29/tests/effect_waits.h"

namespace use_on_entity_test {
namespace {
using namespace item_actions_fixture;

constexpr u32 kApply = ApplyGameRecToEntity_routine.address, kShared = IdInListZ_routine.address,
              kObjectStart = Ov10ObjectEffectStart_routine.address;
constexpr u32 kRowTable = 0x021BF700, kRowOf = 0x021BF5A0, kUseTarget = 0x021BF5B0, kSharedList = 0x021BF5B8;
// The item: id 197, category 1, row 5 of the row table.
constexpr u32 kItemId = 197, kItemText = 0x0E55;
constexpr u32 kNoEffectText = 0x0633, kQuietId = 198, kFixedText = 0x8728, kBlockedText = 0xD52C;
constexpr u32 kStarted = 0x0777;

class UseOnEntityTest : public ItemActionsFixture, public ov29waits::WithEffectWaits<UseOnEntityTest> {
protected:
    void SetUp() override {
        ItemActionsFixture::SetUp();
        UsePlacement();
        UseEffectWaits();
        // ItemUseVeneer continues at the routine of its word with the actor.
        Plant32(0x022F3B94, kUseTarget);
        Spy(kUseTarget);
        // IdInListZ(id) for real, recorded: the shared list behind its word
        // holds the item's id.
        Plant32(0x0234702C, kSharedList);
        Shared(kItemId);
        Ov29Through(kShared, &IdInListZ);
        // ItemRowValue: the item's text id from the row table, through GameStateVeneerL.
        Plant32(0x022EB394, kRowTable);
        Plant32(0x0200D210, kRowOf);
        Fake(kRowOf, [](u32* r) { return r[0] & 0xF; });
        Put16(kRowTable + 4 * 5, kItemText);
        // The refusal texts' words and the record application's.
        Plant32(0x02318728, kFixedText);
        Plant32(0x0231D52C, kBlockedText);
        Plant32(0x0231C6DC, kNoEffectText);
        Plant32(0x0231C6E0, kQuietId);
        Ov29Through(kApply, &ApplyGameRecToEntity);
        // The icon effect: the view origin through its two words, overlay
        // 10's start (effect id, start pair, anchor points, mode; depth)
        // recorded; its handle is free at once.
        Plant32(0x022E5BD0, kModeStatePointerWord);
        Plant32(0x022E5BD4, 0x1A300);
        OverlayDouble(10, kObjectStart, [this](u32* r) {
            EXPECT_EQ(r[3], 1u) << "mode 1";
            icons.push_back({r[0], Peek16(r[1])});
            r[0] = kStarted;
        });
        // The floor and display flags the party pass and the messages read: all clear.
        for (u32 field : {kMsFloorFlag00F, kMsAreaProperty012, kMsDisplay1A23E}) SetMs8(field, 0);
        target = Actor(1);
        dt = ActorData(1);
        for (u32 slot = 0; slot < 4; slot++) Plant32(Actor(slot) + kEntPixelX, (100 + slot) << 8);
        shown = {e, target, Actor(2), Actor(3)};
        SetItem(Item(3), 0x01, 0, 2, kItemId);
        Ref(0, 4);
        frames = 0;
        // As the floor starts them; no run flag to pass on while the log waits.
        SetMs32(kMsHalf1D8, 0xFFFFFFFF);
        SetMs8(kMsByte78B, 0);
        SetMs8(kMsByte78C, 0);
    }
    // A refusal's whole effect on the mode's block and the game's records:
    // none (the log's naming and wait leave their words as they were).
    void ExpectRefusedUnchanged(fentest::MemoryWatch& watch) {
        watch.ExpectChangesWithin({{kModeStateBlock, kModeStateBlock + kModeStateMinBytes}, {Item(0), Item(50)}},
                                  {fentest::At32(kModeStateBlock + kMsHalf1D8, 0xFFFFFFFF),
                                   fentest::At8(kModeStateBlock + kMsByte78B, 0),
                                   fentest::At8(kModeStateBlock + kMsByte78C, 0)});
    }
    // Condition 51 among the effective conditions of `entity`'s data block.
    void Condition51(u32 entity, bool on) {
        const u32 word = Peek32(entity + kEntData) + kDataCondEffective + 4;
        Plant32(word, on ? Peek32(word) | 1u << 19 : Peek32(word) & ~(1u << 19));
    }
    // The recipients of the record's icon effect, by their pixel x.
    std::vector<u32> Recipients() {
        std::vector<u32> out;
        for (const auto& icon : icons) {
            EXPECT_EQ(icon.first, kItemId) << "the copy of the item made before it went";
            out.push_back(icon.second - 100);
        }
        return out;
    }
    std::vector<std::pair<u32, u32>> icons;
    // The shared list: `id` alone (0 leaves it empty).
    void Shared(u32 id) {
        Put16(kSharedList, id);
        Put16(kSharedList + 2, 0);
    }
    u32 target = 0, dt = 0;
};

TEST_F(UseOnEntityTest, UsedOnTheTarget) {
    fentest::MemoryWatch watch = WatchMemory();
    Call(UseItemOnEntity_routine, {e, target});
    // Of the game's records only the used one changes: consumed whole.
    watch.ExpectChangesWithin({{Item(0), Item(50)}}, {fentest::ZerosAt(Item(3), kGameRecBytes)});
    ASSERT_EQ(CallsTo(kUseTarget).size(), 1u);
    EXPECT_EQ(CallsTo(kUseTarget)[0].r0, e);
    EXPECT_EQ(Shown(), (std::vector<std::pair<u32, u32>>{{0, Item(3)}}));
    EXPECT_EQ(SlotName(0), "M1") << "the target named in slot 0";
    EXPECT_EQ(Lines(), (std::vector<Line>{{target, kItemText}, {target, kNoEffectText}}))
        << "the item's own text, then its application";
    EXPECT_EQ(Rec(Item(3)), RecOf(0, 0, 0, 0)) << "consumed";
    EXPECT_EQ(Recipients(), std::vector<u32>{1});
    const auto applied = CallsTo(kApply);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].r0 | applied[0].r1 | applied[0].r2, 0u) << "not on target, may be taken, no value";
    EXPECT_EQ(applied[0].r3, target) << "the user";
    EXPECT_EQ(applied[0].stack[0], target);
    EXPECT_EQ(frames, 30u + 1u) << "the 30-frame wait, then one frame of the icon effect";
    ExpectWave(e); // the wave test on E's tile
}

TEST_F(UseOnEntityTest, RefusedBeforeTheItemGoes) {
    // The target in the special state: its message and a 20-frame wait.
    Put8(dt + kDataByteD8, 6);
    fentest::MemoryWatch special = WatchMemory();
    Call(UseItemOnEntity_routine, {e, target});
    ExpectRefusedUnchanged(special);
    EXPECT_EQ(SlotName(0), "M1");
    EXPECT_EQ(Lines(), (std::vector<Line>{{target, kFixedText}}));
    EXPECT_EQ(frames, 20u);
    EXPECT_TRUE(CallsTo(kUseTarget).empty());
    EXPECT_EQ(Peek8(Item(3)), 1u);

    // A fixed item refused by the use check, after the naming.
    Forget();
    frames = 0;
    Put8(dt + kDataByteD8, 0);
    SetItem(Item(3), 0x09, 0, 2, kItemId);
    fentest::MemoryWatch fixed = WatchMemory();
    Call(UseItemOnEntity_routine, {e, target});
    ExpectRefusedUnchanged(fixed);
    EXPECT_EQ(SlotName(0), "M1");
    EXPECT_EQ(Shown(), (std::vector<std::pair<u32, u32>>{{0, Item(3)}, {0, Item(3)}}));
    EXPECT_EQ(Lines(), (std::vector<Line>{{target, kBlockedText}}));
    EXPECT_TRUE(CallsTo(kApply).empty());
    EXPECT_TRUE(icons.empty());
    EXPECT_EQ(frames, 0u);
    EXPECT_FALSE(WaveTested());
    EXPECT_EQ(Peek8(Item(3)), 0x09u) << "the item stays";
}

TEST_F(UseOnEntityTest, PartyPassForALeaderUnderCondition51) {
    const u32 leader = Actor(0);
    Free(Actor(2));
    // The second list's first actor is not of the party.
    Plant32(PutActor(4) + kEntPixelX, 104 << 8);
    struct Case {
        bool cond51;
        u32 shared;
        std::vector<u32> recipients;
    };
    const Case cases[] = {
        {true, kItemId, {0, 1, 3}},
        {false, kItemId, {0}},
        {true, 0x0999, {0}},
    };
    for (const Case& c : cases) {
        icons.clear();
        Forget();
        SetItem(Item(3), 0x01, 0, 2, kItemId);
        Condition51(leader, c.cond51);
        Shared(c.shared);
        Call(UseItemOnEntity_routine, {e, leader});
        EXPECT_EQ(Recipients(), c.recipients) << c.cond51 << " " << c.shared;
        std::vector<u32> to, want;
        for (const auto& call : CallsTo(kApply)) {
            EXPECT_EQ(call.r3, leader) << "the leader applies it";
            EXPECT_EQ(call.r0 | call.r1 | call.r2, 0u) << "a plain use, no take-over, no value";
            to.push_back(call.stack[0]);
        }
        for (u32 slot : c.recipients) want.push_back(Actor(slot));
        EXPECT_EQ(to, want) << "each member the record is applied to";
        EXPECT_EQ(Lines().size(), 1 + c.recipients.size());
    }
    // A target that is not a leader gets no party pass.
    icons.clear();
    SetItem(Item(3), 0x01, 0, 2, kItemId);
    Condition51(leader, false);
    Condition51(target, true);
    Call(UseItemOnEntity_routine, {e, target});
    EXPECT_EQ(Recipients(), std::vector<u32>{1});
}

} // namespace
} // namespace use_on_entity_test
