// Sequences on the engine fixture: a sequence record driving a player of the
// engine's own making, byte-code readers on data the test assembles, a
// command table of the test's choosing (which code selects which routine is
// the game image's fact), and an event callback that records its calls.
#pragma once

#include <tuple>

#include "game/main/sound/tests/engine_fixture.h"

namespace soundtest {

// The command codes these tests assemble with.
enum Code : u8 {
    kEnd = 0x90,
    kRest8,
    kRest16,
    kRest24,
    kRestAgain,
    kRestAdjust,
    kLoopPoint,
    kLoopBack,
    kRepeatStart,
    kRepeatEnd,
    kRepeatBreak,
    kOctave,
    kOctaveAdd,
    kGate,
    kTie,
    kWaitSilent,
    kSkip1,
    kSkip2,
    kVolume,
    kPedal,
    kMarker,
    kSkip2B,
};

class SequenceTest : public EngineTest {
protected:
    static constexpr u32 kSeq = kEngineData + 0x4000, kCode = kEngineData + 0x5000, kCallback = 0x02290000;

    void SetUp() override {
        EngineTest::SetUp();
        const fen::Routine* table[] = {
            &SndCmdEnd_routine,        &SndCmdRest8_routine,       &SndCmdRest16_routine,
            &SndCmdRest24_routine,     &SndCmdRestAgain_routine,   &SndCmdRestAdjust_routine,
            &SndCmdLoopPoint_routine,  &SndCmdLoopBack_routine,    &SndCmdRepeatStart_routine,
            &SndCmdRepeatEnd_routine,  &SndCmdRepeatBreak_routine, &SndCmdOctave_routine,
            &SndCmdOctaveAdd_routine,  &SndCmdGate_routine,        &SndCmdTie_routine,
            &SndCmdWaitSilent_routine, &SndCmdSkip1_routine,       &SndCmdSkip2_routine,
            &SndCmdVolume_routine,     &SndCmdPedal_routine,       &SndCmdMarker_routine,
            &SndCmdSkip2B_routine,
        };
        for (u32 i = 0; i < 112; i++) Plant32(kCommandTable + 4 * i, 0);
        for (u32 i = 0; i < std::size(table); i++) Plant32(kCommandTable + 4 * i, table[i]->address);
        for (u32 i = 0; i < 16; i++) Put8(kRestTable + i, 1u << (i % 8)); // 1, 2, 4 ... 128
        Fake(kCallback, [this](u32* r) { events.push_back({r[0], r[1], r[2], r[3]}); });
        player = MakePlayer(4);
    }

    // A playing sequence on `player` whose readers i start at code[i], each on
    // track i, octave 4, gate 127, running.
    void MakeSequence(const std::vector<std::vector<u8>>& code) {
        Fill(kSeq, kSqTracks + kSeqTrackBytes * code.size(), 0);
        Put8(kSeq + kSqInUse, 1), Put8(kSeq + kSqState, 1);
        Put8(kSeq + kSqTrackCount, code.size());
        Plant32(kSeq + kSqPlayer, player);
        Plant32(kSeq + kSqSoundId, 0x5150), Plant32(kSeq + kSqCallbackArg, 0xA46);
        Plant32(kSeq + kSqCallback, kCallback);
        Plant32(kSeq + kSqPerTick, 1), Plant32(kSeq + kSqThreshold, 0); // one step a tick
        Put8(kSeq + kSqTempo, 120), Plant32(kSeq + kSqTempoSweep, 0x01000000);
        Put8(kSeq + kSqRunning, code.size());
        u32 at = kCode;
        for (u32 i = 0; i < code.size(); i++) {
            const u32 st = SeqTrack(i);
            Put8(st + kStRunning, 1), Put8(st + kStIndexByte, i);
            Put8(st + kStOctave, 4), Put8(st + kStGate, 127);
            Plant32(st + kStPosition, at), Plant32(st + kStTrack, Track(player, i));
            PlantBytes(at, code[i]);
            starts.push_back(at);
            at += (code[i].size() + 15) & ~15u;
        }
    }
    static u32 SeqTrack(u32 i) { return kSeq + kSqTracks + i * kSeqTrackBytes; }
    void Step(u32 i = 0) { Call(SndSeqTrackStep_routine, {kSeq, SeqTrack(i)}); }
    u32 Offset(u32 i = 0) { return Peek32(SeqTrack(i) + kStPosition) - starts[i]; }
    s32 Wait(u32 i = 0) { return static_cast<s32>(Peek32(SeqTrack(i) + kStWait)); }

    // The held notes of a track, newest first: key, velocity, steps left.
    using Held = std::tuple<u32, u32, s32>;
    std::vector<Held> Notes(u32 track) {
        std::vector<Held> out;
        for (u32 n = Peek32(track + kTrNotes); n != 0 && out.size() < 200; n = Peek32(n + kNoteNext))
            out.push_back({Peek8(n + kNoteKey), Peek8(n + kNoteVelocity), static_cast<s32>(Peek32(n + kNoteLength))});
        return out;
    }

    struct Event {
        u32 id, code, value, arg;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
    std::vector<u32> starts;
    u32 player = 0;
};

} // namespace soundtest
