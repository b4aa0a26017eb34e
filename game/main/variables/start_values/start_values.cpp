// Start values of every game variable, and the per-mode copies: fourteen
// current-mode variables with their four-slot arrays, pair 2 and the 128
// elements of variable 0x11, restored when a mode is entered and stored back
// when it ends or before a save. Mode byte m of 2 or more selects slot m - 2.
#include "game/main/variables/layout.h"

using namespace gamevars;

namespace {
constexpr u32 kAreaPool = 0x0204B2F8, kTablePool = 0x0204B2FC, kSlotStartPool = 0x0204B300,
              kModeStartPool = 0x0204B3CC;
constexpr u32 kStartIds = 114, kSlots = 4, kModeSlotFirst = 2;

// A start value: a constant, or the pool value M or L with an offset.
enum class From : u8 { Constant, M, L };
struct Start {
    From from;
    s32 value;
};
constexpr Start kNotSet = {From::Constant, 0x7FFFFFFF};
constexpr bool IsSet(Start s) { return s.value != kNotSet.value; }

struct ModeVar {
    u32 current, slots;
    Start current0, slot0; // start values of the current variable and of each slot
};
// clang-format off
constexpr ModeVar kModeVars[] = {
    {0x1C, 0x21, {From::M, 0},          {From::L, 0}},
    {0x1D, 0x22, {From::Constant, 0},   {From::Constant, 0}},
    {0x1E, 0x23, {From::M, 0},          {From::L, 0}},
    {0x1F, 0x24, {From::Constant, -1},  {From::L, -312}},
    {0x20, 0x25, {From::Constant, 187}, {From::Constant, 187}},
    {0x27, 0x2D, {From::Constant, 0},   {From::Constant, 0}},
    {0x28, 0x2E, kNotSet,               kNotSet},
    {0x29, 0x2F, {From::Constant, -1},  {From::L, -312}},
    {0x2A, 0x30, kNotSet,               kNotSet},
    {0x2B, 0x31, {From::Constant, 0},   {From::Constant, 0}},
    {0x2C, 0x32, {From::Constant, 0},   {From::Constant, 0}},
    {0x34, 0x37, {From::Constant, 0},   {From::Constant, 0}},
    {0x35, 0x38, {From::Constant, 2},   {From::Constant, 2}},
    {0x36, 0x39, {From::Constant, 0},   {From::Constant, 0}},
};
// Single variables the start-up sets after the mode variables.
constexpr struct { u32 id; s32 value; } kStartSingles[] = {
    {0x26, -1}, {0x33, 0}, {0x6E, 0}, {0x3E, 0}, {0x40, 0}, {0x42, 4}, {0x43, 1}, {0x4A, -1},
};
// clang-format on
constexpr u32 kPairStorage = 0x1A, kArrayStorage = 0x1B, kModePair = 2, kModeArray = 0x11, kModeArrayElements = 128;

inline u32 StartValue(u32* r, Start s, u32 pool) {
    return s.from == From::Constant ? static_cast<u32>(s.value) : fen::Ld32(r, pool) + static_cast<u32>(s.value);
}

// The slot of the mode byte into r4, passed to the debug formatter with the
// pool word's text; modes 0 and 1 have no slot and return from the routine.
template <u32 Self>
fen::Flow ModeSlot(fen::Frame& f, u32* r, u32 textPool) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(3);
    if (r[0] <= 1) FEN_POP_RETURN(kR4 | kR5);
    r[4] = r[0] - kModeSlotFirst;
    r[1] = r[4];
    r[0] = fen::Ld32(r, textPool);
    FEN_CALL(DebugFormat256);
    return fen::Flow::Next;
}

// Restore (true) or store (false) the per-mode copies of the current-mode
// variables, then the pair and the array, for the mode byte's slot.
template <bool Restore>
fen::Flow ModeVarsApply(fen::Frame& f, u32* r, u32 textPool) {
    FEN_DO(ModeSlot<(Restore ? 1 : 2)>(f, r, textPool));
    for (r[5] = 0; r[5] < sizeof kModeVars / sizeof kModeVars[0]; r[5]++) {
        FEN_CYCLES(6);
        const ModeVar& v = kModeVars[r[5]];
        r[0] = 0;
        if (Restore) {
            r[1] = v.slots;
            r[2] = r[4];
            FEN_CALL(GameVarGetAt);
            FEN_CYCLES(4);
            r[2] = r[0];
            r[0] = 0;
            r[1] = kModeVars[r[5]].current;
            FEN_CALL(GameVarSet);
        } else {
            r[1] = v.current;
            FEN_CALL(GameVarGet);
            FEN_CYCLES(4);
            r[3] = r[0];
            r[0] = 0;
            r[1] = kModeVars[r[5]].slots;
            r[2] = r[4];
            FEN_CALL(GameVarSetAt);
        }
    }
    FEN_CYCLES(3);
    if (Restore)
        FEN_CALL(GameVarModeSlotRestore);
    else
        FEN_CALL(GameVarModeSlotSave);
    FEN_POP_RETURN(kR4 | kR5);
}

// Copies one element between variables: to[toIndex] := from[fromIndex]. The
// n-th pair of calls of the routine is given so that each keeps its call site.
template <u32 N>
fen::Flow CopyElement(fen::Frame& f, u32* r, u32 from, u32 fromIndex, u32 to, u32 toIndex, u32 nthGameVarGetAt,
                      u32 nthGameVarSetAt) {
    r[0] = 0;
    r[1] = from;
    r[2] = fromIndex;
    FEN_CALL_NTH(GameVarGetAt, nthGameVarGetAt);
    FEN_CYCLES(4);
    r[3] = r[0];
    r[0] = 0;
    r[1] = to;
    r[2] = toIndex;
    FEN_CALL_NTH(GameVarSetAt, nthGameVarSetAt);
    return fen::Flow::Next;
}

// Pair 2 and variable 0x11 to (Restore) or from their slot.
template <bool Restore>
fen::Flow ModeSlotCopy(fen::Frame& f, u32* r, u32 textPool, u32 nthGameVarGetAt, u32 nthGameVarSetAt) {
    FEN_DO(ModeSlot<(Restore ? 3 : 4)>(f, r, textPool));
    FEN_CYCLES(4);
    if (Restore)
        FEN_DO(CopyElement<1>(f, r, kPairStorage, r[4], kModePair, 0, nthGameVarGetAt, nthGameVarSetAt));
    else
        FEN_DO(CopyElement<1>(f, r, kModePair, 0, kPairStorage, r[4], nthGameVarGetAt + 1, nthGameVarSetAt + 1));
    FEN_CYCLES(4);
    if (Restore)
        FEN_DO(CopyElement<2>(f, r, kPairStorage, (r[4] + 4) & 0xFFFF, kModePair, 1, nthGameVarGetAt + 2,
                              nthGameVarSetAt + 2));
    else
        FEN_DO(CopyElement<2>(f, r, kModePair, 1, kPairStorage, (r[4] + 4) & 0xFFFF, nthGameVarGetAt + 3,
                              nthGameVarSetAt + 3));
    for (r[5] = 0; r[5] < kModeArrayElements; r[5]++) {
        FEN_CYCLES(8);
        const u32 stored = (r[4] * kModeArrayElements + r[5]) & 0xFFFF;
        if (Restore)
            FEN_DO(CopyElement<3>(f, r, kArrayStorage, stored, kModeArray, r[5], nthGameVarGetAt + 4,
                                  nthGameVarSetAt + 4));
        else
            FEN_DO(CopyElement<3>(f, r, kModeArray, r[5], kArrayStorage, stored, nthGameVarGetAt + 5,
                                  nthGameVarSetAt + 5));
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5);
}

// Clears the variables of `ids` in order, then returns.
template <u32 Count>
fen::Flow ClearEach(fen::Frame& f, u32* r, const u32 (&ids)[Count], u32 saved) {
    for (r[4] = 0; r[4] < Count; r[4]++) {
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = ids[r[4]];
        FEN_CALL(GameVarClear);
    }
    FEN_POP_RETURN(saved);
}
constexpr u32 kGroup4F[] = {0x4F, 0x54, 0x50, 0x51, 0x52, 0x53};
} // namespace

// Gives every game variable its start value (start-up and module clears).
FEN_FUNC(GameVarsStartInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[0] = fen::Ld32(r, kAreaPool);
    for (r[1] = 0; r[1] < kGlobalAreaBytes; r[1]++) {
        FEN_CYCLES(3);
        fen::St8(r, r[0] + r[1], 0);
    }
    for (r[4] = 0; r[4] < kStartIds; r[4]++) {
        FEN_CYCLES(6);
        r[6] = fen::Ld32(r, kTablePool) + r[4] * kDescSize;
        r[0] = fen::LdS16(r, r[6] + kDescKind);
        if (r[0] == kKindNone || r[0] == kKindComputed) continue;
        for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(fen::LdS16(r, r[6] + kDescCount)); r[5]++) {
            FEN_CYCLES(7);
            r[0] = 0;
            r[1] = r[4];
            r[2] = r[5];
            r[3] = fen::LdS16(r, r[6] + kDescStart);
            FEN_CALL_NTH(GameVarSetAt, 1);
        }
    }
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = 0x46;
    r[2] = 0;
    FEN_CALL_NTH(GameVarSet, 1);
    r[0] = 0;
    r[1] = 1;
    FEN_CALL_NTH(GameVarClear, 1);
    FEN_CALL(GameVarResetModeVars);
    for (r[4] = 0; r[4] < kSlots; r[4]++) {
        for (r[5] = 0; r[5] < sizeof kModeVars / sizeof kModeVars[0]; r[5]++) {
            FEN_CYCLES(6);
            if (!IsSet(kModeVars[r[5]].slot0)) continue;
            r[0] = 0;
            r[1] = kModeVars[r[5]].slots;
            r[2] = r[4];
            r[3] = StartValue(r, kModeVars[r[5]].slot0, kSlotStartPool);
            FEN_CALL_NTH(GameVarSetAt, 2);
        }
    }
    for (r[4] = 0; r[4] < sizeof kStartSingles / sizeof kStartSingles[0]; r[4]++) {
        FEN_CYCLES(5);
        r[0] = 0;
        r[1] = kStartSingles[r[4]].id;
        r[2] = static_cast<u32>(kStartSingles[r[4]].value);
        FEN_CALL_NTH(GameVarSet, 2);
    }
    for (r[4] = 0x4B; r[4] <= 0x4D; r[4]++) {
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = r[4];
        FEN_CALL_NTH(GameVarClear, 2);
    }
    FEN_CYCLES(3);
    FEN_CALL(GameVarInitPairs);
    FEN_CALL(GameVarInitGroup55);
    FEN_CALL(GameVarInitGroup4F);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Start values of the current-mode variables (0x28 and 0x2A keep theirs).
FEN_FUNC(GameVarResetModeVars) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < sizeof kModeVars / sizeof kModeVars[0]; r[4]++) {
        FEN_CYCLES(6);
        if (!IsSet(kModeVars[r[4]].current0)) continue;
        r[0] = 0;
        r[1] = kModeVars[r[4]].current;
        r[2] = StartValue(r, kModeVars[r[4]].current0, kModeStartPool);
        FEN_CALL(GameVarSet);
    }
    FEN_POP_RETURN(kR4);
}

// Restores the current-mode state from the mode's slot.
FEN_FUNC(ModeVarsApplyA) { return ModeVarsApply<true>(f, r, 0x0204C1E0); }

// Stores the current-mode state into the mode's slot.
FEN_FUNC(ModeVarsApplyB) { return ModeVarsApply<false>(f, r, 0x0204C404); }

// Pairs 2 to 12 to (0, 0), the mode pair and array storage cleared, and the
// fall-back sources of the derived value and flag 0x6F at their start.
FEN_FUNC(GameVarInitPairs) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 2; r[4] <= 12; r[4]++) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = 0;
        r[2] = 0;
        FEN_CALL(GameVarUpdatePair);
    }
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = kModeArray;
    FEN_CALL_NTH(GameVarClear, 1);
    r[0] = 0;
    r[1] = kArrayStorage;
    FEN_CALL_NTH(GameVarClear, 2);
    for (r[4] = 0; r[4] < kSlots; r[4]++) {
        FEN_CYCLES(8);
        r[0] = 0;
        r[1] = kPairStorage;
        r[2] = r[4];
        r[3] = 0;
        FEN_CALL_NTH(GameVarSetAt, 1);
        r[0] = 0;
        r[1] = kPairStorage;
        r[2] = r[4] + 4;
        r[3] = 0;
        FEN_CALL_NTH(GameVarSetAt, 2);
    }
    FEN_CYCLES(6);
    r[0] = 0;
    r[1] = 0x13;
    r[2] = 0;
    FEN_CALL_NTH(GameVarSet, 1);
    r[0] = 0;
    r[1] = 0x14;
    r[2] = ~0u;
    FEN_CALL_NTH(GameVarSet, 2);
    r[0] = 0;
    r[1] = 0x6F;
    r[2] = 0;
    FEN_CALL_NTH(GameVarSet, 3);
    FEN_POP_RETURN(kR4);
}

// Restores pair 2 and variable 0x11 from the mode's slot.
FEN_FUNC(GameVarModeSlotRestore) { return ModeSlotCopy<true>(f, r, 0x0204CCB4, 1, 1); }

// Stores pair 2 and variable 0x11 into the mode's slot.
FEN_FUNC(GameVarModeSlotSave) { return ModeSlotCopy<false>(f, r, 0x0204CD84, 1, 1); }

// Clears the arrays 0x55 and 0x56 and sets 0x57 to 1.
FEN_FUNC(GameVarInitGroup55) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[0] = 0;
    r[1] = 0x55;
    FEN_CALL_NTH(GameVarClear, 1);
    r[0] = 0;
    r[1] = 0x56;
    FEN_CALL_NTH(GameVarClear, 2);
    r[0] = 0;
    r[1] = 0x57;
    r[2] = 1;
    FEN_CALL(GameVarSet);
    FEN_POP_RETURN(0);
}

// Clears the flag arrays 0x4F and 0x50 to 0x54.
FEN_FUNC(GameVarInitGroup4F) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    return ClearEach(f, r, kGroup4F, kR4);
}
