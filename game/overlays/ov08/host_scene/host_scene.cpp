// The program-download host scene: its 16-byte state block, the link work
// block the whole overlay shares, the link state machine stepped once per
// call, the parent start over overlay 0's wireless manager, the release of
// the work block and the scene's exit. The stepwise link shut-down runs in
// the interpreter (see README.md).
#include "game/overlays/ov08/layout.h"

using namespace ov08;

namespace {
// Work block of Ov8LinkCtl, through the routine's own literal word.
u32 LinkWork(u32* r, u32 ctlPool) { return fen::Ld32(r, fen::Ld32(r, ctlPool) + kLcWork); }
} // namespace

// Creates the scene for r0 children with tag value r1 and sets the link up.
FEN_FUNC(Ov8Head) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = kSceneBytes;
    r[1] = kHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(11);
    r[1] = fen::Ld32(r, kHeadScenePool);
    fen::St32(r, r[1], r[0]);
    r[1] = 0;
    fen::St32(r, r[0] + kScState, r[1]);
    fen::St32(r, r[0] + kScFinished, r[1]);
    fen::St16(r, r[0] + kScChildren, r[4]);
    fen::St16(r, r[0] + kScTag, r[5]);
    fen::St8(r, r[0] + kScActive, 1);
    FEN_CALL(Ov8FarCallA);
    FEN_CYCLES(4);
    r[0] = (r[4] + 1) & 0xFFFF;
    r[1] = r[5];
    FEN_CALL(Ov8LinkSetup);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Back to waiting for entries.
FEN_FUNC(Ov8SceneWaitEntries) {
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, fen::Ld32(r, kWaitScenePool));
    fen::St32(r, r[0] + kScFinished, 0);
    fen::St8(r, r[0] + kScActive, 1);
    fen::St32(r, r[0] + kScState, kStWaitConnect);
    FEN_RETURN_LR();
}

// One step of the link state machine; r0 = the result code.
FEN_FUNC(Ov8SceneUpdate) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8; // the second description text id
    r[4] = fen::Ld32(r, fen::Ld32(r, kUpdateScenePool));
    r[0] = fen::Ld32(r, r[4] + kScState);
    if (static_cast<s32>(r[0]) >= static_cast<s32>(kStWaitEntry) &&
        static_cast<s32>(r[0]) <= static_cast<s32>(kStCancelled)) {
        FEN_CYCLES(3);
        FEN_CALL_NTH(Ov8NoChildEntered, 1);
        if (r[0] == 1) fen::St32(r, r[4] + kScState, kStFailed);
    }
    FEN_CYCLES(4);
    r[5] = kResRunning;
    r[0] = fen::Ld32(r, r[4] + kScState);
    if (r[0] > kStFinishing) {
        r[0] = kResRunning;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    switch (r[0]) {
    case kStCreated:
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kScState, kStDriverUp);
        break;
    case kStDriverUp:
        FEN_CYCLES(3);
        FEN_CALL(Ov8DriverPoll);
        if (r[0] != 1) break;
        FEN_CALL(Ov8ParentStart);
        FEN_CYCLES(4);
        r[6] = fen::Ld32(r, kUpdateProgramTablePool);
        for (r[7] = 0; r[7] < kSlotCount; r[7]++) {
            FEN_CYCLES(10);
            r[8] = fen::Ld32(r, kUpdateDescTextPool);
            r[0] = r[6] + kEntryInfo;
            r[1] = fen::Ld32(r, r[6] + kEntryParams);
            r[2] = fen::Ld16(r, r[6] + kEntryNameId);
            r[3] = r[8] - 1;
            fen::OutArg(r, 0, r[8]);
            FEN_CALL(Ov8ProgramRegister);
            r[6] += kEntryBytes;
        }
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kScState, kStWaitConnect);
        break;
    case kStParked:
        FEN_CYCLES(1);
        r[5] = kResParked;
        break;
    case kStWaitConnect:
        FEN_CYCLES(4);
        FEN_CALL(Ov8ConnectedCount);
        if (r[0] == fen::Ld16(r, r[4] + kScChildren)) {
            fen::St32(r, r[4] + kScState, kStWaitEntry);
            r[5] = kResConnected;
        }
        break;
    case kStWaitEntry:
        FEN_CYCLES(4);
        FEN_CALL(Ov8CountEntered);
        r[6] = r[0];
        FEN_CALL_NTH(Ov8ExpectedChildren, 1);
        if (r[6] == r[0]) fen::St32(r, r[4] + kScState, kStSending);
        break;
    case kStSending:
        FEN_CYCLES(5);
        FEN_CALL(Ov8ChildSendStep);
        FEN_CALL(Ov8CountSending);
        r[6] = r[0];
        FEN_CALL_NTH(Ov8ExpectedChildren, 2);
        if (r[6] == r[0]) fen::St32(r, r[4] + kScState, kStWaitReceived);
        break;
    case kStWaitReceived:
        FEN_CYCLES(4);
        FEN_CALL(Ov8CountReceived);
        r[6] = r[0];
        FEN_CALL_NTH(Ov8ExpectedChildren, 3);
        if (r[6] == r[0]) fen::St32(r, r[4] + kScState, kStBooting);
        break;
    case kStBooting:
        FEN_CYCLES(5);
        FEN_CALL(Ov8ChildBootStep);
        FEN_CALL(Ov8CountBooting);
        r[6] = r[0];
        FEN_CALL_NTH(Ov8ExpectedChildren, 4);
        if (r[6] == r[0]) fen::St32(r, r[4] + kScState, kStChildrenBooting);
        break;
    case kStCancelled:
        FEN_CYCLES(3);
        FEN_CALL_NTH(Ov8NoChildEntered, 2);
        if (r[0] == 1) fen::St32(r, r[4] + kScState, kStFailed);
        break;
    case kStFailed:
        FEN_CYCLES(1);
        r[5] = kResFailed;
        break;
    case kStChildrenBooting:
        FEN_CYCLES(1);
        r[5] = kResBooting;
        break;
    case kStFinishing:
        FEN_CYCLES(3);
        FEN_CALL(Ov8SceneFinishStep);
        if (r[0] != 0) r[5] = kResDown;
        break;
    default: FEN_BAD_JUMP(r[0]);
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Disconnects the child and marks the scene cancelled.
FEN_FUNC(Ov8SceneCancel) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov8ChildDisconnect);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, fen::Ld32(r, kCancelScenePool)) + kScState, kStCancelled);
    FEN_POP_RETURN(kR3);
}

// Starts the finishing step; 1 when there is no scene.
FEN_FUNC(Ov8SceneFinish) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, fen::Ld32(r, kFinishScenePool));
    if (r[1] == 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    fen::St32(r, r[1] + kScState, kStFinishing);
    r[0] = 0;
    FEN_RETURN_LR();
}

// Takes the link down; once down, frees the work block and marks the scene finished.
FEN_FUNC(Ov8SceneFinishStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kFinishStepScenePool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    if (fen::Ld32(r, r[0] + kScFinished) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    FEN_CALL(Ov8LinkShutdownStep);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(Ov8LinkWorkFree);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4]);
    fen::St8(r, r[0] + kScActive, 0);
    fen::St32(r, r[0] + kScFinished, 1);
    FEN_CALL(Ov8FarCallB);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov8SceneActive) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, fen::Ld32(r, kActiveScenePool));
    r[0] = r[0] != 0 && fen::Ld8(r, r[0] + kScActive) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// The main program's scene controller ends the scene here; harmless without one.
FEN_FUNC(Ov8SceneExit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kExitScenePool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4], 0);
    FEN_CALL(Ov8FarCallB);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4);
}

// Allocates and clears the link work block, takes the owner's profile and
// the group id, and opens the driver.
FEN_FUNC(Ov8LinkSetup) {
    constexpr u32 kOwnerInfoBytes = 0x54, kOwnerColour = 1, kOwnerName = 4, kOwnerNameLength = 26;
    constexpr u32 kOwnerNameMax = 10; // characters the user record holds
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kOwnerInfoBytes;
    r[6] = r[0];
    r[7] = r[1];
    r[0] = fen::Ld32(r, kSetupWorkBytesPool);
    r[1] = kHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kSetupLinkCtlPool);
    fen::St32(r, r[1] + kLcWork, r[0]);
    r[1] = fen::Ld32(r, kSetupWorkBytesPool);
    FEN_CALL_NTH(MemZero8, 1);
    FEN_CYCLES(14);
    r[5] = fen::Ld32(r, kSetupLinkCtlPool);
    r[4] = fen::Ld32(r, r[5] + kLcWork);
    r[0] = 0;
    fen::St16(r, r[4] + kLwPlayers, r[0]);
    fen::St16(r, r[4] + kLwExpected, r[0]);
    fen::St16(r, r[4] + kLwConnected, r[0]);
    fen::St8(r, r[4] + kLwAutoAccept, 1);
    fen::St8(r, r[4] + kLwAutoSend, r[0]);
    fen::St8(r, r[4] + kLwAutoBoot, r[0]);
    fen::St16(r, r[4] + kLwLastCode, r[0]);
    fen::St16(r, r[4] + kLwChannel, kNoChannel);
    fen::St8(r, r[5] + kLcEndReported, r[0]);
    for (r[5] = 0; r[5] < kSlotCount; r[5]++) {
        FEN_CYCLES(6);
        r[0] = r[4] + kLwSlots + r[5] * kSlotBytes;
        r[1] = kInfoBytes;
        FEN_CALL_NTH(MemZero8, 2);
        fen::St32(r, r[4] + kLwSlots + r[5] * kSlotBytes + kSlotImage, 0);
    }
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    FEN_CALL(SysOwnerInfoGet);
    FEN_CYCLES(12);
    r[0] = fen::Ld8(r, r[4] + kLwOwner);
    r[1] = fen::Ld8(r, r[fen::SP] + kOwnerColour);
    fen::St8(r, r[4] + kLwOwner, (r[0] & 0xF0) | (r[1] & 0x0F));
    r[2] = fen::Ld16(r, r[fen::SP] + kOwnerNameLength);
    fen::St8(r, r[4] + kLwOwnerNameLength, r[2]);
    // A profile length above ten would run the copy over the fields behind the
    // record (the first program slot's image word among them).
    if (r[2] > kOwnerNameMax) r[2] = kOwnerNameMax;
    r[0] = r[fen::SP] + kOwnerName;
    r[1] = r[4] + kLwOwnerName;
    r[2] = fen::Lsl(r[2], 1);
    FEN_CALL(SysByteCopy);
    FEN_CYCLES(16);
    fen::St8(r, r[4] + kLwOwner, fen::Ld8(r, r[4] + kLwOwner) & 0x0F);
    r[0] = 0;
    fen::St16(r, r[4] + kLwPlayers, r[0]);
    fen::St16(r, r[4] + kLwExpected, r[0]);
    fen::St16(r, r[4] + kLwChildIds, r[0]);
    fen::St8(r, r[4] + kLwChildFlags, r[0]);
    for (r[1] = 0; r[1] < kChildRecordBytes; r[1]++) fen::St8(r, r[4] + kLwChildRecords + r[1], r[0]);
    fen::St16(r, r[4] + kLwConnected, r[0]);
    fen::St8(r, r[4] + kLwAutoSend, r[0]);
    fen::St8(r, r[4] + kLwAutoBoot, r[0]);
    fen::St16(r, r[4] + kLwTag, r[7]);
    fen::St32(r, r[4] + kLwShutdownStep, r[0]);
    fen::St16(r, r[4] + kLwPlayers, r[6]);
    fen::St16(r, r[4] + kLwExpected, r[6] - 1);
    r[0] = kLookupMode;
    FEN_CALL_OVERLAY(Ov1LinkIdLookup);
    FEN_CALL(Ov8GroupIdStore);
    FEN_CALL(Ov8DriverOpen);
    FEN_CYCLES(12);
    r[0] = 0;
    fen::St8(r, r[4] + kLwScanStarted, r[0]);
    r[1] = fen::Ld32(r, kSetupLinkCtlPool);
    fen::St8(r, r[1] + kLcLinkOpen, 1);
    fen::St8(r, r[1] + kLcManagerStarted, r[0]);
    fen::St8(r, r[1] + kLcEndReported, r[0]);
    fen::St8(r, r[4] + kLwError, r[0]);
    fen::St8(r, r[4] + kLwSpare1, r[0]);
    fen::St8(r, r[4] + kLwSpare2, r[0]);
    fen::St16(r, r[4] + kLwChannel, kNoChannel);
    r[fen::SP] += kOwnerInfoBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Brings the driver up and measures the channels; 1 once the channel is chosen.
FEN_FUNC(Ov8DriverPoll) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov8DriverState);
    FEN_CYCLES(3);
    switch (r[0]) {
    case kDrvReady:
        FEN_CYCLES(4);
        fen::St8(r, LinkWork(r, kPollLinkCtlPool) + kLwScanStarted, 1);
        FEN_CALL(Ov8ChannelScanStart);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    case kDrvBusy: r[0] = 0; FEN_POP_RETURN(kR4);
    case kDrvMeasured:
        FEN_CALL(Ov8ChannelPick);
        FEN_CYCLES(4);
        fen::St16(r, LinkWork(r, kPollLinkCtlPool) + kLwChannel, r[0]);
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    case kDrvError:
        FEN_CALL(Ov8DriverReset);
        FEN_CYCLES(4);
        fen::St8(r, LinkWork(r, kPollLinkCtlPool) + kLwError, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    default:
        FEN_CALL(SysHaltForever);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
}

// Starts the download parent on the chosen channel with the owner's record.
FEN_FUNC(Ov8ParentStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[0] = kLookupMode;
    FEN_CALL_OVERLAY(Ov1LinkIdLookup);
    FEN_CYCLES(9);
    r[2] = r[0];
    r[4] = LinkWork(r, kParentStartLinkCtlPool);
    r[0] = fen::Ld32(r, kParentStartManagerPool);
    r[1] = r[4] + kLwOwner;
    r[3] = fen::Ld16(r, r[4] + kLwTag);
    fen::OutArg(r, 0, kStartMode);
    FEN_CALL_OVERLAY(WlStart);
    FEN_CYCLES(3);
    r[0] = kParentParamValue;
    r[1] = fen::Ld16(r, r[4] + kLwPlayers);
    FEN_CALL_OVERLAY(WlSetSizes);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kParentStartHandlerPool);
    FEN_CALL_OVERLAY(WlSetPeerCallback);
    FEN_CYCLES(2);
    r[0] = fen::Ld16(r, r[4] + kLwChannel);
    FEN_CALL_OVERLAY(WlForward);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kParentStartLinkCtlPool);
    fen::St8(r, r[1] + kLcManagerStarted, 1);
    fen::St8(r, r[1] + kLcEndReported, 0);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Frees the program images and the work block.
FEN_FUNC(Ov8LinkWorkFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = fen::Ld32(r, kWorkFreeLinkCtlPool);
    r[4] = fen::Ld32(r, r[6] + kLcWork);
    if (r[4] != 0) {
        for (r[5] = 0; r[5] < kSlotCount; r[5]++) {
            FEN_CYCLES(5);
            r[0] = fen::Ld32(r, r[4] + kLwSlots + r[5] * kSlotBytes + kSlotImage);
            if (r[0] == 0) continue;
            FEN_CALL_NTH(MemFree, 1);
            fen::St32(r, r[4] + kLwSlots + r[5] * kSlotBytes + kSlotImage, 0);
        }
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL_NTH(MemFree, 2);
        fen::St32(r, r[6] + kLcWork, 0);
    }
    FEN_CYCLES(3);
    fen::St8(r, r[6] + kLcEndReported, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Jump stubs to routines outside the overlay, registers unchanged.
FEN_FUNC(Ov8FarCallC) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kFarCallCTargetPool));
}

FEN_FUNC(Ov8FarCallA) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kFarCallATargetPool));
}

FEN_FUNC(Ov8FarCallB) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kFarCallBTargetPool));
}
