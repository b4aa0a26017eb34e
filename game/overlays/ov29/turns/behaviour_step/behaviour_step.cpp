// The behaviour step at the start of an entity's turn: a chain of gates over
// its statuses and behaviour mode, then the status-driven picker and the two
// decision routines the game keeps in ITCM fill its behaviour record, with
// the messages some outcomes bring.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kPendingTextPool = 0x023085D4, kStillTextPool = 0x023085D8;
constexpr u32 kFlagSkipStep = 0x8000;
constexpr u32 kC4Bound = 6;   // status C4 6 is cleared when the step is skipped
constexpr u32 kModeFixed = 7; // behaviour mode 7: a random direction, the tile above in front
constexpr u32 kD0Still = 2;   // status D0 2: the record is reset, nothing decided
constexpr u32 kCondDecide = 21, kCondAnnounce = 23;
constexpr u32 kChosen = 2; // behaviour 2 and above: something was chosen
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;
} // namespace

// The entity's (r4) name in slot 0 and the text of the word at `pool`,
// logged when the entity is shown.
#define ESTEP_ANNOUNCE(nth, pool)            \
    do {                                     \
        r[0] = 0;                            \
        r[1] = r[4];                         \
        r[2] = 0;                            \
        FEN_CALL_NTH(FormatEntityName, nth); \
        r[0] = r[4];                         \
        r[1] = fen::Ld32(r, pool);           \
        FEN_CALL_NTH(LogMessageIfSeen, nth); \
    } while (0)

FEN_FUNC(EntityBehaviourStep) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[6] = fen::LdS16(r, r[5] + kDataId);
    r[7] = r[5] + kDataAction;
    if ((fen::Ld16(r, r[5] + kDataFlags) & kFlagSkipStep) != 0) {
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[5] + kDataStatusC4) == kC4Bound) {
            r[0] = r[4];
            r[1] = r[4];
            r[2] = 1;
            FEN_CALL(ClearStatusC4);
        }
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(4);
    fen::St8(r, r[5] + kDataWatched, 0);
    if (fen::Ld8(r, r[5] + kDataByteBC) >= kModeFixed) {
        r[0] = r[4];
        FEN_CALL(DataByteBCCheck);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[5] + kDataByteBC) != kModeFixed && fen::Ld8(r, r[5] + kDataByte109) != 0) {
        r[0] = r[4];
        FEN_CALL(EntityStatusBlockTest);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(4);
            fen::St8(r, r[5] + kDataByte109, 0);
            ESTEP_ANNOUNCE(1, kPendingTextPool);
            FEN_POP_RETURN(kSaved);
        }
        r[0] = r[4];
        FEN_CALL_NTH(ChooseItemAction, 1);
        FEN_CYCLES(2);
        if (fen::Ld16(r, r[7]) != 0) FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(BehaviourOverrideStep);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kSaved);
    r[0] = r[4];
    FEN_CALL(UpdateEntityByte10C);
    r[0] = r[7];
    FEN_CALL(ClearActionRecord);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[5] + kDataByteBC) == kModeFixed) {
        r[0] = r[7];
        r[1] = r[6];
        FEN_CALL_NTH(InitActionRecordForKind, 1);
        r[0] = kDirections;
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(8);
        fen::St8(r, r[5] + kDataDirection, r[0]);
        fen::St16(r, r[5] + kDataFrontX, fen::Ld16(r, r[4] + kEntTileX));
        fen::St16(r, r[5] + kDataFrontY, fen::LdS16(r, r[4] + kEntTileY) - 1);
        FEN_POP_RETURN(kSaved);
    }
    r[0] = r[4];
    FEN_CALL_NTH(ChooseItemAction, 2);
    FEN_CYCLES(2);
    if (fen::Ld16(r, r[7]) != 0) FEN_POP_RETURN(kSaved);
    r[0] = r[4];
    r[1] = kCondDecide;
    FEN_CALL_NTH(EntityHasConditionB, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        if (fen::Ld8(r, r[5] + kDataStatusD0) == kD0Still) {
            r[0] = r[7];
            r[1] = r[6];
            FEN_CALL_NTH(InitActionRecordForKind, 2);
            FEN_POP_RETURN(kSaved);
        }
        r[0] = r[6];
        FEN_CALL_NTH(KindDefFlag26Bit4, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[4];
            r[1] = 1;
            FEN_CALL_NTH(EntityDecideMove, 1);
        }
        FEN_CYCLES(2);
        if (fen::Ld16(r, r[7]) >= kChosen) FEN_POP_RETURN(kSaved);
        r[0] = r[4];
        FEN_CALL_NTH(EntityDecideSkill, 1);
        r[0] = r[6];
        FEN_CALL_NTH(KindDefFlag26Bit4, 2);
        FEN_CYCLES(3);
        if (r[0] != 0 && fen::Ld8(r, r[5] + kDataSide) != 0) {
            r[0] = r[4];
            r[1] = kCondAnnounce;
            FEN_CALL_NTH(EntityHasConditionB, 2);
            FEN_CYCLES(3);
            if (r[0] != 0 && fen::Ld16(r, r[7]) < kChosen) {
                ESTEP_ANNOUNCE(2, kStillTextPool);
            }
        }
        FEN_CYCLES(3);
        if (fen::Ld16(r, r[7]) >= kChosen) {
            FEN_CYCLES(4);
            fen::St8(r, r[5] + kDataByte7D, 0);
            fen::St8(r, r[5] + kDataByte14E, 0);
            fen::St8(r, r[5] + kDataRefused, 0);
        }
        FEN_POP_RETURN(kSaved);
    }
    r[0] = r[4];
    FEN_CALL_NTH(EntityDecideSkill, 2);
    FEN_CYCLES(2);
    if (fen::Ld16(r, r[7]) != 0) FEN_POP_RETURN(kSaved);
    if (fen::Ld8(r, r[5] + kDataStatusD0) == kD0Still) {
        r[0] = r[7];
        r[1] = r[6];
        FEN_CALL_NTH(InitActionRecordForKind, 3);
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_CALL_NTH(KindDefFlag26Bit4, 3);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL_NTH(EntityDecideMove, 2);
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[5] + kDataSide) == 0) FEN_POP_RETURN(kSaved);
    r[0] = r[4];
    r[1] = kCondAnnounce;
    FEN_CALL_NTH(EntityHasConditionB, 3);
    FEN_CYCLES(3);
    if (r[0] == 0 || fen::Ld16(r, r[7]) >= kChosen) FEN_POP_RETURN(kSaved);
    ESTEP_ANNOUNCE(3, kStillTextPool);
    FEN_POP_RETURN(kSaved);
}

#undef ESTEP_ANNOUNCE
