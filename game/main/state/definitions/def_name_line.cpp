// The one-line text of a definition instance: name, extra-byte text, counts, a
// group marker and a highlight value, in one of six layouts of a style record.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
constexpr u32 kDefaultStylePool = 0x02013738, kExtraFormatPool = 0x0201373C, kLayout0FormatPool = 0x02013740;
constexpr u32 kMarkerSetPool = 0x02013744, kMarkerClearPool = 0x02013748;
constexpr u32 kLayout124FormatPool = 0x0201374C, kLayout3FormatPool = 0x02013750, kLayout5FormatPool = 0x02013754;
// The text module's 128-byte buffers: base word in the pool of its buffer-address routine.
constexpr u32 kTextBuffersPool = 0x02024FE4;
constexpr u32 kTextBufferBytes = 128, kSlotWordBase = 16, kSlotWordTag = 0x10000;
constexpr u32 kNameTextBase = 8174;
constexpr u32 kStyleLayout = 0, kStyleHighlight = 8, kStyleHighlightSetA = 9;
constexpr u32 kHighlightOn = 87, kHighlightOff = 77, kExtraLead = 86;
constexpr u32 kInstHighlight = 0x20;
constexpr u32 kLastLayout = 5;
// Stack frame: four outgoing words, then the 12-byte extra text.
constexpr u32 kFrame = 32, kExtraText = 16;
} // namespace

// Formats the line of an instance into dst; returns what the formatter returned.
FEN_FUNC(DefInstNameFormat) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = ((fen::Ld8(r, r[5] + kInstFlags) & kInstHighlight) || (fen::Ld16(r, r[5] + kInstFlags2) & 1))
               ? kHighlightOn
               : kHighlightOff;
    r[3] = fen::Ld8(r, r[5] + kInstExtra);
    if (r[6] == 0) r[6] = fen::Ld32(r, kDefaultStylePool);
    if (r[3] != 0) {
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + kExtraText;
        r[1] = fen::Ld32(r, kExtraFormatPool);
        r[2] = kExtraLead;
        FEN_CALL_NTH(StrPrintFormatD, 1);
    } else {
        FEN_CYCLES(2);
        fen::St8(r, r[fen::SP] + kExtraText, 0);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[6] + kStyleHighlight) != 0) {
        r[7] = kHighlightOn;
    } else if (fen::Ld8(r, r[6] + kStyleHighlightSetA) != 0) {
        FEN_CYCLES(2);
        r[0] = fen::Ld16(r, r[5] + kInstId);
        FEN_CALL(DefIdInSetA);
        FEN_CYCLES(2);
        if (r[0] == 1) r[7] = kHighlightOn;
    }
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[6] + kStyleLayout);
    if (r[8] > kLastLayout) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR8);
    }
    FEN_CYCLES(4);
    r[0] = (fen::Ld16(r, r[5] + kInstId) + kNameTextBase) & 0xFFFF;
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(3);
    r[6] = r[0]; // the name text
    switch (r[8]) {
    case 0:
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kLayout0FormatPool);
        r[2] = r[6];
        r[3] = r[fen::SP] + kExtraText;
        FEN_CALL_NTH(StrPrintFormatD, 2);
        break;
    case 1:
    case 2:
    case 3:
    case 4: {
        FEN_CYCLES(3);
        r[0] = r[5];
        FEN_CALL_NTH(DefInstCount, 1);
        FEN_CYCLES(12);
        const u32 markerBit = r[8] <= 2 ? kGroupFlagA : kGroupFlagB;
        fen::OutArg(r, 0, r[6]);
        fen::OutArg(r, 1, r[fen::SP] + kExtraText);
        fen::OutArg(r, 2, fen::Ld8(r, r[5] + kInstCount));
        fen::OutArg(r, 3, r[0]);
        r[3] = fen::Ld32(r, (fen::Ld8(r, r[5] + kInstFlags) & markerBit) ? kMarkerSetPool : kMarkerClearPool);
        r[2] = r[7];
        r[1] = fen::Ld32(r, r[8] == 3 ? kLayout3FormatPool : kLayout124FormatPool);
        r[0] = r[4];
        FEN_CALL_NTH(StrPrintFormatD, 3);
        break;
    }
    default:
        FEN_CYCLES(3);
        r[0] = r[5];
        FEN_CALL_NTH(DefInstCount, 2);
        FEN_CYCLES(7);
        fen::OutArg(r, 0, r[0]);
        r[3] = fen::Ld8(r, r[5] + kInstCount);
        r[2] = r[6];
        r[1] = fen::Ld32(r, kLayout5FormatPool);
        r[0] = r[4];
        FEN_CALL_NTH(StrPrintFormatD, 4);
        break;
    }
    FEN_CYCLES(2);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR8);
}

// Formats the line into text buffer n and registers that buffer in the
// caller's word table.
FEN_FUNC(DefInstNameToSlot) {
    FEN_CYCLES(9);
    fen::St32(r, r[0] + kSlotWordBase + fen::Lsl(r[1], 2), r[1] | kSlotWordTag);
    r[0] = fen::Ld32(r, kTextBuffersPool) + r[1] * kTextBufferBytes;
    r[1] = r[2];
    r[2] = r[3];
    FEN_TAIL(DefInstNameFormat);
}

// Formats into dst without a size limit, the values from r2 on as one argument list.
FEN_FUNC(StrPrintFormatD) {
    FEN_CYCLES(6);
    fen::Push(r, kR0ToR3);
    fen::Push(r, kR3 | kLr);
    r[2] = r[fen::SP] + 16; // the first value, in r2's slot
    FEN_CALL(StrPrintFormatV);
    FEN_CYCLES(4);
    fen::Pop(r, kR3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}
