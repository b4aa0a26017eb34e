// Layer 2's search lists: the table of network names to probe for (the stored
// slots' names and the fixed names), the done flags of the found candidates
// for the directed-probe pass, the fixed-name classifier and the mask of
// channels on which traffic was heard.
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"

using namespace ov00;

namespace {
inline u32 Selector(u32* r, u32 work) { return fen::Ld8(r, work + kCwSelector) & 0xF; }

// Appends the fixed name behind `pool` (length `length`, kind `kind`) at the
// entry r5 when the selector is 0 or `selector`; r4 = work, r6 = count.
fen::Flow AddFixedName(fen::Frame& f, u32* r, u32 selector, u32 pool, u32 length, u32 kind, u32 nth) {
    FEN_CYCLES(5);
    r[0] = Selector(r, r[4]);
    if (r[0] != 0 && r[0] != selector) return fen::Flow::Next;
    r[0] = fen::Ld32(r, pool);
    r[1] = r[5] + kCneName;
    r[2] = length;
    FEN_CALL_NTH(SysByteCopy, nth);
    FEN_CYCLES(5);
    fen::St8(r, r[5] + kCneLength, length);
    fen::St8(r, r[5] + kCneKind, kind);
    r[6] = (r[6] + 1) & 0xFF;
    r[5] += kCmNameEntryBytes;
    return fen::Flow::Next;
}

// Copies a name of up to 32 bytes into the entry r5 as `kind`; an empty name
// adds nothing. r6 = count.
void AddSlotName(u32* r, u32 name, u32 kind) {
    for (r[2] = 0; r[2] < kCmNameBytes; r[2]++) {
        FEN_CYCLES(5);
        r[3] = fen::Ld8(r, name + r[2]);
        if (r[3] == 0) break;
        fen::St8(r, r[5] + kCneName + r[2], r[3]);
    }
    if (r[2] == 0) return;
    fen::St8(r, r[5] + kCneLength, r[2]);
    fen::St8(r, r[5] + kCneKind, kind);
    r[6] = (r[6] + 1) & 0xFF;
    r[5] += kCmNameEntryBytes;
}
} // namespace

// Builds the name table (modes 0 and 2) or marks the candidates for the
// directed probes (mode 1); returns the count at work +3344.
FEN_FUNC(ConnMgrBuildCandidates) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[0] = kCmAreaWork;
    FEN_CALL(ConnMgrArea);
    r[4] = r[0];
    FEN_CYCLES(4);
    if (r[5] == 0 || r[5] == 2) {
        r[0] = 0;
        r[1] = r[4] + kCwNames;
        r[2] = kCmNameTableBytes;
        FEN_CALL(SysCpuFill32);
        r[0] = r[4];
        if (r[5] == 0) {
            FEN_CALL(ConnMgrBuildNamesFirst);
        } else {
            fen::St8(r, r[4] + kCwIndex, 0);
            FEN_CALL(ConnMgrBuildNamesSecond);
        }
        fen::St8(r, r[4] + kCwNameCount, r[0]);
    } else if (r[5] == 1) {
        r[0] = r[4];
        FEN_CALL(ConnMgrMarkFound);
        fen::St8(r, r[4] + kCwNameCount, r[0]);
        r[0] = r[4];
        FEN_CALL(ConnMgrFirstOpenCandidate);
        fen::St8(r, r[4] + kCwIndex, r[0]);
    }
    r[0] = fen::Ld8(r, r[4] + kCwNameCount);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The first search pass's names: the slots', then the fixed name of kind 8.
FEN_FUNC(ConnMgrBuildNamesFirst) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(ConnMgrAddSlotNames);
    r[6] = r[0];
    r[5] = r[4] + kCwNames + r[6] * kCmNameEntryBytes;
    FEN_DO(AddFixedName(f, r, 6, kCmFixedName8Pool, 8, 8, 1));
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The later passes' names: the slots', then the fixed names of kinds 6, 9, 10.
FEN_FUNC(ConnMgrBuildNamesSecond) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(ConnMgrAddSlotNames);
    r[6] = r[0];
    r[5] = r[4] + kCwNames + r[6] * kCmNameEntryBytes;
    FEN_DO(AddFixedName(f, r, 4, kCmFixedName6Pool, 8, 6, 1));
    FEN_DO(AddFixedName(f, r, 7, kCmFixedName9Pool, 8, 9, 2));
    FEN_DO(AddFixedName(f, r, 8, kCmFixedName10Pool, 11, 10, 3));
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Writes the names of the selected stored slots from entry 0 on: each used
// slot's first name, and its second when the slot says it is in use.
FEN_FUNC(ConnMgrAddSlotNames) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[4] + kCwNames;
    r[6] = 0;
    for (r[7] = 0; r[7] < 3; r[7]++) {
        FEN_CYCLES(8);
        r[0] = Selector(r, r[4]);
        if (r[0] != 0 && r[0] != r[7] + 1) continue;
        r[1] = r[4] + fen::Lsl(r[7], 8);
        if (fen::Ld8(r, r[1] + kCssStatus) == 255) continue;
        AddSlotName(r, r[1] + kCssName, r[7]);
        FEN_CYCLES(6);
        r[1] = r[4] + fen::Lsl(r[7], 8);
        if (fen::Ld8(r, r[1] + kCssStatus) == 1) AddSlotName(r, r[1] + kCssName2, r[7] + 3);
    }
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Sets the done flag of every candidate already tried or heard on the
// channel it was recorded under; returns how many stay open.
FEN_FUNC(ConnMgrMarkFound) {
    FEN_CYCLES(4);
    r[1] = 0;
    for (r[2] = 0; r[2] < fen::Ld8(r, r[0] + kCwCandCount); r[2]++) {
        FEN_CYCLES(12);
        r[3] = r[0] + kCwCandStatus + fen::Lsl(r[2], 2);
        r[12] = fen::Ld16(r, r[0] + kCwCandDesc + r[2] * kCmCandDescBytes + kCcdChannel) - 1;
        const bool done = fen::Ld8(r, r[3] + kCcsOutcome) != 0 || r[12] == (fen::Ld8(r, r[3] + kCcsChannel) & 0x7Fu);
        if (done) {
            fen::St8(r, r[3] + kCcsChannel, fen::Ld8(r, r[3] + kCcsChannel) | 0x80);
        } else {
            fen::St8(r, r[3] + kCcsChannel, fen::Ld8(r, r[3] + kCcsChannel) & 0x7F);
            r[1] = (r[1] + 1) & 0xFF;
        }
    }
    r[0] = r[1];
    FEN_RETURN_LR();
}

// The first candidate whose done flag is clear, 0 when there is none.
FEN_FUNC(ConnMgrFirstOpenCandidate) {
    FEN_CYCLES(4);
    for (r[1] = 0; r[1] < fen::Ld8(r, r[0] + kCwCandCount); r[1]++) {
        FEN_CYCLES(6);
        if ((fen::Ld8(r, r[0] + kCwCandStatus + fen::Lsl(r[1], 2) + kCcsChannel) & 0x80) == 0) {
            r[0] = r[1];
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Kind 8 when the search admits it and the description carries its name.
FEN_FUNC(ConnMgrMatchFixedName) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = kCmAreaWork;
    FEN_CALL(ConnMgrArea);
    r[0] = Selector(r, r[0]);
    if (r[0] == 0 || r[0] == 6) {
        FEN_CYCLES(5);
        r[0] = r[4] + kCcdName;
        r[1] = fen::Ld32(r, kCmMatchName8Pool);
        r[2] = 8;
        FEN_CALL(StrCompareN);
        if (r[0] == 0) {
            r[0] = 8;
            FEN_POP_RETURN(kR4);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Marks traffic on a channel; channels above 13 count as 13.
FEN_FUNC(ConnMgrNoteChannel) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0] > kCmChannels ? kCmChannels : r[0];
    r[0] = kCmAreaWork;
    FEN_CALL(ConnMgrArea);
    r[1] = fen::Ld16(r, r[0] + kCwChannelMask);
    r[2] = r[4] - 1;
    if (r[2] < 32) r[1] |= fen::Lsl(1, r[2]);
    fen::St16(r, r[0] + kCwChannelMask, r[1]);
    FEN_POP_RETURN(kR4);
}

// The channel index of the n-th channel with traffic, -1 past the last.
FEN_FUNC(ConnMgrActiveChannel) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = kCmAreaWork;
    FEN_CALL(ConnMgrArea);
    r[1] = fen::Ld16(r, r[0] + kCwChannelMask);
    r[2] = 0;
    if (r[1] != 0) {
        for (r[3] = 0; r[3] < kCmChannels; r[3]++) {
            FEN_CYCLES(5);
            if ((fen::Lsr(r[1], r[3]) & 1) == 0) continue;
            if (r[2] == r[4]) {
                r[0] = r[3];
                FEN_POP_RETURN(kR4);
            }
            r[2]++;
        }
    }
    r[0] = 0xFFFFFFFF;
    FEN_POP_RETURN(kR4);
}
