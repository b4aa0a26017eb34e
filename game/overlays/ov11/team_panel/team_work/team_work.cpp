// The head of overlay 11: the work block behind the four-card team panel of
// the scene mode (overlay 10 draws it), showing, hiding and refreshing the
// panel, and rebuilding its entries from the active team's records.
#include "game/declarations/ov10.h"
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
// Pool words holding the address of Ov11WorkPtr, one per routine.
constexpr u32 kHeadPool = 0x022DC364, kReleasePool = 0x022DC39C, kShowPool = 0x022DC3F8, kHidePool = 0x022DC430,
              kRefreshPool = 0x022DC468, kStepPool = 0x022DC490, kScrollPool = 0x022DC4FC, kFlagPool = 0x022DC530,
              kBuildPool = 0x022DC6C0;
constexpr u32 kScrollPairPool = 0x022DC500, kBonusPool = 0x022DC6B8, kLimitPool = 0x022DC6BC;

// Ov11WorkBlock.
constexpr u32 kWorkSize = 412, kWorkHeap = 0;
constexpr u32 kEntrySize = 92, kEntries = 4;
constexpr u32 kLayers = 0x170, kMapA = 0x178, kMapB = 0x17C, kAuxPending = 0x184, kShown = 0x185, kHeadArg = 0x186,
              kByte187 = 0x187, kSlotWordA = 0x188, kSlotWordB = 0x190, kHalf198 = 0x198, kRefreshPending = 0x19A;
// Team record fields.
constexpr u32 kRecFlags = 0x00, kRecByte = 0x02, kRecSecond = 0x06, kRecKind = 0x0C, kRecAdd = 0x0E;
constexpr u32 kShownFlags = 3, kBonusBit = 56, kModeLimit = 600;
// Ov11TeamEntriesBuild's frame: stack arguments, bits, stats, name.
constexpr u32 kBuildArgs = 0x00, kBuildBits = 0x10, kBuildStats = 0x20, kBuildName = 0x38, kBuildFrame = 0x78;

inline u32 Work(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
} // namespace

// Creates the work block and the panel once (r0 byte, r1-r3 and two stack words for the layers).
FEN_FUNC(Ov11Head) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    if (Work(r, kHeadPool) != 0) FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    r[9] = r[0];
    r[8] = r[1];
    r[7] = r[2];
    r[6] = r[3];
    r[0] = kWorkSize;
    r[1] = kWorkHeap;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kHeadPool), r[4]);
    fen::St8(r, r[4] + kRefreshPending, 0);
    FEN_CALL(RosterMember0Ptr);
    FEN_CYCLES(4);
    r[5] = r[0] == 0 || static_cast<s32>(fen::LdS16(r, r[0] + 4)) > static_cast<s32>(kModeLimit);
    for (u32 i = 0; i < kEntries; i++) {
        FEN_CYCLES(4);
        fen::St16(r, r[4] + kSlotWordB + 2 * i, 0);
        fen::St16(r, r[4] + kSlotWordA + 2 * i, 0xFFFF);
    }
    FEN_CYCLES(10);
    fen::St16(r, r[4] + kHalf198, 0);
    fen::St8(r, r[4] + kHeadArg, r[9]);
    fen::St8(r, r[4] + kByte187, 0);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, fen::InArg(r, f, 1));
    r[0] = r[4] + kLayers;
    r[1] = r[8];
    r[2] = r[7];
    r[3] = r[6];
    FEN_CALL_OVERLAY(TeamPanelLayersInit);
    r[fen::SP] += 8;
    r[0] = r[4] + kLayers;
    r[1] = r[5];
    FEN_CALL_OVERLAY(TeamPanelCreate);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kAuxPending, 0);
    fen::St8(r, r[4] + kShown, 0);
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Lets overlay 10 release the panel, then frees the block.
FEN_FUNC(Ov11WorkRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kReleasePool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL_OVERLAY(TeamPanelDestroy);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// Opens the panel with fresh entries.
FEN_FUNC(Ov11PanelShow) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, kShowPool);
    if (r[4] == 0 || fen::Ld8(r, r[4] + kShown) != 0) FEN_POP_RETURN(kR4);
    FEN_CALL(Ov11WorkFlagSet);
    r[0] = r[4];
    r[1] = 1;
    r[2] = 0;
    FEN_CALL_OVERLAY(TeamPanelOpen);
    FEN_CALL_OVERLAY(TeamPanelUpdate);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kAuxPending, 1);
    fen::St8(r, r[4] + kShown, 1);
    FEN_POP_RETURN(kR4);
}

// Closes the panel.
FEN_FUNC(Ov11PanelHide) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, kHidePool);
    if (r[4] == 0 || fen::Ld8(r, r[4] + kShown) == 0) FEN_POP_RETURN(kR4);
    FEN_CALL_OVERLAY(TeamPanelClose);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kShown, 0);
    FEN_POP_RETURN(kR4);
}

// Redraws a shown panel whose entries changed.
FEN_FUNC(Ov11PanelRefresh) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, kRefreshPool);
    if (r[4] == 0 || fen::Ld8(r, r[4] + kShown) == 0 || fen::Ld8(r, r[4] + kRefreshPending) == 0) FEN_POP_RETURN(kR4);
    fen::St8(r, r[4] + kRefreshPending, 0);
    FEN_CALL_OVERLAY(TeamPanelUpdate);
    FEN_POP_RETURN(kR4);
}

// Steps a shown panel.
FEN_FUNC(Ov11PanelStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = Work(r, kStepPool);
    if (r[0] == 0 || fen::Ld8(r, r[0] + kShown) == 0) FEN_POP_RETURN(kR3);
    r[0] = fen::Ld8(r, r[0] + kShown);
    FEN_CALL_OVERLAY(TeamPanelStepShown);
    FEN_POP_RETURN(kR3);
}

// Applies the pending extra of a just-shown panel, then scrolls both of its maps.
FEN_FUNC(Ov11PanelScrollReset) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, kScrollPool);
    if (r[4] == 0 || fen::Ld8(r, r[4] + kShown) == 0) FEN_POP_RETURN(kR4);
    r[0] = fen::Ld8(r, r[4] + kAuxPending);
    if (r[0] != 0) {
        FEN_CALL_OVERLAY(TeamPanelAuxApply);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kAuxPending, 0);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kMapA);
    r[1] = fen::Ld32(r, kScrollPairPool);
    FEN_CALL_NTH(BgMapSetScroll, 1);
    r[0] = fen::Ld32(r, r[4] + kMapB);
    r[1] = fen::Ld32(r, kScrollPairPool);
    FEN_CALL_NTH(BgMapSetScroll, 2);
    FEN_POP_RETURN(kR4);
}

// Team data changed: rebuild the entries and mark the panel for a redraw.
FEN_FUNC(Ov11WorkFlagSet) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, kFlagPool);
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    FEN_CALL(Ov11TeamEntriesBuild);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kRefreshPending, 1);
    FEN_POP_RETURN(kR4);
}

// Packs the shown team slots into the block's entries and hands them to the panel.
FEN_FUNC(Ov11TeamEntriesBuild) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kBuildFrame;
    r[4] = r[0];                                                      // block
    r[9] = static_cast<u32>(fen::LdS16(r, fen::Ld32(r, kBonusPool))); // bonus value
    r[5] = 0;                                                         // count
    for (r[6] = 0; static_cast<s32>(r[6]) < 4; r[6]++) {
        FEN_CYCLES(6);
        r[0] = r[6];
        FEN_CALL(StateRecord104At);
        r[7] = r[0];
        if ((fen::Ld8(r, r[7] + kRecFlags) & kShownFlags) != kShownFlags) continue;
        r[8] = static_cast<u32>(fen::LdS16(r, r[7] + kRecKind));
        r[0] = r[fen::SP] + kBuildBits;
        r[1] = r[8];
        r[2] = static_cast<u32>(fen::LdS16(r, r[7] + kRecSecond));
        FEN_CALL(BitSetBuildAll);
        r[0] = r[fen::SP] + kBuildBits;
        r[1] = kBonusBit;
        FEN_CALL(BitArrayTest);
        fen::St32(r, r[fen::SP] + kBuildName, r[0] != 0 ? r[9] : 0); // the bonus, kept in the name buffer until used
        r[0] = r[8];
        r[1] = 0;
        FEN_CALL_NTH(KindDefByte20At, 1);
        fen::St32(r, r[fen::SP] + kBuildName + 4, r[0]);
        r[0] = r[8];
        r[1] = 1;
        FEN_CALL_NTH(KindDefByte20At, 2);
        r[3] = r[0];
        r[2] = fen::Ld32(r, r[fen::SP] + kBuildName + 4);
        r[1] = r[8];
        r[0] = r[fen::SP] + kBuildStats;
        FEN_CALL(GameStatsBlock);
        r[0] = r[fen::SP] + kBuildStats;
        FEN_CALL(GameStatsBlockSum76);
        FEN_CYCLES(8);
        {
            const u32 sum = r[0] + fen::Ld32(r, r[fen::SP] + kBuildName);
            u32 value = static_cast<u32>(static_cast<s16>(
                (static_cast<u32>(static_cast<s16>(sum)) + static_cast<u32>(fen::LdS16(r, r[7] + kRecAdd))) &
                0xFFFF));
            const u32 limit = fen::Ld32(r, kLimitPool);
            if (static_cast<s32>(limit) < static_cast<s32>(value)) value = limit;
            fen::St32(r, r[fen::SP] + kBuildStats, value); // the value, kept over the name call
        }
        r[0] = r[fen::SP] + kBuildName;
        r[1] = r[7];
        FEN_CALL(ForwardByte1);
        FEN_CYCLES(10);
        const u32 value = fen::Ld32(r, r[fen::SP] + kBuildStats);
        fen::OutArg(r, 0, fen::Ld8(r, r[7] + kRecByte));
        fen::OutArg(r, 1, value);
        fen::OutArg(r, 2, value);
        fen::OutArg(r, 3, static_cast<u32>(fen::LdS16(r, Work(r, kBuildPool) + kSlotWordB + 2 * r[6])));
        r[0] = r[4] + r[5] * kEntrySize;
        r[1] = r[6];
        r[2] = r[fen::SP] + kBuildName;
        r[3] = r[8];
        FEN_CALL_OVERLAY(TeamPanelEntrySet);
        r[5] += 1;
    }
    for (; r[5] < kEntries; r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[4] + r[5] * kEntrySize;
        FEN_CALL_OVERLAY(TeamPanelEntryClear);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL_OVERLAY(TeamPanelSetEntries);
    r[fen::SP] += kBuildFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
