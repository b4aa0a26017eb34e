// The display name of a kind-1 entity for the message system, in three
// styles: some entities are shown under a substitute text (hidden ones of
// the second side, and those whose status D8 is 2), a party-side creature
// under its member record's name, the four roster entries under theirs, any
// other under its kind's name.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kHiddenTextPool = 0x02300274, kD8TextPool = 0x02300278;
constexpr u32 kFmtTextPool = 0x023002C0, kFmtFormatPool = 0x023002C4;
constexpr u32 kCopyHiddenTextPool = 0x02300404, kCopyD8TextPool = 0x02300408;
constexpr u32 kVariantHidden = 1, kVariantD8 = 2, kD8Substitute = 2;
constexpr u32 kRosterFirst = 0x0B, kRosterLast = 0x0E;
constexpr u32 kNameValue = 0x4E, kKindNameValue = 0x6A;
constexpr u32 kStylePlain = 0, kStyleKind = 1, kStyleCopy = 2;
constexpr u32 kSlotTextWords = 0x38; // the message block's text-pointer words
constexpr u32 kLocalText = 256;

// Whether the mode hides creatures of the second side: r1 = 1 or 0.
u32 ModeHides(u32* r, u32 data, bool followedRule) {
    const u32 m = ModeState(r);
    if (fen::Ld8(r, m + kMsDisplay1A23E) != 0 || fen::Ld8(r, m + kMsRestoreByte1A245) != 0) return 1;
    if (followedRule && fen::Ld8(r, m + kMsHiddenDrawn) != 0) return 0;
    return fen::Ld8(r, data + kDataHidden) == 1 ? 1 : 0;
}
} // namespace

// r0 = 1 when data block r0 is shown under the substitute text for hidden
// creatures, 2 under the one of status D8, else 0.
FEN_FUNC(Kind1NameVariant) {
    FEN_CYCLES(8);
    if (ModeHides(r, r[0], true) != 0 && fen::Ld8(r, r[0] + kDataSide) != 0) {
        r[0] = kVariantHidden;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[0] + kDataByteD8) == kD8Substitute ? kVariantD8 : 0;
    FEN_RETURN_LR();
}

// The formatted name of data block r1 into buffer r0.
FEN_FUNC(FormatKind1NameAlt) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(Kind1NameVariant);
    FEN_CYCLES(3);
    if (r[0] == kVariantHidden || r[0] == kVariantD8) {
        r[1] = fen::Ld32(r, r[0] == kVariantHidden ? kHiddenTextPool : kD8TextPool);
        r[0] = r[4];
        FEN_CALL(TextCopyById);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (fen::Ld8(r, r[5] + kDataSide) == 0) {
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, r[5] + kDataMember);
        FEN_CALL(StateRecord104At);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(ForwardByte1);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[5] + kDataByteBC);
    if (r[0] >= kRosterFirst && r[0] <= kRosterLast) {
        r[0] -= kRosterFirst;
        FEN_CALL(RosterRecvEntryAt);
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = r[4];
        r[2] = kNameValue;
        FEN_CALL(RosterNameForwardA);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::LdS16(r, r[5] + kDataKindId);
    r[2] = kNameValue;
    FEN_CALL_NTH(KindNameFormat, 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The name of data block r1 into buffer r0 through a format when its
// status D8 is 2, else the formatted name.
FEN_FUNC(FormatKind1NameFmt) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kLocalText;
    r[4] = r[0];
    r[5] = r[1];
    if (fen::Ld8(r, r[5] + kDataByteD8) == kD8Substitute) {
        FEN_CYCLES(3);
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, kFmtTextPool);
        FEN_CALL(TextCopyById);
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kFmtFormatPool);
        r[2] = r[fen::SP];
        FEN_CALL(StrPrintFormatB_at_023002C8);
    } else {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(FormatKind1NameAlt);
    }
    FEN_CYCLES(2);
    r[fen::SP] += kLocalText;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Formats into buffer r0 by format r1 with the values after it, no size
// limit; r0 = what the formatter returns.
FEN_FUNC(StrPrintFormatB_at_023002C8) {
    FEN_CYCLES(6);
    fen::Push(r, kR0 | kR1 | kR2 | kR3);
    fen::Push(r, kR3 | kLr);
    r[2] = r[fen::SP] + 16; // r2's spill: the values run on from there
    FEN_CALL(StrPrintFormatV);
    fen::Pop(r, kR3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// The plain name of data block r1 into buffer r0 (no formatting).
FEN_FUNC(CopyKind1Name) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld8(r, r[5] + kDataSide);
    r[0] = 0;
    if (ModeHides(r, r[5], false) != 0 && r[6] != 0) {
        r[0] = kCopyHiddenTextPool;
    } else if (fen::Ld8(r, r[5] + kDataByteD8) == kD8Substitute) {
        r[0] = kCopyD8TextPool;
    }
    if (r[0] != 0) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[0]);
        FEN_CALL(TextByIdToScratch);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(StrCopy);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    if (r[6] != 0) {
        r[1] = fen::LdS16(r, r[5] + kDataKindId);
        FEN_CALL(KindNameCopy);
    } else {
        r[1] = fen::LdS16(r, r[5] + kDataMember);
        FEN_CALL(RosterTeamNameCopy);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The name of data block r2 in style (stack s16) into the 128-byte text
// record of slot r1, registered as the slot's message text in block r0 (or
// through SetSecondWordCD4 when r0 is null). r3 is not read.
FEN_FUNC(FormatCreatureName) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::InArg<s16>(r, f, 0);
    r[0] = r[5];
    FEN_CALL(TextBuffer128At);
    FEN_CYCLES(3);
    r[8] = r[0];
    if (r[7] == kStylePlain) {
        r[1] = r[6];
        FEN_CALL_NTH(FormatKind1NameAlt, 1);
    } else if (r[7] == kStyleKind) {
        r[0] = r[6];
        FEN_CALL(Kind1NameVariant);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            r[0] = r[8];
            r[1] = fen::LdS16(r, r[6] + kDataKindId);
            r[2] = kKindNameValue;
            FEN_CALL(KindNameFormat);
        } else {
            r[0] = r[8];
            r[1] = r[6];
            FEN_CALL_NTH(FormatKind1NameAlt, 2);
        }
    } else if (r[7] == kStyleCopy) {
        r[1] = r[6];
        FEN_CALL(CopyKind1Name);
    }
    FEN_CYCLES(3);
    if (r[4] != 0) {
        fen::St32(r, r[4] + kSlotTextWords + 4 * r[5], r[8]);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = r[5];
    r[1] = r[8];
    FEN_CALL(SetSecondWordCD4);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
