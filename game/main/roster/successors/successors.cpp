// The kinds a member can turn into: the scan of every kind that names the
// member's kind as its source, with each candidate's conditions tested; the
// state it reduces to; and the change of a member into another kind.
#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
// Result record of the scan.
constexpr u32 kResInput = 4, kResStatus = 6, kResPassed = 8, kResCandidates = 10, kResParams = 26, kResGameRecs = 42,
              kResEnd = 58, kResMax = 8;
constexpr u32 kStatusPassed = 0x01, kStatusMethod1 = 0x02, kStatusNone = 0x04, kStatusGameRec = 0x08,
              kStatusMethod2 = 0x10;
// Successor halfwords of a kind as copied: source, method, parameter, extra.
constexpr u32 kSucSource = 0, kSucMethod = 2, kSucParam = 4, kSucExtra = 6;
constexpr u32 kStateRecord = 60;
constexpr u32 kByte214 = 214, kQueryState = 10;
constexpr u32 kAddedKind = 320;
constexpr u32 kNameBuffer = 24, kStepBuffer = 12;
} // namespace

// Finds the kinds whose source is the member's (mapped) kind and tests each
// one's method and extra condition; fills the result record.
FEN_FUNC(KindSuccessorScan) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    u32 p[14];
    for (u32 i = 1; i <= 11; i++) p[i] = fen::Ld32(r, 0x0205A1DC + 4 * (i - 1));
    p[12] = fen::Ld32(r, 0x0205A208);
    p[13] = fen::Ld32(r, 0x0205A20C);
    const u32 k = fen::LdS16(r, r[4] + kMemKind);
    fen::St16(r, r[5] + kResStatus, 0);
    u32 e = k, start = 1, end = p[1];
    if (S(k) >= S(kKindFold)) start = p[3], end = p[4];
    if (S(k) >= S(p[2]) && S(k) <= S(p[2] + 2)) e = p[2];
    if (S(k) >= S(p[5]) && S(k) <= S(p[5] + 2)) end = p[1], e = p[5] - kKindFold, start = 1;
    if (k == p[6]) e = p[6] - kKindFold, end = p[1], start = 1;
    if (k == p[8]) e = p[8] - kKindFold, end = p[8] - 500, start = 1;
    if (S(k) >= S(p[7]) && S(k) <= S(p[7] + 1)) e = p[7];
    if (S(k) >= S(p[9]) && S(k) <= S(p[9] + 1)) e = p[9];
    for (r[0] = kResPassed; r[0] < kResEnd; r[0] += 2) fen::St16(r, r[5] + r[0], 0);
    r[0] = k == p[8] ? k : e;
    FEN_CALL(KindDefFlag26Bit6);
    FEN_CYCLES(4);
    if (r[0] == 0) {
        fen::St16(r, r[5] + kResStatus, kStatusNone);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    const u32 x = 1440 - p[6];
    r[6] = 0;
    for (r[7] = start; S(r[7]) < S(end); r[7]++) {
        FEN_CYCLES(6);
        r[0] = r[fen::SP];
        r[1] = r[7];
        FEN_CALL_NTH(KindDefHalves8Copy, 1);
        if (fen::Ld16(r, r[fen::SP] + kSucMethod) == 0 || fen::LdS16(r, r[fen::SP] + kSucSource) != e) continue;
        FEN_CYCLES(8);
        const u32 j = r[7];
        u32 add[2] = {0, 0}, adds = 0;
        if (e == x) {
            if (p[11] + k == p[10] + j) add[adds++] = j;
            if (k == x && S(k) <= S(p[6] - 544)) add[adds++] = j;
        } else if (S(e) > S(x) && S(e) > S(p[10] + 912)) {
            if (e != p[6] + 69 || (p[10] - 612) + k == j + (p[11] - 17)) add[adds++] = j;
        } else if (S(e) > S(x)) {
            if (e != p[10] + 912 || (p[10] - 12) + k == j - 464) add[adds++] = j;
        } else {
            add[adds++] = (e == p[6] - kKindFold && k == p[6] && j == p[10] + 844) ? j + kKindFold : j;
        }
        // The record holds eight candidates; kind data naming more is cut there.
        for (u32 a = 0; a < adds && r[6] < kResMax; a++) fen::St16(r, r[5] + kResCandidates + 2 * r[6]++, add[a]);
    }
    if (r[6] == 0) {
        fen::St16(r, r[5] + kResStatus, kStatusNone);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    for (r[7] = 0; r[7] < r[6]; r[7]++) {
        FEN_CYCLES(10);
        r[8] = fen::LdS16(r, r[5] + kResCandidates + 2 * r[7]);
        r[0] = r[fen::SP];
        r[1] = r[8];
        FEN_CALL_NTH(KindDefHalves8Copy, 2);
        r[9] = fen::LdS16(r, r[fen::SP] + kSucParam);
        r[10] = 0; // failure flag
        r[11] = fen::Ld16(r, r[5] + kResStatus);
        switch (fen::Ld16(r, r[fen::SP] + kSucMethod)) {
        case 1:
            if (S(fen::Ld8(r, r[4] + kMemByte1)) < S(r[9])) r[11] |= kStatusMethod1, r[10] = 1;
            break;
        case 2:
            if (S(fen::LdS16(r, r[4] + kMemHalf8)) < S(r[9])) r[11] |= kStatusMethod2, r[10] = 1;
            break;
        case 3:
            r[0] = r[9];
            FEN_CALL_NTH(GameFindId, 1);
            if (S(r[0]) < 0)
                r[11] |= kStatusGameRec, r[10] = 1;
            else
                fen::St16(r, r[5] + kResParams + 2 * r[7], r[9]);
            break;
        case 4:
            r[0] = r[9];
            r[1] = kKindFold;
            FEN_CALL(HookDivS32);
            fen::St32(r, r[fen::SP] + 4, r[1]);
            r[0] = r[1];
            r[1] = 0;
            FEN_CALL_NTH(RosterAnyMemberMatch, 1);
            if (r[0] == 0) {
                r[0] = fen::Ld32(r, r[fen::SP] + 4) + kKindFold;
                r[1] = 0;
                FEN_CALL_NTH(RosterAnyMemberMatch, 2);
                if (r[0] == 0) r[10] = 1;
            }
            break;
        default: break;
        }
        FEN_CYCLES(6);
        const u32 extra = fen::Ld16(r, r[fen::SP] + kSucExtra);
        const u32 b12 = fen::Ld8(r, r[4] + kMemBytes12), b14 = fen::Ld8(r, r[4] + kMemBytes14);
        if (extra == 1 || extra == 5 || extra == 6 || extra == 7) {
            const u32 g = extra == 1 ? 0x97 : extra == 5 ? 0x37 : extra == 6 ? 0x38 : 0x36;
            fen::St32(r, r[fen::SP] + 4, g);
            r[0] = g;
            FEN_CALL_NTH(GameFindId, 2);
            r[1] = fen::Ld32(r, r[fen::SP] + 4);
            if (S(r[0]) < 0) {
                r[10] = 1;
                if (r[1] != 0x36) r[11] |= kStatusGameRec;
            } else {
                fen::St16(r, r[5] + kResGameRecs + 2 * r[7], r[1]);
            }
        } else if (extra == 2) {
            if (!(b12 > b14)) r[10] = 1;
        } else if (extra == 3) {
            if (!(b12 < b14)) r[10] = 1;
        } else if (extra == 4) {
            if (b12 != b14) r[10] = 1;
        } else if (extra == 8) {
            if (fen::Ld8(r, r[5] + kResInput) & 1) r[10] = 1;
        } else if (extra == 9) {
            if ((fen::Ld8(r, r[5] + kResInput) & 1) == 0) r[10] = 1;
        } else if (extra == 10) {
            if (!(S(k) < S(kKindFold))) r[10] = 1;
        } else if (extra == 11) {
            if (!(S(k) >= S(kKindFold))) r[10] = 1;
        } else if (extra >= 12 && extra <= 15) {
            const u32 t = extra == 12 ? 93 : extra == 13 ? 105 : extra == 14 ? p[12] : p[13];
            bool held = false;
            for (u32 c = 0; c < kCellCount; c++) {
                const u32 cell = r[4] + kMemCells + kCellSize * c;
                if ((fen::Ld8(r, cell + kCellFlags) & kInUse) && fen::Ld16(r, cell + kCellId) == (t & 0xFFFF))
                    held = true;
            }
            if (!held) r[10] = 1;
        }
        if (r[10] == 0) {
            r[11] |= kStatusPassed;
            fen::St16(r, r[5] + kResPassed, r[8]);
        } else {
            fen::St16(r, r[5] + kResCandidates + 2 * r[7], 0);
        }
        fen::St16(r, r[5] + kResStatus, r[11]);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// The member's successor state: 1 when a candidate passes (for byte +2 of
// 214 or of the 215 class only while query 10 holds), 2 when no change is
// possible, else 0.
FEN_FUNC(KindSuccessorState) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kStateRecord;
    r[4] = r[0];
    r[1] = r[fen::SP];
    FEN_CALL(KindSuccessorScan);
    FEN_CYCLES(5);
    r[1] = fen::Ld16(r, r[fen::SP] + kResStatus);
    if ((r[1] & kStatusPassed) == 0) {
        r[0] = (r[1] & kStatusNone) ? 2 : 0;
        r[fen::SP] += kStateRecord;
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld8(r, r[4] + kMemByte2);
    if (r[0] != kByte214) {
        FEN_CALL(IdIs215Class);
        if (r[0] == 0) {
            r[0] = 1;
            r[fen::SP] += kStateRecord;
            FEN_POP_RETURN(kR4);
        }
    }
    r[0] = kQueryState;
    FEN_CALL(GameVarQuery8);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += kStateRecord;
    FEN_POP_RETURN(kR4);
}

// Changes the member of the record's index into another kind; turning into
// kind Q (or Q + 600) also adds a kind-320 copy of the member as it was.
FEN_FUNC(RosterKindChangeApply) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kMemberSize + 4;
    r[4] = r[0];
    r[5] = r[1];
    const u32 copy = r[fen::SP] + 4, cell = r[fen::SP];
    fen::St16(r, cell, 0xFFFF);
    r[0] = fen::LdS16(r, r[4]);
    FEN_CALL(StateBlockEntryAt);
    for (r[1] = 0; r[1] < kMemberSize; r[1] += 4) fen::St32(r, copy + r[1], fen::Ld32(r, r[0] + r[1]));
    r[0] = r[4];
    r[1] = copy;
    r[2] = r[5];
    FEN_CALL_NTH(RosterMemberChangeKind, 1);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, 0x0205A33C);
    if (r[5] == r[0] || r[5] == r[0] + kKindFold) {
        r[0] = kAddedKind;
        FEN_CALL(KindNameText);
        r[1] = r[0];
        r[0] = copy + kMemName;
        r[2] = kNameBytes;
        FEN_CALL(TextCopyUnescapeBounded);
        r[0] = cell;
        r[1] = copy;
        r[2] = kAddedKind;
        FEN_CALL_NTH(RosterMemberChangeKind, 2);
        if (fen::LdS16(r, cell) != ~0u) {
            r[0] = kAddedKind;
            FEN_CALL(SeenBitSet);
        }
    }
    r[0] = 1;
    r[fen::SP] += kMemberSize + 4;
    FEN_POP_RETURN(kR4 | kR5);
}

// Writes a copy of the source member changed into the new kind to the
// cell's member, or adds it when the cell holds -1; returns the cell.
FEN_FUNC(RosterMemberChangeKind) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kMemberSize + kStepBuffer + kNameBuffer;
    r[4] = r[0];
    r[5] = r[2];
    const u32 m = r[fen::SP], step = m + kMemberSize, name = step + kStepBuffer;
    for (r[2] = 0; r[2] < kMemberSize; r[2] += 4) fen::St32(r, m + r[2], fen::Ld32(r, r[1] + r[2]));
    r[0] = step;
    r[1] = r[5];
    r[2] = fen::Ld8(r, m + kMemByte1);
    FEN_CALL(FileKindLoad);
    FEN_CYCLES(10);
    fen::St32(r, m + kMemWord16, fen::Ld32(r, step));
    r[6] = fen::LdS16(r, m + kMemKind);
    fen::St16(r, m + kMemKind, r[5]);
    if (fen::Ld8(r, m + kMemByte6) == 0)
        fen::St8(r, m + kMemByte6, fen::Ld8(r, m + kMemByte1));
    else if (fen::Ld8(r, m + kMemByte7) == 0)
        fen::St8(r, m + kMemByte7, fen::Ld8(r, m + kMemByte1));
    r[0] = r[6];
    FEN_CALL_NTH(KindNameText, 1);
    r[1] = r[0];
    r[0] = name;
    FEN_CALL(TextCopyUnescape);
    r[0] = name;
    r[1] = m + kMemName;
    r[2] = kNameBytes;
    FEN_CALL(TextCompareN);
    if (r[0] == 0) {
        // A member still named after its kind takes the new kind's name.
        r[0] = r[5];
        FEN_CALL_NTH(KindNameText, 2);
        r[1] = r[0];
        r[0] = m + kMemName;
        r[2] = kNameBytes;
        FEN_CALL(TextCopyUnescapeBounded);
    }
    FEN_CYCLES(4);
    if (fen::LdS16(r, r[4]) == ~0u) {
        r[0] = m;
        FEN_CALL(RosterMemberAdd);
        fen::St16(r, r[4], r[0]);
    } else {
        r[0] = fen::LdS16(r, r[4]);
        r[1] = m;
        FEN_CALL(RosterMemberPut);
    }
    r[0] = fen::LdS16(r, r[4]);
    r[fen::SP] += kMemberSize + kStepBuffer + kNameBuffer;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
