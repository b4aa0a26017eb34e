// The byte-code commands called as the reader calls them (position after the
// command byte, sequence, reader, track): the operands each one consumes and
// what it changes, against hand-worked values; volume and pan clamps, sweep
// set-up, transpose wrap, the pedal, banks, the envelope override, the
// modulator descriptions and their parameter sub-commands, tempo, fade and
// markers.
#include <optional>

#include "game/main/sound/sequencer/tests/sequence_fixture.h"

namespace commands_test {
namespace {
using namespace soundtest;

constexpr u32 kOps = kEngineData + 0x6000, kBankAt = kEngineData + 0x1000, kEvent = kEngineData;

class CommandsTest : public SequenceTest {
protected:
    void SetUp() override {
        SequenceTest::SetUp();
        MakeSequence({{kEnd}});
        track = Track(player, 0);
        Put8(track + kTrVolume, 100);
        Plant32(track + kTrChannels, Channel(1)), Plant32(Channel(1) + kChNext, Channel(6));
        Plant32(Channel(6) + kChNext, 0);
    }
    // Runs a command on `ops` under a fresh memory watch; gives the operand
    // bytes it consumed.
    u32 Cmd(const fen::Routine& routine, const std::vector<u8>& ops) {
        ClearRequests();
        PlantBytes(kOps, ops);
        watch.reset();
        watch.emplace(*nds);
        return Call(routine, {kOps, kSeq, SeqTrack(0), track}).r0 - kOps;
    }
    // The last command's whole effect: these bytes and no other.
    // The guard halfword a command's lock may store is put back as it was.
    void Effect(std::vector<ChangedBytes> rows) {
        rows.push_back(watch->Kept(kGuard, 2));
        watch->ExpectChanges(rows);
    }
    // Both channels of the track told `bits`, beside the note-on bits already pending.
    static std::vector<ChangedBytes> Told(u32 bits) {
        return {At16(Channel(1) + kChRequests, kPending1 | bits), At16(Channel(6) + kChRequests, kPending6 | bits)};
    }
    static std::vector<ChangedBytes> Join(std::initializer_list<std::vector<ChangedBytes>> parts) {
        std::vector<ChangedBytes> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    std::optional<MemoryWatch> watch;
    // Note-on bits above the low byte: a narrower read or store of the requests drops them.
    static constexpr u32 kPending1 = 0x0100, kPending6 = 0x0800;
    void ClearRequests() { Put16(Channel(1) + kChRequests, kPending1), Put16(Channel(6) + kChRequests, kPending6); }
    s32 S16(u32 at) { return static_cast<s16>(Peek16(at)); }
    s32 Sweep(u32 at) { return static_cast<s32>(Peek32(at)); }
    u32 track = 0;
};

TEST_F(CommandsTest, VolumeAndPanSetClampOrSweep) {
    struct Case {
        const char* what;
        const fen::Routine& routine;
        std::vector<u8> ops;
        u32 sweep;    // kTrVolumeSweep or kTrPanSweep
        s32 before;   // current, whole units
        s32 current;  // after, whole units
        u32 ticks;    // ticks left after
        s32 output;   // expected output halfword; INT32_MIN: unchanged
        u32 requests; //
    };
    constexpr s32 kSame = INT32_MIN;
    // Volume output: 100 (track) x v x 100 (player) / 16129, toward zero.
    const Case cases[] = {
        {"volume", SndCmdVolume_routine, {80}, kTrVolumeSweep, 10, 80, 0, 100 * 80 * 100 / 16129, kReqVolume},
        {"volume up to 127", SndCmdVolumeAdd_routine, {20}, kTrVolumeSweep, 120, 127, 0, 78, kReqVolume},
        {"volume down to 0", SndCmdVolumeAdd_routine, {0xEC}, kTrVolumeSweep, 5, 0, 0, 0, kReqVolume},
        // A signed volume and a current below zero (a negative default volume).
        {"volume -16", SndCmdVolume_routine, {0xF0}, kTrVolumeSweep, 10, -16, 0, 100 * -16 * 100 / 16129, kReqVolume},
        {"volume from -20 up 3 is 0", SndCmdVolumeAdd_routine, {3}, kTrVolumeSweep, -20, 0, 0, 0, kReqVolume},
        {"volume sweep now", SndCmdVolumeSweep_routine, {0, 0, 90}, kTrVolumeSweep, 50, 90, 0, kSame, 0},
        {"volume sweep", SndCmdVolumeSweep_routine, {4, 0, 90}, kTrVolumeSweep, 50, 50, 4, kSame, 0},
        {"volume sweep: the target a signed byte",
         SndCmdVolumeSweep_routine,
         {4, 0, 0xA0},
         kTrVolumeSweep,
         50,
         50,
         4,
         kSame,
         0},
        {"pan 200 is 127", SndCmdPan_routine, {200}, kTrPanSweep, 64, 127, 0, 127, kReqPan},
        {"pan up to 127", SndCmdPanAdd_routine, {100}, kTrPanSweep, 64, 127, 0, 127, kReqPan},
        {"pan down to 0", SndCmdPanAdd_routine, {0x9C}, kTrPanSweep, 64, 0, 0, 0, kReqPan},
        {"pan from -30 up 10 is 0", SndCmdPanAdd_routine, {10}, kTrPanSweep, -30, 0, 0, 0, kReqPan},
        {"pan sweep", SndCmdPanSweep_routine, {8, 0, 0x10}, kTrPanSweep, 64, 64, 8, kSame, 0},
        {"pan sweep: the target a signed byte",
         SndCmdPanSweep_routine,
         {8, 0, 0xF0},
         kTrPanSweep,
         64,
         64,
         8,
         kSame,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 out = c.sweep == kTrVolumeSweep ? kTrVolumeOut : kTrPanOut, sw = track + c.sweep;
        // A distinct sweep: a field left as it was, or stored at its neighbour, shows.
        PlantDistinct(sw, 14, c.ops[0]);
        Plant32(sw + kSwCurrent, static_cast<u32>(c.before) << 16);
        Put16(track + out, 0x5555);
        EXPECT_EQ(Cmd(c.routine, c.ops), c.ops.size());
        const s32 target = (c.ticks != 0 ? static_cast<fen::s8>(c.ops[2]) : c.current) << 16;
        std::vector<ChangedBytes> rows = {At32(sw + kSwTarget, static_cast<u32>(target)),
                                          At16(sw + kSwTicks, c.ticks)};
        if (c.ticks == 0)
            rows.push_back(At32(sw + kSwCurrent, static_cast<u32>(c.current) << 16));
        else
            rows.push_back(
                At32(sw + kSwStep, static_cast<u32>((target - (c.before << 16)) / static_cast<s32>(c.ticks))));
        if (c.output != kSame) rows.push_back(At16(track + out, static_cast<u32>(c.output)));
        if (c.requests != 0) rows = Join({rows, Told(c.requests)});
        Effect(rows);
    }
    Plant32(track + kTrVolumeSweep, 127u << 16);
    EXPECT_EQ(Cmd(SndCmdTrackVolume_routine, {64}), 1u);
    Effect(
        Join({{At8(track + kTrVolume, 64), At16(track + kTrVolumeOut, 64 * 127 * 100 / 16129)}, Told(kReqVolume)}));
    EXPECT_EQ(Peek16(kGuard), kGuardIdle);
}

TEST_F(CommandsTest, TransposeTuneAndPitchSweepMoveThePitchOutput) {
    Put16(player + kPlPitch, 3);
    struct Case {
        const char* what;
        const fen::Routine& routine;
        std::vector<u8> ops;
        u32 transposeBefore, transposeAfter;
    } cases[] = {
        {"transpose -1", SndCmdTranspose_routine, {0xFF}, 0x0100, 0xFF00},
        {"transpose add wraps", SndCmdTransposeAdd_routine, {1}, 0x7F40, 0x8040},
        {"tune -3 quarter steps", SndCmdTuneAdd_routine, {0xFD}, 0x0100, 0x00F4},
        {"pitch add", SndCmdPitchAdd_routine, {0x34, 0x12}, 0xF000, 0x0234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put16(track + kTrTranspose, c.transposeBefore);
        Put16(track + kTrPitchOut, 0x5555);
        EXPECT_EQ(Cmd(c.routine, c.ops), c.ops.size());
        // The pitch output: sweep 0 + player 3 + the transpose.
        Effect(Join({{At16(track + kTrTranspose, c.transposeAfter),
                      At16(track + kTrPitchOut, (c.transposeAfter + 3) & 0xFFFF)},
                     Told(kReqTimer)}));
    }

    // Two semitones over 16 steps: untied from 0, tied from where it is.
    Put16(track + kTrTranspose, 0);
    for (bool tied : {false, true}) {
        SCOPED_TRACE(tied);
        Put8(track + kTrFlags, tied ? kTrTie : 0);
        PlantDistinct(track + kTrPitchSweep, 14, tied);
        Plant32(track + kTrPitchSweep, 7u << 16);
        Put16(track + kTrPitchOut, 0x5555);
        EXPECT_EQ(Cmd(SndCmdPitchSweep_routine, {0x10, 0x00, 0x02}), 3u);
        const u32 from = tied ? 7 : 0, sw = track + kTrPitchSweep;
        Effect(Join(
            {{At32(sw + kSwCurrent, from << 16), At32(sw + kSwTarget, (512 + from) << 16),
              At32(sw + kSwStep, (512 << 16) / 16), At16(sw + kSwTicks, 16), At16(track + kTrPitchOut, from + 3)},
             Told(kReqTimer)}));
    }
    // Down one semitone: a negative step.
    Put8(track + kTrFlags, 0);
    Cmd(SndCmdPitchSweep_routine, {0x03, 0x00, 0xFF});
    EXPECT_EQ(Sweep(track + kTrPitchSweep + kSwTarget), -256 << 16);
    EXPECT_EQ(Sweep(track + kTrPitchSweep + kSwStep), (-256 << 16) / 3);
}

TEST_F(CommandsTest, TrackSettingsTakeTheirOperandsInTheirOwnByteOrder) {
    struct Case {
        const char* what;
        const fen::Routine& routine;
        std::vector<u8> ops;
        u32 offset, width, value;
    } cases[] = {
        {"random key in either order", SndCmdRandomKey_routine, {70, 60}, kTrKeyLow, 2, 70 << 8 | 60},
        // Keys past 0x7F order as bytes, not as signed values.
        {"random key past 0x7F, lower first", SndCmdRandomKey_routine, {0x85, 0x90}, kTrKeyLow, 2, 0x9085},
        {"random key past 0x7F, upper first", SndCmdRandomKey_routine, {0x90, 0x85}, kTrKeyLow, 2, 0x9085},
        {"random key either side of 0x80, lower first", SndCmdRandomKey_routine, {0x10, 0x90}, kTrKeyLow, 2, 0x9010},
        {"random key either side of 0x80, upper first", SndCmdRandomKey_routine, {0x90, 0x10}, kTrKeyLow, 2, 0x9010},
        {"random detune", SndCmdRandomDetune_routine, {0x10, 0x02}, kTrDetune, 2, 0x0210},
        {"bend, big-endian: the channels' timers told", SndCmdBend_routine, {0x01, 0x80}, kTrBend, 2, 0x0180},
        {"bend range", SndCmdBendRange_routine, {12}, kTrBendRange, 1, 12},
        {"+86, big-endian", SndCmdSet86_routine, {0x12, 0x34}, kTrHalf86, 2, 0x1234},
        {"auxiliary volume", SndCmdVolumeAux_routine, {99}, kTrAuxVolume, 1, 99},
        {"modulation depth", SndCmdModDepth_routine, {50}, kTrModDepth, 1, 50},
        {"octave", SndCmdOctave_routine, {3}, 0, 0, 3},
        {"gate", SndCmdGate_routine, {90}, 0, 0, 90},
    };
    // Bend ranges of their own and offsets not yet the answer: range x bend / 32 per channel.
    Put8(Channel(1) + kChBendRange, 2), Put8(Channel(6) + kChBendRange, 12);
    const std::vector<ChangedBytes> offsets = {At16(Channel(1) + kChBendOffset, 2 * 0x180 / 32),
                                               At16(Channel(6) + kChBendOffset, 12 * 0x180 / 32)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put16(Channel(1) + kChBendOffset, 0x5555), Put16(Channel(6) + kChBendOffset, 0x5555);
        EXPECT_EQ(Cmd(c.routine, c.ops), c.ops.size());
        // Octave and gate belong to the sequence's track.
        if (c.width == 0)
            Effect({At8(SeqTrack(0) + (c.value == 3 ? kStOctave : kStGate), c.value)});
        else
            Effect(Join({{c.width == 2 ? At16(track + c.offset, c.value) : At8(track + c.offset, c.value)},
                         c.routine.address == SndCmdBend_routine.address ? Join({Told(kReqTimer), offsets})
                                                                         : std::vector<ChangedBytes>{}}));
    }
    // The depth is a signed byte: the track's depth routine takes it sign-extended, with the track.
    Through(SndTrackSetModDepth_routine.address, &SndTrackSetModDepth);
    callLog.calls.clear();
    EXPECT_EQ(Cmd(SndCmdModDepth_routine, {0xC0}), 1u);
    Effect({At8(track + kTrModDepth, 0xC0)});
    ExpectCallsTo(SndTrackSetModDepth_routine, {{track, 0xFFFFFFC0}});
    // A bend below 0 reaches the track's bend routine sign-extended; the offsets follow it down.
    Through(SndTrackSetBend_routine.address, &SndTrackSetBend);
    Put16(Channel(1) + kChBendOffset, 0x5555), Put16(Channel(6) + kChBendOffset, 0x5555);
    callLog.calls.clear();
    EXPECT_EQ(Cmd(SndCmdBend_routine, {0xFF, 0x80}), 2u);
    Effect(Join({{At16(track + kTrBend, 0xFF80), At16(Channel(1) + kChBendOffset, static_cast<u32>(2 * -128 / 32)),
                  At16(Channel(6) + kChBendOffset, static_cast<u32>(12 * -128 / 32))},
                 Told(kReqTimer)}));
    ExpectCallsTo(SndTrackSetBend_routine, {{track, 0xFFFFFF80}});
}

TEST_F(CommandsTest, PedalHoldsNotesAndLettingGoReleasesTheSpentOnes) {
    for (u32 key : {60u, 62u}) {
        Plant32(kEvent, 0), Put8(kEvent + kEvKey, key), Plant32(kEvent + kEvLength, key == 60 ? 0 : 4);
        Call(SndNoteAdd_routine, {track, kEvent});
    }
    // An unsigned value: 0xC0 is far down, not below 64.
    EXPECT_EQ(Cmd(SndCmdPedal_routine, {0xC0}), 1u);
    EXPECT_EQ(Peek8(track + kTrFlags) & kTrPedal, kTrPedal);
    EXPECT_EQ(Notes(track).size(), 2u);
    Put8(track + kTrFlags, Peek8(track + kTrFlags) & ~kTrPedal);
    EXPECT_EQ(Cmd(SndCmdPedal_routine, {64}), 1u);
    EXPECT_EQ(Peek8(track + kTrFlags) & kTrPedal, kTrPedal);
    EXPECT_EQ(Notes(track).size(), 2u);
    Cmd(SndCmdPedal_routine, {63});
    EXPECT_EQ(Peek8(track + kTrFlags) & kTrPedal, 0u);
    ASSERT_EQ(Notes(track).size(), 1u) << "the note whose length ran out goes";
    EXPECT_EQ(std::get<0>(Notes(track).front()), 62u);
}

TEST_F(CommandsTest, BankCommandsComposeTheIdAndProgramKeepsItsNumber) {
    Instrument one{127, {Region{}}, {}};
    MakeBank(kBankAt, 0x0305, {Wave{}}, {one, one}, {{0, 0, 0, 5, 0, 3, 0, 0}});
    constexpr u32 kHighBankAt = kEngineData + 0x3000; // an id whose high byte is above 0x7F
    MakeBank(kHighBankAt, 0x8305, {Wave{}}, {one, one}, {{0, 0, 0, 5, 0, 3, 0, 0}});
    struct Case {
        const fen::Routine& routine;
        std::vector<u8> ops;
        u32 before, after;
    } cases[] = {
        {SndCmdBank_routine, {0x01, 0x02}, 0x0000, 0x0102}, {SndCmdBankHigh_routine, {0x03}, 0x0105, 0x0305},
        {SndCmdBankLow_routine, {0x07}, 0x0305, 0x0307},    {SndCmdBankLow_routine, {0x05}, 0x0307, 0x0305},
        {SndCmdBankHigh_routine, {0x83}, 0x0105, 0x8305}, // operand bytes above 0x7F are unsigned
        {SndCmdBankLow_routine, {0x85}, 0x0307, 0x0385},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        Put16(track + kTrBankId, c.before);
        Plant32(track + kTrBank, 0x5A5A5A5A);
        EXPECT_EQ(Cmd(c.routine, c.ops), c.ops.size());
        // The id as a halfword, the bank it names (0 for none) and, with a
        // bank, the program's instrument as the program routine picks it; without, none.
        const u32 bank = c.after == 0x0305 ? kBankAt : c.after == 0x8305 ? kHighBankAt : 0;
        const bool found = bank != 0;
        if (found) {
            EXPECT_NE(Peek32(track + kTrInstrument), 0u);
        }
        // The bank list's records in the heap and the program's fields of the track are the bank and
        // program routines' own (their tests check them); the track's id, bank and instrument (a
        // player's in the heap too) are left out of those so that their rows are checked.
        std::vector<ChangedBytes> rows = {At16(track + kTrBankId, c.after), At32(track + kTrBank, bank),
                                          At32(track + kTrInstrument, found ? Peek32(track + kTrInstrument) : 0u)};
        for (const ChangedBytes& b : watch->AsLeftWithin({{kHeapBase, track + kTrBankId},
                                                          {track + kTrBankId + 2, track + kTrBank},
                                                          {track + kTrPlayer, kHeapEnd}}))
            rows.push_back(b);
        Effect(rows);
    }
    Put16(track + kTrBankId, 0x0305), Cmd(SndCmdBank_routine, {0x03, 0x05});
    EXPECT_EQ(Cmd(SndCmdProgram_routine, {1}), 1u);
    EXPECT_EQ(Peek16(track + kTrProgram), 1u);
    EXPECT_NE(Peek32(track + kTrInstrument), 0u);
    EXPECT_EQ(Cmd(SndCmdProgram_routine, {0x81}), 1u);
    EXPECT_EQ(Peek16(track + kTrProgram), 0x81u) << "the program byte is unsigned";
}

TEST_F(CommandsTest, EnvelopeCommandsOverrideSingleBytes) {
    const u32 ov = track + kTrEnvOverride;
    EXPECT_EQ(Cmd(SndCmdEnvReset_routine, {}), 0u);
    EXPECT_EQ(Bytes(ov + 8, 7), std::vector<u8>(7, 0xFF));
    EXPECT_EQ(Peek8(ov + kOvFlag), 0u);
    struct Case {
        const fen::Routine& routine;
        std::vector<u8> ops;
        std::vector<u8> bytes; // +8..+14 after
    } cases[] = {
        {SndCmdEnvStart_routine, {5}, {5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {SndCmdEnvAttack_routine, {6}, {5, 6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {SndCmdEnvDecaySustain_routine, {0xFF, 0x40}, {5, 6, 0xFF, 0x40, 0xFF, 0xFF, 0xFF}},
        {SndCmdEnvDecaySustain_routine, {3, 0x41}, {5, 6, 3, 0x41, 0xFF, 0xFF, 0xFF}},
        {SndCmdEnvDecaySustain_routine, {0xFF, 0x40}, {5, 6, 3, 0x40, 0xFF, 0xFF, 0xFF}}, // a set decay kept
        {SndCmdEnvDecaySustain_routine, {9, 0xFF}, {5, 6, 9, 0x40, 0xFF, 0xFF, 0xFF}},
        {SndCmdEnvHold_routine, {10}, {5, 6, 9, 0x40, 10, 0xFF, 0xFF}},
        {SndCmdEnvSustainFade_routine, {11}, {5, 6, 9, 0x40, 10, 11, 0xFF}},
        {SndCmdEnvRelease_routine, {12}, {5, 6, 9, 0x40, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cmd(c.routine, c.ops), c.ops.size());
        EXPECT_EQ(Bytes(ov + 8, 7), c.bytes);
        EXPECT_NE(Peek8(ov + kOvFlag), 0u);
        // One byte of the override (two for decay and sustain) and its flag.
        std::vector<ChangedBytes> rows = {{ov + 8, c.bytes}};
        rows.push_back(At8(ov + kOvFlag, Peek8(ov + kOvFlag)));
        Effect(rows);
    }
    Cmd(SndCmdEnvReset_routine, {});
    EXPECT_EQ(Bytes(ov + 8, 7), std::vector<u8>(7, 0xFF));
    EXPECT_EQ(Peek8(ov + kOvFlag), 0u);
}

// A modulator description as the track holds it.
struct Desc {
    u32 kind, target, wave;
    s32 amplitude;
    u32 period, delay, fade, spare;
    bool operator==(const Desc&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Desc& d) {
    return os << "{" << d.kind << " " << d.target << " " << d.wave << " " << d.amplitude << " " << d.period << " "
              << d.delay << " " << d.fade << " " << d.spare << "}";
}

class ModulatorCommandsTest : public CommandsTest {
protected:
    Desc Read(u32 i) {
        const u32 d = track + kTrLfoDescs + i * kDescBytes;
        return {
            Peek8(d + kDescKind),    Peek8(d + kDescTarget), Peek8(d + kDescWave),    S32(Peek32(d + kDescAmplitude)),
            Peek16(d + kDescPeriod), Peek16(d + kDescDelay), Peek16(d + kDescFadeIn), Peek8(d + kDescSpare)};
    }
    static s32 S32(u32 v) { return static_cast<s32>(v); }
    // Description i holding d, as rows of the memory effect.
    std::vector<ChangedBytes> Rows(u32 i, const Desc& d) {
        const u32 at = track + kTrLfoDescs + i * kDescBytes;
        return {At8(at + kDescKind, d.kind),      At8(at + kDescTarget, d.target),
                At8(at + kDescWave, d.wave),      At32(at + kDescAmplitude, static_cast<u32>(d.amplitude)),
                At16(at + kDescPeriod, d.period), At16(at + kDescDelay, d.delay),
                At16(at + kDescFadeIn, d.fade),   At8(at + kDescSpare, d.spare)};
    }
    void Dirty() { Fill(track + kTrLfoDescs, 4 * kDescBytes, 0x77); }
};

TEST_F(ModulatorCommandsTest, SetupDelayAndKindCommandsFillTheirDescription) {
    struct Target {
        const fen::Routine &setup, &delay, &kind;
        u32 index, target;
    } targets[] = {
        {SndCmdModPitchSetup_routine, SndCmdModPitchDelay_routine, SndCmdModPitchKind_routine, 0, 1},
        {SndCmdModVolumeSetup_routine, SndCmdModVolumeDelay_routine, SndCmdModVolumeKind_routine, 1, 2},
        {SndCmdModPanSetup_routine, SndCmdModPanDelay_routine, SndCmdModPanKind_routine, 2, 3},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.index);
        Dirty();
        EXPECT_EQ(Cmd(t.setup, {0xF6, 0xFF, 0x20, 0x01, 2}), 5u);
        Effect(Rows(t.index, Desc{1, t.target, 2, -10, 0x120, 0, 0, 0}));
        EXPECT_EQ(Cmd(t.delay, {5, 1, 6, 0}), 4u);
        Effect(Rows(t.index, Desc{1, t.target, 2, -10, 0x120, 0x105, 6, 0}));
        struct Kind {
            u8 in;
            u32 kind, target;
        } kinds[] = {{2, 1, t.target}, {0, 0, 0}, {3, 3, t.target}};
        for (const Kind& k : kinds) {
            EXPECT_EQ(Cmd(t.kind, {k.in}), 1u);
            EXPECT_EQ(Read(t.index).kind, k.kind) << +k.in;
            EXPECT_EQ(Read(t.index).target, k.target) << +k.in;
            // Only the kind and target bytes; the delay and fade words beside them stay.
            Effect(Rows(t.index, Desc{k.kind, k.target, 2, -10, 0x120, 0x105, 6, 0}));
        }
        EXPECT_EQ(Read(3), (Desc{0x77, 0x77, 0x77, 0x77777777, 0x7777, 0x7777, 0x7777, 0x77})) << "others untouched";
    }
}

TEST_F(ModulatorCommandsTest, SelectThenSetupAndDelayWorkOnTheSelectedDescription) {
    Dirty();
    EXPECT_EQ(Cmd(SndCmdModSelect_routine, {3, 2, 4}), 3u);
    EXPECT_EQ(Peek8(track + kTrModSelect), 3u);
    EXPECT_EQ(Cmd(SndCmdModSetup_routine, {0x10, 0x00, 0x40, 0x00, 5}), 5u);
    EXPECT_EQ(Read(3), (Desc{1, 4, 5, 16, 0x40, 0, 0, 0})) << "kind and target from the select";
    EXPECT_EQ(Cmd(SndCmdModDelay_routine, {0x34, 0x12, 0x78, 0x56}), 4u);
    EXPECT_EQ(Read(3).delay, 0x1234u);
    EXPECT_EQ(Read(3).fade, 0x5678u);
    Effect(Rows(3, Desc{1, 4, 5, 16, 0x40, 0x1234, 0x5678, 0}));
    EXPECT_EQ(Read(0).kind, 0x77u);
}

TEST_F(ModulatorCommandsTest, ParamSubCommandsChangeOneFieldOfTheSelectedDescription) {
    struct Case {
        const char* what;
        u32 target; // of description 1 beforehand
        u8 c, v;
        Desc after; // of description 1 (delay 0x1122 before)
    } cases[] = {
        {"kind, no remapping", 2, 2, 2, {2, 2, 0, 0, 0, 0x1122, 0, 0}},
        {"target", 2, 3, 3, {1, 3, 0, 0, 0, 0x1122, 0, 0}},
        {"waveform", 2, 4, 6, {1, 2, 6, 0, 0, 0x1122, 0, 0}},
        {"amplitude for volume", 2, 5, 3, {1, 2, 0, -60, 0, 0x1122, 0, 0}},
        {"amplitude for pan", 3, 5, 3, {1, 3, 0, 60, 0, 0x1122, 0, 0}},
        {"amplitude for pitch", 1, 5, 3, {1, 1, 0, 30, 0, 0x1122, 0, 0}},
        {"amplitude for target 4", 4, 5, 3, {1, 4, 0, 30, 0, 0x1122, 0, 0}},
        {"amplitude for target 0", 0, 5, 3, {1, 0, 0, 60, 0, 0x1122, 0, 0}},
        {"amplitude for target 9", 9, 5, 3, {1, 9, 0, 60, 0, 0x1122, 0, 0}},
        {"period past a byte", 2, 6, 0x40, {1, 2, 0, 0, 320, 0x1122, 0, 0}},
        {"delay past a byte", 2, 7, 0x10, {1, 2, 0, 0, 0, 320, 0, 0}},
        {"delay low byte", 2, 8, 0x99, {1, 2, 0, 0, 0, 0x1199, 0, 0}},
        {"delay high byte", 2, 9, 0x99, {1, 2, 0, 0, 0, 0x9922, 0, 0}},
        {"fade-in past a byte", 2, 10, 0x10, {1, 2, 0, 0, 0, 0x1122, 320, 0}},
        {"0 does nothing", 2, 0, 4, {1, 2, 0, 0, 0, 0x1122, 0, 0}},
        {"11 does nothing", 2, 11, 4, {1, 2, 0, 0, 0, 0x1122, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(track + kTrLfoDescs, 4 * kDescBytes, 0);
        const u32 d = track + kTrLfoDescs + kDescBytes;
        Put8(d + kDescKind, 1), Put8(d + kDescTarget, c.target), Put16(d + kDescDelay, 0x1122);
        Put8(track + kTrModSelect, 1);
        EXPECT_EQ(Cmd(SndCmdModParam_routine, {c.c, c.v}), 2u);
        Effect(Rows(1, c.after));
    }
    // Select by sub-command, then the period lands on the new one.
    Fill(track + kTrLfoDescs, 4 * kDescBytes, 0);
    Put8(track + kTrModSelect, 0);
    Cmd(SndCmdModParam_routine, {1, 2});
    Cmd(SndCmdModParam_routine, {6, 4});
    EXPECT_EQ(Peek8(track + kTrModSelect), 2u);
    EXPECT_EQ(Read(2).period, 20u);
    EXPECT_EQ(Read(0).period, 0u);
}

TEST_F(CommandsTest, TempoSetsTheStepThresholdFromScaleAndByte) {
    struct Case {
        const fen::Routine& routine;
        u32 scale; // Q16 tempo scale
        u8 tempo;
        u32 threshold;
    } cases[] = {
        {SndCmdTempo_routine, 0x01000000, 120, kTempoNumerator / 120},
        {SndCmdTempoAlt_routine, 0x01000000, 120, 2 * kTempoNumerator / 120},
        {SndCmdTempo_routine, 0x00800000, 120, kTempoNumerator / 60},
        {SndCmdTempo_routine, 0x01000000, 0, kTempoNumerator}, // a divisor of 0 counts as 1
        {SndCmdTempo_routine, 0x00010000, 200, kTempoNumerator},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << +c.tempo << " " << c.scale);
        Plant32(kSeq + kSqTempoSweep, c.scale);
        Put8(kSeq + kSqTempo, 0x55);
        EXPECT_EQ(Cmd(c.routine, {c.tempo}), 1u);
        Effect({At8(kSeq + kSqTempo, c.tempo), At32(kSeq + kSqThreshold, c.threshold)});
    }
}

TEST_F(CommandsTest, FadeCountsTicksFromTheTickLengthOrAppliesAtOnce) {
    struct Case {
        const char* what;
        u32 ms, tickLength;
        u32 ticks; // 0: at once
        u32 volume = 64;
    } cases[] = {
        {"100 ms of 5 ms ticks", 100, 5000, 20},
        {"the quotient's low halfword", 0xFFFF, 1, 0xFC18},
        {"a low halfword of 0 counts 1", 32768, 500, 1},
        // The tick length is signed, the division unsigned: past 0x7FFF it divides by a word near 2^32.
        {"a tick length of 0x8000: 1", 0xFFFF, 0x8000, 1},
        {"0 ms: at once", 0, 5000, 0},
        {"a volume byte above 0x7F is unsigned, at once", 0, 5000, 0, 0xC0},
        {"a volume byte above 0x7F is unsigned, over ticks", 100, 5000, 20, 0xC0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        callLog.calls.clear();
        Put16(kTickBlock + kTickLength, c.tickLength);
        Put8(kSeq + kSqSweepMask, 0x01); // another sweep running
        const u32 sw = kSeq + kSqVolumeSweep;
        PlantDistinct(sw, 14, c.ms);
        Plant32(sw, 127u << 16);
        EXPECT_EQ(
            Cmd(SndCmdFade_routine, {static_cast<u8>(c.ms), static_cast<u8>(c.ms >> 8), static_cast<u8>(c.volume)}),
            3u);
        const auto volumes = CallsTo(SndEngBlockSetVolume_routine.address);
        if (c.ticks == 0) {
            Effect({At32(sw + kSwTarget, c.volume << 16), At32(sw + kSwCurrent, c.volume << 16),
                    At16(sw + kSwTicks, 0)});
            ASSERT_EQ(volumes.size(), 1u); // (player, volume)
            EXPECT_EQ(volumes[0].r0, player);
            EXPECT_EQ(volumes[0].r1, c.volume);
        } else {
            const s32 rise = (static_cast<s32>(c.volume) - 127) << 16;
            Effect({At32(sw + kSwTarget, c.volume << 16),
                    At32(sw + kSwStep, static_cast<u32>(rise / static_cast<s32>(c.ticks))),
                    At16(sw + kSwTicks, c.ticks), At8(kSeq + kSqSweepMask, 0x01 | kSweepVolume)});
            EXPECT_TRUE(volumes.empty());
        }
    }
}

TEST_F(CommandsTest, MarkerIsKeptAndReported) {
    EXPECT_EQ(Cmd(SndCmdMarker_routine, {9}), 1u);
    Effect({At8(kSeq + kSqMarker, 9)});
    EXPECT_EQ(events, (std::vector<Event>{{0x5150, kSeqMarker, 9, 0xA46}}));
    // A marker byte past 0x7F is reported unsigned; the sound id and the argument are whole words.
    events.clear();
    Plant32(kSeq + kSqSoundId, 0x80125150), Plant32(kSeq + kSqCallbackArg, 0x7E340A46);
    EXPECT_EQ(Cmd(SndCmdMarker_routine, {0xC9}), 1u);
    Effect({At8(kSeq + kSqMarker, 0xC9)});
    EXPECT_EQ(events, (std::vector<Event>{{0x80125150, kSeqMarker, 0xC9, 0x7E340A46}}));
}

} // namespace
} // namespace commands_test
