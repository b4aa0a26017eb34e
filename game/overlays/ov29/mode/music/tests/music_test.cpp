// The sound wrappers and veneers (the main program's real veneers in front of
// recording doubles at their targets), the track picker over small tables,
// over the mode's real generator, and the music block frame by frame through
// its states.
#include <vector>

#include "game/declarations/hooks.h"
#include "game/tests/fixture/grid_entities.h"
#include "game/overlays/ov29/tests/generator.h"

namespace music_test {
namespace {
using namespace ov29test;
using fentest::At16, fentest::At32, fentest::ChangedBytes, fentest::MemoryWatch;

// "No track" past 0x7FFF, so that a signed read of a track halfword shows.
constexpr u32 kNoTrack = 0xBFF0, kMask2 = 0x7FFF;
constexpr u32 kEntryTable = 0x02250000, kVariantTable = 0x02250200, kSituationTable = 0x02250300;
// Recording doubles where the sound veneers' words lead.
constexpr u32 kPlayTarget = 0x020F0000, kPlayAltTarget = 0x020F0010, kStartTarget = 0x020F0020,
              kStartArgTarget = 0x020F0030, kFadeTarget = 0x020F0040, kStopTarget = 0x020F0050;
constexpr u32 kVeneerTarget = 0x020F0060;
constexpr u32 kBlock = 0x2CAF8;

class MusicTest : public ModeStateTest, public ov29generator::WithGenerator<MusicTest> {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        // No situation of the floor wants a track of its own.
        for (u32 b : {kMsByte791, kMsByte792, kMsByte794, kMsByte7C9}) SetMs8(b, 0);
        Double(HookDivS32_routine.address, &entity_fixture::Divide);
        Plant32(0x02017C74 + 8, kPlayTarget);
        Plant32(0x02017C50 + 8, kPlayAltTarget);
        Plant32(0x02017B58 + 8, kStartTarget);
        Plant32(0x02017B64 + 8, kStartArgTarget);
        Plant32(0x02017B7C + 8, kFadeTarget);
        Plant32(0x02017B70 + 8, kStopTarget);
        for (u32 a : {kPlayTarget, kPlayAltTarget, kStartTarget, kStartArgTarget, kFadeTarget, kStopTarget}) Spy(a);
        UseGenerator();
        Plant32(0x022EAD5C, kEntryTable);
        Plant32(0x022EAD60, 0x3FFF);
        Plant32(0x022EAD64, kVariantTable);
        Plant32(0x022EAE3C, kBlock + 14);
        Plant32(0x022EAEA4, kBlock + 10);
        Plant32(0x022EAEA8, kNoTrack);
        Plant32(0x022EB16C, kNoTrack);
        Plant32(0x022EB170, kSituationTable);
        Plant32(0x022EB174, kMask2);
    }
    u32 State() { return Ms32(kBlock); }
    u32 Pending() { return Ms16(kBlock + 10); }
    u32 Playing() { return Ms16(kBlock + 12); }
    void Step() { Call(MusicUpdateStep_routine, {}); }
    // A field of the music block.
    static constexpr u32 B(u32 offset) { return kModeStateBlock + kBlock + offset; }
    // The music block's field widths: the state and the countdown words, the
    // four halfwords after them.
    static u32 BlockWidth(u32 address) {
        if (address < B(0) || address >= B(16)) return 0;
        return address < B(8) ? 4 : 2;
    }
    // One step whose whole effect is `changes`, each store at its field's
    // width: a state or countdown word stored as a halfword leaves its small
    // value's bytes as they were, so only the store shows it.
    void StepChanging(const std::vector<ChangedBytes>& changes) {
        MemoryWatch watch = WatchMemory();
        Step();
        watch.ExpectChanges(changes);
        watch.ExpectFieldWidths(&BlockWidth);
    }
};

TEST_F(MusicTest, SoundWrappersSkipTheirNoSoundIds) {
    Plant32(0x022EACFC, 0x1234);
    struct Case {
        const fen::Routine* routine;
        u32 id, target, wantR1;
        bool plays;
    };
    const Case cases[] = {
        {&PlaySoundId_routine, 0x3F00, kPlayTarget, 0, false},
        {&PlaySoundId_routine, 0x3EFF, kPlayTarget, 256, true},
        {&PlaySoundId_routine, 0x13F00, kPlayTarget, 256, true},
        {&PlaySoundIdAlt_routine, 0x1234, kPlayAltTarget, 0, false},
        {&PlaySoundIdAlt_routine, 0x3F00, kPlayAltTarget, 0x1234, true},
        {&PlaySoundIdAlt_routine, 0x11234, kPlayAltTarget, 0x1234, true}, // the whole word compared
    };
    for (const Case& c : cases) {
        ForgetCalls();
        CallChanging(*c.routine, {c.id}, {});
        if (c.plays)
            ExpectCallsTo(c.target, {{c.id, c.wantR1}});
        else
            ExpectCallList({});
    }
}

TEST_F(MusicTest, VeneersSetTheirArgumentAndPassTheRestOn) {
    struct Case {
        const fen::Routine* routine;
        u32 pool, r0;
    };
    const Case cases[] = {
        {&FixedArgVeneer1_routine, 0x022EAC88, 1},  {&FixedArgVeneer7A_routine, 0x022EAC98, 7},
        {&FixedArgVeneer0_routine, 0x022EACA8, 0},  {&FixedArgVeneer5_routine, 0x022EACB8, 5},
        {&FixedArgVeneer7B_routine, 0x022EACC8, 7}, {&StoredRoutineVeneer_routine, 0x022EAEF8, 0xAA},
    };
    Spy(kVeneerTarget, fentest::ReturnsValue(0x5150));
    for (const Case& c : cases) {
        ForgetCalls();
        Plant32(c.pool, kVeneerTarget);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.routine, {0xAA, 0xBB, 0xCC, 0xDD}, {0xEE}).r0, 0x5150u);
        watch.ExpectUnchanged();
        ExpectCallsTo(kVeneerTarget, {{c.r0, 0xBB, 0xCC, 0xDD, 0xEE}});
        EXPECT_EQ(CallsTo(kVeneerTarget).at(0).lr, fentest::kTestReturn) << "a jump: the caller's LR";
    }
}

TEST_F(MusicTest, PickerReadsEntryModulo170AndDrawsVariants) {
    Fill(kEntryTable, 340, 0);
    Put16(kEntryTable + 2 * 0, 0x0045);
    Put16(kEntryTable + 2 * 19, 0xC002); // variants: row 2 (the mask drops bit 14)
    Put16(kEntryTable + 2 * 169, 0x7FFF);
    // The variants with bit 15 (a start with its argument): unsigned halfwords.
    for (u32 j = 0; j < 4; j++) Put16(kVariantTable + 2 * 8 + 2 * j, 0x8100 + j);
    struct Case {
        u32 n, variant, want;
        bool draws;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 0x45, false}, {170, 0, 0x45, false}, {340, 0, 0x45, false},
        {169, 0, 0x3FFF, false},            // masked
        {19, 0, 0x8100, true}, {189, 3, 0x8103, true}, {0x2345, 2, 0x8102, true}, // 0x2345 = 53 x 170 + 19
    };
    // clang-format on
    for (const Case& c : cases) {
        ForgetCalls();
        PlantDraws({{4, c.variant}}); // a draw among four variants
        // Nothing stored but the generator's own draw.
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(PickRandomTableEntry_routine, {c.n}).r0, c.want) << c.n;
        watch.ExpectChanges(watch.AsLeftWithin({{ov29generator::kState, ov29generator::kStreams + 0x100}}));
        EXPECT_EQ(DrawsTaken(), c.draws ? 1u : 0u) << c.n;
    }
}

TEST_F(MusicTest, InitAndDefaultTrackAccessors) {
    // Playing 7, its default; nothing pending or requested; the countdown not touched.
    Fill(kModeStateBlock + kBlock, 16, 0xEE);
    CallChanging(MusicStateInit_routine, {7},
                 {At32(B(0), 4), At16(B(8), 0), At16(B(10), kNoTrack), At16(B(12), 7), At16(B(14), 7),
                  At16(kModeStateBlock + kMsHalf796, kNoTrack)});

    // The default as a halfword, the start argument cleared.
    Put16(B(8), 0x55);
    CallChanging(SetTable16Pair_routine, {0x10009}, {At16(B(14), 9), At16(B(8), 0)});

    for (u32 v : {0u, 1u, 0xFFu}) {
        SetMs8(kMsByte792, v);
        EXPECT_EQ(CallChanging(ModeByte792IsZero_routine, {}, {}), v == 0 ? 1u : 0u);
        EXPECT_EQ(CallChanging(ModeByte792Get_routine, {}, {}), v);
    }

    // Before the mode's state exists the frame step does nothing. Where its
    // block would lie over the null pointer (the ITCM's mirror) a track
    // waits to start, were it read.
    Plant32(kModeStatePointerWord, 0);
    Plant32(kBlock, 1);
    Put16(kBlock + 10, 5);
    CallDoingNothing(MusicUpdateStep_routine, {});
}

TEST_F(MusicTest, ChangeOfTrackFadesOutThenStarts) {
    Call(MusicStateInit_routine, {0x107});
    StepChanging({}); // the whole halfword compared: 0x107 is still playing
    EXPECT_TRUE(CallOrder().empty());
    Call(MusicStateInit_routine, {7});
    StepChanging({}); // wanted = playing: nothing changes
    EXPECT_TRUE(CallOrder().empty());
    Call(MusicStateInit_routine, {0x8005});
    StepChanging({}); // a default with bit 15 is the same halfword as the one playing
    EXPECT_TRUE(CallOrder().empty());

    SetMs16(kMsHalf796, 9);
    StepChanging({At32(B(0), 3), At32(B(4), 30), At16(B(10), 9)}); // 4 -> 2 -> 3
    ExpectCallList({{kFadeTarget, {30}}});
    for (u32 frame = 1; frame < 30; frame++) {
        SCOPED_TRACE(frame);
        SetMs16(kMsHalf796, frame == 10 ? 11 : 9); // a new wish during the fade is ignored
        StepChanging({At32(B(4), 30 - frame)});
    }
    ForgetCalls();
    StepChanging({At32(B(4), 0), At32(B(0), 1)}); // the countdown ends: start next frame
    EXPECT_TRUE(CallOrder().empty());
    StepChanging({At32(B(0), 4), At16(B(10), kNoTrack), At16(B(12), 9)});
    ExpectCallList({{kStartTarget, {9}}});
}

TEST_F(MusicTest, WantedTrackBySituation) {
    // First match wins: request, situation index, +0x791, +0x794, +0x7C9, default.
    Fill(kEntryTable, 340, 0);
    Put16(kEntryTable + 2 * 19, 0x0021);
    Plant32(kSituationTable + 4 * 2, 0x12345); // cut to 0x2345: entry 19
    // Situation 0x85, an unsigned byte: its own word, entry 21.
    Put16(kEntryTable + 2 * 21, 0x0022);
    Plant32(kSituationTable + 4 * 0x85, 21);
    struct Case {
        u32 request, situation, b791, b794, b7C9, want;
    };
    // clang-format off
    const Case cases[] = {
        {5,        2, 0x81, 0x81, 0x81, 5},
        {kNoTrack, 2, 0x81, 0x81, 0x81, 0x21},
        {kNoTrack, 0x85, 0x81, 0x81, 0x81, 0x22},
        {kNoTrack, 0, 0x81, 0x81, 0x81, 13},
        {kNoTrack, 0, 0,    0x81, 0x81, 11},
        {kNoTrack, 0, 0,    0,    0x81, 12},
        {kNoTrack, 0, 0, 0, 0, 40},
    };
    // clang-format on
    for (const Case& c : cases) {
        Call(MusicStateInit_routine, {40});
        Plant32(kModeStateBlock + kBlock, 0); // idle: a wanted track starts at once
        SetMs16(kMsHalf796, c.request);
        SetMs8(kMsByte792, c.situation);
        SetMs8(kMsByte791, c.b791);
        SetMs8(kMsByte794, c.b794);
        SetMs8(kMsByte7C9, c.b7C9);
        SCOPED_TRACE(c.want);
        ForgetCalls();
        StepChanging({At32(B(0), 4), At16(B(10), kNoTrack), At16(B(12), c.want)});
        ExpectCallList({{kStartTarget, {c.want}}});
    }
}

TEST_F(MusicTest, FadeToSilenceAndQueueingDuringIt) {
    // The default track is the no-track id: playing fades out and stops.
    Call(MusicStateInit_routine, {7});
    Call(SetTable16Pair_routine, {kNoTrack});
    // A start argument beside the pending halfword: a word read of the
    // pending track (its address is not word-aligned) takes it in.
    Put16(B(8), 0x8033);
    StepChanging({At32(B(0), 3), At32(B(4), 30), At16(B(10), kNoTrack)});
    for (int frame = 1; frame < 30; frame++) Step();
    ForgetCalls();
    StepChanging({At32(B(4), 0), At32(B(0), 0)});
    ExpectCallList({{kStopTarget, {}}});
    ForgetCalls();
    StepChanging({}); // idle with nothing wanted
    EXPECT_TRUE(CallOrder().empty());

    // During a fade towards silence a wanted track is queued and starts in
    // the same step; a track with bit 15 starts through the other entry.
    Call(MusicStateInit_routine, {7});
    Call(SetTable16Pair_routine, {kNoTrack});
    Step();
    Step();
    ForgetCalls();
    Put16(B(8), 0x8033); // the start argument past 0x7FFF: an unsigned halfword
    SetMs16(kMsHalf796, 0x8005);
    StepChanging({At32(B(0), 4), At16(B(10), kNoTrack), At16(B(12), 0x8005)});
    ExpectCallList({{kStartArgTarget, {5, 0x8033, 256}}});

    // A state above 4 does nothing; a start with nothing pending goes idle.
    SetMs16(kMsHalf796, kNoTrack);
    for (u32 state : {7u, 0x10004u, 0x10001u}) { // the whole word is the state
        SCOPED_TRACE(state);
        Plant32(B(0), state);
        ForgetCalls();
        StepChanging({});
        EXPECT_TRUE(CallOrder().empty());
    }
    // Above 4 with its high halfword set, a wanted track still queues: the
    // whole state word is replaced, the start runs in the same step.
    Plant32(B(0), 0x10007);
    SetMs16(kMsHalf796, 0x23);
    ForgetCalls();
    StepChanging({At32(B(0), 4), At16(B(10), kNoTrack), At16(B(12), 0x23)});
    ExpectCallList({{kStartTarget, {0x23}}});
    SetMs16(kMsHalf796, kNoTrack);
    ForgetCalls();
    Plant32(B(0), 1);
    SetMs16(kBlock + 10, kNoTrack);
    StepChanging({At32(B(0), 0), At16(B(10), kNoTrack)});
    EXPECT_TRUE(CallOrder().empty());

    // The fade countdown is a whole signed word: one past a halfword or below
    // zero is still running, and counts down as a word.
    const struct {
        u32 countdown, next;
    } fades[] = {{0x10000, 0xFFFF}, {0x10001, 0x10000}, {0xFFFFFFFF, 0xFFFFFFFE}, {0x80000000, 0x7FFFFFFF}};
    for (const auto& c : fades) {
        SCOPED_TRACE(c.countdown);
        Plant32(B(0), 3);
        Plant32(B(4), c.countdown);
        ForgetCalls();
        StepChanging({At32(B(4), c.next)});
        EXPECT_TRUE(CallOrder().empty());
    }
}

} // namespace
} // namespace music_test
