// The console as the host of a wireless-manager link that offers an image:
// the work area, the manager's start with the owner's name and colour, the
// image loaded into its buffer, and the clients followed through six stage
// masks (one bit per association id) until every one has finished; the
// manager's client events and the replies to one client.
#include <initializer_list>

#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// Words naming the work-area pointer (all hold the same address), by routine.
constexpr u32 kBindPool = 0x02349F38, kStartPool = 0x0234A054, kImagePool = 0x0234A174, kStopPool = 0x0234A4A4,
              kPeerCheckPool = 0x0234A50C, kPeerUpdatePool = 0x0234A604, kEndCheckPool = 0x0234A648,
              kStateSetPool = 0x0234A980, kStateGetPool = 0x0234A994, kCounterPool = 0x0234A9E4,
              kAcceptPool = 0x0234A214, kRefusePool = 0x0234A2EC, kSendStartPool = 0x0234A3C4,
              kEventPool = 0x0234A96C, kStagePool = 0x0234AAB4, kEntryAtPool = 0x0234AAE8, kFindPool = 0x0234AB90;
// Ov2WlLinkRecordReset's anchor word; Ov2WlSeqStart's manager callback word; Ov2WlSeqCounterGet's tables.
constexpr u32 kCounterWriteTablePool = 0x0234A9E8, kCounterReadTablePool = 0x0234A9EC;
constexpr u32 kManagerCallbackPool = 0x0234A058;
constexpr u32 kClients = 15;
// The replies a client is sent: refused, accepted, start sending.
constexpr u32 kReplyRefuse = 0, kReplyAccept = 1, kReplySend = 2, kReplyGoOn = 3;

FEN_INLINE u32 Work(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
// A client's bit: the id's low byte as the shift, only 16 bits kept.
FEN_INLINE u32 Bit(u32 id) { return fen::Lsl(1, id & 0xFF) & 0xFFFF; }
FEN_INLINE bool Has(u32* r, u32 wa, u32 mask, u32 id) { return (fen::Ld16(r, wa + mask) & Bit(id)) != 0; }
FEN_INLINE void Clear(u32* r, u32 wa, u32 mask, u32 id) {
    fen::St16(r, wa + mask, fen::Ld16(r, wa + mask) & ~fen::Lsl(1, id & 0xFF));
}
FEN_INLINE void Set(u32* r, u32 wa, u32 mask, u32 id) {
    fen::St16(r, wa + mask, fen::Ld16(r, wa + mask) | fen::Lsl(1, id & 0xFF));
}
// A client's slot record, at the stride from client 1's. Those of clients 2 on
// lie over the image buffer, as the game has them: the host's other code (run
// by the game) finds them there.
FEN_INLINE u32 Slot(u32 wa, u32 id) { return wa + kSeqSlots + (id - 1) * kClientSlotBytes; }
constexpr u32 kStageMasks[] = {kSeqConnected, kSeqEntryRequested, kSeqEntryAccepted,
                               kSeqSending,   kSeqSent,           kSeqFinished};

// The client disconnect: its bits out of the six masks with interrupts off,
// then the manager drops it. The work area and the id are in r[wa], r[id].
template <int Site>
fen::Flow Disconnect(fen::Frame& f, u32* r, int wa, int id) {
    FEN_CYCLES(3);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(14);
    for (u32 mask : kStageMasks) Clear(r, r[wa], mask, r[id]);
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(2);
    r[0] = r[id];
    FEN_CALL_OVERLAY(WlPeerDrop);
    return fen::Flow::Next;
}
} // namespace

// Keeps the work area, resets the link record inside it and clears the
// manager and image pointers.
FEN_FUNC(Ov2WlWorkAreaBind) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kBindPool), r[4]);
    r[0] = r[4] + kWorkLink;
    FEN_CALL(Ov2WlLinkRecordReset);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kSeqManagerWorkPtr, 0);
    fen::St32(r, r[4] + kSeqImagePtr, 0);
    FEN_POP_RETURN(kR4);
}

// Hands the link record to the anchor and clears its state and data-source words.
FEN_FUNC(Ov2WlLinkRecordReset) {
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, kWlAnchorPool);
    fen::St32(r, r[1] + kWlAnchorLink, r[0]);
    fen::St32(r, r[0] + kWlState, 0);
    for (u32 field : {kWlWord13A8, kWlDataSource, kWlWord13B0})
        fen::St32(r, fen::Ld32(r, r[1] + kWlAnchorLink) + field, 0);
    FEN_RETURN_LR();
}

// Starts the wireless manager with the owner's colour and name; the sequence
// state and the masks start at 0. A manager that does not start stops the system.
FEN_FUNC(Ov2WlSeqStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 124;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[fen::SP] + 40;
    FEN_CALL(SysOwnerInfoGet);
    FEN_CYCLES(10);
    r[0] = r[fen::SP];
    fen::St8(r, r[0] + 18, (fen::Ld8(r, r[0] + 18) & ~0xFu) | (fen::Ld8(r, r[0] + 41) & 0xF));
    fen::St8(r, r[0] + 19, fen::Ld16(r, r[0] + 66));
    r[2] = fen::Lsl(fen::Ld8(r, r[0] + 19), 1);
    r[1] = r[0] + 20;
    r[0] = r[0] + 44;
    FEN_CALL(SysByteCopy);
    FEN_CYCLES(20);
    r[0] = r[fen::SP];
    fen::St8(r, r[0] + 18, fen::Ld8(r, r[0] + 18) & 0x0F);
    for (u32 i = 0; i < 7; i++) fen::St16(r, r[0] + 4 + 2 * i, 0);
    r[1] = Work(r, kStartPool);
    for (u32 i = 0; i < 7; i++) fen::St16(r, r[1] + 2 * i, fen::Ld16(r, r[0] + 4 + 2 * i));
    fen::St32(r, r[1] + kSeqManagerWorkPtr, r[1] + kSeqManagerWork);
    fen::OutArg(r, 0, 2);
    r[0] = fen::Ld32(r, Work(r, kStartPool) + kSeqManagerWorkPtr);
    r[1] = r[fen::SP] + 18;
    r[2] = r[4];
    r[3] = r[5];
    FEN_CALL_OVERLAY(WlStart);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_CALL(SysHaltForever);
    FEN_CYCLES(3);
    r[0] = 0x100;
    r[1] = 1;
    FEN_CALL_OVERLAY(WlSetSizes);
    r[0] = fen::Ld32(r, kManagerCallbackPool);
    FEN_CALL_OVERLAY(WlSetPeerCallback);
    r[0] = kSeqStarted;
    FEN_CALL(Ov2WlSeqStateSet);
    r[0] = 1;
    r[fen::SP] += 124;
    FEN_POP_RETURN(kR4 | kR5);
}

// Opens the sequence for connections on the link's channel and loads the
// image; a manager that refuses fails the sequence (7), an image that does not
// load stops the system.
FEN_FUNC(Ov2WlSeqBegin) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[0] = kSeqOpen;
    FEN_CALL_NTH(Ov2WlSeqStateSet, 1);
    r[0] = r[4] & 0xFFFF;
    FEN_CALL_OVERLAY(WlForward);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kSeqFailed;
        FEN_CALL_NTH(Ov2WlSeqStateSet, 2);
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[5];
    FEN_CALL(Ov2WlImageLoad);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_CALL(SysHaltForever);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// Loads the image the info record names (its first word a file path, 0 for the
// game's own card) into the buffer and sets the manager's session up with it;
// 1 when both succeeded.
FEN_FUNC(Ov2WlImageLoad) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 72;
    r[6] = r[0];
    r[4] = 0; // result
    r[5] = 0; // source
    if (fen::Ld32(r, r[6]) != 0) {
        r[0] = r[fen::SP];
        FEN_CALL(FsFileInit);
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, r[6]);
        FEN_CALL(FsFileOpen);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[fen::SP] += 72;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[5] = r[fen::SP];
    }
    r[0] = r[5];
    FEN_CALL_OVERLAY(WlImageBufferSize);
    FEN_CYCLES(6);
    if (r[0] != 0) {
        r[1] = Work(r, kImagePool);
        fen::St32(r, r[1] + kSeqImagePtr, r[1] + kSeqImage);
        r[1] = fen::Ld32(r, Work(r, kImagePool) + kSeqImagePtr);
        if (r[1] != 0) {
            r[0] = r[5];
            r[2] = kSeqImageBytes;
            FEN_CALL_OVERLAY(WlFileImageLoad);
            FEN_CYCLES(4);
            if (r[0] != 0) {
                r[0] = r[6];
                r[1] = fen::Ld32(r, Work(r, kImagePool) + kSeqImagePtr);
                FEN_CALL_OVERLAY(WlSessionSetup);
                if (r[0] != 0) r[4] = 1;
            }
        }
    }
    FEN_CYCLES(3);
    if (r[5] == r[fen::SP]) {
        r[0] = r[fen::SP];
        FEN_CALL(FsFileClose);
    }
    r[0] = r[4];
    r[fen::SP] += 72;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Closes the entries: accepted clients are started, connected clients that
// neither asked nor were accepted are disconnected.
FEN_FUNC(Ov2WlSeqStop) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[0] = kSeqClosed;
    FEN_CALL(Ov2WlSeqStateSet);
    for (r[4] = 1; r[4] <= kClients; r[4]++) {
        FEN_CYCLES(9);
        r[5] = Work(r, kStopPool);
        if (!Has(r, r[5], kSeqConnected, r[4]) || Has(r, r[5], kSeqEntryRequested, r[4])) continue;
        if (Has(r, r[5], kSeqEntryAccepted, r[4])) {
            r[0] = r[4];
            FEN_CALL(Ov2WlClientSendStart);
        } else {
            FEN_DO(Disconnect<0>(f, r, 5, 4));
        }
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when there are connected clients and the manager has every one of them
// ready to go on.
FEN_FUNC(Ov2WlSeqPeerCheck) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    if (fen::Ld16(r, Work(r, kPeerCheckPool) + kSeqConnected) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    for (r[4] = 1; r[4] <= kClients; r[4]++) {
        FEN_CYCLES(6);
        if (!Has(r, Work(r, kPeerCheckPool), kSeqConnected, r[4])) continue;
        r[0] = r[4];
        FEN_CALL_OVERLAY(WlPeerStateIs7);
        if (r[0] == 0) FEN_POP_RETURN(kR4);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Tells every client that has been sent the image to go on; those that do not
// take the reply are disconnected. No client going on fails the sequence.
FEN_FUNC(Ov2WlSeqPeerUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = 0; // went
    for (r[4] = 1; r[4] <= kClients; r[4]++) {
        FEN_CYCLES(6);
        r[5] = Work(r, kPeerUpdatePool);
        if (!Has(r, r[5], kSeqSent, r[4])) continue;
        r[0] = r[4];
        r[1] = kReplyGoOn;
        FEN_CALL_OVERLAY(WlPeerRequest);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            r[6] = (r[6] | fen::Lsl(1, r[4] & 0xFF)) & 0xFFFF;
        } else {
            FEN_DO(Disconnect<1>(f, r, 5, 4));
        }
    }
    FEN_CYCLES(2);
    r[0] = r[6] != 0 ? kSeqWaiting : kSeqFailed;
    FEN_CALL(Ov2WlSeqStateSet);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Finishing: the manager is asked to end.
FEN_FUNC(Ov2WlSeqEnd) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[0] = kSeqFinishing;
    FEN_CALL(Ov2WlSeqStateSet);
    FEN_CALL_OVERLAY(WlEnd);
    FEN_POP_RETURN(kR3);
}

// Asks the manager to end once every connected client has finished.
FEN_FUNC(Ov2WlSeqEndCheck) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[0] = Work(r, kEndCheckPool);
    if (fen::Ld16(r, r[0] + kSeqState) == kSeqWaiting &&
        fen::Ld16(r, r[0] + kSeqConnected) == fen::Ld16(r, r[0] + kSeqFinished))
        FEN_CALL_OVERLAY(WlEnd);
    FEN_POP_RETURN(kR3);
}

// Sets the sequence state (the low 16 bits); r0 comes back unchanged.
FEN_FUNC(Ov2WlSeqStateSet) {
    FEN_CYCLES(4);
    fen::St16(r, Work(r, kStateSetPool) + kSeqState, r[0]);
    FEN_RETURN_LR();
}

// The sequence state.
FEN_FUNC(Ov2WlSeqStateGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, Work(r, kStateGetPool) + kSeqState);
    FEN_RETURN_LR();
}

// Stage mask i + 1 (0 connected ... 5 finished), through the table of the six
// masks' addresses that it fills first.
FEN_FUNC(Ov2WlSeqCounterGet) {
    FEN_CYCLES(12);
    r[1] = Work(r, kCounterPool);
    r[2] = fen::Ld32(r, kCounterWriteTablePool);
    for (u32 i = 0; i < 6; i++) fen::St32(r, r[2] + 4 * i, r[1] + kStageMasks[i]);
    r[2] = fen::Ld32(r, kCounterReadTablePool);
    r[0] = fen::Ld16(r, fen::Ld32(r, r[2] + fen::Lsl(r[0], 2)));
    FEN_RETURN_LR();
}

// Accepts a client's entry (reply 1); a client that does not take it is
// disconnected. The manager's answer, or the disconnect's result.
FEN_FUNC(Ov2WlClientAccept) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[1] = kReplyAccept;
    FEN_CALL_OVERLAY(WlPeerRequest);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5);
    r[5] = Work(r, kAcceptPool);
    FEN_DO(Disconnect<2>(f, r, 5, 4));
    FEN_POP_RETURN(kR4 | kR5);
}

// Refuses a client's entry (reply 0): it leaves the connected and entry masks;
// a client that does not take the reply is disconnected.
FEN_FUNC(Ov2WlClientRefuse) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[1] = kReplyRefuse;
    FEN_CALL_OVERLAY(WlPeerRequest);
    FEN_CYCLES(3);
    r[5] = Work(r, kRefusePool);
    if (r[0] == 0) {
        FEN_DO(Disconnect<3>(f, r, 5, 4));
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(6);
    Clear(r, r[5], kSeqEntryRequested, r[4]);
    Clear(r, r[5], kSeqConnected, r[4]);
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5);
}

// Tells an accepted client to start (reply 2): it moves from accepted to
// sending; a client that does not take the reply is disconnected.
FEN_FUNC(Ov2WlClientSendStart) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[1] = kReplySend;
    FEN_CALL_OVERLAY(WlPeerRequest);
    FEN_CYCLES(3);
    r[5] = Work(r, kSendStartPool);
    if (r[0] == 0) {
        FEN_DO(Disconnect<4>(f, r, 5, 4));
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(6);
    Clear(r, r[5], kSeqEntryAccepted, r[4]);
    Set(r, r[5], kSeqSending, r[4]);
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5);
}

// The wireless manager's client events: connections, entry requests, the
// clients' progress, the link's end and its errors. Codes 0 and above 14 stop
// the system.
FEN_FUNC(Ov2WlSeqEvent) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    switch (r[5] <= 14 ? r[5] : 0) {
    case 0: FEN_CALL(SysHaltForever); break;
    case 1:
    case 4:
    case 5:
    case 6:
    case 8:
    case 11: break;
    case 2: // connected
        FEN_CALL_NTH(Ov2WlSeqStateGet, 1);
        if (r[0] != kSeqOpen) break;
        FEN_CALL_NTH(SysIrqDisable, 1);
        FEN_CYCLES(4);
        Set(r, Work(r, kEventPool), kSeqConnected, r[4]);
        FEN_CALL_NTH(SysIrqRestore, 1);
        FEN_CYCLES(16);
        r[1] = Slot(Work(r, kEventPool), r[4]);
        for (u32 i = 0; i < 6; i++) fen::St8(r, r[1] + kClientAddress + i, fen::Ld8(r, r[6] + 10 + i));
        fen::St16(r, r[1] + kClientId, r[4]);
        break;
    case 3: // disconnected
        r[0] = r[4];
        FEN_CALL(Ov2WlClientStage);
        FEN_CYCLES(2);
        if (r[0] == 6) break; // a finished client keeps its bits
        FEN_CALL_NTH(SysIrqDisable, 2);
        FEN_CYCLES(14);
        for (u32 mask : kStageMasks) Clear(r, Work(r, kEventPool), mask, r[4]);
        FEN_CALL_NTH(SysIrqRestore, 2);
        FEN_CALL_NTH(Ov2WlSeqEndCheck, 1);
        break;
    case 7: // sent
        FEN_CYCLES(6);
        Clear(r, Work(r, kEventPool), kSeqSending, r[4]);
        Set(r, Work(r, kEventPool), kSeqSent, r[4]);
        break;
    case 9: // finished
        FEN_CYCLES(6);
        Clear(r, Work(r, kEventPool), kSeqSent, r[4]);
        Set(r, Work(r, kEventPool), kSeqFinished, r[4]);
        FEN_CALL_NTH(Ov2WlSeqEndCheck, 2);
        break;
    case 10: // entry requested
        FEN_CALL_NTH(Ov2WlSeqStateGet, 2);
        FEN_CYCLES(2);
        if (r[0] != kSeqOpen) {
            r[0] = r[4];
            FEN_CALL(Ov2WlClientRefuse);
            break;
        }
        FEN_CYCLES(3);
        Set(r, Work(r, kEventPool), kSeqEntryRequested, r[4]);
        r[0] = r[4];
        FEN_CALL(Ov2WlClientAccept);
        r[0] = r[4];
        FEN_CALL_OVERLAY(WlPeerCopyRecord);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[1] = Slot(Work(r, kEventPool), r[4]) + kClientInfo;
            r[2] = kClientInfoBytes;
            FEN_CALL(SysByteCopy);
        }
        break;
    case 12: // the link ended
        FEN_CALL_NTH(Ov2WlSeqStateGet, 3);
        r[0] = r[0] == kSeqWaiting ? kSeqEnded : kSeqIdle;
        FEN_CALL_NTH(Ov2WlSeqStateSet, 1);
        FEN_CYCLES(8);
        r[1] = Work(r, kEventPool);
        if (fen::Ld32(r, r[1] + kSeqImagePtr) != 0) fen::St32(r, r[1] + kSeqImagePtr, 0);
        if (fen::Ld32(r, r[1] + kSeqManagerWorkPtr) != 0) fen::St32(r, r[1] + kSeqManagerWorkPtr, 0);
        break;
    case 13: // an error
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, r[6]);
        if (r[0] == 1 || r[0] == 2 || r[0] == 9) {
            r[0] = kSeqFailed;
            FEN_CALL_NTH(Ov2WlSeqStateSet, 2);
        }
        break;
    case 14: // entry accepted
        FEN_CYCLES(6);
        Clear(r, Work(r, kEventPool), kSeqEntryRequested, r[4]);
        Set(r, Work(r, kEventPool), kSeqEntryAccepted, r[4]);
        FEN_CALL_NTH(Ov2WlSeqStateGet, 4);
        if (r[0] == kSeqClosed) {
            r[0] = r[4];
            FEN_CALL(Ov2WlClientSendStart);
        }
        break;
    default: FEN_BAD_JUMP(r[5]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A client's stage: 0 not connected, 1 connected, 2 entry requested ... 6
// finished, from one copy of the masks taken with interrupts off.
FEN_FUNC(Ov2WlClientStage) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[5] = r[0];
    if (!Has(r, Work(r, kStagePool), kSeqConnected, r[4])) {
        r[0] = r[5];
        FEN_CALL_NTH(SysIrqRestore, 1);
        r[0] = 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }
    r[0] = Work(r, kStagePool);
    r[1] = r[fen::SP];
    r[2] = 14;
    FEN_CALL(SysByteCopy);
    r[0] = r[5];
    FEN_CALL_NTH(SysIrqRestore, 2);
    FEN_CYCLES(10);
    r[0] = 1;
    for (u32 stage = 2; stage <= 6; stage++)
        if (Has(r, r[fen::SP], kStageMasks[stage - 1], r[4])) {
            r[0] = stage;
            break;
        }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// A connected client's slot record, else 0.
FEN_FUNC(Ov2WlPeerEntryAt) {
    FEN_CYCLES(6);
    r[1] = Work(r, kEntryAtPool);
    r[0] = Has(r, r[1], kSeqConnected, r[0]) ? Slot(r[1], r[0]) : 0;
    FEN_RETURN_LR();
}

// The id of the client with this address; only client 1 is looked at.
FEN_FUNC(Ov2WlPeerFindByAddress) {
    FEN_CYCLES(6);
    r[1] = Work(r, kFindPool);
    if (Has(r, r[1], kSeqConnected, 1)) {
        r[2] = r[1] + kSeqSlots + kClientAddress;
        u32 i = 0;
        for (; i < 6; i++) {
            FEN_CYCLES(5);
            if (fen::Ld8(r, r[0] + i) != fen::Ld8(r, r[2] + i)) break;
        }
        if (i == 6) {
            r[0] = fen::Ld16(r, r[1] + kSeqSlots + kClientId);
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}
