// The dialogue opcodes: speaker descriptors and text parameters, texts of the
// script's data in the dialogue window, member remarks and choice menus.
#include "game/overlays/ov11/script_machine/script_interpreter/interpreter.h"

using namespace ov11;
using namespace ov11::interp;

namespace {
constexpr u32 kParamsSpeakerMode = 0x4C, kParamsSize = 0x50, kParamsWordB = 0x04;
constexpr u32 kModeFirst = 0x70000, kModeSecond = 0x60000, kModeMember = 0x10000;
constexpr u32 kStyleBit = 0x20;
constexpr u32 kItemOpcode = 100, kCaptionItemOpcode = 101, kItemSize = 260, kItemText = 256;
constexpr u32 kListTaken = 0x00, kListSeen = 0x04, kListItems = 0x08;
constexpr u32 kEveryItem = 114, kAllocKind = 8, kMenuWidth = 20, kManyItems = 8, kMenuScrolls = 0x8000;
constexpr u32 kRosterQuery = 47, kHostRemarkScript = 11, kRemarkVarBase = 1199;

u32 Params(u32* r) { return fen::Ld32(r, kTextParamsPool); }
u32 Speaker(u32* r) { return fen::Ld32(r, kSpeakerPool); }
// The style bit of the texts: set while the dialogue style word is not negative.
u32 Style(u32* r) { return static_cast<s32>(fen::Ld32(r, Scene(r) + kSceneStyle)) < 0 ? 0 : kStyleBit; }

// Opcodes 164 to 166 after the mode: the member's speaker from op0 to op2 (r5 = op0).
fen::Flow MemberSpeaker(fen::Frame& f, u32* r) {
    r[0] = r[5];
    SI_CALL(ScriptRosterSwitchArgs);
    r[1] = r[0];
    r[0] = Speaker(r);
    SI_CALL(Rec16InitId);
    FEN_DO(Op(f, r, 1));
    r[1] = fen::Sext8(r[0]);
    r[0] = Speaker(r);
    SI_CALL(Rec16SetByte2);
    FEN_DO(Op(f, r, 2));
    r[1] = r[0];
    r[0] = Speaker(r);
    SI_CALL_NTH(Rec16SetEntry, 1);
    r[0] = kStateRunning;
    return fen::Flow::Next;
}

// Texts in the dialogue window: the speaker descriptor whose address is the
// pool word `speakerPool`, then the text of item raw0 with `flags`.
fen::Flow ShowText(fen::Frame& f, u32* r, u32 speakerPool, u32 flags) {
    FEN_DO(Item(f, r, 0));
    r[5] = r[0];
    r[0] = fen::Ld32(r, speakerPool);
    SI_CALL(ScriptMsgSetRec16);
    r[0] = Style(r) | flags;
    r[1] = r[5];
    r[2] = Params(r);
    SI_CALL(ScriptMsgPrintString);
    r[0] = kStateSuspended;
    return fen::Flow::Next;
}

// Opcodes 170 and 171: the choice list from the item instructions after pc.
fen::Flow ChoiceMenu(fen::Frame& f, u32* r) {
    FEN_DO(Op(f, r, 0));
    r[8] = r[0];
    FEN_DO(Op(f, r, 1));
    r[9] = r[0];
    r[10] = kEveryItem;
    if (r[11] == 171) {
        FEN_DO(Op(f, r, 2));
        r[10] = r[0];
    }
    r[0] = fen::Ld32(r, kChoiceSizePool);
    r[1] = kAllocKind;
    SI_CALL(MemAlloc);
    r[6] = r[0]; // the list
    fen::St32(r, fen::Ld32(r, kChoiceHolderPool), r[6]);
    fen::St32(r, r[6] + kListTaken, 0);
    fen::St32(r, r[6] + kListSeen, 0);
    r[5] = fen::Ld32(r, r[4] + kRunPc);
    for (;;) {
        FEN_CYCLES(6);
        const u32 op = fen::Ld16(r, r[5]);
        if (op != kItemOpcode && op != kCaptionItemOpcode) break;
        bool take = true;
        if (r[10] != kEveryItem) {
            r[0] = 0;
            r[1] = r[10];
            r[2] = fen::Ld32(r, r[6] + kListSeen);
            SI_CALL(GameVarGetAt);
            take = r[0] != 0;
        }
        if (take) {
            if (fen::Ld16(r, r[5]) == kItemOpcode) {
                r[1] = fen::Ld16(r, r[5] + 2);
                r[0] = r[4] + kRunCodeBase;
                SI_CALL_NTH(ScriptDataItemAddress, 2);
                r[7] = r[0];
            } else {
                r[0] = fen::Ld16(r, r[5] + 2);
                SI_CALL_NTH(ScriptOperandDecode, 5);
                r[1] = r[0];
                r[0] = fen::Sp(r, kWCaption);
                SI_CALL(ScriptCaptionText);
                r[7] = fen::Sp(r, kWCaption);
            }
            FEN_CYCLES(8);
            const u32 item = r[6] + kListItems + kItemSize * fen::Ld32(r, r[6] + kListTaken);
            fen::St32(r, fen::Sp(r, kWOut), 0);
            r[0] = item;
            r[1] = kItemText;
            r[2] = r[7];
            r[3] = fen::Ld32(r, kChoiceFormatPool);
            SI_CALL(TextTagFormat);
            const u32 taken = fen::Ld32(r, r[6] + kListTaken);
            fen::St32(r, r[6] + kListItems + kItemSize * taken + kItemText, fen::Ld32(r, r[6] + kListSeen) + 1);
            fen::St32(r, r[6] + kListTaken, taken + 1);
        }
        fen::St32(r, r[6] + kListSeen, fen::Ld32(r, r[6] + kListSeen) + 1);
        r[5] += 6;
    }
    fen::St32(r, r[4] + kRunPc, r[5]);
    const u32 taken = fen::Ld32(r, r[6] + kListTaken);
    if (taken == 0) {
        r[0] = r[6];
        SI_CALL(MemFree);
        fen::St32(r, fen::Ld32(r, kChoiceHolderPool), 0);
        r[0] = kStateRunning;
        return fen::Flow::Next;
    }
    const u32 end = r[6] + kListItems + kItemSize * taken;
    fen::St8(r, end, 0);
    fen::St32(r, end + kItemText, 0);
    r[0] = (r[8] != 0 ? 19 : 17) | (taken > kManyItems ? kMenuScrolls : 0);
    r[1] = r[6] + kListItems;
    r[2] = r[9];
    r[3] = kMenuWidth;
    SI_CALL(ScriptMsgMenuOpen);
    r[0] = kStateSuspended;
    return fen::Flow::Next;
}

// Opcode 169: a remark of the member the roster names.
fen::Flow MemberRemark(fen::Frame& f, u32* r) {
    FEN_DO(Op(f, r, 0));
    r[5] = r[0];
    if (r[5] == 2) {
        r[0] = kHostRemarkScript;
        r[1] = 0;
        SI_CALL_NTH(ScriptHostPostScript, 1);
        r[0] = kStateStopped;
        return fen::Flow::Next;
    }
    if (r[5] > 2) {
        r[0] = kStateSuspended;
        return fen::Flow::Next;
    }
    r[0] = kRosterQuery;
    SI_CALL(OverlayCallRosterCheck);
    r[6] = r[0];
    r[7] = r[5] == 0 ? 4 : 5; // the text variant
    r[0] = Speaker(r);
    SI_CALL_NTH(ScriptMsgSetRec16, 2);
    FEN_CYCLES(24);
    for (u32 i = 0; i < kParamsSize; i += 4) fen::St32(r, fen::Sp(r, kWText) + i, fen::Ld32(r, Params(r) + i));
    fen::St32(r, fen::Sp(r, kWText) + kParamsWordB, fen::Ld32(r, kRemarkWordPool));
    if (r[6] != 0xFFFFFFFF) {
        r[0] = r[6];
        SI_CALL(RosterIdScanA);
        if (r[0] != 0) {
            r[0] = Style(r) | 0x3008;
            r[1] = fen::Ld32(r, kRemarkTextPool);
            r[2] = Params(r);
            SI_CALL_NTH(ScriptMsgPrintId, 1);
            r[0] = kStateSuspended;
            return fen::Flow::Next;
        }
        r[0] = r[6];
        SI_CALL(RosterIdScanB);
        if (r[0] != 0) {
            if (r[5] == 0) {
                r[0] = kHostRemarkScript;
                r[1] = 0;
                SI_CALL_NTH(ScriptHostPostScript, 2);
                r[0] = kStateStopped;
                return fen::Flow::Next;
            }
            r[0] = 0;
            r[1] = 67;
            SI_CALL(GameVarGet);
            r[0] += kRemarkVarBase;
            r[1] = r[7];
            r[2] = 0;
            SI_CALL_NTH(TextIdPickVariant, 1);
            r[1] = r[0];
            r[0] = Style(r) | 0x3008;
            r[2] = fen::Sp(r, kWText);
            SI_CALL_NTH(ScriptMsgPrintId, 2);
            r[0] = kStateSuspended;
            return fen::Flow::Next;
        }
    }
    r[0] = kRosterQuery;
    SI_CALL_NTH(ScriptRosterSwitchArgs, 2);
    if (r[0] == 0) {
        r[1] = 0xFFFFFFFF;
        return Branch(f, r);
    }
    r[1] = r[7];
    r[2] = 0;
    SI_CALL_NTH(TextIdPickVariant, 2);
    r[1] = r[0];
    r[0] = Style(r) | 0x3008;
    r[2] = fen::Sp(r, kWText);
    SI_CALL_NTH(ScriptMsgPrintId, 3);
    r[0] = kStateSuspended;
    return fen::Flow::Next;
}
} // namespace

namespace ov11::interp {
fen::Flow TextOp(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    switch (r[11]) {
    case 161:
    case 162:
        // The record-start tail the default branch shares.
        r[2] = r[11] == 161 ? kModeFirst : kModeSecond;
        fen::St32(r, Params(r) + kParamsSpeakerMode, r[2]);
        r[0] = Speaker(r);
        r[1] = Params(r);
        SI_CALL(Rec16Init);
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 163:
        FEN_DO(Op(f, r, 0));
        fen::St32(r, Params(r) + kParamsSpeakerMode, r[0] | kModeMember);
        r[0] = Speaker(r);
        SI_CALL_NTH(Rec16Init, 2);
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 164:
        FEN_DO(Op(f, r, 0));
        r[5] = r[0];
        fen::St32(r, Params(r) + kParamsSpeakerMode, r[5] | kModeMember);
        return MemberSpeaker(f, r);
    case 165:
    case 166:
        FEN_DO(Op(f, r, 0));
        r[5] = r[0];
        fen::St32(r, Params(r) + kParamsSpeakerMode, r[11] == 165 ? kModeFirst : kModeSecond);
        return MemberSpeaker(f, r);
    case 167:
        FEN_DO(Op(f, r, 0));
        r[1] = r[0] & 0xFF;
        r[0] = Speaker(r);
        SI_CALL_NTH(Rec16SetEntry, 2);
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 153:
        FEN_DO(Op(f, r, 0));
        fen::St32(r, fen::Sp(r, kWP), r[0]);
        FEN_DO(Op(f, r, 1));
        fen::St32(r, fen::Sp(r, kWP) + 4, r[0]);
        r[0] = Speaker(r);
        r[1] = fen::Sp(r, kWP);
        SI_CALL(Rec16SetFromTable);
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 168:
        FEN_DO(Op(f, r, 0));
        r[5] = r[0];
        FEN_DO(Op(f, r, 1));
        fen::St32(r, Scene(r) + kSceneStyle, r[5]);
        fen::St32(r, Scene(r) + kSceneStyle2, r[0]);
        r[1] = r[0];
        r[0] = r[5];
        SI_CALL(ScriptMsgSetTextPair);
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 154: return ShowText(f, r, kSpeaker2Pool, 0x4);
    case 156: return ShowText(f, r, kSpeaker2Pool, 0x8);
    case 158: return ShowText(f, r, kSpeakerPool, 0x8);
    case 160: return ShowText(f, r, kSpeaker2Pool, 0x408);
    case 174: return ShowText(f, r, kSpeakerPool, 0x3008);
    case 152:
        FEN_DO(Item(f, r, 0));
        r[1] = Params(r);
        r[2] = fen::Ld32(r, Scene(r) + kSceneStyle);
        r[3] = fen::Ld32(r, Scene(r) + kSceneStyle2);
        SI_CALL(TaskMessageRequest);
        r[0] = kStateSuspended;
        return fen::Flow::Next;
    case 159:
        FEN_DO(Op(f, r, 0));
        r[5] = r[0];
        FEN_DO(Item(f, r, 1));
        r[1] = Params(r);
        r[2] = r[5];
        r[3] = fen::Ld32(r, Scene(r) + kSceneStyle);
        SI_CALL(TaskFadeMessageRequest);
        r[0] = kStateSuspended;
        return fen::Flow::Next;
    case 169: return MemberRemark(f, r);
    default: return ChoiceMenu(f, r); // 170, 171
    }
}
} // namespace ov11::interp
