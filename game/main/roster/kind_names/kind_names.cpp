// Kind names and second texts by text id (kind mod 600), and the name printed
// through the formats the game keeps for it.
#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kNameText = 0x221F, kSecondText = 0x2477;
constexpr u32 kSpecialFirst = 201, kSpecialLast = 228;
} // namespace

// The name of the kind into a 20-byte buffer, formatted with one value first.
FEN_FUNC(KindNameFormatArg) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[0] = r[1];
    FEN_CALL(KindNameText);
    FEN_CYCLES(5);
    r[3] = r[0];
    r[2] = r[5];
    r[1] = fen::Ld32(r, 0x02052414);
    r[0] = r[4];
    FEN_CALL(KindStrPrintFormat);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The variadic formatter of the kind module: r2, r3 and the caller's stack
// words form one argument list.
FEN_FUNC(KindStrPrintFormat) {
    FEN_CYCLES(7);
    fen::Push(r, 0xF);
    fen::Push(r, kLr);
    r[2] = r[fen::SP] + 12;
    FEN_CALL(StrPrintFormatV);
    FEN_CYCLES(4);
    fen::Pop(r, kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}
FEN_ALSO_AT(KindStrPrintFormat, 0x02054A60, kMainProgram, 0);

// The kind's name with a value: format A for class 3 and kinds 29 and 32,
// otherwise format B with the code of the kind's class.
FEN_FUNC(KindNameFormat) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[1];
    FEN_CALL(KindNameText);
    FEN_CYCLES(8);
    r[3] = r[0];
    r[1] = fen::Ld32(r, fen::Ld32(r, 0x020524F4));
    r[1] = fen::Ld8(r, r[1] + kKindEntrySize * fen::Sext16(r[5]) + kKindClass);
    if (r[1] == 3 || r[5] == 29 || r[5] == 32) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = fen::Ld32(r, 0x020524F8);
        r[2] = r[6];
        FEN_CALL_NTH(KindStrPrintFormat, 1);
    } else {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, r[1] == 2 ? 190 : 189);
        r[0] = r[4];
        r[1] = fen::Ld32(r, 0x020524FC);
        r[2] = r[6];
        FEN_CALL_NTH(KindStrPrintFormat, 2);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The kind's name, or for the kinds folding to 201 the group text with the
// word of the kind's place in the group.
FEN_FUNC(KindNameSpecial) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[1];
    FEN_CALL(KindFoldA);
    FEN_CYCLES(3);
    if (r[0] != kSpecialFirst) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = kKindFold;
        FEN_CALL(HookDivS32);
        r[0] = (r[1] + kNameText) & 0xFFFF;
        FEN_CALL_NTH(TextByIdToScratch, 1);
        FEN_CYCLES(4);
        r[2] = r[0];
        r[1] = fen::Ld32(r, 0x020526C4);
        r[0] = r[4];
        FEN_CALL_NTH(KindStrPrintFormat, 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(6);
    r[6] = 0;
    for (u32 id = kSpecialFirst + 1; id <= kSpecialLast; id++)
        if (r[5] == id) {
            r[6] = id - kSpecialFirst;
            break;
        }
    r[0] = fen::Ld32(r, 0x020526B8);
    FEN_CALL_NTH(TextByIdToScratch, 2);
    FEN_CYCLES(6);
    r[2] = r[0];
    r[3] = fen::Ld32(r, fen::Ld32(r, 0x020526BC) + fen::Lsl(r[6], 2));
    r[1] = fen::Ld32(r, 0x020526C0);
    r[0] = r[4];
    FEN_CALL_NTH(KindStrPrintFormat, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The kind's name text, in a scratch buffer.
FEN_FUNC(KindNameText) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[1] = kKindFold;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(4);
    r[0] = (r[1] + kNameText) & 0xFFFF;
    FEN_CALL(TextByIdToScratch);
    FEN_POP_RETURN(0);
}

// The kind's second text, formatted into a scratch buffer of its own.
FEN_FUNC(KindText2Format) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    FEN_CALL(TextScratchBufferNext);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[0] = r[5];
    r[1] = kKindFold;
    FEN_CALL(HookDivS32);
    r[0] = (r[1] + kSecondText) & 0xFFFF;
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(4);
    r[2] = r[0];
    r[1] = fen::Ld32(r, 0x020527A4);
    r[0] = r[4];
    FEN_CALL(KindStrPrintFormat);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}

// Whether a text is the kind's name in its first 10 characters.
FEN_FUNC(KindNameMatches) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 24;
    r[4] = r[0];
    r[0] = r[1];
    FEN_CALL(KindNameText);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(TextCopyUnescape);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[fen::SP];
    r[2] = kNameBytes;
    FEN_CALL(TextCompareN);
    FEN_CYCLES(3);
    r[0] = r[0] == 0 ? 1 : 0;
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4);
}
