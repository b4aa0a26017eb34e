// Layer 2's search for an access point: the driver open, the channel sweep,
// the directed probes of heard access points, the probes by name on the
// channels with traffic, the last resort, and the way back into the search
// after a refused or failed connection. A good candidate heard at any point
// is taken at once.
#include <cstdint>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"

using namespace ov00;

namespace {
using u64 = std::uint64_t;
constexpr u32 kSweepPeriod = 300, kProbePeriod = 150;

inline u32 Status(u32 work, u32 i) { return work + kCwCandStatus + fen::Lsl(i, 2); }
inline u32 Desc(u32 work, u32 i) { return work + kCwCandDesc + i * kCmCandDescBytes; }
inline u32 NameEntry(u32 work, u32 j) { return work + kCwNames + j * kCmNameEntryBytes; }
inline u32 Pass(u32* r, u32 work) { return fen::Lsr(fen::Ld8(r, work + kCwOptions), 4); }
inline u32 ChannelIndex(u32* r, u32 work) { return static_cast<u32>(fen::LdS8(r, work + kCwChannel)); }

// Stamps the work area with the tick count; r4 = work.
fen::Flow Stamp(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(SysTickGet, nth);
    fen::St32(r, r[4] + kCwTick, r[0]);
    fen::St32(r, r[4] + kCwTick + 4, r[1]);
    return fen::Flow::Next;
}

// Whether ((now - stamp) x 64) / D has reached `threshold`; r4 = work.
fen::Flow PeriodPassed(fen::Frame& f, u32* r, u32 divisorPool, u32 threshold, bool& passed) {
    FEN_CALL(SysTickGet);
    FEN_CYCLES(10);
    const u64 diff =
        ((u64{r[1]} << 32 | r[0]) - (u64{fen::Ld32(r, r[4] + kCwTick + 4)} << 32 | fen::Ld32(r, r[4] + kCwTick)))
        << 6;
    r[0] = static_cast<u32>(diff);
    r[1] = static_cast<u32>(diff >> 32);
    r[2] = fen::Ld32(r, divisorPool);
    r[3] = 0;
    FEN_CALL(HookDivU64);
    passed = r[1] != 0 || r[0] >= threshold;
    return fen::Flow::Next;
}

// The directed probe of candidate W+3343; r4 = work.
fen::Flow ProbeCandidate(fen::Frame& f, u32* r) {
    r[3] = Desc(r[4], fen::Ld8(r, r[4] + kCwIndex));
    r[0] = r[3] + kCcdBssid;
    r[1] = r[3] + kCcdName;
    r[2] = fen::Ld16(r, r[3] + kCcdChannel) - 1;
    r[3] = kCmProbeFlags;
    FEN_CALL(ConnMgrProbeIssue);
    return fen::Flow::Next;
}

// The stage after a phase found nothing more: a second pass while the pass
// counter is 0, else the last resort.
fen::Flow PassOrLastResort(fen::Frame& f, u32* r, u32 nth) {
    if (Pass(r, r[4]) != 0) {
        r[0] = 6;
        return fen::Flow::Next;
    }
    r[0] = r[4];
    FEN_CALL_NTH(ConnMgrNewPass, nth);
    return fen::Flow::Next;
}
} // namespace

// Stage 1: opens the driver once layer 1 is initialised, with layer 2's
// notification routine.
FEN_FUNC(ConnMgrStepOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 16;
    FEN_CALL(ConnMgrIrqGuardedWord);
    r[5] = r[0];
    r[0] = kCmAreaWork;
    FEN_CALL(ConnMgrArea);
    r[4] = r[0];
    if (r[5] != kCmL1Closed) {
        r[0] = 1;
    } else {
        FEN_CYCLES(8);
        fen::St32(r, r[fen::SP] + 0, fen::Ld8(r, r[4] + kCwOpenByte));
        fen::St32(r, r[fen::SP] + 4, 0);
        fen::St32(r, r[fen::SP] + 8, 0);
        fen::St32(r, r[fen::SP] + 12, 0);
        r[0] = 0;
        FEN_CALL(ConnMgrBuildCandidates);
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, kCmSearchEventPool);
        FEN_CALL(ConnMgrDriverOpen);
        if (r[0] == 1 || r[0] > 3) {
            r[0] = 1;
            FEN_CALL(ConnMgrSetResult);
            r[0] = kCmStageStopping;
        } else {
            r[0] = 2;
        }
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5);
}

// Stages 2 to 6: waits for the open driver, then runs the phase of the
// current stage unless a good candidate can be taken first.
FEN_FUNC(ConnMgrStepSearch) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[0] = kCmAreaWork;
    FEN_CALL(ConnMgrArea);
    r[4] = r[0];
    FEN_CALL(ConnMgrStage);
    r[5] = r[0];
    FEN_CALL(ConnMgrIrqGuardedWord);
    r[6] = r[0];
    FEN_CYCLES(5);
    if (r[5] == 2 && r[6] == kCmL1Idle) {
        r[0] = r[4];
        FEN_CALL(ConnMgrSearchBegin);
    } else if (r[5] == 6) {
        r[0] = r[4];
        r[1] = 6;
        FEN_CALL_NTH(ConnMgrPickCandidate, 1);
    } else if (r[6] == kCmL1Idle || r[6] == kCmL1Scanning) {
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL_NTH(ConnMgrPickCandidate, 2);
        if (r[0] == 3) {
            r[0] = r[4];
            FEN_CALL(ConnMgrStepSweep);
        } else if (r[0] == 4) {
            r[0] = r[4];
            FEN_CALL(ConnMgrStepApProbe);
        } else if (r[0] == 5) {
            r[0] = r[4];
            FEN_CALL(ConnMgrStepNameProbe);
        }
    } else {
        r[0] = r[5];
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Stage 9: brings layer 1 back to idle, then retries the same candidate or
// resumes the search where it was left.
FEN_FUNC(ConnMgrStepLink) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[0] = kCmAreaWork;
    FEN_CALL(ConnMgrArea);
    r[4] = r[0];
    FEN_CALL(ConnMgrIrqGuardedWord);
    FEN_CYCLES(5);
    switch (r[0]) {
    case kCmL1Idle:
        if ((fen::Lsr(fen::Ld8(r, r[4] + kCwSelector), 6) & 3) == 1) {
            fen::St8(r, Status(r[4], fen::Ld8(r, r[4] + kCwSelected)) + kCcsOutcome, 0);
            r[0] = kCmStageSelected;
            break;
        }
        r[5] = fen::Ld8(r, r[4] + kCwResumeStage);
        if (r[5] >= 3 && r[5] <= 5) {
            r[0] = r[5];
            FEN_CALL(ConnMgrProbeStart);
        }
        r[0] = r[5];
        break;
    case kCmL1Scanning:
        FEN_CALL(ConnMgrScanStop);
        r[0] = kCmStageRefused;
        break;
    case kCmL1Connected:
        FEN_CALL(ConnMgrSendCmd19);
        r[0] = kCmStageRefused;
        break;
    case kCmL1Failed:
        r[0] = kCmResultLayer1;
        FEN_CALL_NTH(ConnMgrSetResult, 1);
        r[0] = kCmStageStopping;
        break;
    case kCmL1OpenUnqueued:
        FEN_CALL(ConnMgrDriverClose);
        r[0] = kCmResultOpenQueue;
        FEN_CALL_NTH(ConnMgrSetResult, 2);
        r[0] = kCmStageStopping;
        break;
    default: r[0] = kCmStageRefused; break;
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// The first sweep probe, on channel index 0.
FEN_FUNC(ConnMgrSearchBegin) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_DO(Stamp(f, r, 1));
    fen::St8(r, r[4] + kCwChannel, 0);
    r[0] = fen::Ld32(r, kCmBeginAddressPool);
    r[1] = fen::Ld32(r, kCmBeginNamePool);
    r[2] = 0;
    r[3] = kCmSweepFlags;
    FEN_CALL(ConnMgrProbeIssue);
    r[0] = 3;
    FEN_POP_RETURN(kR4);
}

// Stage 3: one general probe per period on every second channel.
FEN_FUNC(ConnMgrStepSweep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    bool passed = false;
    FEN_DO(PeriodPassed(f, r, kCmSweepDivisorPool, kSweepPeriod, passed));
    if (!passed) {
        r[0] = 3;
        FEN_POP_RETURN(kR4);
    }
    fen::St8(r, r[4] + kCwChannel, fen::Ld8(r, r[4] + kCwChannel) + 2);
    if (static_cast<s32>(ChannelIndex(r, r[4])) >= static_cast<s32>(kCmChannels)) {
        r[0] = r[4];
        r[1] = 3;
        FEN_CALL(ConnMgrSearchPhaseEnd);
        FEN_POP_RETURN(kR4);
    }
    FEN_DO(Stamp(f, r, 2));
    r[0] = fen::Ld32(r, kCmSweepAddressPool);
    r[1] = fen::Ld32(r, kCmSweepNamePool);
    r[2] = ChannelIndex(r, r[4]);
    r[3] = kCmSweepFlags;
    FEN_CALL(ConnMgrProbeIssue);
    r[0] = 3;
    FEN_POP_RETURN(kR4);
}

// Stage 4: probes each heard access point on its channel until it answers
// or its period runs out.
FEN_FUNC(ConnMgrStepApProbe) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    bool passed = false;
    FEN_DO(PeriodPassed(f, r, kCmApProbeDivisorPool, kProbePeriod, passed));
    r[1] = Status(r[4], fen::Ld8(r, r[4] + kCwIndex)) + kCcsChannel;
    if (!passed && (fen::Ld8(r, r[1]) & 0x80) == 0) {
        r[0] = 4;
        FEN_POP_RETURN(kR4);
    }
    fen::St8(r, r[1], fen::Ld8(r, r[1]) | 0x80);
    for (;;) {
        FEN_CYCLES(7);
        r[0] = fen::Ld8(r, r[4] + kCwIndex);
        if (r[0] >= fen::Ld8(r, r[4] + kCwCandCount)) break;
        if ((fen::Ld8(r, Status(r[4], r[0]) + kCcsChannel) & 0x80) == 0) break;
        fen::St8(r, r[4] + kCwIndex, r[0] + 1);
    }
    if (r[0] >= fen::Ld8(r, r[4] + kCwCandCount)) {
        fen::St8(r, r[4] + kCwIndex, 0);
        r[0] = r[4];
        r[1] = 4;
        FEN_CALL(ConnMgrSearchPhaseEnd);
        FEN_POP_RETURN(kR4);
    }
    FEN_DO(Stamp(f, r, 2));
    FEN_DO(ProbeCandidate(f, r));
    r[0] = 4;
    FEN_POP_RETURN(kR4);
}

// Stage 5: probes every name entry on each channel with traffic in turn.
FEN_FUNC(ConnMgrStepNameProbe) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    bool passed = false;
    FEN_DO(PeriodPassed(f, r, kCmNameProbeDivisorPool, kProbePeriod, passed));
    r[1] = NameEntry(r[4], fen::Ld8(r, r[4] + kCwIndex)) + kCneStatus;
    if (!passed && (fen::Ld8(r, r[1]) & 0xF) != 1) {
        r[0] = 5;
        FEN_POP_RETURN(kR4);
    }
    fen::St8(r, r[1], fen::Ld8(r, r[1]) & 0xF0);
    fen::St8(r, r[4] + kCwIndex, fen::Ld8(r, r[4] + kCwIndex) + 1);
    if (fen::Ld8(r, r[4] + kCwIndex) >= fen::Ld8(r, r[4] + kCwNameCount)) {
        FEN_CYCLES(6);
        fen::St8(r, r[4] + kCwAttempts, fen::Ld8(r, r[4] + kCwAttempts) + 1);
        fen::St8(r, r[4] + kCwIndex, 0);
        r[0] = fen::Ld8(r, r[4] + kCwAttempts);
        FEN_CALL(ConnMgrActiveChannel);
        fen::St8(r, r[4] + kCwChannel, r[0]);
    }
    if (static_cast<s32>(ChannelIndex(r, r[4])) < 0) {
        fen::St8(r, r[4] + kCwAttempts, 0);
        r[0] = r[4];
        r[1] = 5;
        FEN_CALL(ConnMgrSearchPhaseEnd);
        FEN_POP_RETURN(kR4);
    }
    FEN_DO(Stamp(f, r, 2));
    r[0] = fen::Ld32(r, kCmNameProbeAddressPool);
    r[1] = NameEntry(r[4], fen::Ld8(r, r[4] + kCwIndex)) + kCneName;
    r[2] = ChannelIndex(r, r[4]);
    r[3] = kCmProbeFlags;
    FEN_CALL(ConnMgrProbeIssue);
    r[0] = 5;
    FEN_POP_RETURN(kR4);
}

// Picks the first untried candidate: in the last resort any, else only one
// rated 20 or more; the scan is stopped and the search stage kept for a
// return after a refusal.
FEN_FUNC(ConnMgrPickCandidate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (r[5] == kCmStageStopping) {
        r[0] = kCmStageStopping;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[2] = fen::Ld8(r, r[4] + kCwCandCount);
    for (r[6] = 0; r[6] < r[2]; r[6]++) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, Status(r[4], r[6]) + kCcsOutcome) == 0) break;
    }
    if (r[5] == 6) {
        if (r[6] == r[2]) {
            r[0] = r[2] != 0 ? kCmResultAllTried : kCmResultNoCandidate;
            FEN_CALL(ConnMgrSetResult);
            r[0] = kCmStageStopping;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    } else if (r[2] == 0 || r[6] == r[2] || fen::Ld8(r, Status(r[4], r[6]) + kCcsRating) < kCmGoodRating) {
        r[0] = r[5];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    fen::St8(r, r[4] + kCwSelected, r[6]);
    FEN_CALL(ConnMgrScanStop);
    if (r[0] == 1) {
        r[0] = r[5];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    fen::St8(r, r[4] + kCwResumeStage, r[5]);
    r[0] = kCmStageSelected;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Chooses the phase after stage 3, 4 or 5 and starts its probe.
FEN_FUNC(ConnMgrSearchPhaseEnd) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (r[5] == 3) {
        if (fen::Ld8(r, r[4] + kCwCandCount) != 0 || fen::Ld16(r, r[4] + kCwChannelMask) != 0) {
            r[0] = 1;
            FEN_CALL(ConnMgrBuildCandidates);
            if (r[0] != 0) {
                r[0] = 4;
            } else {
                r[0] = r[4];
                FEN_CALL_NTH(ConnMgrNameProbesBegin, 1);
            }
        } else {
            FEN_DO(PassOrLastResort(f, r, 1));
        }
    } else if (r[5] == 4) {
        r[0] = r[4];
        FEN_CALL_NTH(ConnMgrNameProbesBegin, 2);
    } else if (r[5] == 5) {
        FEN_DO(PassOrLastResort(f, r, 2));
    } else {
        r[0] = r[5];
    }
    r[5] = r[0];
    FEN_CALL(ConnMgrProbeStart);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// Prepares the name probes on the first channel with traffic; without
// traffic or names, a second pass or the last resort.
FEN_FUNC(ConnMgrNameProbesBegin) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld16(r, r[4] + kCwChannelMask) != 0) {
        r[0] = 2;
        FEN_CALL(ConnMgrBuildCandidates);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_CALL(ConnMgrActiveChannel);
            fen::St8(r, r[4] + kCwChannel, r[0]);
            r[0] = 5;
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_DO(PassOrLastResort(f, r, 1));
    FEN_POP_RETURN(kR4);
}

// Starts the second pass: the other channels of the sweep and the first
// pass's names again.
FEN_FUNC(ConnMgrNewPass) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St8(r, r[4] + kCwAttempts, 0);
    r[1] = fen::Ld8(r, r[4] + kCwOptions);
    fen::St8(r, r[4] + kCwOptions, (r[1] & 0x0F) | ((r[1] + 16) & 0xF0));
    r[0] = 0;
    FEN_CALL(ConnMgrBuildCandidates);
    fen::St8(r, r[4] + kCwChannel, 1);
    r[0] = 3;
    FEN_POP_RETURN(kR4);
}

// Stamps the time and issues the first probe of stage 3, 4 or 5.
FEN_FUNC(ConnMgrProbeStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[0] = kCmAreaWork;
    FEN_CALL(ConnMgrArea);
    r[4] = r[0];
    if (r[5] == 3) {
        FEN_DO(Stamp(f, r, 1));
        r[0] = fen::Ld32(r, kCmProbeStartAddressPool);
        r[1] = fen::Ld32(r, kCmProbeStartNamePool);
        r[2] = ChannelIndex(r, r[4]);
        r[3] = kCmSweepFlags;
        FEN_CALL_NTH(ConnMgrProbeIssue, 1);
    } else if (r[5] == 4) {
        FEN_DO(Stamp(f, r, 2));
        FEN_DO(ProbeCandidate(f, r));
    } else if (r[5] == 5) {
        FEN_DO(Stamp(f, r, 3));
        r[0] = fen::Ld32(r, kCmProbeStartAddressPool);
        r[1] = NameEntry(r[4], fen::Ld8(r, r[4] + kCwIndex)) + kCneName;
        r[2] = ChannelIndex(r, r[4]);
        r[3] = kCmProbeFlags;
        FEN_CALL_NTH(ConnMgrProbeIssue, 3);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// A probe on one channel: its option bits from the channel table with the
// probe's flags; indexes above 12 probe channel 13.
FEN_FUNC(ConnMgrProbeIssue) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    if (static_cast<s32>(r[2]) > 12) r[2] = 12;
    r[2] = fen::Ld32(r, fen::Ld32(r, kCmChannelTablePool) + fen::Lsl(r[2], 2)) | r[3];
    FEN_CALL(ConnMgrScanControl);
    FEN_POP_RETURN(0);
}
