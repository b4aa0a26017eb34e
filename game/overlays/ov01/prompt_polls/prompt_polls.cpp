// Overlay 1's adapters over the main program's text and choice prompts: the
// pollers that fold a prompt's status for the wireless screens, the cancel
// test, the text prompt for a status code and the message id of an error code.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
using fen::s32;

// Where each choice poller keeps the prompt's cursor byte.
constexpr u32 kPollAResultPool = 0x02337994, kPollBResultPool = 0x0233985C, kPollCResultPool = 0x02339884;
constexpr u32 kCancelButton = 2; // bit 1 of the newly pressed buttons
constexpr u32 kTextBoxLayer = 28;

// A choice prompt's status as the screens test it: cancels and the closed
// prompt (-2, -3) read 1, "nothing yet" (-1) reads 0.
u32 FoldStatus(u32 status) {
    if (status == static_cast<u32>(-2) || status == static_cast<u32>(-3)) return 1;
    if (status == static_cast<u32>(-1)) return 0;
    return status;
}

// The pollers B and C: one prompt step, the fold, the cursor byte kept.
fen::Flow PollChoice(fen::Frame& f, u32* r, u32 resultPool, u32 byteIndex) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(ChoicePromptUpdate);
    FEN_CALL(Ov1PromptStatusFold);
    FEN_CYCLES(2);
    r[4] = r[0];
    FEN_CALL(ChoicePromptResult);
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, resultPool) + byteIndex, r[0]);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// The text id pool word of a status code (0: no prompt) and the answer.
struct StatusText {
    u32 pool;
    u32 result;
};
StatusText StatusTextOf(u32 code, u32 qualifierA, u32 qualifierB) {
    switch (code) {
    case 4: return {0, 0};
    case 5: return {0x02337AE8, 1};
    case 6: return {0, 0};
    case 7: return {0x02337AF4, 1};
    case 8: return {0x02337AFC, 1};
    case 9: return {0x02337B04, 1};
    case 10: return {0x02337B0C, 1};
    case 11: return {qualifierA != 0 ? 0x02337B14u : 0x02337B18u, 1};
    case 12:
        if (qualifierA == 0) return {0x02337B28, 1};
        if (qualifierB == 2) return {0x02337B20, 1};
        if (qualifierB == 3) return {0x02337B24, 1};
        return {0, 1};
    case 13: return {0x02337B30, 1};
    case 14: return {0x02337B38, 1};
    default: return {0, 1};
    }
}

// The tests of Ov1ErrorMessageId for negative codes, in the order the game
// makes them. A bound is a pool word plus an offset (pool 0: the offset
// alone); the first test that holds the code gives its message id, a pool
// word or a constant, or sends it to the fallback.
struct Bound {
    u32 pool;
    s32 offset;
};
struct ErrorRange {
    u32 equalPool; // the code equal to this word plus equalOffset (0: no such test)
    s32 equalOffset;
    Bound low, high; // the code within [low, high], signed
    bool hasRange;
    u32 excludePool; // a code equal to this word does not match (0: none)
    u32 resultPool;  // 0: resultConst
    u32 resultConst;
    bool fallback;
};
constexpr u32 kGeneral = 0x0233AD60;
constexpr ErrorRange kErrorRanges[] = {
    {0, 0, {0x0233AD38, -99}, {0x0233AD38, 0}, true, 0, kGeneral, 0, false},
    {0x0233AD3C, 0, {0x0233AD3C, -7}, {0x0233AD3C, -2}, true, 0, kGeneral, 0, false},
    {0x0233AD40, 0, {0x0233AD44, 0}, {0x0233AD40, -2}, true, 0, kGeneral, 0, false},
    {0, 0, {0x0233AD48, -95}, {0x0233AD48, 0}, true, 0, kGeneral, 0, false},
    {0, 0, {0x0233AD4C, -95}, {0x0233AD4C, 0}, true, 0, kGeneral, 0, false},
    {0, 0, {0x0233AD50, -95}, {0x0233AD50, 0}, true, 0, kGeneral, 0, false},
    {0, 0, {0x0233AD54, -99}, {0x0233AD54, 0}, true, 0, kGeneral, 0, false},
    {0, 0, {0x0233AD5C, 0}, {0x0233AD58, 0}, true, 0, kGeneral, 0, false},
    {0x0233AD64, 0, {}, {}, false, 0, 0x0233AD68, 0, false},
    {0x0233AD64, -2, {}, {}, false, 0, 0x0233AD6C, 0, false},
    {0, 0, {0x0233AD70, -102}, {0x0233AD70, 0}, true, 0, 0x0233AD7C, 0, false},
    {0, 0, {0x0233AD74, -95}, {0x0233AD74, 0}, true, 0, 0x0233AD7C, 0, false},
    {0, 0, {0x0233AD78, -99}, {0x0233AD78, 0}, true, 0, 0x0233AD7C, 0, false},
    {0, 0, {0x0233AD80, -3}, {0x0233AD80, 0}, true, 0, 0x0233AD8C, 0, false},
    {0, 0, {0x0233AD84, -3}, {0x0233AD84, 0}, true, 0, 0x0233AD8C, 0, false},
    {0, 0, {0x0233AD88, -3}, {0x0233AD88, 0}, true, 0, 0x0233AD8C, 0, false},
    {0x0233AD90, 0, {}, {}, false, 0, 0x0233AD94, 0, false},
    {0, 0, {0x0233AD98, -99}, {0x0233AD98, 0}, true, 0, 0x0233AD9C, 0, false},
    {0x0233ADA0, 0, {0x0233ADA8, 0}, {0x0233ADA4, 0}, true, 0, 0x0233ADAC, 0, false},
    {0, 0, {0, -51299}, {0, -51200}, true, 0, 0, 14208, false},
    {0x0233ADB0, 0, {}, {}, false, 0, 0x0233ADB4, 0, false},
    {0, 0, {0x0233ADBC, 0}, {0x0233ADB8, 0}, true, 0, 0, 0, true},
    {0, 0, {0x0233ADC4, 0}, {0x0233ADC0, 0}, true, 0, 0, 0, true},
    {0, 0, {0x0233ADCC, 0}, {0x0233ADC8, 0}, true, 0, 0, 0, true},
    {0, 0, {0x0233ADD0, -99}, {0x0233ADD0, 0}, true, 0, 0, 0, true},
    {0, 0, {0x0233ADD8, 0}, {0x0233ADD4, 0}, true, 0x0233ADB0, 0, 0, true},
};
constexpr u32 kPositiveLowPool = 0x0233ACEC, kPositiveHighPool = 0x0233AD28;
constexpr u32 kPositiveCode16Id = 568;
constexpr u32 kFallbackFlagPool = 0x0233ADDC, kFallbackRangeLowPool = 0x0233ADCC, kFallbackRangeHighPool = 0x0233ADC8,
              kFallbackRangePool = 0x0233ADE0, kFallbackOtherPool = 0x0233ADE4, kUnknownFormatPool = 0x0233ADE8;

inline u32 BoundValue(u32* r, Bound b) {
    return (b.pool != 0 ? fen::Ld32(r, b.pool) : 0) + static_cast<u32>(b.offset);
}
inline bool InRange(u32 code, u32 low, u32 high) {
    return static_cast<s32>(code) >= static_cast<s32>(low) && static_cast<s32>(code) <= static_cast<s32>(high);
}
} // namespace

// One step of the text prompt: 1 once it has finished.
FEN_FUNC(Ov1TextPromptPoll) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(TextPromptUpdate);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// One step of the choice prompt, folded; the cursor byte kept in the first global.
FEN_FUNC(Ov1ChoicePromptPollA) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(ChoicePromptUpdate);
    FEN_CYCLES(6);
    r[4] = FoldStatus(r[0]);
    FEN_CALL(ChoicePromptResult);
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kPollAResultPool), r[0]);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Opens the text prompt that tells a status code, where the code has one:
// 1 when the screen shows a status, 0 for codes 4 and 6. The diagnostic lines
// the game formats first are not formatted: nothing reads them.
FEN_FUNC(Ov1StatusMessage) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[3];
    r[6] = r[4] == 0 ? kTextBoxLayer : 0;
    const StatusText text = StatusTextOf(r[0], r[1], r[2]);
    r[5] = text.result;
    r[1] = text.pool != 0 ? fen::Ld32(r, text.pool) : 0;
    if (r[1] != 0) {
        FEN_CYCLES(5);
        r[0] = r[6];
        r[2] = 0;
        r[3] = r[4];
        FEN_CALL(TextPromptInit);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// One step of the choice prompt, folded; the cursor byte kept in byte 0 of the pair.
FEN_FUNC(Ov1ChoicePromptPollB) { return PollChoice(f, r, kPollBResultPool, 0); }

// The same with byte 1 of its pair.
FEN_FUNC(Ov1ChoicePromptPollC) { return PollChoice(f, r, kPollCResultPool, 1); }

// 1 when the player cancels: button bit 1 newly pressed, or the main
// program's cancel forwarder answers.
FEN_FUNC(Ov1CancelCheck) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = 0;
    r[1] = r[fen::SP];
    FEN_CALL(MaskRecordStep);
    FEN_CYCLES(4);
    if ((fen::Ld16(r, r[fen::SP]) & kCancelButton) != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    FEN_CALL(ForwardLit467f0);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// -2 and -3 read 1, -1 reads 0, every other status stays.
FEN_FUNC(Ov1PromptStatusFold) {
    FEN_CYCLES(6);
    r[0] = FoldStatus(r[0]);
    FEN_RETURN_LR();
}

// The message id of an error code (0 for none): codes 1 to 20 by table, the
// negative codes by the first range that holds them, else the fallback for
// the kind of screen (flag r1).
FEN_FUNC(Ov1ErrorMessageId) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    const s32 code = static_cast<s32>(r[4]);
    if (code >= 0) {
        FEN_CYCLES(4);
        if (code == 0 || code > 20) {
            r[0] = 0;
        } else if (code <= 15) {
            r[0] = fen::Ld32(r, kPositiveLowPool + 4 * (r[4] - 1));
        } else if (code == 16) {
            r[0] = kPositiveCode16Id;
        } else {
            r[0] = fen::Ld32(r, kPositiveHighPool + 4 * (r[4] - 17));
        }
        FEN_POP_RETURN(kR4 | kR5);
    }
    bool known = false;
    for (const ErrorRange& t : kErrorRanges) {
        FEN_CYCLES(6);
        bool match = t.equalPool != 0 && r[4] == fen::Ld32(r, t.equalPool) + static_cast<u32>(t.equalOffset);
        if (!match && t.hasRange) match = InRange(r[4], BoundValue(r, t.low), BoundValue(r, t.high));
        if (match && t.excludePool != 0 && r[4] == fen::Ld32(r, t.excludePool)) match = false;
        if (!match) continue;
        if (!t.fallback) {
            r[0] = t.resultPool != 0 ? fen::Ld32(r, t.resultPool) : t.resultConst;
            FEN_POP_RETURN(kR4 | kR5);
        }
        known = true;
        break;
    }
    if (!known) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kUnknownFormatPool);
        r[1] = r[4];
        FEN_CALL(DebugFormat256);
    }
    FEN_CYCLES(6);
    if (r[5] != 0)
        r[0] = fen::Ld32(r, kFallbackFlagPool);
    else if (InRange(r[4], fen::Ld32(r, kFallbackRangeLowPool), fen::Ld32(r, kFallbackRangeHighPool)))
        r[0] = fen::Ld32(r, kFallbackRangePool);
    else
        r[0] = fen::Ld32(r, kFallbackOtherPool);
    FEN_POP_RETURN(kR4 | kR5);
}
