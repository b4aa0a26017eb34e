// The stage copy, the trait swap and the tile-state counter on two
// entities: the copy takes any value as it is, the swap's two gates and
// their messages, the mark on the user, the status checks after the swap in
// their order, and the counter with the turn's real ambient update and the
// message when the index stays.
#include "game/overlays/ov29/effects/tests/direct_handler_fixture.h"

namespace handlers_stage_swap_test {
namespace {
using namespace direct_handler_fixture;

constexpr u32 kTraitClear = ClearStatusesByTraitsB_routine.address, kEventScript = AmbientTurnUpdate_routine.address;

class StageSwapTest : public DirectHandlerFixture {
protected:
    void SetUp() override {
        DirectHandlerFixture::SetUp();
        for (u32 pool : {0x02327F30u, 0x02328784u, 0x02328788u, 0x02328790u, 0x02328A50u})
            Plant32(pool, pool & 0xFFFF);
    }
};

TEST_F(StageSwapTest, TargetStagesAndFactorsCopiedAsTheyAre) {
    const u32 stages[6] = {0xFFFB, 300, 0, 20, 7, 0x8000};
    const u32 factors[4] = {0x80000000, 2, 0xFFFFFFFF, 0x100};
    Ov29Through(FormatEntityName_routine.address, &FormatEntityName);
    for (u32 i = 0; i < 6; i++) Put16(d + 0x24 + 2 * i, stages[i]);
    for (u32 i = 0; i < 4; i++) Plant32(d + 0x34 + 4 * i, factors[i]);
    Put16(u + 0x30, 0x1234); // past the stages: not part of the copy
    Put16(d + 0x30, 0x5678);
    // The user's stages and factors at the target's values with their widths
    // and the use mark; nothing else of either block. Every field is stored
    // even where it already holds the value.
    std::vector<fentest::ChangedBytes> copied;
    for (u32 i = 0; i < 6; i++) copied.push_back(fentest::At16(u + 0x24 + 2 * i, stages[i]));
    for (u32 i = 0; i < 4; i++) copied.push_back(fentest::At32(u + 0x34 + 4 * i, factors[i]));
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler115_routine), 1u);
    ExpectBlocks(watch, copied + std::vector{fentest::At8(u + kDataUseMark, 1)});
    EXPECT_EQ(Texts(), std::vector<u32>{0x7F30});
    ExpectLoggedForTarget(std::vector<u32>{0x7F30});
    EXPECT_TRUE(Named(0)) << "the target named into slot 0";
    ExpectCallsTo(FormatEntityName_routine.address, {{0, target, 0}});          // (slot, entity, flag)
    ExpectCallsTo(LogMessageIfSeen2_routine.address, {{user, target, 0x7F30}}); // (A, B, text)
    // Equal already: the message and result all the same; a mark of 2 stays.
    Put8(u + kDataUseMark, 2);
    fentest::MemoryWatch again = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler115_routine), 1u);
    ExpectBlocks(again, copied);
    EXPECT_EQ(Texts(), std::vector<u32>{0x7F30});
    ExpectLoggedForTarget(std::vector<u32>{0x7F30});
}

TEST_F(StageSwapTest, TraitSwapGates) {
    const struct {
        std::set<u32> userConditions, targetConditions;
        u32 text;
        std::vector<fentest::ArgList> asked; // EntityHasCondition(entity, condition number)
    } refusals[] = {
        {{53}, {}, 0x8784, {{user, 53}}},
        {{}, {53}, 0x8784, {{user, 53}, {target, 53}}},
        {{53, 116}, {}, 0x8784, {{user, 53}}},
        {{116}, {}, 0x8788, {{user, 53}, {target, 53}, {user, 116}}},
    };
    Put8(u + kDataTraits, 3);
    Put8(d + kDataTraits, 9);
    for (const auto& c : refusals) {
        held = {{user, c.userConditions}, {target, c.targetConditions}};
        const std::vector<u8> userBlock = Bytes(u, kDataBytes), targetBlock = Bytes(d, kDataBytes);
        EXPECT_EQ(Handle(EffectHandler137_routine), 0u);
        EXPECT_EQ(Texts(), std::vector<u32>{c.text});
        ExpectLoggedForTarget(std::vector<u32>{c.text});
        ExpectCallsTo(EntityHasCondition_routine, c.asked);
        ExpectCallsTo(LogMessageIfSeen2_routine, {{user, target, c.text}});
        // Neither block touched: no trait moved, no use mark.
        EXPECT_EQ(Bytes(u, kDataBytes), userBlock);
        EXPECT_EQ(Bytes(d, kDataBytes), targetBlock);
        EXPECT_TRUE(CallsTo(kTraitClear).empty());
    }
}

TEST_F(StageSwapTest, TraitPairsSwappedThenBothStatusesChecked) {
    const u32 record = kVias + 0x400;
    Fill(record, 0x10, 0);
    PlantVariable(0x0232878C, record);
    Ov29Through(kTraitClear, &ClearStatusesByTraitsB);
    held = {{target, {116}}}; // the target's condition 116 does not refuse
    Put8(u + kDataTraits, 3);
    Put8(u + kDataTraits + 1, 4);
    Put8(d + kDataTraits, 9);
    Put8(d + kDataTraits + 1, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler137_routine), 1u);
    // The gates' EntityHasCondition(entity, condition number) calls come
    // first; the real status checks after the swap ask their own.
    const auto asked = CallsTo(EntityHasCondition_routine.address);
    ASSERT_GE(asked.size(), 3u);
    const std::vector<std::pair<u32, u32>> gates{{user, 53}, {target, 53}, {user, 116}};
    for (size_t i = 0; i < gates.size(); i++)
        EXPECT_EQ(std::make_pair(asked[i].r0, asked[i].r1), gates[i]) << "gate call " << i;
    // The pairs exchanged and the user's mark, nothing else of either block.
    ExpectBlocks(watch, {fentest::At8(u + kDataTraits, 9), fentest::At8(u + kDataTraits + 1, 0),
                         fentest::At8(d + kDataTraits, 3), fentest::At8(d + kDataTraits + 1, 4),
                         fentest::At8(u + kDataUseMark, 1)});
    EXPECT_EQ(Peek8(u + kDataTraits), 9u);
    EXPECT_EQ(Peek8(u + kDataTraits + 1), 0u);
    EXPECT_EQ(Peek8(d + kDataTraits), 3u);
    EXPECT_EQ(Peek8(d + kDataTraits + 1), 4u);
    EXPECT_EQ(Peek8(record + 0x0E), 1u);
    EXPECT_EQ(Texts(), std::vector<u32>{0x8790});
    ExpectLoggedForTarget(std::vector<u32>{0x8790});
    ExpectCallsTo(LogMessageIfSeen2_routine, {{user, target, 0x8790}}); // (A, B, text)
    EXPECT_EQ(Peek8(u + kDataUseMark), 1u);
    const auto checks = CallsTo(kTraitClear);
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(std::make_pair(checks[0].r0, checks[0].r1), std::make_pair(user, user));
    EXPECT_EQ(std::make_pair(checks[1].r0, checks[1].r1), std::make_pair(user, target));
}

TEST_F(StageSwapTest, TileStateCounterAndItsReevaluation) {
    Plant32(0x02328A4C, kModeStatePointerWord);
    // Timer 2 takes the value and runs highest: the ambient index becomes 2,
    // a change (the fade) unless it was 2 already, else the message. A
    // negative value is a long timer.
    const struct {
        u32 value, indexBefore;
        bool message;
    } cases[] = {{5, 0, false}, {0x105, 2, true}, {0xFEFE, 0, false}};
    for (const auto& c : cases) {
        PlantVariable(0x02328A48, c.value);
        SetMs8(kMsEventByteCD38, c.indexBefore);
        PlantZero(kModeStateBlock + kMsEventHalvesCD3A, 0x26); // no other timer running, nor its flags
        SetMs16(kMsEventHalvesCD3A + 4, 0x7777);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler141_routine), 1u);
        // The value into the third counter as a halfword, which the real
        // update then counts off a turn; the index and the cycle byte it
        // sets; nothing else of the tile-state fields or the blocks.
        watch.ExpectChangesWithin(
            {{Ms(kMsEventByteCD38), Ms(kMsEventHalvesCD3A + 0x26)}, {u, u + kDataBytes}, {d, d + kDataBytes}},
            {fentest::At16(Ms(kMsEventHalvesCD3A + 4), c.value - 1), fentest::At8(Ms(kMsEventByteCD38), 2),
             fentest::At8(Ms(kMsEventHalvesCD3A + 0x20), 9)});
        EXPECT_EQ(CallsTo(AmbientColourFade_routine.address).size(), c.message ? 0u : 1u);
        const auto calls = CallsTo(kEventScript);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].r0, 1u);
        EXPECT_EQ(calls[0].r1, 0u) << "no second word";
        EXPECT_EQ(calls[0].r2, kModeStateBlock + 0xCD00);
        EXPECT_EQ(calls[0].r3, fen::Sext16(c.value)) << "the value read signed";
        EXPECT_EQ(Texts(), c.message ? std::vector<u32>{0x8A50} : std::vector<u32>{});
        ExpectCallsTo(LogMessageIfSeen2_routine, c.message ? std::vector<fentest::ArgList>{{user, target, 0x8A50}}
                                                           : std::vector<fentest::ArgList>{});
    }
}

} // namespace
} // namespace handlers_stage_swap_test
