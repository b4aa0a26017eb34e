// The routines game code calls to change what is heard: the request builders
// of players A, B and C and of sequences, the record of what was last asked
// (SndRequestState) and the queries over it, and the composite stops and the
// text printer's sound.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kStopAllFadeSequencePool = 0x02017AFC;
constexpr u32 kIsActiveANoSongPool = 0x02017B54, kIsRequestedBNoSongPool = 0x02017BD0,
              kIsActiveCIdlePool = 0x02017C4C;
constexpr u32 kBlipCounterPool = 0x02017D18, kBlipSequencePool = 0x02017D1C;
constexpr u32 kBlipCooldown = 3;

// Request kinds.
constexpr u32 kPlayA = 3, kStopA = 5, kVolumeA = 6, kPlayB = 7, kStopB = 9, kVolumeB = 10, kPlayC = 11, kStopC = 12,
              kSeqPlay = 13, kSeqPlayEx = 14, kSeqStop = 15, kSeqVolume = 16, kSeqPan = 17;
} // namespace

// Stops A, B, C and every sequence at once.
FEN_FUNC(SndStopAllNow) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 3 | kLr);
    FEN_CALL(SndReqStopANow);
    FEN_CALL(SndReqStopBNow);
    FEN_CALL(SndReqStopCNow);
    FEN_CYCLES(1);
    r[0] = client::kNoSequence;
    FEN_CALL(SndReqSeqStopNow);
    FEN_POP_RETURN(1u << 3);
}

// Stops A, B, one sequence of the pool and every sequence with a fade.
FEN_FUNC(SndStopAllFade) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SndReqStopA);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(SndReqStopB);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kStopAllFadeSequencePool), r[1] = r[4];
    FEN_CALL_NTH(SndReqSeqStop, 1);
    FEN_CYCLES(2);
    r[0] = client::kNoSequence, r[1] = r[4];
    FEN_CALL_NTH(SndReqSeqStop, 2);
    FEN_POP_RETURN(kR4);
}

// Whether the id is asked for on a player (for the idle id: whether anything is).
#define SND_ID_TEST(Query, idlePool) \
    FEN_CYCLES(3);                   \
    fen::Push(r, kR4 | kLr);         \
    r[4] = r[0];                     \
    FEN_CALL(Query);                 \
    FEN_CYCLES(4);                   \
    r[1] = fen::Ld32(r, idlePool);   \
    if (r[4] == r[1])                \
        r[0] = r[0] != r[1] ? 1 : 0; \
    else                             \
        r[0] = r[0] == r[4] ? 1 : 0; \
    FEN_POP_RETURN(kR4)

// Whether the id is asked for on player A.
FEN_FUNC(SndIsActiveIdA) { SND_ID_TEST(SndRequestedIdA, kIsActiveANoSongPool); }

// Whether the id is asked for on player B.
FEN_FUNC(SndIsRequestedIdB) { SND_ID_TEST(SndRequestedIdB, kIsRequestedBNoSongPool); }

// Whether the id plays on player C.
FEN_FUNC(SndIsActiveIdC) { SND_ID_TEST(SndPlayingIdC, kIsActiveCIdlePool); }
#undef SND_ID_TEST

// The text printer's sound, at most once per cooldown (nothing here counts it down).
FEN_FUNC(SndPrinterBlip) {
    FEN_CYCLES(5);
    fen::Push(r, 1u << 3 | kLr);
    r[1] = fen::Ld32(r, kBlipCounterPool);
    if (static_cast<s32>(fen::LdS16(r, r[1])) > 0) FEN_POP_RETURN(1u << 3);
    FEN_CYCLES(4);
    fen::St16(r, r[1], kBlipCooldown);
    r[0] = fen::Ld32(r, kBlipSequencePool), r[1] = request::kFull;
    FEN_CALL(SndReqSeqPlay);
    FEN_POP_RETURN(1u << 3);
}

// A player's requested or playing id; when the client reports the player
// idle, both ids of the record go back to the idle id first.
#define SND_ID_QUERY(ClientId, idlePool, statePool, requested, playing, result) \
    FEN_CYCLES(3);                                                              \
    fen::Push(r, kR4 | kLr);                                                    \
    FEN_CALL(ClientId);                                                         \
    FEN_CYCLES(4);                                                              \
    r[1] = fen::Ld32(r, idlePool);                                              \
    r[4] = fen::Ld32(r, statePool);                                             \
    if (r[0] == r[1]) {                                                         \
        FEN_CYCLES(2);                                                          \
        fen::St16(r, r[4] + (requested), r[1]);                                 \
        fen::St16(r, r[4] + (playing), r[1]);                                   \
        r[0] = r[1];                                                            \
    } else {                                                                    \
        r[0] = fen::Ld16(r, r[4] + (result));                                   \
    }                                                                           \
    FEN_POP_RETURN(kR4)

// The id last asked for on player A.
FEN_FUNC(SndRequestedIdA) {
    SND_ID_QUERY(SndClientIdA, 0x02017DAC, 0x02017DB0, request::kRequestedA, request::kPlayingA,
                 request::kRequestedA);
}

// The id playing on player A as far as the requests know.
FEN_FUNC(SndPlayingIdA) {
    SND_ID_QUERY(SndClientIdA, 0x02017DE0, 0x02017DE4, request::kRequestedA, request::kPlayingA, request::kPlayingA);
}

// A locked builder: early return, then under SndRequestEnter the record's
// update, a slot of `kind`, its fields and the send (r[4]-r[6] the arguments,
// r[7] SndRequestState, r[8] the idle id; the slot in r[0]).
#define SND_LOCKED_BUILDER(kind, idlePool, statePool, skip, record, fields) \
    FEN_CYCLES(6);                                                          \
    fen::Push(r, kR4ToR8 | kLr);                                            \
    r[4] = r[0], r[5] = r[1], r[6] = r[2];                                  \
    r[7] = fen::Ld32(r, statePool);                                         \
    r[8] = fen::Ld32(r, idlePool);                                          \
    if (skip) FEN_POP_RETURN(kR4ToR8);                                      \
    FEN_CALL(SndRequestEnter);                                              \
    FEN_CYCLES(4);                                                          \
    record;                                                                 \
    r[0] = (kind);                                                          \
    FEN_CALL(SndRequestAlloc);                                              \
    FEN_CYCLES(4);                                                          \
    fields;                                                                 \
    FEN_CALL(SndRequestCommit);                                             \
    FEN_POP_RETURN(kR4ToR8)

// A play request's slot: id, volume, fade-in frames.
#define SND_PLAY_FIELDS(volume, fade)                                                              \
    (fen::St16(r, r[0] + request::kId, r[4]), fen::St16(r, r[0] + request::kVolumeOrFade, volume), \
     fen::St16(r, r[0] + request::kFadeOrVolume, fade))
// A slot with one fade field.
#define SND_FADE_FIELD(fade) fen::St16(r, r[0] + request::kFadeOrVolume, fade)
// A volume request's slot: volume and fade frames.
#define SND_VOLUME_FIELDS(volume, fade) \
    (fen::St16(r, r[0] + request::kVolumeOrFade, volume), fen::St16(r, r[0] + request::kFadeOrVolume, fade))

// Plays a song on player A at full volume (nothing when it already plays there).
FEN_FUNC(SndReqPlayA) {
    SND_LOCKED_BUILDER(
        kPlayA, 0x02017E68, 0x02017E6C, r[4] == r[8] || r[4] == fen::Ld16(r, r[7] + request::kPlayingA),
        (fen::St16(r, r[7] + request::kRequestedA, r[4]), fen::St16(r, r[7] + request::kPlayingA, r[4]),
         fen::St16(r, r[7] + request::kVolumeA, request::kFull)),
        SND_PLAY_FIELDS(request::kFull, 0));
}

// Plays a song on player A with a fade-in and a volume.
FEN_FUNC(SndReqPlayAEx) {
    SND_LOCKED_BUILDER(kPlayA, 0x02017EE0, 0x02017EE4,
                       r[4] == r[8] || r[4] == fen::Ld16(r, r[7] + request::kPlayingA),
                       (fen::St16(r, r[7] + request::kRequestedA, r[4]),
                        fen::St16(r, r[7] + request::kPlayingA, r[4]), fen::St16(r, r[7] + request::kVolumeA, r[6])),
                       SND_PLAY_FIELDS(r[6], r[5]));
}

// Stops player A at once and forgets what was asked of it.
FEN_FUNC(SndReqStopANow) {
    SND_LOCKED_BUILDER(kStopA, 0x02017F20, 0x02017F24, false,
                       (fen::St16(r, r[7] + request::kRequestedA, r[8]),
                        fen::St16(r, r[7] + request::kPlayingA, r[8]), fen::St16(r, r[7] + request::kVolumeA, 0)),
                       SND_FADE_FIELD(0));
}

// Stops player A with a fade (its requested id stays until A falls idle).
FEN_FUNC(SndReqStopA) {
    SND_LOCKED_BUILDER(kStopA, 0x02017F5C, 0x02017F60, false,
                       (fen::St16(r, r[7] + request::kPlayingA, r[8]), fen::St16(r, r[7] + request::kVolumeA, 0)),
                       SND_FADE_FIELD(r[4]));
}

// Fades player A's volume (nothing while nothing plays there).
FEN_FUNC(SndReqVolumeA) {
    SND_LOCKED_BUILDER(kVolumeA, 0x02017FAC, 0x02017FA8, fen::Ld16(r, r[7] + request::kPlayingA) == r[8],
                       fen::St16(r, r[7] + request::kVolumeA, r[5]), SND_VOLUME_FIELDS(r[5], r[4]));
}

// The id last asked for on player B.
FEN_FUNC(SndRequestedIdB) {
    SND_ID_QUERY(SndClientIdB, 0x02017FE8, 0x02017FEC, request::kRequestedB, request::kPlayingB,
                 request::kRequestedB);
}

// The id playing on player B as far as the requests know.
FEN_FUNC(SndPlayingIdB) {
    SND_ID_QUERY(SndClientIdB, 0x0201801C, 0x02018020, request::kRequestedB, request::kPlayingB, request::kPlayingB);
}

// Plays a song on player B at full volume (nothing when it already plays there).
FEN_FUNC(SndReqPlayB) {
    SND_LOCKED_BUILDER(
        kPlayB, 0x02018098, 0x0201809C, r[4] == r[8] || r[4] == fen::Ld16(r, r[7] + request::kPlayingB),
        (fen::St16(r, r[7] + request::kRequestedB, r[4]), fen::St16(r, r[7] + request::kPlayingB, r[4]),
         fen::St16(r, r[7] + request::kVolumeB, request::kFull)),
        SND_PLAY_FIELDS(request::kFull, 0));
}

// Plays a song on player B with a fade-in and a volume.
FEN_FUNC(SndReqPlayBEx) {
    SND_LOCKED_BUILDER(kPlayB, 0x02018110, 0x02018114,
                       r[4] == r[8] || r[4] == fen::Ld16(r, r[7] + request::kPlayingB),
                       (fen::St16(r, r[7] + request::kRequestedB, r[4]),
                        fen::St16(r, r[7] + request::kPlayingB, r[4]), fen::St16(r, r[7] + request::kVolumeB, r[6])),
                       SND_PLAY_FIELDS(r[6], r[5]));
}

// Stops player B at once and forgets what was asked of it.
FEN_FUNC(SndReqStopBNow) {
    SND_LOCKED_BUILDER(kStopB, 0x02018150, 0x02018154, false,
                       (fen::St16(r, r[7] + request::kRequestedB, r[8]),
                        fen::St16(r, r[7] + request::kPlayingB, r[8]), fen::St16(r, r[7] + request::kVolumeB, 0)),
                       SND_FADE_FIELD(0));
}

// Stops player B with a fade (its requested id stays until B falls idle).
FEN_FUNC(SndReqStopB) {
    SND_LOCKED_BUILDER(kStopB, 0x0201818C, 0x02018190, false,
                       (fen::St16(r, r[7] + request::kPlayingB, r[8]), fen::St16(r, r[7] + request::kVolumeB, 0)),
                       SND_FADE_FIELD(r[4]));
}

// Fades player B's volume (nothing while nothing plays there).
FEN_FUNC(SndReqVolumeB) {
    SND_LOCKED_BUILDER(kVolumeB, 0x020181DC, 0x020181D8, fen::Ld16(r, r[7] + request::kPlayingB) == r[8],
                       fen::St16(r, r[7] + request::kVolumeB, r[5]), SND_VOLUME_FIELDS(r[5], r[4]));
}

// The id playing on player C, read back after an idle C reset it.
FEN_FUNC(SndPlayingIdC) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SndClientIdC);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x02018204);
    r[4] = fen::Ld32(r, 0x02018208);
    if (r[0] == r[1]) fen::St16(r, r[4] + request::kIdC, r[1]);
    r[0] = fen::Ld16(r, r[4] + request::kIdC);
    FEN_POP_RETURN(kR4);
}

// Plays a song on player C (ids 0 to 13; nothing for C's idle id).
FEN_FUNC(SndReqPlayC) {
    SND_LOCKED_BUILDER(kPlayC, 0x02018270, 0x02018274, r[4] == r[8] || r[4] > client::kMaxCId,
                       fen::St16(r, r[7] + request::kIdC, r[4]), SND_PLAY_FIELDS(request::kFull, 0));
}

// Stops player C at once.
FEN_FUNC(SndReqStopCNow) {
    SND_LOCKED_BUILDER(kStopC, 0x020182A4, 0x020182A8, false, fen::St16(r, r[7] + request::kIdC, r[8]),
                       SND_FADE_FIELD(0));
}
#undef SND_LOCKED_BUILDER
#undef SND_PLAY_FIELDS
#undef SND_FADE_FIELD
#undef SND_VOLUME_FIELDS
#undef SND_ID_QUERY

// An unlocked builder: checks, a slot of `kind` waited for, its fields, the
// send (r[4]-r[7] the arguments; the slot in r[0]).
#define SND_UNLOCKED_BUILDER(kind, checks, fields)      \
    FEN_CYCLES(6);                                      \
    fen::Push(r, kR4ToR7 | kLr);                        \
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3]; \
    checks;                                             \
    r[0] = (kind);                                      \
    FEN_CALL(SndRequestAllocWait);                      \
    FEN_CYCLES(4);                                      \
    fields;                                             \
    FEN_CALL(SndRequestPost);                           \
    FEN_POP_RETURN(kR4ToR7)

// No sequence to play: leave; a volume above full is full.
#define SND_SEQ_PLAY_CHECKS(volume)                           \
    if (r[4] == client::kNoSequence) FEN_POP_RETURN(kR4ToR7); \
    if ((volume) > request::kFull) (volume) = request::kFull

// Plays a sequence at a volume.
FEN_FUNC(SndReqSeqPlay) {
    SND_UNLOCKED_BUILDER(
        kSeqPlay, SND_SEQ_PLAY_CHECKS(r[5]),
        (fen::St16(r, r[0] + request::kId, r[4]), fen::St16(r, r[0] + request::kFadeOrVolume, r[5])));
}

// Plays a sequence with a fade-in, a volume and a pan.
FEN_FUNC(SndReqSeqPlayEx) {
    SND_UNLOCKED_BUILDER(kSeqPlayEx, SND_SEQ_PLAY_CHECKS(r[6]),
                         (fen::St16(r, r[0] + request::kId, r[4]), fen::St16(r, r[0] + request::kVolumeOrFade, r[5]),
                          fen::St16(r, r[0] + request::kFadeOrVolume, r[6]),
                          fen::St16(r, r[0] + request::kPan, r[7])));
}
#undef SND_SEQ_PLAY_CHECKS

// Fades a sequence's volume.
FEN_FUNC(SndReqSeqVolume) {
    SND_UNLOCKED_BUILDER(kSeqVolume, (void)0,
                         (fen::St16(r, r[0] + request::kId, r[4]), fen::St16(r, r[0] + request::kVolumeOrFade, r[5]),
                          fen::St16(r, r[0] + request::kFadeOrVolume, r[6])));
}

// Moves a sequence's pan.
FEN_FUNC(SndReqSeqPan) {
    SND_UNLOCKED_BUILDER(kSeqPan, (void)0,
                         (fen::St16(r, r[0] + request::kId, r[4]), fen::St16(r, r[0] + request::kVolumeOrFade, r[5]),
                          fen::St16(r, r[0] + request::kPan, r[6])));
}

// Stops a sequence at once (0x3F00: every sequence).
FEN_FUNC(SndReqSeqStopNow) {
    SND_UNLOCKED_BUILDER(kSeqStop, (void)0,
                         (fen::St16(r, r[0] + request::kId, r[4]), fen::St16(r, r[0] + request::kVolumeOrFade, 0)));
}

// Stops a sequence with a fade (0x3F00: every sequence).
FEN_FUNC(SndReqSeqStop) {
    SND_UNLOCKED_BUILDER(
        kSeqStop, (void)0,
        (fen::St16(r, r[0] + request::kId, r[4]), fen::St16(r, r[0] + request::kVolumeOrFade, r[5])));
}
#undef SND_UNLOCKED_BUILDER
