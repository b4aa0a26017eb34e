// The manager's sequence records and definition sets: finding a sound's
// definition, limits on sounds that already play, the choice of the record
// that plays a new sound, resets of its track readers, the loop count, and
// the engine's note pool.
#include "game/main/sound/engine_layout.h"

namespace {
using namespace sndeng;

constexpr u32 kLoopCountNonePool = 0x0206E268;
constexpr u32 kNotePoolBlockPool = 0x0206E914, kFirstNotePool = 0x0206E918, kFirstNoteLinkPool = 0x0206E91C;
constexpr u32 kLastNoteLink = (kNotePool - 1) * kNoteBytes; // from note 0's link
constexpr u32 kLimitIdGuardPool = 0x0206F0F8, kLimitIdListPool = 0x0206F0FC;
constexpr u32 kLimitGroupGuardPool = 0x0206F200, kLimitGroupListPool = 0x0206F204;
constexpr u32 kStopKeyGuardPool = 0x0206F2BC, kStopKeyListPool = 0x0206F2C0;
constexpr u32 kPickGuardPool = 0x0206F338, kPickListPool = 0x0206F33C;
constexpr u32 kDefSetGuardPool = 0x0206F384, kDefSetListPool = 0x0206F388;
constexpr u32 kStopIdGuardPool = 0x0206F5C0, kStopIdListPool = 0x0206F5C4;
constexpr u32 kMakeRoom = 1;
constexpr u32 kOldestFirst = 0x7FFFFFFF;

inline u32 FirstSequence(u32* r, u32 listPool) { return fen::Ld32(r, fen::Ld32(r, listPool) + kBlkSeqListB); }
inline bool Active(u32* r, u32 seq) { return fen::Ld8(r, seq + kSqInUse) == 1; }

// Whether an active sequence is one of the sounds a limit counts.
template <bool ByGroup>
bool Counted(u32* r, u32 seq, u32 key) {
    if (!Active(r, seq)) return false;
    return ByGroup ? fen::Ld8(r, seq + kSqGroup) == (key & 0xFF) : fen::Ld32(r, seq + kSqSoundId) == key;
}

// The limit on sounds of one id or one group (r0 key, r1 limit, r2 mode):
// mode 1 stops the oldest until fewer than the limit remain and gives 0;
// other modes give the count when it has reached the limit.
template <bool ByGroup, u32 GuardPool, u32 ListPool>
fen::Flow Limit(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR10 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[10] = GuardTake(r, GuardPool);
    for (;;) {
        FEN_CYCLES(4);
        r[7] = 0; // count
        r[8] = 0; // the oldest
        r[9] = kOldestFirst;
        for (r[0] = FirstSequence(r, ListPool); r[0] != 0; r[0] = fen::Ld32(r, r[0] + kSqNext)) {
            FEN_CYCLES(6);
            if (!Counted<ByGroup>(r, r[0], r[4])) continue;
            r[7]++;
            if (r[6] == kMakeRoom && fen::Ld32(r, r[0] + kSqStamp) < r[9])
                r[9] = fen::Ld32(r, r[0] + kSqStamp), r[8] = r[0];
        }
        FEN_CYCLES(3);
        if (r[6] != kMakeRoom) {
            r[0] = S(r[7]) >= S(r[5]) ? r[7] : 0;
            break;
        }
        if (S(r[7]) >= S(r[5])) {
            FEN_CYCLES(3);
            // A pass that stops nothing ends the loop: a record the stop
            // leaves active (or none old enough to pick) would keep the
            // count up for ever.
            if (r[8] != 0) {
                r[0] = r[8], r[1] = 0, r[2] = 1;
                FEN_CALL(SndPlayerStop);
                if (Active(r, r[8])) r[7] = r[5];
            } else {
                r[7] = r[5];
            }
        }
        FEN_CYCLES(2);
        if (S(r[7]) <= S(r[5])) {
            r[0] = 0;
            break;
        }
    }
    GuardRestore(r, GuardPool, r[10]);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4ToR10);
}
} // namespace

// The fewest passes through the loop point among the running track readers;
// 0 when none runs.
FEN_FUNC(SndSeqLoopCount) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kLoopCountNonePool);
    r[2] = r[12];
    for (r[1] = 0; r[1] < fen::Ld8(r, r[0] + kSqTrackCount); r[1]++) {
        FEN_CYCLES(6);
        r[3] = r[0] + kSqTracks + r[1] * kSeqTrackBytes;
        if (fen::Ld8(r, r[3] + kStRunning) == 1 && fen::Ld16(r, r[3] + kStLoops) < r[2])
            r[2] = fen::Ld16(r, r[3] + kStLoops);
    }
    FEN_CYCLES(2);
    r[0] = r[2] == r[12] ? 0 : r[2];
    FEN_RETURN_LR();
}

// Every track reader of a sequence stopped and numbered, without data.
FEN_FUNC(SndSeqTracksReset) {
    FEN_CYCLES(3);
    for (r[1] = 0; r[1] < fen::Ld8(r, r[0] + kSqTrackCount); r[1]++) {
        FEN_CYCLES(10);
        r[2] = r[0] + kSqTracks + r[1] * kSeqTrackBytes;
        fen::St8(r, r[2] + kStRunning, 0);
        fen::St16(r, r[2] + kStIndex, r[1]);
        fen::St8(r, r[2] + kStIndexByte, r[1]);
        fen::St16(r, r[2] + kStLoops, 0);
        fen::St32(r, r[2] + kStWord24, 0);
        fen::St32(r, r[2] + kStPosition, 0);
        fen::St32(r, r[2] + kStLoopPoint, 0);
        fen::St32(r, r[2] + kStTrack, 0);
    }
    FEN_RETURN_LR();
}

// Links the 128 notes of the engine's pool into its free list.
FEN_FUNC(SndEngNotePoolInit) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kNotePoolBlockPool);
    for (r[1] = 0; r[1] < kNotePool; r[1]++) {
        FEN_CYCLES(3);
        fen::St32(r, r[0] + kBlkNotePool + r[1] * kNoteBytes + kNoteLength, 0xFFFFFFFF);
    }
    for (r[1] = 0; r[1] < kNotePool - 1; r[1]++) {
        FEN_CYCLES(4);
        r[2] = fen::Ld32(r, kFirstNotePool) + r[1] * kNoteBytes;
        fen::St32(r, r[2] + kNoteNext, r[2] + kNoteBytes);
    }
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, kFirstNoteLinkPool) + kLastNoteLink, 0);
    fen::St32(r, r[0] + kBlkFreeNotes, fen::Ld32(r, kFirstNotePool));
    FEN_RETURN_LR();
}

// The definition entry of an index in a set's header (its own offset table,
// or the one kept outside it); 0 when there is none.
FEN_FUNC(SndDefSetEntry) {
    FEN_CYCLES(5);
    if (S(r[1]) < 0 || S(r[1]) >= S(fen::LdS16(r, r[0] + kDhCount))) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(6);
    if (fen::Ld8(r, r[0] + kDhOutsideTable) == 0)
        r[3] = r[0] + kDhTable;
    else
        r[3] = r[2], r[0] = r[2];
    r[1] = fen::Ld16(r, r[3] + 2 * r[1]);
    r[0] = r[1] == 0 ? 0 : r[0] + r[1];
    FEN_RETURN_LR();
}

// The limit on sounds of one id.
FEN_FUNC(SndSeqLimitById) { return Limit<false, kLimitIdGuardPool, kLimitIdListPool>(f, r); }

// The limit on sounds of one group.
FEN_FUNC(SndSeqLimitByGroup) { return Limit<true, kLimitGroupGuardPool, kLimitGroupListPool>(f, r); }

// Mode 1 stops every active sound of a key (result 0); other modes tell
// whether one plays.
FEN_FUNC(SndSeqStopByKey) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[7] = GuardTake(r, kStopKeyGuardPool);
    r[0] = 0;
    for (r[6] = FirstSequence(r, kStopKeyListPool); r[6] != 0; r[6] = fen::Ld32(r, r[6] + kSqNext)) {
        FEN_CYCLES(6);
        if (!Active(r, r[6]) || fen::Ld16(r, r[6] + kSqKey) != r[4]) continue;
        if (r[5] != kMakeRoom) {
            r[0] = 1;
            break;
        }
        r[0] = r[6], r[1] = 0, r[2] = 1;
        FEN_CALL(SndPlayerStop);
        r[0] = 0;
    }
    GuardRestore(r, kStopKeyGuardPool, r[7]);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4ToR7);
}

// The record that plays a new sound: the first free one, else the oldest
// sound of the same or a lower priority; 0 when there is none.
FEN_FUNC(SndSeqPickFree) {
    FEN_CYCLES(6);
    r[12] = GuardTake(r, kPickGuardPool);
    r[1] = 0;          // the candidate
    r[2] = 0xFFFFFFFF; // its stamp
    for (r[3] = FirstSequence(r, kPickListPool); r[3] != 0; r[3] = fen::Ld32(r, r[3] + kSqNext)) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, r[3] + kSqInUse) == 0) {
            r[1] = r[3];
            break;
        }
        if (fen::Ld8(r, r[3] + kSqPriority) >= r[0] && fen::Ld32(r, r[3] + kSqStamp) < r[2])
            r[2] = fen::Ld32(r, r[3] + kSqStamp), r[1] = r[3];
    }
    GuardRestore(r, kPickGuardPool, r[12]);
    FEN_CYCLES(2);
    r[0] = r[1];
    FEN_RETURN_LR();
}

// The loaded definition set of an id, or 0.
FEN_FUNC(SndDefSetFind) {
    FEN_CYCLES(6);
    r[12] = GuardTake(r, kDefSetGuardPool);
    for (r[1] = fen::Ld32(r, fen::Ld32(r, kDefSetListPool) + kBlkDefSets); r[1] != 0;
         r[1] = fen::Ld32(r, r[1] + kDsNext)) {
        FEN_CYCLES(4);
        if (fen::Ld16(r, r[1] + kDsId) == r[0]) break;
    }
    GuardRestore(r, kDefSetGuardPool, r[12]);
    FEN_CYCLES(2);
    r[0] = r[1];
    FEN_RETURN_LR();
}

// Stops every active sound whose id has these low 16 bits.
FEN_FUNC(SndSeqStopById16) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[6] = GuardTake(r, kStopIdGuardPool);
    for (r[5] = FirstSequence(r, kStopIdListPool); r[5] != 0; r[5] = fen::Ld32(r, r[5] + kSqNext)) {
        FEN_CYCLES(6);
        if (!Active(r, r[5]) || (fen::Ld32(r, r[5] + kSqSoundId) & 0xFFFF) != r[4]) continue;
        r[0] = r[5], r[1] = 0, r[2] = 1;
        FEN_CALL(SndPlayerStop);
    }
    GuardRestore(r, kStopIdGuardPool, r[6]);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4ToR6);
}
