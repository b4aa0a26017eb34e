// Tag handlers for items, definitions, numbers, lists, texts chosen by game
// variables, repeated marks and texts at fixed id offsets.
#include "game/main/text/records.h"

using namespace text;

namespace {
constexpr u32 kItemMask = 0x70000, kNameOrBufferMask = 0x30000;
constexpr u32 kNoEntry = 0xFFFFFFFF;
constexpr u32 kLineFeed = 0x0A;
// Inserted after the first line of a definition text.
constexpr char kColumnTag[] = "[CLUM_SET:80]";
constexpr u32 kDefTextSize = 64;

// The handlers' default texts and formats.
constexpr u32 kMappedIdPool = 0x02024A58, kMappedQuotedPool = 0x02024A5C, kMappedPlainPool = 0x02024A60;
constexpr u32 kMappedDefaultPool = 0x02024A64;
constexpr u32 kItemMode1Pool = 0x020242EC, kItemMode5Pool = 0x020242F0, kItemDefaultPool = 0x020242F4;
constexpr u32 kVarStringFormatPool = 0x02024C64, kVarStringDefaultPool = 0x02024C68;
constexpr u32 kDefPlainPool = 0x02024924, kDefFlaggedPool = 0x02024928, kDefValuePool = 0x0202492C;
constexpr u32 kDefDefaultPool = 0x02024930;
constexpr u32 kSignedPositivePool = 0x020245C8, kSignedNegativePool = 0x020245CC;
constexpr u32 kSelIndexFirstPool = 0x02024E2C, kSelIndexSecondPool = 0x02024E30;
constexpr u32 kShortCodeTablePool = 0x02024DF4, kShortCodeDefaultPool = 0x02024DF8;
constexpr u32 kVar49FormatPool = 0x02024D38, kVar49UnsetTextPool = 0x02024D3C, kVar49DefaultPool = 0x02024D40;
constexpr u32 kVar49Mode1TextPool = 0x02024D44;
constexpr u32 kNameOrBufferFormatPool = 0x02024358, kNameOrBufferDefaultPool = 0x0202435C;
constexpr u32 kRosterListOpenText = 0x1B0;
// TextNameOrBufferB.
constexpr u32 kNameBTextBase = 0x34C1, kNameBSpecialId = 17;
constexpr u32 kNameBSpecialPool = 0x0202458C, kNameBFormatPool = 0x02024590, kNameBDefaultPool = 0x02024594;
constexpr u32 kForwardTargetPool = 0x02058C38, kForwardDefaultPool = 0x02024D78;
} // namespace

// The text of a mapped id, the id from the reference or from game variables.
FEN_FUNC(TextMappedNameByCode) {
    FEN_CYCLES(9);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kTextBufferSize;
    r[4] = r[0];
    r[6] = RefKind(r[1]);
    switch (r[6]) {
    case 0:
    case 2:
        FEN_CYCLES(2);
        r[5] = RefId(r[1]);
        break;
    case 1:
    case 3:
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = 0x20;
        FEN_CALL(GameVarGet);
        r[5] = r[0] & 0xFFFF;
        break;
    case 4:
    case 5:
        FEN_CYCLES(4);
        r[2] = r[6] == 4 ? 0 : 1;
        r[0] = 0;
        r[1] = 0x25;
        FEN_CALL(GameVarGetAt);
        r[5] = r[0] & 0xFFFF;
        break;
    default:
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kMappedDefaultPool);
        r[fen::SP] += kTextBufferSize;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CYCLES(3);
    r[0] = fen::Sext16(r[5]);
    FEN_CALL(IdCodeGet);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(TextCopyByIdVeneer);
    FEN_CYCLES(4);
    if (r[6] == 2 || r[6] == 3 || r[5] == fen::Ld32(r, kMappedIdPool))
        TEXT_HANDLER_PRINT(1, kMappedQuotedPool, r[fen::SP]);
    else
        TEXT_HANDLER_PRINT(2, kMappedPlainPool, r[fen::SP]);
    r[fen::SP] += kTextBufferSize;
    FEN_POP_RETURN(kR4ToR6);
}

// The name of an item or a definition through the game's item formatter.
FEN_FUNC(TextItemByCode) {
    constexpr u32 kRecord = 8, kFrame = 16;
    FEN_CYCLES(9);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    switch (RefKind(r[5], kItemMask)) {
    case 0:
        FEN_CYCLES(5);
        r[1] = fen::Sext16(r[5]);
        r[2] = 1;
        r[3] = fen::Lsr(r[5], 19) & 1;
        FEN_CALL(Rec16NameFormat);
        break;
    case 1:
        FEN_CYCLES(11);
        fen::St8(r, r[fen::SP] + kRecord, r[3]);
        fen::St8(r, r[fen::SP] + kRecord + 1, 0);
        fen::St16(r, r[fen::SP] + kRecord + 2, r[2]);
        fen::St16(r, r[fen::SP] + kRecord + 4, RefId(r[5]));
        fen::OutArg(r, 0, 0);
        r[0] = r[4];
        r[1] = r[fen::SP] + kRecord;
        r[2] = fen::Ld32(r, kItemMode1Pool);
        r[3] = 1;
        FEN_CALL_NTH(GameRecFormatName, 1);
        break;
    case 4:
        FEN_CYCLES(3);
        r[1] = RefId(r[5]);
        FEN_CALL(TextRecord20Format);
        break;
    case 5:
        FEN_CYCLES(4);
        r[0] = fen::Sext16(r[5]);
        r[1] = r[fen::SP] + kRecord;
        FEN_CALL(PointPairEntryCall);
        FEN_CYCLES(6);
        fen::OutArg(r, 0, 0);
        r[0] = r[4];
        r[1] = r[fen::SP] + kRecord;
        r[2] = fen::Ld32(r, kItemMode5Pool);
        r[3] = 1;
        FEN_CALL_NTH(GameRecFormatName, 2);
        break;
    default:
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kItemDefaultPool);
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR6);
}

// A game-variable string by byte id.
FEN_FUNC(TextVarStringByCode) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kTextBufferSize;
    r[4] = r[0];
    if ((r[1] & kKindMask) != 0) {
        r[0] = fen::Ld32(r, kVarStringDefaultPool);
        r[fen::SP] += kTextBufferSize;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[0] = r[fen::SP];
    r[1] &= 0xFF;
    FEN_CALL(TextCopy35DE);
    TEXT_HANDLER_PRINT(1, kVarStringFormatPool, r[fen::SP]);
    r[fen::SP] += kTextBufferSize;
    FEN_POP_RETURN(kR4);
}

// The text of a definition, by kind with or without its value, a count
// choosing the format.
FEN_FUNC(TextDefNameByCode) {
    constexpr u32 kWork = 0, kText = kDefTextSize, kFrame = 2 * kDefTextSize;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = RefId(r[1]);
    r[6] = r[2]; // the value
    r[7] = 0;    // the count
    const u32 kind = RefKind(r[1]);
    if (kind > 4) {
        r[0] = fen::Ld32(r, kDefDefaultPool);
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR8);
    }
    if (kind == 1 || kind == 2) {
        FEN_CYCLES(4);
        r[0] = r[5] & 0xFF;
        r[1] = r[6] & 0xFF;
        FEN_CALL(DefIdAlias174);
        FEN_CALL(DefId180MapPlus1);
        r[7] = r[0];
    }
    FEN_CYCLES(4);
    switch (kind) {
    case 1:
        r[0] = 1;
        r[1] = r[5] & 0xFF;
        r[2] = r[6] & 0xFF;
        break;
    case 3:
        r[0] = r[5];
        FEN_CALL(IdByteTableGet);
        r[1] = r[0];
        r[0] = 0;
        r[2] = 0;
        break;
    case 4:
        r[0] = 0;
        r[1] = r[5] & 0xFF;
        r[2] = r[6] & 0xFF;
        break;
    default:
        r[0] = 0;
        r[1] = r[5] & 0xFF;
        r[2] = 0;
        break;
    }
    FEN_CALL(DefIdTextId);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[fen::SP] + kText;
    FEN_CALL(TextCopyByIdVeneer);
    if (kind == 1) {
        // The column tag after the first line feed; clipped to the buffers.
        FEN_CYCLES(6);
        u32 from = r[fen::SP] + kText, to = r[fen::SP] + kWork;
        const u32 end = r[fen::SP] + kWork + kDefTextSize - 1;
        bool tagged = false;
        for (;;) {
            FEN_CYCLES(5);
            const u32 c = fen::Ld8(r, from++);
            if (c == 0 || to >= end) break;
            fen::St8(r, to++, c);
            if (c == kLineFeed && !tagged) {
                tagged = true;
                for (const char* t = kColumnTag; *t && to < end; t++) fen::St8(r, to++, static_cast<u8>(*t));
            }
        }
        fen::St8(r, to, 0);
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + kText;
        r[1] = r[fen::SP] + kWork;
        FEN_CALL(StrCopy);
    }
    if (kind == 2 && static_cast<s32>(r[6]) < 0) r[6] = 0 - r[6];
    FEN_CYCLES(3);
    if ((kind == 1 || kind == 2) && r[7] > 2) {
        r[0] = r[5] & 0xFF;
        FEN_CALL(Def12Flag);
        FEN_CYCLES(6);
        r[1] = fen::Ld32(r, r[0] != 0 ? kDefFlaggedPool : kDefValuePool);
        r[0] = r[4];
        r[2] = r[fen::SP] + kText;
        r[3] = r[6];
        FEN_CALL_NTH(TextPrintFormat_at_0202378C, 1);
        r[0] = r[4];
    } else {
        TEXT_HANDLER_PRINT(2, kDefPlainPool, r[fen::SP] + kText);
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR8);
}

// A signed number with a format per sign.
FEN_FUNC(TextSignedNumber) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (static_cast<s32>(r[1]) < 0)
        TEXT_HANDLER_PRINT(1, kSignedNegativePool, 0 - r[1]);
    else
        TEXT_HANDLER_PRINT(2, kSignedPositivePool, r[1]);
    FEN_POP_RETURN(kR4);
}

// One of two texts by a 1-based index from game variables.
FEN_FUNC(TextBySelIndex) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(GameRecCapacity);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, static_cast<s32>(r[0]) < 2 ? kSelIndexFirstPool : kSelIndexSecondPool) & 0xFFFF;
    r[0] = r[4];
    FEN_CALL(TextCopyByIdVeneer);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// A short string of a table, by id or by a kind's class.
FEN_FUNC(TextShortCodeByCode) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    switch (RefKind(r[1])) {
    case 0: r[5] = RefId(r[1]); break;
    case 1:
        FEN_CYCLES(3);
        r[0] = fen::Sext16(r[1]);
        FEN_CALL(ForwardKindA);
        r[5] = r[0] == 1 ? 0 : r[0] == 2 ? 1 : 2;
        break;
    default: r[0] = fen::Ld32(r, kShortCodeDefaultPool); FEN_POP_RETURN(kR4ToR5);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kShortCodeTablePool) + fen::Lsl(r[5], 2);
    FEN_CALL(StrCopy);
    r[0] = r[4];
    FEN_POP_RETURN(kR4ToR5);
}

// A text chosen by game variable 0x49.
FEN_FUNC(TextVar49Name) {
    constexpr u32 kLocal = 0, kFrame = 64;
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(GameVar49Get);
    FEN_CYCLES(3);
    r[6] = r[0];
    if (r[5] == 2) r[5] = r[6] != kNoEntry ? 1 : 0;
    if (r[5] == 0) {
        FEN_CYCLES(3);
        bool unset = false;
        if (r[6] == kNoEntry) {
            r[0] = 1;
            FEN_CALL(GameVarQuery8);
            unset = r[0] == 0;
        }
        if (unset) {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = fen::Ld32(r, kVar49UnsetTextPool);
            FEN_CALL_NTH(TextCopyByIdVeneer, 1);
            r[0] = r[4];
        } else {
            FEN_CYCLES(2);
            r[0] = r[fen::SP] + kLocal;
            FEN_CALL(NameBufferCopyOut);
            TEXT_HANDLER_PRINT(1, kVar49FormatPool, r[fen::SP] + kLocal);
        }
    } else if (r[5] == 1 && r[6] == 3) {
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + kLocal;
        r[1] = fen::Ld32(r, kVar49Mode1TextPool);
        FEN_CALL_NTH(TextCopyByIdVeneer, 2);
        TEXT_HANDLER_PRINT(2, kVar49FormatPool, r[fen::SP] + kLocal);
    } else {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kVar49DefaultPool);
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR6);
}

// A definition's name text, or a 128-byte text record.
FEN_FUNC(TextNameOrBufferByCode) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    switch (RefKind(r[1], kNameOrBufferMask)) {
    case 0:
        FEN_CYCLES(2);
        r[0] = RefId(r[1]);
        FEN_CALL(DefIdNameText);
        TEXT_HANDLER_PRINT(1, kNameOrBufferFormatPool, r[0]);
        break;
    case 1:
        FEN_CYCLES(2);
        r[0] = RefId(r[1]);
        FEN_CALL(TextRecord128At);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(StrCopy);
        r[0] = r[4];
        break;
    default: r[0] = fen::Ld32(r, kNameOrBufferDefaultPool); break;
    }
    FEN_POP_RETURN(kR4);
}

// A mark repeated by how many thresholds a definition value reaches.
#define TEXT2_THRESHOLD_REPEAT(lowPool, highPool, valueRoutine, tablePool, entries, textPool, markPool, defaultPool, \
                               countBase, textWhen)                                                                  \
    FEN_CYCLES(8);                                                                                                   \
    fen::Push(r, kR4ToR7 | kLr);                                                                                     \
    r[4] = r[0];                                                                                                     \
    r[5] = r[1] & 0xFFFF;                                                                                            \
    if (r[5] < fen::Ld32(r, lowPool) || r[5] >= fen::Ld32(r, highPool)) {                                            \
        r[0] = fen::Ld32(r, defaultPool);                                                                            \
        FEN_POP_RETURN(kR4ToR7);                                                                                     \
    }                                                                                                                \
    FEN_CYCLES(3);                                                                                                   \
    r[0] = (r[5] - fen::Ld32(r, lowPool)) & 0xFFFF;                                                                  \
    FEN_CALL(valueRoutine);                                                                                          \
    FEN_CYCLES(4);                                                                                                   \
    r[6] = countBase;                                                                                                \
    for (u32 i = 0; i < (entries); i++) {                                                                            \
        FEN_CYCLES(4);                                                                                               \
        if (static_cast<s32>(fen::Ld32(r, fen::Ld32(r, tablePool) + 4 * i)) > static_cast<s32>(r[0])) break;         \
        r[6]++;                                                                                                      \
    }                                                                                                                \
    if (r[6] == (textWhen)) {                                                                                        \
        FEN_CYCLES(3);                                                                                               \
        r[0] = r[4];                                                                                                 \
        r[1] = fen::Ld32(r, textPool);                                                                               \
        FEN_CALL(TextCopyByIdVeneer);                                                                                \
    } else {                                                                                                         \
        FEN_CYCLES(3);                                                                                               \
        fen::St8(r, r[4], 0);                                                                                        \
        if ((countBase) == 0) r[6] += 2;                                                                             \
        for (r[7] = 0; r[7] < r[6]; r[7]++) {                                                                        \
            FEN_CYCLES(4);                                                                                           \
            r[0] = r[4];                                                                                             \
            r[1] = fen::Ld32(r, markPool);                                                                           \
            FEN_CALL(StrConcat);                                                                                     \
        }                                                                                                            \
    }                                                                                                                \
    r[0] = r[4];                                                                                                     \
    FEN_POP_RETURN(kR4ToR7)

// Marks: one plus the thresholds reached, or a text past all eight.
FEN_FUNC(TextThresholdRepeatA) {
    TEXT2_THRESHOLD_REPEAT(0x02024410, 0x02024414, DefIdRatedByte10, 0x02024418, 8, 0x0202441C, 0x02024420,
                           0x02024424, 1, 9);
}

// Marks: two more than the thresholds reached, or a text when none is.
FEN_FUNC(TextThresholdRepeatB) {
    TEXT2_THRESHOLD_REPEAT(0x020244DC, 0x020244E0, DefIdHalf0, 0x020244E4, 6, 0x020244E8, 0x020244EC, 0x020244F0, 0,
                           0);
}

// Texts at fixed offsets from the reference's id: copied by id, or taken from
// the scratch ring and copied or printed.
namespace {
enum class OffsetOutput { CopyById, ScratchCopy, ScratchPrint };
} // namespace

#define TEXT2_OFFSET_TEXT(idExpr, output, defaultPool, formatPool) \
    FEN_CYCLES(6);                                                 \
    fen::Push(r, kR4 | kLr);                                       \
    r[4] = r[0];                                                   \
    if ((r[1] & kKindMask) != 0) {                                 \
        r[0] = fen::Ld32(r, defaultPool);                          \
        FEN_POP_RETURN(kR4);                                       \
    }                                                              \
    FEN_CYCLES(3);                                                 \
    {                                                              \
        const u32 id = RefId(r[1]);                                \
        r[1] = (idExpr)&0xFFFF;                                    \
    }                                                              \
    if constexpr ((output) == OffsetOutput::CopyById) {            \
        r[0] = r[4];                                               \
        FEN_CALL(TextCopyByIdVeneer);                              \
    } else {                                                       \
        r[0] = r[1];                                               \
        FEN_CALL(TextByIdToScratch);                               \
        FEN_CYCLES(3);                                             \
        if constexpr ((output) == OffsetOutput::ScratchCopy) {     \
            r[1] = r[0];                                           \
            r[0] = r[4];                                           \
            FEN_CALL(StrCopy);                                     \
        } else {                                                   \
            TEXT_HANDLER_PRINT(1, formatPool, r[0]);               \
        }                                                          \
    }                                                              \
    r[0] = r[4];                                                   \
    FEN_POP_RETURN(kR4)

FEN_FUNC(TextCopyByOffsetA) { TEXT2_OFFSET_TEXT(id + 0xA79, OffsetOutput::CopyById, 0x02024AA4, 0); }
FEN_FUNC(TextCopyByOffsetD) { TEXT2_OFFSET_TEXT(id + 0xA4D, OffsetOutput::ScratchCopy, 0x02024AF0, 0); }
FEN_FUNC(TextFormatByOffset) { TEXT2_OFFSET_TEXT(id + 0x177, OffsetOutput::ScratchPrint, 0x02024B44, 0x02024B40); }
FEN_FUNC(TextCopyByOffsetB) { TEXT2_OFFSET_TEXT(id + 0x276F, OffsetOutput::ScratchCopy, 0x02024B90, 0); }
FEN_FUNC(TextCopyByOffsetC) { TEXT2_OFFSET_TEXT((id & 0xFF) + 0x35CB, OffsetOutput::ScratchCopy, 0x02024BD4, 0); }
FEN_FUNC(TextCopyByOffsetE) { TEXT2_OFFSET_TEXT((id & 0xFF) + 0x26E5, OffsetOutput::CopyById, 0x02024C14, 0); }

// A text at an offset printed, one id with its own format, or a 128-byte record.
FEN_FUNC(TextNameOrBufferB) {
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= kTextBufferSize;
    r[4] = r[0];
    r[5] = RefId(r[1]);
    switch (RefKind(r[1], kItemMask)) {
    case 0:
        FEN_CYCLES(3);
        r[0] = r[fen::SP];
        r[1] = (r[5] + kNameBTextBase) & 0xFFFF;
        FEN_CALL(TextCopyById);
        if (r[5] == kNameBSpecialId)
            TEXT_HANDLER_PRINT(1, kNameBSpecialPool, r[fen::SP]);
        else
            TEXT_HANDLER_PRINT(2, kNameBFormatPool, r[fen::SP]);
        break;
    case 1:
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(TextBuffer128B);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(StrCopy);
        r[0] = r[4];
        break;
    default: r[0] = fen::Ld32(r, kNameBDefaultPool); break;
    }
    r[fen::SP] += kTextBufferSize;
    FEN_POP_RETURN(kR4ToR5);
}

// Hands (buffer, byte id) to the routine of the roster module's forwarder word.
FEN_FUNC(TextForwardByCode) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if ((r[1] & kKindMask) != 0) {
        r[0] = fen::Ld32(r, kForwardDefaultPool);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[1] &= 0xFF;
    FEN_CALL_ADDRESS(fen::Ld32(r, kForwardTargetPool));
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// A list of persons, each with one of two texts as a kind test decides.
FEN_FUNC(TextRosterCheckList) {
    constexpr u32 kName = 0, kLine = 64, kFrame = 64 + kTextBufferSize;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1] & 0xFFFF;
    r[0] = fen::Ld32(r, 0x02024F94);
    FEN_CALL_NTH(TextByIdToScratch, 1);
    r[8] = r[0]; // T1
    r[0] = fen::Ld32(r, 0x02024F98);
    FEN_CALL_NTH(TextByIdToScratch, 2);
    r[9] = r[0]; // T2
    FEN_CYCLES(5);
    r[6] = 0; // x
    if (r[5] >= fen::Ld32(r, 0x02024F9C) && r[5] < fen::Ld32(r, 0x02024FA0)) {
        r[0] = fen::Sext16(r[5] - fen::Ld32(r, 0x02024F9C));
        FEN_CALL(Rec16Half8CurU);
        r[6] = r[0];
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = kRosterListOpenText;
    FEN_CALL(TextCopyByIdVeneer);
    r[0] = r[4];
    r[1] = fen::Ld32(r, 0x02024FA4);
    FEN_CALL_NTH(StrConcat, 1);
    FEN_CYCLES(2);
    if (r[6] != 0) {
        FEN_CALL(GlobalByte0Get);
        FEN_CYCLES(3);
        r[7] = fen::Ld32(r, r[0] < 2 ? 0x02024FA8 : 0x02024FAC); // the selector list
        for (;; r[7] += 2) {
            FEN_CYCLES(5);
            r[10] = fen::LdS16(r, r[7]);
            if (r[10] == kNoEntry) break;
            r[0] = r[10];
            FEN_CALL(OverlayCallRosterCheck);
            r[11] = r[0];
            if (r[10] == 0x16) {
                r[0] = r[4];
                r[1] = fen::Ld32(r, 0x02024FA4);
                FEN_CALL_NTH(StrConcat, 2);
            }
            if (r[11] == kNoEntry) continue;
            FEN_CYCLES(4);
            r[0] = r[11];
            FEN_CALL(StateBlockEntryAt);
            r[5] = fen::LdS16(r, r[0] + kMemberKind); // k
            FEN_CALL(SaveMode1Check);
            if (r[0] == 0) {
                FEN_CYCLES(3);
                r[0] = r[11];
                FEN_CALL(RosterSlotIndex);
                if (r[0] != kNoEntry) {
                    FEN_CALL(StateRecord104At);
                    r[5] = fen::LdS16(r, r[0] + kStateRecordKind);
                }
            }
            FEN_CYCLES(4);
            r[0] = r[fen::SP] + kName;
            r[1] = r[10];
            FEN_CALL(TextCharacterName);
            r[0] = r[6];
            r[1] = r[5];
            FEN_CALL(KindListsHaveId);
            FEN_CYCLES(6);
            r[3] = r[0] != 0 ? r[8] : r[9];
            r[2] = r[fen::SP] + kName;
            r[1] = fen::Ld32(r, 0x02024FB0);
            r[0] = r[fen::SP] + kLine;
            FEN_CALL(TextPrintFormat_at_0202378C);
            r[0] = r[4];
            r[1] = r[fen::SP] + kLine;
            FEN_CALL_NTH(StrConcat, 3);
        }
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::Ld32(r, 0x02024FB4);
    FEN_CALL_NTH(StrConcat, 4);
    r[0] = r[4];
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR11);
}
