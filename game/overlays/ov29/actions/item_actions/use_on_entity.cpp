// An item used on a target entity: refused for a target in the special
// state or when the item may not go to it; otherwise consumed, applied to
// the target and, for a leader under condition 51 with an item of the shared
// list, to the rest of the party.
#include "game/overlays/ov29/actions/item_actions/item_records.h"

using namespace ov29;

namespace {
constexpr u32 kShareCondition = 51;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kLr;
// The frame: two outgoing words, then the item's copy S.
constexpr u32 kCopy = 8, kFrame = 16;
} // namespace

// r0 the acting entity, r1 the target.
FEN_FUNC(UseItemOnEntity) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[0] = r[5];
    FEN_CALL(EntityStatusD8Is6);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        FEN_CALL(LogEntityFixedMessage);
        FEN_CYCLES(2);
        r[0] = 20;
        r[1] = 9;
        FEN_CALL_NTH(ModeWaitFrames, 1);
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    r[0] = r[4];
    FEN_CALL(ItemUseVeneer);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(ActionEntryItem);
    FEN_CYCLES(2);
    r[7] = r[0];
    r[0] = 0;
    r[1] = r[7];
    FEN_CALL(ShowMessageArg);
    FEN_CALL(SecondStateBase);
    FEN_CYCLES(4);
    fen::OutArg(r, 0, 0);
    r[1] = 0;
    r[2] = r[6];
    r[3] = 0;
    FEN_CALL(FormatCreatureName);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[7];
    FEN_CALL(RecordUseAllowedCheck);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    r[0] = r[7];
    FEN_CALL(ItemRowValue);
    FEN_CYCLES(2);
    r[1] = r[0];
    r[0] = r[5];
    FEN_CALL(LogMessageIfSeen);
    FEN_CYCLES(6);
    items::Copy(r, r[fen::SP] + kCopy, r[7]);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(ConsumeItemByRef);
    FEN_CYCLES(2);
    r[0] = 30;
    r[1] = 17;
    FEN_CALL_NTH(ModeWaitFrames, 2);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[5]);
    fen::OutArg(r, 1, r[fen::SP] + kCopy);
    r[0] = 0;
    r[1] = 0;
    r[2] = 0;
    r[3] = r[5];
    FEN_CALL_NTH(ApplyGameRecToEntity, 1);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL_NTH(EntityExists_at_022F528C, 1);
    FEN_CYCLES(3);
    if (r[0] == 1 && fen::Ld8(r, r[6] + kDataLeader) != 0) {
        r[0] = r[5];
        r[1] = kShareCondition;
        FEN_CALL(EntityHasConditionB);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = fen::LdS16(r, r[fen::SP] + kCopy + kGameRecId);
            FEN_CALL(IdInListZ);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                for (r[7] = 0; r[7] < kPartySlots; r[7]++) {
                    FEN_CYCLES(5);
                    r[8] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + fen::Lsl(r[7], 2));
                    if (r[8] == r[5]) continue;
                    r[0] = r[8];
                    FEN_CALL_NTH(EntityExists_at_022F528C, 2);
                    FEN_CYCLES(2);
                    if (r[0] != 1) continue;
                    FEN_CYCLES(6);
                    fen::OutArg(r, 0, r[8]);
                    fen::OutArg(r, 1, r[fen::SP] + kCopy);
                    r[0] = 0;
                    r[1] = 0;
                    r[2] = 0;
                    r[3] = r[5];
                    FEN_CALL_NTH(ApplyGameRecToEntity, 2);
                }
            }
        }
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld8(r, ModeState(r) + kMsByte40C4);
    FEN_CALL(SpawnWaveAtTriggerTile);
    FEN_CYCLES(1);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved & ~kLr);
}
