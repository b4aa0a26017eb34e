// The 76-byte transfer form in which members travel between consoles, the
// member cell test, and the forwarders that hand on a member's name.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
// RosterMemberTransfer, 76 bytes.
constexpr u32 kXferInUse = 0, kXferZero2 = 2, kXferZero3 = 3, kXferByte1 = 4, kXferByte2 = 5, kXferByte3 = 6,
              kXferKind = 8, kXferByte6 = 10, kXferByte7 = 11, kXferHalf8 = 12, kXferHalf10 = 14, kXferBytes12 = 16,
              kXferWord16 = 20, kXferIdSet = 24, kXferByte32 = 36, kXferZero37 = 37, kXferZero38 = 38,
              kXferZero40 = 40, kXferCells = 42, kXferName = 66;
constexpr u32 kCellHalves = kCellCount * kCellSize / 2;
} // namespace

// Fills a transfer record from a member.
FEN_FUNC(RosterMemberToTransfer) {
    FEN_CYCLES(40);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    fen::St16(r, r[4] + kXferInUse, fen::Ld8(r, r[5] + kMemFlags) & kInUse);
    fen::St8(r, r[4] + kXferByte1, fen::Ld8(r, r[5] + kMemByte1));
    fen::St8(r, r[4] + kXferByte2, fen::Ld8(r, r[5] + kMemByte2));
    fen::St8(r, r[4] + kXferByte3, fen::Ld8(r, r[5] + kMemByte3));
    fen::St16(r, r[4] + kXferKind, fen::Ld16(r, r[5] + kMemKind));
    fen::St8(r, r[4] + kXferByte6, fen::Ld8(r, r[5] + kMemByte6));
    fen::St8(r, r[4] + kXferByte7, fen::Ld8(r, r[5] + kMemByte7));
    fen::St16(r, r[4] + kXferHalf8, fen::Ld16(r, r[5] + kMemHalf8));
    fen::St16(r, r[4] + kXferHalf10, fen::Ld16(r, r[5] + kMemHalf10));
    for (r[0] = 0; r[0] < 4; r[0]++) fen::St8(r, r[4] + kXferBytes12 + r[0], fen::Ld8(r, r[5] + kMemBytes12 + r[0]));
    for (r[0] = 0; r[0] < kIdSetBytes; r[0] += 4)
        fen::St32(r, r[4] + kXferIdSet + r[0], fen::Ld32(r, r[5] + kMemIdSet + r[0]));
    fen::St32(r, r[4] + kXferWord16, fen::Ld32(r, r[5] + kMemWord16));
    fen::St8(r, r[4] + kXferByte32, fen::Ld8(r, r[5] + kMemByte32));
    for (r[0] = 0; r[0] < kCellHalves; r[0]++)
        fen::St16(r, r[4] + kXferCells + 2 * r[0], fen::Ld16(r, r[5] + kMemCells + 2 * r[0]));
    r[0] = r[4] + kXferName, r[1] = r[5] + kMemName, r[2] = kNameBytes;
    FEN_CALL(TextCopyPadded);
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kXferZero2, 0);
    fen::St8(r, r[4] + kXferZero3, 0);
    fen::St8(r, r[4] + kXferZero37, 0);
    fen::St16(r, r[4] + kXferZero38, 0);
    fen::St16(r, r[4] + kXferZero40, 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// Fills a member from a transfer record.
FEN_FUNC(RosterMemberFromTransfer) {
    FEN_CYCLES(40);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    fen::St8(r, r[4] + kMemFlags, fen::Ld16(r, r[5] + kXferInUse) & kInUse);
    fen::St8(r, r[4] + kMemByte1, fen::Ld8(r, r[5] + kXferByte1));
    fen::St8(r, r[4] + kMemByte2, fen::Ld8(r, r[5] + kXferByte2));
    fen::St8(r, r[4] + kMemByte3, fen::Ld8(r, r[5] + kXferByte3));
    fen::St16(r, r[4] + kMemKind, fen::Ld16(r, r[5] + kXferKind));
    fen::St8(r, r[4] + kMemByte6, fen::Ld8(r, r[5] + kXferByte6));
    fen::St8(r, r[4] + kMemByte7, fen::Ld8(r, r[5] + kXferByte7));
    fen::St16(r, r[4] + kMemHalf8, fen::Ld16(r, r[5] + kXferHalf8));
    fen::St16(r, r[4] + kMemHalf10, fen::Ld16(r, r[5] + kXferHalf10));
    for (r[0] = 0; r[0] < 4; r[0]++) fen::St8(r, r[4] + kMemBytes12 + r[0], fen::Ld8(r, r[5] + kXferBytes12 + r[0]));
    for (r[0] = 0; r[0] < kIdSetBytes; r[0] += 4)
        fen::St32(r, r[4] + kMemIdSet + r[0], fen::Ld32(r, r[5] + kXferIdSet + r[0]));
    fen::St32(r, r[4] + kMemWord16, fen::Ld32(r, r[5] + kXferWord16));
    fen::St8(r, r[4] + kMemByte32, fen::Ld8(r, r[5] + kXferByte32));
    for (r[0] = 0; r[0] < kCellHalves; r[0]++)
        fen::St16(r, r[4] + kMemCells + 2 * r[0], fen::Ld16(r, r[5] + kXferCells + 2 * r[0]));
    r[0] = r[4] + kMemName, r[1] = r[5] + kXferName, r[2] = kNameBytes;
    FEN_CALL(TextCopyPadded);
    FEN_POP_RETURN(kR4 | kR5);
}

// Whether a usable member may take the id derived from a value into a cell.
FEN_FUNC(RosterMemberCellTest) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(RosterMemberUsable);
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = r[5];
    FEN_CALL(Rec16Half8CurU);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(StateBlockEntryAt);
    FEN_CYCLES(6);
    r[6] = r[0];
    for (r[1] = 0; r[1] < kCellCount; r[1]++) {
        FEN_CYCLES(5);
        r[2] = r[6] + kMemCells + kCellSize * r[1];
        if ((fen::Ld8(r, r[2] + kCellFlags) & 1) != 0 && fen::LdS16(r, r[2] + kCellId) == r[5]) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = r[5];
    r[1] = fen::LdS16(r, r[6] + kMemKind);
    FEN_CALL(KindListsHaveId);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Hands a member's name and kind on to the routine of the pool word.
FEN_FUNC(RosterMemberNameForward) {
    FEN_CYCLES(5);
    r[1] = fen::LdS16(r, r[0] + kMemKind);
    r[0] += kMemName;
    FEN_JUMP(fen::Ld32(r, 0x02056080));
}

// Hands on a member's name as the second argument.
FEN_FUNC(RosterNameForwardA) {
    FEN_CYCLES(4);
    r[1] += kMemName;
    FEN_JUMP(fen::Ld32(r, 0x02056090));
}

// Hands on a member's name as the second argument, to the other routine.
FEN_FUNC(RosterNameForwardB) {
    FEN_CYCLES(4);
    r[1] += kMemName;
    FEN_JUMP(fen::Ld32(r, 0x020560A0));
}
