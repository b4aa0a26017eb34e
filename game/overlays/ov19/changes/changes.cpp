// What a used record does to the chosen member and the texts that tell the
// player: the drawn category carried out, up to six fields of the member's
// 68-byte record changed within their bounds, the text of the changes made,
// and the single-message texts of the main routine. The member is always the
// one of `memberId`.
#include "game/overlays/ov19/layout.h"

using namespace ov19;

namespace {
// Pools.
constexpr u32 kTermTablePool = 0x0238C9E4, kTermTextZeroPool = 0x0238C9E8, kTermTextPool = 0x0238C9EC;
constexpr u32 kNameTextZeroPool = 0x0238C8F8, kNameTextPool = 0x0238C8FC;
constexpr u32 kGainsBufferSizePool = 0x0238CB24, kGainsHeadlinePool = 0x0238CB28;
constexpr u32 kValueTextPool = 0x0238CBBC;
constexpr u32 kDiffSeparatorPool = 0x0238CCE0, kDiffIndentPool = 0x0238CCE4, kDiffLinePool = 0x0238CCE8;
constexpr u32 kOutcomePromptPool = 0x0238D30C;
constexpr u32 kChangesBufferSizePool = 0x0238D0C0, kChangesHeaderPool = 0x0238D0C4, kFieldNamesPool = 0x0238D0C8,
              kListLinePool = 0x0238D0CC, kUnchangedLinePool = 0x0238D0D0, kChangedLinePool = 0x0238D0D4;

constexpr u32 kNameBufferBytes = 256, kLineBytes = 256;
// The gains buffer: the text, one formatted line, then the two entry lists.
constexpr u32 kGainsLine = 1024, kGainsListA = 1536, kGainsListB = 1605;
constexpr u32 kValueSound = 1, kValueSecondNumber = 516, kListedLines = 4;
// The changes buffer: one line, the list difference's scratch, the field's name.
constexpr u32 kChangesScratch = 1024, kChangesName = 1280;
constexpr u32 kOutcomeVariableMode = 3;

inline u32 MemberReference(u32* r) { return fen::Ld32(r, State(r) + kStMemberId) | kMemberReference; }

// The six adjustable member fields, in the order of the change record.
struct ChangeField {
    u32 offset;
    bool half; // s16, else u8
};
constexpr ChangeField kFields[kChangeFields] = {
    {kMemberHalf10, true},       {kMemberHalf8, true},        {kMemberBytes12, false},
    {kMemberBytes12 + 1, false}, {kMemberBytes12 + 2, false}, {kMemberBytes12 + 3, false},
};
constexpr u32 kListField = 1; // its change rebuilds the kind's entry lists

inline u32 FieldValue(u32* r, u32 member, const ChangeField& field) {
    return field.half ? fen::LdS16(r, member + field.offset) : fen::Ld8(r, member + field.offset);
}

// The field's clamped adder on (member field r0, change r1): r0 = 1 when it changed.
fen::Flow ApplyField(fen::Frame& f, u32* r, u32 i) {
    switch (i) {
    case 0: OV19_HELPER_CALL(RecHalfPut); break;
    case 1: OV19_HELPER_CALL(RecHalfPut_at_02055054); break;
    case 2: OV19_HELPER_CALL_NTH(RecBytePutA, 1); break;
    case 3: OV19_HELPER_CALL_NTH(RecBytePutA, 2); break;
    case 4: OV19_HELPER_CALL_NTH(RecBytePutA_at_02055020, 1); break;
    default: OV19_HELPER_CALL_NTH(RecBytePutA_at_02055020, 2); break;
    }
    return fen::Flow::Next;
}

// Whether field i of the change record took its change.
inline bool Changed(u32* r, u32 record, u32 i) { return fen::Ld8(r, record + kCrChanged + i) == 1; }

// Clears the requests, applied changes and flags of the change record at r0.
void ClearChangeRecord(u32* r, u32 record) {
    for (u32 i = 0; i < kChangeFields; i++) {
        fen::St16(r, record + kCrRequested + 2 * i, 0);
        fen::St16(r, record + kCrApplied + 2 * i, 0);
        fen::St8(r, record + kCrChanged + i, 0);
    }
}
// Text A from the parameter block at SP + block and the text id, in the
// screen's style; r12 = the state.
fen::Flow FormatTextA(fen::Frame& f, u32* r, u32 block, u32 text, u32 nth) {
    fen::St16(r, r[12] + kStTextAFlags, kTextStyle);
    fen::OutArg(r, 0, r[fen::SP] + block);
    r[0] = r[12] + kStTextA;
    r[1] = kTextSize;
    r[2] = text;
    r[3] = kTextStyle;
    OV19_HELPER_CALL_NTH(TextFormatById, nth);
    return fen::Flow::Next;
}
} // namespace

// Applies the change record r0's requests to the member in mode r1 (1: all,
// else the first non-zero one); r0 = 1 when a non-zero request was met.
FEN_FUNC(Ov19ApplyChanges) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::LdS16(r, State(r) + kStMemberId);
    FEN_CALL(StateBlockEntryAt);
    FEN_CYCLES(4);
    r[6] = r[0];
    fen::St32(r, r[4] + kCrMode, r[5]);
    r[10] = 0;
    for (r[7] = 0; r[7] < kChangeFields; r[7]++) {
        const ChangeField& field = kFields[r[7]];
        FEN_CYCLES(6);
        r[8] = fen::LdS16(r, r[4] + kCrRequested + 2 * r[7]);
        if (r[8] == 0) {
            fen::St16(r, r[4] + kCrApplied + 2 * r[7], 0);
            fen::St8(r, r[4] + kCrChanged + r[7], 0);
            continue;
        }
        r[9] = FieldValue(r, r[6], field);
        if (r[7] == kListField) {
            r[0] = r[4] + kCrListA;
            r[1] = fen::LdS16(r, r[6] + kMemberKind);
            r[2] = r[9];
            FEN_CALL_NTH(IdRowListBuild, 1);
            fen::St32(r, r[4] + kCrCountA, r[0]);
        }
        FEN_CYCLES(3);
        r[0] = r[6] + field.offset;
        r[1] = r[8];
        FEN_DO(ApplyField(f, r, r[7]));
        FEN_CYCLES(3);
        r[10] = r[0]; // the adder's answer
        if (r[7] == kListField) {
            r[0] = r[4] + kCrListB;
            r[1] = fen::LdS16(r, r[6] + kMemberKind);
            r[2] = fen::LdS16(r, r[6] + kMemberHalf8);
            FEN_CALL_NTH(IdRowListBuild, 2);
            fen::St32(r, r[4] + kCrCountB, r[0]);
        }
        FEN_CYCLES(6);
        fen::St16(r, r[4] + kCrApplied + 2 * r[7], r[10] == 1 ? FieldValue(r, r[6], field) - r[9] : r[8]);
        fen::St8(r, r[4] + kCrChanged + r[7], r[10]);
        r[10] = 1;
        if (r[5] != kApplyAll) break;
    }
    FEN_CYCLES(2);
    r[0] = r[10];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Appends to text r0 one line per entry 1..68 that is in only one of the
// lists (r3 entries at stack word 0, stack word 1 entries at stack word 2) and
// marks it in the member r2's entry bits; r1 is a 256-byte scratch text.
// r0 = 1 when a line was added.
FEN_FUNC(Ov19AppendListDiff) {
    constexpr u32 kBlock = 4, kAdded = kBlock + text::kParamBlockSize, kFrame = kAdded + 8;
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::InArg(r, f, 1);
    r[10] = fen::InArg(r, f, 2);
    fen::St32(r, r[fen::SP] + kAdded, 0);
    for (r[11] = 1; r[11] <= kMemberEntries; r[11]++) {
        FEN_CYCLES(6);
        bool inA = false, inB = false;
        for (r[0] = 0; static_cast<s32>(r[0]) < static_cast<s32>(r[7]); r[0]++) {
            FEN_CYCLES(5);
            if (fen::Ld8(r, r[8] + r[0]) == r[11]) {
                inA = true;
                break;
            }
        }
        for (r[0] = 0; static_cast<s32>(r[0]) < static_cast<s32>(r[9]); r[0]++) {
            FEN_CYCLES(5);
            if (fen::Ld8(r, r[10] + r[0]) == r[11]) {
                inB = true;
                break;
            }
        }
        if (inA == inB) continue;
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + kBlock;
        FEN_CALL(ParamBlockInit);
        FEN_CYCLES(6);
        fen::St32(r, r[fen::SP] + kBlock + text::kParamNameCodes, MemberReference(r));
        fen::St32(r, r[fen::SP] + kBlock + text::kParamRefCodes, r[11]);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kDiffSeparatorPool);
        FEN_CALL_NTH(StrConcat, 1);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kDiffIndentPool);
        FEN_CALL_NTH(StrConcat, 2);
        FEN_CYCLES(6);
        fen::OutArg(r, 0, r[fen::SP] + kBlock);
        r[0] = r[5];
        r[1] = kLineBytes;
        r[2] = fen::Ld32(r, kDiffLinePool);
        r[3] = 0;
        FEN_CALL(TextFormatById);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL_NTH(StrConcat, 3);
        FEN_CYCLES(4);
        r[0] = r[6] + kMemberEntryBits;
        r[1] = r[11];
        FEN_CALL(BitSetSelectInGroup);
        FEN_CYCLES(2);
        fen::St32(r, r[fen::SP] + kAdded, 1);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[fen::SP] + kAdded);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// The result text of a raise of one of the four byte fields: r0 the change
// (0: the field sat on its bound and r1 the amount asked for), r2 the field's
// term. r0 = 2 when nothing changed, else 1.
FEN_FUNC(Ov19TextWithTerm) {
    constexpr u32 kBlock = 4, kFrame = kBlock + text::kParamBlockSize;
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = kNameBufferBytes;
    r[1] = kScratchHeapKind;
    FEN_CALL(MemAlloc);
    r[7] = r[0];
    r[0] = r[fen::SP] + kBlock;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(5);
    r[0] = r[7];
    r[1] = fen::Ld16(r, fen::Ld32(r, kTermTablePool) + fen::Lsl(r[6], 1));
    FEN_CALL(TextCopyByIdVeneer);
    FEN_CYCLES(14);
    r[12] = State(r);
    fen::St32(r, r[fen::SP] + kBlock + text::kParamNameCodes, MemberReference(r));
    fen::St32(r, r[fen::SP] + kBlock + text::kParamValues, r[4] == 0 ? r[5] : r[4]);
    fen::St32(r, r[fen::SP] + kBlock + text::kParamStrings, r[7]);
    FEN_DO(FormatTextA(f, r, kBlock, fen::Ld32(r, r[4] == 0 ? kTermTextZeroPool : kTermTextPool) & 0xFFFF, 1));
    r[0] = r[7];
    FEN_CALL(MemFree);
    FEN_CYCLES(5);
    fen::St32(r, State(r) + kStResultKind, 1);
    r[0] = r[4] == 0 ? 2 : 1;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The result text of a raise of field +8 by r0's lowering counterpart: the
// headline, then the entries the member gained or lost between its field
// lowered by r0 and its field now. r0 = 1.
FEN_FUNC(Ov19TextListGains) {
    constexpr u32 kBlock = 12, kFrame = kBlock + text::kParamBlockSize;
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[0] = fen::LdS16(r, State(r) + kStMemberId);
    FEN_CALL(StateBlockEntryAt);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[0] = fen::Ld32(r, kGainsBufferSizePool);
    r[1] = kScratchHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[6] = r[0];
    fen::St8(r, r[6], 0);
    r[0] = r[fen::SP] + kBlock;
    FEN_CALL_NTH(ParamBlockInit, 1);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[fen::SP] + kBlock);
    r[0] = r[6] + kGainsLine;
    r[1] = kLineBytes;
    r[2] = fen::Ld32(r, kGainsHeadlinePool);
    r[3] = 0;
    FEN_CALL(TextFormatById);
    r[0] = r[6];
    r[1] = r[6] + kGainsLine;
    FEN_CALL(StrConcat);
    FEN_CYCLES(2);
    if (r[4] != 0) {
        FEN_CYCLES(6);
        r[0] = r[6] + kGainsListA;
        r[1] = fen::LdS16(r, r[5] + kMemberKind);
        r[2] = fen::LdS16(r, r[5] + kMemberHalf8) - r[4];
        FEN_CALL_NTH(IdRowListBuild, 1);
        r[7] = r[0];
        r[0] = r[6] + kGainsListB;
        r[1] = fen::LdS16(r, r[5] + kMemberKind);
        r[2] = fen::LdS16(r, r[5] + kMemberHalf8);
        FEN_CALL_NTH(IdRowListBuild, 2);
        FEN_CYCLES(8);
        fen::OutArg(r, 0, r[6] + kGainsListA);
        fen::OutArg(r, 1, r[0]);
        fen::OutArg(r, 2, r[6] + kGainsListB);
        r[0] = r[6];
        r[1] = r[6] + kGainsLine;
        r[2] = r[5];
        r[3] = r[7];
        FEN_CALL(Ov19AppendListDiff);
    }
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + kBlock;
    FEN_CALL_NTH(ParamBlockInit, 2);
    FEN_CYCLES(12);
    fen::St32(r, r[fen::SP] + kBlock + text::kParamNameCodes, MemberReference(r));
    fen::St32(r, r[fen::SP] + kBlock + text::kParamValues, kListedLines);
    r[12] = State(r);
    fen::St16(r, r[12] + kStTextAFlags, kTextStyle);
    fen::OutArg(r, 0, r[fen::SP] + kBlock);
    r[0] = r[12] + kStTextA;
    r[1] = kTextSize;
    r[2] = r[6];
    r[3] = kTextStyle;
    FEN_CALL(TextTagFormat);
    FEN_CYCLES(3);
    fen::St32(r, State(r) + kStResultKind, 1);
    r[0] = r[6];
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    r[0] = 1;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The result text of an advance that did not start: the member's byte +1 plus r0.
FEN_FUNC(Ov19TextWithValue) {
    constexpr u32 kBlock = 4, kFrame = kBlock + text::kParamBlockSize;
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[0] = fen::LdS16(r, State(r) + kStMemberId);
    FEN_CALL(StateBlockEntryAt);
    r[5] = r[0];
    r[0] = kValueSound;
    FEN_CALL(SndVeneer17c50);
    r[0] = r[fen::SP] + kBlock;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(14);
    fen::St32(r, r[fen::SP] + kBlock + text::kParamNameCodes, MemberReference(r));
    fen::St32(r, r[fen::SP] + kBlock + text::kParamValues, fen::Ld8(r, r[5] + kMemberLevelByte) + r[4]);
    fen::St32(r, r[fen::SP] + kBlock + text::kParamValues + 4, kValueSecondNumber);
    r[12] = State(r);
    FEN_DO(FormatTextA(f, r, kBlock, fen::Ld32(r, kValueTextPool), 1));
    FEN_CYCLES(2);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5);
}

// Carries out the drawn category on the member and sets the main routine's
// next state.
FEN_FUNC(Ov19ApplyCategory) {
    constexpr u32 kLow = 0, kHigh = 4, kRecord = 8, kFrame = kRecord + kChangeRecordBytes;
    constexpr u32 kRaiseMode = 2, kCategoryLast = 6;
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kFrame;
    FEN_CALL(Ov19ClearResult);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, State(r) + kStCategory);
    if (r[4] > kCategoryLast) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    switch (r[4]) {
    case 0:
    case 2: FEN_CALL_NTH(Ov19PostMemberStatus, 1); break;
    case 1:
        FEN_CYCLES(4);
        r[0] = fen::LdS16(r, State(r) + kStChosenRecId);
        FEN_CALL(Ov19Head);
        FEN_CYCLES(40);
        r[5] = r[0];
        ClearChangeRecord(r, r[fen::SP] + kRecord);
        for (u32 i = 0; i < kChangeFields; i++)
            fen::St16(r, r[fen::SP] + kRecord + kCrRequested + 2 * i, fen::Ld16(r, r[5] + kRowChanges + 2 * i));
        r[0] = r[fen::SP] + kRecord;
        r[1] = kApplyAll;
        FEN_CALL_NTH(Ov19ApplyChanges, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) goto changed;
        FEN_CALL_NTH(Ov19PostMemberStatus, 2);
        break;
    case 3:
    case 4:
        if (r[4] == 3)
            FEN_CALL_NTH(ForwardPromptA, 1);
        else
            FEN_CALL_NTH(ForwardPromptA, 2);
        FEN_CYCLES(5);
        fen::St16(r, State(r) + kStFrameCounter, 0);
        fen::St32(r, State(r) + kStMenuState, r[4] == 3 ? kMenuPickedKind : kMenuPickedKindB);
        break;
    case 5:
        r[0] = 0;
        FEN_CALL(Ov19OutcomeTable);
        r[1] = kScratchHeapKind;
        FEN_CALL(MemAlloc);
        r[5] = r[0];
        FEN_CALL(Ov19OutcomeCandidates);
        FEN_CALL_NTH(Rand16Below, 1);
        FEN_CYCLES(4);
        fen::St8(r, State(r) + kStOutcomeCode, fen::Ld8(r, r[5] + r[0]));
        r[0] = r[5];
        FEN_CALL(MemFree);
        r[0] = fen::Ld8(r, State(r) + kStOutcomeCode);
        FEN_CALL(IdTable213Find);
        r[1] = kOutcomeVariableMode;
        FEN_CALL(GameVarSwitch4);
        FEN_CYCLES(4);
        r[0] = kTextStyle;
        r[1] = fen::Ld32(r, kOutcomePromptPool);
        r[2] = 0;
        FEN_CALL(TextPromptInit);
        FEN_CYCLES(3);
        fen::St32(r, State(r) + kStMenuState, kMenuOutcome);
        break;
    case 6:
        FEN_CYCLES(24);
        ClearChangeRecord(r, r[fen::SP] + kRecord);
        r[0] = r[fen::SP] + kLow;
        r[1] = r[fen::SP] + kHigh;
        FEN_CALL(Ov19RaiseRange);
        r[0] = kChangeFields;
        FEN_CALL_NTH(Rand16Below, 2);
        r[5] = r[0];
        r[0] = fen::Ld32(r, r[fen::SP] + kLow);
        r[1] = fen::Ld32(r, r[fen::SP] + kHigh) + 1;
        FEN_CALL(Rand16Range);
        FEN_CYCLES(4);
        fen::St16(r, r[fen::SP] + kRecord + kCrRequested + fen::Lsl(r[5], 1), r[0]);
        r[0] = r[fen::SP] + kRecord;
        r[1] = kRaiseMode;
        FEN_CALL_NTH(Ov19ApplyChanges, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) goto changed;
        FEN_CALL_NTH(Ov19PostMemberStatus, 3);
        break;
    default: FEN_BAD_JUMP(r[4]);
    }
    FEN_CYCLES(2);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);

changed:
    FEN_CYCLES(8);
    r[0] = r[fen::SP] + kRecord;
    FEN_CALL(Ov19TextChanges);
    FEN_CYCLES(6);
    r[1] = State(r);
    fen::St32(r, r[1] + kStMenuState, kMenuEnd);
    fen::St32(r, r[1] + kStResumeState, kMenuPostStatus);
    fen::St32(r, r[1] + kStState, kStateResults);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The member's name and the number a, or b when a is 0, into text A; r0 = 1.
FEN_FUNC(Ov19TextWithName) {
    constexpr u32 kBlock = 4, kFrame = kBlock + text::kParamBlockSize;
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::LdS16(r, State(r) + kStMemberId);
    FEN_CALL(StateBlockEntryAt);
    r[6] = r[0];
    r[0] = kNameBufferBytes;
    r[1] = kScratchHeapKind;
    FEN_CALL(MemAlloc);
    r[7] = r[0];
    r[0] = r[fen::SP] + kBlock;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, State(r) + kStMemberId);
    FEN_CALL(RosterMemberIsSelected);
    r[2] = r[0];
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(RosterNameForwardB);
    FEN_CYCLES(14);
    r[12] = State(r);
    fen::St32(r, r[fen::SP] + kBlock + text::kParamStrings, r[7]);
    fen::St32(r, r[12] + kStResultKind, 1);
    fen::St32(r, r[fen::SP] + kBlock + text::kParamValues, r[4] == 0 ? r[5] : r[4]);
    FEN_DO(FormatTextA(f, r, kBlock, fen::Ld32(r, r[4] == 0 ? kNameTextZeroPool : kNameTextPool), 1));
    r[0] = r[7];
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Text B: a header by the record r0's mode, then one line per applied change
// (the field's name and the amount; for a gain of field +8 the entries it
// brought), each on a line of its own. The result kind follows the sign of the
// last change.
FEN_FUNC(Ov19TextChanges) {
    constexpr u32 kP = 12, kQ = kP + text::kParamBlockSize, kFrame = kQ + text::kParamBlockSize;
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[0] = fen::LdS16(r, State(r) + kStMemberId);
    FEN_CALL(StateBlockEntryAt);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[0] = fen::Ld32(r, kChangesBufferSizePool);
    r[1] = kScratchHeapKind;
    FEN_CALL(MemAlloc);
    r[6] = r[0];
    FEN_CALL(Ov19ClearResult);
    r[0] = r[fen::SP] + kP;
    FEN_CALL_NTH(ParamBlockInit, 1);
    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP] + kP + text::kParamNameCodes, MemberReference(r));
    r[7] = 0; // no line yet
    for (r[8] = 0; r[8] < kChangeFields; r[8]++) {
        FEN_CYCLES(4);
        r[9] = fen::LdS16(r, r[4] + kCrApplied + 2 * r[8]);
        if (r[9] == 0) continue;
        if (r[7] == 0) {
            FEN_CYCLES(8);
            fen::OutArg(r, 0, r[fen::SP] + kP);
            r[0] = State(r) + kStTextB;
            r[1] = kLineBytes;
            r[2] = fen::Ld16(r, fen::Ld32(r, kChangesHeaderPool) + 2 * fen::Ld32(r, r[4] + kCrMode));
            r[3] = 0;
            FEN_CALL_NTH(TextFormatById, 1);
        }
        FEN_CYCLES(2);
        r[0] = State(r) + kStTextB;
        FEN_CALL(TextFindEnd);
        FEN_CYCLES(4);
        r[7] = r[0];
        r[0] = r[6] + kChangesName;
        r[1] = fen::Ld16(r, fen::Ld32(r, kFieldNamesPool) + 2 * r[8]);
        FEN_CALL(TextCopyByIdVeneer);
        FEN_CYCLES(2);
        fen::St32(r, r[fen::SP] + kP + text::kParamStrings, r[6] + kChangesName);
        r[0] = r[9];
        FEN_CALL(IntAbs);
        FEN_CYCLES(10);
        fen::St32(r, r[fen::SP] + kP + text::kParamValues, r[0]);
        r[2] = r[8] == kListField ? kListLinePool : Changed(r, r[4], r[8]) ? kChangedLinePool : kUnchangedLinePool;
        r[2] = fen::Ld16(r, fen::Ld32(r, r[2]) + 2 * fen::Ld32(r, r[4] + kCrMode));
        fen::OutArg(r, 0, r[fen::SP] + kP);
        r[0] = r[6];
        r[1] = kLineBytes;
        r[3] = 0;
        FEN_CALL_NTH(TextFormatById, 2);
        FEN_CYCLES(3);
        if (r[8] == kListField && static_cast<s32>(r[9]) > 0 && Changed(r, r[4], r[8])) {
            FEN_CYCLES(8);
            fen::OutArg(r, 0, r[4] + kCrListA);
            fen::OutArg(r, 1, fen::Ld32(r, r[4] + kCrCountB));
            fen::OutArg(r, 2, r[4] + kCrListB);
            r[0] = r[6];
            r[1] = r[6] + kChangesScratch;
            r[2] = r[5];
            r[3] = fen::Ld32(r, r[4] + kCrCountA);
            FEN_CALL(Ov19AppendListDiff);
        }
        r[0] = r[fen::SP] + kQ;
        FEN_CALL_NTH(ParamBlockInit, 2);
        FEN_CYCLES(8);
        fen::St32(r, r[fen::SP] + kQ + text::kParamValues, kListedLines);
        fen::St16(r, State(r) + kStTextBFlags, kTextStyle);
        // The line feed and the line go only where text B still has room, its
        // last byte kept for the terminator.
        r[1] = State(r) + kStTextB + kTextSize;
        if (r[7] + 1 < r[1]) {
            FEN_CYCLES(6);
            fen::St8(r, r[7], '\n');
            r[7]++;
            fen::OutArg(r, 0, r[fen::SP] + kQ);
            r[0] = r[7];
            r[1] -= r[7];
            r[2] = r[6];
            r[3] = kTextStyle;
            FEN_CALL(TextTagFormat);
        }
        FEN_CYCLES(4);
        fen::St32(r, State(r) + kStResultKind, static_cast<s32>(r[9]) > 0 ? 1 : 2);
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(MemFree);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
