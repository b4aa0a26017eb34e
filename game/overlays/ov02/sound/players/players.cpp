// The sixteen sequence players that mirror the ARM7's, handed out by
// priority, and the 32 player groups they play in. The ARM7 reports only
// which players are still playing; everything else the layer keeps itself,
// and it trusts the report only once a player's prepare has been carried out.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

FEN_FUNC(Ov2SndPlayerPoolInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[0] = fen::Ld32(r, kSndActivePoolInit);
    r[1] = kSndPlayerLink;
    FEN_CALL_NTH(Ov2ListInit, 1);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kSndFreePoolInit);
    r[1] = kSndPlayerLink;
    FEN_CALL_NTH(Ov2ListInit, 2);
    FEN_CYCLES(3);
    r[5] = fen::Ld32(r, kSndPlayersPoolInit);
    r[6] = fen::Ld32(r, kSndFreePoolInit);
    r[4] = 0;
    do {
        FEN_CYCLES(7);
        r[1] = r[5] + kSndPlayerBytes * r[4];
        fen::St8(r, r[1] + kSndPlayerStatus, kSndStatusFree);
        fen::St8(r, r[1] + kSndPlayerNumber, r[4]);
        r[0] = r[6];
        FEN_CALL(Ov2ListAppend);
        r[4] += 1;
    } while (r[4] < kSndPlayerCount);
    FEN_CYCLES(2);
    r[6] = fen::Ld32(r, kSndGroupsPoolInit);
    r[4] = 0;
    do {
        FEN_CYCLES(4);
        r[5] = r[6] + kSndGroupBytes * r[4];
        r[0] = r[5] + kSndGroupPlayers;
        r[1] = kSndPlayerGroupLink;
        FEN_CALL_NTH(Ov2ListInit, 3);
        FEN_CYCLES(3);
        r[0] = r[5] + kSndGroupHeaps;
        r[1] = kSndGroupHeapLink;
        FEN_CALL_NTH(Ov2ListInit, 4);
        FEN_CYCLES(7);
        fen::St8(r, r[5] + kSndGroupVolume, kSndVolumeMax);
        fen::St32(r, r[5] + kSndGroupPlayable, 1);
        fen::St32(r, r[5] + kSndGroupChannels, 0);
        r[4] += 1;
    } while (r[4] < kSndGroupCount);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

namespace {
// One entry of the signed 16-bit volume table.
FEN_INLINE s32 Level(u32* r, u32 table, u32 volume) { return static_cast<s16>(fen::Ld16(r, table + 2 * volume)); }
} // namespace

// Once a frame: notes finished prepares, lets go of players whose sequence
// has ended on the ARM7, runs the faders, sends changed volume levels, stops
// finished fades and starts what was prepared the frame before.
FEN_FUNC(Ov2SndPlayersFrame) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    FEN_CALL(SysArm7SharedStatusRead);
    FEN_CYCLES(3);
    r[7] = r[0];
    r[0] = fen::Ld32(r, kSndActivePoolFrame);
    r[1] = 0;
    FEN_CALL_NTH(Ov2ListNext, 1);
    r[5] = r[0];
    while (r[5] != 0) {
        FEN_CYCLES(4);
        // The successor first: this player may leave the list.
        r[0] = fen::Ld32(r, kSndActivePoolFrame);
        r[1] = r[5];
        FEN_CALL_NTH(Ov2ListNext, 2);
        r[4] = r[0];
        FEN_CYCLES(2);
        if (fen::Ld8(r, r[5] + kSndPlayerStarted) == 0) {
            FEN_CYCLES(2);
            r[0] = fen::Ld32(r, r[5] + kSndPlayerTag);
            FEN_CALL(SysArm7CmdTagDone);
            if (r[0] != 0) fen::St8(r, r[5] + kSndPlayerStarted, 1);
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[5] + kSndPlayerStarted) != 0) {
            FEN_CYCLES(4);
            const u32 number = fen::Ld8(r, r[5] + kSndPlayerNumber);
            if ((r[7] & (1u << (number & 31))) == 0 || number >= 32) {
                r[0] = r[5];
                FEN_CALL_NTH(Ov2SndPlayerRelease, 1);
                r[5] = r[4];
                continue;
            }
        }
        FEN_CYCLES(2);
        r[0] = r[5] + kSndPlayerFader;
        FEN_CALL(Ov2SndFaderStep);
        FEN_CYCLES(2);
        r[0] = r[5] + kSndPlayerFader;
        FEN_CALL_NTH(Ov2SndFaderGet, 1);
        FEN_CYCLES(16);
        r[6] = fen::Ld32(r, kSndVolumeTablePoolFrame);
        r[1] = fen::Ld32(r, r[5] + kSndPlayerGroup);
        s32 level = Level(r, r[6], fen::Ld8(r, r[1] + kSndGroupVolume)) +
                    Level(r, r[6], fen::Ld8(r, r[5] + kSndPlayerVolume2)) +
                    Level(r, r[6], fen::Ld8(r, r[5] + kSndPlayerVolume)) +
                    Level(r, r[6], static_cast<u32>(static_cast<s32>(r[0]) >> 8));
        const s32 maximum = static_cast<s32>(fen::Ld32(r, kSndLevelMaxPool));
        if (level < -32768) level = -32768;
        if (level > maximum) level = maximum;
        r[1] = static_cast<u32>(level);
        if (static_cast<s32>(static_cast<s16>(fen::Ld16(r, r[5] + kSndPlayerLevel))) != level) {
            FEN_CYCLES(4);
            r[8] = r[1];
            r[0] = fen::Ld8(r, r[5] + kSndPlayerNumber);
            FEN_CALL(SysArm7CmdParamForward6);
            fen::St16(r, r[5] + kSndPlayerLevel, r[8]);
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[5] + kSndPlayerStatus) == kSndStatusFading) {
            FEN_CYCLES(2);
            r[0] = r[5] + kSndPlayerFader;
            FEN_CALL(Ov2SndFaderDone);
            if (r[0] != 0) {
                FEN_CYCLES(1);
                r[0] = r[5];
                FEN_CALL(Ov2SndPlayerStop);
            }
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[5] + kSndPlayerStartPending) != 0) {
            FEN_CYCLES(3);
            r[0] = fen::Ld8(r, r[5] + kSndPlayerNumber);
            FEN_CALL(SysArm7Cmd03);
            fen::St8(r, r[5] + kSndPlayerStartPending, 0);
        }
        r[5] = r[4];
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

namespace {
// Before the first member of higher priority: ascending, newcomers after
// their equals.
fen::Flow InsertByPriority(fen::Frame& f, u32* r, u32 list) {
    FEN_CYCLES(4);
    r[5] = list;
    r[0] = r[5];
    r[1] = 0;
    FEN_CALL_NTH(Ov2ListNext, 1);
    while (r[0] != 0) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[0] + kSndPlayerPriority) > fen::Ld8(r, r[4] + kSndPlayerPriority)) break;
        r[1] = r[0];
        r[0] = r[5];
        FEN_CALL_NTH(Ov2ListNext, 2);
    }
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[5];
    r[2] = r[4];
    FEN_CALL(Ov2ListInsertBefore);
    return fen::Flow::Next;
}
} // namespace

FEN_FUNC(Ov2SndPrioListInsert) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_DO(InsertByPriority(f, r, fen::Ld32(r, kSndActivePoolPrioInsert)));
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(Ov2SndGroupInsert) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[4] = r[1];
    FEN_DO(InsertByPriority(f, r, r[6] + kSndGroupPlayers));
    FEN_CYCLES(1);
    fen::St32(r, r[4] + kSndPlayerGroup, r[6]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(Ov2SndPlayerStop) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kSndPlayerStatus) == kSndStatusFading) {
        FEN_CYCLES(3);
        r[0] = fen::Ld8(r, r[4] + kSndPlayerNumber);
        r[1] = fen::Ld32(r, kSndStopLevelPool);
        FEN_CALL(SysArm7CmdParamForward6);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld8(r, r[4] + kSndPlayerNumber);
    FEN_CALL(SysArm7Cmd01);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(Ov2SndPlayerRelease);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2SndPlayerAlloc) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[0] = fen::Ld32(r, kSndFreePoolAlloc);
    r[1] = 0;
    FEN_CALL_NTH(Ov2ListNext, 1);
    r[4] = r[0];
    if (r[4] == 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kSndActivePoolAlloc);
        r[1] = 0;
        FEN_CALL_NTH(Ov2ListNext, 2);
        r[4] = r[0];
        FEN_CYCLES(3);
        if (static_cast<s32>(r[5]) < static_cast<s32>(fen::Ld8(r, r[4] + kSndPlayerPriority))) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5);
        }
        FEN_CYCLES(1);
        r[0] = r[4];
        FEN_CALL(Ov2SndPlayerStop);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kSndFreePoolAlloc);
    r[1] = r[4];
    FEN_CALL(Ov2ListRemove);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kSndPlayerPriority, r[5]);
    r[0] = r[4];
    FEN_CALL(Ov2SndPrioListInsert);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}

// Unbinds the handle, the group and the group heap, and puts the player back
// on the free list.
FEN_FUNC(Ov2SndPlayerRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, r[4] + kSndPlayerHandle);
    if (r[1] != 0) {
        FEN_CYCLES(3);
        fen::St32(r, r[1], 0);
        fen::St32(r, r[4] + kSndPlayerHandle, 0);
    }
    FEN_CYCLES(3);
    r[5] = fen::Ld32(r, r[4] + kSndPlayerGroup);
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL_NTH(Ov2ListRemove, 1);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kSndPlayerGroup, 0);
    r[1] = fen::Ld32(r, r[4] + kSndPlayerGroupHeap);
    if (r[1] != 0) {
        FEN_CYCLES(2);
        r[0] = r[5] + kSndGroupHeaps;
        FEN_CALL_NTH(Ov2ListAppend, 1);
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kSndPlayerGroupHeap);
        fen::St32(r, r[0] + kSndGroupHeapPlayer, 0);
        fen::St32(r, r[4] + kSndPlayerGroupHeap, 0);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kSndActivePoolRelease);
    r[1] = r[4];
    FEN_CALL_NTH(Ov2ListRemove, 2);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kSndFreePoolRelease);
    r[1] = r[4];
    FEN_CALL_NTH(Ov2ListAppend, 2);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kSndPlayerStatus, kSndStatusFree);
    FEN_POP_RETURN(kR4 | kR5);
}

// A fading player drops to priority 0, first in both lists, so that it is
// the first one stolen or displaced.
FEN_FUNC(Ov2SndPlayerStopFade) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[5] + kSndPlayerStatus) == kSndStatusFree) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(1);
    if (r[4] == 0) {
        r[0] = r[5];
        FEN_CALL(Ov2SndPlayerStop);
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[0] = r[5] + kSndPlayerFader;
    r[1] = 0;
    r[2] = r[4];
    FEN_CALL(Ov2SndFaderSet);
    FEN_CYCLES(2);
    r[0] = r[5];
    r[1] = 0;
    FEN_CALL(Ov2SndPlayerSetPrio);
    FEN_CYCLES(2);
    fen::St8(r, r[5] + kSndPlayerStatus, kSndStatusFading);
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(Ov2SndPlayerSetPrio) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[4] = fen::Ld32(r, r[6] + kSndPlayerGroup);
    if (r[4] != 0) {
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL_NTH(Ov2ListRemove, 1);
        fen::St32(r, r[6] + kSndPlayerGroup, 0);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kSndActivePoolSetPrio);
    r[1] = r[6];
    FEN_CALL_NTH(Ov2ListRemove, 2);
    FEN_CYCLES(2);
    fen::St8(r, r[6] + kSndPlayerPriority, r[5]);
    if (r[4] != 0) {
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL(Ov2SndGroupInsert);
    }
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_CALL(Ov2SndPrioListInsert);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The first frame update after a reset brings the fader to full volume.
FEN_FUNC(Ov2SndPlayerReset) {
    FEN_CYCLES(11);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = 0;
    fen::St8(r, r[4] + kSndPlayerByte46, r[1]);
    fen::St8(r, r[4] + kSndPlayerStarted, r[1]);
    fen::St8(r, r[4] + kSndPlayerStartPending, r[1]);
    fen::St16(r, r[4] + kSndPlayerSourceKind, r[1]);
    fen::St16(r, r[4] + kSndPlayerLevel, r[1]);
    fen::St8(r, r[4] + kSndPlayerVolume, kSndVolumeMax);
    fen::St8(r, r[4] + kSndPlayerVolume2, kSndVolumeMax);
    r[0] = r[4] + kSndPlayerFader;
    FEN_CALL(Ov2SndFaderInit);
    FEN_CYCLES(3);
    r[0] = r[4] + kSndPlayerFader;
    r[1] = kSndFaderFull;
    r[2] = 1;
    FEN_CALL(Ov2SndFaderSet);
    FEN_POP_RETURN(kR4);
}

// The start itself goes out with the next frame update, after the queue has
// sent the prepare.
FEN_FUNC(Ov2SndPlayerPrepare) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, r[5] + kSndPlayerGroup);
    r[0] = fen::Ld8(r, r[5] + kSndPlayerNumber);
    FEN_CALL(SysArm7Cmd02);
    FEN_CYCLES(2);
    r[2] = fen::Ld32(r, r[4] + kSndGroupChannels);
    if (r[2] != 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld8(r, r[5] + kSndPlayerNumber);
        r[1] = fen::Ld32(r, kSndChannelRestrictPool);
        FEN_CALL(SysArm7Cmd09);
    }
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(Ov2SndPlayerReset);
    FEN_CALL(SysArm7CmdCurrentTag);
    FEN_CYCLES(5);
    fen::St32(r, r[5] + kSndPlayerTag, r[0]);
    fen::St8(r, r[5] + kSndPlayerStartPending, 1);
    fen::St8(r, r[5] + kSndPlayerStatus, kSndStatusPlaying);
    FEN_POP_RETURN(kR4 | kR5);
}
