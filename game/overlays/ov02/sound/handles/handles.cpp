// Handles, group set-up and sub-heaps, and starting a sequence of a sequence
// archive: find it, acquire a player in its group, bind a sub-heap, load the
// bank, prepare. A handle and its player name each other, so either side can
// let go.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kGroupHeapDisposePool = 0x0232BF60, kHandleVeneerTargetPool = 0x0232BF74,
              kVeneer2c2e8TargetPool = 0x0232C2F0;
constexpr u32 kEmptySequence = 0xFFFFFFFF, kLoadBankAndWaves = 6;
FEN_INLINE u32 GroupAt(u32* r, u32 pool, u32 g) { return fen::Ld32(r, pool) + kSndGroupBytes * g; }
} // namespace

FEN_FUNC(Ov2SndGroupSetCount) {
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, kSndGroupCountFieldPool) + kSndGroupBytes * r[0], r[1] & 0xFFFF);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2SndGroupSetChannels) {
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kSndGroupChannelsFieldPool) + kSndGroupBytes * r[0], r[1]);
    FEN_RETURN_LR();
}

// A sub-heap inside a block of the parent heap, on the group's free list.
FEN_FUNC(Ov2SndGroupHeapAdd) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[6] = r[0];
    r[5] = r[2];
    fen::OutArg(r, 0, 0);
    r[0] = r[1];
    r[1] = r[5] + kSndGroupHeapBytes;
    r[2] = fen::Ld32(r, kGroupHeapDisposePool);
    r[3] = 0;
    FEN_CALL(Ov2SndHeapAlloc);
    r[4] = r[0];
    if (r[4] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kSndGroupHeapPlayer, 0);
    fen::St32(r, r[4] + kSndGroupHeapGroup, r[6]);
    fen::St32(r, r[4] + kSndGroupHeapHeap, 0);
    r[0] = r[4] + kSndGroupHeapBytes;
    r[1] = r[5];
    FEN_CALL(Ov2SndHeapCreate);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kSndGroupHeapHeap, r[0]);
    r[0] = GroupAt(r, kSndGroupsPoolHeapAdd, r[6]) + kSndGroupHeaps;
    r[1] = r[4];
    FEN_CALL(Ov2ListAppend);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(Ov2SndHandleVeneer2bf68) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0]);
    FEN_JUMP(fen::Ld32(r, kHandleVeneerTargetPool));
}

FEN_FUNC(Ov2SndHandleInit) {
    FEN_CYCLES(3);
    fen::St32(r, r[0], 0);
    FEN_RETURN_LR();
}

// The player plays on, unbound.
FEN_FUNC(Ov2SndHandleDetach) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[0]);
    if (r[1] == 0) FEN_RETURN_LR();
    FEN_CYCLES(3);
    fen::St32(r, r[1] + kSndPlayerHandle, 0);
    fen::St32(r, r[0], 0);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2SndHandleSetVolume) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0]);
    if (r[0] != 0) fen::St8(r, r[0] + kSndPlayerVolume, r[1]);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2SndHandleSetByteParam) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0]);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(2);
    r[0] = fen::Ld8(r, r[0] + kSndPlayerNumber);
    FEN_TAIL(SysArm7CmdParamForward4);
}

FEN_FUNC(Ov2SndHandleSetTrackParam) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0]);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(2);
    r[0] = fen::Ld8(r, r[0] + kSndPlayerNumber);
    FEN_TAIL(SysArm7Cmd07Offset12);
}

FEN_FUNC(Ov2SndHandleSetSource) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[0]);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(3);
    fen::St16(r, r[0] + kSndPlayerSourceKind, kSndSourceSeqArc);
    fen::St16(r, r[0] + kSndPlayerSourceId, r[1]);
    fen::St16(r, r[0] + kSndPlayerSourceIndex, r[2]);
    FEN_RETURN_LR();
}

// Makes room in the group when it is full (stopping its lowest player when
// the request's priority is not lower), then binds a new player to the handle.
FEN_FUNC(Ov2SndPlayerAcquire) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[5] = r[2];
    r[6] = GroupAt(r, kSndGroupsPoolAcquire, r[1]);
    if (fen::Ld32(r, r[7]) != 0) FEN_CALL(Ov2SndHandleDetach);
    FEN_CYCLES(4);
    if (fen::Ld16(r, r[6] + kSndGroupPlayers + kListCount) >= fen::Ld32(r, r[6] + kSndGroupPlayable)) {
        FEN_CYCLES(2);
        r[0] = r[6];
        r[1] = 0;
        FEN_CALL(Ov2ListNext);
        r[4] = r[0];
        if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[5]) < static_cast<s32>(fen::Ld8(r, r[4] + kSndPlayerPriority))) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        FEN_CALL(Ov2SndPlayerStop);
    }
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(Ov2SndPlayerAlloc);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(2);
    r[0] = r[6];
    r[1] = r[4];
    FEN_CALL(Ov2SndGroupInsert);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kSndPlayerHandle, r[7]);
    fen::St32(r, r[7], r[4]);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(Ov2SndVeneer2c2e8) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kVeneer2c2e8TargetPool));
}

// The group's first free sub-heap, cleared of whatever its last user loaded.
FEN_FUNC(Ov2SndGroupHeapBind) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[1];
    r[6] = GroupAt(r, kSndGroupsPoolHeapBind, r[0]) + kSndGroupHeaps;
    r[0] = r[6];
    r[1] = 0;
    FEN_CALL(Ov2ListNext);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(2);
    r[0] = r[6];
    r[1] = r[4];
    FEN_CALL(Ov2ListRemove);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kSndGroupHeapPlayer, r[5]);
    fen::St32(r, r[5] + kSndPlayerGroupHeap, r[4]);
    r[0] = fen::Ld32(r, r[4] + kSndGroupHeapHeap);
    FEN_CALL(Ov2SndHeapClear);
    r[0] = fen::Ld32(r, r[4] + kSndGroupHeapHeap);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(Ov2SndGroupHeapDispose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kSndGroupHeapHeap);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(Ov2SndHeapDestroy);
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, r[4] + kSndGroupHeapPlayer);
    if (r[1] != 0) {
        fen::St32(r, r[1] + kSndPlayerGroupHeap, 0);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[0] = GroupAt(r, kSndGroupsPoolHeapDispose, fen::Ld32(r, r[4] + kSndGroupHeapGroup)) + kSndGroupHeaps;
    r[1] = r[4];
    FEN_CALL(Ov2ListRemove);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2SndGroupsSetup) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    for (r[5] = 0; r[5] < kSndGroupCount; r[5] += 1) {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(Ov2SndArcGroupInfo);
        r[6] = r[0];
        if (r[6] == 0) continue;
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = fen::Ld8(r, r[6] + kSndGroupInfoCount);
        FEN_CALL(Ov2SndGroupSetCount);
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = fen::Ld16(r, r[6] + kSndGroupInfoChannels);
        FEN_CALL(Ov2SndGroupSetChannels);
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[6] + kSndGroupInfoHeapSize) == 0 || r[7] == 0) continue;
        for (r[4] = 0; r[4] < fen::Ld8(r, r[6] + kSndGroupInfoCount); r[4] += 1) {
            FEN_CYCLES(4);
            r[0] = r[5];
            r[1] = r[7];
            r[2] = fen::Ld32(r, r[6] + kSndGroupInfoHeapSize);
            FEN_CALL(Ov2SndGroupHeapAdd);
            if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(Ov2SndStartSeqArc) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 20;
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[0] = r[6];
    FEN_CALL(Ov2SndArcSeqArcInfo);
    if (r[0] == 0) {
        r[fen::SP] += 20;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, r[0]);
    FEN_CALL(Ov2SndArcFileAddress);
    r[4] = r[0];
    if (r[4] == 0) {
        r[fen::SP] += 20;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(1);
    r[1] = r[5];
    FEN_CALL(Ov2SndSeqArcEntryAt);
    if (r[0] == 0) {
        r[fen::SP] += 20;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(10);
    fen::OutArg(r, 0, r[0]);
    fen::OutArg(r, 1, r[4]);
    fen::OutArg(r, 2, r[6]);
    fen::OutArg(r, 3, r[5]);
    r[1] = fen::Ld8(r, r[0] + kSeqEntryGroup);
    r[2] = fen::Ld16(r, r[0] + kSeqEntryBank);
    r[3] = fen::Ld8(r, r[0] + kSeqEntryPriority);
    r[0] = r[7];
    FEN_CALL(Ov2SndStartSeq);
    r[fen::SP] += 20;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(Ov2SndStartSeq) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 12; // +0 the outgoing word, +4 the bank image
    r[9] = r[0];
    r[8] = r[1];
    r[7] = r[2];
    r[1] = r[8];
    r[2] = r[3];
    FEN_CALL(Ov2SndPlayerAcquire);
    r[6] = r[0];
    if (r[6] == 0) {
        r[fen::SP] += 12;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(2);
    r[0] = r[8];
    r[1] = r[6];
    FEN_CALL(Ov2SndGroupHeapBind);
    FEN_CYCLES(5);
    fen::OutArg(r, 0, fen::Sp(r, 4));
    r[2] = r[0];
    r[0] = r[7];
    r[1] = kLoadBankAndWaves;
    r[3] = 0;
    FEN_CALL(Ov2SndLoadBank);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(Ov2SndVeneer2c2e8);
        r[0] = 0;
        r[fen::SP] += 12;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(8);
    r[5] = fen::InArg(r, f, 0); // the entry
    r[4] = fen::InArg(r, f, 1); // the archive file
    r[0] = r[6];
    r[1] = r[4] + fen::Ld32(r, r[4] + kSeqArcData);
    r[2] = fen::Ld32(r, r[5] + kSeqEntryOffset);
    r[3] = fen::Ld32(r, fen::Sp(r, 4));
    FEN_CALL(Ov2SndPlayerPrepare);
    FEN_CYCLES(2);
    r[0] = r[9];
    r[1] = fen::Ld8(r, r[5] + kSeqEntryVolume);
    FEN_CALL(Ov2SndHandleSetVolume);
    FEN_CYCLES(2);
    r[0] = r[9];
    r[1] = fen::Ld8(r, r[5] + kSeqEntryParam);
    FEN_CALL(Ov2SndHandleSetByteParam);
    FEN_CYCLES(3);
    r[0] = r[9];
    r[1] = fen::InArg(r, f, 2);
    r[2] = fen::InArg(r, f, 3);
    FEN_CALL(Ov2SndHandleSetSource);
    r[0] = 1;
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// 0 for a negative index, one past the count or an empty slot.
FEN_FUNC(Ov2SndSeqArcEntryAt) {
    FEN_CYCLES(8);
    if (static_cast<s32>(r[1]) < 0 || r[1] >= fen::Ld32(r, r[0] + kSeqArcCount)) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[0] = r[0] + kSeqArcEntries + kSeqArcEntryBytes * r[1];
    if (fen::Ld32(r, r[0] + kSeqEntryOffset) == kEmptySequence) r[0] = 0;
    FEN_RETURN_LR();
}
