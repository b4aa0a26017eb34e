// The ten-line summary of one record drawn into a window, the name of a thing
// by id, an id classifier, an id picker, and the copy of a default block.
#include "game/declarations/main.h"
#include "game/main/text/records.h"
#include "runtime/kit.h"

namespace {
using text::kParamBlockSize;
using fen::s32;
using fen::u32;
using namespace fen::regs;

constexpr u32 kDefaultBlockPool = 0x0200C4F8, kDefaultBlockSize = 232;
constexpr u32 kNameFirstIdPool = 0x0200C5A8, kNameFallbackTextPool = 0x0200C5AC, kNameTablePool = 0x0200C5B0;
constexpr u32 kDefTablePool = 0x02024FE4;
constexpr u32 kFlagFirstIdPool = 0x0200C5D4, kFlagTablePool = 0x0200C5D8;
constexpr u32 kPickRoutinePool = 0x0200CAF8, kPickMatchIdPool = 0x0200CA84, kPickOtherIdPool = 0x0200CA88;
constexpr u32 kPickMatchKind = 9;
// The window table, through the pool word of the window module that names it.
constexpr u32 kWindowTablePool = 0x02027608, kWindowSlotSize = 224, kWindowWidthTiles = 6;

using text::kParamRefCodes, text::kParamValues, text::kParamStrings;
constexpr u32 kDefInstSize = 8, kDefInstValue = 4;
// NameFormatById's frame: outgoing stack word at sp, a parameter block at sp + 4, the instance after it.
constexpr u32 kNameFrameParams = 4, kNameFrameInstance = kNameFrameParams + kParamBlockSize, kNameFrameSize = 100;
static_assert(kNameFrameInstance + kDefInstSize <= kNameFrameSize);
constexpr u32 kTextBufferSize = 1024;

// The summarised record.
constexpr u32 kRecName1 = 30, kRecName2 = 60, kRecThing = 90, kRecLevel = 92, kRecRank = 93, kRecFlags = 94,
              kRecCount = 100, kRecScore = 104, kRecBaseA1 = 106, kRecBaseB1 = 107, kRecBaseA2 = 108,
              kRecBaseB2 = 109, kRecRankB = 110, kRecBonusA1 = 169, kRecBonusB1 = 170, kRecBonusA2 = 171,
              kRecBonusB2 = 172;
constexpr u32 kLevelShownCapped = 61, kLevelCap = 60, kLevelTag = 0x40000;
constexpr u32 kScoreTextId = 2512;
// Text ids of the lines, by pool word.
constexpr u32 kLine1Text = 0x0200CA18, kLine2KnownText = 0x0200CA1C, kLine2OtherText = 0x0200CA20,
              kLine4Text = 0x0200CA24, kLine6BonusText = 0x0200CA28, kLine6Text = 0x0200CA2C,
              kLine7BonusText = 0x0200CA30, kLine7Text = 0x0200CA34, kLine8BonusText = 0x0200CA38,
              kLine8Text = 0x0200CA3C, kLine9BonusText = 0x0200CA40, kLine9Text = 0x0200CA44,
              kLine10FormatArgPool = 0x0200CA48, kLine10NamedText = 0x0200CA4C, kLine10PlainText = 0x0200CA50;
constexpr u32 kLeftX = 4;

// SummaryPanelDraw's frame: outgoing stack word at sp, P at sp + 8, the text buffer after it.
constexpr u32 kFrameParams = 8, kFrameBuffer = kFrameParams + kParamBlockSize;
constexpr u32 kFrameSize = kFrameBuffer + kTextBufferSize;
} // namespace

// Copies the game's 232-byte default block, 16 bytes at a time.
FEN_FUNC(DefaultBlockCopy232) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, kDefaultBlockPool);
    r[12] = kDefaultBlockSize / 16;
    while (r[12] != 0) {
        FEN_CYCLES(12);
        for (u32 i = 0; i < 16; i += 4) fen::St32(r, r[0] + i, fen::Ld32(r, r[1] + i));
        r[0] += 16;
        r[1] += 16;
        r[12] -= 1;
    }
    FEN_CYCLES(6);
    fen::St32(r, r[0], fen::Ld32(r, r[1]));
    fen::St32(r, r[0] + 4, fen::Ld32(r, r[1] + 4));
    FEN_RETURN_LR();
}

// Formats a thing's name by id: from the name table, or through its definition record.
FEN_FUNC(NameFormatById) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kNameFrameSize;
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[4] = r[3];
    r[12] = fen::Ld32(r, kNameFirstIdPool);
    fen::Subs(r, r[7], r[12]);
    if (fen::GE(r)) {
        FEN_CYCLES(7);
        r[1] = fen::Ld32(r, kNameTablePool);
        r[0] = fen::Ld16(r, r[1] + (r[7] - r[12]) * 4);
        FEN_CALL_NTH(TextByIdToScratch, 1);
        FEN_CYCLES(5);
        fen::OutArg(r, 0, r[4]);
        r[2] = r[0];
        r[0] = r[6];
        r[1] = r[5];
        r[3] = 0;
        FEN_CALL_NTH(TextTagFormat, 1);
    } else {
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + kNameFrameInstance;
        r[1] = r[7] & 0xFFFF;
        FEN_CALL(DefInstInitB);
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kDefTablePool);
        r[1] = r[fen::SP] + kNameFrameInstance;
        r[2] = 0;
        FEN_CALL(DefInstNameFormat);
        FEN_CYCLES(6);
        r[0] = fen::Ld16(r, r[fen::SP] + kNameFrameInstance + kDefInstValue);
        fen::St32(r, r[fen::SP] + kNameFrameParams + kParamRefCodes, r[0]);
        r[0] = fen::Ld32(r, kNameFallbackTextPool);
        FEN_CALL_NTH(TextByIdToScratch, 2);
        FEN_CYCLES(6);
        fen::OutArg(r, 0, r[fen::SP] + kNameFrameParams);
        r[2] = r[0];
        r[0] = r[6];
        r[1] = r[5];
        r[3] = 0;
        FEN_CALL_NTH(TextTagFormat, 2);
    }
    FEN_CYCLES(3);
    r[fen::SP] += kNameFrameSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// 1 for ids below the classifier table, else the table's byte for the id.
FEN_FUNC(IdFlagLookup) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, kFlagFirstIdPool);
    fen::Subs(r, r[0], r[1]);
    if (fen::LT(r)) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, kFlagTablePool);
    r[0] = fen::Ld8(r, r[2] + (r[0] - r[1]) * 4);
    FEN_RETURN_LR();
}

// Draws the ten lines of a record's summary into a window.
FEN_FUNC(SummaryPanelDraw) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kFrameSize;
    r[8] = r[0];
    r[4] = r[1];
    r[5] = r[fen::SP] + kFrameParams;
    r[6] = r[fen::SP] + kFrameBuffer;
    r[7] = fen::Ld8(r, fen::Ld32(r, kWindowTablePool) + r[8] * kWindowSlotSize + kWindowWidthTiles);

// One line: the text of `textId` formatted with P into the buffer, drawn at (x, y).
#define SUMMARY_FORMAT(textId, nth)       \
    r[0] = (textId);                      \
    FEN_CALL_NTH(TextByIdToScratch, nth); \
    FEN_CYCLES(5);                        \
    fen::OutArg(r, 0, r[5]);              \
    r[2] = r[0];                          \
    r[0] = r[6];                          \
    r[1] = kTextBufferSize;               \
    r[3] = 0;                             \
    FEN_CALL_NTH(TextTagFormat, nth)
#define SUMMARY_DRAW(x, y, nth) \
    FEN_CYCLES(4);              \
    r[0] = r[8];                \
    r[1] = (x);                 \
    r[2] = (y);                 \
    r[3] = r[6];                \
    FEN_CALL_NTH(TextDrawString, nth)
// x that centres the buffer's text in the window, halved toward zero.
#define SUMMARY_CENTRE(nth)         \
    FEN_CYCLES(2);                  \
    r[0] = r[6];                    \
    FEN_CALL_NTH(Veneer265a8, nth); \
    FEN_CYCLES(4);                  \
    r[0] = r[7] * 8 - r[0];         \
    r[1] = fen::Asr(r[0] + fen::Lsr(r[0], 31), 1)

    // 1: level (61 is shown as 60) and rank.
    FEN_CYCLES(8);
    r[0] = fen::Ld8(r, r[4] + kRecLevel);
    if (r[0] == kLevelShownCapped) r[0] = kLevelCap;
    fen::St32(r, r[5] + kParamRefCodes, r[0] | kLevelTag);
    fen::St32(r, r[5] + kParamValues, fen::Ld8(r, r[4] + kRecRank));
    SUMMARY_FORMAT(fen::Ld32(r, kLine1Text), 1);
    SUMMARY_DRAW(kLeftX, 16, 1);

    // 2: the record's three names, under a heading chosen by the thing's class.
    FEN_CYCLES(8);
    fen::St32(r, r[5] + kParamStrings, r[4]);
    fen::St32(r, r[5] + kParamStrings + 4, r[4] + kRecName1);
    fen::St32(r, r[5] + kParamStrings + 8, r[4] + kRecName2);
    r[0] = fen::LdS16(r, r[4] + kRecThing);
    FEN_CALL(IdFlagLookup);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] != 0 ? kLine2KnownText : kLine2OtherText);
    SUMMARY_FORMAT(r[0], 2);
    SUMMARY_CENTRE(1);
    SUMMARY_DRAW(r[1], 26, 2);

    // 3: the thing's name.
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, r[4] + kRecThing);
    r[1] = r[6];
    r[2] = kTextBufferSize;
    r[3] = r[5];
    FEN_CALL(NameFormatById);
    SUMMARY_CENTRE(2);
    SUMMARY_DRAW(r[1], 36, 3);

    // 4: count and second rank.
    FEN_CYCLES(6);
    fen::St32(r, r[5] + kParamValues, fen::Ld32(r, r[4] + kRecCount));
    fen::St32(r, r[5] + kParamValues + 4, fen::Ld8(r, r[4] + kRecRankB));
    SUMMARY_FORMAT(fen::Ld32(r, kLine4Text), 3);
    SUMMARY_DRAW(kLeftX, 52, 4);

    // 5: score.
    FEN_CYCLES(4);
    fen::St32(r, r[5] + kParamValues, fen::LdS16(r, r[4] + kRecScore));
    SUMMARY_FORMAT(kScoreTextId, 4);
    SUMMARY_DRAW(kLeftX, 62, 5);

    // 6 to 9: two pairs of base values, each with its bonus when there is one;
    // the two texts of a pair share a position.
    FEN_CYCLES(8);
    fen::St32(r, r[5] + kParamValues, fen::Ld8(r, r[4] + kRecBaseA1));
    fen::St32(r, r[5] + kParamValues + 4, fen::Ld8(r, r[4] + kRecBaseA2));
    r[1] = fen::Ld8(r, r[4] + kRecBonusA1);
    if (r[1] != 0) fen::St32(r, r[5] + kParamValues, fen::Ld32(r, r[5] + kParamValues) + r[1]);
    SUMMARY_FORMAT(fen::Ld32(r, r[1] != 0 ? kLine6BonusText : kLine6Text), 5);
    SUMMARY_DRAW(kLeftX, 72, 6);

    FEN_CYCLES(5);
    r[1] = fen::Ld8(r, r[4] + kRecBonusA2);
    if (r[1] != 0) fen::St32(r, r[5] + kParamValues + 4, fen::Ld32(r, r[5] + kParamValues + 4) + r[1]);
    SUMMARY_FORMAT(fen::Ld32(r, r[1] != 0 ? kLine7BonusText : kLine7Text), 6);
    SUMMARY_DRAW(kLeftX, 72, 7);

    FEN_CYCLES(8);
    fen::St32(r, r[5] + kParamValues, fen::Ld8(r, r[4] + kRecBaseB1));
    fen::St32(r, r[5] + kParamValues + 4, fen::Ld8(r, r[4] + kRecBaseB2));
    r[1] = fen::Ld8(r, r[4] + kRecBonusB1);
    if (r[1] != 0) fen::St32(r, r[5] + kParamValues, fen::Ld32(r, r[5] + kParamValues) + r[1]);
    SUMMARY_FORMAT(fen::Ld32(r, r[1] != 0 ? kLine8BonusText : kLine8Text), 7);
    SUMMARY_DRAW(kLeftX, 82, 8);

    FEN_CYCLES(5);
    r[1] = fen::Ld8(r, r[4] + kRecBonusB2);
    if (r[1] != 0) fen::St32(r, r[5] + kParamValues + 4, fen::Ld32(r, r[5] + kParamValues + 4) + r[1]);
    SUMMARY_FORMAT(fen::Ld32(r, r[1] != 0 ? kLine9BonusText : kLine9Text), 8);
    SUMMARY_DRAW(kLeftX, 82, 9);

    // 10: a formatted name when the record has one, else a fixed text.
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[4] + kRecFlags) & 1) {
        FEN_CYCLES(2);
        FEN_CALL(TextScratchBufferNext);
        FEN_CYCLES(5);
        fen::St32(r, r[5] + kParamStrings, r[0]);
        r[1] = r[4] + kRecFlags;
        r[2] = fen::Ld32(r, kLine10FormatArgPool);
        FEN_CALL(GameRecFormatNameA);
        FEN_CYCLES(2);
        SUMMARY_FORMAT(fen::Ld32(r, kLine10NamedText), 9);
    } else {
        FEN_CYCLES(3);
        r[0] = r[6];
        r[1] = fen::Ld32(r, kLine10PlainText);
        FEN_CALL(TextCopyByIdVeneer);
    }
    SUMMARY_DRAW(kLeftX, 98, 10);
#undef SUMMARY_FORMAT
#undef SUMMARY_DRAW
#undef SUMMARY_CENTRE
    FEN_CYCLES(3);
    r[fen::SP] += kFrameSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The id to use for an object: chosen by the object's kind, or the id itself as a signed halfword.
FEN_FUNC(IdPickForObject) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    fen::Subs(r, r[1], 0);
    if (fen::EQ(r)) {
        FEN_CYCLES(4);
        r[0] = fen::Asr(fen::Lsl(r[0], 16), 16);
        r[fen::SP] += 4;
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(4);
    r[0] = r[1];
    r[1] = fen::Ld32(r, kPickRoutinePool);
    FEN_CALL_ADDRESS(r[1]);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] == kPickMatchKind ? kPickMatchIdPool : kPickOtherIdPool);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}
