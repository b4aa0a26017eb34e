// The game's 10-byte name buffer with its default from text 564, and the text
// ids of kind names and numbered texts.
#include "game/main/variables/layout.h"

using namespace gamevars;

namespace {
constexpr u32 kNameBytes = 10, kDefaultNameText = 564, kDefaultTextBytes = 20;
constexpr u32 kKindNameText = 0x221F, kKindForms = 600, kKindNameBytes = 20;
constexpr u32 kResetWord = 12, kResetByte = 16;
} // namespace

// Copies text 0x35DE + n into the destination, at most 80 bytes, through the
// routine the pool word names.
FEN_FUNC(TextCopy35DE) {
    FEN_CYCLES(5);
    r[1] = (r[1] + 0x35DE) & 0xFFFF;
    r[2] = 80;
    FEN_JUMP(fen::Ld32(r, 0x02050938));
}

// The text id 0x35CB + n.
FEN_FUNC(TextId35CB) {
    FEN_CYCLES(3);
    r[0] = (r[0] + 0x35CB) & 0xFFFF;
    FEN_RETURN_LR();
}

// Gives the name buffer its default, the first 10 bytes of text 564, and
// clears the word and byte kept beside it.
FEN_FUNC(NameDefault50acc) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[fen::SP] -= kDefaultTextBytes + 4;
    r[0] = r[fen::SP];
    r[1] = kDefaultNameText;
    FEN_CALL(TextCopyByIdVeneer);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x02050B08);
    r[1] = r[fen::SP];
    r[2] = kNameBytes;
    FEN_CALL(TextCopyUnescapeBounded);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x02050B0C);
    r[0] = 0;
    fen::St32(r, r[1] + kResetWord, r[0]);
    fen::St8(r, r[1] + kResetByte, r[0]);
    r[fen::SP] += kDefaultTextBytes + 4;
    FEN_POP_RETURN(0);
}

// Copies the name buffer out through the routine the pool word names (at most 10 bytes).
FEN_FUNC(NameBufferCopyOut) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, 0x02050B90);
    r[2] = kNameBytes;
    FEN_JUMP(fen::Ld32(r, 0x02050B8C));
}

// Sets the name buffer to exactly 10 bytes of the source.
FEN_FUNC(NameBufferSet) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, 0x02050BB4);
    for (r[3] = 0; r[3] < kNameBytes; r[3]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[2] + r[3], fen::Ld8(r, r[0] + r[3]));
    }
    FEN_RETURN_LR();
}

// Copies a kind's name into a 20-byte buffer; kinds of 600 and above name
// the same kind as kind - 600.
FEN_FUNC(KindNameCopy) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    r[1] = kKindForms;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(3);
    r[0] = (r[1] + kKindNameText) & 0xFFFF;
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = r[4];
    r[2] = kKindNameBytes;
    FEN_CALL(StrCopyN);
    FEN_POP_RETURN(kR4);
}
