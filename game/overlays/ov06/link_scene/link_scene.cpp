// The wireless receive scene's per-frame step: brings up overlay 0's network
// layer and overlay 1's link, waits for the other console and the player's
// confirmation, keeps the exchange records of the packets that pass their
// identifier, console and CRC tests and the record checks, lets the player
// take one in the list phase (into the record area, through the replace menu
// when it is full, or as game flag 2), then ends the link and saves the game
// or closes the network layer. 0 while it runs; 1 once the network layer is
// closed, 2 after the final message, 3 when the save or the closing failed.
#include "game/main/scene/layout.h"
#include "game/overlays/ov06/layout.h"

using namespace ov06;

namespace {
constexpr u32 kRunning = 0, kClosed = 1, kFinished = 2, kFailed = 3;

// State codes the step stores as numbers; the others are literal words (P,
// K2, LC and the words of the states named after them).
constexpr u32 kNetStart = 0, kNetWait = 1, kLinkBegin = 0x1000, kSaveMsg = 0x4000, kListPhase = 0x5000,
              kCloseCheck = 0x6000, kFinalMsg = 0x8000;
constexpr u32 kAbortPool = 0x0233E8E8, kSavedPool = 0x0233E8E4, kClosePollPool = 0x0233E8EC;
constexpr u32 kLinkWaitPool = 0x0233E8F0, kConfirmWaitPool = 0x0233E8F8, kRecvWaitPool = 0x0233E8FC,
              kEndWaitPool = 0x0233E934, kSavePool = 0x0233E940, kSaveWaitPool = 0x0233E93C,
              kFailMsgPool = 0x0233E948, kCloseBeginPool = 0x0233E954;
// Texts.
constexpr u32 kConfirmTextPool = 0x0233E8F4, kSavingTextPool = 0x0233E938, kSaveFailedTextPool = 0x0233E944,
              kFlagSavedTextPool = 0x0233E94C, kRecordSavedTextPool = 0x0233E950, kNoRecordTextPool = 0x0233E91C,
              kFlagKnownTextPool = 0x0233E92C, kTakenTextPool = 0x0233E930;
constexpr u32 kSavedText = 0x23C, kListIntroFromSaved = 0x860;
// The packet tests: the two identifiers and the diagnostic of each test, in
// the order they run, and of a record that fails the kind tests.
constexpr u32 kFirstIdPool = 0x0233E900, kSecondIdPool = 0x0233E908;
constexpr u32 kBadFirstIdPool = 0x0233E904, kBadSecondIdPool = 0x0233E90C, kBadConsolePool = 0x0233E910,
              kBadCrcPool = 0x0233E914, kBadRecordPool = 0x0233E918;
// The list phase: the messages' idle time-out and the leave prompt.
constexpr u32 kIdleFramesPool = 0x0233E920, kLeaveItemsPool = 0x0233E924, kLeaveWordPool = 0x0233E928;

// Overlay 0's routine at this address has no row of its own.
constexpr u32 kOvl0StateNotify = 0x022BD264;
// Overlay 1's link status.
constexpr u32 kLinkStartFailed = 1, kLinkPackets = 4, kLinkAborted = 5, kLinkEnded = 6, kLinkFailed = 8;
constexpr u32 kStartNeedsStep = 3;
constexpr u32 kSaveOk = 0, kSaveEnds = 1, kSaveKind = 3;
constexpr u32 kPointerX = 224, kPointerY = 136;
constexpr u32 kClosingDone = 1, kClosingFailed = 2, kClosingDoneB = 3;

// ExchangeRecord slots.
constexpr u32 kRecordBytes = scene::kEntryBytes, kRecordSlots = 16;
// Received packets: the header before the record's bit stream.
constexpr u32 kPkFirstId = 0, kPkSecondId = 4, kPkCrc = 8, kPkConsole = 12, kPkPayload = 32;

// List-phase sub-states, the scene controller's list and the prompts' results.
constexpr u32 kSubNoRecord = 0, kSubNoRecordWait = 1, kSubIntro = 2, kSubIntroWait = 3, kSubOpenList = 4,
              kSubList = 5, kSubTaken = 6, kSubLeavePrompt = 7, kSubReplaceOpen = 8, kSubReplace = 9;
constexpr u32 kSubKept = kSubIntro;
constexpr u32 kListMode = 20, kListLeft = 0xFFFFFFFF, kListChosen = 1;
constexpr u32 kLeaveSlot = 4;
constexpr u32 kMenuTaken = 2, kMenuGaveUp = 1;
constexpr u32 kFlagVariable = 2;

// Frame: one outgoing word, the packet's length, the held buttons, a bit
// stream and a touch snapshot.
constexpr u32 kFrameLength = 4, kFrameHeld = 8, kFrameStream = 12, kFrameTouch = 28, kFrame = 64;

// r4 holds the address of the block's pointer word for the whole call.
inline u32 Block(u32* r) { return fen::Ld32(r, r[4]); }
inline void SetState(u32* r, u32 state) { fen::St32(r, Block(r) + kLsState, state); }
inline void SetSub(u32* r, u32 sub) { fen::St32(r, Block(r) + kLsListState, sub); }
inline u32 Chosen(u32* r) { return Block(r) + kLsSlots + kRecordBytes * fen::Ld32(r, Block(r) + kLsChosen); }
inline bool Is(u32 v, u32 a, u32 b) { return v == a || v == b; }

// Ov6TextPromptOpen (window kind, text id).
fen::Flow Message(fen::Frame& f, u32* r, u32 kind, u32 text, u32 nth) {
    r[0] = kind;
    r[1] = text;
    FEN_CALL_NTH(Ov6TextPromptOpen, nth);
    return fen::Flow::Next;
}
// r0 = 18 once the message has ended.
fen::Flow MessageStep(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(Ov6TextPromptStep, nth);
    return fen::Flow::Next;
}
// r0 = overlay 1's link status.
fen::Flow Status(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_OVERLAY_NTH(Ov1LinkStatus, nth);
    return fen::Flow::Next;
}
fen::Flow EndLink(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_OVERLAY_NTH(Ov1LinkEnd, nth);
    return fen::Flow::Next;
}

// The packets overlay 1 received, each checked and its record kept in the
// next free slot; then the list phase, on the intro when one was kept.
fen::Flow ReceivePackets(fen::Frame& f, u32* r) {
    FEN_CYCLES(2);
    FEN_CALL_OVERLAY(Ov1LinkRecvCount);
    FEN_CYCLES(2);
    r[7] = r[0];
    if (static_cast<s32>(r[7]) <= 0) {
        SetSub(r, kSubNoRecord);
        SetState(r, kListPhase);
        return fen::Flow::Next;
    }
    r[8] = 0; // kept
    // The slots hold sixteen records: later packets are not looked at.
    for (r[6] = 0; r[6] < r[7] && r[8] < kRecordSlots; r[6]++) {
        FEN_CYCLES(4);
        r[0] = r[6];
        r[1] = r[fen::SP] + kFrameLength;
        FEN_CALL_OVERLAY(Ov1LinkRecvPacket);
        FEN_CYCLES(4);
        r[9] = r[0];
        r[10] = fen::Ld32(r, r[fen::SP] + kFrameLength) - kPkPayload; // the payload's bytes
        r[0] = 0;
        if (fen::Ld32(r, r[9] + kPkFirstId) != fen::Ld32(r, kFirstIdPool)) {
            r[0] = fen::Ld32(r, kBadFirstIdPool);
        } else if (fen::Ld32(r, r[9] + kPkSecondId) != fen::Ld32(r, kSecondIdPool)) {
            r[0] = fen::Ld32(r, kBadSecondIdPool);
        } else {
            FEN_CALL(TextGlobalByte1);
            FEN_CYCLES(3);
            if (fen::Ld32(r, r[9] + kPkConsole) != static_cast<u32>(static_cast<s8>(r[0]))) {
                r[0] = fen::Ld32(r, kBadConsolePool);
            } else {
                r[0] = r[9] + kPkPayload;
                r[1] = r[10];
                FEN_CALL(Crc32Buffer);
                FEN_CYCLES(3);
                r[0] = fen::Ld32(r, r[9] + kPkCrc) != r[0] ? fen::Ld32(r, kBadCrcPool) : 0;
            }
        }
        if (r[0] != 0) {
            FEN_CALL_NTH(DebugFormat256, 1);
            continue;
        }
        FEN_CYCLES(6);
        r[5] = Block(r) + kLsSlots + kRecordBytes * r[8];
        r[0] = r[fen::SP] + kFrameStream;
        r[1] = r[9] + kPkPayload;
        r[2] = r[10];
        FEN_CALL(BitStreamInit);
        r[0] = r[fen::SP] + kFrameStream;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(Entry32Read);
        r[0] = r[fen::SP] + kFrameStream;
        FEN_CALL(BitStreamEnd);
        r[0] = r[5];
        FEN_CALL_NTH(Entry32IsKind14Var2, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[5];
            FEN_CALL(Entry32ValidateStored);
            FEN_CYCLES(2);
        }
        if (r[0] != 0) {
            r[8]++;
            continue;
        }
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, kBadRecordPool);
        FEN_CALL_NTH(DebugFormat256, 2);
        fen::St8(r, r[5] + scene::kEntryState, 0);
        fen::St8(r, r[5] + scene::kEntryKey, 0xFF);
        fen::St8(r, r[5] + scene::kEntryKey2, 0);
        fen::St8(r, r[5] + scene::kEntryParamKind, 0);
    }
    FEN_CYCLES(5);
    fen::St32(r, Block(r) + kLsKept, r[8]);
    SetSub(r, static_cast<s32>(r[8]) > 0 ? kSubKept : kSubNoRecord);
    SetState(r, kListPhase);
    return fen::Flow::Next;
}

// The idle wait of a list-phase message: a held button or a touch restarts
// the time-out; r0 = 1 once the message was confirmed or timed out.
fen::Flow IdleWait(fen::Frame& f, u32* r, bool panel, u32 nthInputGetHeld, u32 nthGlobalFlagIsSet,
                   u32 nthTouchSnapshotGet, u32 nthTouchInRect, u32 nthOv6TextPromptStep) {
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[fen::SP] + kFrameHeld;
    FEN_CALL_NTH(InputGetHeld, nthInputGetHeld);
    FEN_CALL_NTH(GlobalFlagIsSet, nthGlobalFlagIsSet);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[fen::SP] + kFrameTouch;
        FEN_CALL_NTH(TouchSnapshotGet, nthTouchSnapshotGet);
        r[0] = r[fen::SP] + kFrameTouch;
        r[1] = 1;
        r[2] = 0;
        FEN_CALL_NTH(TouchInRect, nthTouchInRect);
    }
    FEN_CYCLES(6);
    r[1] = Block(r);
    if (fen::Ld16(r, r[fen::SP] + kFrameHeld) != 0 || r[0] != 0)
        fen::St32(r, r[1] + kLsIdleFrames, fen::Ld32(r, kIdleFramesPool));
    if (static_cast<s32>(fen::Ld32(r, r[1] + kLsIdleFrames)) > 0)
        fen::St32(r, r[1] + kLsIdleFrames, fen::Ld32(r, r[1] + kLsIdleFrames) - 1);
    FEN_DO(MessageStep(f, r, nthOv6TextPromptStep));
    r[5] = r[0];
    if (panel) FEN_CALL(SceneCtlPanelUpdate);
    FEN_CYCLES(4);
    r[0] = r[5] == kPromptLeft || static_cast<s32>(fen::Ld32(r, Block(r) + kLsIdleFrames)) <= 0 ? 1 : 0;
    return fen::Flow::Next;
}

// The taken record's panel and announcement, after the record went into the
// area (or set the flag); the taken flag for the save.
fen::Flow Announce(fen::Frame& f, u32* r, u32 nthOv6TextPromptOpen, u32 nthSceneCtlPanelCreate) {
    FEN_CYCLES(3);
    fen::St8(r, Block(r) + kLsTaken, 1);
    FEN_DO(Message(f, r, kMessageWindow, fen::Ld32(r, kTakenTextPool), nthOv6TextPromptOpen));
    r[0] = Chosen(r);
    r[1] = 0;
    FEN_CALL_NTH(SceneCtlPanelCreate, nthSceneCtlPanelCreate);
    return fen::Flow::Next;
}
fen::Flow ToTaken(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::St32(r, Block(r) + kLsIdleFrames, fen::Ld32(r, kIdleFramesPool));
    SetSub(r, kSubTaken);
    return fen::Flow::Next;
}
// The chosen record: a flag record sets game flag 2 unless it is set; any
// other goes into the record area, through the replace menu when it is full.
fen::Flow TakeRecord(fen::Frame& f, u32* r, u32 nthOv6TextPromptOpen, u32 nthSceneCtlPanelCreate) {
    FEN_CYCLES(3);
    r[0] = Chosen(r);
    FEN_CALL_NTH(Entry32IsKind14Var2, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kFlagVariable;
        FEN_CALL(GameVar4BTest);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            fen::St8(r, Block(r) + kLsTaken, 0);
            FEN_DO(Message(f, r, kMessageWindow, fen::Ld32(r, kFlagKnownTextPool), nthOv6TextPromptOpen));
        } else {
            r[0] = kFlagVariable;
            r[1] = 1;
            FEN_CALL(GameVar4BForward);
            FEN_DO(Announce(f, r, nthOv6TextPromptOpen + 1, nthSceneCtlPanelCreate));
        }
        return ToTaken(f, r);
    }
    r[0] = Chosen(r);
    FEN_CALL_NTH(ForwardArea24A, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        SetSub(r, kSubReplaceOpen); // the area took nothing
        return fen::Flow::Next;
    }
    FEN_CALL_NTH(ForwardArea24B, 1);
    FEN_CALL_NTH(ForwardArea24C, 1);
    FEN_DO(Announce(f, r, nthOv6TextPromptOpen + 2, nthSceneCtlPanelCreate + 1));
    return ToTaken(f, r);
}

// One frame of the list phase, then the closing check.
fen::Flow ListPhase(fen::Frame& f, u32* r, u32 nthOv6TextPromptOpen, u32 nthInputGetHeld, u32 nthGlobalFlagIsSet,
                    u32 nthTouchSnapshotGet, u32 nthTouchInRect, u32 nthOv6TextPromptStep, u32 nthSceneCtlPanelCreate,
                    u32 nthOv1LinkStatus) {
    FEN_CYCLES(4);
    r[11] = 0; // done
    switch (fen::Ld32(r, Block(r) + kLsListState)) {
    case kSubNoRecord:
        FEN_DO(Message(f, r, kMessageWindow, fen::Ld32(r, kNoRecordTextPool), nthOv6TextPromptOpen));
        FEN_CYCLES(4);
        fen::St32(r, Block(r) + kLsIdleFrames, fen::Ld32(r, kIdleFramesPool));
        SetSub(r, kSubNoRecordWait);
        break;
    case kSubNoRecordWait:
        FEN_DO(IdleWait(f, r, false, nthInputGetHeld, nthGlobalFlagIsSet, nthTouchSnapshotGet, nthTouchInRect,
                        nthOv6TextPromptStep));
        r[11] = r[0];
        break;
    case kSubIntro:
        FEN_DO(
            Message(f, r, kMessageWindow, fen::Ld32(r, kSavedPool) - kListIntroFromSaved, nthOv6TextPromptOpen + 1));
        SetSub(r, kSubIntroWait);
        break;
    case kSubIntroWait:
        FEN_DO(MessageStep(f, r, nthOv6TextPromptStep + 1));
        if (r[0] == kPromptLeft) SetSub(r, kSubOpenList);
        break;
    case kSubOpenList:
        FEN_CALL_NTH(ForwardPromptA, 1);
        FEN_CYCLES(4);
        r[0] = kListMode;
        r[1] = Block(r) + kLsSlots;
        r[2] = fen::Ld32(r, Block(r) + kLsKept);
        r[3] = kListLeft;
        FEN_CALL(SceneCtlOpenList);
        SetSub(r, kSubList);
        break;
    case kSubList:
        FEN_CALL(SceneCtlUpdate);
        FEN_CYCLES(2);
        if (r[0] == kListLeft) {
            FEN_CALL_NTH(SceneCtlClose, 1);
            r[0] = kLeaveSlot;
            FEN_CALL_OVERLAY(Ov1SavedIndexGetB);
            FEN_CYCLES(5);
            fen::OutArg(r, 0, r[0]);
            r[0] = 0;
            r[1] = 0;
            r[2] = fen::Ld32(r, kLeaveItemsPool);
            r[3] = fen::Ld32(r, kLeaveWordPool);
            FEN_CALL(Ov6ChoiceOpen);
            SetSub(r, kSubLeavePrompt);
        } else if (r[0] == kListChosen) {
            FEN_CALL(SceneCtlEntryHalf12);
            FEN_CYCLES(2);
            fen::St32(r, Block(r) + kLsChosen, r[0]);
            FEN_CALL_NTH(SceneCtlClose, 2);
            FEN_DO(TakeRecord(f, r, nthOv6TextPromptOpen + 2, nthSceneCtlPanelCreate));
        }
        break;
    case kSubTaken:
        FEN_DO(IdleWait(f, r, true, nthInputGetHeld + 1, nthGlobalFlagIsSet + 1, nthTouchSnapshotGet + 1,
                        nthTouchInRect + 1, nthOv6TextPromptStep + 2));
        if (r[0] != 0) {
            FEN_CALL_NTH(SceneCtlPanelFree, 1);
            r[11] = 1;
        }
        break;
    case kSubLeavePrompt:
        FEN_CALL(Ov6ChoiceStep);
        r[5] = r[0];
        FEN_CALL(Ov6ChoiceCursorGet);
        FEN_CYCLES(4);
        r[1] = static_cast<u32>(static_cast<s8>(r[0]));
        r[0] = kLeaveSlot;
        FEN_CALL_OVERLAY(Ov1SavedIndexSetB);
        FEN_CYCLES(2);
        if (r[5] == kItemFirst)
            r[11] = 1; // leave without taking
        else if (Is(r[5], kItemSecond, kPromptLeft))
            SetSub(r, kSubOpenList);
        break;
    case kSubReplaceOpen:
        FEN_CALL(Ov6MenuCreate);
        SetSub(r, kSubReplace);
        break;
    case kSubReplace:
        FEN_CALL(Ov6MenuStep);
        FEN_CYCLES(2);
        if (r[0] == kMenuTaken) {
            FEN_CALL_NTH(Ov6MenuFree, 1);
            r[0] = Chosen(r);
            FEN_CALL_NTH(ForwardArea24A, 2);
            FEN_CALL_NTH(ForwardArea24B, 2);
            FEN_CALL_NTH(ForwardArea24C, 2);
            FEN_DO(Announce(f, r, nthOv6TextPromptOpen + 5, nthSceneCtlPanelCreate + 2));
            FEN_DO(ToTaken(f, r));
        } else if (r[0] == kMenuGaveUp) {
            FEN_CALL_NTH(Ov6MenuFree, 2);
            r[11] = 1;
        }
        break;
    default: break;
    }
    FEN_DO(Status(f, r, nthOv1LinkStatus));
    FEN_CYCLES(2);
    if (r[0] == kLinkAborted) {
        FEN_CALL_NTH(SceneCtlClose, 3);
        FEN_CALL_NTH(Ov6MenuFree, 3);
        FEN_CALL_NTH(SceneCtlPanelFree, 2);
        FEN_CALL(ChoicePromptClose);
        FEN_CALL_NTH(ForwardPromptA, 2);
        FEN_CALL_OVERLAY_NTH(Ov1LinkDrop, 1);
        SetState(r, fen::Ld32(r, kAbortPool));
    } else if (r[11] != 0) {
        r[0] = 1;
        r[1] = 0;
        FEN_CALL_OVERLAY(Ov1SharedLinkUpdate);
        SetState(r, fen::Ld32(r, kEndWaitPool));
    }
    r[0] = kRunning;
    return fen::Flow::Next;
}

// The save after a taken record, and its messages.
fen::Flow SaveStates(fen::Frame& f, u32* r, u32 state, u32 saved, u32 nthOvl0EntryForward, u32 nthOv6TextPromptOpen,
                     u32 nthKOvl0StateNotify, u32 nthOv6TextPromptStep, u32 nthPointerSpriteShow,
                     u32 nthSleepModeDisable, u32 nthSaveDataWrite, u32 nthSleepModeEnable, u32 nthPointerSpriteHide,
                     u32 nthEntry32IsKind14Var2) {
    if (state == kSaveMsg) {
        FEN_CALL_OVERLAY_NTH(Ovl0EntryForward, nthOvl0EntryForward);
        FEN_DO(Message(f, r, 0, fen::Ld32(r, kSavingTextPool), nthOv6TextPromptOpen));
        FEN_CYCLES(4);
        SetState(r, fen::Ld32(r, kSaveWaitPool));
        fen::St8(r, Block(r) + kLsSaved, 0);
        r[0] = 0;
        FEN_CALL_AT_NTH(kOvl0StateNotify, nthKOvl0StateNotify);
    } else if (state == saved - 1) { // SaveWait
        FEN_DO(MessageStep(f, r, nthOv6TextPromptStep));
        if (r[0] == kPromptLeft) {
            r[0] = kPointerX;
            r[1] = kPointerY;
            r[2] = 1;
            FEN_CALL_NTH(PointerSpriteShow, nthPointerSpriteShow);
            SetState(r, fen::Ld32(r, kSavePool));
            FEN_CALL_NTH(SleepModeDisable, nthSleepModeDisable);
        }
    } else if (state == saved - 2) { // Save
        r[0] = kSaveKind;
        FEN_CALL_NTH(SaveDataWrite, nthSaveDataWrite);
        r[5] = r[0];
        FEN_CALL_NTH(SleepModeEnable, nthSleepModeEnable);
        FEN_CALL_NTH(PointerSpriteHide, nthPointerSpriteHide);
        FEN_CYCLES(3);
        if (r[5] == kSaveOk) {
            FEN_DO(Message(f, r, kMessageWindow, kSavedText, nthOv6TextPromptOpen + 1));
            SetState(r, fen::Ld32(r, kSavedPool));
            fen::St8(r, Block(r) + kLsSaved, 1);
        } else if (r[5] == kSaveEnds) {
            r[0] = kFailed;
            return fen::Flow::Next;
        } else {
            FEN_DO(Message(f, r, kMessageWindow, fen::Ld32(r, kSaveFailedTextPool), nthOv6TextPromptOpen + 2));
            SetState(r, fen::Ld32(r, kFailMsgPool));
        }
    } else if (state == saved) { // SavedMsg
        FEN_DO(MessageStep(f, r, nthOv6TextPromptStep + 1));
        if (r[0] == kPromptLeft) {
            r[0] = Chosen(r);
            FEN_CALL_NTH(Entry32IsKind14Var2, nthEntry32IsKind14Var2);
            FEN_DO(Message(f, r, kMessageWindow, fen::Ld32(r, r[0] != 0 ? kFlagSavedTextPool : kRecordSavedTextPool),
                           nthOv6TextPromptOpen + 3));
            SetState(r, kFinalMsg);
        }
    } else { // FailMsg, FinalMsg
        FEN_DO(MessageStep(f, r, nthOv6TextPromptStep + 2));
        if (r[0] == kPromptLeft) {
            r[0] = kFinished;
            return fen::Flow::Next;
        }
    }
    r[0] = kRunning;
    return fen::Flow::Next;
}

// The link states, from its start to its end; they wait on overlay 1's status.
fen::Flow LinkStates(fen::Frame& f, u32* r, u32 state, u32 abort, u32 nthOv1LinkStatus, u32 nthOv1LinkEnd,
                     u32 nthOv6TextPromptOpen, u32 nthOv6TextPromptStep) {
    if (state == kLinkBegin) {
        FEN_CALL_OVERLAY(Ov1LinkBegin);
        SetState(r, fen::Ld32(r, kLinkWaitPool));
    } else if (state == abort - 4) { // LinkWait
        FEN_DO(Status(f, r, nthOv1LinkStatus));
        if (Is(r[0], kLinkStartFailed, kLinkFailed)) {
            FEN_DO(EndLink(f, r, nthOv1LinkEnd));
            SetState(r, kCloseCheck);
        } else if (r[0] == kLinkPackets) {
            FEN_DO(Message(f, r, 0, fen::Ld32(r, kConfirmTextPool), nthOv6TextPromptOpen));
            SetState(r, fen::Ld32(r, kConfirmWaitPool));
        }
    } else if (state == abort - 3) { // ConfirmWait: the prompt first, the abort wins
        FEN_DO(MessageStep(f, r, nthOv6TextPromptStep));
        r[5] = r[0];
        FEN_DO(Status(f, r, nthOv1LinkStatus + 1));
        if (r[0] == kLinkAborted) {
            FEN_CALL_NTH(ForwardPromptA, 3);
            FEN_CALL_OVERLAY_NTH(Ov1LinkDrop, 2);
            SetState(r, fen::Ld32(r, kAbortPool));
        } else if (r[5] == kPromptLeft) {
            r[0] = 0;
            FEN_CALL_OVERLAY(Ov1LinkRecvStart);
            SetState(r, fen::Ld32(r, kRecvWaitPool));
        }
    } else if (state == abort - 2) { // RecvWait
        FEN_DO(Status(f, r, nthOv1LinkStatus + 2));
        if (r[0] == kLinkPackets) {
            FEN_DO(ReceivePackets(f, r));
        } else if (Is(r[0], kLinkEnded, kLinkFailed)) {
            FEN_DO(EndLink(f, r, nthOv1LinkEnd + 1));
            SetState(r, kCloseCheck);
        }
    } else if (state == abort - 1) { // EndWait
        FEN_DO(Status(f, r, nthOv1LinkStatus + 3));
        if (Is(r[0], kLinkEnded, kLinkFailed)) {
            r[5] = r[0];
            FEN_DO(EndLink(f, r, nthOv1LinkEnd + 2));
            SetState(r, r[5] == kLinkEnded && fen::Ld8(r, Block(r) + kLsTaken) != 0 ? kSaveMsg : kCloseCheck);
        }
    } else { // AbortWait
        FEN_DO(Status(f, r, nthOv1LinkStatus + 4));
        if (r[0] != 0) {
            FEN_DO(EndLink(f, r, nthOv1LinkEnd + 3));
            SetState(r, kCloseCheck);
        }
    }
    r[0] = kRunning;
    return fen::Flow::Next;
}

// Closing the network layer when it is still active; ClosePoll's action
// runs in CloseBegin's frame.
fen::Flow CloseStates(fen::Frame& f, u32* r, u32 state, u32 poll) {
    if (state == kCloseCheck) {
        FEN_CALL_OVERLAY(Ovl0LinkActive);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = kClosed;
            return fen::Flow::Next;
        }
        SetState(r, fen::Ld32(r, kCloseBeginPool));
        r[0] = kRunning;
        return fen::Flow::Next;
    }
    if (state == poll - 1) {
        FEN_CALL_OVERLAY(Ov1LinkCloseBegin);
        SetState(r, poll);
    }
    FEN_CALL_OVERLAY(Ov1LinkClosePoll);
    FEN_CYCLES(2);
    r[5] = r[0];
    if (Is(r[5], kClosingDone, kClosingDoneB) || r[5] == kClosingFailed) {
        FEN_CALL_OVERLAY(Ov1LinkCloseEnd);
        r[0] = r[5] == kClosingFailed ? kFailed : kClosed;
        return fen::Flow::Next;
    }
    r[0] = kRunning;
    return fen::Flow::Next;
}

fen::Flow Step(fen::Frame& f, u32* r, u32 nthOv1LinkStatus, u32 nthOv1LinkEnd, u32 nthOv6TextPromptOpen,
               u32 nthOv6TextPromptStep, u32 nthEntry32IsKind14Var2, u32 nthOvl0EntryForward, u32 nthKOvl0StateNotify,
               u32 nthPointerSpriteShow, u32 nthSleepModeDisable, u32 nthSaveDataWrite, u32 nthSleepModeEnable,
               u32 nthPointerSpriteHide, u32 nthInputGetHeld, u32 nthGlobalFlagIsSet, u32 nthTouchSnapshotGet,
               u32 nthTouchInRect, u32 nthSceneCtlPanelCreate) {
    FEN_CYCLES(8);
    const u32 state = fen::Ld32(r, Block(r) + kLsState);
    const u32 abort = fen::Ld32(r, kAbortPool), saved = fen::Ld32(r, kSavedPool), poll = fen::Ld32(r, kClosePollPool);
    r[0] = kRunning;
    if (state == kNetStart) {
        FEN_CALL(GlobalWord0Get);
        FEN_CALL_OVERLAY(Ovl0StartUp);
        FEN_CYCLES(2);
        if (r[0] == kStartNeedsStep) {
            FEN_CALL_OVERLAY(Ov1ForwardA);
            SetState(r, kNetWait);
        } else {
            SetState(r, kLinkBegin);
        }
        r[0] = kRunning;
    } else if (state == kNetWait) {
        FEN_CALL_OVERLAY(Ov1ForwardB);
        FEN_CYCLES(2);
        if (r[0] != 0) SetState(r, kLinkBegin);
        r[0] = kRunning;
    } else if (state == kLinkBegin || (state >= abort - 4 && state <= abort)) {
        FEN_DO(LinkStates(f, r, state, abort, nthOv1LinkStatus, nthOv1LinkEnd, nthOv6TextPromptOpen,
                          nthOv6TextPromptStep));
    } else if (state == kSaveMsg || (state >= saved - 2 && state <= saved + 1)) {
        FEN_DO(SaveStates(f, r, state, saved, nthOvl0EntryForward, nthOv6TextPromptOpen + 1, nthKOvl0StateNotify,
                          nthOv6TextPromptStep + 1, nthPointerSpriteShow, nthSleepModeDisable, nthSaveDataWrite,
                          nthSleepModeEnable, nthPointerSpriteHide, nthEntry32IsKind14Var2 + 1));
    } else if (state == kListPhase) {
        FEN_DO(ListPhase(f, r, nthOv6TextPromptOpen + 5, nthInputGetHeld, nthGlobalFlagIsSet, nthTouchSnapshotGet,
                         nthTouchInRect, nthOv6TextPromptStep + 4, nthSceneCtlPanelCreate, nthOv1LinkStatus + 5));
    } else if (state == kCloseCheck || state == poll - 1 || state == poll) {
        FEN_DO(CloseStates(f, r, state, poll));
    } else if (state == kFinalMsg) {
        FEN_DO(SaveStates(f, r, state, saved, nthOvl0EntryForward + 1, nthOv6TextPromptOpen + 11,
                          nthKOvl0StateNotify + 1, nthOv6TextPromptStep + 7, nthPointerSpriteShow + 1,
                          nthSleepModeDisable + 1, nthSaveDataWrite + 1, nthSleepModeEnable + 1,
                          nthPointerSpriteHide + 1, nthEntry32IsKind14Var2 + 3));
    }
    return fen::Flow::Next;
}
} // namespace

// One frame of the receive scene.
FEN_FUNC(Ov6LinkSceneStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = fen::Ld32(r, kLinkStepPool);
    FEN_DO(Step(f, r, 1, 1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1));
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
