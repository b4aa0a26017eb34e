// Sub-scene B: a peer entered by its 64-bit code (overlay 1's code query,
// turned into an identity by overlay 0 and checked for registration) and a
// name edited in the main program's two name dialogs; a new peer is
// registered, committed and saved here, an existing slot rewritten for scene
// B to commit.
#include "game/overlays/ov07/layout.h"

using namespace ov07;

namespace {
constexpr u32 kRunning = 0, kDone = 1, kDoneOther = 2, kSaveEnded = 3;
constexpr u32 kStart = 0, kQuery = 0x1000, kQueryRun = 0x1002, kCheck = 0x1003, kRetryMessage = 0x1004,
              kRetryPrompt = 0x1005, kTakenMessage = 0x1006, kNameDialog = 0x2000, kCommit = 0x3000;
constexpr u32 kMessageFlags = 0x1C, kSavedText = 0x23C, kSaveKind = 3, kCursorSlot = 4;
constexpr u32 kQueryMode = 0, kDialogMode = 1;
constexpr u32 kQueryCode = 2, kQueryLeft = 1, kNameTaken = 3, kNameLeft = 2;
constexpr u32 kRefused = 1, kPresent = 2, kBadCode = 4;
constexpr u32 kPointerX = 0xE0, kPointerY = 0x88;
constexpr u32 kPoolP = 0x0233E4AC, kPoolQ = 0x0233E4B0, kPoolR = 0x0233E4B4, kPoolS = 0x0233E4B8,
              kNoSlotTextPool = 0x0233E4BC, kNoSlotStatePool = 0x0233E4C0, kQueryRunPool = 0x0233E4C4,
              kCheckPool = 0x0233E4C8, kBadCodeTextPool = 0x0233E4CC, kRetryMessagePool = 0x0233E4D0,
              kTakenTextPool = 0x0233E4D4, kTakenMessagePool = 0x0233E4D8, kOtherSlotTextPool = 0x0233E4DC,
              kRefusedTextPool = 0x0233E4E0, kRetryMenuPool = 0x0233E4E4, kRetryTextPool = 0x0233E4E8,
              kRetryPromptPool = 0x0233E4EC, kNameRunPool = 0x0233E4F0, kTextEntryPool = 0x0233E4F4,
              kStoreMessagePool = 0x0233E4F8, kStoredTextPool = 0x0233E4FC, kStoredPool = 0x0233E500,
              kSavingTextPool = 0x0233E504, kSaveWaitPool = 0x0233E508, kSaveStatePool = 0x0233E50C,
              kSaveFailedPool = 0x0233E510;
// Frame: one outgoing stack word, a TextParamBlock, a name buffer.
constexpr u32 kFrameParams = 8, kFrameName = kFrameParams + text::kParamBlockSize, kNameBuffer = 24, kFrame = 116;

void SetState(u32* r, u32 state) { fen::St32(r, r[5] + kXbState, state); }
bool NewPeer(u32* r) { return static_cast<s32>(fen::Ld32(r, r[5] + kXbSlot)) < 0; }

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
fen::Flow Forward(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(ForwardPromptA, nth);
    return fen::Flow::Next;
}

// The code just taken: valid, registrable, or already this slot's.
fen::Flow CheckCode(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[5] + kXbIdentity;
    r[1] = fen::Ld32(r, r[5] + kXbCodeLo);
    r[2] = fen::Ld32(r, r[5] + kXbCodeHi);
    FEN_CALL_AT_NTH(kOvl0IdentityFromCode, 1);
    if (r[0] == 0) {
        FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kBadCodeTextPool), nth));
        SetState(r, fen::Ld32(r, kRetryMessagePool));
        return fen::Flow::Next;
    }
    r[0] = r[5] + kXbIdentity;
    r[1] = 0;
    r[2] = 0;
    FEN_CALL_AT_NTH(kOvl0PeerRegister, 1);
    u32 text = kTakenTextPool, next = kTakenMessagePool;
    if (r[0] == kRefused) {
        text = kRefusedTextPool, next = kRetryMessagePool;
    } else if (r[0] == kPresent) {
        r[0] = r[5] + kXbIdentity;
        FEN_CALL_AT_NTH(kOvl0PeerFind, 1);
        // Already registered: accepted only for the very slot being edited.
        if (NewPeer(r) || r[0] != fen::Ld32(r, r[5] + kXbSlot)) text = kOtherSlotTextPool, next = kRetryMessagePool;
    } else if (r[0] == kBadCode) {
        text = kBadCodeTextPool, next = kRetryMessagePool;
    }
    FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, text), nth + 1));
    SetState(r, fen::Ld32(r, next));
    return fen::Flow::Next;
}

// The name taken: the new peer registered, or the slot rewritten.
fen::Flow StoreName(fen::Frame& f, u32* r) {
    r[0] = r[5] + kXbNameToStore;
    r[1] = r[5] + kXbName;
    r[2] = kXbNameBytes;
    FEN_CALL_NTH(MemCopy8, 2);
    if (NewPeer(r)) {
        r[0] = r[5] + kXbIdentity;
        r[1] = r[5] + kXbNameToStore;
        r[2] = 1;
        FEN_CALL_AT_NTH(kOvl0PeerRegister, 2);
    } else if (fen::Ld8(r, r[5] + kXbCodeEditable) != 0) {
        r[0] = fen::Ld32(r, r[5] + kXbSlot);
        r[1] = r[5] + kXbIdentity;
        r[2] = r[5] + kXbNameToStore;
        FEN_CALL_OVERLAY(Ovl0CopyRecord16);
    } else {
        r[0] = fen::Ld32(r, r[5] + kXbSlot);
        r[1] = r[5] + kXbNameToStore;
        FEN_CALL_AT_NTH(kOvl0PeerNameSet, 1);
    }
    fen::St8(r, r[5] + kXbChanged, 1);
    r[0] = r[fen::SP] + kFrameParams;
    FEN_CALL(ParamBlockInit);
    for (u32 k = 0; k < kNameBuffer; k += 4) fen::St32(r, r[fen::SP] + kFrameName + k, 0);
    r[0] = r[fen::SP] + kFrameName;
    r[1] = r[5] + kXbName;
    r[2] = kXbNameBytes;
    FEN_CALL_NTH(TextCopyBounded, 2);
    fen::St32(r, r[fen::SP] + kFrameParams + text::kParamStrings, r[fen::SP] + kFrameName);
    r[0] = kMessageFlags;
    r[1] = fen::Ld32(r, kStoredTextPool);
    r[2] = r[fen::SP] + kFrameParams;
    r[3] = r[fen::SP] + kFrameName;
    FEN_CALL(Ov7MessageOpenWithParams);
    SetState(r, fen::Ld32(r, kStoredPool));
    return fen::Flow::Next;
}

// One frame; r0 = the result.
fen::Flow Step(fen::Frame& f, u32* r, u32 nthOv7MessageOpen, u32 nthForwardPromptA, u32 nthOv7MessageStep) {
    const u32 state = fen::Ld32(r, r[5] + kXbState);
    const u32 p = fen::Ld32(r, kPoolP), q = fen::Ld32(r, kPoolQ), rr = fen::Ld32(r, kPoolR), s = fen::Ld32(r, kPoolS);
    r[0] = kRunning;
    if (state == kStart) {
        FEN_CYCLES(4);
        if (NewPeer(r)) {
            FEN_CALL_AT_NTH(kOvl0PeerFreeSlot, 1);
            if (r[0] == 0) {
                FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kNoSlotTextPool), nthOv7MessageOpen));
                SetState(r, fen::Ld32(r, kNoSlotStatePool));
            } else {
                FEN_DO(Forward(f, r, nthForwardPromptA));
                SetState(r, kQuery);
            }
        } else {
            FEN_DO(Forward(f, r, nthForwardPromptA + 1));
            SetState(r, fen::Ld8(r, r[5] + kXbCodeEditable) != 0 ? kQuery : kNameDialog);
        }
    } else if (state == kQuery) {
        FEN_CYCLES(4);
        r[0] = kQueryMode;
        r[1] = fen::Ld32(r, r[5] + kXbCodeLo);
        r[2] = fen::Ld32(r, r[5] + kXbCodeHi);
        FEN_CALL_OVERLAY(Ov1QueryStart);
        SetState(r, fen::Ld32(r, kQueryRunPool));
    } else if (state == kQueryRun) {
        FEN_CYCLES(4);
        FEN_CALL_OVERLAY(Ov1QueryPoll);
        if (r[0] == kQueryCode) {
            FEN_CALL_OVERLAY(Ov1QueryResult);
            fen::St32(r, r[5] + kXbCodeLo, r[0]);
            fen::St32(r, r[5] + kXbCodeHi, r[1]);
            FEN_CALL_OVERLAY_NTH(Ov1QueryEnd, 1);
            SetState(r, fen::Ld32(r, kCheckPool));
        } else if (r[0] == kQueryLeft) {
            FEN_CALL_OVERLAY_NTH(Ov1QueryEnd, 2);
            r[0] = kDone;
            return fen::Flow::Next;
        }
    } else if (state == kCheck) {
        FEN_CYCLES(4);
        FEN_DO(CheckCode(f, r, nthOv7MessageOpen + 1));
    } else if (state == kRetryMessage) {
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep));
        if (r[0] != 0) {
            r[0] = kCursorSlot;
            FEN_CALL_OVERLAY(Ov1SavedIndexGetE);
            fen::OutArg(r, 0, r[0]);
            r[0] = 0;
            r[1] = 0;
            r[2] = fen::Ld32(r, kRetryMenuPool);
            r[3] = fen::Ld32(r, kRetryTextPool);
            FEN_CALL(Ov7ChoiceOpen);
            SetState(r, fen::Ld32(r, kRetryPromptPool));
        }
    } else if (state == kRetryPrompt) {
        FEN_CYCLES(4);
        FEN_CALL(Ov7ChoiceStep);
        r[6] = r[0];
        FEN_CALL(Ov7ChoiceCursor);
        r[1] = static_cast<u32>(static_cast<s8>(r[0]));
        r[0] = kCursorSlot;
        FEN_CALL_OVERLAY(Ov1SavedIndexSetE);
        if (r[6] == 1) {
            FEN_DO(Forward(f, r, nthForwardPromptA + 2));
            SetState(r, kQuery);
        } else if (r[6] == 2 || r[6] == kPromptLeft) {
            r[0] = kDone;
            return fen::Flow::Next;
        }
    } else if (state == kTakenMessage) {
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 1));
        if (r[0] != 0) {
            FEN_DO(Forward(f, r, nthForwardPromptA + 3));
            SetState(r, kNameDialog);
        }
    } else if (state == kNameDialog) {
        FEN_CYCLES(4);
        r[0] = kDialogMode;
        r[1] = r[5] + kXbName;
        r[2] = 0;
        r[3] = r[5] + kXbNameAtCreate;
        FEN_CALL(DlgA488Open);
        SetState(r, fen::Ld32(r, kNameRunPool));
    } else if (state == q - 1) {
        FEN_CYCLES(4);
        FEN_CALL(DlgA488Update);
        fen::St32(r, r[5] + kXbDialogResult, r[0]);
        if (r[0] == kNameTaken) {
            FEN_CALL(DlgA488Result);
            r[1] = r[0];
            r[0] = r[5] + kXbName;
            r[2] = kXbNameField;
            FEN_CALL_NTH(MemCopy8, 1);
            SetState(r, q);
        } else if (r[0] == kNameLeft) {
            SetState(r, q);
        }
    } else if (state == q) {
        FEN_CYCLES(4);
        FEN_CALL(DlgA488Close);
        if (r[0] == 0) return fen::Flow::Next;
        r[0] = fen::Ld32(r, r[5] + kXbDialogResult);
        if (r[0] == kNameTaken) {
            SetState(r, fen::Ld32(r, kTextEntryPool));
        } else if (r[0] == kNameLeft) {
            if (fen::Ld8(r, r[5] + kXbCodeEditable) == 0) {
                r[0] = kDone;
                return fen::Flow::Next;
            }
            FEN_DO(Forward(f, r, nthForwardPromptA + 4));
            SetState(r, kQuery);
        }
        r[0] = kRunning;
    } else if (state == q + 1) {
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + kFrameName;
        r[1] = r[5] + kXbName;
        r[2] = kXbNameBytes;
        FEN_CALL_NTH(TextCopyBounded, 1);
        r[0] = r[fen::SP] + kFrameName;
        FEN_CALL(TextEntryOpen);
        FEN_CALL(TextEntrySetAltFormat);
        SetState(r, p);
    } else if (state == p) {
        FEN_CYCLES(4);
        FEN_CALL(TextEntryUpdate);
        if (r[0] == 0 || r[0] == 1) {
            fen::St8(r, r[5] + kXbEntryResult, r[0]);
            SetState(r, fen::Ld32(r, kStoreMessagePool));
        }
        r[0] = kRunning;
    } else if (state == p + 1) {
        FEN_CYCLES(4);
        FEN_CALL(TextEntryClose);
        if (r[0] == 0) return fen::Flow::Next;
        if (fen::Ld8(r, r[5] + kXbEntryResult) != 0) {
            // Back from the text entry: the name dialog again.
            FEN_DO(Forward(f, r, nthForwardPromptA + 5));
            SetState(r, kNameDialog);
        } else {
            FEN_DO(StoreName(f, r));
        }
        r[0] = kRunning;
    } else if (state == p + 2) {
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 2));
        if (r[0] != 0) {
            if (!NewPeer(r)) {
                r[0] = kDone;
                return fen::Flow::Next;
            }
            SetState(r, kCommit);
        }
        r[0] = kRunning;
    } else if (state == kCommit) {
        FEN_CYCLES(4);
        FEN_CALL_OVERLAY(Ovl0EntryForward);
        FEN_DO(Message(f, r, 0, fen::Ld32(r, kSavingTextPool), nthOv7MessageOpen + 3));
        SetState(r, fen::Ld32(r, kSaveWaitPool));
    } else if (state == rr - 1) {
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 3));
        if (r[0] != 0) {
            r[0] = kPointerX;
            r[1] = kPointerY;
            r[2] = 1;
            FEN_CALL(PointerSpriteShow);
            SetState(r, rr);
            FEN_CALL(SleepModeDisable);
        }
        r[0] = kRunning;
    } else if (state == rr) {
        FEN_CYCLES(4);
        r[0] = kSaveKind;
        FEN_CALL(SaveDataWrite);
        r[6] = r[0];
        FEN_CALL(SleepModeEnable);
        FEN_CALL(PointerSpriteHide);
        if (r[6] == 1) {
            r[0] = kSaveEnded;
            return fen::Flow::Next;
        }
        FEN_DO(Message(f, r, kMessageFlags, r[6] == 0 ? kSavedText : fen::Ld32(r, kSaveFailedPool),
                       nthOv7MessageOpen + 4));
        SetState(r, fen::Ld32(r, kSaveStatePool));
    } else if (state == rr + 1 || state == s || state == s + 1) {
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 4));
        r[0] = r[0] == 0 ? kRunning : state == s + 1 ? kDoneOther : kDone;
        return fen::Flow::Next;
    }
    r[0] = kRunning;
    return fen::Flow::Next;
}
} // namespace

// (peer slot, negative for a new peer): the slot's code and name, or the default code.
FEN_FUNC(Ov7XferBCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[0] = kXferBBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kXferBCreatePool);
    fen::St32(r, r[4], r[0]);
    r[1] = kXferBBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(12);
    r[5] = fen::Ld32(r, r[4]);
    fen::St32(r, r[5] + kXbState, 0);
    fen::St32(r, r[5] + kXbSlot, r[6]);
    fen::St32(r, r[5] + kXbCodeLo, fen::Ld32(r, kXferBDefaultCodePool));
    fen::St32(r, r[5] + kXbCodeHi, kXbCodeDefaultHi);
    fen::St8(r, r[5] + kXbChanged, 0);
    fen::St8(r, r[5] + kXbCodeEditable, 1);
    if (static_cast<s32>(r[6]) < 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL_OVERLAY(Ovl0PeerCode);
    FEN_CYCLES(4);
    if (r[0] == 0 && r[1] == 0) {
        // No code: the name alone can be changed.
        fen::St8(r, r[5] + kXbCodeEditable, 0);
    } else {
        fen::St32(r, r[5] + kXbCodeLo, r[0]);
        fen::St32(r, r[5] + kXbCodeHi, r[1]);
        r[0] = r[6];
        FEN_CALL_OVERLAY(Ovl0PeerQuery);
        FEN_CYCLES(3);
        if (r[0] != 0) fen::St8(r, r[5] + kXbCodeEditable, 0);
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL_OVERLAY(Ovl0PeerName);
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = r[5] + kXbName;
    r[2] = kXbNameBytes;
    FEN_CALL(MemCopy8);
    FEN_CYCLES(3);
    r[0] = r[5] + kXbNameAtCreate;
    r[1] = r[5] + kXbName;
    FEN_CALL(TextCopy);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// One frame: 0 running, 1 finished, 2 finished another way, 3 the save ended the scene.
FEN_FUNC(Ov7XferBRun) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    r[5] = fen::Ld32(r, fen::Ld32(r, kXferBRunPool));
    FEN_DO(Step(f, r, 1, 1, 1));
    FEN_CYCLES(3);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
