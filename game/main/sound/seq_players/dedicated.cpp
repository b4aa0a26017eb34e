// Dedicated players: one player of its own for a song the game keeps in
// memory, opened, started, stopped, adjusted and closed by a handle (the
// song's id + 0x10000).
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kMagicPool = 0x0206D8F8, kVersionPool = 0x0206D8FC, kOwnerTagPool = 0x0206D900,
              kOpenImePool = 0x0206D904, kOpenHeadPool = 0x0206D908;
constexpr u32 kDefaultHandlerPool = 0x0206D9A0;
constexpr u32 kStopAllImePool = 0x0206DB34, kStopAllStatePool = 0x0206DB38;
constexpr u32 kSongChunkId = 1;
} // namespace

// The player of a handle, or -66 reported; leaves the routine on failure.
#define SND_PLAYER_OF(handleReg, nth)                      \
    r[0] = handleReg;                                      \
    FEN_CALL(SndPlayerByHandle);                           \
    if (r[0] == 0) {                                       \
        FEN_CYCLES(4);                                     \
        r[0] = err::kNoPlayer, r[1] = handleReg, r[2] = 0; \
        FEN_CALL_NTH(SndMgrEntryA, nth);                   \
        r[0] = err::kNoPlayer;                             \
        FEN_POP_RETURN(kR4ToR7);                           \
    }

// Opens a dedicated player on in-memory song data: its handle, or the header
// check's code, -73, -67 or -128.
FEN_FUNC(SndDedicatedOpen) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, kMagicPool), r[2] = fen::Ld32(r, kVersionPool);
    FEN_CALL(SndDataHeaderCheck);
    if (static_cast<s32>(r[0]) < 0) FEN_POP_RETURN(kR4ToR7);
    FEN_CYCLES(2);
    r[5] = r[0] + player::kHandleBase;
    r[0] = r[5];
    FEN_CALL(SndPlayerByHandle);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = err::kPlayerIdInUse, r[1] = r[5], r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 1);
        r[0] = err::kPlayerIdInUse;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(2);
    r[0] = r[4], r[1] = kSongChunkId;
    FEN_CALL(SndChunkFindById);
    r[6] = r[0];
    if (r[6] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNoSongChunk, r[1] = r[4], r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 2);
        r[0] = err::kNoSongChunk;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[6] + song::kTrackCount);
    r[1] = fen::Ld8(r, r[6] + song::kByte7);
    r[2] = fen::Ld32(r, kOwnerTagPool);
    FEN_CALL(SndPlayerCreate_at_0206E6A0);
    r[7] = r[0];
    if (r[7] == 0) {
        r[0] = err::kNoMemory;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[7] + player::kHandle, r[5]);
    fen::St32(r, r[7] + player::kBankFile, r[4]);
    r[0] = r[7], r[1] = r[6];
    FEN_CALL(SndPlayerBindSong);
    FEN_CYCLES(6);
    fen::St8(r, r[7] + player::kBankStart, 0);
    r[5] = MaskIrq(r, fen::Ld32(r, kOpenImePool));
    for (r[1] = fen::Ld32(r, kOpenHeadPool); fen::Ld32(r, r[1]) != 0; r[1] = fen::Ld32(r, r[1]) + player::kNext)
        FEN_CYCLES(4);
    fen::St32(r, r[1], r[7]);
    RestoreIrq(r, fen::Ld32(r, kOpenImePool), r[5]);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[7] + player::kHandle);
    FEN_POP_RETURN(kR4ToR7);
}

// Destroys the player of a handle: the handle, or -66 reported.
FEN_FUNC(SndDedicatedClose) {
    FEN_CYCLES(3);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0];
    SND_PLAYER_OF(r[4], 1);
    FEN_CALL(SndPlayerDestroy);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_POP_RETURN(kR4ToR7);
}

// Sets the routine the engine calls when the player ends, stops or is held
// (0 restores the default): 0, or -66 reported.
FEN_FUNC(SndDedicatedSetHandler) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    SND_PLAYER_OF(r[4], 1);
    FEN_CYCLES(4);
    if (r[5] != 0) {
        fen::St32(r, r[0] + player::kHandler, r[5]);
        fen::St32(r, r[0] + player::kHandlerArgument, r[6]);
    } else {
        fen::St32(r, r[0] + player::kHandler, fen::Ld32(r, kDefaultHandlerPool));
        fen::St32(r, r[0] + player::kHandlerArgument, 0);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR7);
}

// Whether the player of a handle plays; -66 unreported when there is none.
FEN_FUNC(SndDedicatedState) {
    FEN_CYCLES(2);
    fen::Push(r, 1u << 3 | kLr);
    FEN_CALL(SndPlayerByHandle);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? fen::LdS8(r, r[0] + player::kPlaying) : err::kNoPlayer;
    FEN_POP_RETURN(1u << 3);
}

// Starts the player of a handle (rewound first when asked or never rewound;
// stopped at once first when it plays): 0 or a negative code.
FEN_FUNC(SndDedicatedPlay) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    SND_PLAYER_OF(r[4], 1);
    r[7] = r[0];
    FEN_CYCLES(3);
    if (fen::LdS8(r, r[7] + player::kStopLock) == 1) {
        FEN_CYCLES(4);
        r[0] = err::kPlayerBusy, r[1] = r[4], r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 2);
        r[0] = err::kPlayerBusy;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(3);
    if (fen::LdS8(r, r[7] + player::kBound) == 0) r[6] = 1;
    if (r[6] == 1) {
        FEN_CYCLES(2);
        if (fen::LdS8(r, r[7] + player::kPlaying) == 1) {
            FEN_CYCLES(2);
            r[0] = r[4], r[1] = 0;
            FEN_CALL(SndDedicatedStop);
        }
        FEN_CYCLES(1);
        r[0] = r[7];
        FEN_CALL(SndPlayerRewind);
        if (static_cast<s32>(r[0]) < 0) FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[7] + player::kVolumeFade + player::kFadeCurrent, 0);
    fen::St16(r, r[7] + player::kVolumeFade + player::kFadeRemaining, 0);
    fen::St8(r, r[7] + player::kStartPending, r[6]);
    FEN_CALL(SndMgrPauseState);
    FEN_CYCLES(4);
    fen::St8(r, r[7] + player::kHeld, r[0] != 0 && fen::LdS8(r, r[7] + player::kPausable) != 0 ? 1 : 0);
    r[0] = r[7], r[1] = 0, r[2] = 0, r[3] = r[5];
    FEN_CALL(SndPlayerStart_at_0206DB7C);
    FEN_CYCLES(2);
    if (static_cast<s32>(r[0]) >= 0) r[0] = 0;
    FEN_POP_RETURN(kR4ToR7);
}

// Stops the player of a handle, with a fade-out of t ms: 0, or -66 reported.
FEN_FUNC(SndDedicatedStop) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1];
    SND_PLAYER_OF(r[4], 1);
    FEN_CYCLES(2);
    r[1] = r[5], r[2] = 0;
    FEN_CALL(SndPlayerStop);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR7);
}

// Stops every dedicated player with a fade-out of t ms, interrupts masked throughout.
FEN_FUNC(SndDedicatedStopAll) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[6] = MaskIrq(r, fen::Ld32(r, kStopAllImePool));
    for (r[5] = fen::Ld32(r, fen::Ld32(r, kStopAllStatePool) + mgr::kDedicated); r[5] != 0;
         r[5] = fen::Ld32(r, r[5] + player::kNext)) {
        FEN_CYCLES(4);
        r[0] = r[5], r[1] = r[4], r[2] = 0;
        FEN_CALL(SndPlayerStop);
    }
    RestoreIrq(r, fen::Ld32(r, kStopAllImePool), r[6]);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4ToR6);
}

// Applies a parameter block to the player of a handle: 0, or -66 reported.
FEN_FUNC(SndDedicatedSetParams) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1];
    SND_PLAYER_OF(r[4], 1);
    FEN_CYCLES(1);
    r[1] = r[5];
    FEN_CALL(SndPlayerApplyParams);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR7);
}

#undef SND_PLAYER_OF
