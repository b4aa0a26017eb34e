// Taking the service layers down: the stop sequence, the item table's reset,
// and the release routines the session reset and the driver of layer R share.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"

using namespace ov00;

// Forgets the link connection, closes its socket and frees the record.
FEN_FUNC(SvcqLinkRecordFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[4] + kSvcLinkRecordConnection;
    FEN_CALL(UpLinkConnRelease);
    r[0] = r[4];
    FEN_CALL(UpQueryClose);
    r[0] = r[4];
    FEN_CALL(ULibFree);
    FEN_POP_RETURN(kR4);
}

// Stops the service: channel, link, message array, peer list, session,
// request worker, context and peer manager, then forgets the work area.
FEN_FUNC(SvcqStop) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kSvcqGlobalsPoolStart) + kSvcqGlobalsWorkArea);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(4);
    r[5] = r[4] + kSvcWorkAreaContext;
    r[0] = fen::Ld32(r, r[5] + kSvcContextMsgChannel);
    if (r[0] != 0) {
        FEN_CALL(SvcqMsgChannelClose);
        fen::St32(r, r[5] + kSvcContextMsgChannel, 0);
    }
    FEN_CYCLES(4);
    fen::St8(r, r[5] + kSvcContextChannelClose, 0);
    r[0] = fen::Ld32(r, r[5] + kSvcContextLinkRecord);
    if (r[0] != 0) {
        FEN_CALL(SvcqLinkRecordFree);
        fen::St32(r, r[5] + kSvcContextLinkRecord, 0);
    }
    FEN_CYCLES(4);
    FEN_CALL(SvcqMsgArrayFree);
    FEN_CALL(SvcqWalkFlagSet);
    FEN_CALL(SvcqDatagramShutdown);
    FEN_CALL(SvcqWalkFlagClear);
    if (fen::Ld32(r, r[4] + kSvcWorkAreaSessionHolder) != 0) {
        FEN_CYCLES(16);
        r[0] = r[4] + kSvcWorkAreaSessionHolder, r[1] = 0, r[2] = 0, r[3] = 0;
        FEN_CALL_NTH(SvcqSessionSlotSet, 1);
        r[0] = r[4] + kSvcWorkAreaSessionHolder, r[1] = 3, r[2] = 0, r[3] = 0;
        FEN_CALL_NTH(SvcqSessionSlotSet, 2);
        r[0] = r[4] + kSvcWorkAreaSessionHolder, r[1] = 1, r[2] = 0, r[3] = 0;
        FEN_CALL_NTH(SvcqSessionSlotSet, 3);
        r[0] = r[4] + kSvcWorkAreaSessionHolder, r[1] = 2, r[2] = 0, r[3] = 0;
        FEN_CALL_NTH(SvcqSessionSlotSet, 4);
        r[0] = r[4] + kSvcWorkAreaSessionHolder;
        FEN_CALL(SvcqSessionProcess);
        r[0] = r[4] + kSvcWorkAreaSessionHolder;
        FEN_CALL(SvcqSessionDestroy);
        fen::St32(r, r[4] + kSvcWorkAreaSessionHolder, 0);
    }
    FEN_CYCLES(6);
    FEN_CALL(SvcqRequestShutdown);
    FEN_CALL(SvcqHandleSetForget);
    FEN_CALL(SvcContextTeardown);
    FEN_CALL(SvcqGlobalClearForward);
    r[0] = fen::Ld32(r, r[4] + kSvcWorkAreaPeerManager);
    if (r[0] != 0) {
        FEN_CALL(SvcqItemRelease);
        fen::St32(r, r[4] + kSvcWorkAreaPeerManager, 0);
    }
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kSvcqGlobalsPoolStart) + kSvcqGlobalsWorkArea, 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// Stops and releases the request worker and forgets the request record.
FEN_FUNC(SvcqRequestShutdown) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, kSvcqRequestGlobalsPoolInit);
    r[5] = fen::Ld32(r, r[4] + kSvcqRequestGlobalsRequest);
    r[6] = fen::Ld32(r, r[5] + kSvcqRequestWorker);
    if (r[6] != 0) {
        FEN_CYCLES(8);
        r[0] = r[6];
        FEN_CALL(SvcqRequestStop);
        FEN_CALL(SvcqIdentityRelease);
        r[0] = kSysgHookWorker;
        r[1] = r[6];
        FEN_CALL(SysgCallHook);
        fen::St32(r, r[5] + kSvcqRequestWorker, 0);
    }
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kSvcqRequestGlobalsRequest, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Forgets the handle set.
FEN_FUNC(SvcqHandleSetForget) {
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kSvcqHandleSetGlobalsPoolInit) + kSvcqHandleSetGlobalsHandleSet, 0);
    FEN_RETURN_LR();
}

// Raises the walk flag of the message array: a release asked for meanwhile waits.
FEN_FUNC(SvcqWalkFlagSet) {
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kSvcBlockGlobalsWalkSetPool) + kSvcBlockGlobalsDeferred16, 1);
    FEN_RETURN_LR();
}

// Lowers the walk flag of the message array.
FEN_FUNC(SvcqWalkFlagClear) {
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kSvcBlockGlobalsWalkClearPool) + kSvcBlockGlobalsDeferred16, 0);
    FEN_RETURN_LR();
}

// Releases the message array, or, while a walk runs over it, asks the walk's
// end to release it.
FEN_FUNC(SvcqMsgArrayFree) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kSvcBlockGlobalsArrayFreePool);
    if (fen::Ld32(r, r[0] + kSvcBlockGlobalsDeferred16) != 0) {
        fen::St32(r, r[0] + kSvcBlockGlobalsDeferred12, 1);
        FEN_RETURN_LR();
    }
    FEN_TAIL(SvcrMsgArrayRelease);
}

// Clears the context pointer, releases the two global blocks around the item
// table's reset and lowers the two flags.
FEN_FUNC(SvcContextTeardown) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = 0;
    FEN_CALL(SvcContextSet);
    r[4] = fen::Ld32(r, kSvcBlockGlobalsPoolB);
    r[1] = fen::Ld32(r, r[4] + kSvcBlockGlobalsBlockB);
    if (r[1] != 0) {
        r[0] = kSysgHookItem;
        FEN_CALL_NTH(SysgCallHook, 1);
        fen::St32(r, r[4] + kSvcBlockGlobalsBlockB, 0);
    }
    FEN_CALL(SvcItemsReset);
    r[1] = fen::Ld32(r, r[4] + kSvcBlockGlobalsBlockA);
    if (r[1] != 0) {
        r[0] = kSysgHookItem;
        FEN_CALL_NTH(SysgCallHook, 2);
        fen::St32(r, r[4] + kSvcBlockGlobalsBlockA, 0);
    }
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kSvcBlockGlobalsFlag28, 0);
    fen::St8(r, r[4] + kSvcBlockGlobalsFlag29, 0);
    FEN_POP_RETURN(kR4);
}

// Releases every item's value block, then zeroes the whole table.
FEN_FUNC(SvcItemsReset) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, kSvcItemTablePool);
    for (r[5] = 0; r[5] < kSvcItemCount; r[5]++) {
        FEN_CYCLES(5);
        r[1] = fen::Ld32(r, r[4] + r[5] * kSvcItemBytes + kSvcItemValue);
        if (r[1] != 0) {
            r[0] = kSysgHookItem;
            FEN_CALL(SysgCallHook);
        }
    }
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[4];
    r[2] = fen::Ld32(r, kSvcItemTableBytesPool);
    FEN_CALL(SysCpuFill32);
    FEN_POP_RETURN(kR4 | kR5);
}

// Zeroes the layer's global word and hands its address to the routine the
// pool names.
FEN_FUNC(SvcqGlobalClearForward) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kSvcqGlobalClearWordPool);
    fen::St32(r, r[0], 0);
    r[1] = 0;
    FEN_JUMP(fen::Ld32(r, kSvcqGlobalClearTargetPool));
}

// Closes the peer-list socket, rebuilds the peer table and frees the receive buffer.
FEN_FUNC(SvcqDatagramShutdown) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSvcqPeerSocketGlobalsShutdownPool);
    r[0] = fen::Ld32(r, r[4] + kSvcqPeerSocket);
    if (r[0] != 0xFFFFFFFF) {
        FEN_CYCLES(4);
        r[1] = 2;
        FEN_CALL(ULibSockShutdown);
        r[0] = fen::Ld32(r, r[4] + kSvcqPeerSocket);
        FEN_CALL(ULibSockClose);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kSvcqPeerSocket, 0xFFFFFFFF);
    FEN_CALL(UpReqCancelAll);
    r[4] = fen::Ld32(r, kSvcqPeerBufferGlobalsShutdownPool);
    r[0] = fen::Ld32(r, r[4] + kSvcqPeerBufferData);
    if (r[0] != 0) {
        FEN_CYCLES(5);
        FEN_CALL(ULibFree);
        fen::St32(r, r[4] + kSvcqPeerBufferData, 0);
        fen::St32(r, r[4] + kSvcqPeerBufferCapacity, 0);
        fen::St32(r, r[4] + kSvcqPeerBufferHeld, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Releases the peer manager's entries, then the manager.
FEN_FUNC(SvcqItemRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SvcrItemRelease);
    r[0] = r[4];
    FEN_CALL(UpPeerRelease);
    FEN_POP_RETURN(kR4);
}
