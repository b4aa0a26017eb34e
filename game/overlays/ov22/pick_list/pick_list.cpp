// The trading screen's pick list: one menu line per entry of a stored pair
// table (its name, wrapped in two texts when the entry costs more than the
// balance), marks toggled with the X button within the room of the held
// records, the entry under the cursor shown in the value panel, and the
// chosen or marked entries handed to the held records for their worth.
//
// The module is in the overlay twice: copy A over the 8-pair table, copy B,
// 0x64C bytes further, over the 4-pair table, each with its own anchor and
// block. The twins share one body per routine.
#include "game/main/sound/interface_sounds.h"
#include "game/overlays/ov22/layout.h"

using namespace ov22;

namespace {
// What tells the copies apart; literal words are copy A's plus `shift`.
struct PickCopy {
    bool eightPairs;
    u32 shift;
    u32 blockBytes, cursorSlot, entries;
    u32 names, zeroBytes, worths, marks;
};
constexpr PickCopy kCopyA{true, 0, 920, 18, 8, 232, 872, 880, 912};
constexpr PickCopy kCopyB{false, 0x64C, 564, 19, 4, 200, 520, 528, 560};

// Copy A's literal words.
constexpr u32 kMenuAnchorPool = 0x0238A210, kMenuHalfPool = 0x0238A214, kButtonRoutinePool = 0x0238A218,
              kTemplatePool = 0x0238A21C, kMenuFlagsPool = 0x0238A220, kItemRoutinePool = 0x0238A224,
              kCursorRoutinePool = 0x0238A228;
constexpr u32 kStepAnchorPool = 0x0238A2A8, kChoiceAnchorPool = 0x0238A2BC, kCreateAnchorPool = 0x0238A2F0,
              kFreeAnchorPool = 0x0238A31C, kBuildAnchorPool = 0x0238A4C0, kWrapOpenPool = 0x0238A4C4,
              kWrapClosePool = 0x0238A4C8, kCountAnchorPool = 0x0238A504, kFirstAnchorPool = 0x0238A540,
              kSumAnchorPool = 0x0238A584, kTakeOneAnchorPool = 0x0238A5C8, kTakeMarkedAnchorPool = 0x0238A63C,
              kItemTextAnchorPool = 0x0238A678, kButtonAnchorPool = 0x0238A770;

constexpr u32 kWord4 = 13, kWord12 = 16, kLinesPerPage = 8, kRightEdge = 118;
constexpr u32 kMarkButton = 0x400;
using sounds::kSoundMark, sounds::kSoundRefused;
// The item record built for each entry: an instance {kind 3, count, id, ..}
// followed by the name routines' option record.
constexpr u32 kIrKind = 0, kIrCount = 2, kIrId = 4, kIrOptions = 8, kIrOptWord = 8, kIrOptByte4 = 12,
              kIrOptHalf6 = 14, kIrOptByte8 = 16;
constexpr u32 kIrKindStored = 3, kIrOptHalf6Value = 106;
// BuildA's frame: the 80-byte name text, then the item record.
constexpr u32 kFrameText = 0, kFrameRecord = 80, kFrameBytes = 104;

template <const PickCopy& C>
u32 Anchor(u32* r, u32 pool) {
    return fen::Ld32(r, pool + C.shift);
}
template <const PickCopy& C>
u32 Block(u32* r, u32 pool) {
    return fen::Ld32(r, Anchor<C>(r, pool) + kAnBlock);
}

// The copy's own routine of a twin pair, or the table routine of its table.
#define PICK_CALL_NTH(nameA, nameB, nth) \
    do {                                 \
        if constexpr (C.eightPairs)      \
            FEN_CALL_NTH(nameA, nth);    \
        else                             \
            FEN_CALL_NTH(nameB, nth);    \
    } while (0)
#define PICK_CALL(nameA, nameB) PICK_CALL_NTH(nameA, nameB, 1)
#define TABLE_COUNT() PICK_CALL(GamePick8Count, GameStateTable4976CountUsed)
#define TABLE_AT_NTH(nth) PICK_CALL_NTH(GamePick8At, GameStateTable4976At, nth)
#define TABLE_CLEAR() PICK_CALL(GamePick8Clear, GameStateTable4976Clear)
#define TABLE_COMPACT() PICK_CALL(GamePick8Compact, GameStateTable4976Compact)

template <const PickCopy& C>
fen::Flow Open(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    PICK_CALL(Ov22PickBuildA, Ov22PickBuildB);
    PICK_CALL(Ov22PickMenuCreateA, Ov22PickMenuCreateB);
    FEN_POP_RETURN(kR3);
}

template <const PickCopy& C>
fen::Flow MenuCreate(fen::Frame& f, u32* r) {
    FEN_CYCLES(12);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    const u32 block = Block<C>(r, kMenuAnchorPool);
    fen::St16(r, block + kPbHalf8, fen::Ld32(r, kMenuHalfPool + C.shift));
    fen::St32(r, block + kPbWord12, kWord12);
    fen::St32(r, block + kPbWord4, kWord4);
    r[0] = C.cursorSlot;
    FEN_CALL(MenuCursorMemoryGet);
    FEN_CYCLES(14);
    r[1] = Block<C>(r, kMenuAnchorPool);
    fen::St32(r, r[1] + kPbInitialLine, r[0]);
    fen::OutArg(r, 0, fen::Ld32(r, kButtonRoutinePool + C.shift));
    fen::OutArg(r, 1, fen::Ld32(r, r[1] + kPbCount));
    fen::OutArg(r, 2, kLinesPerPage);
    r[2] = r[1];
    r[0] = fen::Ld32(r, kTemplatePool + C.shift);
    r[1] = fen::Ld32(r, kMenuFlagsPool + C.shift);
    r[3] = fen::Ld32(r, kItemRoutinePool + C.shift);
    FEN_CALL(MenuDCreate);
    FEN_CYCLES(5);
    fen::St8(r, Block<C>(r, kMenuAnchorPool) + kPbMenu, r[0]);
    r[0] = S8(r, Block<C>(r, kMenuAnchorPool) + kPbMenu);
    r[1] = kRightEdge;
    FEN_CALL(MenuDSetRightEdge);
    FEN_CYCLES(4);
    r[0] = S8(r, Block<C>(r, kMenuAnchorPool) + kPbMenu);
    r[1] = fen::Ld32(r, kCursorRoutinePool + C.shift);
    FEN_CALL(MenuDSetIndexRoutine);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(G01PanelValueOpen);
    FEN_CYCLES(4);
    r[0] = S8(r, Block<C>(r, kMenuAnchorPool) + kPbMenu);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

template <const PickCopy& C>
fen::Flow MenuStep(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[3] = Block<C>(r, kStepAnchorPool);
    if (r[3] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    r[0] = S8(r, r[3] + kPbMenu);
    FEN_CALL(MenuDIsOpen);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = S8(r, Block<C>(r, kStepAnchorPool) + kPbMenu);
        FEN_CALL(MenuDSelectedIndex);
        FEN_CYCLES(3);
        r[1] = r[0] & 0xFF;
        r[0] = C.cursorSlot;
        FEN_CALL(MenuCursorMemorySet);
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    r[0] = S8(r, Block<C>(r, kStepAnchorPool) + kPbMenu);
    FEN_CALL(MenuDSelectedItem);
    FEN_CYCLES(3);
    if (r[0] == 0xFFFFFFFF) {
        r[0] = 2;
        FEN_POP_RETURN(kR3);
    }
    fen::St16(r, Anchor<C>(r, kStepAnchorPool) + kAnChoice, r[0]);
    r[0] = 3;
    FEN_POP_RETURN(kR3);
}

template <const PickCopy& C>
fen::Flow Create(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = C.blockBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(2);
    fen::St32(r, Anchor<C>(r, kCreateAnchorPool) + kAnBlock, r[0]);
    PICK_CALL(Ov22PickBuildA, Ov22PickBuildB);
    FEN_CYCLES(4);
    fen::St8(r, Block<C>(r, kCreateAnchorPool) + kPbMenu, kNoWindow);
    FEN_POP_RETURN(kR3);
}

template <const PickCopy& C>
fen::Flow Free(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = Block<C>(r, kFreeAnchorPool);
    if (r[0] == 0) FEN_POP_RETURN(kR3);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, Anchor<C>(r, kFreeAnchorPool) + kAnBlock, 0);
    FEN_POP_RETURN(kR3);
}

template <const PickCopy& C>
fen::Flow Build(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = Block<C>(r, kBuildAnchorPool);
    for (r[0] = 0; r[0] < C.entries; r[0]++) {
        FEN_CYCLES(3);
        fen::St8(r, r[4] + C.marks + r[0], 0);
    }
    TABLE_COUNT();
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kPbCount, r[0]);
    r[8] = r[fen::SP] + kFrameRecord;
    r[9] = r[fen::SP] + kFrameText;
    for (r[5] = 0; S(r[5]) < S(fen::Ld32(r, r[4] + kPbCount)); r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[5] & 0xFF;
        TABLE_AT_NTH(1);
        FEN_CYCLES(12);
        fen::St8(r, r[8] + kIrKind, kIrKindStored);
        fen::St16(r, r[8] + kIrCount, fen::Ld16(r, r[0] + kPairValue));
        fen::St16(r, r[8] + kIrId, fen::Ld16(r, r[0] + kPairId));
        fen::St32(r, r[8] + kIrOptWord, 1);
        fen::St8(r, r[8] + kIrOptByte4, 0);
        fen::St16(r, r[8] + kIrOptHalf6, kIrOptHalf6Value);
        fen::St8(r, r[8] + kIrOptByte8, 1);
        r[0] = r[8];
        FEN_CALL(GameRecValueUsableA);
        FEN_CYCLES(3);
        r[6] = r[0];
        fen::St32(r, r[4] + C.worths + fen::Lsl(r[5], 2), r[6]);
        FEN_CALL(GameSlotWordGet);
        FEN_CYCLES(6);
        r[7] = r[4] + C.names + r[5] * kNameBytes;
        r[1] = r[8], r[2] = r[8] + kIrOptions;
        if (S(r[6]) <= S(r[0])) {
            r[0] = r[9];
            FEN_CALL(GameRecFormatNameA);
            FEN_CYCLES(2);
            r[0] = r[7], r[1] = r[9];
            FEN_CALL_NTH(StrCopy, 1);
        } else {
            // Beyond the balance: the second form, wrapped in the two texts.
            r[0] = r[9];
            FEN_CALL(GameRecFormatNameB);
            FEN_CYCLES(3);
            r[0] = r[7], r[1] = fen::Ld32(r, kWrapOpenPool + C.shift);
            FEN_CALL_NTH(StrCopy, 2);
            FEN_CYCLES(2);
            r[0] = r[7], r[1] = r[9];
            FEN_CALL_NTH(StrConcat, 1);
            FEN_CYCLES(3);
            r[0] = r[7], r[1] = fen::Ld32(r, kWrapClosePool + C.shift);
            FEN_CALL_NTH(StrConcat, 2);
        }
        FEN_CYCLES(6);
        fen::St8(r, r[4] + C.zeroBytes + r[5], 0);
        r[0] = r[4] + kPbLines + fen::Lsl(r[5], 3);
        fen::St32(r, r[0], r[7]);
        fen::St32(r, r[0] + 4, r[5]);
    }
    FEN_CYCLES(5);
    r[0] = r[4] + kPbLines + fen::Lsl(fen::Ld32(r, r[4] + kPbCount), 3);
    fen::St32(r, r[0], 0);
    fen::St32(r, r[0] + 4, 0xFFFFFFFF);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4ToR11);
}

// The marked entries: their number, the first, the sum of their worths.
template <const PickCopy& C>
void CountMarked(u32* r) {
    FEN_CYCLES(5);
    r[1] = Block<C>(r, kCountAnchorPool);
    r[0] = 0;
    for (r[2] = 0; S(r[2]) < S(fen::Ld32(r, r[1] + kPbCount)); r[2]++) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[1] + C.marks + r[2]) != 0) r[0]++;
    }
}
template <const PickCopy& C>
void FirstMarked(u32* r) {
    FEN_CYCLES(5);
    r[1] = Block<C>(r, kFirstAnchorPool);
    for (r[0] = 0; S(r[0]) < S(fen::Ld32(r, r[1] + kPbCount)); r[0]++) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[1] + C.marks + r[0]) != 0) return;
    }
    FEN_CYCLES(2);
    r[0] = 0xFFFFFFFF;
}
template <const PickCopy& C>
void SumMarked(u32* r) {
    FEN_CYCLES(5);
    r[1] = Block<C>(r, kSumAnchorPool);
    r[0] = 0;
    for (r[2] = 0; S(r[2]) < S(fen::Ld32(r, r[1] + kPbCount)); r[2]++) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, r[1] + C.marks + r[2]) != 0) r[0] += fen::Ld32(r, r[1] + C.worths + fen::Lsl(r[2], 2));
    }
}

template <const PickCopy& C>
fen::Flow TakeOne(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[4] & 0xFF;
    TABLE_AT_NTH(1);
    FEN_CALL(GameRecAddPair);
    FEN_CYCLES(2);
    r[0] = r[4];
    TABLE_CLEAR();
    FEN_CYCLES(5);
    r[0] = 0 - fen::Ld32(r, Block<C>(r, kTakeOneAnchorPool) + C.worths + fen::Lsl(r[4], 2));
    FEN_CALL(GameSlotWordCall);
    TABLE_COMPACT();
    PICK_CALL(Ov22PickBuildA, Ov22PickBuildB);
    FEN_POP_RETURN(kR4);
}

// The pairs are cleared where they stand and packed only at the end, so the
// indices stay those of the menu lines.
template <const PickCopy& C>
fen::Flow TakeMarked(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR6 | kLr);
    r[6] = 0; // sum
    for (r[5] = 0; S(r[5]) < S(fen::Ld32(r, Block<C>(r, kTakeMarkedAnchorPool) + kPbCount)); r[5]++) {
        FEN_CYCLES(6);
        r[4] = Block<C>(r, kTakeMarkedAnchorPool);
        if (fen::Ld8(r, r[4] + C.marks + r[5]) == 0) continue;
        r[0] = r[5];
        TABLE_AT_NTH(1);
        FEN_CALL(GameRecAddPair);
        FEN_CYCLES(5);
        r[6] += fen::Ld32(r, Block<C>(r, kTakeMarkedAnchorPool) + C.worths + fen::Lsl(r[5], 2));
        r[0] = r[5] & 0xFF;
        TABLE_CLEAR();
    }
    FEN_CYCLES(3);
    r[0] = 0 - r[6];
    FEN_CALL(GameSlotWordCall);
    TABLE_COMPACT();
    PICK_CALL(Ov22PickBuildA, Ov22PickBuildB);
    FEN_POP_RETURN(kR4ToR6);
}

// The menu's item routine: r0 = the line's name, the word at r2 = 1 for a
// marked line.
template <const PickCopy& C>
void ItemText(u32* r) {
    FEN_CYCLES(8);
    r[0] = Block<C>(r, kItemTextAnchorPool);
    fen::St32(r, r[2], fen::Ld8(r, r[0] + C.marks + r[1]) != 0 ? 1 : 0);
    r[0] = r[0] + C.names + r[1] * kNameBytes;
}

// The menu's button routine: X marks or unmarks the line under the cursor.
// A mark is refused when the held records could not take every marked entry,
// except that a first mark is always taken. r0 = 1 when a mark changed.
template <const PickCopy& C>
fen::Flow Button(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    fen::Push(r, kR3ToR7 | kLr);
    r[4] = r[0];
    r[5] = 0;
    r[6] = Block<C>(r, kButtonAnchorPool);
    if ((r[4] & kMarkButton) != 0) {
        r[0] = S8(r, r[6] + kPbMenu);
        FEN_CALL(MenuDSelectedIndex);
        FEN_CYCLES(4);
        r[7] = r[0];
        r[3] = r[6] + C.marks + r[7];
        if (fen::Ld8(r, r[3]) != 0) {
            fen::St8(r, r[3], 0);
            r[0] = kSoundMark;
            FEN_CALL_NTH(SndPlayFromIdTable, 1);
            r[5] = 1;
        } else if (fen::Ld8(r, r[6] + C.zeroBytes + r[7]) != 0) {
            FEN_CYCLES(2);
            r[0] = kSoundRefused;
            FEN_CALL_NTH(SndPlayFromIdTable, 2);
        } else {
            FEN_CALL(GameRecCapacity);
            FEN_CYCLES(2);
            r[4] = r[0]; // limit
            PICK_CALL_NTH(Ov22PickCountMarkedA, Ov22PickCountMarkedB, 1);
            FEN_CYCLES(2);
            r[6] = r[0]; // marked
            FEN_CALL(GameRecCountUsed);
            FEN_CYCLES(6);
            if (S(r[6] + r[0]) < S(r[4]) || r[6] == 0) {
                fen::St8(r, Block<C>(r, kButtonAnchorPool) + C.marks + r[7], 1);
                r[0] = kSoundMark;
                FEN_CALL_NTH(SndPlayFromIdTable, 3);
                r[5] = 1;
            } else {
                r[0] = kSoundRefused;
                FEN_CALL_NTH(SndPlayFromIdTable, 4);
            }
        }
    }
    PICK_CALL_NTH(Ov22PickCountMarkedA, Ov22PickCountMarkedB, 2);
    FEN_CYCLES(4);
    r[1] = S(r[0]) >= 1 ? 1 : 0;
    r[0] = S8(r, Block<C>(r, kButtonAnchorPool) + kPbMenu);
    FEN_CALL(MenuDConfirmEnable);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_POP_RETURN(kR3ToR7);
}

// The menu's cursor routine: the value panel shows the entry under the cursor.
template <const PickCopy& C>
fen::Flow Cursor(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] &= 0xFF;
    TABLE_AT_NTH(1);
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[0] + kPairId);
    FEN_CALL(G01PanelValueSet);
    FEN_POP_RETURN(kR3);
}

#undef TABLE_COMPACT
#undef TABLE_CLEAR
#undef TABLE_AT_NTH
#undef TABLE_COUNT
#undef PICK_CALL
#undef PICK_CALL_NTH
} // namespace

// Builds the lines from the stored table, then shows the menu; r0 = its id.
FEN_FUNC(Ov22PickOpenA) { return Open<kCopyA>(f, r); }
// Creates the kind-D menu over the current lines and the value panel; r0 = the menu id.
FEN_FUNC(Ov22PickMenuCreateA) { return MenuCreate<kCopyA>(f, r); }
// Nothing to do: the list keeps its block while the screen runs.
FEN_FUNC(Ov22PickNopA) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
// One frame of the menu: 0 while open (the cursor remembered), 2 cancelled, 3 chosen.
FEN_FUNC(Ov22PickMenuStepA) { return MenuStep<kCopyA>(f, r); }
// The chosen line's value, its low byte.
FEN_FUNC(Ov22PickChoiceA) {
    FEN_CYCLES(5);
    r[0] = fen::Ld16(r, Anchor<kCopyA>(r, kChoiceAnchorPool) + kAnChoice) & 0xFF;
    FEN_RETURN_LR();
}
// Takes the block and builds the lines; no menu yet.
FEN_FUNC(Ov22PickCreateA) { return Create<kCopyA>(f, r); }
// Frees the block; the menu and panel are the screen's to close.
FEN_FUNC(Ov22PickFreeA) { return Free<kCopyA>(f, r); }
// Rebuilds names, worths and lines from the stored table; every mark cleared.
FEN_FUNC(Ov22PickBuildA) { return Build<kCopyA>(f, r); }
FEN_FUNC(Ov22PickCountMarkedA) {
    CountMarked<kCopyA>(r);
    FEN_RETURN_LR();
}
FEN_FUNC(Ov22PickFirstMarkedA) {
    FirstMarked<kCopyA>(r);
    FEN_RETURN_LR();
}
FEN_FUNC(Ov22PickSumMarkedA) {
    SumMarked<kCopyA>(r);
    FEN_RETURN_LR();
}
// Hands entry r0 to the held records and takes its worth from the balance.
FEN_FUNC(Ov22PickTakeOneA) { return TakeOne<kCopyA>(f, r); }
// Hands every marked entry to the held records and takes their summed worth.
FEN_FUNC(Ov22PickTakeMarkedA) { return TakeMarked<kCopyA>(f, r); }
FEN_FUNC(Ov22PickItemTextA) {
    ItemText<kCopyA>(r);
    FEN_RETURN_LR();
}
FEN_FUNC(Ov22PickButtonA) { return Button<kCopyA>(f, r); }
FEN_FUNC(Ov22PickCursorA) { return Cursor<kCopyA>(f, r); }

// Copy B: the same over the 4-pair table.
FEN_FUNC(Ov22PickOpenB) { return Open<kCopyB>(f, r); }
FEN_FUNC(Ov22PickMenuCreateB) { return MenuCreate<kCopyB>(f, r); }
FEN_FUNC(Ov22PickNopB) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_FUNC(Ov22PickMenuStepB) { return MenuStep<kCopyB>(f, r); }
FEN_FUNC(Ov22PickChoiceB) {
    FEN_CYCLES(5);
    r[0] = fen::Ld16(r, Anchor<kCopyB>(r, kChoiceAnchorPool) + kAnChoice) & 0xFF;
    FEN_RETURN_LR();
}
FEN_FUNC(Ov22PickCreateB) { return Create<kCopyB>(f, r); }
FEN_FUNC(Ov22PickFreeB) { return Free<kCopyB>(f, r); }
FEN_FUNC(Ov22PickBuildB) { return Build<kCopyB>(f, r); }
FEN_FUNC(Ov22PickCountMarkedB) {
    CountMarked<kCopyB>(r);
    FEN_RETURN_LR();
}
FEN_FUNC(Ov22PickFirstMarkedB) {
    FirstMarked<kCopyB>(r);
    FEN_RETURN_LR();
}
FEN_FUNC(Ov22PickSumMarkedB) {
    SumMarked<kCopyB>(r);
    FEN_RETURN_LR();
}
FEN_FUNC(Ov22PickTakeOneB) { return TakeOne<kCopyB>(f, r); }
FEN_FUNC(Ov22PickTakeMarkedB) { return TakeMarked<kCopyB>(f, r); }
FEN_FUNC(Ov22PickItemTextB) {
    ItemText<kCopyB>(r);
    FEN_RETURN_LR();
}
FEN_FUNC(Ov22PickButtonB) { return Button<kCopyB>(f, r); }
FEN_FUNC(Ov22PickCursorB) { return Cursor<kCopyB>(f, r); }
