// The sequence tick: how many steps the tempo accumulator runs per tick, the
// hold counter and the list walk, the end and end-of-fade events, the track
// sweeps of a step (outputs against a host model, the last tick landing on
// the target), the sequence's own sweeps, and note ageing under the pedal.
#include "game/main/sound/sequencer/tests/sequence_fixture.h"

namespace sequence_tick_test {
namespace {
using namespace soundtest;

constexpr u32 kEvent = kEngineData;

class SequenceTickTest : public SequenceTest {
protected:
    void Tick(u32 first = kSeq) { Call(SndSeqListTick_routine, {first}); }
    u32 Steps(u32 seq = kSeq) { return Peek32(seq + kSqSteps); }
    u32 track0() { return Track(player, 0); }
    void Hold(u32 track, u32 key, u32 length) {
        Plant32(kEvent, 0), Put8(kEvent + kEvKey, key), Plant32(kEvent + kEvLength, length);
        ASSERT_NE(Call(SndNoteAdd_routine, {track, kEvent}).r0, 0u);
    }
    static s32 Trunc(s64 x, s64 d) { return static_cast<s32>(x / d); }
    // One ageing of the player's notes, worked out from the tracks' lists: each length counted down,
    // a spent one (unless the track holds them by pedal or tie) unlinked and pushed onto the free
    // list with -1 and not in use, each list relinked over the rest and ended with 0.
    std::vector<ChangedBytes> Aged() {
        std::vector<ChangedBytes> rows;
        EXPECT_EQ(Peek32(kSeq + kSqPlayer), player);
        u32 free = Peek32(kBlock + kBlkFreeNotes);
        for (u32 i = 0; i < Peek8(player + kPlTrackCount); i++) {
            const u32 t = Track(player, i);
            const bool held = (Peek8(t + kTrFlags) & (kTrPedal | kTrTie)) != 0;
            u32 link = t + kTrNotes;
            for (u32 n = Peek32(t + kTrNotes); n != 0; n = Peek32(n + kNoteNext)) {
                const s32 left = static_cast<s32>(Peek32(n + kNoteLength)) - 1;
                if (left <= 0 && !held) {
                    rows = rows + std::vector<ChangedBytes>{At32(n + kNoteNext, free), At8(n + kNoteInUse, 0),
                                                            At32(n + kNoteLength, 0xFFFFFFFF)};
                    free = n;
                    continue;
                }
                rows = rows + std::vector<ChangedBytes>{At32(n + kNoteLength, left <= 0 ? 0 : static_cast<u32>(left)),
                                                        At32(link, n)};
                link = n + kNoteNext;
            }
            rows.push_back(At32(link, 0));
        }
        return rows + std::vector<ChangedBytes>{At32(kBlock + kBlkFreeNotes, free)};
    }
};

TEST_F(SequenceTickTest, TheAccumulatorMustExceedTheThresholdForAStep) {
    struct Case {
        const char* what;
        u32 perTick, threshold;
        std::vector<u32> steps; // the step count after each tick
    } cases[] = {
        {"10 a tick against 25: ticks 3, 6, 8 and 11", 10, 25, {0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 4}},
        {"100 a tick against 25: three steps, 25 left", 100, 25, {3, 7, 11}},
        {"a threshold of 0: one step a tick", 5, 0, {1, 2, 3}},
        {"whole words: 0x18000 a tick against 0x28000", 0x18000, 0x28000, {0, 1, 1, 2, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        starts.clear();
        MakeSequence({{kRest8, 250}});
        Plant32(kSeq + kSqPerTick, c.perTick), Plant32(kSeq + kSqThreshold, c.threshold);
        // Counters about to carry out of their low halves.
        constexpr u32 kTicks0 = 0x1FFFF, kSteps0 = 0x2FFFF;
        Plant32(kSeq + kSqTicks, kTicks0), Plant32(kSeq + kSqSteps, kSteps0);
        std::vector<u32> steps;
        // Each tick's whole effect: the tick count and the accumulator; with a step
        // the step count, the running count, every track's note list ended (no
        // notes) and the reader's rest read or counted down.
        const u32 st = SeqTrack(0);
        u32 accumulator = 0, done = 0, wait = 0;
        for (size_t i = 0; i < c.steps.size(); i++) {
            SCOPED_TRACE(i);
            MemoryWatch watch = WatchMemory();
            Tick();
            steps.push_back(Steps() - kSteps0);
            accumulator += c.perTick;
            const u32 before = done;
            while (static_cast<s32>(accumulator) > static_cast<s32>(c.threshold)) {
                wait = done++ == 0 ? 249 : wait - 1;
                accumulator = c.threshold ? accumulator - c.threshold : 0;
                if (!c.threshold) break;
            }
            std::vector<ChangedBytes> rows = {At32(kSeq + kSqTicks, kTicks0 + static_cast<u32>(i + 1)),
                                              At32(kSeq + kSqAccumulator, accumulator)};
            if (done != before) {
                rows.insert(rows.end(), {At32(kSeq + kSqSteps, kSteps0 + done), At8(kSeq + kSqRunning, 1),
                                         At32(st + kStPosition, starts[0] + 2), At32(st + kStWait, wait),
                                         At32(st + kStLastRest, 250)});
                for (u32 t = 0; t < 4; t++) rows.push_back(At32(Track(player, t) + kTrNotes, 0));
            }
            watch.ExpectChanges(rows);
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(Peek32(kSeq + kSqTicks), kTicks0 + c.steps.size());
        EXPECT_TRUE(events.empty());
    }
    // A step runs the reader with its own sequence, recorded.
    Through(SndSeqTrackStep_routine.address, &SndSeqTrackStep);
    starts.clear();
    MakeSequence({{kRest8, 250}});
    Plant32(kSeq + kSqPerTick, 10), Plant32(kSeq + kSqThreshold, 5);
    callLog.calls.clear();
    Tick();
    ExpectCallsTo(SndSeqTrackStep_routine.address, {{kSeq, SeqTrack(0)}});
}

TEST_F(SequenceTickTest, OnlyPlayingUnheldSequencesRunAndTheWholeListIsWalked) {
    struct Case {
        u32 state;
        s16 hold;
        std::vector<u32> steps;
        s16 holdAfter;
    } cases[] = {
        {1, 0, {1, 2, 3}, 0},
        {1, 2, {0, 0, 1}, 0}, // waits two ticks
        {1, -1, {0, 0, 0}, -1},
        {2, 0, {0, 0, 0}, 0},
        // The hold is a signed halfword: a low byte with its top bit set still counts down,
        // a high byte alone still holds.
        {1, 0x0180, {0, 0, 0}, 0x017D},
        {1, -0x0100, {0, 0, 0}, -0x0100},
        {1, 0x0100, {0, 0, 0}, 0x00FD}, // counted down through the high byte
    };
    for (const Case& c : cases) {
        starts.clear();
        MakeSequence({{kRest8, 250}});
        Put8(kSeq + kSqState, c.state), Put16(kSeq + kSqHold, static_cast<u16>(c.hold));
        std::vector<u32> steps;
        for (size_t i = 0; i < c.steps.size(); i++) {
            const s32 hold = static_cast<s16>(Peek16(kSeq + kSqHold));
            MemoryWatch watch = WatchMemory();
            Tick();
            steps.push_back(Steps());
            // A sequence not playing, held for good or still held changes nothing
            // but its hold count.
            if (c.state != 1 || hold < 0) watch.ExpectUnchanged();
            if (c.state == 1 && hold > 0) watch.ExpectChanges({At16(kSeq + kSqHold, static_cast<u32>(hold - 1))});
        }
        EXPECT_EQ(steps, c.steps) << c.state << " " << c.hold;
        EXPECT_EQ(static_cast<s16>(Peek16(kSeq + kSqHold)), c.holdAfter);
        EXPECT_EQ(Peek32(kSeq + kSqTicks), c.steps.back()) << "held ticks are not counted";
    }

    // Two sequences in a list: both tick.
    starts.clear();
    MakeSequence({{kRest8, 250}});
    const u32 second = kSeq + 0x800;
    PlantBytes(second, Bytes(kSeq, kSqTracks + kSeqTrackBytes));
    Plant32(kSeq + kSqNext, second);
    Tick(), Tick();
    EXPECT_EQ(Steps(kSeq), 2u);
    EXPECT_EQ(Steps(second), 2u);
}

TEST_F(SequenceTickTest, ASequenceWhoseReadersStopEndsWithItsNotes) {
    MakeSequence({{100, 0x60, 5, kEnd}, {kRest8, 1, kEnd}});
    // The callback's first and fourth arguments are whole words.
    Plant32(kSeq + kSqSoundId, 0x80125150), Plant32(kSeq + kSqCallbackArg, 0x7E340A46);
    Tick();
    EXPECT_EQ(Peek8(kSeq + kSqRunning), 1u) << "the second reader is still waiting";
    EXPECT_EQ(Notes(track0()).size(), 1u);
    EXPECT_TRUE(events.empty());
    Tick();
    EXPECT_EQ(Peek32(kSeq + kSqInUse), 0u) << "in use, state, paused and mode at once";
    EXPECT_EQ(FreeNotes(), kNotePool);
    EXPECT_EQ(events, (std::vector<Event>{{0x80125150, kSeqEnded, 0, 0x7E340A46}}));
    Tick();
    EXPECT_EQ(events.size(), 1u) << "an ended sequence is not ticked";
}

TEST_F(SequenceTickTest, TheEndOfAFadeStopsPausesOrDoesNothingByMode) {
    struct Case {
        const char* what;
        s8 mode;
        u32 fade;        // the fade volume word
        u32 clearsCount; // +10
        u32 event;       // 0: none
    } cases[] = {
        {"stop", 1, 0, 0, kSeqStopped}, {"stop, clearing the count", 1, 0, 1, kSeqStopped},
        {"pause", 2, 0, 0, kSeqPaused}, {"pause on any other mode", -1, 0, 0, kSeqPaused},
        {"mode 0", 0, 0, 0, 0},         {"fade not at 0", 1, 0x10000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        starts.clear();
        events.clear();
        callLog.calls.clear();
        MakeSequence({{kRest8, 250}});
        Put8(kSeq + kSqFadeMode, static_cast<u8>(c.mode)), Plant32(kSeq + kSqVolumeSweep, c.fade);
        Put8(kSeq + kSqClearRunning, c.clearsCount);
        MemoryWatch watch = WatchMemory();
        Tick();
        const auto stops = CallsTo(SndEngBlockStopTracks_routine.address);
        const auto pauses = CallsTo(SndEngBlockSetPaused_routine.address);
        if (c.event == 0) {
            EXPECT_TRUE(events.empty());
            EXPECT_TRUE(stops.empty() && pauses.empty());
            // The plain step and nothing of the fade: one step a tick, the reader's
            // rest read, every track's note list ended.
            const u32 st = SeqTrack(0);
            std::vector<ChangedBytes> rows = {
                At32(kSeq + kSqTicks, 1),   At32(kSeq + kSqAccumulator, 0),        At32(kSeq + kSqSteps, 1),
                At8(kSeq + kSqRunning, 1),  At32(st + kStPosition, starts[0] + 2), At32(st + kStWait, 249),
                At32(st + kStLastRest, 250)};
            for (u32 t = 0; t < 4; t++) rows.push_back(At32(Track(player, t) + kTrNotes, 0));
            watch.ExpectChanges(rows);
            continue;
        }
        EXPECT_EQ(events, (std::vector<Event>{{0x5150, c.event, 0, 0xA46}}));
        // A stop stops the player's tracks and pauses nothing; a pause (block, 1) stops nothing.
        using Rows = std::vector<std::vector<u32>>;
        ExpectCallsTo(SndEngBlockStopTracks_routine.address, c.event == kSeqStopped ? Rows{{player}} : Rows{});
        ExpectCallsTo(SndEngBlockSetPaused_routine.address, c.event == kSeqStopped ? Rows{} : Rows{{player, 1}});
        if (c.event == kSeqStopped) {
            EXPECT_EQ(Peek32(kSeq + kSqInUse), 0u);
            ASSERT_EQ(stops.size(), 1u);
            EXPECT_EQ(stops[0].r0, player);
            EXPECT_EQ(Peek8(kSeq + kSqRunning), c.clearsCount == 1 ? 0u : 1u);
        } else {
            EXPECT_EQ(Peek8(kSeq + kSqPaused), 1u);
            EXPECT_EQ(Peek8(kSeq + kSqState), 1u) << "still ticked";
            ASSERT_EQ(pauses.size(), 1u);
            EXPECT_EQ(pauses[0].r0, player);
            EXPECT_EQ(pauses[0].r1, 1u);
            Tick();
            EXPECT_EQ(events.size(), 2u) << "paused at a fade of 0 again";
        }
    }
}

TEST_F(SequenceTickTest, TrackSweepsStepTheirOutputsAndLandOnTheTarget) {
    MakeSequence({{kRest8, 250}});
    const u32 t = track0();
    Put16(player + kPlPitch, 10), Put8(player + kPlPan, 70), Put8(player + kPlEffVolume, 100);
    Put8(t + kTrVolume, 100), Put16(t + kTrTranspose, 0xFF00); // -256
    Plant32(t + kTrChannels, Channel(4)), Plant32(Channel(4) + kChNext, 0);
    // Volume 100 down to -50 over 3 steps (the step does not divide evenly);
    // pitch and pan sweeps run out after one and two steps.
    Plant32(t + kTrVolumeSweep, 100u << 16), Plant32(t + kTrVolumeSweep + kSwTarget, 0xFFCE0000);
    Plant32(t + kTrVolumeSweep + kSwStep, static_cast<u32>((-150 << 16) / 3 - 1)),
        Put16(t + kTrVolumeSweep + kSwTicks, 3);
    Plant32(t + kTrPitchSweep, 0), Plant32(t + kTrPitchSweep + kSwTarget, 0x00800000);
    Plant32(t + kTrPitchSweep + kSwStep, 0x12345), Put16(t + kTrPitchSweep + kSwTicks, 1);
    Plant32(t + kTrPanSweep, 0), Plant32(t + kTrPanSweep + kSwTarget, 64u << 16);
    Plant32(t + kTrPanSweep + kSwStep, 32u << 16), Put16(t + kTrPanSweep + kSwTicks, 2);
    // The halfword after each ticks count is not part of it: a spent sweep stays spent.
    for (u32 sw : {kTrPitchSweep, kTrVolumeSweep, kTrPanSweep}) Put16(t + sw + kSwTicks + 2, 0x0001);

    s64 volume = 100 << 16;
    const u32 requests[] = {kReqTimer | kReqVolume | kReqPan, kReqVolume | kReqPan, kReqVolume, 0};
    for (u32 step = 1; step <= 4; step++) {
        SCOPED_TRACE(step);
        Put16(Channel(4) + kChRequests, 0);
        Tick();
        if (step < 3) volume += (-150 << 16) / 3 - 1;
        if (step == 3) volume = -50 << 16;
        EXPECT_EQ(static_cast<s32>(Peek32(t + kTrVolumeSweep)), volume);
        EXPECT_EQ(static_cast<s16>(Peek16(t + kTrVolumeOut)), Trunc(100 * (volume >> 16) * 100, kTrackVolumeDivisor))
            << "toward zero when negative";
        EXPECT_EQ(Peek16(Channel(4) + kChRequests), requests[step - 1]);
    }
    EXPECT_EQ(Peek32(t + kTrPitchSweep), 0x00800000u) << "the target, not 0 + one step";
    EXPECT_EQ(static_cast<s16>(Peek16(t + kTrPitchOut)), 0x80 + 10 - 256);
    EXPECT_EQ(Peek32(t + kTrPanSweep), 64u << 16);
    EXPECT_EQ(Peek16(t + kTrPanOut), 64u + 70 - 64);
    EXPECT_EQ(static_cast<s16>(Peek16(t + kTrVolumeOut)), -31) << "-500000 / 16129, not -32";
    EXPECT_EQ(Peek16(kGuard), kGuardIdle);
}

TEST_F(SequenceTickTest, TheSequenceSweepsCallThePlayerAndClearTheirMaskBits) {
    MakeSequence({{kRest8, 250}});
    Put8(kSeq + kSqTempo, 120);
    Plant32(kSeq + kSqTempoSweep, 0x01000000), Plant32(kSeq + kSqTempoSweep + kSwTarget, 0x02000000);
    Plant32(kSeq + kSqTempoSweep + kSwStep, 0x00800000), Put16(kSeq + kSqTempoSweep + kSwTicks, 2);
    Plant32(kSeq + kSqPitchSweep + kSwTarget, 0xFF000000), Plant32(kSeq + kSqPitchSweep + kSwStep, 0xFF800000);
    Put16(kSeq + kSqPitchSweep + kSwTicks, 2);
    Plant32(kSeq + kSqVolumeSweep, 0x007F0000), Plant32(kSeq + kSqVolumeSweep + kSwTarget, 0x00200000);
    Put16(kSeq + kSqVolumeSweep + kSwTicks, 1);
    Plant32(kSeq + kSqPanSweep, 0x00400000), Plant32(kSeq + kSqPanSweep + kSwTarget, 0x00C80000);
    Put16(kSeq + kSqPanSweep + kSwTicks, 1);
    Put8(kSeq + kSqSweepMask, kSweepTempo | kSweepPitch | kSweepVolume | kSweepPan);
    for (u32 sw : {kSqTempoSweep, kSqPitchSweep, kSqVolumeSweep, kSqPanSweep})
        Put16(kSeq + sw + kSwTicks + 2, 0x0001);

    Tick();
    EXPECT_EQ(Peek32(kSeq + kSqThreshold), kTempoNumerator / (384 * 120 / 256));
    EXPECT_EQ(Peek8(kSeq + kSqSweepMask), kSweepTempo | kSweepPitch);
    Tick();
    EXPECT_EQ(Peek32(kSeq + kSqThreshold), kTempoNumerator / 240);
    EXPECT_EQ(Peek8(kSeq + kSqSweepMask), 0u);
    auto args = [](const std::vector<fentest::Call>& calls) {
        std::vector<std::pair<u32, u32>> out;
        for (const fentest::Call& c : calls) out.push_back({c.r0, c.r1});
        return out;
    };
    using Args = std::vector<std::pair<u32, u32>>;
    EXPECT_EQ(args(CallsTo(SndEngBlockSetPitch_routine.address)), (Args{{player, 0xFFFFFF80}, {player, 0xFFFFFF00}}));
    EXPECT_EQ(args(CallsTo(SndEngBlockSetVolume_routine.address)), (Args{{player, 0x20}}));
    EXPECT_EQ(args(CallsTo(SndEngBlockSetPan_routine.address)), (Args{{player, 0xC8}})) << "pan unsigned";

    // With the mask clear the sweeps wait, ticks left or not.
    Put16(kSeq + kSqPitchSweep + kSwTicks, 5);
    Tick();
    EXPECT_EQ(CallsTo(SndEngBlockSetPitch_routine.address).size(), 2u);
}

// A ticks count is a whole halfword: 256 or more ticks left (low byte 0) still
// runs the sweep, and the halfword after it, not 0 here, never counts.
TEST_F(SequenceTickTest, SweepTicksAreWholeHalfwords) {
    MakeSequence({{kRest8, 250}});
    const u32 t = track0();
    Put16(player + kPlPitch, 10), Put16(t + kTrTranspose, 0);
    Plant32(t + kTrChannels, Channel(4)), Plant32(Channel(4) + kChNext, 0), Put16(Channel(4) + kChRequests, 0);
    Plant32(t + kTrPitchSweep, 0), Plant32(t + kTrPitchSweep + kSwStep, 1u << 16);
    Plant32(t + kTrPitchSweep + kSwTarget, 5u << 16), Put16(t + kTrPitchSweep + kSwTicks, 0x0100);
    for (u32 sw : {kTrVolumeSweep, kTrPanSweep}) {
        Plant32(t + sw, 7u << 16), Plant32(t + sw + kSwStep, 1u << 16), Plant32(t + sw + kSwTarget, 9u << 16);
        Put16(t + sw + kSwTicks, 0), Put16(t + sw + kSwTicks + 2, sw == kTrPanSweep ? 0x8000 : 0x0001);
    }
    Plant32(kSeq + kSqTempoSweep, 0x01000000), Plant32(kSeq + kSqTempoSweep + kSwStep, 0x00010000);
    Plant32(kSeq + kSqTempoSweep + kSwTarget, 0x02000000), Put16(kSeq + kSqTempoSweep + kSwTicks, 0x0200);
    Plant32(kSeq + kSqVolumeSweep, 0x00400000), Plant32(kSeq + kSqVolumeSweep + kSwStep, 0x00010000);
    Plant32(kSeq + kSqVolumeSweep + kSwTarget, 0x00500000), Put16(kSeq + kSqVolumeSweep + kSwTicks, 0x0100);
    for (u32 sw : {kSqPitchSweep, kSqPanSweep}) {
        Plant32(kSeq + sw, 0x00300000), Plant32(kSeq + sw + kSwStep, 0x00010000);
        Plant32(kSeq + sw + kSwTarget, 0x00600000), Put16(kSeq + sw + kSwTicks, 0);
        Put16(kSeq + sw + kSwTicks + 2, sw == kSqPanSweep ? 0x8000 : 0x0001);
    }
    const u32 mask = kSweepTempo | kSweepPitch | kSweepVolume | kSweepPan;
    Put8(kSeq + kSqSweepMask, mask);
    // The tempo sweep sets the threshold (512) before the steps: one step.
    Plant32(kSeq + kSqPerTick, 600);

    Tick();
    EXPECT_EQ(Steps(), 1u);
    EXPECT_EQ(Peek16(t + kTrPitchSweep + kSwTicks), 0x00FFu);
    EXPECT_EQ(Peek32(t + kTrPitchSweep), 1u << 16);
    EXPECT_EQ(Peek16(t + kTrPitchOut), 1u + 10);
    for (u32 sw : {kTrVolumeSweep, kTrPanSweep}) {
        EXPECT_EQ(Peek16(t + sw + kSwTicks), 0u) << sw;
        EXPECT_EQ(Peek32(t + sw), 7u << 16) << sw;
    }
    EXPECT_EQ(Peek16(Channel(4) + kChRequests), kReqTimer) << "only the pitch sweep ran";
    EXPECT_EQ(Peek16(kSeq + kSqTempoSweep + kSwTicks), 0x01FFu);
    EXPECT_EQ(Peek32(kSeq + kSqTempoSweep), 0x01010000u);
    EXPECT_EQ(Peek32(kSeq + kSqThreshold), kTempoNumerator / (257 * 120 / 256));
    EXPECT_EQ(Peek16(kSeq + kSqVolumeSweep + kSwTicks), 0x00FFu);
    EXPECT_EQ(Peek32(kSeq + kSqVolumeSweep), 0x00410000u);
    EXPECT_EQ(Peek8(kSeq + kSqSweepMask), mask) << "no sweep ran out";
    EXPECT_TRUE(CallsTo(SndEngBlockSetPitch_routine.address).empty());
    EXPECT_TRUE(CallsTo(SndEngBlockSetPan_routine.address).empty());
    const auto volume = CallsTo(SndEngBlockSetVolume_routine.address);
    ASSERT_EQ(volume.size(), 1u);
    EXPECT_EQ(volume[0].r0, player);
    EXPECT_EQ(volume[0].r1, 0x41u);

    // The other way round: the sweeps that were still now run 0x0100 ticks and those that ran are still.
    Put16(t + kTrPitchSweep + kSwTicks, 0), Put16(t + kTrPitchSweep + kSwTicks + 2, 0x0001);
    for (u32 sw : {kTrVolumeSweep, kTrPanSweep}) Put16(t + sw + kSwTicks, 0x0100);
    Put16(kSeq + kSqVolumeSweep + kSwTicks, 0), Put16(kSeq + kSqVolumeSweep + kSwTicks + 2, 0x0001);
    for (u32 sw : {kSqPitchSweep, kSqPanSweep}) Put16(kSeq + sw + kSwTicks, 0x0100);
    Put16(Channel(4) + kChRequests, 0);
    callLog.calls.clear();
    Tick();
    EXPECT_EQ(Peek16(t + kTrPitchSweep + kSwTicks), 0u);
    EXPECT_EQ(Peek32(t + kTrPitchSweep), 1u << 16);
    for (u32 sw : {kTrVolumeSweep, kTrPanSweep}) {
        EXPECT_EQ(Peek16(t + sw + kSwTicks), 0x00FFu) << sw;
        EXPECT_EQ(Peek32(t + sw), 8u << 16) << sw;
    }
    EXPECT_EQ(Peek16(Channel(4) + kChRequests), kReqVolume | kReqPan) << "the volume and pan sweeps ran";
    EXPECT_EQ(Peek16(kSeq + kSqVolumeSweep + kSwTicks), 0u);
    EXPECT_EQ(Peek32(kSeq + kSqVolumeSweep), 0x00410000u);
    for (u32 sw : {kSqPitchSweep, kSqPanSweep}) {
        EXPECT_EQ(Peek16(kSeq + sw + kSwTicks), 0x00FFu) << sw;
        EXPECT_EQ(Peek32(kSeq + sw), 0x00310000u) << sw;
    }
    ExpectCallsTo(SndEngBlockSetPitch_routine.address, {{player, 0x31}});
    ExpectCallsTo(SndEngBlockSetPan_routine.address, {{player, 0x31}});
    ExpectCallsTo(SndEngBlockSetVolume_routine.address, {});
}

// The threshold is the pool's numerator over the scaled tempo, unsigned; an
// odd divisor (384 x 121 >> 8 = 181) lets the numerator's low bit count.
TEST_F(SequenceTickTest, TheTempoSweepDividesThePoolNumerator) {
    struct Case {
        u32 tempo, numerator, threshold;
    } cases[] = {{121, 61358, 338}, {121, 61359, 339}, {121, 0x80000000, 0x80000000u / 181}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numerator);
        MakeSequence({{kRest8, 250}});
        Put8(kSeq + kSqTempo, c.tempo);
        Plant32(0x02071918, c.numerator);
        Plant32(kSeq + kSqTempoSweep, 0x01000000), Plant32(kSeq + kSqTempoSweep + kSwTarget, 0x02000000);
        Plant32(kSeq + kSqTempoSweep + kSwStep, 0x00800000), Put16(kSeq + kSqTempoSweep + kSwTicks, 2);
        Put8(kSeq + kSqSweepMask, kSweepTempo);
        Tick();
        EXPECT_EQ(Peek32(kSeq + kSqThreshold), c.threshold);
    }
}

TEST_F(SequenceTickTest, NotesAgeAndThePedalOrATieKeepsSpentOnes) {
    MakeSequence({{kRest8, 250}});
    const u32 t = track0();
    Hold(t, 60, 1);
    Hold(t, 62, 3);
    Hold(t, 64, 1);
    // The last track's note too: the walk reaches every track.
    const u32 last = Track(player, Peek8(player + kPlTrackCount) - 1);
    ASSERT_NE(last, t);
    Hold(last, 70, 1);
    Through(SndTrackReleaseKey_routine.address, &SndTrackReleaseKey);
    callLog.calls.clear();
    const u32 first = Peek32(t + kTrNotes), third = Peek32(Peek32(first + kNoteNext) + kNoteNext);
    const u32 lastNote = Peek32(last + kTrNotes);
    CallChanging(SndPlayerAgeNotes_routine, {kSeq}, Aged());
    // The spent notes released by their own track, in walk order.
    ExpectCallsTo(SndTrackReleaseKey_routine.address, {{t, first}, {t, third}, {last, lastNote}});
    EXPECT_TRUE(Notes(last).empty());
    EXPECT_EQ(Notes(t), (std::vector<Held>{{62, 0, 2}}));
    EXPECT_EQ(FreeNotes(), kNotePool - 1);

    for (u32 flag : {kTrPedal, kTrTie}) {
        SCOPED_TRACE(flag);
        Put8(t + kTrFlags, flag);
        CallChanging(SndPlayerAgeNotes_routine, {kSeq}, Aged());
        CallChanging(SndPlayerAgeNotes_routine, {kSeq}, Aged());
        EXPECT_EQ(Notes(t), (std::vector<Held>{{62, 0, 0}})) << "held at 0";
        Put8(t + kTrFlags, 0);
        CallChanging(SndPlayerAgeNotes_routine, {kSeq}, Aged());
        EXPECT_TRUE(Notes(t).empty());
        EXPECT_EQ(FreeNotes(), kNotePool);
        Hold(t, 62, 2);
    }
    // A length past a halfword is counted down whole: not spent at 0x10000.
    Hold(t, 66, 0x00010001);
    CallChanging(SndPlayerAgeNotes_routine, {kSeq}, Aged());
    EXPECT_EQ(Notes(t), (std::vector<Held>{{66, 0, 0x10000}, {62, 0, 1}})); // the newest first
    EXPECT_EQ(FreeNotes(), kNotePool - 2);
}

} // namespace
} // namespace sequence_tick_test
