// Steps of the grid's set-up and the mode's counters: the grid kind's
// resources with the order table, two overlay-10 calls, the style word, the
// grid-kind override, two party flags, the pending scatter of fixed-id
// records, a counter with its recorded high, and the once-per-grid action.
#include "game/declarations/ov10.h"
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kLoadBTargetPool = 0x0233659C, kRecordAPool = 0x023365A0, kRecordBPool = 0x023365A4;
constexpr u32 kLoadEOffsetPool = 0x023365A8, kLoadCTargetPool = 0x023365AC;
constexpr u32 kOrderTablePool = 0x023365B0, kClassTablePool = 0x023365B4;
constexpr u32 kSetupArgAPool = 0x023365DC, kSetupArgBPool = 0x023365E0, kSetupRecordPool = 0x023365E4;
constexpr u32 kStyleFirstPool = 0x0233664C, kStyleWordPool = 0x02336650, kStyleSecondPool = 0x02336654,
              kStyleThirdPool = 0x02336658;
constexpr u32 kOnceRefusedPool = 0x02338428, kOnceTakenPool = 0x0233842C;
constexpr u32 kClearCounterPool = 0x02338478, kRaiseCounterPool = 0x023384BC;
constexpr u32 kScatterBoundsPool = 0x023385C0;
constexpr u32 kRecordAWord14 = 0x14, kRecordAWalkTable = 0x08, kLayerWalkEntries = 32;
constexpr u32 kOverrideIndex = 60, kOverrideKind = 111;
constexpr u32 kKindPair26 = 26, kFlag24Condition = 94, kFlag25Condition = 95;

bool IsKindPair26(u32 index) { return (((index & 0xFFFF) - kKindPair26) & 0xFFFF) <= 1; }

// The ModeState byte = 1 when the party test answers for the number, else 0.
fen::Flow FlagFromPartyTest(fen::Frame& f, u32* r, u32 field, u32 number) {
    FEN_CYCLES(5);
    fen::St8(r, ModeState(r) + field, 0);
    r[0] = number;
    FEN_CALL(PartyAnyFlagBit228);
    FEN_CYCLES(3);
    if (r[0] != 0) fen::St8(r, ModeState(r) + field, 1);
    return fen::Flow::Next;
}
} // namespace

// The floor task's override of the grid kind: table index 60, kind 111.
FEN_FUNC(ApplyGridKindOverride) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(FloorGoalIs3Sub2);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        FEN_CYCLES(5);
        const u32 ms = ModeState(r);
        fen::St16(r, ms + kMsLayoutId, kOverrideIndex);
        fen::St8(r, ms + kMsGridKind, kOverrideKind);
    }
    FEN_POP_RETURN(0);
}

// The grid kind's resources through overlay 10's loaders, then the order
// table the kind's class byte decides.
FEN_FUNC(LoadGridStyleResources) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::LdS16(r, ModeState(r) + kMsLayoutId);
    r[0] = fen::Ld32(r, kLoadBTargetPool);
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_OVERLAY(Ov10PackRes4Open);
    FEN_CYCLES(6);
    fen::St32(r, fen::Ld32(r, kRecordBPool) + 4, fen::Ld32(r, fen::Ld32(r, kRecordAPool) + kRecordAWord14));
    r[0] = 0;
    r[1] = 1;
    r[2] = 0;
    FEN_CALL(DisplayLayerVramAddr);
    FEN_CYCLES(3);
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_OVERLAY(Ov10PackRes3Load);
    FEN_CYCLES(4);
    r[0] = ModeState(r) + kMsShapeCells;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_OVERLAY(Ov10PackRes2Load);
    FEN_CYCLES(5);
    r[0] = ModeState(r) + fen::Ld32(r, kLoadEOffsetPool);
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_OVERLAY(Ov10PackRes1Load);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = 0;
    FEN_CALL(StoreCueRecord);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kLoadCTargetPool);
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_OVERLAY(Ov10PackRes0Open);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kRecordAPool) + kRecordAWalkTable);
    r[1] = kLayerWalkEntries;
    FEN_CALL(LayerTableWalk);
    FEN_CYCLES(16);
    const u32 order = fen::Ld32(r, kOrderTablePool);
    for (u32 i = 0; i < 4; i++) fen::St8(r, order + i, i);
    const u32 index = fen::LdS16(r, ModeState(r) + kMsLayoutId);
    const bool class1 = fen::Ld8(r, fen::Ld32(r, kClassTablePool) + index) == 1;
    fen::St8(r, order + 4, class1 ? 1 : 0);
    fen::St8(r, order + 5, class1 ? 0 : 1);
    if (IsKindPair26(index)) {
        fen::St8(r, order + 4, 0);
        fen::St8(r, order + 5, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Overlay 10's two set-up calls with their words; the record's word +4 cleared.
FEN_FUNC(GridSetupOv10Calls) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = fen::Ld32(r, kSetupArgAPool);
    FEN_CALL_OVERLAY(Ov10SetupCallA);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kSetupArgBPool);
    FEN_CALL_OVERLAY(Ov10SetupCallB);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kSetupRecordPool) + 4, 0);
    FEN_POP_RETURN(0);
}

// The style word: one value for grid-kind indices 26 and 27, one for the
// indices of class 2, one for the rest.
FEN_FUNC(SelectGridStyleWord) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[0] = fen::LdS16(r, ModeState(r) + kMsLayoutId);
    if (r[0] == kKindPair26 || r[0] == kKindPair26 + 1) {
        FEN_CYCLES(4);
        fen::St32(r, fen::Ld32(r, kStyleWordPool), fen::Ld32(r, kStyleFirstPool));
        FEN_POP_RETURN(0);
    }
    FEN_CALL(FlagOrTableIs2);
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, kStyleWordPool), fen::Ld32(r, r[0] != 0 ? kStyleSecondPool : kStyleThirdPool));
    FEN_POP_RETURN(0);
}

// r0 entity: the once-per-grid action, 1 when taken now. A live entity is
// told either way.
FEN_FUNC(OnceFlag12AFCAction) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_02337CA8);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    if (fen::Ld8(r, ModeState(r) + kMsByte12AFC) != 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kOnceRefusedPool);
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(6);
    fen::St8(r, ModeState(r) + kMsByte12AFC, 1);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kOnceTakenPool);
    FEN_CALL_NTH(LogMessageIfSeen, 2);
    r[0] = r[4];
    FEN_CALL(ClearStatusF7OnList);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(ClearModeCounter) {
    FEN_CYCLES(6);
    fen::St16(r, ModeState(r) + fen::Ld32(r, kClearCounterPool), 0);
    FEN_RETURN_LR();
}

// The counter raised by one; a count above the recorded high is recorded.
FEN_FUNC(CountModeCounterUp) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    const u32 counter = ModeState(r) + fen::Ld32(r, kRaiseCounterPool);
    fen::St16(r, counter, fen::Ld16(r, counter) + 1);
    r[4] = fen::LdS16(r, counter);
    FEN_CALL(TallyGet40);
    FEN_CYCLES(2);
    if (static_cast<s32>(r[4]) > static_cast<s32>(r[0])) {
        r[0] = r[4];
        FEN_CALL(TallySet40);
    }
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(SetFlag12B24FromCheck) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_DO(FlagFromPartyTest(f, r, kMsByte12B24, kFlag24Condition));
    FEN_POP_RETURN(0);
}

// The pending scatter of fixed-id records, skipped on the fixed-layout grid
// kinds; the flag is consumed either way.
FEN_FUNC(ConsumeModeByte40C8) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    if (fen::Ld8(r, ModeState(r) + kMsByte40C8) == 0) {
        FEN_CYCLES(2);
        r[fen::SP] += 4;
        FEN_POP_RETURN(0);
    }
    FEN_CALL(GridKindSpecial);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(7);
        const u32 bounds = fen::Ld32(r, kScatterBoundsPool);
        fen::St16(r, r[fen::SP], fen::Ld16(r, bounds));
        fen::St16(r, r[fen::SP] + 2, fen::Ld16(r, bounds + 2));
        r[0] = r[fen::SP];
        FEN_CALL(ScatterFixedIdObjects);
    }
    FEN_CYCLES(4);
    fen::St8(r, ModeState(r) + kMsByte40C8, 0);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

FEN_FUNC(SetFlag12B25FromCheck) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_DO(FlagFromPartyTest(f, r, kMsByte12B25, kFlag25Condition));
    FEN_POP_RETURN(0);
}
