// The worker's link tasks over connection layer B: the event ring the
// layer's notifications fill, the link buffer's open and close, the join of
// the selected network with the socket start, the session stop, and the
// comparison of two scans that selects a network which has just turned open.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// TlibControl fields of the link tasks.
constexpr u32 kCtlAlloc = 4, kCtlFree = 12, kCtlStop = 16, kCtlSelected = 24, kCtlLinked = 32, kCtlSockets = 36,
              kCtlWork = 64, kCtlBuffer = 84, kCtlDescriptions = 92, kCtlRingWrite = 104, kCtlRingRead = 108,
              kCtlCapacity = 112;
constexpr u32 kParDeadline = 12;
constexpr u32 kClearControlPool = 0x023312E8, kClearRingPool = 0x023312EC, kTakeControlPool = 0x02331320,
              kTakeRingPool = 0x02331324, kPutControlPool = 0x02331350, kPutRingPool = 0x02331354,
              kOpenControlPool = 0x023313F8, kOpenExtraPool = 0x023313FC, kOpenWorkExtraPool = 0x02331400,
              kOpenNotifyPool = 0x02331404, kCloseControlPool = 0x0233145C, kJoinControlPool = 0x02331570,
              kJoinTicksPool = 0x02331574, kJoinHandlerPool = 0x02331578, kJoinParamsPool = 0x0233157C,
              kJoinSocketConfigPool = 0x02331580, kStopControlPool = 0x023315E4, kSetupNamePool = 0x023317B0;
constexpr u32 kDescriptionBytes = 192, kLayerPerNetwork = 208, kWaitPass = 10, kJoinArgument = 0x30000,
              kJoinAlarmArgument = 18;
constexpr u32 kEventOpened = 6, kEventJoined = 12, kEventRejoin = 13, kErrorNoMemory = -1u, kErrorRefused = -2u,
              kErrorDeadline = -3u, kErrorStopped = -8u;
// TlibApList entries (48 bytes from +4).
constexpr u32 kListEntries = 4, kListEntryBytes = 48, kEntryName = 4, kEntryAddress = 40, kEntryPrivacy = 46;

bool Ignored(u32 event) { return event == 4 || event == 5; }

// SysThreadSleep(10).
fen::Flow Sleep(fen::Frame& f, u32* r) {
    r[0] = kWaitPass;
    FEN_CALL(SysThreadSleep);
    return fen::Flow::Next;
}
// TlibEventTake into r0.
fen::Flow Take(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(TlibEventTake, nth);
    return fen::Flow::Next;
}
// Takes events until the ring is empty.
fen::Flow Drain(fen::Frame& f, u32* r, u32 nth) {
    do {
        FEN_CYCLES(3);
        FEN_DO(Take(f, r, nth));
    } while (r[0] != 0);
    return fen::Flow::Next;
}
// Wait passes until an event other than 4 and 5 has been taken; r5 = the
// last such event of the deciding pass.
fen::Flow AwaitEvent(fen::Frame& f, u32* r, u32 nth) {
    bool taken = false;
    while (!taken) {
        FEN_CYCLES(4);
        FEN_DO(Sleep(f, r));
        for (;;) {
            FEN_CYCLES(5);
            FEN_DO(Take(f, r, nth));
            if (r[0] == 0) break;
            if (Ignored(r[0])) continue;
            r[5] = r[0];
            taken = true;
        }
    }
    return fen::Flow::Next;
}
// The clock's low word has reached the deadline.
fen::Flow PastDeadline(fen::Frame& f, u32* r, bool& past) {
    FEN_CALL(TlibClockNow);
    past = r[0] >= fen::Ld32(r, fen::Ld32(r, kJoinParamsPool) + kParDeadline);
    return fen::Flow::Next;
}
} // namespace

// Empties the event ring, with interrupts off.
FEN_FUNC(TlibEventRingClear) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, kClearControlPool);
    fen::St32(r, r[1] + kCtlRingWrite, 0);
    fen::St32(r, r[1] + kCtlRingRead, 0);
    r[2] = fen::Ld32(r, kClearRingPool);
    for (u32 k = 0; k < 4; k++) fen::St32(r, r[2] + 4 * k, 0);
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4);
}

// The oldest event, 0 when the ring is empty; with interrupts off.
FEN_FUNC(TlibEventTake) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(10);
    r[6] = r[0];
    r[4] = fen::Ld32(r, kTakeControlPool);
    r[1] = fen::Ld32(r, r[4] + kCtlRingRead);
    r[5] = 0;
    if (r[1] != fen::Ld32(r, r[4] + kCtlRingWrite)) {
        r[5] = fen::Ld32(r, fen::Ld32(r, kTakeRingPool) + 4 * r[1]);
        r[1]++;
        if (r[1] == 4) r[1] = 0;
        fen::St32(r, r[4] + kCtlRingRead, r[1]);
    }
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Adds an event unless the ring already holds three.
FEN_FUNC(TlibEventPut) {
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, kPutControlPool);
    r[2] = fen::Ld32(r, r[1] + kCtlRingWrite);
    r[3] = fen::Ld32(r, r[1] + kCtlRingRead);
    if (r[2] + 1 == r[3] || r[2] == r[3] + 3) FEN_RETURN_LR();
    FEN_CYCLES(6);
    fen::St32(r, fen::Ld32(r, kPutRingPool) + 4 * r[2], r[0]);
    r[2]++;
    if (r[2] == 4) r[2] = 0;
    fen::St32(r, r[1] + kCtlRingWrite, r[2]);
    FEN_RETURN_LR();
}

// Allocates the link buffer for n networks, opens layer B and waits for its
// open event: 1, -1 without memory, -2 when refused or failed.
FEN_FUNC(TlibConnectionOpen) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[6] = r[0];
    r[4] = fen::Ld32(r, kOpenControlPool);
    fen::St32(r, r[4] + kCtlCapacity, r[6]);
    FEN_CALL(TlibEventRingClear);
    FEN_CYCLES(8);
    r[0] = r[6] * kDescriptionBytes + r[6] * kLayerPerNetwork + fen::Ld32(r, kOpenExtraPool);
    FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kCtlAlloc));
    FEN_CYCLES(14);
    fen::St32(r, r[4] + kCtlBuffer, r[0]);
    if (r[0] == 0) {
        r[0] = kErrorNoMemory;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    r[7] = (r[0] + 31) & ~31u;
    fen::St32(r, r[4] + kCtlWork, r[7]);
    r[2] = fen::Ld32(r, kOpenWorkExtraPool) + r[6] * kLayerPerNetwork;
    fen::St32(r, r[4] + kCtlDescriptions, (r[7] + r[2] + 31) & ~31u);
    r[0] = fen::Ld32(r, kOpenNotifyPool);
    r[1] = r[7];
    FEN_CALL(TlibConnBOpen);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[0] = kErrorRefused;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    FEN_DO(AwaitEvent(f, r, 1));
    r[0] = r[5] == kEventOpened ? 1 : kErrorRefused;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// Closes layer B (waiting for its event) and releases the link buffer.
FEN_FUNC(TlibConnectionClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, kCloseControlPool);
    FEN_CALL(TlibConnBClose);
    FEN_CYCLES(3);
    if (r[0] == 1) FEN_DO(AwaitEvent(f, r, 1));
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kCtlBuffer);
    if (r[0] != 0) {
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kCtlFree));
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kCtlBuffer, 0);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Joins the network the search selected and starts the socket library.
FEN_FUNC(TlibApConnect) {
    constexpr u32 kAlarm = 4, kFrame = 0x30;
    FEN_CYCLES(10);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    r[7] = fen::Ld32(r, kJoinControlPool);
    r[6] = fen::Ld32(r, r[7] + kCtlDescriptions) + kDescriptionBytes * fen::Ld32(r, r[7] + kCtlSelected);
    if (r[6] == 0) {
        r[0] = 0;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    r[5] = kErrorRefused;
    r[0] = r[6];
    r[1] = 0;
    r[2] = kJoinArgument;
    FEN_CALL_NTH(TlibConnBJoin, 1);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[0] = r[5];
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[fen::SP] + kAlarm;
    FEN_CALL(SysAlarmRecordInit);
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP], kJoinAlarmArgument);
    r[0] = r[fen::SP] + kAlarm;
    r[1] = fen::Ld32(r, kJoinTicksPool);
    r[2] = 0;
    r[3] = fen::Ld32(r, kJoinHandlerPool);
    FEN_CALL(SysAlarmSet);
    for (;;) {
        FEN_CYCLES(6);
        bool past = false;
        FEN_DO(PastDeadline(f, r, past));
        if (past) {
            r[5] = kErrorDeadline;
            break;
        }
        if (fen::Ld32(r, r[7] + kCtlStop) != 0) {
            r[5] = kErrorStopped;
            break;
        }
        FEN_DO(Sleep(f, r));
        bool leave = false;
        for (;;) {
            FEN_CYCLES(6);
            FEN_DO(Take(f, r, 1));
            if (r[0] == 0) break;
            if (r[0] == kEventJoined) {
                r[5] = 1;
                leave = true;
            } else if (Ignored(r[0]) || r[0] == 18 || r[0] == 19) {
            } else if (r[0] == kEventRejoin) {
                if (fen::Ld32(r, r[7] + kCtlStop) != 0) {
                    r[5] = kErrorStopped;
                    leave = true;
                } else {
                    r[0] = r[6];
                    r[1] = 0;
                    r[2] = kJoinArgument;
                    FEN_CALL_NTH(TlibConnBJoin, 2);
                    FEN_CYCLES(3);
                    if (r[0] == 0) {
                        r[0] = r[fen::SP] + kAlarm;
                        FEN_CALL_NTH(SysAlarmCancel, 1);
                        FEN_DO(Drain(f, r, 2));
                        r[0] = r[5];
                        r[fen::SP] += kFrame;
                        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
                    }
                }
            } else {
                leave = true;
            }
        }
        if (leave) break;
    }
    r[0] = r[fen::SP] + kAlarm;
    FEN_CALL_NTH(SysAlarmCancel, 2);
    FEN_DO(Drain(f, r, 3));
    FEN_CYCLES(4);
    if (static_cast<s32>(r[5]) > 0) {
        fen::St32(r, r[7] + kCtlLinked, 1);
        r[0] = fen::Ld32(r, kJoinSocketConfigPool);
        FEN_CALL_OVERLAY(SockStartup);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[0]) < 0)
            r[5] = kErrorRefused;
        else
            fen::St32(r, r[7] + kCtlSockets, 1);
    }
    r[0] = r[5];
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// Leaves the joined network and stops the socket library, as far as they were started.
FEN_FUNC(TlibSessionStop) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, kStopControlPool);
    if (fen::Ld32(r, r[4] + kCtlLinked) != 0) {
        FEN_CALL(TlibConnBLeave);
        FEN_CYCLES(3);
        if (r[0] == 1) FEN_DO(AwaitEvent(f, r, 1));
        fen::St32(r, r[4] + kCtlLinked, 0);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kCtlSockets) != 0) {
        fen::St32(r, r[4] + kCtlSockets, 0);
        FEN_CALL_OVERLAY(SockCleanupForward);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

namespace {
// An entry's name as text in a 34-byte zeroed frame buffer: 32 name bytes,
// then a zero at the name length (a length above 32 is cut to the buffer).
fen::Flow EntryText(fen::Frame& f, u32* r, u32 buffer, u32 entry, u32 nthMemSet, u32 nthMemCopy) {
    r[0] = buffer;
    r[1] = 0;
    r[2] = 34;
    FEN_CALL_NTH(MemSet, nthMemSet);
    r[0] = buffer;
    r[1] = entry + kEntryName;
    r[2] = 32;
    FEN_CALL_NTH(MemCopy, nthMemCopy);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, entry);
    fen::St8(r, buffer + (r[0] > 32 ? 32 : r[0]), 0);
    return fen::Flow::Next;
}
fen::Flow Compare(fen::Frame& f, u32* r, u32 a, u32 b, u32 n, u32 nth) {
    r[0] = a;
    r[1] = b;
    r[2] = n;
    FEN_CALL_NTH(MemCompare, nth);
    return fen::Flow::Next;
}
fen::Flow Length(fen::Frame& f, u32* r, u32 text, u32 nth) {
    r[0] = text;
    FEN_CALL_NTH(StrLength, nth);
    return fen::Flow::Next;
}
u32 Entry(u32 list, u32 i) { return list + kListEntries + kListEntryBytes * i; }
} // namespace

// Selects a current network that has just turned open (same name and
// address, secured before), else the open setup network that was not open before.
FEN_FUNC(TlibApListCompare) {
    constexpr u32 kText = 0, kCurrent = 36, kPrevious = 40, kOut = 44, kFrame = 48;
    FEN_CYCLES(10);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    fen::St32(r, r[fen::SP] + kCurrent, r[0]);
    fen::St32(r, r[fen::SP] + kPrevious, r[1]);
    fen::St32(r, r[fen::SP] + kOut, r[2]);
    const auto cur = [&] { return fen::Ld32(r, r[fen::SP] + kCurrent); };
    const auto prev = [&] { return fen::Ld32(r, r[fen::SP] + kPrevious); };
    // Phase 1: a network open now that was secured before.
    for (r[4] = 0; r[4] < fen::Ld32(r, cur()); r[4]++) {
        FEN_CYCLES(8);
        r[6] = Entry(cur(), r[4]);
        r[0] = fen::Ld32(r, r[6]);
        if (r[0] == 0 || r[0] > 32) continue;
        if (r[0] == 1 && (fen::Ld8(r, r[6] + kEntryName) == 0 || fen::Ld8(r, r[6] + kEntryName) == 0x20)) continue;
        FEN_DO(EntryText(f, r, r[fen::SP] + kText, r[6], 1, 1));
        for (r[5] = 0; r[5] < fen::Ld32(r, prev()); r[5]++) {
            FEN_CYCLES(10);
            r[7] = Entry(prev(), r[5]);
            FEN_DO(Length(f, r, r[fen::SP] + kText, 1));
            FEN_DO(Compare(f, r, r[fen::SP] + kText, r[7] + kEntryName, r[0], 1));
            if (r[0] != 0) continue;
            FEN_DO(Compare(f, r, r[6] + kEntryAddress, r[7] + kEntryAddress, 6, 2));
            if (r[0] != 0) continue;
            FEN_CYCLES(6);
            if (fen::Ld16(r, r[6] + kEntryPrivacy) != fen::Ld16(r, r[7] + kEntryPrivacy) &&
                fen::Ld16(r, r[6] + kEntryPrivacy) == 0) {
                fen::St32(r, fen::Ld32(r, r[fen::SP] + kOut), r[4]);
                r[0] = 1;
                r[fen::SP] += kFrame;
                FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
            }
        }
    }
    // Phase 2: the setup network, open now and not open before.
    r[7] = fen::Ld32(r, kSetupNamePool);
    u32 previousHas = 0;
    for (r[5] = 0; r[5] < fen::Ld32(r, prev()) && previousHas == 0; r[5]++) {
        FEN_CYCLES(8);
        r[6] = Entry(prev(), r[5]);
        if (fen::Ld16(r, r[6] + kEntryPrivacy) != 0) continue;
        FEN_DO(EntryText(f, r, r[fen::SP] + kText, r[6], 2, 2));
        FEN_DO(Length(f, r, r[7], 2));
        FEN_DO(Compare(f, r, r[fen::SP] + kText, r[7], r[0], 3));
        if (r[0] == 0) previousHas = 1;
    }
    for (r[4] = 0; r[4] < fen::Ld32(r, cur()); r[4]++) {
        FEN_CYCLES(8);
        r[6] = Entry(cur(), r[4]);
        if (fen::Ld16(r, r[6] + kEntryPrivacy) != 0) continue;
        FEN_DO(EntryText(f, r, r[fen::SP] + kText, r[6], 3, 3));
        FEN_DO(Length(f, r, r[fen::SP] + kText, 3));
        r[5] = r[0];
        FEN_DO(Length(f, r, r[7], 4));
        if (r[5] != r[0]) continue;
        FEN_DO(Compare(f, r, r[fen::SP] + kText, r[7], r[0], 4));
        if (r[0] != 0) continue;
        // The first such entry decides.
        if (previousHas != 0) break;
        fen::St32(r, fen::Ld32(r, r[fen::SP] + kOut), r[4]);
        r[0] = 1;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    r[0] = 0;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}
