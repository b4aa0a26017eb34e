// The direct status and stat handlers on two entities: each passes the
// user, the target, its constants and the values behind its literal-pool
// words to its setter and reports 1, also when the setter refuses. The
// setters run for real (with the validity copies, blocking tests, naming,
// log, mask rebuild and rate draws); those without a translation are
// doubled by their contracts.
#include "game/overlays/ov29/effects/tests/direct_handler_fixture.h"

namespace handlers_direct_status_test {
namespace {
using namespace direct_handler_fixture;

class DirectStatusTest : public DirectHandlerFixture {};

TEST_F(DirectStatusTest, UntranslatedSettersGetTheirArguments) {
    PlantVariable(0x023260A4, 0); // handler 10's index, apart from its log flag 1
    PlantVariable(0x02326808, 0);
    const struct {
        const fen::Routine& handler;
        u32 callee, r2, r3, fifth, sixth;
    } cases[] = {
        {EffectHandler10_routine, kLower2C, 0, 1, 0, 0},
        {EffectHandler23_routine, kSet119, 1, 1, 0, 0},
        {EffectHandler33_routine, kAdjust28, 0, 2, 1, 1},
        {EffectHandler59_routine, kSetBF, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handler.address);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(c.handler), 1u);
        ExpectBlocks(watch, {}); // the setter's work is its own
        const auto calls = CallsTo(c.callee);
        ASSERT_EQ(calls.size(), 1u) << c.handler.address;
        EXPECT_EQ(calls[0].r0, user);
        EXPECT_EQ(calls[0].r1, target);
        EXPECT_EQ(calls[0].r2, c.r2);
        EXPECT_EQ(calls[0].r3, c.r3);
        if (c.fifth) {
            EXPECT_EQ(calls[0].stack[0] & 0xFF, c.fifth);
            EXPECT_EQ(calls[0].stack[1] & 0xFF, c.sixth);
        }
    }
}

TEST_F(DirectStatusTest, StageAndFactorHandlersChangeTheIndexedField) {
    PlantVariable(0x023260CC, 1); // EffectHandler11: factor +0x38
    PlantVariable(0x0232666C, 0); // EffectHandler27: factor +0x3C
    PlantVariable(0x02326E1C, 1); // EffectHandler56: stage +0x2E
    PlantVariable(0x02326E7C, 0); // EffectHandler58: stage +0x28
    PlantVariable(0x02326EB4, 0); // EffectHandler55: stage +0x24, an index apart from its amount 1
    const struct {
        const fen::Routine& handler;
        u32 field, width, after;
    } cases[] = {
        {EffectHandler11_routine, 0x38, 4, 0x80}, {EffectHandler27_routine, 0x3C, 4, 0x40},
        {EffectHandler56_routine, 0x2E, 2, 11},   {EffectHandler58_routine, 0x28, 2, 11},
        {EffectHandler55_routine, 0x24, 2, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(c.handler), 1u);
        // The one field at its width, no other stage, factor or field of
        // either block.
        ExpectBlocks(watch,
                     {c.width == 4 ? fentest::At32(d + c.field, c.after) : fentest::At16(d + c.field, c.after)});
        EXPECT_FALSE(Texts().empty()) << "the setter's own message";
        Put16(d + c.field, 10);
        if (c.width == 4) Plant32(d + c.field, 256);
    }
}

TEST_F(DirectStatusTest, StatusHandlersSetTheirValue) {
    const u32 rate = kVias + 0x800;
    Put16(rate, 3);
    Put16(rate + 2, 3);
    Plant32(0x02326904, rate);    // EffectHandler37's rate record: a count of 3
    Plant32(0x023168CC, rate);    // SetStatusD0To6's
    Put8(d + kDataObjects, 0x11); // a record SetStatusD0To6 accepts
    const struct {
        const fen::Routine& handler;
        u32 field, value, counter, count;
    } cases[] = {
        {EffectHandler17_routine, 0xD0, 6, 0xD1, 4}, {EffectHandler37_routine, 0xEC, 2, 0xED, 4},
        {EffectHandler38_routine, 0xD5, 4, 0xD6, 2}, {EffectHandler40_routine, 0xD5, 11, 0xD6, 2},
        {EffectHandler74_routine, 0xEC, 4, 0xED, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        for (u32 b : {0xD0u, 0xD1u, 0xD5u, 0xD6u, 0xECu, 0xEDu}) Put8(d + b, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(c.handler), 1u);
        // The status and its counter, nothing else of either data block but
        // the status mask the real rebuild writes.
        std::vector<fentest::ChangedBytes> rows{fentest::At8(d + c.field, c.value)};
        if (c.counter) rows.push_back(fentest::At8(d + c.counter, c.count));
        watch.ExpectChangesWithin(BlocksButMasks({d}, {u}), rows);
        EXPECT_EQ(Peek8(d + c.field), c.value);
        if (c.counter) {
            EXPECT_EQ(Peek8(d + c.counter), c.count) << "the rolled count plus one";
        }
        // Again: the setter only says the status is there, the handler still succeeds.
        Drain();
        EXPECT_EQ(Handle(c.handler), 1u);
        EXPECT_EQ(Peek8(d + c.field), c.value);
    }
}

TEST_F(DirectStatusTest, ClearOfValueOneRunsBeforeTheD5Status) {
    for (u32 c4 : {1u, 3u}) {
        Put8(d + kDataStatusC4, c4);
        Put8(d + kDataStatusD5, 0);
        EXPECT_EQ(Handle(EffectHandler40_routine), 1u);
        EXPECT_EQ(Peek8(d + kDataStatusC4), c4 == 1 ? 0u : 3u) << "only value 1 ends";
        EXPECT_EQ(Peek8(d + kDataStatusD5), 11u) << "set whether or not the clear did anything";
    }
}

TEST_F(DirectStatusTest, D0StatusThenStageRaiseEvenWhenRefused) {
    PlantVariable(0x023265A0, 1); // EffectHandler24: second stage, by 2
    PlantVariable(0x02326B20, 0); // EffectHandler45: first stage, by 1
    const struct {
        const fen::Routine& handler;
        u32 field, after;
    } cases[] = {{EffectHandler24_routine, 0x26, 12}, {EffectHandler45_routine, 0x24, 11}};
    for (const auto& c : cases) {
        Put8(d + kDataStatusD0, 0);
        Put16(d + c.field, 10);
        Put8(d + kDataCounterD1, 0x5A);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(c.handler), 1u);
        // The status with its rolled count and the raised stage, nothing else.
        ExpectBlocks(watch, {fentest::At8(d + kDataStatusD0, 2), fentest::At8(d + kDataCounterD1, 2),
                             fentest::At16(d + c.field, c.after)});
        // Shielded by +0xD5 value 2: the status is refused, the raise still runs.
        Put8(d + kDataStatusD0, 0);
        Put8(d + kDataStatusD5, 2);
        fentest::MemoryWatch shielded = WatchMemory();
        EXPECT_EQ(Handle(c.handler), 1u);
        ExpectBlocks(shielded, {fentest::At16(d + c.field, 2 * c.after - 10)});
        Put8(d + kDataStatusD5, 0);
    }
}

TEST_F(DirectStatusTest, UserSpendsItselfForTwoFactorCuts) {
    PlantVariable(0x02326A6C, 0);
    PlantVariable(0x02326A70, 1);
    Put16(u + kDataBonusMax, 5); // a bonus beside the points, which stays
    Ov29Through(ScaleTargetWord34_routine.address, &ScaleTargetWord34);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler43_routine), 1u);
    // (user, target, index, factor; stacked log flag), the indices in turn.
    ExpectCallsTo(ScaleTargetWord34_routine, {{user, target, 0, 0x40, 1}, {user, target, 1, 0x40, 1}});
    // The user down to 1 point and its warp asked for, the target's two
    // factors quartered: nothing else of either data block but the status
    // mask, which each cut's real rebuild writes (its tests see it).
    watch.ExpectChangesWithin(BlocksButMasks({d}, {u}),
                              {fentest::At16(u + kDataPoints, 1), fentest::At8(u + kDataWarpRequest, 1),
                               fentest::At32(d + kDataFactors, 0x40), fentest::At32(d + kDataFactors + 4, 0x40)});
    EXPECT_EQ(Peek16(u + kDataPoints), 1u);
    EXPECT_EQ(Peek32(d + 0x34), 0x40u);
    EXPECT_EQ(Peek32(d + 0x38), 0x40u);
    EXPECT_EQ(Peek8(u + 0x15E), 1u);
    // Both cuts refused (the target is gone): the user still drops to 1 point,
    // from points past a byte.
    Put16(u + kDataPoints, 0x123);
    Put8(u + 0x15E, 0);
    Free(target);
    EXPECT_EQ(Handle(EffectHandler43_routine), 1u);
    EXPECT_EQ(Peek16(u + kDataPoints), 1u);
    EXPECT_EQ(Peek8(u + 0x15E), 1u);
    EXPECT_EQ(Peek32(d + 0x34), 0x40u);
}

TEST_F(DirectStatusTest, ClearOfEveryStatusIsReportedWhenNothingWasThere) {
    Plant32(0x02305C00, 0x5C00);
    Plant32(0x02305BF0, 0x5BF0);
    // Nothing there: no status byte from +0xBD to the raising slots' end, no
    // effect entry.
    PlantZero(d + kDataStatusBD, kDataFlag11E - kDataStatusBD);
    PlantZero(d + kDataObjects, 4 * 8); // its four 8-byte entries
    fentest::MemoryWatch nothing = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler15_routine), 1u);
    // The five raising slots are cleared whatever they hold.
    ExpectBlocks(nothing, {fentest::ZerosAt(d + kDataBytes119, 5)});
    EXPECT_EQ(Texts(), std::vector<u32>{0x5C00}) << "the quiet flag is 0";
    ExpectLoggedForTarget(std::vector<u32>{0x5C00});
    Put8(d + kDataByte106, 3);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler15_routine), 1u);
    ExpectBlocks(watch, {fentest::ZerosAt(d + kDataBytes119, 5), fentest::At8(d + kDataByte106, 0)});
    const std::vector<u32> texts = Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), 0x5BF0u), texts.end());
}

TEST_F(DirectStatusTest, D2HandlersPassTheirValueEntryAndText) {
    ov29services::texts[0x6260] = "sleepy";
    ov29services::texts[0x6F88] = "restless";
    Plant32(0x02326260, 0x6260);
    Plant32(0x02326F88, 0x6F88);
    Put16(kEntry + kEeEffectId, 19);
    const struct {
        const fen::Routine& handler;
        u32 value;
        const char* text;
    } cases[] = {{EffectHandler19_routine, 12, "sleepy"}, {EffectHandler61_routine, 1, "restless"}};
    for (const auto& c : cases) {
        Put8(d + kDataStatusD2, 0);
        Put8(d + kDataCounterD3, 0x5A);
        Put8(d + kDataNoD2Clear, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(c.handler), 1u);
        // The status, its rolled count and the no-clear mark; value 1's power
        // counter and effect id as the setter left them (its tests see them).
        std::vector<fentest::ChangedBytes> rows;
        if (c.value == 1)
            rows = watch.AsLeftWithin(
                {{d + kDataLastEffectId, d + kDataLastEffectId + 2}, {d + kDataCounterB8, d + kDataCounterB8 + 4}});
        ExpectBlocks(watch,
                     rows + std::vector{fentest::At8(d + kDataStatusD2, c.value), fentest::At8(d + kDataCounterD3, 2),
                                        fentest::At8(d + kDataNoD2Clear, 1)});
        const auto lines = Drain();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().text, c.text) << "the text by id, logged by the setter";
    }
}

TEST_F(DirectStatusTest, FlagFEValueByEffectId) {
    Plant32(0x02326E00, 315);
    Put8(d + kDataKindBytes, 14); // the value's effect plays on a type-14 target
    for (u32 id : {315u, 54u}) {
        Put16(kEntry + kEeEffectId, id);
        Put16(d + 0x2E, 12);
        Put8(d + kDataFlagFE, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler54_routine), 1u);
        ExpectBlocks(watch, {fentest::At16(d + 0x2E, 10), fentest::At8(d + kDataFlagFE, 1)});
        const auto cues = Cues();
        ASSERT_FALSE(cues.empty());
        EXPECT_EQ(cues[0], std::make_pair(target, id == 315 ? 122u : 81u));
    }
    // The pool's id past a signed halfword: the entry's id matched unsigned.
    Plant32(0x02326E00, 0x813B);
    Put16(kEntry + kEeEffectId, 0x813B);
    Put16(d + 0x2E, 12);
    Put8(d + kDataFlagFE, 0);
    EXPECT_EQ(Handle(EffectHandler54_routine), 1u);
    const auto cues = Cues();
    ASSERT_FALSE(cues.empty());
    EXPECT_EQ(cues[0], std::make_pair(target, 122u)) << "the stronger value's cue";
}

TEST_F(DirectStatusTest, TailJumpHandsOverWithFlagOne) {
    constexpr u32 kRoutine = 0x0228F100;
    Plant32(0x02326CB0, kRoutine);
    Fake(kRoutine, [](u32*) { return 0x5Au; });
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler49_routine, 0x1234), 0x5Au) << "its result is the handler's";
    watch.ExpectUnchanged();
    const auto calls = CallsTo(kRoutine);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r0, user);
    EXPECT_EQ(calls[0].r1, target);
    EXPECT_EQ(calls[0].r2, 1u);
    EXPECT_EQ(calls[0].r3, 0x1234u);
    EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "no return address of its own";
    EXPECT_EQ(calls[0].sp, kStackTop) << "no frame";
}

} // namespace
} // namespace handlers_direct_status_test
