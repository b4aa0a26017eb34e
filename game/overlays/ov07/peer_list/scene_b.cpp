// Scene B's per-frame step: the list of overlay 0's registered peers, the
// per-entry menu (sub-scene B, removal, the per-peer flag), the removal of
// the marked peers with the link sequence where a peer needs it (every slot
// put back when it does not confirm), and the commit and save that any change
// leads to before the scene ends.
#include "game/overlays/ov07/layout.h"

using namespace ov07;

namespace {
constexpr u32 kRunning = 0, kFinished = 1, kEndedBySave = 2;
constexpr u32 kStart = 0, kStartWait = 1, kList = 0x1000, kEntryMenu = 0x3000, kXferB = 0x4000, kRemoval = 0x5000,
              kFlagMenu = 0x6000, kCommit = 0x7000;
constexpr u32 kMessageFlags = 0x1C, kSavedText = 0x23C, kSaveKind = 3;
constexpr u32 kPointerX = 0xE0, kPointerY = 0x88;
constexpr u32 kItemXferB = 10, kItemRemove = 11, kItemFlag = 12, kItemUnavailable = 3, kFlagItem = 2;
constexpr u32 kEntrySlot = 0, kFlagSlot = 1;
constexpr u32 kSetupRows = 13, kSetupColumns = 16, kListPerPage = 8;
constexpr u32 kPoolK = 0x0233D8D8, kPoolJ = 0x0233D8DC, kPoolL = 0x0233D8E0, kStartTextPool = 0x0233D8E4,
              kListBuildPool = 0x0233D8E8, kSetupHalfPool = 0x0233D8EC, kListArgEPool = 0x0233D8F0,
              kListArgAPool = 0x0233D8F4, kListArgBPool = 0x0233D8F8, kListArgDPool = 0x0233D8FC,
              kLeavePool = 0x0233D900, kMarkedMenuPool = 0x0233D904, kMarkedTextPool = 0x0233D908,
              kPanelAPool = 0x0233D90C, kPanelBPool = 0x0233D910, kEntryTablePool = 0x0233D914,
              kEntryArgAPool = 0x0233D918, kEntryArgBPool = 0x0233D91C, kEntryItemsPool = 0x0233D920,
              kEntryRunPool = 0x0233D924, kRemoveMenuPool = 0x0233D928, kRemoveTextPool = 0x0233D92C,
              kFlagOnTextPool = 0x0233D930, kFlagOffTextPool = 0x0233D934, kFlagMenuPool = 0x0233D938,
              kXferBRunPool = 0x0233D93C, kLinkTextPool = 0x0233D940, kRemovedTextPool = 0x0233D944,
              kRemovedPool = 0x0233D948, kLinkRunPool = 0x0233D94C, kLinkDonePool = 0x0233D950,
              kPutBackTextPool = 0x0233D954, kFlagClearedTextPool = 0x0233D958, kFlagSetTextPool = 0x0233D95C,
              kFlagDonePool = 0x0233D960, kSavingTextPool = 0x0233D964, kSaveWaitPool = 0x0233D968,
              kSaveDonePool = 0x0233D96C, kSaveFailedPool = 0x0233D970;
constexpr u32 kFrame = 0x14; // three outgoing stack words

void SetState(u32* r, u32 state) { fen::St32(r, r[5] + kSbState, state); }
u32 EntryAt(u32* r, u32 i) { return r[5] + kSbEntries + fen::Lsl(i, 2); }
u32 SelectedSlot(u32* r) { return fen::Ld16(r, EntryAt(r, fen::Ld32(r, r[5] + kSbSelected))); }
u32 MenuId(u32* r) { return static_cast<u32>(fen::LdS8(r, r[5] + kSbMenuId)); }
u32 CopyName(u32 block, u32 slot) { return block + kSbPeerCopies + slot * kSbPeerCopyBytes; }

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
fen::Flow Choice(fen::Frame& f, u32* r, u32 kind, u32 a, u32 b, u32 cursor, u32 nth) {
    fen::OutArg(r, 0, cursor);
    r[0] = 0;
    r[1] = kind;
    r[2] = a;
    r[3] = b;
    FEN_CALL_NTH(Ov7ChoiceOpen, nth);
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
fen::Flow PanelClose(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[5] + kSbPanel;
    FEN_CALL_NTH(WinHPanelClose, nth);
    return fen::Flow::Next;
}

// r0 = overlay 0's verdict whether removing the selected peer needs the link sequence.
fen::Flow PeerStateOfSelected(fen::Frame& f, u32* r) {
    r[0] = SelectedSlot(r);
    FEN_CALL_OVERLAY_NTH(Ovl0PeerQuery, 1);
    return fen::Flow::Next;
}
fen::Flow LinkFinalByte(fen::Frame& f, u32* r) {
    FEN_CALL(Ov7LinkStepStatus);
    return fen::Flow::Next;
}

// The list menu over the occupied slots, or the existing one put back into use.
fen::Flow OpenList(fen::Frame& f, u32* r, u32 j) {
    if (MenuId(r) != 0x1000 - j) {
        r[0] = MenuId(r);
        FEN_CALL(MenuDReset);
        return fen::Flow::Next;
    }
    r[6] = 0; // n
    for (r[7] = 0; r[7] < kSbEntryCapacity; r[7]++) {
        FEN_CYCLES(6);
        r[0] = r[7];
        FEN_CALL_OVERLAY(Ovl0IndexCallA);
        if (r[0] == 0) continue;
        fen::St16(r, EntryAt(r, r[6]), r[7]);
        fen::St8(r, EntryAt(r, r[6]) + kSbEntryMark, 0);
        r[6]++;
    }
    fen::St32(r, r[5] + kSbEntryCount, r[6]);
    fen::St32(r, r[5] + kSbMenuSetup, fen::Ld32(r, r[5] + kSbSelected));
    fen::St32(r, r[5] + kSbMenuSetup + 4, kSetupRows);
    fen::St16(r, r[5] + kSbMenuSetup + 8, fen::Ld32(r, kSetupHalfPool));
    fen::St32(r, r[5] + kSbMenuSetup + 12, kSetupColumns);
    fen::OutArg(r, 0, fen::Ld32(r, kListArgEPool));
    fen::OutArg(r, 1, r[6]);
    fen::OutArg(r, 2, kListPerPage);
    r[0] = fen::Ld32(r, kListArgAPool);
    r[1] = fen::Ld32(r, kListArgBPool);
    r[2] = r[5] + kSbMenuSetup;
    r[3] = fen::Ld32(r, kListArgDPool);
    FEN_CALL(MenuDCreate);
    fen::St8(r, r[5] + kSbMenuId, r[0]);
    return fen::Flow::Next;
}

fen::Flow ListRun(fen::Frame& f, u32* r, u32 nth) {
    r[0] = MenuId(r);
    FEN_CALL(MenuDSelectedIndex);
    fen::St32(r, r[5] + kSbSelected, r[0]);
    r[1] = static_cast<u32>(static_cast<s8>(r[0]));
    r[0] = kSceneBListSlot;
    FEN_CALL_OVERLAY(Ov1SavedIndexSetE);
    r[0] = MenuId(r);
    FEN_CALL(MenuDIsOpen);
    if (r[0] != 0) return fen::Flow::Next;
    r[0] = MenuId(r);
    FEN_CALL(MenuDSelectedItem);
    r[6] = r[0];
    if (MenuId(r) != kNoWindowWord) {
        r[0] = MenuId(r);
        FEN_CALL(WindowEraseCells);
        r[0] = MenuId(r);
        FEN_CALL(MenuDClose);
        fen::St8(r, r[5] + kSbMenuId, kNoMenu);
    }
    if (static_cast<s32>(r[6]) < 0) {
        SetState(r, fen::Ld8(r, r[5] + kSbChanged) != 0 ? kCommit : fen::Ld32(r, kLeavePool));
        return fen::Flow::Next;
    }
    FEN_CALL(Ov7SceneBMarkedCount);
    if (static_cast<s32>(r[0]) > 1) {
        FEN_DO(Choice(f, r, 0, fen::Ld32(r, kMarkedMenuPool), fen::Ld32(r, kMarkedTextPool), 1, nth));
        SetState(r, kRemoval);
    } else if (r[0] == 1) {
        // The one marked entry is the one the menu acts on.
        u32 i = 0;
        while (fen::Ld8(r, EntryAt(r, i) + kSbEntryMark) == 0) {
            FEN_CYCLES(5);
            i++;
        }
        fen::St32(r, r[5] + kSbSelected, i);
        SetState(r, kEntryMenu);
    } else {
        fen::St32(r, r[5] + kSbSelected, r[6]);
        fen::St8(r, EntryAt(r, r[6]) + kSbEntryMark, 1);
        SetState(r, kEntryMenu);
    }
    return fen::Flow::Next;
}

fen::Flow EntryMenuOpen(fen::Frame& f, u32* r) {
    r[0] = r[5] + kSbPanel;
    r[1] = fen::Ld32(r, kPanelAPool);
    r[2] = fen::Ld32(r, kPanelBPool);
    FEN_CALL(WinHPanelOpen);
    for (u32 k = 0; k < 4; k++) fen::St8(r, r[5] + kSbItemFlags + k, 0);
    FEN_CALL_AT_NTH(kOvl0TextStored, 1);
    if (r[0] == 0 || FEN_VALUE(PeerStateOfSelected(f, r), r[0]) == 0)
        fen::St8(r, r[5] + kSbItemFlags + kFlagItem, kItemUnavailable);
    r[0] = kEntrySlot;
    FEN_CALL_OVERLAY_NTH(Ov1SavedIndexGetE, 1);
    r[1] = fen::Ld32(r, kEntryTablePool);
    fen::St32(r, r[5] + kSbPrompt, fen::Ld32(r, r[1] + fen::Lsl(r[0], 3)));
    fen::OutArg(r, 0, fen::Ld32(r, kEntryArgAPool));
    fen::OutArg(r, 1, fen::Ld32(r, kEntryArgBPool));
    fen::OutArg(r, 2, 0);
    r[0] = 0;
    r[1] = 0;
    r[2] = fen::Ld32(r, kEntryItemsPool);
    r[3] = r[5] + kSbPrompt;
    FEN_CALL(Ov7ChoiceOpenEx);
    SetState(r, fen::Ld32(r, kEntryRunPool));
    return fen::Flow::Next;
}

fen::Flow EntryMenuRun(fen::Frame& f, u32* r, u32 nthOv7ChoiceCursor, u32 nthOv1SavedIndexSetE, u32 nthWinHPanelClose,
                       u32 nthOv7ChoiceOpen) {
    FEN_CALL_NTH(Ov7ChoiceStep, 1);
    r[6] = r[0];
    FEN_DO(Remember(f, r, kEntrySlot, nthOv7ChoiceCursor, nthOv1SavedIndexSetE));
    r[0] = fen::Ld32(r, r[5] + kSbPanel);
    if (r[0] != 0) FEN_CALL(WinHPanelUpdate);
    if (r[6] == kItemXferB) {
        FEN_DO(PanelClose(f, r, nthWinHPanelClose));
        SetState(r, kXferB);
    } else if (r[6] == kItemRemove) {
        FEN_DO(PanelClose(f, r, nthWinHPanelClose + 1));
        FEN_DO(Choice(f, r, 0, fen::Ld32(r, kRemoveMenuPool), fen::Ld32(r, kRemoveTextPool), 1, nthOv7ChoiceOpen));
        SetState(r, kRemoval);
    } else if (r[6] == kItemFlag) {
        FEN_DO(PanelClose(f, r, nthWinHPanelClose + 2));
        r[0] = SelectedSlot(r);
        FEN_CALL_AT_NTH(kOvl0PeerFlagGet, 1);
        r[7] = fen::Ld32(r, r[0] != 0 ? kFlagOnTextPool : kFlagOffTextPool);
        r[0] = kFlagSlot;
        FEN_CALL_OVERLAY_NTH(Ov1SavedIndexGetE, 2);
        FEN_DO(Choice(f, r, 8, fen::Ld32(r, kFlagMenuPool), r[7], r[0], nthOv7ChoiceOpen + 1));
        SetState(r, kFlagMenu);
    } else if (r[6] == kPromptLeft) {
        FEN_DO(PanelClose(f, r, nthWinHPanelClose + 3));
        SetState(r, kList);
    }
    return fen::Flow::Next;
}

// The marked peers cleared, after a copy of every slot; the link sequence
// first confirms the removal when one of them needs it.
fen::Flow Remove(fen::Frame& f, u32* r, u32 k, u32 nth) {
    for (r[7] = 0; r[7] < kSbEntryCapacity; r[7]++) {
        FEN_CYCLES(6);
        r[0] = r[7];
        r[1] = CopyName(r[5], r[7]) + kSbPeerCopyIdentity;
        r[2] = CopyName(r[5], r[7]);
        FEN_CALL_AT_NTH(kOvl0PeerRead, 1);
    }
    r[6] = 0; // need
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(fen::Ld32(r, r[5] + kSbEntryCount)); r[7]++) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, EntryAt(r, r[7]) + kSbEntryMark) == 0) continue;
        r[0] = fen::Ld16(r, EntryAt(r, r[7]));
        FEN_CALL_OVERLAY_NTH(Ovl0PeerQuery, 2);
        if (r[0] != 0) r[6] = 1;
        r[0] = fen::Ld16(r, EntryAt(r, r[7]));
        FEN_CALL_OVERLAY(Ovl0SlotClear);
    }
    if (r[6] == 0) {
        FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kRemovedTextPool), nth));
        SetState(r, fen::Ld32(r, kRemovedPool));
    } else {
        FEN_CALL(Ov7Head);
        SetState(r, k);
        FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kLinkTextPool), nth + 1));
    }
    return fen::Flow::Next;
}

// The link sequence's verdict on the removal.
fen::Flow LinkConfirm(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL(Ov7LinkStepRun);
    if (r[0] == 0) return fen::Flow::Next;
    r[6] = r[0] == 1 && FEN_VALUE(LinkFinalByte(f, r), r[0]) != 0;
    if (r[6] != 0) {
        FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kRemovedTextPool), nth));
    } else {
        for (r[7] = 0; r[7] < kSbEntryCapacity; r[7]++) {
            FEN_CYCLES(6);
            r[0] = r[7];
            r[1] = CopyName(r[5], r[7]) + kSbPeerCopyIdentity;
            r[2] = CopyName(r[5], r[7]);
            FEN_CALL_OVERLAY(Ovl0CopyRecord16);
        }
        FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kPutBackTextPool), nth + 1));
    }
    SetState(r, fen::Ld32(r, kLinkDonePool));
    fen::St8(r, r[5] + kSbRemovalConfirmed, r[6]);
    FEN_CALL(Ov7LinkStepFree);
    return fen::Flow::Next;
}

fen::Flow FlagMenuRun(fen::Frame& f, u32* r, u32 nthOv7ChoiceCursor, u32 nthOv1SavedIndexSetE,
                      u32 nthOv7MessageOpen) {
    FEN_CALL_NTH(Ov7ChoiceStep, 3);
    r[6] = r[0];
    FEN_DO(Remember(f, r, kFlagSlot, nthOv7ChoiceCursor, nthOv1SavedIndexSetE));
    if (r[6] == 1) {
        r[0] = SelectedSlot(r);
        FEN_CALL_AT_NTH(kOvl0PeerFlagGet, 2);
        r[1] = r[0] != 0 ? 0 : 1;
        r[7] = fen::Ld32(r, r[0] != 0 ? kFlagClearedTextPool : kFlagSetTextPool);
        r[0] = SelectedSlot(r);
        FEN_CALL_OVERLAY(Ovl0SlotSetByte);
        fen::St8(r, r[5] + kSbChanged, 1);
        FEN_DO(Message(f, r, kMessageFlags, r[7], nthOv7MessageOpen));
        SetState(r, fen::Ld32(r, kFlagDonePool));
    } else if (r[6] == 2 || r[6] == kPromptLeft) {
        SetState(r, kList);
    }
    return fen::Flow::Next;
}

// One frame; r0 = the result.
fen::Flow Step(fen::Frame& f, u32* r, u32 nthOv7MessageOpen, u32 nthOv7MessageStep, u32 nthOv1SavedIndexSetE,
               u32 nthOv7ChoiceOpen, u32 nthOv7ChoiceCursor, u32 nthWinHPanelClose) {
    const u32 state = fen::Ld32(r, r[5] + kSbState);
    const u32 k = fen::Ld32(r, kPoolK), j = fen::Ld32(r, kPoolJ), l = fen::Ld32(r, kPoolL);
    if (state == kStart) {
        FEN_CYCLES(4);
        FEN_DO(Message(f, r, kMessageFlags, fen::Ld32(r, kStartTextPool), nthOv7MessageOpen));
        SetState(r, kStartWait);
    } else if (state == kStartWait) {
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep));
        if (r[0] != 0) SetState(r, kList);
    } else if (state == kList) {
        FEN_CYCLES(4);
        FEN_CALL(ForwardPromptA);
        SetState(r, fen::Ld32(r, kListBuildPool));
    } else if (state == j - 1) {
        FEN_CYCLES(4);
        FEN_DO(OpenList(f, r, j));
        SetState(r, j);
    } else if (state == j) {
        FEN_CYCLES(4);
        FEN_DO(ListRun(f, r, nthOv7ChoiceOpen));
    } else if (state == kEntryMenu) {
        FEN_CYCLES(4);
        FEN_DO(EntryMenuOpen(f, r));
    } else if (state == k - 0x2000) {
        FEN_CYCLES(4);
        FEN_DO(EntryMenuRun(f, r, nthOv7ChoiceCursor, nthOv1SavedIndexSetE + 1, nthWinHPanelClose,
                            nthOv7ChoiceOpen + 1));
    } else if (state == kXferB) {
        FEN_CYCLES(4);
        r[0] = SelectedSlot(r);
        FEN_CALL(Ov7XferBCreate);
        SetState(r, fen::Ld32(r, kXferBRunPool));
    } else if (state == k - 0x1000) {
        FEN_CYCLES(4);
        FEN_CALL(Ov7XferBRun);
        if (r[0] == 1 || r[0] == 2) {
            FEN_CALL(Ov7XferBChanged);
            if (r[0] != 0) fen::St8(r, r[5] + kSbChanged, 1);
            FEN_CALL_NTH(Ov7XferBFree, 1);
            SetState(r, kList);
        } else if (r[0] == 3) {
            FEN_CALL_NTH(Ov7XferBFree, 2);
            r[0] = kEndedBySave;
            return fen::Flow::Next;
        }
    } else if (state == kRemoval) {
        FEN_CYCLES(4);
        FEN_CALL_NTH(Ov7ChoiceStep, 2);
        if (r[0] == 2 || r[0] == kPromptLeft)
            SetState(r, kList);
        else if (r[0] == 1)
            FEN_DO(Remove(f, r, k, nthOv7MessageOpen + 1));
    } else if (state == k) {
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 1));
        if (r[0] != 0) SetState(r, fen::Ld32(r, kLinkRunPool));
    } else if (state == k + 1) {
        FEN_CYCLES(4);
        FEN_DO(LinkConfirm(f, r, nthOv7MessageOpen + 3));
    } else if (state == k + 2) {
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 2));
        if (r[0] != 0) {
            fen::St8(r, r[5] + kSbChanged, 1);
            FEN_CALL_OVERLAY(Ovl0IndexScan);
            SetState(r, r[0] == 0 ? kCommit : kList);
        }
    } else if (state == k + 3) {
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 3));
        if (r[0] != 0) SetState(r, fen::Ld8(r, r[5] + kSbRemovalConfirmed) == 0 ? kList : kCommit);
    } else if (state == kFlagMenu) {
        FEN_CYCLES(4);
        FEN_DO(FlagMenuRun(f, r, nthOv7ChoiceCursor + 1, nthOv1SavedIndexSetE + 2, nthOv7MessageOpen + 5));
    } else if (state == k + 0x1000) {
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 4));
        if (r[0] != 0) SetState(r, kList);
    } else if (state == kCommit) {
        FEN_CYCLES(4);
        FEN_CALL_OVERLAY(Ovl0EntryForward);
        FEN_DO(Message(f, r, 0, fen::Ld32(r, kSavingTextPool), nthOv7MessageOpen + 6));
        SetState(r, fen::Ld32(r, kSaveWaitPool));
        fen::St8(r, r[5] + kSbRemovalConfirmed, 0);
        fen::St8(r, r[5] + kSbChanged, 0);
    } else if (state == l - 1) {
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 5));
        if (r[0] != 0) {
            r[0] = kPointerX;
            r[1] = kPointerY;
            r[2] = 1;
            FEN_CALL(PointerSpriteShow);
            SetState(r, l);
            FEN_CALL(SleepModeDisable);
        }
    } else if (state == l) {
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
                       nthOv7MessageOpen + 7));
        SetState(r, fen::Ld32(r, kSaveDonePool));
    } else if (state == l + 1) {
        FEN_CYCLES(4);
        FEN_DO(MessageOver(f, r, nthOv7MessageStep + 6));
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

// One frame: 0 running, 1 finished, 2 finished after a save result of 1 or
// sub-scene B's result 3.
FEN_FUNC(Ov7SceneBUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    r[5] = fen::Ld32(r, fen::Ld32(r, kSceneBUpdatePool));
    FEN_DO(Step(f, r, 1, 1, 2, 1, 1, 1));
    FEN_CYCLES(3);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
