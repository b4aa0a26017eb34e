// The update's result texts: the two prompt texts shown when they are not
// empty, and the member's role code handed to the main program before the
// result is posted.
#include "game/overlays/ov19/layout.h"

using namespace ov19;

namespace {
constexpr u32 kBlock = 0; // the text parameter block, at the bottom of the frame
constexpr u32 kCodeLeadA = 1, kCodeLeadB = 13, kCodeSlotBase = 22, kNoCode = 0xFFFFFFFF;
constexpr u32 kListBytes = 8; // four halfwords

// Shows `text` with its flags word through the text prompt when it is not
// empty: r0 = 1 when shown, else 0.
fen::Flow ShowText(fen::Frame& f, u32* r, u32 flagsField, u32 textField) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= text::kParamBlockSize;
    r[0] = r[fen::SP] + kBlock;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(3);
    r[4] = State(r);
    r[0] = r[4] + textField;
    FEN_CALL(MenuItemIsEnd);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
    } else {
        r[0] = fen::Ld16(r, r[4] + flagsField);
        r[1] = r[4] + textField;
        r[2] = r[fen::SP] + kBlock;
        FEN_CALL(TextPromptInitB);
        r[0] = 1;
    }
    FEN_CYCLES(2);
    r[fen::SP] += text::kParamBlockSize;
    FEN_POP_RETURN(kR4);
}
} // namespace

FEN_FUNC(Ov19ShowTextA) { return ShowText(f, r, kStTextAFlags, kStTextA); }
FEN_FUNC(Ov19ShowTextB) { return ShowText(f, r, kStTextBFlags, kStTextB); }

// With a result to tell, hands the main program the member's role: 1 or 13
// for the two roles, 22 + p for position p of the current team, else -1;
// r0 = 1. Without a result r0 = 0 and nothing is handed on.
FEN_FUNC(Ov19StoreMemberCode) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kListBytes;
    if (fen::Ld32(r, State(r) + kStResultKind) == 0) {
        r[0] = 0;
        r[fen::SP] += kListBytes;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[4] = fen::LdS16(r, State(r) + kStMemberId);
    r[0] = r[4];
    FEN_CALL(RosterIdScanA);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kCodeLeadA;
    } else {
        r[0] = r[4];
        FEN_CALL(RosterIdScanB);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = kCodeLeadB;
        } else {
            r[0] = r[fen::SP];
            FEN_CALL(RosterRecordsScan);
            FEN_CYCLES(3);
            r[5] = kNoCode;
            for (r[1] = 0; static_cast<s32>(r[1]) < static_cast<s32>(r[0]); r[1]++) {
                FEN_CYCLES(4);
                if (fen::LdS16(r, r[fen::SP] + 2 * r[1]) == r[4]) {
                    r[5] = kCodeSlotBase + r[1];
                    break;
                }
            }
            r[0] = r[5];
        }
    }
    FEN_CALL(ValueRecSet20);
    FEN_CYCLES(2);
    r[0] = 1;
    r[fen::SP] += kListBytes;
    FEN_POP_RETURN(kR4 | kR5);
}
