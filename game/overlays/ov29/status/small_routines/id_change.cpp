// The change of an entity between the two forms of a pair of ids: announced
// forward, silent back, with the kind's display resources swapped, the new
// id in the data block and the game state's record, and the form flag.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9;
constexpr u32 kFirstIdPool = 0x0231B680, kSecondIdPool = 0x0231B684;
constexpr u32 kForward = 1;
constexpr u32 kNotOfPair = 0, kNotExpected = 1, kRefused = 2, kChanged = 3;
constexpr u32 kRefusingC4 = 1, kSkipDisplayD8 = 2;
constexpr u32 kAnnounceEffect = 0x2B8, kAnnounceFrames = 33, kWaitArg = 66, kSettleFrames = 1;
constexpr u32 kRecordId = 0x0C;
} // namespace

// Changes entity r0 forward (r1 = 1: first id X to X + 1) or back (second id
// Y to Y - 1). 0 not of the pair, 1 not the expected id, 2 refused by +0xC4,
// 3 changed.
FEN_FUNC(ChangeEntityId) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[6] = fen::Ld32(r, r[4] + kEntData);
    r[7] = fen::LdS16(r, r[6] + kDataId);
    r[5] = r[1];
    r[0] = r[7];
    FEN_CALL(KindIdInPoolPair);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[0] = kNotOfPair;
        FEN_POP_RETURN(kSaved);
    }
    r[9] = 0; // announce
    if (r[5] == kForward) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kFirstIdPool);
        if (r[7] != r[0]) {
            r[0] = kNotExpected;
            FEN_POP_RETURN(kSaved);
        }
        if (fen::Ld8(r, r[6] + kDataStatusC4) == kRefusingC4) {
            r[0] = kRefused;
            FEN_POP_RETURN(kSaved);
        }
        r[8] = (r[0] + 1) & 0xFFFF;
        r[9] = 1;
    } else {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kSecondIdPool);
        if (r[7] != r[0]) {
            r[0] = kNotExpected;
            FEN_POP_RETURN(kSaved);
        }
        r[8] = (r[0] - 1) & 0xFFFF;
    }
    r[8] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[8])));
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[6] + kDataMember);
    FEN_CALL(StateRecord104At);
    FEN_CYCLES(2);
    r[5] = r[0];
    if (r[9] != 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = kAnnounceEffect;
        r[2] = 0;
        FEN_CALL(PlayEntityEffectById);
        r[0] = kAnnounceFrames;
        r[1] = kWaitArg;
        FEN_CALL_NTH(ModeWaitFrames, 1);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL_NTH(ModeRedrawFlagSet, 1);
    r[0] = r[7];
    r[1] = r[8];
    FEN_CALL(SwapKindResource);
    FEN_CYCLES(4);
    fen::St16(r, r[6] + kDataId, r[8]);
    fen::St16(r, r[6] + kDataKindId, r[8]);
    // A member without a game-state record has nowhere to keep the id.
    if (r[5] != 0) fen::St16(r, r[5] + kRecordId, r[8]);
    r[0] = r[8];
    FEN_CALL(ModeTable16B);
    FEN_CYCLES(3);
    fen::St16(r, r[4] + kEntGfxResource, r[0]);
    if (fen::Ld8(r, r[6] + kDataByteD8) != kSkipDisplayD8) {
        r[0] = r[4] + kEntObject;
        FEN_CALL(ObjRecForcePaletteReload);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(PickEntityAnimation);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(StartEntityAnimation);
    r[0] = r[4];
    FEN_CALL(RefreshEntityTileClass);
    r[0] = r[4];
    FEN_CALL(RefreshKindBytesAndTraits);
    FEN_CYCLES(3);
    r[0] = 1;
    FEN_CALL_NTH(ModeRedrawFlagSet, 2);
    FEN_CYCLES(4);
    fen::St8(r, ModeState(r) + kMsFormFlag, r[8] == fen::Ld32(r, kSecondIdPool) ? 1 : 0);
    FEN_CALL(PrioMutexSync);
    FEN_CALL(PartyPanelsRefresh);
    FEN_CYCLES(2);
    r[0] = kSettleFrames;
    r[1] = kWaitArg;
    FEN_CALL_NTH(ModeWaitFrames, 2);
    if (r[9] != 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(MarkEntityIfAllowed);
        r[0] = 1;
        FEN_CALL(WaitEffectsDone);
        r[0] = r[4];
        FEN_CALL(ResetDataByte171);
    }
    r[0] = kChanged;
    FEN_POP_RETURN(kSaved);
}
