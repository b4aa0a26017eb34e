// The entry areas of the entry block: the address of entry i, the empty test,
// the tail calls that hand an area to the routine named in the caller's pool,
// and emptying one entry. Every routine reads the block's address afresh.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
// The block's address, through the anchor named by a routine's pool word.
u32 Block(u32* r, u32 anchorPool) { return fen::Ld32(r, fen::Ld32(r, anchorPool) + kAnchorBlock); }

// r0 = entry `index` of the area, r1 = the area's base.
void EntryAt(u32* r, u32 anchorPool, u32 area) {
    r[1] = Block(r, anchorPool) + area;
    r[0] = r[1] + fen::Lsl(r[0], 5);
}

// r0 = 1 when entry r0 of the area is empty.
void EntryEmpty(u32* r, u32 anchorPool, u32 area) {
    EntryAt(r, anchorPool, area);
    r[0] = fen::Ld8(r, r[0] + kEntryState) == 0 ? 1 : 0;
}
} // namespace

// Hands area 0 to its pool routine as (8, area): the count of used entries.
FEN_FUNC(Area0Forward) {
    FEN_CYCLES(5);
    r[0] = kAreaEntries;
    r[1] = Block(r, 0x0205E968) + kArea0;
    FEN_JUMP(fen::Ld32(r, 0x0205E96C));
}

// Entry i of area 0, and the area's base in r1.
FEN_FUNC(Area0EntryAt) {
    FEN_CYCLES(5);
    EntryAt(r, 0x0205E980, kArea0);
    FEN_RETURN_LR();
}

// Whether entry i of area 0 is empty.
FEN_FUNC(Area0EntryEmpty) {
    FEN_CYCLES(8);
    EntryEmpty(r, 0x0205E9A4, kArea0);
    FEN_RETURN_LR();
}

// Hands area 1 (+0x200) to its pool routine as (8, area).
FEN_FUNC(Area512Forward) {
    FEN_CYCLES(5);
    r[0] = kAreaEntries;
    r[1] = Block(r, 0x0205EAE0) + kArea512;
    FEN_JUMP(fen::Ld32(r, 0x0205EAE4));
}

// Entry i of the area at +0x200.
FEN_FUNC(Area512EntryAt) {
    FEN_CYCLES(5);
    EntryAt(r, 0x0205EAFC, kArea512);
    FEN_RETURN_LR();
}

// Whether entry i of the area at +0x200 is empty.
FEN_FUNC(Area512EntryEmpty) {
    FEN_CYCLES(8);
    EntryEmpty(r, 0x0205EB24, kArea512);
    FEN_RETURN_LR();
}

// Entry i of the single-entry area at +0x300.
FEN_FUNC(Area768EntryAt) {
    FEN_CYCLES(5);
    EntryAt(r, 0x0205EBEC, kArea768);
    FEN_RETURN_LR();
}

// Whether entry i of the area at +0x300 is empty.
FEN_FUNC(Area768EntryEmpty) {
    FEN_CYCLES(8);
    EntryEmpty(r, 0x0205EC14, kArea768);
    FEN_RETURN_LR();
}

// Hands entry i of the area at +0x300 to its pool routine as (entry, area).
FEN_FUNC(Area768EntryForward) {
    FEN_CYCLES(6);
    EntryAt(r, 0x0205EC30, kArea768);
    FEN_JUMP(fen::Ld32(r, 0x0205EC34));
}

// Entry i of the single-entry area at +0x320.
FEN_FUNC(Area800EntryAt) {
    FEN_CYCLES(5);
    EntryAt(r, 0x0205EC4C, kArea800);
    FEN_RETURN_LR();
}

// Whether entry i of the area at +0x320 is empty.
FEN_FUNC(Area800EntryEmpty) {
    FEN_CYCLES(8);
    EntryEmpty(r, 0x0205EC74, kArea800);
    FEN_RETURN_LR();
}

// Hands entry i of the area at +0x320 to its pool routine as (entry, area).
FEN_FUNC(Area800EntryForward) {
    FEN_CYCLES(6);
    EntryAt(r, 0x0205EC90, kArea800);
    FEN_JUMP(fen::Ld32(r, 0x0205EC94));
}

// Hands the area at +0x100 to its pool routine as (8, area): its used count.
FEN_FUNC(ForwardArea24D) {
    FEN_CYCLES(5);
    r[0] = kAreaEntries;
    r[1] = Block(r, 0x0205ED9C) + kArea256;
    FEN_JUMP(fen::Ld32(r, 0x0205EDA0));
}

// Calls its pool routine with r0 as given and 0 as the second argument.
FEN_FUNC(PoolForwardR1Zero) {
    FEN_CYCLES(4);
    r[1] = 0;
    FEN_JUMP(fen::Ld32(r, 0x0205EE1C));
}

// Hands an entry to its pool routine as (entry, 8, area +0x100): inserts a copy.
FEN_FUNC(ForwardArea24A) {
    FEN_CYCLES(5);
    r[1] = kAreaEntries;
    r[2] = Block(r, 0x0205F0D0) + kArea256;
    FEN_JUMP(fen::Ld32(r, 0x0205F0D4));
}

// Entry i of the area at +0x100, the area the scene controller shows.
FEN_FUNC(Area256Entry32At) {
    FEN_CYCLES(5);
    EntryAt(r, 0x0205F0EC, kArea256);
    FEN_RETURN_LR();
}

// Whether entry i of the area at +0x100 is empty.
FEN_FUNC(Area256EntryEmpty) {
    FEN_CYCLES(8);
    EntryEmpty(r, 0x0205F114, kArea256);
    FEN_RETURN_LR();
}

// Hands entry i of the area at +0x100 to its pool routine as (entry, area): empties it.
FEN_FUNC(ForwardArea24E) {
    FEN_CYCLES(6);
    EntryAt(r, 0x0205F5A0, kArea256);
    FEN_JUMP(fen::Ld32(r, 0x0205F5A4));
}

// Hands the area at +0x100 to its pool routine as (8, area): compacts it.
FEN_FUNC(ForwardArea24B) {
    FEN_CYCLES(5);
    r[0] = kAreaEntries;
    r[1] = Block(r, 0x0205F5C0) + kArea256;
    FEN_JUMP(fen::Ld32(r, 0x0205F5C4));
}

// Hands the area at +0x100 and its pool's comparison routine to its pool routine: sorts it.
FEN_FUNC(ForwardArea24C) {
    FEN_CYCLES(6);
    r[0] = kAreaEntries;
    r[1] = Block(r, 0x0205F72C) + kArea256;
    r[2] = fen::Ld32(r, 0x0205F734);
    FEN_JUMP(fen::Ld32(r, 0x0205F730));
}

// Empties one entry: state 0, no keys, no parameter; the rest stays.
FEN_FUNC(Entry32Reset) {
    FEN_CYCLES(6);
    fen::St8(r, r[0] + kEntryState, 0);
    fen::St8(r, r[0] + kEntryKey, kAnyKey);
    fen::St8(r, r[0] + kEntryKey2, 0);
    fen::St8(r, r[0] + kEntryParamKind, 0);
    FEN_RETURN_LR();
}
