// Entity names in the mode's message slots: an actor's formatted name, an
// object's id or record, and a fixed text for anything else; and the party
// slot an entity holds.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// FormatEntityName: the text named for an entity of no known kind.
constexpr u32 kUnknownNameTextPool = 0x022E2B64;
// Message sub-block: slot s's text-pointer word.
constexpr u32 kSlotTextWords = 0x38;
constexpr u32 kCreatureNameStyle = 0;
} // namespace

// The party slot 0-3 holding r0, or -1.
FEN_FUNC(PartySlotOf) {
    FEN_CYCLES(4);
    r[2] = ModeState(r) + kMsEntityPtrTable;
    for (r[1] = 0; r[1] < kPartySlots; r[1]++) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[2] + 4 * r[1]) == r[0]) {
            r[0] = r[1];
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(2);
    r[0] = ~0u;
    FEN_RETURN_LR();
}

// Puts entity r1's name into message slot r0; r2 goes on to the creature-name
// formatter.
FEN_FUNC(FormatEntityName) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(SecondStateBase);
    FEN_CYCLES(4);
    r[1] = r[4];
    r[2] = fen::Ld32(r, r[5] + kEntData);
    switch (fen::Ld32(r, r[5] + kEntKind)) {
    case kKindActor:
        FEN_CYCLES(3);
        r[3] = r[6];
        fen::OutArg(r, 0, kCreatureNameStyle);
        FEN_CALL(FormatCreatureName);
        break;
    case kKindObject2:
        FEN_CYCLES(2);
        r[2] = fen::Ld8(r, r[2]);
        FEN_CALL(SetSlotWord);
        break;
    case kKindObject3: FEN_CALL(SetMessageArgRecord); break;
    default:
        FEN_CYCLES(4);
        r[6] = r[0];
        r[0] = fen::Ld32(r, kUnknownNameTextPool);
        FEN_CALL(TextByIdToScratch);
        FEN_CYCLES(3);
        fen::St32(r, r[6] + kSlotTextWords + 4 * r[4], r[0]);
        break;
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
