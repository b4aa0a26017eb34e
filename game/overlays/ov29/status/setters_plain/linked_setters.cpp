// The setters that tie a status to the third list: group +0xE0 value 2
// linked to an entity's third-list slot, and group +0xD8 value 3, which only
// one entity may hold at a time.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace ov29;
using namespace setter_steps;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;

constexpr u32 kE0AlreadyText = 0x02315B64, kE0ReplacedText = 0x02315B5C, kE0Rate = 0x02315B60,
              kE0ModeStatePool = 0x02315B68, kE0SetText = 0x02315B6C;
constexpr u32 kE0Linked = 2, kE0Guarded = 1, kE0Counter = 0xE9, kE0Byte = 0xEA, kE0LinkWord = 0xE4;
constexpr u32 kNoSlot = 0xFF;

constexpr u32 kD8ModeStatePool = 0x0231639C, kD8Rate = 0x023163A0, kD8SetText = 0x023163A4;
constexpr u32 kD8Single = 3, kD8Counter = 0xDB, kD8Byte = 0xDC;
// ClearStatusD8's (value, message flag) for the target and for the others.
constexpr u32 kD8ClearTargetValue = 3, kD8ClearOthersValue = 0, kD8ClearMessages = 1;

} // namespace

// Entity r0 (A) takes group +0xE0 value 2 linked to entity r1 (B), both of
// kind 1; A's data records B's third-list slot and B's record key.
FEN_FUNC(SetStatusE0Linked) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    if (fen::Ld32(r, r[4] + kEntKind) != kKindActor || fen::Ld32(r, r[5] + kEntKind) != kKindActor)
        FEN_POP_RETURN(kSaved);
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, r[4] + kEntData);
    r[0] = fen::Ld8(r, r[6] + kDataStatusE0);
    if (r[0] == kE0Linked) {
        FEN_DO(LogPair(f, r, kE0AlreadyText));
        FEN_POP_RETURN(kSaved);
    }
    if (r[0] == kE0Guarded) FEN_DO(LogPair(f, r, kE0ReplacedText));
    FEN_CYCLES(2);
    fen::St8(r, r[6] + kDataStatusE0, kE0Linked);
    // The roll is made with B, as the game does it.
    FEN_CYCLES(5);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kE0Rate);
    r[2] = 1;
    FEN_CALL(StreamRandChance);
    FEN_CYCLES(5);
    r[1] = (r[0] + 1) & 0xFF;
    fen::St8(r, r[6] + kE0Counter, r[1]);
    fen::St8(r, r[6] + kE0Byte, 0);
    r[0] = r[5];
    FEN_CALL(EffectHookStub3F20_at_022E45CC);
    FEN_CYCLES(4);
    fen::St8(r, r[6] + kDataE0Slot, kNoSlot);
    r[7] = fen::Ld32(r, fen::Ld32(r, kE0ModeStatePool)) + kMsThirdListPtrs;
    for (r[8] = 0; r[8] < kThirdListSlots; r[8]++) {
        FEN_CYCLES(5);
        if (fen::Ld32(r, r[7] + 4 * r[8]) != r[5]) continue;
        fen::St8(r, r[6] + kDataE0Slot, r[8]);
        fen::St32(r, r[6] + kE0LinkWord, fen::Ld32(r, fen::Ld32(r, r[5] + kEntData) + kDataRecordKey));
    }
    FEN_DO(LogPair(f, r, kE0SetText));
    // The game rebuilds B's mask only, whose bytes did not change; A's is
    // rebuilt too so that it shows the status just set.
    FEN_DO(Refresh(f, r, r[5]));
    FEN_DO(Refresh(f, r, r[4]));
    FEN_POP_RETURN(kSaved);
}

// Target r1 takes group +0xD8 value 3 for user r0; whoever held it before
// loses it first.
FEN_FUNC(SetStatusD8To3) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL_NTH(EntityExists_at_02315118, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = kD8ClearTargetValue;
    r[3] = kD8ClearMessages;
    FEN_CALL_NTH(ClearStatusD8, 1);
    for (r[8] = 0; r[8] < kThirdListSlots; r[8]++) {
        FEN_CYCLES(5);
        r[7] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kD8ModeStatePool)) + kMsThirdListPtrs + 4 * r[8]);
        r[0] = r[7];
        FEN_CALL_NTH(EntityExists_at_02315118, 2);
        FEN_CYCLES(3);
        if (r[0] == 0 || fen::Ld8(r, fen::Ld32(r, r[7] + kEntData) + kDataByteD8) != kD8Single) continue;
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[7];
        r[2] = kD8ClearOthersValue;
        r[3] = kD8ClearMessages;
        FEN_CALL_NTH(ClearStatusD8, 2);
    }
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[6] + kDataByteD8) != kD8Single) {
        fen::St8(r, r[6] + kDataByteD8, kD8Single);
        FEN_DO(RollCounter(f, r, 6, kD8Counter, kD8Rate, 0));
        r[7] = (r[0] + 1) & 0xFF;
        fen::St8(r, r[6] + kD8Byte, 0);
    }
    FEN_CYCLES(5);
    r[7] = fen::Ld32(r, fen::Ld32(r, kD8ModeStatePool));
    fen::St32(r, r[7] + kMsWord19904, r[5]);
    fen::St32(r, r[7] + kMsWord1990C, fen::Ld32(r, r[6] + kDataRecordKey));
    FEN_DO(NameTarget(f, r));
    FEN_DO(LogPair(f, r, kD8SetText));
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}
