// Tag handlers that name persons and kinds: by reference word, by selector,
// the initial of a name, and the three handlers that look a tag argument up
// in a keyword table.
#include "game/main/text/records.h"

using namespace text;

namespace {
// TextNameByCode.
constexpr u32 kNameKindFormatPool = 0x02023D4C, kNameRosterPool = 0x02023D50;
constexpr u32 kNameInTeamFormatPool = 0x02023D54, kNameOtherFormatPool = 0x02023D58;
constexpr u32 kNameSpeakerTextPool = 0x02023D5C, kNameDefaultPool = 0x02023D60;
// TextKindNameByCode.
constexpr u32 kKindFormatPool = 0x02023B4C, kKindSuffix1Pool = 0x02023B50, kKindSuffix2Pool = 0x02023B54;
constexpr u32 kKindRosterPool = 0x02023B58, kKindSecondFormatPool = 0x02023B5C, kKindFixedTextPool = 0x02023B60;
constexpr u32 kKindDefaultPool = 0x02023B64;
// TextKindNameBySelector, TextCharacterName, TextNameInitial.
constexpr u32 kSelectorKindFormatPool = 0x02023DBC;
constexpr u32 kCharOtherFormatPool = 0x02023FA8, kCharPlainFormatPool = 0x02023FAC, kCharNamedFormatPool = 0x02023FB0;
constexpr u32 kInitialInTeamPool = 0x020240A4, kInitialOtherPool = 0x020240A8, kInitialKindPool = 0x020240AC;
// Selectors with a name of their own.
constexpr u32 kSelectorFilledName = 0x39, kSelectorVarName3F = 0x42, kSelectorVarName41 = 0x43;
constexpr u32 kVarString3F = 0x3F, kVarString41 = 0x41;
constexpr u32 kPartySelectorLast = 9;
constexpr u32 kNoMember = 0xFFFFFFFF;
// Keyword tables: 12-byte entries, keyword address at +4.
constexpr u32 kKeywordEntrySize = 12, kKeywordEntryWord = 4;

u32 RosterBlock(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
bool IsPartySelector(u32 s) {
    return static_cast<s32>(s) >= 0 && static_cast<s32>(s) <= static_cast<s32>(kPartySelectorLast);
}
} // namespace

// Kind name of a person or a kind by reference word.
FEN_FUNC(TextKindNameByCode) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = RefId(r[5]);
    switch (RefKind(r[5])) {
    case 0:
        FEN_CYCLES(4);
        r[0] = r[6];
        FEN_CALL_NTH(KindNameText, 1);
        TEXT_HANDLER_PRINT(1, kKindFormatPool, r[0]);
        break;
    case 1:
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = fen::Sext16(r[6]);
        FEN_CALL(TextKindNameBySelector);
        break;
    case 2: {
        FEN_CYCLES(8);
        const u32 entry = RosterBlock(r, kKindRosterPool) + kMemberSize * r[6];
        if ((fen::Ld8(r, entry) & 1) == 0) {
            r[0] = fen::Ld32(r, kKindDefaultPool);
            break;
        }
        r[0] = fen::LdS16(r, entry + kMemberKind);
        FEN_CALL_NTH(KindNameText, 2);
        TEXT_HANDLER_PRINT(2, kKindFormatPool, r[0]);
        break;
    }
    case 3: {
        FEN_CYCLES(9);
        const u32 record =
            fen::Ld32(r, RosterBlock(r, kKindRosterPool) + kStateRecordsWord) + kStateRecordSize * r[6];
        if ((fen::Ld8(r, record) & 1) == 0) {
            r[0] = fen::Ld32(r, kKindDefaultPool);
            break;
        }
        r[0] = fen::LdS16(r, record + kStateRecordKind);
        FEN_CALL_NTH(KindNameText, 3);
        TEXT_HANDLER_PRINT(3, kKindFormatPool, r[0]);
        break;
    }
    case 6:
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kKindFixedTextPool);
        break;
    case 7:
        FEN_CYCLES(2);
        r[0] = 0;
        break;
    case 8:
        FEN_CYCLES(4);
        r[0] = r[6];
        FEN_CALL_NTH(KindNameText, 4);
        TEXT_HANDLER_PRINT(4, kKindFormatPool, r[0]);
        r[0] = r[6];
        FEN_CALL(KindDefByte18);
        FEN_CYCLES(4);
        if (r[0] == 1) {
            r[0] = r[4];
            r[1] = fen::Ld32(r, kKindSuffix1Pool);
            FEN_CALL_NTH(StrConcat, 1);
        } else if (r[0] == 2) {
            r[0] = r[4];
            r[1] = fen::Ld32(r, kKindSuffix2Pool);
            FEN_CALL_NTH(StrConcat, 2);
        }
        r[0] = r[4];
        break;
    case 9: {
        FEN_CYCLES(8);
        const u32 entry = RosterBlock(r, kKindRosterPool) + kSecondMembers + kMemberSize * r[6];
        if ((fen::Ld8(r, entry) & 1) == 0) {
            r[0] = fen::Ld32(r, kKindDefaultPool);
            break;
        }
        r[0] = fen::LdS16(r, entry + kMemberKind);
        FEN_CALL_NTH(KindNameText, 5);
        TEXT_HANDLER_PRINT(5, kKindSecondFormatPool, r[0]);
        break;
    }
    default:
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kKindDefaultPool);
        break;
    }
    FEN_POP_RETURN(kR4ToR6);
}

// Name of a person, kind or text record by reference word (also the
// formatter's speaker prefix).
FEN_FUNC(TextNameByCode) {
    constexpr u32 kNameBuffer = 0, kFrame = 16;
    FEN_CYCLES(9);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = RefId(r[5]);
    switch (RefKind(r[5])) {
    case 0:
        FEN_CYCLES(4);
        r[0] = fen::Sext16(r[6]);
        FEN_CALL(KindNameText);
        TEXT_HANDLER_PRINT(1, kNameKindFormatPool, r[0]);
        break;
    case 1:
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = fen::Sext16(r[6]);
        FEN_CALL(TextCharacterName);
        break;
    case 2: {
        FEN_CYCLES(8);
        const u32 entry = RosterBlock(r, kNameRosterPool) + kMemberSize * r[6];
        if ((fen::Ld8(r, entry) & 1) == 0) {
            r[0] = fen::Ld32(r, kNameDefaultPool);
            break;
        }
        r[0] = r[fen::SP] + kNameBuffer;
        r[1] = entry + kMemberName;
        r[2] = kNameFieldSize;
        FEN_CALL_NTH(TextCopyBounded, 1);
        FEN_CYCLES(3);
        r[0] = r[6];
        FEN_CALL(RosterMemberIsSelected);
        FEN_CYCLES(3);
        if (r[0] != 0)
            TEXT_HANDLER_PRINT(2, kNameInTeamFormatPool, r[fen::SP] + kNameBuffer);
        else
            TEXT_HANDLER_PRINT(3, kNameOtherFormatPool, r[fen::SP] + kNameBuffer);
        break;
    }
    case 3: {
        FEN_CYCLES(9);
        const u32 record =
            fen::Ld32(r, RosterBlock(r, kNameRosterPool) + kStateRecordsWord) + kStateRecordSize * r[6];
        if ((fen::Ld8(r, record) & 1) == 0) {
            r[0] = fen::Ld32(r, kNameDefaultPool);
            break;
        }
        r[5] = record;
        r[0] = r[fen::SP] + kNameBuffer;
        r[1] = record + kStateRecordName;
        r[2] = kNameFieldSize;
        FEN_CALL_NTH(TextCopyBounded, 2);
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[5] + kStateRecordFlag) != 0)
            TEXT_HANDLER_PRINT(4, kNameInTeamFormatPool, r[fen::SP] + kNameBuffer);
        else
            TEXT_HANDLER_PRINT(5, kNameOtherFormatPool, r[fen::SP] + kNameBuffer);
        break;
    }
    case 5:
        FEN_CYCLES(3);
        r[0] = r[6];
        FEN_CALL(TextBuffer128At);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(StrCopy);
        r[0] = r[4];
        break;
    case 6:
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kNameSpeakerTextPool);
        break;
    case 7:
        FEN_CYCLES(2);
        r[0] = 0;
        break;
    default:
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kNameDefaultPool);
        break;
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR6);
}

// Kind name of the person a selector chooses.
FEN_FUNC(TextKindNameBySelector) {
    constexpr u32 kSelector = 0, kKind = 2, kFrame = 8;
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    fen::St16(r, r[fen::SP] + kSelector, r[1]);
    r[0] = r[fen::SP] + kSelector;
    r[1] = r[fen::SP] + kKind;
    FEN_CALL(ScriptRosterSwitch);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[fen::SP] + kKind);
    if (r[0] == 0) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(KindNameText);
    TEXT_HANDLER_PRINT(1, kSelectorKindFormatPool, r[0]);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4);
}

// Name of the person a selector chooses: party members, the three named
// selectors, roster members and the kinds of the rest.
FEN_FUNC(TextCharacterName) {
    constexpr u32 kSelector = 0, kKind = 2, kVarString = 4, kName = 16, kFrame = 80;
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    fen::St16(r, r[fen::SP] + kSelector, r[1]);
    r[0] = r[fen::SP] + kSelector;
    r[1] = r[fen::SP] + kKind;
    FEN_CALL(ScriptRosterSwitch);
    FEN_CYCLES(3);
    if (fen::LdS16(r, r[fen::SP] + kKind) == 0) {
        r[0] = 0;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(3);
    r[5] = fen::LdS16(r, r[fen::SP] + kSelector);
    if (r[5] == kSelectorFilledName) {
        FEN_CYCLES(2);
        r[0] = r[fen::SP] + kName;
        FEN_CALL(PoolJumpTen);
        TEXT_HANDLER_PRINT(1, kCharOtherFormatPool, r[fen::SP] + kName);
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR7);
    }
    if (r[5] == kSelectorVarName3F || r[5] == kSelectorVarName41) {
        FEN_CYCLES(5);
        r[0] = r[5] == kSelectorVarName3F ? kVarString3F : kVarString41;
        r[1] = r[fen::SP] + kVarString;
        r[2] = kNameFieldSize;
        FEN_CALL(GameVarReadString);
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + kName;
        r[1] = r[fen::SP] + kVarString;
        r[2] = kNameFieldSize;
        FEN_CALL_NTH(TextCopyBounded, 1);
    } else {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(OverlayCallRosterCheck);
        FEN_CYCLES(2);
        r[6] = r[0];
        if (r[6] == kNoMember) {
            FEN_CYCLES(2);
            r[0] = r[5];
            FEN_CALL(Rec12Half8);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[1] = r[0];
                r[0] = r[fen::SP] + kName;
                FEN_CALL(TextCopyByIdVeneer);
            } else {
                r[0] = fen::LdS16(r, r[fen::SP] + kKind);
                FEN_CALL(KindNameText);
                FEN_CYCLES(2);
                r[1] = r[0];
                r[0] = r[fen::SP] + kName;
                FEN_CALL(StrCopy);
            }
        } else {
            FEN_CYCLES(2);
            r[0] = r[6];
            FEN_CALL(RosterSlotIndex);
            FEN_CYCLES(2);
            if (r[0] == kNoMember) {
                r[0] = r[6];
                FEN_CALL(StateBlockEntryAt);
                r[1] = r[0] + kMemberName;
            } else {
                FEN_CALL(StateRecord104At);
                r[1] = r[0] + kStateRecordName;
            }
            FEN_CYCLES(3);
            r[0] = r[fen::SP] + kName;
            r[2] = kNameFieldSize;
            FEN_CALL_NTH(TextCopyBounded, 2);
            FEN_CYCLES(2);
            if (IsPartySelector(r[5])) {
                TEXT_HANDLER_PRINT(2, kCharPlainFormatPool, r[fen::SP] + kName);
            } else {
                r[0] = r[6];
                FEN_CALL(RosterMemberIsSelected);
                FEN_CYCLES(2);
                if (r[0] != 0)
                    TEXT_HANDLER_PRINT(3, kCharPlainFormatPool, r[fen::SP] + kName);
                else
                    TEXT_HANDLER_PRINT(4, kCharOtherFormatPool, r[fen::SP] + kName);
            }
            r[fen::SP] += kFrame;
            FEN_POP_RETURN(kR4ToR7);
        }
    }
    // The plain format: party members alike, the rest with their own format.
    FEN_CYCLES(3);
    if (IsPartySelector(r[5]))
        TEXT_HANDLER_PRINT(5, kCharPlainFormatPool, r[fen::SP] + kName);
    else
        TEXT_HANDLER_PRINT(6, kCharNamedFormatPool, r[fen::SP] + kName);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR7);
}

// The first character of the name of the person a selector chooses.
FEN_FUNC(TextNameInitial) {
    constexpr u32 kSelector = 0, kKind = 2, kDstCursor = 4, kSrcCursor = 8, kName = 12, kInitial = 24;
    constexpr u32 kInitialSize = 64, kFrame = 88;
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    fen::St16(r, r[fen::SP] + kSelector, r[1]);
    r[0] = r[fen::SP] + kSelector;
    r[1] = r[fen::SP] + kKind;
    FEN_CALL(ScriptRosterSwitch);
    FEN_CYCLES(3);
    if (fen::LdS16(r, r[fen::SP] + kKind) == 0) {
        r[0] = 0;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[fen::SP] + kSelector);
    FEN_CALL(OverlayCallRosterCheck);
    FEN_CYCLES(2);
    r[5] = r[0];
    FEN_CALL(StateBlockEntryAt);
    FEN_CYCLES(2);
    r[6] = r[0];
    if (r[6] == 0) {
        r[0] = fen::LdS16(r, r[fen::SP] + kKind);
        FEN_CALL(KindNameText);
        fen::St32(r, r[fen::SP] + kSrcCursor, r[0]);
    } else {
        r[0] = r[fen::SP] + kName;
        r[1] = r[6] + kMemberName;
        r[2] = kNameFieldSize;
        FEN_CALL(TextCopyBounded);
        fen::St32(r, r[fen::SP] + kSrcCursor, r[fen::SP] + kName);
    }
    FEN_CYCLES(7);
    fen::St32(r, r[fen::SP] + kDstCursor, r[fen::SP] + kInitial);
    r[0] = r[fen::SP] + kDstCursor;
    r[1] = r[fen::SP] + kSrcCursor;
    r[2] = r[fen::SP] + kInitial + kInitialSize;
    FEN_CALL(TextCopyChar);
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, r[fen::SP] + kDstCursor), 0);
    if (r[6] == 0) {
        TEXT_HANDLER_PRINT(1, kInitialKindPool, r[fen::SP] + kInitial);
    } else {
        r[0] = r[5];
        FEN_CALL(RosterMemberIsSelected);
        FEN_CYCLES(2);
        if (r[0] != 0)
            TEXT_HANDLER_PRINT(2, kInitialInTeamPool, r[fen::SP] + kInitial);
        else
            TEXT_HANDLER_PRINT(3, kInitialOtherPool, r[fen::SP] + kInitial);
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR6);
}

// The tag argument is a word of a keyword table; its position is the selector.
#define TEXT2_KEYWORD_LOOKUP(tablePool, countPool, handler)                       \
    FEN_CYCLES(8);                                                                \
    fen::Push(r, kR4ToR8 | kLr);                                                  \
    r[4] = r[0];                                                                  \
    r[5] = r[1];                                                                  \
    r[6] = fen::Ld32(r, tablePool);                                               \
    r[7] = fen::Ld32(r, countPool);                                               \
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(r[7]); r[8]++) {     \
        FEN_CYCLES(7);                                                            \
        r[0] = r[5];                                                              \
        r[1] = fen::Ld32(r, r[6] + kKeywordEntrySize * r[8] + kKeywordEntryWord); \
        FEN_CALL(TextTagNameMatch);                                               \
        if (r[0] == 1) {                                                          \
            FEN_CYCLES(4);                                                        \
            r[0] = r[4];                                                          \
            r[1] = fen::Sext16(r[8]);                                             \
            FEN_CALL(handler);                                                    \
            FEN_POP_RETURN(kR4ToR8);                                              \
        }                                                                         \
    }                                                                             \
    FEN_CYCLES(2);                                                                \
    r[0] = 0;                                                                     \
    FEN_POP_RETURN(kR4ToR8)

FEN_FUNC(TextTagLookupKindName) { TEXT2_KEYWORD_LOOKUP(0x0202410C, 0x02024110, TextKindNameBySelector); }
FEN_FUNC(TextTagLookupCharacter) { TEXT2_KEYWORD_LOOKUP(0x02024170, 0x02024174, TextCharacterName); }
FEN_FUNC(TextTagLookupInitial) { TEXT2_KEYWORD_LOOKUP(0x020241D4, 0x020241D8, TextNameInitial); }
