// The steps the effect handlers share: game variables behind pool words, the
// data block of an entity, the user's use mark, the capped maximum, and the
// handler frames the game's compiler gave many of them:
// - the forwarder (push {r3, lr}, one call, result 1 whatever the callee did);
// - push {r4-r8, lr} with outgoing words below, r4 user, r5 target, r6 entry,
//   r7 the pass-through value, with the shared hit's arguments;
// - the fixed amount in that frame: an amount of the handler's own goes to
//   ApplyAmountOutcomeFull with the entry's definition bytes and outcome id,
//   and the outcome flag that routine writes into the frame says whether the
//   effect took place;
// - the fixed amount in push {r4-r10, lr}, r7 user, r6 target, r5 entry, r4
//   the pass-through value, r10 the amount.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace ov29effects {
using namespace ov29;

constexpr u32 kPlainPower = 0x100, kDoubledPower = 0x200;

// A pool word that holds the address of a game variable: its current value.
inline u32 Variable(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
inline u32 VariableS16(u32* r, u32 pool) { return fen::LdS16(r, fen::Ld32(r, pool)); }

inline u32 Data(u32* r, u32 entity) { return fen::Ld32(r, entity + kEntData); }

// The user's +0x108 set to 1 when it is 0, inside the caller's block.
inline void MarkUserInBlock(u32* r, u32 user) {
    const u32 mark = Data(r, user) + kDataUseMark;
    if (fen::Ld8(r, mark) == 0) fen::St8(r, mark, 1);
}
// The same as a block of its own.
inline void MarkUser(u32* r, u32 user) {
    FEN_CYCLES(5);
    MarkUserInBlock(r, user);
}

// s16 +0x12 plus s16 +0x16 of a data block, no more than `cap` (signed).
inline u32 CappedMaximum(u32* r, u32 data, u32 cap) {
    const u32 m = fen::LdS16(r, data + kDataBonusMax) + fen::LdS16(r, data + kDataBaseMax);
    return static_cast<s32>(m) > static_cast<s32>(cap) ? cap : m;
}

// push {r3, lr}: r0..r3 still as the dispatcher passed them.
inline void ForwardEnter(u32* r) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
}
// mov r0, #1; pop {r3, pc}: the effect counts as taken place.
inline fen::Flow ForwardReturn1(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// push {r4-r8, lr}, `localBytes` below.
constexpr u32 kHandlerSaved = kR4 | kR5 | kR6 | kR7 | kR8;

inline void Enter(u32* r, u32 localBytes, u32 cycles = 7) {
    FEN_CYCLES(cycles);
    fen::Push(r, kHandlerSaved | kLr);
    r[fen::SP] -= localBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
}
inline fen::Flow Leave(fen::Frame& f, u32* r, u32 localBytes, u32 result) {
    FEN_CYCLES(3);
    r[0] = result;
    r[fen::SP] += localBytes;
    FEN_POP_RETURN(kHandlerSaved);
}

// The registers of EffectHandlerCommon(user, target, entry, power; the
// pass-through value) in place; the caller makes the call.
inline void HitArgs(u32* r, u32 power) {
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[7]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = power;
}

// Status +0xD2 value `value` on `entity` (the user r4 or the target r5) for
// entry r6, with text `textId` on the stack: the preparation or charge of a
// two-turn effect.
inline fen::Flow SetD2WithTextId(fen::Frame& f, u32* r, u32 textId, u32 entity, u32 value) {
    FEN_CYCLES(2);
    r[0] = textId;
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[0]);
    r[0] = r[4];
    r[1] = entity;
    r[2] = value;
    r[3] = r[6];
    FEN_CALL(SetStatusD2);
    return fen::Flow::Next;
}

// The fixed amount in the r4-r8 frame: seven outgoing words with the outcome
// flag byte above them.
constexpr u32 kFixedOutWords = 7, kFixedFlag = 4 * kFixedOutWords, kFixedFrame = kFixedFlag + 4;

inline void FixedEnter(u32* r) {
    Enter(r, kFixedFrame, 8);
    fen::St8(r, r[fen::SP] + kFixedFlag, 0);
}

// The entry's descriptors in the order the handlers fetch them: the
// definition byte +2, byte +3 of the effect id, the outcome id. They go to
// the fifth..eighth outgoing words as ApplyAmountOutcomeFull reads them.
// `defByte2Nth` counts the handler's calls of DefByteAt2.
inline fen::Flow FixedDescriptors(fen::Frame& f, u32* r, u32 defByte2Nth = 1) {
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL_NTH(DefByteAt2, defByte2Nth);
    FEN_CYCLES(3);
    fen::OutArg(r, 1, r[0]);
    r[0] = fen::Ld16(r, r[6] + kEeEffectId);
    FEN_CALL(DefByteAt3);
    FEN_CYCLES(3);
    fen::OutArg(r, 2, r[0]);
    r[0] = r[6];
    r[1] = r[7];
    FEN_CALL(EffectOutcomeId);
    FEN_CYCLES(1);
    fen::OutArg(r, 3, r[0]);
    return fen::Flow::Next;
}

// ApplyAmountOutcomeFull(user, victim, amount, flag; &outcome flag at
// `flagOffset`, the descriptors already in place, ninth..eleventh).
inline fen::Flow FixedApply(fen::Frame& f, u32* r, u32 victim, u32 amount, u32 flag, u32 ninth, u32 tenth,
                            u32 eleventh, u32 flagOffset = kFixedFlag) {
    FEN_CYCLES(10);
    fen::OutArg(r, 0, r[fen::SP] + flagOffset);
    fen::OutArg(r, 4, ninth);
    fen::OutArg(r, 5, tenth);
    fen::OutArg(r, 6, eleventh);
    r[0] = r[4];
    r[1] = victim;
    r[2] = amount;
    r[3] = flag;
    FEN_CALL(ApplyAmountOutcomeFull);
    return fen::Flow::Next;
}

// 1 when the outcome flag still reads 0, written back over the flag.
inline u32 FixedResult(u32* r) {
    FEN_CYCLES(4);
    const u32 flagAt = r[fen::SP] + kFixedFlag;
    const u32 took = fen::Ld8(r, flagAt) == 0 ? 1 : 0;
    fen::St8(r, flagAt, took);
    return took;
}

inline fen::Flow FixedReturn(fen::Frame& f, u32* r, u32 result) { return Leave(f, r, kFixedFrame, result); }

// The fixed amount in push {r4-r10, lr}: the same seven outgoing words and
// flag byte, r7 user, r6 target, r5 entry, r4 the pass-through value.
constexpr u32 kOwnAmountSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10;

// The frame and the user, target and entry moved into r7, r6, r5; no cycles
// of its own (the entry block goes on in the handler).
inline void OwnAmountFrame(u32* r) {
    fen::Push(r, kOwnAmountSaved | kLr);
    r[fen::SP] -= kFixedFrame;
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
}
// The frame as most of these handlers open it: r4 the pass-through value and
// the flag cleared.
inline void OwnAmountEnter(u32* r) {
    OwnAmountFrame(r);
    r[4] = r[3];
    fen::St8(r, r[fen::SP] + kFixedFlag, 0);
}

// add sp; pop {r4-r10, pc} with r0 as it stands.
inline fen::Flow OwnAmountLeave(fen::Frame& f, u32* r) {
    r[fen::SP] += kFixedFrame;
    FEN_POP_RETURN(kOwnAmountSaved);
}

// The stacked words of ApplyAmountOutcomeFull(r0, r1, r2, r3; flag address,
// definition byte +2 `k2`, +3 `k3`, outcome id, 0, 1, `eleventh`).
inline void OwnAmountArgs(u32* r, u32 k2, u32 k3, u32 id, u32 eleventh) {
    fen::OutArg(r, 0, r[fen::SP] + kFixedFlag);
    fen::OutArg(r, 1, k2);
    fen::OutArg(r, 2, k3);
    fen::OutArg(r, 3, id);
    fen::OutArg(r, 4, 0);
    fen::OutArg(r, 5, 1);
    fen::OutArg(r, 6, eleventh);
}

// r8 = the entry's (r5) definition byte +2, r0 = byte +3 of its effect id.
inline fen::Flow OwnDefinitionBytes(fen::Frame& f, u32* r) {
    r[0] = r[5];
    FEN_CALL(DefByteAt2);
    FEN_CYCLES(3);
    r[8] = r[0];
    r[0] = fen::Ld16(r, r[5] + kEeEffectId);
    FEN_CALL(DefByteAt3);
    return fen::Flow::Next;
}

// ApplyAmountOutcomeFull(user r7, victim r6, amount r10, `award`; the flag,
// the entry's definition bytes +2 (r8) and +3 (r9), its outcome id, 0, 1,
// `eleventh`). r0 = 1 when the outcome's no-effect byte stayed 0; the gated
// handlers write that answer back over the flag.
inline fen::Flow ApplyOwnAmount(fen::Frame& f, u32* r, u32 award, u32 eleventh, bool writeBack) {
    FEN_CYCLES(4);
    FEN_DO(OwnDefinitionBytes(f, r));
    FEN_CYCLES(3);
    r[9] = r[0];
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(EffectOutcomeId);
    FEN_CYCLES(writeBack ? 14 : 12);
    OwnAmountArgs(r, r[8], r[9], r[0], eleventh);
    r[0] = r[7];
    r[1] = r[6];
    r[2] = r[10];
    r[3] = award;
    FEN_CALL(ApplyAmountOutcomeFull);
    FEN_CYCLES(writeBack ? 5 : 4);
    r[0] = fen::Ld8(r, r[fen::SP] + kFixedFlag) == 0 ? 1 : 0;
    if (writeBack) fen::St8(r, r[fen::SP] + kFixedFlag, r[0]);
    return fen::Flow::Next;
}

} // namespace ov29effects
