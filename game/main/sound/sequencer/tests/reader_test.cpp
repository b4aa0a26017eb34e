// The byte-code reader on short assembled sequences: note decoding (key,
// octave, length bytes, gate), rests and the timing of waits, repeat blocks
// and their octave, loops, mute, tie and waiting for silence; and the reader
// staying within its four repeat frames on data that opens or closes too many.
#include <random>

#include "game/main/sound/sequencer/tests/sequence_fixture.h"

namespace reader_test {
namespace {
using namespace soundtest;

class ReaderTest : public SequenceTest {
protected:
    u32 track0() { return Track(player, 0); }
};

TEST_F(ReaderTest, NotesDecodeKeyOctaveLengthAndGate) {
    struct Case {
        const char* what;
        u32 octave, gate, lastLength;
        std::vector<u8> note;
        u32 key;
        s32 octaveAfter;
        u32 length, sounding;
    } cases[] = {
        {"no length bytes: the last length", 4, 127, 30, {100, 0x24}, 52, 4, 30, 30},
        {"two octaves down from 0", 0, 127, 9, {90, 0x40, 0x30}, 232, -2, 0x30, 0x30},
        {"one up, length most significant first", 4, 127, 9, {80, 0xB7, 0x01, 0x00}, 67, 5, 256, 256},
        {"gate 64 of 127", 3, 64, 9, {70, 0x65, 0x0A}, 41, 3, 10, 10 * 64 / 127},
        {"three length bytes", 4, 127, 9, {60, 0xE0, 0x01, 0x02, 0x03}, 48, 4, 0x010203, 0x010203},
        {"a last length past a halfword, kept whole", 4, 127, 0x00012345, {100, 0x24}, 52, 4, 0x12345, 0x12345},
        {"a gate past 0x7F, unsigned", 3, 0xC0, 9, {70, 0x65, 0x0A}, 41, 3, 10, 10 * 0xC0 / 127},
        {"the longest length by a gate past 0x7F: a product past the sign bit, unsigned",
         4,
         0xC0,
         9,
         {60, 0xE0, 0xFF, 0xFF, 0xFF},
         48,
         4,
         0xFFFFFF,
         0xFFFFFFu * 0xC0 / 127},
    };
    // The voices start from the note the pool gave, recorded.
    Through(SndNoteStartVoices_routine.address, &SndNoteStartVoices);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> code = c.note;
        code.push_back(kEnd);
        starts.clear();
        MakeSequence({code});
        Put8(SeqTrack(0) + kStOctave, c.octave), Put8(SeqTrack(0) + kStGate, c.gate);
        Plant32(SeqTrack(0) + kStLastLength, c.lastLength);
        Put8(SeqTrack(0) + kStMute + 1, 0xA5); // beside the mute byte: not part of it
        Plant32(track0() + kTrPitchSweep, 0x12340000);
        callLog.calls.clear();
        const u32 note = Peek32(kBlock + kBlkFreeNotes); // the pool's free head takes the note
        Step();
        ASSERT_FALSE(Notes(track0()).empty());
        ExpectCallsTo(SndNoteStartVoices_routine.address, {{track0(), note}});
        EXPECT_EQ(Notes(track0()).front(), (Held{c.key, c.note[0], static_cast<s32>(c.sounding)}));
        EXPECT_EQ(static_cast<s8>(Peek8(SeqTrack(0) + kStOctave)), c.octaveAfter);
        EXPECT_EQ(Peek32(SeqTrack(0) + kStLastLength), c.length);
        EXPECT_EQ(Peek8(SeqTrack(0) + kStLastKey), c.key);
        EXPECT_EQ(Peek32(track0() + kTrPitchSweep), 0u) << "a new note starts the pitch sweep afresh";
        EXPECT_EQ(Offset(), code.size());
        Call(SndPlayerReleaseNotes_routine, {player});
    }
}

TEST_F(ReaderTest, NotesTakeNoTimeAndARestWaitsItsSteps) {
    // Two notes and a rest of 3, then a third note and the end.
    MakeSequence({{100, 0x60, 5, 101, 0x62, 5, kRest8, 3, 102, 0x64, 5, kEnd}});
    struct After {
        size_t notes;
        s32 wait;
        u32 running;
    } steps[] = {{2, 2, 1}, {2, 1, 1}, {2, 0, 1}, {3, -1, 0}};
    for (const After& a : steps) {
        Step();
        EXPECT_EQ(Notes(track0()).size(), a.notes);
        EXPECT_EQ(Wait(), a.wait);
        EXPECT_EQ(Peek8(SeqTrack(0) + kStRunning), a.running);
    }
    EXPECT_EQ(Notes(track0()), (std::vector<Held>{{52, 102, 5}, {50, 101, 5}, {48, 100, 5}}));
}

TEST_F(ReaderTest, RestsSetTheWaitAndTheLastRest) {
    // The last rest planted wider than 16 bits: a 24-bit rest can leave one.
    constexpr u32 kLast = 0x030207;
    struct Case {
        std::vector<u8> code;
        u32 rest;
    } cases[] = {
        {{0x83}, 8},                                                    // the rest table's fourth byte
        {{kRest8, 200}, 200},                                           //
        {{kRest16, 0x01, 0x82}, 0x8201},                                // least significant first
        {{kRest24, 0x01, 0x02, 0x83}, 0x830201},                        //
        {{kRestAgain}, kLast},                                          // the last rest
        {{kRestAdjust, 0xFE}, kLast - 2},                               // the last rest - 2
        {{kSkip1, 9, kSkip2, 9, 9, kSkip2B, 0x85, 0x85, kRest8, 4}, 4}, // operands skipped
    };
    for (const Case& c : cases) {
        starts.clear();
        MakeSequence({c.code});
        Plant32(SeqTrack(0) + kStLastRest, kLast);
        SCOPED_TRACE(c.rest);
        MemoryWatch watch = WatchMemory();
        Step();
        // The rest read: the position past it, the wait and the last rest, nothing else.
        watch.ExpectChanges({At32(SeqTrack(0) + kStPosition, starts[0] + static_cast<u32>(c.code.size())),
                             At32(SeqTrack(0) + kStWait, c.rest - 1), At32(SeqTrack(0) + kStLastRest, c.rest)});
    }
}

TEST_F(ReaderTest, RepeatBlocksRestoreTheOctaveAndBreakOnTheirLastPass) {
    // Each pass: octave + 1 and key 0 of that octave, so without the restored
    // octave the passes would climb.
    MakeSequence({{kRepeatStart, 2, kOctaveAdd, 1, 100, 0x20, kRest8, 1, kRepeatEnd, kEnd}});
    Step();
    EXPECT_EQ(Peek8(SeqTrack(0) + kStLastKey), 60u);
    Step();
    EXPECT_EQ(Peek8(SeqTrack(0) + kStLastKey), 60u) << "the second pass starts at octave 4 again";
    EXPECT_EQ(Notes(track0()).size(), 1u) << "the same key again releases the held note";
    Step();
    EXPECT_EQ(Peek8(SeqTrack(0) + kStRunning), 0u);
    EXPECT_EQ(Peek8(SeqTrack(0) + kStDepth), 0u);

    // Three passes of 48 then 50, the last leaving after 48 for 55.
    starts.clear();
    MakeSequence(
        {{kRepeatStart, 3, 100, 0x20, kRest8, 1, kRepeatBreak, 100, 0x22, kRest8, 1, kRepeatEnd, 100, 0x27, kEnd}});
    std::vector<u32> keys;
    while (Peek8(SeqTrack(0) + kStRunning) == 1 && keys.size() < 20) {
        Step();
        keys.push_back(Peek8(SeqTrack(0) + kStLastKey));
    }
    EXPECT_EQ(keys, (std::vector<u32>{48, 50, 48, 50, 48, 55}));
}

TEST_F(ReaderTest, ACountOfZeroRunsTheBlock256Times) {
    MakeSequence({{kRepeatStart, 0, 100, 0x20, kRest8, 1, kRepeatEnd, kEnd}});
    u32 steps = 0;
    while (Peek8(SeqTrack(0) + kStRunning) == 1 && steps < 1000) Step(), steps++;
    EXPECT_EQ(steps, 257u) << "256 passes of one step, the end in the next";
}

TEST_F(ReaderTest, RepeatCommandsStayWithinTheFourFrames) {
    // A fifth block is not opened: the word after the frames (the track) keeps.
    MakeSequence({{kRepeatStart, 2, kRepeatStart, 2, kRepeatStart, 2, kRepeatStart, 2, kRepeatStart, 2, kEnd}});
    MemoryWatch watch = WatchMemory();
    Step();
    // Four frames (start, no end yet, passes, octave), the depth, and the end of the
    // reader (its wait run out to -1); nothing past the frames.
    const u32 st = SeqTrack(0);
    std::vector<ChangedBytes> rows = {At8(st + kStDepth, 4), At32(st + kStPosition, starts[0] + 11),
                                      At8(st + kStRunning, 0), At32(st + kStWait, 0xFFFFFFFF)};
    for (u32 k = 0; k < kRepeatFrames; k++) {
        const u32 frame = st + kStRepeats + k * kRepeatFrameBytes;
        rows.insert(rows.end(), {At32(frame + kRfStart, starts[0] + 2 * k + 2), At32(frame + kRfEnd, 0),
                                 At8(frame + kRfPasses, 2), At8(frame + kRfOctave, 4)});
    }
    watch.ExpectChanges(rows);

    // An end with no block open, and a break in a block of one pass (no end
    // recorded yet): neither jumps; the block's end closes it.
    starts.clear();
    MakeSequence({{kRepeatEnd, kRepeatStart, 1, kRepeatBreak, 100, 0x20, kRepeatEnd, kEnd}});
    Step();
    EXPECT_EQ(Peek8(SeqTrack(0) + kStRunning), 0u);
    EXPECT_EQ(Offset(), 8u);
    EXPECT_EQ(Peek8(SeqTrack(0) + kStDepth), 0u);
    EXPECT_EQ(Notes(track0()).size(), 1u);

    // The fourth frame repeats like the others: its block of two passes plays its note twice.
    starts.clear();
    MakeSequence({{kRepeatStart, 1, kRepeatStart, 1, kRepeatStart, 1, kRepeatStart, 2, 100, 0x20, kRest8, 1,
                   kRepeatEnd, kRepeatEnd, kRepeatEnd, kRepeatEnd, 100, 0x27, kEnd}});
    std::vector<u32> keys;
    while (Peek8(SeqTrack(0) + kStRunning) == 1 && keys.size() < 10) {
        Step();
        keys.push_back(Peek8(SeqTrack(0) + kStLastKey));
    }
    EXPECT_EQ(keys, (std::vector<u32>{48, 48, 55}));
}

TEST_F(ReaderTest, LoopBackJumpsToTheLoopPointOrEndsTheTrack) {
    MakeSequence({{100, 0x20, kLoopPoint, 100, 0x22, kRest8, 1, kLoopBack}});
    Put16(SeqTrack(0) + kStLoops, 0x1FF); // a count carried past a byte: counted on as a halfword
    Step();
    Step();
    Step();
    EXPECT_EQ(Peek16(SeqTrack(0) + kStLoops), 0x201u);
    EXPECT_EQ(Peek8(kSeq + kSqLooped), 1u);
    EXPECT_EQ(Offset(), 7u) << "after the rest that follows the loop point";
    EXPECT_EQ(Peek8(SeqTrack(0) + kStLastKey), 50u);

    // No loop point: the reader stops on the command, its channels released.
    starts.clear();
    MakeSequence({{100, 0x20, kLoopBack}});
    Plant32(track0() + kTrChannels, Channel(3)), Plant32(Channel(3) + kChNext, 0);
    Plant32(Channel(3) + kChTrack, track0());
    Step();
    EXPECT_EQ(Peek8(SeqTrack(0) + kStRunning), 0u);
    EXPECT_EQ(Offset(), 2u);
    EXPECT_EQ(Peek32(track0() + kTrChannels), 0u);
    EXPECT_EQ(Peek32(Channel(3) + kChTrack), 0u);
    EXPECT_EQ(Peek8(kSeq + kSqLooped), 0u);
}

TEST_F(ReaderTest, AMutedReaderKeepsTimeAndLastKeyButPlaysNothing) {
    MakeSequence({{100, 0x64, 3, kRest8, 2, kEnd}});
    Put8(SeqTrack(0) + kStMute, 1);
    const u32 flags = Peek8(track0() + kTrFlags);
    MemoryWatch watch = WatchMemory();
    Step();
    // No note anywhere: the reader's own fields, and the track's flags written back
    // with no tie.
    const u32 st = SeqTrack(0);
    watch.ExpectChanges({At8(st + kStLastKey, 52), At32(st + kStLastLength, 3), At32(st + kStLastRest, 2),
                         At32(st + kStWait, 1), At32(st + kStPosition, starts[0] + 5), At8(st + kStOctave, 4),
                         At8(track0() + kTrFlags, flags & ~kTrTie)});
    EXPECT_TRUE(Notes(track0()).empty());
}

TEST_F(ReaderTest, ATiedNoteMovesTheSoundingOneAndKeepsThePitchSweep) {
    MakeSequence({{100, 0x60, 9, kTie, 100, 0x67, 9, kEnd}});
    Plant32(track0() + kTrPitchSweep, 0x00050000);
    Step();
    // The first note cleared the sweep; the tied one moved it to key 55.
    ASSERT_EQ(Notes(track0()).size(), 1u);
    EXPECT_EQ(std::get<0>(Notes(track0()).front()), 55u);
    EXPECT_EQ(Peek8(track0() + kTrFlags) & kTrTie, 0u) << "the tie holds for one note";

    starts.clear();
    Call(SndPlayerReleaseNotes_routine, {player});
    MakeSequence({{kTie, 100, 0x60, 9, kEnd}});
    Plant32(track0() + kTrPitchSweep, 0x00050000);
    Step();
    EXPECT_EQ(Peek32(track0() + kTrPitchSweep), 0x00050000u) << "a tied note leaves the sweep";
}

TEST_F(ReaderTest, WaitSilentAsksAgainWhileAChannelSounds) {
    Plant32(track0() + kTrChannels, Channel(2)), Plant32(Channel(2) + kChNext, 0);
    Put8(Channel(2) + kChAlloc, 1);
    // The step count is an unsigned byte.
    MakeSequence({{kWaitSilent, 0x90, kEnd}});
    Step();
    EXPECT_EQ(Wait(), 0x8F);
    starts.clear();
    MakeSequence({{kWaitSilent, 3, 100, 0x20, kEnd}});
    Step();
    EXPECT_EQ(Offset(), 0u) << "back on the command";
    EXPECT_EQ(Wait(), 2);
    Put8(Channel(2) + kChAlloc, 0);
    Step(), Step();
    EXPECT_TRUE(Notes(track0()).empty());
    Step();
    EXPECT_EQ(Notes(track0()).size(), 1u);
    EXPECT_EQ(Peek8(SeqTrack(0) + kStRunning), 0u);

    // A wait past a halfword counts down whole, without a byte-code read.
    starts.clear();
    MakeSequence({{kWaitSilent, 3, kEnd}});
    Plant32(SeqTrack(0) + kStWait, 0x10000);
    MemoryWatch watch = WatchMemory();
    Step();
    watch.ExpectChanges({At32(SeqTrack(0) + kStWait, 0xFFFF), watch.Kept(SeqTrack(0) + kStPosition, 4)});
}

// A host reader of notes, rests, octave, gate and repeat blocks, written from
// the byte-code's description, to run beside the engine's.
struct HostReader {
    std::vector<u8> code;
    size_t pos = 0;
    s8 octave = 4;
    u32 gate = 127, lastLength = 0, lastRest = 0, lastKey = 0, depth = 0;
    s32 wait = 0;
    bool running = true;
    struct Frame {
        size_t start, end;
        u32 passes;
        s8 octave;
    } frames[4]{};
    std::vector<std::tuple<u32, u32, s32>> held; // newest first

    void Step() {
        if (wait == 0) {
            do Execute();
            while (running && wait == 0);
        }
        wait--;
    }
    void Execute() {
        const u8 b = code[pos++];
        if (b < 0x80) {
            const u8 n = code[pos++];
            octave = static_cast<s8>(octave + ((n >> 4) & 3) - 2);
            const u32 key = static_cast<u32>(12 * octave + (n & 15)) & 0xFF;
            if (n >> 6) {
                lastLength = 0;
                for (u32 i = 0; i < n >> 6u; i++) lastLength = lastLength << 8 | code[pos++];
            }
            const s32 sounding = static_cast<s32>(lastLength * gate / 127);
            for (auto it = held.begin(); it != held.end(); ++it)
                if (std::get<0>(*it) == key) {
                    held.erase(it);
                    break;
                }
            held.insert(held.begin(), {key, b, sounding});
            lastKey = key;
        } else if (b < 0x90) {
            wait = static_cast<s32>(lastRest = 1u << ((b - 0x80) % 8));
        } else if (b == kEnd) {
            running = false;
        } else if (b == kRest8) {
            wait = static_cast<s32>(lastRest = code[pos++]);
        } else if (b == kOctave) {
            octave = static_cast<s8>(code[pos++]);
        } else if (b == kOctaveAdd) {
            octave = static_cast<s8>(octave + static_cast<s8>(code[pos++]));
        } else if (b == kGate) {
            gate = code[pos++];
        } else if (b == kRepeatStart) {
            frames[depth++] = {pos + 1, 0, code[pos], octave};
            pos++;
        } else if (b == kRepeatEnd) {
            Frame& fr = frames[depth - 1];
            if (fr.passes == 1) {
                depth--;
            } else {
                fr.end = pos, fr.passes--, octave = fr.octave, pos = fr.start;
            }
        }
    }
};

// A random well-formed sequence: notes of 0 to 2 length bytes, rests, octave
// and gate changes, repeat blocks two deep, then the end.
std::vector<u8> RandomSequence(std::mt19937& rng, int depth = 0) {
    auto pick = [&](u32 lo, u32 hi) { return std::uniform_int_distribution<u32>(lo, hi)(rng); };
    std::vector<u8> out;
    const u32 items = pick(3, 8);
    for (u32 i = 0; i < items; i++) {
        switch (pick(0, depth < 2 ? 6 : 5)) {
        case 0:
        case 1:
        case 2: {
            const u32 lengthBytes = pick(0, 2);
            out.push_back(static_cast<u8>(pick(1, 127)));
            out.push_back(static_cast<u8>(lengthBytes << 6 | pick(0, 3) << 4 | pick(0, 15)));
            for (u32 k = 0; k < lengthBytes; k++) out.push_back(static_cast<u8>(pick(0, 255)));
            break;
        }
        case 3:
            if (pick(0, 1))
                out.push_back(static_cast<u8>(0x80 + pick(0, 15)));
            else
                out.insert(out.end(), {kRest8, static_cast<u8>(pick(1, 5))});
            break;
        case 4:
            if (pick(0, 1))
                out.insert(out.end(), {kOctave, static_cast<u8>(pick(1, 7))});
            else
                out.insert(out.end(), {kOctaveAdd, static_cast<u8>(static_cast<s8>(pick(0, 2)) - 1)});
            break;
        case 5: out.insert(out.end(), {kGate, static_cast<u8>(pick(1, 127))}); break;
        case 6: {
            out.insert(out.end(), {kRepeatStart, static_cast<u8>(pick(1, 3))});
            const std::vector<u8> body = RandomSequence(rng, depth + 1);
            out.insert(out.end(), body.begin(), body.end() - 1); // without its end
            out.push_back(kRepeatEnd);
            break;
        }
        }
    }
    out.push_back(kEnd);
    return out;
}

TEST_F(ReaderTest, RandomSequencesMatchAHostReaderStepByStep) {
    for (u32 seed = 1; seed <= 40; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        HostReader host;
        host.code = RandomSequence(rng);
        starts.clear();
        Call(SndPlayerReleaseNotes_routine, {player});
        MakeSequence({host.code});
        for (u32 step = 0; step < 4000 && host.running; step++) {
            host.Step();
            Step();
            ASSERT_EQ(Offset(), host.pos) << "step " << step;
            ASSERT_EQ(Wait(), host.wait) << "step " << step;
            ASSERT_EQ(Peek8(SeqTrack(0) + kStRunning), host.running ? 1u : 0u) << "step " << step;
            ASSERT_EQ(static_cast<s8>(Peek8(SeqTrack(0) + kStOctave)), host.octave) << "step " << step;
            ASSERT_EQ(Peek8(SeqTrack(0) + kStLastKey), host.lastKey) << "step " << step;
            ASSERT_EQ(Notes(track0()), host.held) << "step " << step;
        }
        EXPECT_FALSE(host.running) << "the sequence ends";
    }
}

} // namespace
} // namespace reader_test
