// Sequence player records: creation with their engine block, destruction, the
// pool of players made at start-up, binding a song's track chunks, the reset
// before a start, the lookup by handle and the chunk search in a sequence file.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kRewindThresholdPool = 0x0206E3C0;
constexpr u32 kSoughtTagPool = 0x0206E54C, kSearchEndTagPool = 0x0206E550;
constexpr u32 kTrackTagPool = 0x0206E648, kSkipTagPool = 0x0206E64C, kBindEndTagPool = 0x0206E650;
constexpr u32 kByHandleImePool = 0x0206E698, kByHandleStatePool = 0x0206E69C;
constexpr u32 kOwnerValuePool = 0x0206E7C8, kCreateThresholdPool = 0x0206E7D0, kDefaultHandlerPool = 0x0206E7D4;
constexpr u32 kDestroyImePool = 0x0206E854, kDestroyHeadPool = 0x0206E858;
constexpr u32 kPoolTagPool = 0x0206EA14;
constexpr u32 kTempoOne = 0x1000000, kVolumeFull = 0x7F0000, kPanCentre = 0x400000, kFullVolume = 127;
constexpr u32 kTrackStart = 4;
} // namespace

// Resets a bound player for a fresh start: engine block, counters, tempo,
// the four fades, and the track slots that have data.
FEN_FUNC(SndPlayerRewind) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + player::kEngineBlock), r[1] = 0, r[2] = fen::Ld32(r, r[4] + player::kHandle);
    FEN_CALL(SndPlayerStart);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + player::kEngineBlock), r[1] = fen::Ld8(r, r[4] + player::kSongByte25), r[2] = 0;
    FEN_CALL(SndPlayerSetVolume);
    FEN_CYCLES(36);
    r[5] = fen::Ld32(r, kStatePool);
    fen::St32(r, r[4] + player::kPlaying, 0);
    fen::St8(r, r[4] + player::kByte3, 0);
    fen::St8(r, r[4] + player::kRunningTracks, 0);
    fen::St8(r, r[4] + player::kPausable, 1);
    fen::St32(r, r[4] + player::kStartStamp, fen::Ld32(r, r[5] + mgr::kTickCounter));
    fen::St8(r, r[4] + player::kTempo, player::kDefaultTempo);
    fen::St32(r, r[4] + player::kElapsed, 0);
    fen::St32(r, r[4] + player::kWord56, 0);
    fen::St32(r, r[4] + player::kTempoAccumulator, 0);
    fen::St32(r, r[4] + player::kTickIncrement,
              fen::Ld8(r, r[4] + player::kResolution) * 8 * fen::LdS16(r, r[5] + mgr::kTickPeriod));
    fen::St32(r, r[4] + player::kTickThreshold, fen::Ld32(r, kRewindThresholdPool));
    fen::St8(r, r[4] + player::kFadeBits, 0);
    fen::St32(r, r[4] + player::kTempoFade + player::kFadeCurrent, kTempoOne);
    fen::St16(r, r[4] + player::kTempoFade + player::kFadeRemaining, 0);
    fen::St32(r, r[4] + player::kPitchFade + player::kFadeCurrent, 0);
    fen::St16(r, r[4] + player::kPitchFade + player::kFadeRemaining, 0);
    fen::St32(r, r[4] + player::kVolumeFade + player::kFadeCurrent, kVolumeFull);
    fen::St16(r, r[4] + player::kVolumeFade + player::kFadeRemaining, 0);
    fen::St32(r, r[4] + player::kPanFade + player::kFadeCurrent, kPanCentre);
    fen::St16(r, r[4] + player::kPanFade + player::kFadeRemaining, 0);
    fen::St8(r, r[4] + player::kVolumeSetting, kFullVolume);
    for (r[6] = 0, r[7] = r[4] + player::kTracks; r[6] < fen::Ld8(r, r[4] + player::kTrackCount);
         r[6]++, r[7] += player::kTrackSize) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[7] + player::kTrackData);
        if (r[0] != 0) {
            FEN_CYCLES(16);
            fen::St8(r, r[7] + player::kTrackActive, 1);
            fen::St16(r, r[7] + player::kTrackCounter, 0);
            fen::St32(r, r[7] + player::kTrackRead, r[0]);
            fen::St32(r, r[7] + player::kTrackWord12, 0);
            fen::St32(r, r[7] + player::kTrackWord20, 0);
            fen::St8(r, r[7] + player::kTrackByte5, kFullVolume);
            fen::St8(r, r[7] + player::kTrackByte4, kTrackStart);
            fen::St8(r, r[7] + player::kTrackByte6, 0);
            fen::St32(r, r[7] + player::kTrackWord32, 0);
            fen::St32(r, r[7] + player::kTrackState,
                      fen::Ld32(r, r[4] + player::kEngineBlock) + eng::kTracks +
                          eng::kTrackSize * fen::Ld8(r, r[7] + player::kTrackEngineIndex));
        }
        fen::St8(r, r[4] + player::kRunningTracks, fen::Ld8(r, r[4] + player::kRunningTracks) + 1);
    }
    FEN_CYCLES(2);
    fen::St8(r, r[4] + player::kBound, 1);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR7);
}

// The data of the sought chunk kind whose first halfword is the id, or 0.
FEN_FUNC(SndChunkFindById) {
    FEN_CYCLES(3);
    for (r[2] = r[0] + song::kFileChunks;; r[2] = NextChunk(r, r[2])) {
        FEN_CYCLES(12);
        r[3] = TagAt(r, r[2]);
        if (r[3] == fen::Ld32(r, kSearchEndTagPool)) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
        if (r[3] == fen::Ld32(r, kSoughtTagPool) && fen::LdS16(r, r[2] + data::kChunkHead) == r[1]) {
            r[0] = r[2] + data::kChunkHead;
            FEN_RETURN_LR();
        }
    }
}

// Copies a song header's bytes into a player and binds its track chunks to
// the track slots: 0, or -1 when the song has more tracks than the player.
FEN_FUNC(SndPlayerBindSong) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0], r[5] = r[1];
    if (fen::Ld8(r, r[5] + song::kTrackCount) > fen::Ld8(r, r[4] + player::kCapacity)) {
        r[0] = static_cast<u32>(-1);
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CYCLES(18);
    fen::St8(r, r[4] + player::kResolution, fen::Lsr(fen::Ld16(r, r[5] + song::kResolution), 3));
    fen::St8(r, r[4] + player::kSongByte4, fen::Ld8(r, r[5] + song::kByte4));
    fen::St8(r, r[4] + player::kTrackCount, fen::Ld8(r, r[5] + song::kTrackCount));
    fen::St8(r, r[4] + player::kEngineValue, fen::Ld8(r, r[5] + song::kByte7));
    fen::St8(r, r[4] + player::kPriority, fen::Ld8(r, r[5] + song::kPriority));
    fen::St8(r, r[4] + player::kSongByte25, fen::Ld8(r, r[5] + song::kByte25));
    fen::St8(r, r[4] + player::kGroup, fen::Ld8(r, r[5] + song::kGroup));
    fen::St8(r, r[4] + player::kSongFlag, (fen::Ld8(r, r[5] + song::kFlags) & 0x80) != 0 ? 1 : 0);
    r[6] = r[4] + player::kTracks;
    // Track chunks past the player's capacity are not bound: their slots
    // would lie beyond the record.
    r[3] = r[6] + player::kTrackSize * fen::Ld8(r, r[4] + player::kCapacity);
    for (r[1] = r[5] + song::kChunks;; r[1] = NextChunk(r, r[1])) {
        FEN_CYCLES(12);
        r[0] = TagAt(r, r[1]);
        if (r[0] == fen::Ld32(r, kBindEndTagPool)) break;
        if (r[0] == fen::Ld32(r, kSkipTagPool) || r[0] != fen::Ld32(r, kTrackTagPool) || r[6] >= r[3]) continue;
        FEN_CYCLES(6);
        fen::St32(r, r[6] + player::kTrackData, r[1] + song::kTrackEvents);
        fen::St16(r, r[6] + player::kTrackId, fen::Ld8(r, r[1] + song::kTrackChunkId));
        fen::St8(r, r[6] + player::kTrackEngineIndex, fen::Ld8(r, r[1] + song::kTrackChunkIndex));
        r[6] += player::kTrackSize;
    }
    FEN_CYCLES(2);
    fen::St32(r, r[4] + player::kSong, r[5]);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR6);
}

// The dedicated player with this handle, or 0.
FEN_FUNC(SndPlayerByHandle) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = MaskIrq(r, fen::Ld32(r, kByHandleImePool));
    for (r[1] = fen::Ld32(r, fen::Ld32(r, kByHandleStatePool) + mgr::kDedicated); r[1] != 0;
         r[1] = fen::Ld32(r, r[1] + player::kNext)) {
        FEN_CYCLES(5);
        if (fen::Ld32(r, r[1] + player::kHandle) == r[0]) break;
    }
    RestoreIrq(r, fen::Ld32(r, kByHandleImePool), r[4]);
    FEN_CYCLES(2);
    r[0] = r[1];
    FEN_POP_RETURN(kR4);
}

// A new player of n track slots with its engine block, from the heap; 0 (reported) when either fails.
FEN_FUNC(SndPlayerCreate_at_0206E6A0) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[5] = r[0], r[6] = r[1], r[7] = r[2];
    r[0] = player::kHeadSize + player::kTrackSize * r[5];
    r[1] = heap::kDefaultAlign;
    r[2] = r[7];
    FEN_CALL(SndHeapAlloc);
    r[4] = r[0];
    if (r[4] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNoPlayerMemory, r[1] = 0, r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(24);
    fen::St32(r, r[4] + 0, 0);
    fen::St32(r, r[4] + 4, 0);
    fen::St32(r, r[4] + 8, 0);
    fen::St8(r, r[4] + player::kByte22, 0);
    fen::St8(r, r[4] + player::kRunningTracks, 0);
    fen::St32(r, r[4] + player::kStartStamp, 0);
    fen::St32(r, r[4] + player::kHandle, 0);
    fen::St16(r, r[4] + player::kTag, 0);
    fen::St8(r, r[4] + player::kResolution, player::kDefaultResolution);
    fen::St8(r, r[4] + player::kRunningTracks, 0);
    fen::St8(r, r[4] + player::kCapacity, r[5]);
    fen::St8(r, r[4] + player::kTrackCount, r[5]);
    fen::St8(r, r[4] + player::kEngineValue, r[6]);
    fen::St8(r, r[4] + player::kSongByte4, 0);
    fen::St8(r, r[4] + player::kPriority, 0);
    fen::St8(r, r[4] + player::kSongByte25, 0);
    fen::St32(r, r[4] + player::kBankFile, 0);
    fen::St32(r, r[4] + player::kSong, 0);
    r[0] = r[6];
    r[1] = fen::Ld32(r, kOwnerValuePool) | (r[7] & 0xFF);
    r[2] = r[7] & 0xFF;
    FEN_CALL(SndPlayerCreate);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + player::kEngineBlock, r[0]);
    if (r[0] == 0) {
        FEN_CYCLES(1);
        r[0] = r[4];
        FEN_CALL(SndHeapFree);
        FEN_CYCLES(3);
        r[0] = err::kNoEngineBlock, r[1] = 0, r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 2);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(12);
    fen::St8(r, r[4] + player::kTempo, player::kDefaultTempo);
    fen::St32(r, r[4] + player::kTempoAccumulator, 0);
    fen::St32(r, r[4] + player::kTickIncrement,
              player::kDefaultResolution * 8 * fen::LdS16(r, fen::Ld32(r, kStatePool) + mgr::kTickPeriod));
    fen::St32(r, r[4] + player::kTickThreshold, fen::Ld32(r, kCreateThresholdPool));
    fen::St32(r, r[4] + player::kHandler, fen::Ld32(r, kDefaultHandlerPool));
    fen::St32(r, r[4] + player::kHandlerArgument, 0);
    fen::St32(r, r[4] + player::kNext, 0);
    r[0] = r[4];
    FEN_CALL(SndSeqTracksReset);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_POP_RETURN(kR4ToR7);
}

// Stops a playing player at once, unlinks it from the dedicated list,
// releases its engine block and frees it.
FEN_FUNC(SndPlayerDestroy) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + player::kPlaying) == 1) {
        FEN_CYCLES(2);
        r[1] = 0, r[2] = 0;
        FEN_CALL(SndPlayerStop);
    }
    FEN_CYCLES(5);
    r[5] = MaskIrq(r, fen::Ld32(r, kDestroyImePool));
    for (r[1] = fen::Ld32(r, kDestroyHeadPool); fen::Ld32(r, r[1]) != 0; r[1] = fen::Ld32(r, r[1]) + player::kNext) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[1]) == r[4]) {
            fen::St32(r, r[1], fen::Ld32(r, r[4] + player::kNext));
            break;
        }
    }
    RestoreIrq(r, fen::Ld32(r, kDestroyImePool), r[5]);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + player::kEngineBlock);
    FEN_CALL(SndPlayerDestroy_at_02073350);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(SndHeapFree);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Replaces the pooled players by `count` new ones of `capacity` track slots:
// 0, -132 (those made before the failure stay) or a reported -193.
FEN_FUNC(SndPlayerPoolCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[6] = fen::Ld32(r, kStatePool);
    if (fen::Ld8(r, r[6] + mgr::kStarted) == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNotStarted, r[1] = 0, r[2] = 0;
        FEN_CALL(SndMgrEntryA);
        r[0] = err::kNotStarted;
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(6);
    r[7] = fen::Ld32(r, r[6] + mgr::kPooled);
    fen::St32(r, r[6] + mgr::kPooled, 0);
    r[9] = MaskIrq(r, fen::Ld32(r, kImePool));
    while (r[7] != 0) {
        FEN_CYCLES(3);
        r[0] = r[7];
        r[7] = fen::Ld32(r, r[7] + player::kNext);
        FEN_CALL(SndPlayerDestroy);
    }
    RestoreIrq(r, fen::Ld32(r, kImePool), r[9]);
    FEN_CYCLES(8);
    fen::St8(r, r[6] + mgr::kPoolPlayers, r[4]);
    fen::St8(r, r[6] + mgr::kPoolTracks, r[5]);
    r[9] = MaskIrq(r, fen::Ld32(r, kImePool));
    r[7] = r[6] + mgr::kPooled; // the link word the next player goes into
    r[8] = 0;                   // the result
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(r[4]); r[6]++) {
        FEN_CYCLES(4);
        r[0] = r[5], r[1] = r[5], r[2] = fen::Ld32(r, kPoolTagPool);
        FEN_CALL(SndPlayerCreate_at_0206E6A0);
        if (r[0] == 0) {
            r[8] = err::kNoPlayerMemory;
            break;
        }
        FEN_CYCLES(2);
        fen::St32(r, r[7], r[0]);
        r[7] = r[0] + player::kNext;
    }
    RestoreIrq(r, fen::Ld32(r, kImePool), r[9]);
    FEN_CYCLES(1);
    r[0] = r[8];
    FEN_POP_RETURN(kR4ToR9);
}
