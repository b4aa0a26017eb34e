// Value codes of scripts and text tags: resolution in place (indirect codes
// through the value record, member codes through game variables 52 to 54,
// list codes against the member lists), the 16-bit value a code stands for,
// and the roster member it designates.
#include "game/main/overlay_calls/layout.h"

using namespace ovcalls;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kRec12Size = 12, kRec12Kind = 0, kRec12Default = 2;
constexpr u32 kKindRecordSize = 68, kKindRecordValue = 4;
constexpr u32 kListGroup = 13;
// The overlay routine that answers whether list codes wait (overlays 11, 29 and 34 share the region).
constexpr u32 kListsBusy = 0x022E96E4;
constexpr u32 kFirstListA = 22, kFirstListB = 26, kListLength = 4;

inline u32 Rec12Kind(u32* r, u32 pool, u32 code) {
    return fen::LdS16(r, fen::Ld32(r, pool) + code * kRec12Size + kRec12Kind);
}
// Whether a code is one of the two list ranges; q its index in the list.
inline bool ListCode(u32 code, u32& q) {
    if (code - kFirstListA < kListLength) return q = code - kFirstListA, true;
    if (code - kFirstListB < kListLength) return q = code - kFirstListB, true;
    return false;
}
} // namespace

// r0 = whether list codes wait: group 13 loaded and the overlay's answer non-zero.
#define LISTS_BUSY()                                   \
    do {                                               \
        r[0] = kListGroup;                             \
        FEN_CALL(IdDispatch37A);                       \
        if (r[0] != 0) OVCALLS_CALL_AT(kListsBusy, 1); \
    } while (0)
// r0 = the length of the member list that code `code` reads, built at
// `listA` (22 to 25) or `listB` (26 to 29).
#define SCAN_LIST(code, listA, listB)           \
    do {                                        \
        if ((code) < kFirstListB) {             \
            r[0] = (listA);                     \
            FEN_CALL(RosterRecordsScan);        \
        } else {                                \
            r[0] = (listB);                     \
            FEN_CALL(RosterTeamListUnselected); \
        }                                       \
    } while (0)

// Resolves the value code in the slot at r0 in place; the class of the result.
FEN_FUNC(OverlayCallValueRead) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16; // two member lists: +8 and +0
    r[4] = r[0];
    r[0] = fen::LdS16(r, r[4]);
    if (r[0] - 46 <= 3) {
        FEN_CYCLES(5);
        constexpr u8 kField[4] = {0x18, 0x16, 0x14, 0x12};
        fen::St16(r, r[4], fen::LdS16(r, fen::Ld32(r, 0x02065494) + kField[r[0] - 46]));
    }
    FEN_CYCLES(4);
    r[5] = fen::LdS16(r, r[4]); // x
    r[6] = kNone;               // the result
    if (r[5] == kNone) goto done;
    r[0] = Rec12Kind(r, 0x02065498, r[5]);
    if (r[0] == 1) {
        r[6] = 0;
        if (r[5] != 0) goto done;
        r[0] = 0;
        r[1] = 52;
        FEN_CALL_NTH(GameVarGet, 1);
        FEN_CYCLES(4);
        if (r[0] == 0) {
            fen::St16(r, r[4], 1);
        } else if (r[0] == 1) {
            fen::St16(r, r[4], 2);
        } else if (r[0] == 3) {
            FEN_CALL_NTH(RosterTeamMember, 1);
            r[5] = r[0];
            if (r[5] == kNone) {
                fen::St16(r, r[4], 1);
                goto done;
            }
            FEN_CALL_NTH(RosterModeAdjustA, 1);
            if (r[5] == r[0]) {
                fen::St16(r, r[4], 1);
                goto done;
            }
            FEN_CALL_NTH(RosterModeAdjustB, 1);
            fen::St16(r, r[4], r[5] == r[0] ? 2 : 4);
        } else if (r[0] - 4 <= 4) {
            r[0] = 0;
            r[1] = 52;
            FEN_CALL_NTH(GameVarGet, 2);
            fen::St16(r, r[4], r[0] + 1);
        } else {
            fen::St16(r, r[4], kNone);
            r[6] = kNone;
        }
    } else if (r[0] == 2) {
        r[0] = 0;
        r[1] = 53;
        FEN_CALL_NTH(GameVarGet, 3);
        r[6] = r[0]; // a
        r[0] = 0;
        r[1] = 54;
        FEN_CALL_NTH(GameVarGet, 4);
        FEN_CYCLES(6);
        if (r[5] == 10 || r[5] == 11) {
            if (r[5] == 10)
                r[0] = r[6] != 0 ? r[6] : r[0];
            else
                r[0] = r[6] != 0 ? r[0] : 0;
            if (r[0] == 1) {
                fen::St16(r, r[4], 12);
            } else if (r[0] == 2) {
                fen::St16(r, r[4], 13);
            } else if (r[0] == 10) {
                fen::St16(r, r[4], 21);
            } else if (r[0] - 5 <= 4) {
                fen::St16(r, r[4], r[0] + 11);
            } else if (r[0] == 4) {
                FEN_CALL_NTH(RosterTeamMember, 2);
                r[5] = r[0];
                if (r[5] == kNone) {
                    fen::St16(r, r[4], 12);
                } else {
                    FEN_CALL_NTH(RosterModeAdjustA, 2);
                    if (r[5] == r[0]) {
                        fen::St16(r, r[4], 12);
                    } else {
                        FEN_CALL_NTH(RosterModeAdjustB, 2);
                        fen::St16(r, r[4], r[5] == r[0] ? 13 : 15);
                    }
                }
            } else {
                fen::St16(r, r[4], kNone);
                r[6] = kNone;
                goto done;
            }
        }
        FEN_CYCLES(5);
        r[0] = fen::LdS16(r, r[4]);
        if (r[0] == 12 || r[0] == 15 || r[0] == 21) {
            r[6] = 2;
        } else if (r[0] == 13) {
            r[6] = 1;
        } else {
            fen::St16(r, r[4], kNone);
            r[6] = kNone;
        }
    } else if (r[0] == 3) {
        u32 q;
        if (!ListCode(r[5], q)) {
            fen::St16(r, r[4], kNone);
            goto done;
        }
        LISTS_BUSY();
        if (r[0] != 0) goto done;
        SCAN_LIST(r[5], r[fen::SP] + 8, r[fen::SP]);
        FEN_CYCLES(4);
        ListCode(r[5], q);
        if (static_cast<s32>(q) >= static_cast<s32>(r[0])) fen::St16(r, r[4], kNone);
    } else {
        FEN_CALL_NTH(RosterTeamMember, 3);
        r[5] = r[0];
        if (fen::LdS16(r, r[4]) != 63) goto done;
        FEN_CYCLES(3);
        if (r[5] == kNone) {
            fen::St16(r, r[4], 60);
            goto done;
        }
        r[0] = r[5];
        FEN_CALL(RosterIdScanA);
        if (r[0] != 0) {
            fen::St16(r, r[4], 60);
            goto done;
        }
        r[0] = r[5];
        FEN_CALL(RosterIdScanB);
        if (r[0] != 0) {
            fen::St16(r, r[4], 61);
            goto done;
        }
        r[0] = r[5];
        FEN_CALL(RosterIdScanC);
        if (r[0] != 0) fen::St16(r, r[4], 62);
    }
done:
    FEN_CYCLES(3);
    r[0] = r[6];
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The 16-bit value a value code stands for, into the halfword at r1.
FEN_FUNC(ScriptRosterSwitch) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 20; // two member lists: +8 and +0
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(OverlayCallValueRead);
    FEN_CYCLES(5);
    r[6] = r[0];
    fen::St16(r, r[5], 0);
    r[7] = fen::LdS16(r, r[4]); // x
    if (r[7] == kNone) {
        r[6] = kNone;
        goto done;
    }
    if (Rec12Kind(r, 0x02065964, r[7]) == 3) {
        r[6] = kNone;
        u32 q;
        if (!ListCode(r[7], q)) {
            fen::St16(r, r[4], kNone);
            goto done;
        }
        LISTS_BUSY();
        FEN_CYCLES(4);
        ListCode(r[7], q);
        if (r[0] != 0) {
            r[0] = fen::LdS16(r, fen::Ld32(r, 0x02065968) + q * 2);
            fen::St16(r, r[5], r[0]);
            if (r[0] == 0) fen::St16(r, r[4], kNone);
            goto done;
        }
        SCAN_LIST(r[7], r[fen::SP] + 8, r[fen::SP]);
        FEN_CYCLES(6);
        ListCode(r[7], q);
        if (static_cast<s32>(q) >= static_cast<s32>(r[0])) {
            fen::St16(r, r[4], kNone);
            goto done;
        }
        r[0] = fen::LdS16(r, r[fen::SP] + (r[7] < kFirstListB ? 8 : 0) + q * 2);
        r[1] = fen::Ld32(r, fen::Ld32(r, 0x0206596C));
        fen::St16(r, r[5], fen::LdS16(r, r[1] + r[0] * kKindRecordSize + kKindRecordValue));
        goto done;
    }
    FEN_CYCLES(4);
    switch (r[7]) {
    case 1:
    case 12:
    case 60: FEN_CALL(RosterModeAdjustPtrA); goto record;
    case 2:
    case 13:
    case 61: FEN_CALL(RosterModeAdjustPtrB); goto record;
    case 3:
    case 14:
    case 62: FEN_CALL(RosterFlag272Ptr); goto record;
    case 4:
    case 15:
    case 63: FEN_CALL(RosterSelectedMemberPtr); goto record;
    case 64: FEN_CALL(RosterMember0Ptr); goto record;
    case 65: FEN_CALL(RosterMember1Ptr); goto record;
    case 66:
        r[0] = 0;
        r[1] = 62;
        FEN_CALL_NTH(GameVarGet, 1);
        fen::St16(r, r[5], r[0]);
        goto done;
    case 67:
        r[0] = 0;
        r[1] = 64;
        FEN_CALL_NTH(GameVarGet, 2);
        fen::St16(r, r[5], r[0]);
        goto done;
    case 52:
        r[0] = 0;
        r[1] = 68;
        FEN_CALL_NTH(GameVarGet, 3);
        r[0] = fen::Sext16(r[0]);
        goto stored;
    case 50: r[0] = 0x10; goto field;
    case 51: r[0] = 0x0E; goto field;
    case 53: r[0] = 0x02; goto field;
    case 54: r[0] = 0x00; goto field;
    case 55: r[0] = 0x08; goto field;
    case 56: r[0] = 0x06; goto field;
    case 57: r[0] = 0x0C; goto field;
    case 58:
    case 59:
        r[6] = kNone;
        fen::St16(r, r[5], fen::LdS16(r, fen::Ld32(r, 0x02065970) + (r[7] == 58 ? 0x0A : 0x04)));
        goto done;
    default:
        fen::St16(r, r[5], fen::LdS16(r, fen::Ld32(r, 0x02065964) + r[7] * kRec12Size + kRec12Default));
        goto done;
    }
field:
    r[0] = fen::LdS16(r, fen::Ld32(r, 0x02065970) + r[0]);
stored:
    FEN_CYCLES(4);
    r[6] = kNone;
    fen::St16(r, r[5], r[0]);
    if ((r[0] & 0xFFFF) == 0) fen::St16(r, r[4], kNone);
    goto done;
record:
    FEN_CYCLES(3);
    fen::St16(r, r[5], fen::LdS16(r, r[0] + 4));
done:
    FEN_CYCLES(3);
    r[0] = r[6];
    r[fen::SP] += 20;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The value of the code in r0's low halfword, sign-extended.
FEN_FUNC(ScriptRosterSwitchArgs) {
    FEN_CYCLES(6);
    fen::Push(r, kR0 | kR1 | kR2 | kR3);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[0] = r[fen::SP] + 8;
    r[1] = r[fen::SP];
    FEN_CALL(ScriptRosterSwitch);
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, r[fen::SP]);
    r[fen::SP] += 4;
    fen::Pop(r, kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// The roster member the code in r0's low halfword designates, or -1.
FEN_FUNC(OverlayCallRosterCheck) {
    FEN_CYCLES(6);
    fen::Push(r, kR0 | kR1 | kR2 | kR3);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16; // two member lists: +8 and +0
    r[0] = r[fen::SP] + 24;
    FEN_CALL(OverlayCallValueRead);
    FEN_CYCLES(5);
    r[4] = fen::LdS16(r, r[fen::SP] + 24);
    switch (r[4]) {
    case 1:
    case 12:
    case 60: FEN_CALL(RosterModeAdjustA); goto done;
    case 2:
    case 13:
    case 61: FEN_CALL(RosterModeAdjustB); goto done;
    case 3:
    case 14:
    case 62: FEN_CALL(RosterFlag272); goto done;
    case 4:
    case 15:
    case 63: FEN_CALL(RosterTeamMember); goto done;
    case 64: FEN_CALL(RosterMember0Index); goto done;
    case 65: FEN_CALL(RosterMember1Index); goto done;
    case 153:
        r[0] = 532;
        r[1] = 0;
        FEN_CALL(RosterFindNthOfKind);
        goto done;
    default: break;
    }
    {
        u32 q;
        r[0] = kNone;
        if (!ListCode(r[4], q)) goto done;
        LISTS_BUSY();
        if (r[0] != 0) {
            r[0] = kNone;
            goto done;
        }
        SCAN_LIST(r[4], r[fen::SP] + 8, r[fen::SP]);
        FEN_CYCLES(5);
        ListCode(r[4], q);
        if (static_cast<s32>(q) >= static_cast<s32>(r[0]))
            r[0] = kNone;
        else
            r[0] = fen::LdS16(r, r[fen::SP] + (r[4] < kFirstListB ? 8 : 0) + q * 2);
    }
done:
    FEN_CYCLES(3);
    r[fen::SP] += 16;
    fen::Pop(r, kR4 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

#undef LISTS_BUSY
#undef SCAN_LIST
