// Sub-scene A's per-frame step: after the user picks a role, both consoles
// exchange a name packet and an identity record over overlay 1's session;
// role 1 asks whether to accept the other console and answers on link
// channel 1 (a no sends an empty identity), role 0 sends its answer byte until
// the other side's answer arrives. An accepted peer that overlay 0 can take is
// confirmed, registered, committed and saved.
#include "game/overlays/ov07/layout.h"

using namespace ov07;

namespace {
constexpr u32 kRunning = 0, kFinished = 1, kEndedBySave = 2;
constexpr u32 kRoleMenu = 0, kRoleRun = 1, kExchangeStart = 0x1000, kConfirm = 0xE000, kRefusedWait = 0xF000;
constexpr u32 kMessageFlags = 0x1C, kSavedText = 0x23C, kSaveKind = 3, kDeclinedText = 0x3700;
constexpr u32 kPointerX = 0xE0, kPointerY = 0x88;
constexpr u32 kItemRole0 = 13, kItemRole1 = 14, kItemRegister = 15;
constexpr u32 kSlotQuestion = 0x13, kSlotConfirm = 0x14, kSlotRole = 0x15;
constexpr u32 kEventNone = 0, kEventComplete = 4, kEventNamesIn = 15;
constexpr u32 kAnswerChannel = 1, kInfoAreaBytes = 32;
constexpr u32 kQuestionArg = 0x31, kConfirmArg = 0x13;
constexpr u32 kPoolB = 0x0233F594, kPoolC = 0x0233F598, kRoleMenuPool = 0x0233F59C, kRoleTextPool = 0x0233F5A0,
              kLeavePool = 0x0233F5A4, kNameCheckPool = 0x0233F5A8, kIdCheckPool = 0x0233F5AC,
              kExchangePool = 0x0233F5B0, kHandlerRole1Pool = 0x0233F5B4, kHandlerRole0Pool = 0x0233F5B8,
              kQuestionWaitPool = 0x0233F5BC, kPeerNameTextPool = 0x0233F5C0, kDeclinedTextPool = 0x0233F5C4,
              kPresentTextPool = 0x0233F5C8, kFullTextPool = 0x0233F5CC, kConfirmTablePool = 0x0233F5D0,
              kConfirmArgAPool = 0x0233F5D4, kConfirmArgBPool = 0x0233F5D8, kRefusedTextPool = 0x0233F5DC,
              kQuestionTablePool = 0x0233F5E0, kQuestionArgAPool = 0x0233F5E4, kQuestionArgBPool = 0x0233F5E8,
              kQuestionPool = 0x0233F5EC, kRegisteredTextPool = 0x0233F5F0, kCommitPool = 0x0233F5F4,
              kSavingTextPool = 0x0233F5F8, kSaveWaitPool = 0x0233F5FC, kSavePool = 0x0233F600,
              kSaveDonePool = 0x0233F604, kSaveFailedPool = 0x0233F608;
// Frame: three outgoing stack words, a TextParamBlock, a prompt block (or the
// session parameters), the peer's name, the answer byte.
constexpr u32 kFrameParams = 0x10, kFramePrompt = kFrameParams + text::kParamBlockSize,
              kFrameName = kFramePrompt + 152, kNameBuffer = 44, kFrameAnswer = kFrameName + kNameBuffer,
              kFrame = kFrameAnswer + 8;

void SetState(u32* r, u32 state) { fen::St32(r, r[5] + kXaState, state); }
bool Role1(u32* r) { return fen::Ld8(r, r[5] + kXaRoleByte) != 0; }

fen::Flow Message(fen::Frame& f, u32* r, u32 flags, u32 text, u32 nth) {
    r[0] = flags;
    r[1] = text;
    FEN_CALL_NTH(Ov7MessageOpen, nth);
    return fen::Flow::Next;
}
// r0 = 1 once the message is over.
fen::Flow MessageOver(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(Ov7MessageStep, nth);
    r[0] = r[0] == kPromptLeft;
    return fen::Flow::Next;
}
// (r0 = prompt result): the prompt's cursor, a signed byte, into overlay 1's slot.
fen::Flow Remember(fen::Frame& f, u32* r, u32 slot, u32 nthOv7ChoiceCursor, u32 nthOv1SavedIndexSetE) {
    FEN_CALL_NTH(Ov7ChoiceCursor, nthOv7ChoiceCursor);
    r[1] = static_cast<u32>(static_cast<s8>(r[0]));
    r[0] = slot;
    FEN_CALL_OVERLAY_NTH(Ov1SavedIndexSetE, nthOv1SavedIndexSetE);
    return fen::Flow::Next;
}
// The peer's name, at most n bytes, as the text parameter of the block on the frame.
fen::Flow PeerNameParam(fen::Frame& f, u32* r, u32 n, u32 nthParamBlockInit, u32 nthTextCopyBounded) {
    r[0] = r[fen::SP] + kFrameParams;
    FEN_CALL_NTH(ParamBlockInit, nthParamBlockInit);
    for (u32 k = 0; k < kNameBuffer; k += 4) fen::St32(r, r[fen::SP] + kFrameName + k, 0);
    r[0] = r[fen::SP] + kFrameName;
    r[1] = r[5] + kXaPeerName;
    r[2] = n;
    FEN_CALL_NTH(TextCopyBounded, nthTextCopyBounded);
    fen::St32(r, r[fen::SP] + kFrameParams + text::kParamStrings, r[fen::SP] + kFrameName);
    return fen::Flow::Next;
}
// A yes/no prompt over the peer's name, its first item from a table at the slot's cursor.
fen::Flow NamePrompt(fen::Frame& f, u32* r, u32 slot, u32 tablePool, u32 arg, u32 aPool, u32 bPool, u32 nthMemZero8,
                     u32 nthOv1SavedIndexGetE, u32 nthOv7ChoiceOpenEx) {
    r[0] = r[fen::SP] + kFramePrompt;
    r[1] = 152;
    FEN_CALL_NTH(MemZero8, nthMemZero8);
    r[0] = slot;
    FEN_CALL_OVERLAY_NTH(Ov1SavedIndexGetE, nthOv1SavedIndexGetE);
    r[1] = fen::Ld32(r, tablePool);
    fen::St32(r, r[fen::SP] + kFramePrompt, fen::Ld32(r, r[1] + fen::Lsl(r[0], 3)));
    fen::OutArg(r, 0, fen::Ld32(r, aPool));
    fen::OutArg(r, 1, fen::Ld32(r, bPool));
    fen::OutArg(r, 2, r[fen::SP] + kFrameParams);
    r[0] = 0;
    r[1] = 0;
    r[2] = arg;
    r[3] = r[fen::SP] + kFramePrompt;
    FEN_CALL_NTH(Ov7ChoiceOpenEx, nthOv7ChoiceOpenEx);
    return fen::Flow::Next;
}
// The sent identity record: this console's identity, or 12 zero bytes after a refusal.
fen::Flow SentIdRecord(fen::Frame& f, u32* r) {
    fen::St8(r, r[5] + kXaSentIdRecord + kIrKind, kIdRecordKindValue);
    FEN_CALL(TextGlobalByte1);
    fen::St8(r, r[5] + kXaSentIdRecord + kIrLanguage, r[0]);
    return fen::Flow::Next;
}
fen::Flow SendAnswer(fen::Frame& f, u32* r, u32 answer, u32 nth) {
    fen::St8(r, r[fen::SP] + kFrameAnswer, answer);
    r[0] = kAnswerChannel;
    r[1] = 1;
    r[2] = r[fen::SP] + kFrameAnswer;
    FEN_CALL_OVERLAY_NTH(Ov1ExchangeSendMessage, nth);
    return fen::Flow::Next;
}

// The session's event this frame: r7 = the event; a failure goes back to the role menu.
fen::Flow Poll(fen::Frame& f, u32* r, u32 nthOv1XferPoll, u32 nthOv1XferEventAck) {
    FEN_CALL_OVERLAY_NTH(Ov1XferPoll, nthOv1XferPoll);
    r[7] = r[0];
    if (r[7] == kEventNone || r[7] == kEventNamesIn) return fen::Flow::Next;
    FEN_CALL_OVERLAY_NTH(Ov1XferEventAck, nthOv1XferEventAck);
    if (r[7] == 1 || (r[7] >= 5 && r[7] <= 14)) SetState(r, kRoleMenu);
    return fen::Flow::Next;
}

fen::Flow StartExchange(fen::Frame& f, u32* r) {
    const u32 records[][2] = {{kXaSentIdRecord, kIdRecordBytes},
                              {kXaRecvIdRecord, kIdRecordBytes},
                              {kXaSentName, kNamePacketBytes},
                              {kXaRecvName, kNamePacketBytes}};
    for (const auto& [offset, bytes] : records) {
        r[0] = r[5] + offset;
        r[1] = bytes;
        FEN_CALL(MemZero8);
    }
    r[0] = fen::Ld32(r, r[5] + kXaInfoArea);
    fen::St8(r, r[0], 0);
    fen::St8(r, r[0] + 1, 0);
    fen::St8(r, r[5] + kXaSentIdRecord + kIrKind, kIdRecordKindValue);
    fen::St8(r, r[5] + kXaSentName + kIrKind, kNamePacketKind);
    FEN_CALL(TextGlobalByte1);
    r[6] = r[0];
    fen::St8(r, r[5] + kXaSentName + kIrLanguage, r[6]);
    fen::St8(r, r[5] + kXaSentIdRecord + kIrLanguage, r[6]);
    r[0] = r[5] + kXaSentName + kIdRecordPayload;
    r[1] = r[6];
    FEN_CALL(TextNameOrDefaultCopy);
    r[0] = r[5] + kXaSentIdRecord + kIdRecordPayload;
    FEN_CALL_OVERLAY(Ovl0EntrySequence);
    r[0] = r[5] + kXaSentName + kIdRecordPayload;
    r[1] = kNamePacketNameBytes;
    FEN_CALL_OVERLAY_NTH(Ov1ByteSum8, 1);
    fen::St8(r, r[5] + kXaSentName + kIrSum, r[0]);
    r[0] = r[5] + kXaSentIdRecord + kIdRecordPayload;
    r[1] = kIdRecordPayloadBytes;
    FEN_CALL_OVERLAY_NTH(Ov1ByteSum8, 2);
    fen::St8(r, r[5] + kXaSentIdRecord + kIrSum, r[0]);
    // The two transfer descriptors: the name packets, then the identity records.
    const u32 d = r[5] + kXaDescriptors;
    fen::St32(r, d + 0x00, kNamePacketBytes);
    fen::St32(r, d + 0x04, r[5] + kXaSentName);
    fen::St32(r, d + 0x08, kNamePacketBytes);
    fen::St32(r, d + 0x0C, r[5] + kXaRecvName);
    fen::St32(r, d + 0x10, fen::Ld32(r, kNameCheckPool));
    fen::St8(r, d + 0x14, 1);
    fen::St32(r, d + 0x18, kIdRecordBytes);
    fen::St32(r, d + 0x1C, r[5] + kXaSentIdRecord);
    fen::St32(r, d + 0x20, kIdRecordBytes);
    fen::St32(r, d + 0x24, r[5] + kXaRecvIdRecord);
    fen::St32(r, d + 0x28, fen::Ld32(r, kIdCheckPool));
    fen::St8(r, d + 0x2C, 0);
    // The session parameters, in the prompt block's place.
    const u32 p = r[fen::SP] + kFramePrompt;
    fen::St32(r, p + 0x00, 2);
    fen::St32(r, p + 0x04, d);
    fen::St32(r, p + 0x08, d + 0x18);
    fen::St32(r, p + 0x10, fen::Ld32(r, r[5] + kXaRole));
    fen::St8(r, p + 0x14, fen::Ld8(r, r[5] + kXaRoleByte));
    fen::St32(r, p + 0x18, fen::Ld32(r, r[5] + kXaInfoArea));
    fen::St16(r, p + 0x1C, kInfoAreaBytes);
    fen::St8(r, p + 0x1E, 0);
    fen::St32(r, p + 0x20, 0);
    r[0] = p;
    FEN_CALL_OVERLAY(Ov1XferStart);
    SetState(r, fen::Ld32(r, kExchangePool));
    fen::St8(r, r[5] + kXaQuestionReady, 0);
    return fen::Flow::Next;
}

// The exchange running: the peer's name in, or the exchange complete.
fen::Flow ExchangeRun(fen::Frame& f, u32* r, u32 c, u32 nthOv1XferPoll, u32 nthOv1XferEventAck, u32 nthParamBlockInit,
                      u32 nthTextCopyBounded, u32 nthOv7MessageOpen, u32 nthMemZero8, u32 nthOv1SavedIndexGetE,
                      u32 nthOv7ChoiceOpenEx) {
    r[0] = kAnswerChannel;
    r[1] = fen::Ld32(r, Role1(r) ? kHandlerRole1Pool : kHandlerRole0Pool);
    FEN_CALL_OVERLAY(Ov1ExchangeSetMessageHandler);
    FEN_DO(Poll(f, r, nthOv1XferPoll, nthOv1XferEventAck));
    if (r[7] == kEventNamesIn) {
        if (Role1(r)) {
            SetState(r, fen::Ld32(r, kQuestionWaitPool));
            return fen::Flow::Next;
        }
        FEN_DO(PeerNameParam(f, r, 10, nthParamBlockInit, nthTextCopyBounded));
        r[0] = 0;
        r[1] = fen::Ld32(r, kPeerNameTextPool);
        r[2] = r[fen::SP] + kFrameParams;
        r[3] = r[fen::SP] + kFrameName;
        FEN_CALL(Ov7MessageOpenWithParams);
        r[0] = 0;
        FEN_CALL_OVERLAY_NTH(Ov1AuxFlagSet, 1);
        SetState(r, c);
    } else if (r[7] == kEventComplete) {
        if (fen::Ld8(r, r[5] + kXaAccepted) == 0) {
            FEN_DO(Message(f, r, kMessageFlags, Role1(r) ? kDeclinedText : fen::Ld32(r, kDeclinedTextPool),
                           nthOv7MessageOpen));
            SetState(r, kRefusedWait);
            return fen::Flow::Next;
        }
        r[0] = r[5] + kXaPeerIdentity;
        r[1] = r[5] + kXaPeerName;
        r[2] = 0;
        FEN_CALL_AT_NTH(kOvl0PeerRegister, 1);
        if (r[0] == 0) {
            FEN_DO(PeerNameParam(f, r, 10, nthParamBlockInit + 1, nthTextCopyBounded + 1));
            FEN_DO(NamePrompt(f, r, kSlotConfirm, kConfirmTablePool, kConfirmArg, kConfirmArgAPool, kConfirmArgBPool,
                              nthMemZero8, nthOv1SavedIndexGetE, nthOv7ChoiceOpenEx));
            SetState(r, kConfirm);
            return fen::Flow::Next;
        }
        const u32 text = r[0] == 2 ? kPresentTextPool : r[0] == 3 ? kFullTextPool : kRefusedTextPool;
        FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, text), nthOv7MessageOpen + 1));
        SetState(r, kRefusedWait);
    }
    return fen::Flow::Next;
}

// One frame; r0 = the result.
fen::Flow Step(fen::Frame& f, u32* r, u32 nthOv1SavedIndexGetE, u32 nthOv7ChoiceCursor, u32 nthOv1SavedIndexSetE,
               u32 nthMemZero8, u32 nthOv1XferPoll, u32 nthOv1XferEventAck, u32 nthParamBlockInit,
               u32 nthTextCopyBounded, u32 nthOv7MessageOpen, u32 nthOv7ChoiceOpenEx, u32 nthOv1ExchangeSendMessage,
               u32 nthOv7MessageStep) {
    const u32 state = fen::Ld32(r, r[5] + kXaState);
    const u32 b = fen::Ld32(r, kPoolB), c = fen::Ld32(r, kPoolC);
    if (state == kRoleMenu) {
        FEN_CYCLES(4);
        r[0] = kSlotRole;
        FEN_CALL_OVERLAY_NTH(Ov1SavedIndexGetE, nthOv1SavedIndexGetE);
        fen::OutArg(r, 0, r[0]);
        r[0] = 0;
        r[1] = 0;
        r[2] = fen::Ld32(r, kRoleMenuPool);
        r[3] = fen::Ld32(r, kRoleTextPool);
        FEN_CALL(Ov7ChoiceOpen);
        SetState(r, kRoleRun);
    } else if (state == kRoleRun) {
        FEN_CYCLES(4);
        FEN_CALL(Ov7ChoiceStep);
        r[6] = r[0];
        FEN_DO(Remember(f, r, kSlotRole, nthOv7ChoiceCursor, nthOv1SavedIndexSetE));
        if (r[6] == kItemRole0 || r[6] == kItemRole1) {
            const u32 role = r[6] == kItemRole1 ? 1 : 0;
            SetState(r, kExchangeStart);
            fen::St32(r, r[5] + kXaRole, role);
            fen::St8(r, r[5] + kXaRoleByte, role);
        } else if (r[6] == kPromptLeft) {
            SetState(r, fen::Ld32(r, kLeavePool));
        }
    } else if (state == kExchangeStart) {
        FEN_CYCLES(4);
        FEN_DO(StartExchange(f, r));
    } else if (state == c - 3) {
        FEN_CYCLES(4);
        FEN_DO(ExchangeRun(f, r, c, nthOv1XferPoll, nthOv1XferEventAck, nthParamBlockInit, nthTextCopyBounded,
                           nthOv7MessageOpen, nthMemZero8 + 1, nthOv1SavedIndexGetE + 1, nthOv7ChoiceOpenEx));
    } else if (state == c - 2) {
        FEN_CYCLES(4);
        // Role 1 asks once the other side lets it.
        FEN_CALL_OVERLAY(Ov1XferAnswerPending);
        if (r[0] == 0 && fen::Ld8(r, r[5] + kXaQuestionReady) != 0) {
            FEN_DO(PeerNameParam(f, r, 20, nthParamBlockInit + 2, nthTextCopyBounded + 2));
            FEN_DO(NamePrompt(f, r, kSlotQuestion, kQuestionTablePool, kQuestionArg, kQuestionArgAPool,
                              kQuestionArgBPool, nthMemZero8 + 2, nthOv1SavedIndexGetE + 2, nthOv7ChoiceOpenEx + 1));
            r[0] = 0;
            FEN_CALL_OVERLAY_NTH(Ov1AuxFlagSet, 2);
            SetState(r, fen::Ld32(r, kQuestionPool));
        }
        FEN_DO(Poll(f, r, nthOv1XferPoll + 1, nthOv1XferEventAck + 1));
    } else if (state == c - 1) {
        FEN_CYCLES(4);
        FEN_CALL_OVERLAY(Ov1XferAnswerPending);
        if (r[0] == 0) {
            FEN_CALL(Ov7ChoiceStep);
            r[6] = r[0];
            FEN_DO(Remember(f, r, kSlotQuestion, nthOv7ChoiceCursor + 1, nthOv1SavedIndexSetE + 1));
            if (r[6] == 1) {
                fen::St8(r, r[5] + kXaAccepted, 1);
                FEN_DO(SendAnswer(f, r, 1, nthOv1ExchangeSendMessage));
                FEN_CALL_OVERLAY(Ov1LinkHandlerAck);
                SetState(r, fen::Ld32(r, kExchangePool));
            } else if (r[6] == 2 || r[6] == kPromptLeft) {
                // Declined: the identity sent is an empty one.
                r[0] = r[5] + kXaSentIdRecord;
                r[1] = kIdRecordBytes;
                FEN_CALL_NTH(MemZero8, nthMemZero8 + 3);
                FEN_DO(SentIdRecord(f, r));
                r[0] = r[5] + kXaSentIdRecord + kIdRecordPayload;
                r[1] = kIdRecordPayloadBytes;
                FEN_CALL_OVERLAY(Ov1ByteSum8);
                fen::St8(r, r[5] + kXaSentIdRecord + kIrSum, r[0]);
                fen::St8(r, r[5] + kXaAccepted, 0);
                FEN_DO(SendAnswer(f, r, 0, nthOv1ExchangeSendMessage + 1));
                FEN_CALL_OVERLAY(Ov1LinkHandlerAck);
                SetState(r, fen::Ld32(r, kExchangePool));
            }
        }
        FEN_DO(Poll(f, r, nthOv1XferPoll + 2, nthOv1XferEventAck + 2));
    } else if (state == c) {
        FEN_CYCLES(4);
        // Role 0 sends its byte until the other side's answer moves the state on.
        FEN_CALL_OVERLAY(Ov1XferAnswerPending);
        if (r[0] == 0 && FEN_VALUE(MessageOver(f, r, nthOv7MessageStep), r[0]) != 0) {
            FEN_DO(SendAnswer(f, r, 1, nthOv1ExchangeSendMessage + 2));
            if (r[0] == 0) {
                r[0] = kRunning;
                return fen::Flow::Next;
            }
        }
        FEN_DO(Poll(f, r, nthOv1XferPoll + 3, nthOv1XferEventAck + 3));
    } else if (state == kRefusedWait) {
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 1));
        if (r[0] != 0) SetState(r, kRoleMenu);
    } else if (state == kConfirm) {
        FEN_CYCLES(4);
        FEN_CALL(Ov7ChoiceStep);
        r[6] = r[0];
        FEN_DO(Remember(f, r, kSlotConfirm, nthOv7ChoiceCursor + 2, nthOv1SavedIndexSetE + 2));
        if (r[6] == kItemRegister) {
            r[0] = r[5] + kXaPeerIdentity;
            r[1] = r[5] + kXaPeerName;
            r[2] = 1;
            FEN_CALL_AT_NTH(kOvl0PeerRegister, 2);
            FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kRegisteredTextPool), nthOv7MessageOpen + 2));
            SetState(r, b);
        } else if (r[6] == kPromptLeft) {
            SetState(r, fen::Ld32(r, kLeavePool));
        }
    } else if (state == b) {
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 2));
        if (r[0] != 0) SetState(r, fen::Ld32(r, kCommitPool));
    } else if (state == b + 1) {
        FEN_CYCLES(4);
        FEN_CALL_OVERLAY(Ovl0EntryForward);
        FEN_DO(Message(f, r, 0, fen::Ld32(r, kSavingTextPool), nthOv7MessageOpen + 3));
        SetState(r, fen::Ld32(r, kSaveWaitPool));
    } else if (state == b + 2) {
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 3));
        if (r[0] != 0) {
            r[0] = kPointerX;
            r[1] = kPointerY;
            r[2] = 1;
            FEN_CALL(PointerSpriteShow);
            SetState(r, fen::Ld32(r, kSavePool));
            FEN_CALL(SleepModeDisable);
        }
    } else if (state == b + 3) {
        FEN_CYCLES(4);
        r[0] = kSaveKind;
        FEN_CALL(SaveDataWrite);
        r[6] = r[0];
        FEN_CALL(SleepModeEnable);
        FEN_CALL(PointerSpriteHide);
        if (r[6] == 1) {
            r[0] = kEndedBySave;
            return fen::Flow::Next;
        }
        FEN_DO(Message(f, r, kMessageFlags, r[6] == 0 ? kSavedText : fen::Ld32(r, kSaveFailedPool),
                       nthOv7MessageOpen + 4));
        SetState(r, fen::Ld32(r, kSaveDonePool));
    } else if (state == b + 4) {
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 4));
        if (r[0] != 0) SetState(r, fen::Ld32(r, kLeavePool));
    } else {
        // The leaving state and any state no case names.
        r[0] = kFinished;
        return fen::Flow::Next;
    }
    r[0] = kRunning;
    return fen::Flow::Next;
}
} // namespace

// One frame: 0 running, 1 finished, 2 the save ended the scene.
FEN_FUNC(Ov7XferARun) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    r[5] = fen::Ld32(r, fen::Ld32(r, kXferARunPool));
    FEN_DO(Step(f, r, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1));
    FEN_CYCLES(3);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
