// Layer 2's scan results: the notification routine layer 1 reports to, the
// matching of heard access points against the known names and the fixed
// network families, and the candidate table of at most ten access points,
// best rating first, with a staging entry at index 10.
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"

using namespace ov00;

namespace {
constexpr u32 kNoticeOp = 0, kNoticeResult = 2, kNoticeWord1 = 4, kNoticeWord2 = 8;
constexpr u32 kOpAssociation = 5, kOpScanDescription = 7;
constexpr u32 kStageSweep = 3, kStageApProbe = 4, kStageNameProbe = 5, kStagingIndex = 10;
constexpr u32 kPrivacy = 1u << 4;

inline u32 Status(u32 work, u32 i) { return work + kCwCandStatus + fen::Lsl(i, 2); }
inline u32 Desc(u32 work, u32 i) { return work + kCwCandDesc + i * kCmCandDescBytes; }
// (signal >> 2), plus 25 when bit 1 is clear, as a byte.
inline u32 Rating(u32* r, u32 desc) {
    const u32 signal = fen::Ld16(r, desc + kCcdSignal);
    return (fen::Lsr(signal, 2) + ((signal & 2) == 0 ? 25 : 0)) & 0xFF;
}

// For a 32-byte name, the fixed family it belongs to; r0 = the kind when
// positive (the caller returns it), else the name lists are searched.
fen::Flow FixedFamily(fen::Frame& f, u32* r, u32 desc) {
    r[0] = 0xFFFFFFFF;
    if (fen::Ld16(r, desc + kCcdNameLength) != kCmNameBytes) return fen::Flow::Next;
    r[0] = desc;
    FEN_CALL(ConnMgrFixedKindCheck);
    return fen::Flow::Next;
}
} // namespace

// Layer 1's notifications during the search: a refused association's reason
// and each scanned access point's description.
FEN_FUNC(ConnMgrSearchEvent) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = static_cast<u32>(fen::LdS16(r, r[4] + kNoticeOp));
    if (r[1] == kOpAssociation) {
        FEN_CYCLES(5);
        if (fen::LdS16(r, r[4] + kNoticeResult) != 0) {
            r[0] = kCmAreaWork;
            FEN_CALL(ConnMgrArea);
            r[1] = fen::Ld32(r, r[4] + kNoticeWord2);
            r[2] = r[1] == 13 ? 1 : r[1] == 15 ? 2 : r[1] == 17 ? 3 : 4;
            fen::St8(r, r[0] + kCwRefusal, r[2]);
        }
    } else if (r[1] == kOpScanDescription) {
        r[0] = fen::Ld32(r, r[4] + kNoticeWord1);
        FEN_CALL(ConnMgrScanResult);
    }
    FEN_POP_RETURN(kR4);
}

// Enters a heard access point into the candidate table when its name is one
// the current stage looks for, and marks the probe that it answered.
FEN_FUNC(ConnMgrScanResult) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[6] = 0xFFFFFFFF;
    r[0] = kCmAreaControl;
    FEN_CALL(ConnMgrArea);
    fen::St8(r, r[0] + kCcScanSeen, 1);
    r[0] = kCmAreaWork;
    FEN_CALL(ConnMgrArea);
    r[5] = r[0];
    FEN_CALL(ConnMgrStage);
    r[8] = r[0];
    FEN_CYCLES(5);
    if (r[8] == kStageSweep) {
        r[7] = fen::Ld8(r, r[5] + kCwChannel);
        r[1] = fen::Ld16(r, r[4] + kCcdNameLength);
        // Access points that hide their name show only their channel.
        if (r[1] == 0 || fen::Ld8(r, r[4] + kCcdName) == 0) {
            r[0] = fen::Ld16(r, r[4] + kCcdChannel);
            FEN_CALL_NTH(ConnMgrNoteChannel, 1);
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
        if (r[1] == 1 && fen::Ld8(r, r[4] + kCcdName) == ' ') {
            r[0] = fen::Ld16(r, r[4] + kCcdChannel);
            FEN_CALL_NTH(ConnMgrNoteChannel, 2);
        }
        r[0] = r[4];
        r[1] = fen::Ld8(r, r[5] + kCwNameCount);
        r[2] = r[5] + kCwNames;
        FEN_CALL_NTH(ConnMgrMatchNameList, 1);
        r[6] = r[0];
    } else if (r[8] == kStageApProbe) {
        r[3] = fen::Ld8(r, r[5] + kCwIndex);
        r[7] = (fen::Ld16(r, Desc(r[5], r[3]) + kCcdChannel) - 1) & 0xFF;
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(ConnMgrMatchCandidates);
        r[6] = r[0];
        if (static_cast<s32>(r[6]) >= 0) {
            r[3] = Status(r[5], fen::Ld8(r, r[5] + kCwIndex)) + kCcsChannel;
            fen::St8(r, r[3], fen::Ld8(r, r[3]) | 0x80);
        }
    } else if (r[8] == kStageNameProbe) {
        r[7] = fen::Ld8(r, r[5] + kCwChannel);
        r[0] = r[4];
        r[1] = 1;
        r[2] = r[5] + kCwNames + fen::Ld8(r, r[5] + kCwIndex) * kCmNameEntryBytes;
        FEN_CALL_NTH(ConnMgrMatchNameList, 2);
        r[6] = r[0];
        if (static_cast<s32>(r[6]) >= 0) {
            r[3] = r[5] + kCwNames + fen::Ld8(r, r[5] + kCwIndex) * kCmNameEntryBytes + kCneStatus;
            fen::St8(r, r[3], (fen::Ld8(r, r[3]) & 0xF0) | 1);
        }
    }
    FEN_CYCLES(4);
    if (static_cast<s32>(r[6]) >= 0) {
        r[0] = r[6];
        r[1] = r[4];
        r[2] = r[7];
        r[3] = r[5];
        FEN_CALL(ConnMgrCandidateUpdate);
        r[1] = r[5];
        FEN_CALL(ConnMgrCandidateSort);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The kind of the first fixed family or name entry the description's name
// matches, -1 for none.
FEN_FUNC(ConnMgrMatchNameList) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_DO(FixedFamily(f, r, r[4]));
    if (static_cast<s32>(r[0]) > 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(r[5]); r[7]++) {
        FEN_CYCLES(10);
        r[2] = fen::Ld16(r, r[4] + kCcdNameLength);
        if (fen::Ld8(r, r[6] + kCneLength) != (r[2] & 0xFF)) {
            r[6] += kCmNameEntryBytes;
            continue;
        }
        r[0] = r[4] + kCcdName;
        r[1] = r[6] + kCneName;
        FEN_CALL(StrCompareN);
        if (r[0] == 0) {
            r[0] = fen::Ld8(r, r[6] + kCneKind);
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        r[6] += kCmNameEntryBytes;
    }
    r[0] = 0xFFFFFFFF;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The kind of the first fixed family or candidate whose name the
// description's name matches, -1 for none.
FEN_FUNC(ConnMgrMatchCandidates) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(FixedFamily(f, r, r[4]));
    if (static_cast<s32>(r[0]) > 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    for (r[6] = 0; r[6] < fen::Ld8(r, r[5] + kCwCandCount); r[6]++) {
        FEN_CYCLES(10);
        r[2] = fen::Ld16(r, Desc(r[5], r[6]) + kCcdNameLength);
        if (r[2] != fen::Ld16(r, r[4] + kCcdNameLength)) continue;
        r[0] = r[4] + kCcdName;
        r[1] = Desc(r[5], r[6]) + kCcdName;
        FEN_CALL(StrCompareN);
        if (r[0] == 0) {
            r[0] = fen::Ld8(r, Status(r[5], r[6]) + kCcsKind);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = 0xFFFFFFFF;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 6 or 7 for a protected network of a fixed family the selector allows, else -1.
FEN_FUNC(ConnMgrFixedKindCheck) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[0] = kCmAreaWork;
    FEN_CALL(ConnMgrArea);
    r[5] = fen::Ld8(r, r[0] + kCwSelector) & 0xF;
    r[6] = fen::Ld16(r, r[4] + kCcdCapability) & kPrivacy;
    if ((r[5] == 0 || r[5] == 4) && r[6] != 0) {
        r[0] = r[4] + kCcdName;
        FEN_CALL(ConnMgrMarkerMatches);
        if (r[0] == 1) {
            r[0] = 6;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    if ((r[5] == 0 || r[5] == 5) && r[6] != 0) {
        r[0] = r[4] + kCcdName;
        FEN_CALL(ConnMgrCodedMarkerMatches);
        if (r[0] == 1) {
            r[0] = 7;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = 0xFFFFFFFF;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Refreshes the entry of the same access point, or stages a new one at 10.
FEN_FUNC(ConnMgrCandidateUpdate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::Ld8(r, r[7] + kCwCandCount);
    for (r[0] = 0; r[0] < r[8]; r[0]++) {
        FEN_CYCLES(6);
        for (r[1] = 0; r[1] < 6; r[1]++) {
            FEN_CYCLES(6);
            if (fen::Ld8(r, Desc(r[7], r[0]) + kCcdBssid + r[1]) != fen::Ld8(r, r[5] + kCcdBssid + r[1])) break;
        }
        if (r[1] == 6) {
            r[4] = r[0];
            r[1] = r[5];
            r[2] = r[6];
            r[3] = r[7];
            FEN_CALL(ConnMgrCandidateRefresh);
            r[0] = r[4];
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    r[0] = r[4] & 0xFF;
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(ConnMgrCandidateAdd);
    if (r[8] <= kCmCandidatesMax - 1) fen::St8(r, r[7] + kCwCandCount, r[8] + 1);
    r[0] = kStagingIndex;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Stages a new access point at index 10.
FEN_FUNC(ConnMgrCandidateAdd) {
    FEN_CYCLES(10);
    fen::Push(r, kLr);
    r[12] = Status(r[3], kStagingIndex);
    fen::St8(r, r[12] + kCcsKind, r[0]);
    fen::St8(r, r[12] + kCcsRating, Rating(r, r[1]));
    fen::St8(r, r[12] + kCcsChannel, (fen::Ld8(r, r[12] + kCcsChannel) & 0x80) | (r[2] & 0x7F));
    r[0] = r[1];
    r[1] = Desc(r[3], kStagingIndex);
    r[2] = kCmCandDescBytes;
    FEN_CALL(SysCpuCopy32);
    FEN_POP_RETURN(0);
}

// A fresher report of a known access point: a better rating and its channel
// are kept, the description is always the newest.
FEN_FUNC(ConnMgrCandidateRefresh) {
    FEN_CYCLES(10);
    fen::Push(r, kLr);
    r[12] = Status(r[3], r[0]);
    if (fen::Ld8(r, r[12] + kCcsRating) < Rating(r, r[1])) {
        fen::St8(r, r[12] + kCcsRating, Rating(r, r[1]));
        fen::St8(r, r[12] + kCcsChannel, (fen::Ld8(r, r[12] + kCcsChannel) & 0x80) | (r[2] & 0x7F));
    }
    r[12] = Desc(r[3], r[0]);
    r[0] = r[1];
    r[1] = r[12];
    r[2] = kCmCandDescBytes;
    FEN_CALL(SysCpuCopy32);
    FEN_POP_RETURN(0);
}

// Moves an entry ahead of every entry rated no better, then clears the
// staging entry.
FEN_FUNC(ConnMgrCandidateSort) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kCmCandDescBytes;
    r[4] = r[0];
    r[5] = r[1];
    while (r[4] > 0) {
        FEN_CYCLES(12);
        if (fen::Ld8(r, Status(r[5], r[4]) + kCcsRating) < fen::Ld8(r, Status(r[5], r[4] - 1) + kCcsRating)) break;
        r[0] = fen::Ld32(r, Status(r[5], r[4]));
        fen::St32(r, Status(r[5], r[4]), fen::Ld32(r, Status(r[5], r[4] - 1)));
        fen::St32(r, Status(r[5], r[4] - 1), r[0]);
        r[0] = Desc(r[5], r[4]);
        r[1] = r[fen::SP];
        r[2] = kCmCandDescBytes;
        FEN_CALL_NTH(SysCpuCopy32, 1);
        r[0] = Desc(r[5], r[4] - 1);
        r[1] = Desc(r[5], r[4]);
        r[2] = kCmCandDescBytes;
        FEN_CALL_NTH(SysCpuCopy32, 2);
        r[0] = r[fen::SP];
        r[1] = Desc(r[5], r[4] - 1);
        r[2] = kCmCandDescBytes;
        FEN_CALL_NTH(SysCpuCopy32, 3);
        r[4]--;
    }
    fen::St32(r, Status(r[5], kStagingIndex), 0);
    r[0] = 0;
    r[1] = Desc(r[5], kStagingIndex);
    r[2] = kCmCandDescBytes;
    FEN_CALL(SysCpuFill32);
    r[fen::SP] += kCmCandDescBytes;
    FEN_POP_RETURN(kR4 | kR5);
}
