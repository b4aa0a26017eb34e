// Program registration and child admission: up to three programs offered
// from the overlay's program table (name and description formatted from
// text ids, image read from the ROM file system, both handed to overlay 0's
// wireless manager), and the one child console followed through its
// stages. The child tables hold exactly one entry; their loops are bounded
// by the expected-children count.
#include "game/overlays/ov08/layout.h"

using namespace ov08;

namespace {
u32 LinkWork(u32* r, u32 ctlPool) { return fen::Ld32(r, fen::Ld32(r, ctlPool) + kLcWork); }

// 1 when child 0 has reached the stage `bit`, else 0.
u32 ChildStage(u32* r, u32 ctlPool, u32 bit) {
    return (fen::Ld8(r, LinkWork(r, ctlPool) + kLwChildFlags) & bit) != 0 ? 1 : 0;
}
} // namespace

// Registers a program in the first free slot; r0 = 1 when the manager took it.
FEN_FUNC(Ov8ProgramRegister) {
    // Frame: the outgoing text parameter word at +0, the text parameter
    // block, the file record and the second scratch buffer's address.
    constexpr u32 kParams = 8, kFile = kParams + kParamBlockSize, kScratchB = kFile + kFileRecordBytes, kFrame = 0xAC;
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg<u16>(r, f, 0);
    r[9] = LinkWork(r, kRegisterLinkCtlPool);
    r[10] = r[9] + kLwSlots;
    for (r[0] = 0; r[0] < kSlotCount; r[0]++, r[10] += kSlotBytes) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[10] + kSlotImage) == 0) break;
    }
    if (r[0] == kSlotCount) {
        FEN_CYCLES(2);
        r[0] = 0;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CALL_NTH(TextScratchBufferNext, 1);
    r[11] = r[0];
    FEN_CALL_NTH(TextScratchBufferNext, 2);
    FEN_CYCLES(3);
    fen::St32(r, r[fen::SP] + kScratchB, r[0]);
    r[0] = r[fen::SP] + kParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(9);
    fen::St32(r, r[fen::SP] + kParams + text::kParamValues, fen::Ld32(r, r[5] + kEntryParamWord));
    r[0] = r[11];
    r[1] = kTextBytes;
    r[2] = r[6];
    r[3] = kTextFlags;
    fen::OutArg(r, 0, r[fen::SP] + kParams);
    FEN_CALL_NTH(TextFormatById, 1);
    FEN_CYCLES(3);
    r[0] = r[10] + kSlotName;
    r[1] = r[11];
    FEN_CALL_NTH(TextCharsToWideEscaped, 1);
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[fen::SP] + kScratchB);
    r[1] = kTextBytes;
    r[2] = r[7];
    r[3] = kTextFlags;
    fen::OutArg(r, 0, r[fen::SP] + kParams);
    FEN_CALL_NTH(TextFormatById, 2);
    FEN_CYCLES(3);
    r[0] = r[10] + kSlotDesc;
    r[1] = fen::Ld32(r, r[fen::SP] + kScratchB);
    FEN_CALL_NTH(TextCharsToWideEscaped, 2);
    if (r[8] != 0) {
        // The line feed goes on the first text's terminator. The conversion
        // hands back the start of what it wrote, so the terminator is found
        // from there, inside the description area.
        for (r[11] = r[0]; r[11] < r[10] + kSlotDescEnd - 2 && fen::Ld16(r, r[11]) != 0; r[11] += 2) FEN_CYCLES(4);
        FEN_CYCLES(9);
        fen::St16(r, r[11], kLineFeed);
        r[0] = fen::Ld32(r, r[fen::SP] + kScratchB);
        r[1] = kTextBytes;
        r[2] = r[8];
        r[3] = kTextFlags;
        fen::OutArg(r, 0, r[fen::SP] + kParams);
        FEN_CALL_NTH(TextFormatById, 3);
        FEN_CYCLES(3);
        r[0] = r[11] + 2;
        r[1] = fen::Ld32(r, r[fen::SP] + kScratchB);
        FEN_CALL_NTH(TextCharsToWideEscaped, 3);
    }
    for (r[0] = 0; r[0] < kInfoBytes; r[0] += 4) {
        FEN_CYCLES(3);
        fen::St32(r, r[10] + r[0], fen::Ld32(r, r[4] + r[0]));
    }
    FEN_CYCLES(2);
    r[0] = kLookupMode;
    FEN_CALL_OVERLAY(Ov1LinkIdLookup);
    FEN_CYCLES(9);
    fen::St32(r, r[10] + kSlotGroupId, r[0]);
    fen::St8(r, r[10] + kSlotPlayerLimit, fen::Ld16(r, r[9] + kLwPlayers));
    fen::St32(r, r[10] + kSlotNameText, r[10] + kSlotName);
    fen::St32(r, r[10] + kSlotDescText, r[10] + kSlotDesc);
    r[0] = r[fen::SP] + kFile;
    FEN_CALL(FsFileInit);
    FEN_CYCLES(4);
    r[0] = r[fen::SP] + kFile;
    r[1] = fen::Ld32(r, r[10] + kSlotPath);
    FEN_CALL(FsFileOpen);
    FEN_CYCLES(3);
    r[4] = 0; // registered
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kRegisterImageBytesPool);
        r[1] = kHeapKind;
        FEN_CALL(MemAlloc);
        FEN_CYCLES(3);
        r[5] = r[0];
        if (r[5] != 0) {
            FEN_CYCLES(5);
            r[0] = r[fen::SP] + kFile;
            r[1] = r[5];
            r[2] = fen::Ld32(r, kRegisterImageBytesPool);
            FEN_CALL_OVERLAY(WlFileImageLoad);
            FEN_CYCLES(3);
            if (r[0] == 0) {
                r[0] = r[5];
                FEN_CALL_NTH(MemFree, 1);
            } else {
                FEN_CYCLES(3);
                r[0] = r[10];
                r[1] = r[5];
                FEN_CALL_OVERLAY(WlSessionSetup);
                FEN_CYCLES(3);
                if (r[0] != 0) {
                    fen::St32(r, r[10] + kSlotImage, r[5]);
                    r[4] = 1;
                } else {
                    r[0] = r[5];
                    FEN_CALL_NTH(MemFree, 2);
                }
            }
        }
    }
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[fen::SP] + kFile + kFileFlags) & kFileOpenBit) {
        r[0] = r[fen::SP] + kFile;
        FEN_CALL(FsFileClose);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// 1 when no child has entered (any more).
FEN_FUNC(Ov8NoChildEntered) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov8CountEntered);
    FEN_CYCLES(3);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov8ConnectedCount) {
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, LinkWork(r, kConnectedLinkCtlPool) + kLwConnected);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov8CountBooting) {
    FEN_CYCLES(7);
    r[0] = ChildStage(r, kCountBootingLinkCtlPool, kChildBooting);
    FEN_RETURN_LR();
}

// Asks the child to boot once the manager reports it has the whole program.
FEN_FUNC(Ov8ChildBootStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = LinkWork(r, kBootStepLinkCtlPool);
    r[0] = fen::Ld16(r, r[4] + kLwChildIds);
    if (r[0] != 0) {
        FEN_CALL_OVERLAY(WlPeerGetState);
        FEN_CYCLES(3);
        if (r[0] == kCodeReceived) {
            FEN_CYCLES(5);
            fen::St8(r, r[4] + kLwChildFlags, fen::Ld8(r, r[4] + kLwChildFlags) | kChildBooting);
            r[0] = fen::Ld16(r, r[4] + kLwChildIds);
            r[1] = kRequestBoot;
            FEN_CALL_OVERLAY(WlPeerRequest);
        }
    }
    FEN_CALL(Ov8CountBooting);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov8CountSending) {
    FEN_CYCLES(7);
    r[0] = ChildStage(r, kCountSendingLinkCtlPool, kChildSending);
    FEN_RETURN_LR();
}

// Asks the manager to send the program once the child is ready for it.
FEN_FUNC(Ov8ChildSendStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = LinkWork(r, kSendStepLinkCtlPool);
    r[0] = fen::Ld16(r, r[4] + kLwChildIds);
    if (r[0] != 0) {
        FEN_CALL_OVERLAY(WlPeerGetState);
        FEN_CYCLES(3);
        if (r[0] == kCodeReadyToSend) {
            FEN_CYCLES(5);
            fen::St8(r, r[4] + kLwChildFlags, fen::Ld8(r, r[4] + kLwChildFlags) | kChildSending);
            r[0] = fen::Ld16(r, r[4] + kLwChildIds);
            r[1] = kRequestSend;
            FEN_CALL_OVERLAY(WlPeerRequest);
        }
    }
    FEN_CALL(Ov8CountSending);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov8CountEntered) {
    FEN_CYCLES(7);
    r[0] = ChildStage(r, kCountEnteredLinkCtlPool, kChildEntered);
    FEN_RETURN_LR();
}

// Accepts a connected child's entry and keeps its user record.
FEN_FUNC(Ov8ChildEntryStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = LinkWork(r, kEntryStepLinkCtlPool);
    r[0] = fen::Ld16(r, r[4] + kLwChildIds);
    if (r[0] != 0) {
        FEN_CALL_OVERLAY(WlPeerGetState);
        FEN_CYCLES(3);
        if (r[0] == kCodeConnected) {
            FEN_CYCLES(5);
            fen::St8(r, r[4] + kLwChildFlags, fen::Ld8(r, r[4] + kLwChildFlags) | kChildEntered);
            r[0] = fen::Ld16(r, r[4] + kLwChildIds);
            r[1] = kRequestAccept;
            FEN_CALL_OVERLAY(WlPeerRequest);
            FEN_CYCLES(2);
            r[0] = fen::Ld16(r, r[4] + kLwChildIds);
            FEN_CALL_OVERLAY(WlPeerCopyRecord);
            FEN_CYCLES(3);
            if (r[0] != 0) {
                r[1] = r[4] + kLwChildRecords;
                r[2] = kUserRecordBytes;
                FEN_CALL(SysByteCopy);
            }
            FEN_CYCLES(3);
            fen::St16(r, r[4] + kLwChildAid, fen::Ld16(r, r[4] + kLwChildIds));
        }
    }
    FEN_CALL(Ov8CountEntered);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov8CountReceived) {
    FEN_CYCLES(7);
    r[0] = ChildStage(r, kCountReceivedLinkCtlPool, kChildReceived);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov8ExpectedChildren) {
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, LinkWork(r, kExpectedLinkCtlPool) + kLwExpected);
    FEN_RETURN_LR();
}

// Disconnects the child; r0 = 1 when there was one.
FEN_FUNC(Ov8ChildDisconnect) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld16(r, LinkWork(r, kDisconnectLinkCtlPool) + kLwChildIds);
    if (r[4] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4];
    FEN_CALL_OVERLAY(WlPeerDrop);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(Ov8ChildRemove);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Forgets the child with association id r0; r0 = 1 when it was there.
FEN_FUNC(Ov8ChildRemove) {
    FEN_CYCLES(5);
    r[2] = LinkWork(r, kRemoveLinkCtlPool);
    for (r[1] = 0; r[1] < fen::Ld16(r, r[2] + kLwExpected); r[1] = (r[1] + 1) & 0xFFFF) {
        FEN_CYCLES(6);
        if (fen::Ld16(r, r[2] + kLwChildIds + 2 * r[1]) != r[0]) continue;
        FEN_CYCLES(8);
        fen::St16(r, r[2] + kLwChildIds + 2 * r[1], 0);
        fen::St8(r, r[2] + kLwChildFlags + r[1], 0);
        fen::St16(r, r[2] + kLwConnected, fen::Ld16(r, r[2] + kLwConnected) - 1);
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_RETURN_LR();
}

// Copies child r1's 22-byte user record to r0; 0 for an empty entry.
FEN_FUNC(Ov8ChildUserGet) {
    FEN_CYCLES(6);
    r[2] = LinkWork(r, kUserGetLinkCtlPool);
    if (fen::Ld16(r, r[2] + kLwChildIds + 2 * r[1]) == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[2] += kLwChildRecords + kChildRecordBytes * r[1];
    for (r[3] = 0; r[3] < kUserRecordHalves; r[3]++) {
        FEN_CYCLES(4);
        fen::St16(r, r[0] + 2 * r[3], fen::Ld16(r, r[2] + 2 * r[3]));
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_RETURN_LR();
}

// The wireless manager's state callback: r0 = association id, r1 = state
// code, r2 = event record.
FEN_FUNC(Ov8ParentStateHandler) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[8] = fen::Ld32(r, kHandlerLinkCtlPool);
    if (r[5] == kCodeEnded) {
        FEN_CYCLES(2);
        fen::St8(r, r[8] + kLcEndReported, 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(3);
    r[7] = fen::Ld32(r, r[8] + kLcWork);
    if (r[7] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    FEN_CYCLES(3);
    fen::St16(r, r[7] + kLwLastCode, r[5]);
    switch (r[5]) {
    case kCodeRemoved:
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(Ov8ChildRemove);
        break;
    case kCodeReceived:
        for (r[8] = 0; r[8] < fen::Ld16(r, r[7] + kLwExpected); r[8] = (r[8] + 1) & 0xFFFF) {
            FEN_CYCLES(6);
            if (fen::Ld16(r, r[7] + kLwChildIds + 2 * r[8]) != r[4]) continue;
            FEN_CYCLES(5);
            fen::St8(r, r[7] + kLwChildFlags + r[8], fen::Ld8(r, r[7] + kLwChildFlags + r[8]) | kChildReceived);
            if (fen::Ld8(r, r[7] + kLwAutoBoot) != 0) {
                FEN_CYCLES(4);
                r[0] = r[4];
                r[1] = kRequestBoot;
                FEN_CALL_OVERLAY_NTH(WlPeerRequest, 1);
                fen::St8(r, r[7] + kLwChildFlags + r[8], fen::Ld8(r, r[7] + kLwChildFlags + r[8]) | kChildBooting);
            }
            break;
        }
        break;
    case kCodeConnected:
        FEN_CYCLES(3);
        for (r[8] = 0; r[8] < fen::Ld16(r, r[7] + kLwExpected); r[8] = (r[8] + 1) & 0xFFFF) {
            FEN_CYCLES(5);
            if (fen::Ld16(r, r[7] + kLwChildIds + 2 * r[8]) == 0) break;
        }
        if (r[8] >= fen::Ld16(r, r[7] + kLwExpected)) {
            // No room: the child is let go at once.
            FEN_CYCLES(2);
            r[0] = r[4];
            FEN_CALL_OVERLAY_NTH(WlPeerDrop, 1);
            break;
        }
        FEN_CYCLES(6);
        fen::St16(r, r[7] + kLwChildIds + 2 * r[8], r[4]);
        r[1] = r[7] + kLwChildAddress + kChildRecordBytes * r[8];
        for (r[0] = 0; r[0] < kHardwareAddressBytes; r[0]++) {
            FEN_CYCLES(4);
            fen::St8(r, r[1] + r[0], fen::Ld8(r, r[6] + kEvChildAddress + r[0]));
        }
        FEN_CYCLES(5);
        fen::St16(r, r[7] + kLwConnected, fen::Ld16(r, r[7] + kLwConnected) + 1);
        if (fen::Ld8(r, r[7] + kLwAutoAccept) != 0) FEN_CALL(Ov8ChildEntryStep);
        break;
    case kCodeDisconnect:
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL_OVERLAY_NTH(WlPeerDrop, 2);
        break;
    case kCodeReadyToSend:
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[7] + kLwAutoSend) != 0) {
            r[0] = r[4];
            r[1] = kRequestSend;
            FEN_CALL_OVERLAY_NTH(WlPeerRequest, 2);
        }
        break;
    default: break;
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
