// The text scene's per-frame step: the main menu, viewing the stored text
// behind its code, entering a new text twice, sending it over overlay 1's
// link with the partner's number and the code, the options window, the slot
// transfer, the commit and save, and the leave sequence. 0 while it runs, 2
// when it has finished, 3 when it finished after a failure.
#include "game/main/text/records.h"
#include "game/overlays/ov07/layout.h"

using namespace ov07;

namespace {
using text::kParamBlockSize;
constexpr u32 kRunning = 0, kFinished = 2, kFinishedFailed = 3;
constexpr u32 kLastPhase = 54;
constexpr u32 kItemUnavailable = 3;
constexpr u32 kMessageFlags = 28;
// Main-menu items; 2 or the prompt's 21 leave.
constexpr u32 kItemView = 17, kItemEnter = 18, kItemOptions = 19, kItemSlots = 20, kYes = 1, kNo = 2;
// Link status values.
constexpr u32 kLinkStartFailed = 1, kLinkConnected = 4, kLinkAborted = 5, kLinkEnded = 6, kLinkFailed = 8;
constexpr u32 kDialogConfirmed = 2, kDialogLeft = 1, kEntryAccepted = 3, kEntryAbandoned = 2;
constexpr u32 kDigitModeFourPlain = 4, kTextDialogMode = 8;
constexpr u32 kCodeEntryUnset = 232;
constexpr u32 kSaveOk = 0, kSaveEnds = 1, kSaveKind = 3;
constexpr u32 kStopText = 14144, kSavedText = 572, kConfirmPromptArg = 19;
constexpr u32 kPointerX = 224, kPointerY = 136;
constexpr u32 kOptionsWindowRows = 3;
// Remembered-cursor slots of overlay 1.
constexpr u32 kSlotLinkStart = 3, kSlotMenu = 6, kSlotConfirm = 7, kSlotCodeConfirm = 8, kSlotReplace = 9,
              kSlotPartner = 10, kSlotStop = 11, kSlotStopNumber = 12, kSlotNoCode = 13, kSlotKeep = 14,
              kSlotFourth = 15, kSlotOptions = 16;
// Literal words: text ids, menu data, the code entry's initial value.
constexpr u32 kCodeUnsetLoPool = 0x02340D68, kMenuTablePool = 0x02340D6C, kMenuArgAPool = 0x02340D70,
              kMenuArgBPool = 0x02340D74, kMenuItemsPool = 0x02340D78, kViewTextPool = 0x02340D7C,
              kNothingStoredPool = 0x02340D80, kReplaceMenuPool = 0x02340D84, kReplaceTextPool = 0x02340D88,
              kEnterFirstPool = 0x02340D8C, kYesNoMenuPool = 0x02340D90, kSlotTransferTextPool = 0x02340D94,
              kEnterAgainPool = 0x02340D98, kConfirmTablePool = 0x02340D9C, kConfirmTextPool = 0x02340DA0,
              kEntriesDifferPool = 0x02340DA4, kConfirmedPool = 0x02340DA8, kLinkFailurePool = 0x02340DAC,
              kPartnerMenuPool = 0x02340DB0, kPartnerTextPool = 0x02340DB4, kPartnerYesPool = 0x02340DB8,
              kNumberTakenPool = 0x02340DBC, kNumberRefusedPool = 0x02340DC0, kSentTextPool = 0x02340DC4,
              kSetCodePool = 0x02340DC8, kCodeConfirmPool = 0x02340DCC, kNoCodeTextPool = 0x023414C4,
              kCodeTakenPool = 0x023414C8, kNoCodeValuePool = 0x023414CC, kOptionsTemplatePool = 0x023414D0,
              kOptionsValuePool = 0x023414D4, kOptionsWordPool = 0x023414D8, kKeepOptionsPool = 0x023414DC,
              kFourthOptionPool = 0x023414E0, kOptionsKeptPool = 0x023414E4, kSlotSendingPool = 0x023414E8,
              kSlotSentPool = 0x023414EC, kSlotFailedPool = 0x023414F0, kSavingPool = 0x023414F4,
              kSaveFailedPool = 0x023414F8;
// Frame: three outgoing stack words, a TextParamBlock, a prompt block, a text buffer.
constexpr u32 kFrameParams = 0x10, kFramePrompt = kFrameParams + kParamBlockSize, kFramePromptBytes = 152,
              kFrameText = kFramePrompt + kFramePromptBytes, kFrame = 0x13C;
using text::kParamStrings, text::kParamValues;

// r5 holds the record for the whole call.
void SetPhase(u32* r, u32 phase) { fen::St32(r, r[5] + kTsPhase, phase); }
u32 TextK(u32* r) { return r[5] + kTsTextA + fen::Ld32(r, r[5] + kTsEditedText) * kTextBytes; }
bool Is(u32 v, u32 a, u32 b) { return v == a || v == b; }

// r0 = the cursor remembered in overlay 1's slot.
fen::Flow CursorOf(fen::Frame& f, u32* r, u32 slot, u32 nth) {
    r[0] = slot;
    FEN_CALL_OVERLAY_NTH(Ov1SavedIndexGetE, nth);
    return fen::Flow::Next;
}
// (r0 = prompt result): the prompt's cursor into overlay 1's slot.
fen::Flow Remember(fen::Frame& f, u32* r, u32 slot, u32 nthOv7ChoiceCursor, u32 nthOv1SavedIndexSetE) {
    FEN_CALL_NTH(Ov7ChoiceCursor, nthOv7ChoiceCursor);
    r[1] = r[0] & 0xFF;
    r[0] = slot;
    FEN_CALL_OVERLAY_NTH(Ov1SavedIndexSetE, nthOv1SavedIndexSetE);
    return fen::Flow::Next;
}
fen::Flow Message(fen::Frame& f, u32* r, u32 flags, u32 text, u32 nth) {
    r[0] = flags;
    r[1] = text;
    FEN_CALL_NTH(Ov7MessageOpen, nth);
    return fen::Flow::Next;
}
// Ov7ChoiceOpen (0, kind, a, b, initial cursor).
fen::Flow Choice(fen::Frame& f, u32* r, u32 kind, u32 a, u32 b, u32 cursor, u32 nth) {
    fen::OutArg(r, 0, cursor);
    r[0] = 0;
    r[1] = kind;
    r[2] = a;
    r[3] = b;
    FEN_CALL_NTH(Ov7ChoiceOpen, nth);
    return fen::Flow::Next;
}
fen::Flow ChoiceAtSlot(fen::Frame& f, u32* r, u32 kind, u32 a, u32 b, u32 slot, u32 nthOv1SavedIndexGetE,
                       u32 nthOv7ChoiceOpen) {
    FEN_DO(CursorOf(f, r, slot, nthOv1SavedIndexGetE));
    return Choice(f, r, kind, a, b, r[0], nthOv7ChoiceOpen);
}
// The text parameter block on the frame, cleared.
fen::Flow ParamsInit(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[fen::SP] + kFrameParams;
    FEN_CALL_NTH(ParamBlockInit, nth);
    return fen::Flow::Next;
}
// Text A on two lines as the message's text parameter.
fen::Flow ShowTextA(fen::Frame& f, u32* r, u32 text, u32 nthParamBlockInit, u32 nthOv7TextTwoLines,
                    u32 nthOv7MessageOpenWithParams) {
    FEN_DO(ParamsInit(f, r, nthParamBlockInit));
    r[0] = r[fen::SP] + kFrameText;
    r[1] = r[5] + kTsTextA;
    FEN_CALL_NTH(Ov7TextTwoLines, nthOv7TextTwoLines);
    fen::St32(r, r[fen::SP] + kFrameParams + kParamStrings, r[fen::SP] + kFrameText);
    r[0] = kMessageFlags;
    r[1] = text;
    r[2] = r[fen::SP] + kFrameParams;
    FEN_CALL_NTH(Ov7MessageOpenWithParams, nthOv7MessageOpenWithParams);
    return fen::Flow::Next;
}
// The yes/no prompt over the parameter block already on the frame, its
// first item from the confirmation table at the slot's cursor.
fen::Flow ConfirmPrompt(fen::Frame& f, u32* r, u32 kind, u32 slot, u32 text, u32 nthMemZero8,
                        u32 nthOv1SavedIndexGetE, u32 nthOv7ChoiceOpenEx) {
    r[0] = r[fen::SP] + kFramePrompt;
    r[1] = kFramePromptBytes;
    FEN_CALL_NTH(MemZero8, nthMemZero8);
    FEN_DO(CursorOf(f, r, slot, nthOv1SavedIndexGetE));
    r[1] = fen::Ld32(r, kConfirmTablePool);
    fen::St32(r, r[fen::SP] + kFramePrompt, fen::Ld32(r, r[1] + fen::Lsl(r[0], 3)));
    fen::OutArg(r, 0, fen::Ld32(r, kYesNoMenuPool));
    fen::OutArg(r, 1, text);
    fen::OutArg(r, 2, r[fen::SP] + kFrameParams);
    r[0] = 0;
    r[1] = kind;
    r[2] = kConfirmPromptArg;
    r[3] = r[fen::SP] + kFramePrompt;
    FEN_CALL_NTH(Ov7ChoiceOpenEx, nthOv7ChoiceOpenEx);
    return fen::Flow::Next;
}
fen::Flow LinkStatus(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_OVERLAY_NTH(Ov1LinkStatus, nth);
    return fen::Flow::Next;
}
// The per-frame link service of the prompt phases: r7 = the link status.
fen::Flow LinkService(fen::Frame& f, u32* r, u32 nthOv1LinkIdle, u32 nthOv1LinkStatus) {
    FEN_CALL_OVERLAY_NTH(Ov1LinkIdle, nthOv1LinkIdle);
    FEN_DO(LinkStatus(f, r, nthOv1LinkStatus));
    r[7] = r[0];
    return fen::Flow::Next;
}
fen::Flow EndLink(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_OVERLAY_NTH(Ov1LinkEnd, nth);
    return fen::Flow::Next;
}
// Overlay 0 forgets the stored text, and with it the number entered.
fen::Flow ClearStored(fen::Frame& f, u32* r, u32 nthKOvl0TextChanging, u32 nthKOvl0StoredText, u32 nthMemZero8) {
    FEN_CALL_AT_NTH(kOvl0TextChanging, nthKOvl0TextChanging);
    fen::St32(r, r[5] + kTsNumberLo, 0);
    fen::St32(r, r[5] + kTsNumberHi, 0);
    FEN_CALL_AT_NTH(kOvl0StoredText, nthKOvl0StoredText);
    r[1] = kTextBytes;
    FEN_CALL_NTH(MemZero8, nthMemZero8);
    return fen::Flow::Next;
}
fen::Flow Failure(fen::Frame& f, u32* r, u32 nth) {
    FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kLinkFailurePool), nth));
    SetPhase(r, 17);
    return fen::Flow::Next;
}
fen::Flow EndClearFail(fen::Frame& f, u32* r, u32 nthOv1LinkEnd, u32 nthKOvl0TextChanging, u32 nthKOvl0StoredText,
                       u32 nthMemZero8, u32 nthOv7MessageOpen) {
    FEN_DO(EndLink(f, r, nthOv1LinkEnd));
    FEN_DO(ClearStored(f, r, nthKOvl0TextChanging, nthKOvl0StoredText, nthMemZero8));
    return Failure(f, r, nthOv7MessageOpen);
}
// The partner dropped the link (status 5) while this phase waited.
enum class Open { Message, Prompt, Dialog, Panel };
fen::Flow Abort(fen::Frame& f, u32* r, Open open, u32 nthOv1QueryEnd, u32 nthOv7PanelClose, u32 nthKOvl0TextChanging,
                u32 nthKOvl0StoredText, u32 nthMemZero8, u32 nthChoicePromptClose, u32 nthForwardPromptA,
                u32 nthKOv1LinkAbort) {
    if (open == Open::Dialog) FEN_CALL_OVERLAY_NTH(Ov1QueryEnd, nthOv1QueryEnd);
    if (open == Open::Panel) FEN_CALL_NTH(Ov7PanelClose, nthOv7PanelClose);
    FEN_DO(ClearStored(f, r, nthKOvl0TextChanging, nthKOvl0StoredText, nthMemZero8));
    if (open == Open::Prompt) FEN_CALL_NTH(ChoicePromptClose, nthChoicePromptClose);
    FEN_CALL_NTH(ForwardPromptA, nthForwardPromptA);
    FEN_CALL_AT_NTH(kOv1LinkAbort, nthKOv1LinkAbort);
    SetPhase(r, 16);
    return fen::Flow::Next;
}
// Overlay 1 prepares a block in the link buffer and sends it; r6 = what the preparation returned.
fen::Flow SendBlock(fen::Frame& f, u32* r, u32 nthRandomBitPick, u32 nthOv1MsgBuildA, u32 nthOv1LinkSend) {
    FEN_CALL_NTH(RandomBitPick, nthRandomBitPick);
    r[2] = r[0];
    r[0] = fen::Ld32(r, r[5] + kTsLinkBuffer);
    r[1] = 1;
    FEN_CALL_OVERLAY_NTH(Ov1MsgBuildA, nthOv1MsgBuildA);
    r[6] = r[0];
    r[0] = 0;
    r[1] = fen::Ld32(r, r[5] + kTsLinkBuffer);
    FEN_CALL_OVERLAY_NTH(Ov1LinkSend, nthOv1LinkSend);
    return fen::Flow::Next;
}
// r0 = the partner's answer to the block.
fen::Flow PartnerAnswer(fen::Frame& f, u32* r, u32 nthOv1LinkRecvBuffer, u32 nthKOv1AnswerCheck) {
    r[0] = 0;
    FEN_CALL_OVERLAY_NTH(Ov1LinkRecvBuffer, nthOv1LinkRecvBuffer);
    FEN_CALL_AT_NTH(kOv1AnswerCheck, nthKOv1AnswerCheck);
    return fen::Flow::Next;
}
fen::Flow StopLink(fen::Frame& f, u32* r, u32 done, u32 nthKOvl0TextChanging, u32 nthKOvl0StoredText, u32 nthMemZero8,
                   u32 nthOv1SharedLinkUpdate) {
    fen::St8(r, r[5] + kTsTransferDone, done);
    if (done == 0) FEN_DO(ClearStored(f, r, nthKOvl0TextChanging, nthKOvl0StoredText, nthMemZero8));
    r[0] = 1;
    r[1] = 0;
    FEN_CALL_OVERLAY_NTH(Ov1SharedLinkUpdate, nthOv1SharedLinkUpdate);
    SetPhase(r, 29);
    return fen::Flow::Next;
}
// Phase 53 when the link and the network layer still have to be closed, else the menu.
fen::Flow LeaveOrMenu(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_OVERLAY_NTH(Ovl0LinkActive, nth);
    SetPhase(r, r[0] != 0 ? 53 : 0);
    return fen::Flow::Next;
}
// r0 = overlay 0's option byte k (0..3).
fen::Flow OptionGet(fen::Frame& f, u32* r, u32 k, u32 nthKOvl0OptionGet0, u32 nthKOvl0OptionGet1,
                    u32 nthKOvl0OptionGet2, u32 nthKOvl0OptionGet3) {
    switch (k) {
    case 0: FEN_CALL_AT_NTH(kOvl0OptionGet[0], nthKOvl0OptionGet0); break;
    case 1: FEN_CALL_AT_NTH(kOvl0OptionGet[1], nthKOvl0OptionGet1); break;
    case 2: FEN_CALL_AT_NTH(kOvl0OptionGet[2], nthKOvl0OptionGet2); break;
    default: FEN_CALL_AT_NTH(kOvl0OptionGet[3], nthKOvl0OptionGet3); break;
    }
    return fen::Flow::Next;
}
// (r0 = byte): overlay 0's option byte k (0..3) := r0.
fen::Flow OptionSet(fen::Frame& f, u32* r, u32 k) {
    switch (k) {
    case 0: FEN_CALL_AT_NTH(kOvl0OptionSet[0], 1); break;
    case 1: FEN_CALL_AT_NTH(kOvl0OptionSet[1], 1); break;
    case 2: FEN_CALL_AT_NTH(kOvl0OptionSet[2], 1); break;
    default: FEN_CALL_AT_NTH(kOvl0OptionSet[3], 1); break;
    }
    return fen::Flow::Next;
}
// r0 = 1 once the message is over.
fen::Flow MessageOver(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(Ov7MessageStep, nth);
    r[0] = r[0] == kPromptLeft;
    return fen::Flow::Next;
}
// The text overlay 0 keeps, copied into text A up to its terminator or 54 bytes.
fen::Flow LoadStoredText(fen::Frame& f, u32* r) {
    r[0] = r[5] + kTsTextA;
    r[1] = kTextBytes;
    FEN_CALL(MemZero8);
    FEN_CALL_AT_NTH(kOvl0StoredText, 1);
    u32 k = 0;
    for (; k < kTextBytes; k++) {
        FEN_CYCLES(6);
        const u32 c = fen::Ld8(r, r[0] + k);
        if (c == 0) break;
        fen::St8(r, r[5] + kTsTextA + k, c);
    }
    if (k < kTextBytes) fen::St8(r, r[5] + kTsTextA + k, 0);
    return fen::Flow::Next;
}

fen::Flow MenuPhases(fen::Frame& f, u32* r, u32 phase, u32& result, bool& again, u32 nthMemZero8,
                     u32 nthKOvl0OptionGet0, u32 nthKOvl0OptionGet1, u32 nthKOvl0OptionGet2, u32 nthKOvl0OptionGet3,
                     u32 nthOv1SavedIndexGetE, u32 nthOv7ChoiceOpenEx, u32 nthOv7ChoiceCursor,
                     u32 nthOv1SavedIndexSetE, u32 nthOv7MessageOpen, u32 nthParamBlockInit, u32 nthOv7TextTwoLines,
                     u32 nthOv7MessageOpenWithParams, u32 nthOv7ChoiceOpen, u32 nthOv7MessageStep) {
    switch (phase) {
    case 0: {
        FEN_CYCLES(4);
        fen::St32(r, r[5] + kTsCodeLo, fen::Ld32(r, kCodeUnsetLoPool));
        fen::St32(r, r[5] + kTsCodeHi, kCodeEntryUnset);
        FEN_DO(LoadStoredText(f, r));
        r[0] = r[5] + kTsTextB;
        r[1] = kTextBytes;
        FEN_CALL_NTH(MemZero8, nthMemZero8 + 1);
        for (u32 k = 0; k < 4; k++) {
            FEN_DO(
                OptionGet(f, r, k, nthKOvl0OptionGet0, nthKOvl0OptionGet1, nthKOvl0OptionGet2, nthKOvl0OptionGet3));
            fen::St8(r, r[5] + kTsOptions + k, r[0]);
        }
        for (u32 k = 0; k < kTsMenuItemFlagCount; k++) fen::St8(r, r[5] + kTsMenuItemFlags + k, 0);
        FEN_CALL_AT_NTH(kOvl0TextStored, 1);
        if (r[0] == 0) {
            // View, enter again and the slot transfer need a stored text.
            fen::St8(r, r[5] + kTsMenuItemFlags + 0, kItemUnavailable);
            fen::St8(r, r[5] + kTsMenuItemFlags + 2, kItemUnavailable);
            fen::St8(r, r[5] + kTsMenuItemFlags + 3, kItemUnavailable);
        }
        FEN_DO(CursorOf(f, r, kSlotMenu, nthOv1SavedIndexGetE));
        r[1] = fen::Ld32(r, kMenuTablePool);
        fen::St32(r, r[5] + kTsMenuPrompt, fen::Ld32(r, r[1] + fen::Lsl(r[0], 3)));
        fen::OutArg(r, 0, fen::Ld32(r, kMenuArgAPool));
        fen::OutArg(r, 1, fen::Ld32(r, kMenuArgBPool));
        fen::OutArg(r, 2, 0);
        r[0] = 0;
        r[1] = 0;
        r[2] = fen::Ld32(r, kMenuItemsPool);
        r[3] = r[5] + kTsMenuPrompt;
        FEN_CALL_NTH(Ov7ChoiceOpenEx, nthOv7ChoiceOpenEx);
        SetPhase(r, 1);
        break;
    }
    case 1:
        FEN_CYCLES(4);
        FEN_CALL(Ov7ChoiceStep);
        r[6] = r[0];
        FEN_DO(Remember(f, r, kSlotMenu, nthOv7ChoiceCursor, nthOv1SavedIndexSetE));
        if (r[6] == kItemView) {
            FEN_CALL_AT_NTH(kOvl0TextStored, 1);
            if (r[0] == 0) {
                FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kNothingStoredPool), nthOv7MessageOpen));
                SetPhase(r, 5);
            } else {
                FEN_CALL_AT_NTH(kOvl0TextGuarded, 1);
                if (r[0] == 0) {
                    FEN_DO(ShowTextA(f, r, fen::Ld32(r, kViewTextPool), nthParamBlockInit, nthOv7TextTwoLines,
                                     nthOv7MessageOpenWithParams));
                    SetPhase(r, 3);
                } else {
                    r[0] = 1;
                    FEN_CALL(Ov7CodeEntryReset);
                    SetPhase(r, 2);
                }
            }
        } else if (r[6] == kItemEnter) {
            fen::St32(r, r[5] + kTsEditedText, 0);
            r[0] = r[5] + kTsTextA;
            r[1] = kTextBytes;
            FEN_CALL_NTH(MemZero8, nthMemZero8 + 2);
            FEN_CALL_AT_NTH(kOvl0TextStored, 1);
            if (r[0] == 0) {
                FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kEnterFirstPool), nthOv7MessageOpen + 1));
                SetPhase(r, 8);
            } else {
                FEN_DO(ChoiceAtSlot(f, r, 0, fen::Ld32(r, kReplaceMenuPool), fen::Ld32(r, kReplaceTextPool),
                                    kSlotReplace, nthOv1SavedIndexGetE + 1, nthOv7ChoiceOpen));
                SetPhase(r, 6);
            }
        } else if (r[6] == kItemOptions) {
            FEN_CALL(ForwardPromptA);
            SetPhase(r, 38);
        } else if (r[6] == kItemSlots) {
            FEN_DO(Choice(f, r, 0, fen::Ld32(r, kYesNoMenuPool), fen::Ld32(r, kSlotTransferTextPool), 1,
                          nthOv7ChoiceOpen + 1));
            SetPhase(r, 43);
        } else if (Is(r[6], kNo, kPromptLeft)) {
            result = kFinished;
        }
        break;
    case 2:
        FEN_CYCLES(4);
        FEN_CALL(Ov7CodeEntryStep);
        if (r[0] == 1) {
            FEN_DO(ShowTextA(f, r, fen::Ld32(r, kViewTextPool), nthParamBlockInit + 1, nthOv7TextTwoLines + 1,
                             nthOv7MessageOpenWithParams + 1));
            SetPhase(r, 3);
        } else if (r[0] == 2) {
            SetPhase(r, 0);
        }
        break;
    case 3:
        FEN_CYCLES(4);
        r[0] = 0;
        FEN_CALL(Ov7PanelOpen);
        SetPhase(r, 4);
        again = true;
        break;
    case 4:
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep));
        if (r[0] != 0) {
            FEN_CALL(Ov7PanelClose);
            SetPhase(r, 0);
        }
        break;
    case 5:
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 1));
        if (r[0] != 0) SetPhase(r, 0);
        break;
    case 6:
        FEN_CYCLES(4);
        FEN_CALL(Ov7ChoiceStep);
        r[6] = r[0];
        FEN_DO(Remember(f, r, kSlotReplace, nthOv7ChoiceCursor + 1, nthOv1SavedIndexSetE + 1));
        if (r[6] == kYes) {
            FEN_CALL_AT_NTH(kOvl0TextGuarded, 1);
            if (r[0] != 0) {
                r[0] = 1;
                FEN_CALL(Ov7CodeEntryReset);
                SetPhase(r, 7);
            } else {
                FEN_CALL(ForwardPromptA);
                SetPhase(r, 9);
            }
        } else if (Is(r[6], kNo, kPromptLeft)) {
            SetPhase(r, 0);
        }
        break;
    case 7:
        FEN_CYCLES(4);
        FEN_CALL(Ov7CodeEntryStep);
        if (r[0] == 1) {
            FEN_CALL(ForwardPromptA);
            SetPhase(r, 9);
        } else if (r[0] == 2) {
            SetPhase(r, 0);
        }
        break;
    case 8:
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 2));
        if (r[0] != 0) {
            FEN_CALL(ForwardPromptA);
            SetPhase(r, 9);
        }
        break;
    case 9:
        FEN_CYCLES(4);
        r[0] = kTextDialogMode;
        r[1] = TextK(r);
        r[2] = 0;
        FEN_CALL(DlgA488Open);
        SetPhase(r, 10);
        break;
    case 10:
        FEN_CYCLES(4);
        FEN_CALL(DlgA488Update);
        if (r[0] == kEntryAccepted) {
            FEN_CALL(DlgA488Result);
            r[1] = r[0];
            r[0] = TextK(r);
            r[2] = kTextBytes;
            FEN_CALL(MemCopy8);
            SetPhase(r, 11);
        } else if (r[0] == kEntryAbandoned) {
            fen::St8(r, TextK(r), 0);
            SetPhase(r, 11);
        }
        break;
    case 11: {
        FEN_CYCLES(4);
        FEN_CALL(DlgA488Close);
        if (r[0] != 1) break;
        const u32 k = fen::Ld32(r, r[5] + kTsEditedText);
        if (fen::Ld8(r, TextK(r)) == 0) {
            SetPhase(r, 0);
        } else if (k == 0) {
            FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kEnterAgainPool), nthOv7MessageOpen + 2));
            SetPhase(r, 8);
            fen::St32(r, r[5] + kTsEditedText, 1);
        } else if (k == 1) {
            bool same = true;
            for (u32 j = 0; j < kTextBytes; j++) {
                FEN_CYCLES(7);
                const u32 a = fen::Ld8(r, r[5] + kTsTextA + j), b = fen::Ld8(r, r[5] + kTsTextB + j);
                if (a != b) {
                    same = false;
                    break;
                }
                if (a == 0) break;
            }
            if (!same) {
                r[0] = r[5] + kTsTextB;
                r[1] = kTextBytes;
                FEN_CALL_NTH(MemZero8, nthMemZero8 + 3);
                fen::St32(r, r[5] + kTsEditedText, 0);
                FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kEntriesDifferPool), nthOv7MessageOpen + 3));
                SetPhase(r, 8);
            } else {
                FEN_DO(ParamsInit(f, r, nthParamBlockInit + 2));
                r[0] = r[fen::SP] + kFrameText;
                r[1] = r[5] + kTsTextA;
                FEN_CALL_NTH(Ov7TextTwoLines, nthOv7TextTwoLines + 2);
                fen::St32(r, r[fen::SP] + kFrameParams + kParamStrings, r[fen::SP] + kFrameText);
                FEN_DO(ConfirmPrompt(f, r, 8, kSlotConfirm, fen::Ld32(r, kConfirmTextPool), nthMemZero8 + 4,
                                     nthOv1SavedIndexGetE + 2, nthOv7ChoiceOpenEx + 1));
                SetPhase(r, 12);
                r[0] = 0;
                FEN_CALL(Ov7PanelOpen);
            }
        }
        break;
    }
    case 12:
        FEN_CYCLES(4);
        FEN_CALL(Ov7ChoiceStep);
        r[6] = r[0];
        FEN_DO(Remember(f, r, kSlotConfirm, nthOv7ChoiceCursor + 2, nthOv1SavedIndexSetE + 2));
        if (r[6] == kYes) {
            FEN_CALL(Ov7PanelClose);
            FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kConfirmedPool), nthOv7MessageOpen + 4));
            SetPhase(r, 13);
        } else if (Is(r[6], kNo, kPromptLeft)) {
            FEN_CALL(Ov7PanelClose);
            r[0] = r[5] + kTsTextB;
            r[1] = kTextBytes;
            FEN_CALL_NTH(MemZero8, nthMemZero8 + 5);
            fen::St32(r, r[5] + kTsEditedText, 0);
            FEN_CALL(ForwardPromptA);
            SetPhase(r, 9);
        }
        break;
    case 13:
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 3));
        if (r[0] != 0) SetPhase(r, 14);
        break;
    default: break;
    }
    return fen::Flow::Next;
}

fen::Flow SendPhases(fen::Frame& f, u32* r, u32 phase, bool& again, u32 nthOv1LinkStatus, u32 nthKOvl0TextChanging,
                     u32 nthKOvl0StoredText, u32 nthRandomBitPick, u32 nthOv1MsgBuildA, u32 nthOv1LinkSend,
                     u32 nthOv1LinkEnd, u32 nthOv7MessageOpen, u32 nthOv7MessageStep, u32 nthOvl0LinkActive,
                     u32 nthOv1LinkRecvBuffer, u32 nthKOv1AnswerCheck, u32 nthOv1SavedIndexGetE, u32 nthOv7ChoiceOpen,
                     u32 nthMemZero8, u32 nthOv1SharedLinkUpdate, u32 nthOv1LinkIdle, u32 nthOv7ChoiceCursor,
                     u32 nthOv1SavedIndexSetE, u32 nthOv1QueryEnd, u32 nthOv7PanelClose, u32 nthChoicePromptClose,
                     u32 nthForwardPromptA, u32 nthKOv1LinkAbort, u32 nthParamBlockInit, u32 nthOv7TextTwoLines,
                     u32 nthOv7MessageOpenWithParams, u32 nthOv7ChoiceOpenEx) {
    switch (phase) {
    case 14:
        FEN_CYCLES(4);
        FEN_CALL_OVERLAY(Ov1LinkBegin);
        SetPhase(r, 15);
        break;
    case 15:
        FEN_CYCLES(4);
        FEN_CALL(LidMuteUpdate);
        FEN_DO(LinkStatus(f, r, nthOv1LinkStatus));
        if (r[0] == kLinkConnected) {
            // The new text becomes the stored text.
            FEN_CALL_AT_NTH(kOvl0TextChanging, nthKOvl0TextChanging);
            fen::St32(r, r[5] + kTsNumberLo, 0);
            fen::St32(r, r[5] + kTsNumberHi, 0);
            FEN_CALL_AT_NTH(kOvl0StoredText, nthKOvl0StoredText);
            r[1] = r[5] + kTsTextA;
            r[2] = kTextBytes;
            FEN_CALL(Ov7TextCopyBounded);
            FEN_DO(SendBlock(f, r, nthRandomBitPick, nthOv1MsgBuildA, nthOv1LinkSend));
            fen::St16(r, r[5] + kTsSendValue, r[6]);
            SetPhase(r, 18);
        } else if (Is(r[0], kLinkStartFailed, kLinkFailed)) {
            FEN_DO(EndLink(f, r, nthOv1LinkEnd));
            FEN_DO(Failure(f, r, nthOv7MessageOpen));
        }
        break;
    case 16:
        FEN_CYCLES(4);
        FEN_DO(LinkStatus(f, r, nthOv1LinkStatus + 1));
        if (r[0] != 0) {
            FEN_DO(EndLink(f, r, nthOv1LinkEnd + 1));
            FEN_DO(Failure(f, r, nthOv7MessageOpen + 1));
        }
        break;
    case 17:
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep));
        if (r[0] != 0) FEN_DO(LeaveOrMenu(f, r, nthOvl0LinkActive));
        break;
    case 18:
        FEN_CYCLES(4);
        FEN_DO(LinkStatus(f, r, nthOv1LinkStatus + 2));
        if (r[0] == kLinkConnected) {
            FEN_DO(PartnerAnswer(f, r, nthOv1LinkRecvBuffer, nthKOv1AnswerCheck));
            if (r[0] == 1) {
                FEN_DO(ChoiceAtSlot(f, r, 8, fen::Ld32(r, kPartnerMenuPool), fen::Ld32(r, kPartnerTextPool),
                                    kSlotPartner, nthOv1SavedIndexGetE, nthOv7ChoiceOpen));
                SetPhase(r, 19);
            } else {
                FEN_DO(ClearStored(f, r, nthKOvl0TextChanging + 1, nthKOvl0StoredText + 1, nthMemZero8));
                r[0] = 1;
                r[1] = 0;
                FEN_CALL_OVERLAY_NTH(Ov1SharedLinkUpdate, nthOv1SharedLinkUpdate);
                SetPhase(r, 16);
            }
        } else if (Is(r[0], kLinkEnded, kLinkFailed)) {
            FEN_DO(EndClearFail(f, r, nthOv1LinkEnd + 2, nthKOvl0TextChanging + 2, nthKOvl0StoredText + 2,
                                nthMemZero8 + 1, nthOv7MessageOpen + 2));
        }
        break;
    case 19:
        FEN_CYCLES(4);
        FEN_DO(LinkService(f, r, nthOv1LinkIdle, nthOv1LinkStatus + 3));
        FEN_CALL(Ov7ChoiceStep);
        r[6] = r[0];
        FEN_DO(Remember(f, r, kSlotPartner, nthOv7ChoiceCursor, nthOv1SavedIndexSetE));
        if (r[7] == kLinkAborted) {
            FEN_DO(Abort(f, r, Open::Prompt, nthOv1QueryEnd, nthOv7PanelClose, nthKOvl0TextChanging + 3,
                         nthKOvl0StoredText + 3, nthMemZero8 + 2, nthChoicePromptClose, nthForwardPromptA,
                         nthKOv1LinkAbort));
        } else if (r[6] == kYes) {
            FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kPartnerYesPool), nthOv7MessageOpen + 3));
            SetPhase(r, 21);
        } else if (Is(r[6], kNo, kPromptLeft)) {
            FEN_DO(ChoiceAtSlot(f, r, 0, fen::Ld32(r, kYesNoMenuPool), kStopText, kSlotStop, nthOv1SavedIndexGetE + 1,
                                nthOv7ChoiceOpen + 1));
            SetPhase(r, 20);
        }
        break;
    case 20:
        FEN_CYCLES(4);
        FEN_DO(LinkService(f, r, nthOv1LinkIdle + 1, nthOv1LinkStatus + 4));
        FEN_CALL(Ov7ChoiceStep);
        r[6] = r[0];
        FEN_DO(Remember(f, r, kSlotStop, nthOv7ChoiceCursor + 1, nthOv1SavedIndexSetE + 1));
        if (r[7] == kLinkAborted) {
            FEN_DO(Abort(f, r, Open::Prompt, nthOv1QueryEnd + 1, nthOv7PanelClose + 1, nthKOvl0TextChanging + 4,
                         nthKOvl0StoredText + 4, nthMemZero8 + 3, nthChoicePromptClose + 1, nthForwardPromptA + 1,
                         nthKOv1LinkAbort + 1));
        } else if (r[6] == kYes) {
            FEN_DO(StopLink(f, r, 0, nthKOvl0TextChanging + 5, nthKOvl0StoredText + 5, nthMemZero8 + 4,
                            nthOv1SharedLinkUpdate + 1));
        } else if (Is(r[6], kNo, kPromptLeft)) {
            FEN_DO(ChoiceAtSlot(f, r, 8, fen::Ld32(r, kPartnerMenuPool), fen::Ld32(r, kPartnerTextPool), kSlotPartner,
                                nthOv1SavedIndexGetE + 2, nthOv7ChoiceOpen + 2));
            SetPhase(r, 19);
        }
        break;
    case 21:
    case 27:
        FEN_CYCLES(4);
        FEN_DO(LinkService(f, r, nthOv1LinkIdle + 2, nthOv1LinkStatus + 5));
        if (r[7] == kLinkAborted) {
            FEN_DO(Abort(f, r, Open::Message, nthOv1QueryEnd + 2, nthOv7PanelClose + 2, nthKOvl0TextChanging + 6,
                         nthKOvl0StoredText + 6, nthMemZero8 + 5, nthChoicePromptClose + 2, nthForwardPromptA + 2,
                         nthKOv1LinkAbort + 2));
            break;
        }
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 1));
        if (r[0] != 0) {
            FEN_CALL_NTH(ForwardPromptA, nthForwardPromptA + 3);
            SetPhase(r, 22);
        }
        break;
    case 22:
        FEN_CYCLES(4);
        r[0] = kDigitModeFourPlain;
        r[1] = fen::Ld32(r, r[5] + kTsNumberLo);
        r[2] = fen::Ld32(r, r[5] + kTsNumberHi);
        r[3] = static_cast<u32>(fen::LdS16(r, r[5] + kTsSendValue));
        FEN_CALL_AT_NTH(kOv1DigitEntryOpen4, 1);
        SetPhase(r, 23);
        again = true;
        break;
    case 23:
        FEN_CYCLES(4);
        FEN_DO(LinkService(f, r, nthOv1LinkIdle + 3, nthOv1LinkStatus + 6));
        FEN_CALL_OVERLAY(Ov1QueryPoll);
        if (r[7] == kLinkAborted) {
            FEN_DO(Abort(f, r, Open::Dialog, nthOv1QueryEnd + 3, nthOv7PanelClose + 3, nthKOvl0TextChanging + 7,
                         nthKOvl0StoredText + 7, nthMemZero8 + 6, nthChoicePromptClose + 3, nthForwardPromptA + 4,
                         nthKOv1LinkAbort + 3));
        } else if (r[0] == kDialogConfirmed) {
            FEN_CALL_OVERLAY(Ov1QueryResult);
            fen::St32(r, r[5] + kTsNumberLo, r[0]);
            fen::St32(r, r[5] + kTsNumberHi, r[1]);
            FEN_CALL_OVERLAY_NTH(Ov1QueryEnd, nthOv1QueryEnd + 4);
            FEN_DO(Message(f, r, 0, fen::Ld32(r, kNumberTakenPool), nthOv7MessageOpen + 4));
            SetPhase(r, 25);
        } else if (r[0] == kDialogLeft) {
            FEN_CALL_OVERLAY_NTH(Ov1QueryEnd, nthOv1QueryEnd + 5);
            FEN_DO(ChoiceAtSlot(f, r, 0, fen::Ld32(r, kYesNoMenuPool), kStopText, kSlotStopNumber,
                                nthOv1SavedIndexGetE + 3, nthOv7ChoiceOpen + 3));
            SetPhase(r, 24);
        }
        break;
    case 24:
        FEN_CYCLES(4);
        FEN_DO(LinkService(f, r, nthOv1LinkIdle + 4, nthOv1LinkStatus + 7));
        FEN_CALL(Ov7ChoiceStep);
        r[6] = r[0];
        FEN_DO(Remember(f, r, kSlotStopNumber, nthOv7ChoiceCursor + 2, nthOv1SavedIndexSetE + 2));
        if (r[7] == kLinkAborted) {
            FEN_DO(Abort(f, r, Open::Prompt, nthOv1QueryEnd + 6, nthOv7PanelClose + 4, nthKOvl0TextChanging + 8,
                         nthKOvl0StoredText + 8, nthMemZero8 + 7, nthChoicePromptClose + 4, nthForwardPromptA + 5,
                         nthKOv1LinkAbort + 4));
        } else if (r[6] == kYes) {
            FEN_DO(StopLink(f, r, 0, nthKOvl0TextChanging + 9, nthKOvl0StoredText + 9, nthMemZero8 + 8,
                            nthOv1SharedLinkUpdate + 2));
        } else if (Is(r[6], kNo, kPromptLeft)) {
            FEN_CALL_NTH(ForwardPromptA, nthForwardPromptA + 6);
            SetPhase(r, 22);
        }
        break;
    case 25:
        FEN_CYCLES(4);
        FEN_DO(LinkService(f, r, nthOv1LinkIdle + 5, nthOv1LinkStatus + 8));
        if (r[7] == kLinkAborted) {
            FEN_DO(Abort(f, r, Open::Message, nthOv1QueryEnd + 7, nthOv7PanelClose + 5, nthKOvl0TextChanging + 10,
                         nthKOvl0StoredText + 10, nthMemZero8 + 9, nthChoicePromptClose + 5, nthForwardPromptA + 7,
                         nthKOv1LinkAbort + 5));
            break;
        }
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 2));
        if (r[0] != 0) {
            r[0] = fen::Ld16(r, r[5] + kTsNumberLo);
            FEN_CALL_AT_NTH(kOvl0NumberSet, 1);
            FEN_DO(SendBlock(f, r, nthRandomBitPick + 1, nthOv1MsgBuildA + 1, nthOv1LinkSend + 1));
            SetPhase(r, 26);
        }
        break;
    case 26:
        FEN_CYCLES(4);
        FEN_DO(LinkStatus(f, r, nthOv1LinkStatus + 9));
        if (r[0] == kLinkConnected) {
            FEN_DO(PartnerAnswer(f, r, nthOv1LinkRecvBuffer + 1, nthKOv1AnswerCheck + 1));
            if (r[0] == 0) {
                SetPhase(r, 28);
            } else {
                FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kNumberRefusedPool), nthOv7MessageOpen + 5));
                SetPhase(r, 27);
            }
        } else if (Is(r[0], kLinkEnded, kLinkFailed)) {
            FEN_DO(EndClearFail(f, r, nthOv1LinkEnd + 3, nthKOvl0TextChanging + 11, nthKOvl0StoredText + 11,
                                nthMemZero8 + 10, nthOv7MessageOpen + 6));
        }
        break;
    case 28:
        FEN_CYCLES(4);
        FEN_DO(LinkService(f, r, nthOv1LinkIdle + 6, nthOv1LinkStatus + 10));
        if (r[7] == kLinkAborted)
            FEN_DO(Abort(f, r, Open::Panel, nthOv1QueryEnd + 8, nthOv7PanelClose + 6, nthKOvl0TextChanging + 12,
                         nthKOvl0StoredText + 12, nthMemZero8 + 11, nthChoicePromptClose + 6, nthForwardPromptA + 8,
                         nthKOv1LinkAbort + 6));
        else
            FEN_DO(StopLink(f, r, 1, nthKOvl0TextChanging + 13, nthKOvl0StoredText + 13, nthMemZero8 + 12,
                            nthOv1SharedLinkUpdate + 3));
        break;
    case 29:
        FEN_CYCLES(4);
        FEN_DO(LinkStatus(f, r, nthOv1LinkStatus + 11));
        if (r[0] == kLinkEnded) {
            FEN_DO(EndLink(f, r, nthOv1LinkEnd + 4));
            if (fen::Ld8(r, r[5] + kTsTransferDone) != 0)
                SetPhase(r, 30);
            else
                FEN_DO(LeaveOrMenu(f, r, nthOvl0LinkActive + 1));
        } else if (r[0] == kLinkFailed) {
            FEN_DO(EndClearFail(f, r, nthOv1LinkEnd + 5, nthKOvl0TextChanging + 14, nthKOvl0StoredText + 14,
                                nthMemZero8 + 13, nthOv7MessageOpen + 7));
        }
        break;
    case 30:
        FEN_CYCLES(4);
        FEN_DO(ShowTextA(f, r, fen::Ld32(r, kSentTextPool), nthParamBlockInit, nthOv7TextTwoLines,
                         nthOv7MessageOpenWithParams));
        SetPhase(r, 31);
        r[0] = 1;
        FEN_CALL(Ov7PanelOpen);
        again = true;
        break;
    case 31:
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 3));
        if (r[0] != 0) {
            FEN_CALL_NTH(Ov7PanelClose, nthOv7PanelClose + 7);
            FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kSetCodePool), nthOv7MessageOpen + 8));
            SetPhase(r, 32);
        }
        break;
    case 32:
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 4));
        if (r[0] != 0) {
            fen::St32(r, r[5] + kTsCodeLo, fen::Ld32(r, kCodeUnsetLoPool));
            fen::St32(r, r[5] + kTsCodeHi, kCodeEntryUnset);
            SetPhase(r, 33);
        }
        break;
    case 33:
        FEN_CYCLES(4);
        r[0] = 0;
        FEN_CALL(Ov7CodeEntryReset);
        SetPhase(r, 34);
        break;
    case 34:
        FEN_CYCLES(4);
        FEN_CALL(Ov7CodeEntryStep);
        if (r[0] == 1) {
            FEN_DO(ParamsInit(f, r, nthParamBlockInit + 1));
            fen::St32(r, r[fen::SP] + kFrameParams + kParamValues, fen::Ld32(r, r[5] + kTsCodeLo));
            FEN_DO(ConfirmPrompt(f, r, 0, kSlotCodeConfirm, fen::Ld32(r, kCodeConfirmPool), nthMemZero8 + 14,
                                 nthOv1SavedIndexGetE + 4, nthOv7ChoiceOpenEx));
            SetPhase(r, 35);
        } else if (r[0] == 2) {
            FEN_DO(ChoiceAtSlot(f, r, 0, fen::Ld32(r, kYesNoMenuPool), fen::Ld32(r, kNoCodeTextPool), kSlotNoCode,
                                nthOv1SavedIndexGetE + 5, nthOv7ChoiceOpen + 4));
            SetPhase(r, 36);
        }
        break;
    case 35:
    case 36:
        FEN_CYCLES(4);
        FEN_CALL(Ov7ChoiceStep);
        r[6] = r[0];
        FEN_DO(Remember(f, r, phase == 35 ? kSlotCodeConfirm : kSlotNoCode, nthOv7ChoiceCursor + 3,
                        nthOv1SavedIndexSetE + 3));
        if (r[6] == kYes) {
            if (phase == 36) {
                // No code: the value overlay 0 is given instead.
                fen::St32(r, r[5] + kTsCodeLo, fen::Ld32(r, kNoCodeValuePool));
                fen::St32(r, r[5] + kTsCodeHi, 0);
            }
            FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kCodeTakenPool), nthOv7MessageOpen + 9));
            SetPhase(r, 37);
        } else if (Is(r[6], kNo, kPromptLeft)) {
            SetPhase(r, 33);
        }
        break;
    case 37:
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 5));
        if (r[0] != 0) {
            FEN_CALL_AT_NTH(kOvl0StoredText, nthKOvl0StoredText + 15);
            r[1] = kTextBytes;
            FEN_CALL_NTH(MemZero8, nthMemZero8 + 15);
            FEN_CALL_AT_NTH(kOvl0StoredText, nthKOvl0StoredText + 16);
            r[1] = r[5] + kTsTextA;
            r[2] = kTextBytes;
            FEN_CALL(Ov7TextCopyBounded);
            r[0] = fen::Ld16(r, r[5] + kTsCodeLo);
            FEN_CALL_AT_NTH(kOvl0CodeSet, 1);
            SetPhase(r, 48);
        }
        break;
    default: break;
    }
    return fen::Flow::Next;
}

fen::Flow ClosingPhases(fen::Frame& f, u32* r, u32 phase, u32& result, bool& again, u32 nthOv1SavedIndexGetE,
                        u32 nthOv1SavedIndexSetE, u32 nthKOvl0OptionGet0, u32 nthKOvl0OptionGet1,
                        u32 nthKOvl0OptionGet2, u32 nthKOvl0OptionGet3, u32 nthOv7ChoiceOpen, u32 nthOv7ChoiceCursor,
                        u32 nthOv7MessageOpen, u32 nthOv7MessageStep) {
    switch (phase) {
    case 38:
        FEN_CYCLES(4);
        for (u32 k = 0; k < 4; k++)
            fen::St32(r, r[5] + kTsOptionWords + 4 * k, fen::Ld8(r, r[5] + kTsOptions + k) == 0 ? 1 : 0);
        FEN_DO(CursorOf(f, r, kSlotOptions, nthOv1SavedIndexGetE));
        fen::St32(r, r[5] + kTsKBlock, r[0]);
        fen::OutArg(r, 0, kOptionsWindowRows);
        fen::OutArg(r, 1, r[5] + kTsOptionWords);
        r[0] = fen::Ld32(r, kOptionsTemplatePool);
        r[1] = fen::Ld32(r, kOptionsValuePool);
        r[2] = r[5] + kTsKBlock;
        r[3] = fen::Ld32(r, kOptionsWordPool);
        FEN_CALL(MenuOptCreate);
        fen::St8(r, r[5] + kTsOptionsWindow, r[0]);
        SetPhase(r, 39);
        break;
    case 39: {
        FEN_CYCLES(4);
        r[0] = fen::LdS8(r, r[5] + kTsOptionsWindow);
        FEN_CALL(MenuOptCursorGet);
        r[1] = r[0] & 0xFF;
        r[0] = kSlotOptions;
        FEN_CALL_OVERLAY_NTH(Ov1SavedIndexSetE, nthOv1SavedIndexSetE);
        r[0] = fen::LdS8(r, r[5] + kTsOptionsWindow);
        FEN_CALL(MenuOptIsOpen);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, r[5] + kTsOptionsWindow);
        FEN_CALL(MenuOptConfirmed);
        if (r[0] == 0) {
            FEN_CALL(Ov7OptionsWindowClose);
            SetPhase(r, 0);
            break;
        }
        for (u32 k = 0; k < 4; k++)
            fen::St8(r, r[5] + kTsOptions + k, fen::Ld32(r, r[5] + kTsOptionWords + 4 * k) == 0 ? 1 : 0);
        FEN_CALL(Ov7OptionsWindowClose);
        bool changed = false;
        for (u32 k = 0; k < 4 && !changed; k++) {
            FEN_DO(
                OptionGet(f, r, k, nthKOvl0OptionGet0, nthKOvl0OptionGet1, nthKOvl0OptionGet2, nthKOvl0OptionGet3));
            changed = r[0] != fen::Ld8(r, r[5] + kTsOptions + k);
        }
        if (!changed) {
            SetPhase(r, 0);
        } else {
            FEN_DO(ChoiceAtSlot(f, r, 0, fen::Ld32(r, kYesNoMenuPool), fen::Ld32(r, kKeepOptionsPool), kSlotKeep,
                                nthOv1SavedIndexGetE + 1, nthOv7ChoiceOpen));
            SetPhase(r, 40);
        }
        break;
    }
    case 40:
        FEN_CYCLES(4);
        FEN_CALL(Ov7ChoiceStep);
        r[6] = r[0];
        FEN_DO(Remember(f, r, kSlotKeep, nthOv7ChoiceCursor, nthOv1SavedIndexSetE + 1));
        if (r[6] == kYes) {
            // The fourth option going from 0 to non-zero is asked about once more.
            if (fen::Ld8(r, r[5] + kTsOptions + 3) != 0 &&
                FEN_VALUE(OptionGet(f, r, 3, nthKOvl0OptionGet0 + 1, nthKOvl0OptionGet1 + 1, nthKOvl0OptionGet2 + 1,
                                    nthKOvl0OptionGet3 + 1),
                          r[0]) == 0) {
                FEN_DO(ChoiceAtSlot(f, r, 0, fen::Ld32(r, kYesNoMenuPool), fen::Ld32(r, kFourthOptionPool),
                                    kSlotFourth, nthOv1SavedIndexGetE + 2, nthOv7ChoiceOpen + 1));
                SetPhase(r, 41);
            } else {
                FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kOptionsKeptPool), nthOv7MessageOpen));
                SetPhase(r, 42);
            }
        } else if (Is(r[6], kNo, kPromptLeft)) {
            FEN_CALL(ForwardPromptA);
            SetPhase(r, 38);
        }
        break;
    case 41:
        FEN_CYCLES(4);
        FEN_CALL(Ov7ChoiceStep);
        r[6] = r[0];
        FEN_DO(Remember(f, r, kSlotFourth, nthOv7ChoiceCursor + 1, nthOv1SavedIndexSetE + 2));
        if (r[6] == kYes) {
            FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kOptionsKeptPool), nthOv7MessageOpen + 1));
            SetPhase(r, 42);
        } else if (Is(r[6], kNo, kPromptLeft)) {
            FEN_CALL(ForwardPromptA);
            SetPhase(r, 38);
        }
        break;
    case 42:
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep));
        if (r[0] != 0) {
            for (u32 k = 0; k < 4; k++) {
                r[0] = fen::Ld8(r, r[5] + kTsOptions + k);
                FEN_DO(OptionSet(f, r, k));
            }
            SetPhase(r, 48);
        }
        break;
    case 43:
        FEN_CYCLES(4);
        FEN_CALL(Ov7ChoiceStep);
        if (r[0] == kYes) {
            fen::St8(r, r[5] + kTsSessionOk, 0);
            r[0] = r[5] + kTsSlotCopy;
            FEN_CALL_AT_NTH(kOvl0SlotDataSave, 1);
            FEN_CALL_OVERLAY(Ovl0SlotsReset);
            SetPhase(r, 44);
        } else if (Is(r[0], kNo, kPromptLeft)) {
            SetPhase(r, 0);
        }
        break;
    case 44:
        FEN_CYCLES(4);
        FEN_CALL(Ov7Head);
        FEN_CALL(RandomBitPick);
        r[2] = r[0];
        r[0] = fen::Ld32(r, r[5] + kTsLinkBuffer);
        r[1] = 1;
        FEN_CALL_OVERLAY(Ov1MsgBuildA);
        r[0] = fen::Ld32(r, r[5] + kTsLinkBuffer);
        FEN_CALL(Ov7LinkStepSetParam);
        FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kSlotSendingPool), nthOv7MessageOpen + 2));
        SetPhase(r, 45);
        break;
    case 45:
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 1));
        if (r[0] != 0) SetPhase(r, 46);
        break;
    case 46:
        FEN_CYCLES(4);
        FEN_CALL(Ov7LinkStepRun);
        if (r[0] == 0) break;
        r[6] = r[0];
        FEN_CALL(Ov7LinkStepFree);
        if (r[6] == 1) {
            fen::St8(r, r[5] + kTsSessionOk, 1);
            FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kSlotSentPool), nthOv7MessageOpen + 3));
        } else {
            // The slot data goes back to overlay 0.
            r[0] = r[5] + kTsSlotCopy;
            FEN_CALL_AT_NTH(kOvl0SlotDataRestore, 1);
            FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kSlotFailedPool), nthOv7MessageOpen + 4));
        }
        SetPhase(r, 47);
        break;
    case 47:
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 2));
        if (r[0] != 0) SetPhase(r, fen::Ld8(r, r[5] + kTsSessionOk) != 0 ? 48 : 0);
        break;
    case 48:
        FEN_CYCLES(4);
        FEN_CALL_OVERLAY(Ovl0EntryForward);
        FEN_DO(Message(f, r, 0, fen::Ld32(r, kSavingPool), nthOv7MessageOpen + 5));
        SetPhase(r, 49);
        fen::St8(r, r[5] + kTsSaved, 0);
        FEN_CALL_AT_NTH(kOvl0CommitStarted, 1);
        again = true;
        break;
    case 49:
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 3));
        if (r[0] != 0) {
            r[0] = kPointerX;
            r[1] = kPointerY;
            r[2] = 1;
            FEN_CALL(PointerSpriteShow);
            SetPhase(r, 50);
            FEN_CALL(SleepModeDisable);
        }
        break;
    case 50:
        FEN_CYCLES(4);
        r[0] = kSaveKind;
        FEN_CALL(SaveDataWrite);
        r[6] = r[0];
        FEN_CALL(SleepModeEnable);
        FEN_CALL(PointerSpriteHide);
        if (r[6] == kSaveOk) {
            FEN_DO(Message(f, r, kMessageFlags, kSavedText, nthOv7MessageOpen + 6));
            fen::St8(r, r[5] + kTsSaved, 1);
            SetPhase(r, 51);
        } else if (r[6] == kSaveEnds) {
            result = kFinishedFailed;
        } else {
            FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kSaveFailedPool), nthOv7MessageOpen + 7));
            SetPhase(r, 52);
        }
        break;
    case 51:
    case 52:
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 4));
        if (r[0] != 0) SetPhase(r, 0);
        break;
    case 53:
        FEN_CYCLES(4);
        FEN_CALL_OVERLAY(Ov1LinkCloseBegin);
        SetPhase(r, 54);
        again = true;
        break;
    case 54:
        FEN_CYCLES(4);
        FEN_CALL_OVERLAY(Ov1LinkClosePoll);
        if (r[0] == 1 || r[0] == 3) {
            FEN_CALL_OVERLAY(Ov1LinkCloseEnd);
            result = kFinished;
        } else if (r[0] == 2) {
            FEN_CALL_OVERLAY(Ov1LinkCloseEnd);
            result = kFinishedFailed;
        }
        break;
    default: break;
    }
    return fen::Flow::Next;
}
} // namespace

FEN_FUNC(Ov7TextSceneUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = fen::Ld32(r, kTextSceneUpdatePool);
    u32 result = kRunning;
    for (bool again = true; again;) {
        FEN_CYCLES(6);
        again = false;
        r[5] = fen::Ld32(r, r[4]);
        const u32 phase = fen::Ld32(r, r[5] + kTsPhase);
        if (phase > kLastPhase) break;
        if (phase <= 13)
            FEN_DO(MenuPhases(f, r, phase, result, again, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1));
        else if (phase <= 37)
            FEN_DO(SendPhases(f, r, phase, again, 1, 1, 2, 2, 2, 1, 1, 6, 5, 1, 1, 1, 4, 3, 8, 1, 1, 4, 4, 1, 4, 1, 6,
                              1, 4, 4, 3, 3));
        else
            FEN_DO(ClosingPhases(f, r, phase, result, again, 10, 8, 2, 2, 2, 2, 8, 8, 16, 11));
    }
    FEN_CYCLES(3);
    r[0] = result;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
