// Groups inside a block of instances: an entry with flag 0x02 continues the
// group before it, and a group's first entry carries the group flags 0x04 and
// 0x08. Blocks are taken apart into a table of groups, rearranged and joined.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
constexpr u32 kTable4Bytes = 4 * 4 * kInstSize, kTable8Bytes = 8 * 8 * kInstSize;
constexpr u32 kFlags2Pending = 0x20;
constexpr u32 kNotFound = 0xFFFFFFFF;

inline void CopyInst(u32* r, u32 dst, u32 src) {
    for (u32 i = 0; i < kInstSize; i += 2) fen::St16(r, dst + i, fen::Ld16(r, src + i));
}

// Table of n groups of n slots: every entry of the block in order, a new group
// at each entry without flag 0x02 (and at entry 0), the flag cleared in the copy.
void Split(u32* r, u32 n) {
    const u32 groupBytes = n * kInstSize;
    for (r[2] = 0; r[2] < n * n; r[2]++) {
        FEN_CYCLES(3);
        fen::St8(r, r[1] + r[2] * kInstSize + kInstFlags, 0);
    }
    r[2] = 0xFFFFFFFF; // group
    r[3] = 0;          // slot
    for (r[12] = 0; r[12] < n; r[12]++) {
        FEN_CYCLES(14);
        const u32 e = r[0] + r[12] * kInstSize;
        if (r[12] == 0 || !(fen::Ld8(r, e + kInstFlags) & kJoinsPrevious)) {
            r[2]++;
            r[3] = 0;
        }
        const u32 slot = r[1] + r[2] * groupBytes + r[3] * kInstSize;
        CopyInst(r, slot, e);
        fen::St8(r, slot + kInstFlags, fen::Ld8(r, slot + kInstFlags) & ~kJoinsPrevious);
        r[3]++;
    }
}

// Writes the used slots back group by group, the first of each group carrying
// the group flags any used member had; stops once the block is full. The two
// n-byte flag arrays live on the guest stack.
void Join(u32* r, u32 n) {
    const u32 groupBytes = n * kInstSize;
    r[fen::SP] -= 16; // hasA[n] at +0, hasB[n] at +8
    const u32 hasA = r[fen::SP], hasB = r[fen::SP] + 8;
    for (u32 g = 0; g < n; g++) {
        FEN_CYCLES(3);
        fen::St8(r, hasA + g, 0);
        fen::St8(r, hasB + g, 0);
        for (u32 s = 0; s < n; s++) {
            FEN_CYCLES(5);
            const u32 flags = fen::Ld8(r, r[1] + g * groupBytes + s * kInstSize + kInstFlags);
            if (!(flags & kUsed)) continue;
            if (flags & kGroupFlagA) fen::St8(r, hasA + g, 1);
            if (flags & kGroupFlagB) fen::St8(r, hasB + g, 1);
        }
    }
    u32 k = 0;
    for (u32 g = 0; g < n && k < n; g++) {
        for (u32 s = 0; s < n && k < n; s++) {
            FEN_CYCLES(4);
            const u32 slot = r[1] + g * groupBytes + s * kInstSize;
            if (!(fen::Ld8(r, slot + kInstFlags) & kUsed)) continue;
            FEN_CYCLES(12);
            const u32 e = r[0] + k * kInstSize;
            CopyInst(r, e, slot);
            u32 flags = fen::Ld8(r, e + kInstFlags);
            flags = s > 0 ? flags | kJoinsPrevious : flags & ~kJoinsPrevious;
            flags &= ~(kGroupFlagA | kGroupFlagB);
            if (s == 0) {
                if (fen::Ld8(r, hasA + g)) flags |= kGroupFlagA;
                if (fen::Ld8(r, hasB + g)) flags |= kGroupFlagB;
            }
            fen::St8(r, e + kInstFlags, flags);
            k++;
        }
    }
    r[fen::SP] += 16;
}

// Moves the group of entry n one place later (step +1) or earlier (step -1) and
// returns the entry's new index.
fen::Flow MoveGroup(fen::Frame& f, u32* r, bool later) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kTable4Bytes + kInstSize; // the group table, then the 8-byte temporary
    r[5] = r[0];
    r[4] = r[1];
    r[6] = r[fen::SP];
    r[0] = r[5] + r[4] * kInstSize;
    fen::St8(r, r[0] + kInstFlags, fen::Ld8(r, r[0] + kInstFlags) | kMoveMark);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(DefInstGroupsSplit4);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(DefInstGroupsFindMarked);
    FEN_CYCLES(4);
    const s32 g = static_cast<s32>(r[0]);
    if (later ? (g >= 0 && g <= 2) : (g >= 1 && g <= 3)) {
        const u32 other = later ? g + 1 : g - 1, temp = r[6] + kTable4Bytes;
        for (u32 s = 0; s < 4; s++) {
            FEN_CYCLES(14);
            const u32 a = r[6] + static_cast<u32>(g) * 32 + s * kInstSize, b = r[6] + other * 32 + s * kInstSize;
            CopyInst(r, temp, a);
            CopyInst(r, a, b);
            CopyInst(r, b, temp);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(DefInstGroupsJoin4);
    r[0] = r[4];
    for (r[1] = 0; r[1] < 4; r[1]++) {
        FEN_CYCLES(5);
        r[2] = r[5] + r[1] * kInstSize;
        r[3] = fen::Ld8(r, r[2] + kInstFlags);
        if (r[3] & kMoveMark) {
            fen::St8(r, r[2] + kInstFlags, r[3] & ~kMoveMark);
            r[0] = r[1];
            break;
        }
    }
    FEN_CYCLES(3);
    r[fen::SP] += kTable4Bytes + kInstSize;
    FEN_POP_RETURN(kR4ToR6);
}

inline bool UsedJoining(u32* r, u32 block, u32 i) {
    const u32 flags = fen::Ld8(r, block + i * kInstSize + kInstFlags);
    return (flags & kUsed) && (flags & kJoinsPrevious);
}
} // namespace

// The groups of a block of four, into a 4 x 4 table.
FEN_FUNC(DefInstGroupsSplit4) {
    FEN_CYCLES(4);
    Split(r, 4);
    FEN_RETURN_LR();
}

// A block of four rebuilt from its group table.
FEN_FUNC(DefInstGroupsJoin4) {
    FEN_CYCLES(6);
    Join(r, 4);
    FEN_RETURN_LR();
}

// The groups of a block of eight, into an 8 x 8 table.
FEN_FUNC(DefInstGroupsSplit8) {
    FEN_CYCLES(4);
    Split(r, 8);
    FEN_RETURN_LR();
}

// A block of eight rebuilt from its group table.
FEN_FUNC(DefInstGroupsJoin8) {
    FEN_CYCLES(6);
    Join(r, 8);
    FEN_RETURN_LR();
}

// The group holding the used entry that carries the move mark, or -1.
FEN_FUNC(DefInstGroupsFindMarked) {
    for (u32 g = 0; g < 4; g++) {
        for (u32 s = 0; s < 4; s++) {
            FEN_CYCLES(5);
            const u32 flags = fen::Ld8(r, r[0] + g * 32 + s * kInstSize + kInstFlags);
            if ((flags & kUsed) && (flags & kMoveMark)) {
                r[0] = g;
                FEN_RETURN_LR();
            }
        }
    }
    FEN_CYCLES(2);
    r[0] = kNotFound;
    FEN_RETURN_LR();
}

// Makes the group flags of a block of four consistent.
FEN_FUNC(DefInstGroupsNormalize4) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kTable4Bytes;
    r[4] = r[0];
    r[1] = r[fen::SP];
    FEN_CALL(DefInstGroupsSplit4);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[fen::SP];
    FEN_CALL(DefInstGroupsJoin4);
    FEN_CYCLES(2);
    r[fen::SP] += kTable4Bytes;
    FEN_POP_RETURN(kR4);
}

// Makes the group flags of a block of eight consistent.
FEN_FUNC(DefInstGroupsNormalize8) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kTable8Bytes;
    r[4] = r[0];
    r[1] = r[fen::SP];
    FEN_CALL(DefInstGroupsSplit8);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[fen::SP];
    FEN_CALL(DefInstGroupsJoin8);
    FEN_CYCLES(2);
    r[fen::SP] += kTable8Bytes;
    FEN_POP_RETURN(kR4);
}

// Moves the group of entry n behind the next group; returns the entry's new index.
FEN_FUNC(DefInstGroupMoveLater) { return MoveGroup(f, r, true); }

// Moves the group of entry n before the previous group; returns the entry's new index.
FEN_FUNC(DefInstGroupMoveEarlier) { return MoveGroup(f, r, false); }

// The smallest count of the group of entry n (99 for a single entry). A member
// with count 0 or a pending flag breaks the group up and gives 0.
FEN_FUNC(DefInstGroupMinCount) {
    FEN_CYCLES(4);
    // Entry indexes are guest words: they step with wrap-around and compare signed.
    auto S = [](u32 v) { return static_cast<s32>(v); };
    u32 first = r[1];
    // Entry 0 never continues a group; the walk stops there whatever its flags say.
    while (S(first) > 0 && UsedJoining(r, r[0], first)) {
        FEN_CYCLES(5);
        first--;
    }
    u32 end = first + 1;
    bool multi = false;
    while (S(end) <= 3 && UsedJoining(r, r[0], end)) {
        FEN_CYCLES(5);
        multi = true;
        end++;
    }
    FEN_CYCLES(2);
    if (!multi) {
        r[0] = kCountCap;
        FEN_RETURN_LR();
    }
    u32 least = kCountCap;
    bool breakUp = false;
    for (u32 t = end - 1; S(t) >= S(first); t--) {
        FEN_CYCLES(9);
        const u32 e = r[0] + t * kInstSize;
        if (!(fen::Ld8(r, e + kInstFlags) & kUsed)) break;
        const u32 count = fen::Ld8(r, e + kInstCount);
        if (count < least) least = count;
        if (count == 0) breakUp = true;
        const u32 flags2 = fen::Ld16(r, e + kInstFlags2);
        if (flags2 & kFlags2Pending) {
            fen::St16(r, e + kInstFlags2, flags2 & ~kFlags2Pending);
            breakUp = true;
        }
    }
    FEN_CYCLES(2);
    if (!breakUp) {
        r[0] = least;
        FEN_RETURN_LR();
    }
    bool changed = false;
    for (u32 t = first + 1; S(t) <= 3 && UsedJoining(r, r[0], t); t++) {
        FEN_CYCLES(6);
        const u32 e = r[0] + t * kInstSize;
        fen::St8(r, e + kInstFlags, fen::Ld8(r, e + kInstFlags) & ~kJoinsPrevious);
        changed = true;
    }
    FEN_CYCLES(2);
    r[0] = changed ? 0 : least;
    FEN_RETURN_LR();
}
