// The kind table: the 68-byte entry of every kind id, loaded whole from a game
// file at start-up, its field accessors and the side tables by kind mod 600.
#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
// The entry of the kind in r0: base from the global the pool word names.
inline u32 Entry(u32* r, u32 pool, u32 kind) {
    return fen::Ld32(r, fen::Ld32(r, pool)) + kKindEntrySize * fen::Sext16(kind);
}
} // namespace

// One field of the kind's entry into r0; r1 to r3 are scratch.
#define KIND_FIELD(pool, load)                        \
    FEN_CYCLES(6);                                    \
    r[3] = fen::Ld32(r, pool);                        \
    r[2] = fen::Ld32(r, r[3]);                        \
    r[0] = r[2] + kKindEntrySize * fen::Sext16(r[0]); \
    r[0] = load;                                      \
    FEN_RETURN_LR()
// Bit `bit` of the kind's flag byte +26 as 0 or 1.
#define KIND_FLAG26(pool, bit) KIND_FIELD(pool, (fen::Ld8(r, r[0] + kKindFlags26) >> (bit)) & 1u)

// Loads the kind-table file and the auxiliary files; the entries follow the
// file's 8-byte header.
FEN_FUNC(KindTableLoad) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, 0x02052388);
    r[1] = fen::Ld32(r, 0x0205238C);
    r[2] = 0;
    FEN_CALL(FileLoadToBuffer);
    FEN_CYCLES(2);
    FEN_CALL(KindAuxFilesLoad);
    FEN_CYCLES(6);
    r[4] = fen::Ld32(r, 0x02052390);
    r[0] = fen::Ld32(r, r[4] + kKindFileLoaded);
    fen::St32(r, r[4] + kKindFileData, r[0]);
    fen::St32(r, r[4] + kKindFileBase, r[0] + kKindFileHeader);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(KindDefHalf16) { KIND_FIELD(0x02052704, fen::Ld16(r, r[0] + kKindHalf16)); }
FEN_FUNC(KindDefHalf16B) { KIND_FIELD(0x02052720, fen::Ld16(r, r[0] + kKindHalf16)); }
FEN_FUNC(KindDefHalf16C) { KIND_FIELD(0x0205273C, fen::Ld16(r, r[0] + kKindHalf16)); }
FEN_FUNC(KindDefHalf4) { KIND_FIELD(0x02052758, fen::LdS16(r, r[0] + kKindHalf4)); }
// The kind's class byte: 1 and 2 pair a kind with its +600 form.
FEN_FUNC(KindDefByte18) { KIND_FIELD(0x020527C0, fen::Ld8(r, r[0] + kKindClass)); }
// The kind's size, summed over a team against 6.
FEN_FUNC(KindDefByte19) { KIND_FIELD(0x020527DC, fen::Ld8(r, r[0] + kKindSize)); }

// The side-table byte of kind mod 600 as a class: 0, 6 for 1..6, else itself.
FEN_FUNC(KindDefByteByMod) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[0] = fen::Sext16(r[0]);
    r[1] = kKindFold;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(6);
    r[1] = fen::Sext16(r[1]);
    r[2] = fen::Ld32(r, 0x02052818);
    r[0] = fen::Ld8(r, r[2] + fen::Lsl(r[1], 1));
    if (r[0] == 0) FEN_POP_RETURN(0);
    if (r[0] <= 6) {
        r[0] = 6;
        FEN_POP_RETURN(0);
    }
    r[0] = fen::Ld8(r, r[2] + fen::Lsl(r[1], 1));
    FEN_POP_RETURN(0);
}

// The pair-table byte of kind mod 600, times 512.
FEN_FUNC(KindDefPairByte) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[0] = fen::Sext16(r[0]);
    r[1] = kKindFold;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, 0x02052838);
    r[0] = fen::Lsl(fen::Ld8(r, r[2] + fen::Lsl(r[1], 1)), 9);
    FEN_POP_RETURN(0);
}

// The entry of the kind's sprite table.
FEN_FUNC(KindDefByte46) { KIND_FIELD(0x02052854, fen::Ld8(r, r[0] + kKindByte46)); }
FEN_FUNC(KindDefHalf6) { KIND_FIELD(0x02052870, fen::LdS16(r, r[0] + kKindHalf6)); }
FEN_FUNC(KindDefByte22) { KIND_FIELD(0x0205288C, fen::Ld8(r, r[0] + kKindByte22)); }
FEN_FUNC(KindDefByte48Double) { KIND_FIELD(0x020528B0, fen::Lsl(fen::Ld8(r, r[0] + kKindByte48), 1) & 0xFF); }
FEN_FUNC(KindDefFlag26Bit4) { KIND_FLAG26(0x020528DC, 4); }
FEN_FUNC(KindDefByte47) { KIND_FIELD(0x020528F8, fen::Ld8(r, r[0] + kKindByte47)); }
FEN_FUNC(KindDefHalf40) { KIND_FIELD(0x02052914, fen::Ld16(r, r[0] + kKindHalf40)); }
FEN_FUNC(KindDefHalf42) { KIND_FIELD(0x02052930, fen::Ld16(r, r[0] + kKindHalf42)); }
// The starting value of a new member's half +10.
FEN_FUNC(KindDefHalf32) { KIND_FIELD(0x0205294C, fen::Ld16(r, r[0] + kKindHalf32)); }
FEN_FUNC(KindDefFlag26Bit5) { KIND_FLAG26(0x02052978, 5); }
// Whether the kind can have successors.
FEN_FUNC(KindDefFlag26Bit6) { KIND_FLAG26(0x020529A4, 6); }
// The kind this kind comes from.
FEN_FUNC(KindDefHalf8) { KIND_FIELD(0x020529C0, fen::LdS16(r, r[0] + kKindLink)); }
// Indexed bytes: r1 is added unscaled and unchecked.
FEN_FUNC(KindDefByte36At) { KIND_FIELD(0x020529E0, fen::Ld8(r, r[0] + kKindBytes36 + r[1])); }
FEN_FUNC(KindDefByte38At) { KIND_FIELD(0x02052A00, fen::Ld8(r, r[0] + kKindBytes38 + r[1])); }
FEN_FUNC(KindDefByte20At) { KIND_FIELD(0x02052A20, fen::Ld8(r, r[0] + kKindBytes20 + r[1])); }
FEN_FUNC(KindDefByte24At) { KIND_FIELD(0x02052A40, fen::Ld8(r, r[0] + kKindBytes24 + r[1])); }
FEN_FUNC(KindDefHalf34) { KIND_FIELD(0x02052A5C, fen::LdS16(r, r[0] + kKindHalf34)); }
FEN_FUNC(KindDefHalf30) { KIND_FIELD(0x02052A78, fen::LdS16(r, r[0] + kKindHalf30)); }

// The kind's +28 value grown by a tenth for each level above 1.
FEN_FUNC(KindDefHalf28Scaled) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::LdS16(r, Entry(r, 0x02052AAC, r[0]) + kKindHalf28);
    r[0] = r[4] * (r[1] - 1);
    r[1] = 10;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(3);
    r[0] = r[4] + r[0];
    FEN_POP_RETURN(kR4);
}

// The four successor halfwords +8..+15 of the kind.
FEN_FUNC(KindDefHalves8Copy) {
    FEN_CYCLES(6);
    r[2] = Entry(r, 0x02052ADC, r[1]);
    for (r[3] = 0; r[3] < 4; r[3]++) {
        FEN_CYCLES(5);
        fen::St16(r, r[0] + 2 * r[3], fen::Ld16(r, r[2] + kKindLink + 2 * r[3]));
    }
    FEN_RETURN_LR();
}

// The four halfwords +60..+67 of the kind.
FEN_FUNC(KindDefHalves60Copy) {
    FEN_CYCLES(6);
    for (r[3] = 0; fen::Sext16(r[3]) != 4; r[3] = fen::Sext16(r[3] + 1)) {
        FEN_CYCLES(8);
        r[2] = Entry(r, 0x02052B24, r[0]);
        fen::St16(r, r[1] + 2 * r[3], fen::LdS16(r, r[2] + kKindHalves60 + 2 * r[3]));
    }
    FEN_RETURN_LR();
}

// The number of the kind's id row.
FEN_FUNC(KindDefByte23) { KIND_FIELD(0x02052B40, fen::Ld8(r, r[0] + kKindRow)); }
FEN_FUNC(KindDefByte49) { KIND_FIELD(0x02052B5C, fen::Ld8(r, r[0] + kKindByte49)); }
FEN_FUNC(KindDefFlag26Bit7) { KIND_FLAG26(0x02052B88, 7); }

// Halfword r1 mod 4 (signed remainder) of the kind's +52 row.
FEN_FUNC(KindDefHalf52At) {
    FEN_CYCLES(8);
    u32 rem = 0;
    fen::DivS32(r[1], 4, &rem);
    r[1] = rem;
    KIND_FIELD(0x02052BB4, fen::LdS16(r, r[0] + kKindHalves52 + fen::Lsl(r[1], 1)));
}

FEN_FUNC(KindDefHalf50) { KIND_FIELD(0x02052BD0, fen::LdS16(r, r[0] + kKindHalf50)); }

// Loads one auxiliary file when its buffer is empty.
#define AUX_FILE_LOAD(nth, bufferPool, pathPool) \
    FEN_CYCLES(3);                               \
    r[0] = fen::Ld32(r, bufferPool);             \
    FEN_CALL_NTH(FileBufferIsEmpty, nth);        \
    if (r[0] != 0) {                             \
        FEN_CYCLES(4);                           \
        r[0] = fen::Ld32(r, bufferPool);         \
        FEN_CALL_NTH(FileBufferClear, nth);      \
        r[0] = fen::Ld32(r, bufferPool);         \
        r[1] = fen::Ld32(r, pathPool);           \
        r[2] = 0;                                \
        FEN_CALL_NTH(FileLoadToBuffer, nth);     \
    }

// Loads the two auxiliary files into whichever of their buffers is empty.
FEN_FUNC(KindAuxFilesLoad) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    AUX_FILE_LOAD(1, 0x02052C2C, 0x02052C30);
    AUX_FILE_LOAD(2, 0x02052C34, 0x02052C38);
    FEN_POP_RETURN(0);
}
#undef AUX_FILE_LOAD

// Start-up of the kind module: a global word, the table, a cleared halfword
// and the roster's start-up.
FEN_FUNC(KindModuleInit) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    fen::St32(r, fen::Ld32(r, 0x02052C6C), fen::Ld32(r, 0x02052C68));
    FEN_CALL(KindTableLoad);
    FEN_CYCLES(4);
    fen::St16(r, fen::Ld32(r, 0x02052C70), 0);
    FEN_CALL(RosterStartup);
    FEN_POP_RETURN(0);
}

// The roster's start-up: continues with r0 = 0 at the routine its pool word names.
FEN_FUNC(RosterStartup) {
    FEN_CYCLES(4);
    r[0] = 0;
    FEN_JUMP(fen::Ld32(r, 0x020560C4));
}

#undef KIND_FLAG26
#undef KIND_FIELD
