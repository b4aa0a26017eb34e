// Ending one status group of an entity whose messages go out when the
// entity itself is shown: groups +0xD8, +0xE0, +0xEC, +0xEF, +0xF1, +0xF3,
// +0xF5 and +0xF7, each with the closing work of the value that ends, and the
// reset of the two link words that +0xD8 value 3 holds.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace ov29;
using setter_steps::CloseClear;
using setter_steps::OpenClear;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;

// ClearStatusD8's pool: texts by value, and the block whose bytes values 2
// and 4 write.
constexpr u32 kD8Text1 = 0x023068A8, kD8Text3 = 0x023068AC, kD8FlagBlockPool = 0x023068B0, kD8Text2 = 0x023068B4,
              kD8Text4 = 0x023068B8, kD8Text5 = 0x023068BC, kD8Text6 = 0x023068C0;
// StatusD8ThreeCleanup's pool: the block that holds the value-3 link words.
constexpr u32 kD8LinkBlockPool = 0x02306724;
constexpr u32 kD8LinkedValue = 3;

constexpr u32 kE0Text[] = {0x02306948, 0x0230694C};
constexpr u32 kNoSlot = 0xFF;
constexpr u32 kECTextOne = 0xCA0;
constexpr u32 kECText[] = {0, 0x023069F4, 0x023069F8, 0x023069FC};
constexpr u32 kEFText[] = {0x02306B18, 0x02306B20, 0x02306B1C, 0x02306B24};
constexpr u32 kEFLeaderEvent = 1;
constexpr u32 kF1Text[] = {0x02306BE8, 0x02306BEC, 0x02306BF0, 0x02306BF4};
constexpr u32 kRedrawWaitFrame = 0x31;
constexpr u32 kF3Text = 0x02306C60, kF5Text = 0x02306CCC, kF7Text = 0x02306D50;

fen::Flow Log(fen::Frame& f, u32* r, u32 id, u32 nth) {
    r[0] = r[5];
    r[1] = id;
    FEN_CALL_NTH(LogMessageIfSeen, nth);
    return fen::Flow::Next;
}

// The animation of the entity's statuses started afresh.
fen::Flow RestartAnimation(fen::Frame& f, u32* r) {
    r[0] = r[5];
    FEN_CALL(PickEntityAnimation);
    FEN_CYCLES(2);
    r[1] = r[0];
    r[0] = r[5];
    FEN_CALL(StartEntityAnimation);
    return fen::Flow::Next;
}

// The party leader's frame wait and grid redraw after its +0xF1 changed.
fen::Flow RedrawForLeader(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[6] + kDataLeader) == 0) return fen::Flow::Next;
    r[0] = kRedrawWaitFrame;
    FEN_CALL(ModeWaitFrame);
    FEN_CALL(DrawGridView);
    FEN_CALL(RedrawGridArea);
    return fen::Flow::Next;
}

// A one-message clear: the text of value v at texts[v - 1] (0 none). With
// WarpOnOne, value 1 ends with the entity's neighbour-test warp.
template <u32 Field, u32 Count, bool WarpOnOne = false>
fen::Flow SimpleClear(fen::Frame& f, u32* r, const u32 (&texts)[Count], u32 nth) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(OpenClear(f, r));
    if (r[6] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(3);
    r[7] = fen::Ld8(r, r[6] + Field);
    if (r[7] >= 1 && r[7] <= Count && texts[r[7] - 1] != 0) FEN_DO(Log(f, r, fen::Ld32(r, texts[r[7] - 1]), nth));
    FEN_DO(CloseClear(f, r, Field));
    if constexpr (WarpOnOne) {
        FEN_CYCLES(2);
        if (r[7] == 1) {
            r[0] = r[5];
            FEN_CALL(TryWarpSelfNeighbourTest);
        }
    }
    FEN_POP_RETURN(kSaved);
}
} // namespace

// Ends group +0xD8 of entity r1; r2 names a value whose own message is left
// out (0 none), r3 = 0 logs nothing. r0 goes on to the value-3 cleanup.
FEN_FUNC(ClearStatusD8) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    FEN_DO(OpenClear(f, r));
    if (r[6] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(3);
    switch (fen::Ld8(r, r[6] + kDataByteD8)) {
    case 1:
        if (r[7] != 1 && r[8] != 0) FEN_DO(Log(f, r, fen::Ld32(r, kD8Text1), 1));
        break;
    case 2:
        FEN_CYCLES(2);
        fen::St8(r, r[6] + kDataByteD8, 0);
        FEN_DO(RestartAnimation(f, r));
        FEN_CYCLES(4);
        fen::St8(r, fen::Ld32(r, fen::Ld32(r, kD8FlagBlockPool)) + kMsByte3E38, 0);
        if (r[7] != 2) {
            r[0] = 0;
            r[1] = r[5];
            r[2] = 0;
            FEN_CALL_NTH(FormatEntityName, 2);
            FEN_CYCLES(2);
            if (r[8] != 0) FEN_DO(Log(f, r, fen::Ld32(r, kD8Text2), 2));
        }
        break;
    case 3:
        FEN_CYCLES(2);
        if (r[7] != 3 && r[8] != 0) FEN_DO(Log(f, r, fen::Ld32(r, kD8Text3), 3));
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(StatusD8ThreeCleanup);
        break;
    case 4:
        FEN_CYCLES(3);
        fen::St8(r, r[6] + kDataByteD8, 0);
        r[0] = r[5];
        r[1] = 0;
        FEN_CALL(Ov29ReturnZero);
        FEN_CYCLES(2);
        if (r[8] != 0) FEN_DO(Log(f, r, fen::Ld32(r, kD8Text4), 4));
        FEN_CYCLES(3);
        fen::St8(r, fen::Ld32(r, fen::Ld32(r, kD8FlagBlockPool)) + kMsRebuildRequest, 1);
        break;
    case 5:
        if (r[8] != 0) FEN_DO(Log(f, r, fen::Ld32(r, kD8Text5), 5));
        break;
    case 6:
        if (r[8] != 0) FEN_DO(Log(f, r, fen::Ld32(r, kD8Text6), 6));
        break;
    default: break;
    }
    FEN_DO(CloseClear(f, r, kDataByteD8));
    FEN_POP_RETURN(kSaved);
}

// Ends group +0xE0 of entity r1 and forgets its linked slot.
FEN_FUNC(ClearStatusE0) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(OpenClear(f, r));
    if (r[6] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(3);
    r[7] = fen::Ld8(r, r[6] + kDataStatusE0);
    if (r[7] == 1 || r[7] == 2) FEN_DO(Log(f, r, fen::Ld32(r, kE0Text[r[7] - 1]), 1));
    FEN_CYCLES(3);
    fen::St8(r, r[6] + kDataStatusE0, 0);
    fen::St8(r, r[6] + kDataE0Slot, kNoSlot);
    r[0] = r[5];
    FEN_CALL(RefreshStatusMask);
    FEN_POP_RETURN(kSaved);
}

// Ends group +0xEC of entity r1; value 1's text is an immediate.
FEN_FUNC(ClearStatusEC) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(OpenClear(f, r));
    if (r[6] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(3);
    r[7] = fen::Ld8(r, r[6] + kDataStatusEC);
    if (r[7] == 1)
        FEN_DO(Log(f, r, kECTextOne, 1));
    else if (r[7] >= 2 && r[7] <= 4)
        FEN_DO(Log(f, r, fen::Ld32(r, kECText[r[7] - 1]), 2));
    FEN_DO(CloseClear(f, r, kDataStatusEC));
    FEN_POP_RETURN(kSaved);
}

// Ends group +0xEF of entity r1; r2 set keeps value 4 quiet and without its
// follow-up effect. Value 1 runs the leader event sequence afterwards.
FEN_FUNC(ClearStatusEF) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[8] = 0; // 1 the leader event, 2 the follow-up effect
    FEN_DO(OpenClear(f, r));
    if (r[6] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(3);
    switch (fen::Ld8(r, r[6] + kDataHidden)) {
    case 1:
        r[8] = kEFLeaderEvent;
        FEN_DO(Log(f, r, fen::Ld32(r, kEFText[0]), 1));
        break;
    case 2:
        FEN_CYCLES(5);
        r[0] = r[5];
        r[1] = static_cast<u32>(static_cast<s32>(fen::LdS16(r, r[6] + kDataId)));
        FEN_CALL(ResolveFormKindId);
        FEN_CYCLES(3);
        fen::St16(r, r[6] + kDataKindId, r[0]);
        r[0] = static_cast<u32>(static_cast<s32>(fen::LdS16(r, r[6] + kDataKindId)));
        FEN_CALL(ModeTable16B);
        FEN_CYCLES(2);
        fen::St16(r, r[5] + kEntGfxResource, r[0]);
        FEN_DO(RestartAnimation(f, r));
        FEN_DO(Log(f, r, fen::Ld32(r, kEFText[1]), 2));
        break;
    case 3: FEN_DO(Log(f, r, fen::Ld32(r, kEFText[2]), 3)); break;
    case 4:
        FEN_CYCLES(2);
        if (r[7] == 0) FEN_DO(Log(f, r, fen::Ld32(r, kEFText[3]), 4));
        r[8] = 2;
        break;
    default: break;
    }
    FEN_DO(CloseClear(f, r, kDataHidden));
    FEN_CYCLES(2);
    if (r[8] == kEFLeaderEvent) {
        r[0] = 1;
        FEN_CALL(LeaderEventSequence);
    }
    FEN_CYCLES(2);
    if (r[7] == 0 && r[8] == 2) {
        r[0] = r[5];
        FEN_CALL(TryEffectOnSelf);
    }
    FEN_POP_RETURN(kSaved);
}

// Ends group +0xF1 of entity r1; the party leader's grid is redrawn.
FEN_FUNC(ClearStatusF1) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(OpenClear(f, r));
    if (r[6] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(3);
    r[7] = fen::Ld8(r, r[6] + kDataByteF1);
    if (r[7] >= 1 && r[7] <= 4) FEN_DO(Log(f, r, fen::Ld32(r, kF1Text[r[7] - 1]), 1));
    FEN_DO(CloseClear(f, r, kDataByteF1));
    FEN_DO(RedrawForLeader(f, r));
    FEN_POP_RETURN(kSaved);
}

// Ends group +0xF3 of entity r1.
FEN_FUNC(ClearStatusF3) {
    constexpr u32 texts[] = {kF3Text};
    return SimpleClear<kDataStatusF3>(f, r, texts, 1);
}

// Ends group +0xF5 of entity r1.
FEN_FUNC(ClearStatusF5) {
    constexpr u32 texts[] = {kF5Text};
    return SimpleClear<kDataStatusF5>(f, r, texts, 1);
}

// Ends group +0xF7 of entity r1; value 1 may warp it off a refused tile.
FEN_FUNC(ClearStatusF7) {
    constexpr u32 texts[] = {kF7Text};
    return SimpleClear<kDataStatusF7, 1, true>(f, r, texts, 1);
}

// Zeroes the two link words of +0xD8 value 3 when entity r1 holds it.
FEN_FUNC(StatusD8ThreeCleanup) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    r[0] = r[4];
    FEN_CALL(EntityExists_at_02305C04);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    if (fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataByteD8) != kD8LinkedValue) FEN_POP_RETURN(kR4);
    FEN_CYCLES(6);
    fen::St32(r, fen::Ld32(r, fen::Ld32(r, kD8LinkBlockPool)) + kMsWord19904, 0);
    fen::St32(r, fen::Ld32(r, fen::Ld32(r, kD8LinkBlockPool)) + kMsWord1990C, 0);
    FEN_POP_RETURN(kR4);
}
