// Loaders of the per-id resources of pack 4 for the grid mode, and the fill
// that resets the team card's two background maps.
#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/overlays/ov10/layout.h"

namespace {
using namespace ov10;

constexpr u32 kSection2ArgPool = 0x022C271C;
constexpr u32 kPack = 4;
constexpr u32 kFirstHighId = 170;
constexpr u32 kFillCell = 0x480;
constexpr u32 kMapCells = 32;
constexpr u32 kSection1ArgLow = 0x930, kSection1ArgHigh = 0x800;
constexpr u32 kFileBufferBytes = 8, kResContent = 8;

// Entry index of `id` in pack 4's section: `low` added below id 170, `high` from it.
inline u32 SectionIndex(u32 id, u32 low, u32 high) {
    return (id + (static_cast<s32>(id) >= static_cast<s32>(kFirstHighId) ? high : low)) & 0xFFFF;
}
} // namespace

// Resets both panel maps: the first to 0, the second to the card's fill cell.
FEN_FUNC(Ov10MapPairFill) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[7] = fen::Ld16(r, fen::Ld32(r, r[4] + kCardCellsCopy) + kFillCell);
    for (r[5] = 0; r[5] < kMapCells; r[5]++) {
        for (r[6] = 0; r[6] < kMapCells; r[6]++) {
            FEN_CYCLES(8);
            fen::St32(r, r[fen::SP], r[6]);
            fen::St32(r, r[fen::SP] + 4, r[5]);
            r[0] = fen::Ld32(r, r[4] + kCardLayers + kLayersMapA);
            r[1] = r[fen::SP];
            r[2] = 0;
            FEN_CALL_NTH(BgMapPutCell, 1);
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, r[4] + kCardLayers + kLayersMapB);
            r[1] = r[fen::SP];
            r[2] = r[7];
            FEN_CALL_NTH(BgMapPutCell, 2);
        }
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kCardLayers + kLayersMapA);
    FEN_CALL_NTH(BgMapMarkDirty, 1);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kCardLayers + kLayersMapB);
    FEN_CALL_NTH(BgMapMarkDirty, 2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// 1 for the ids whose resources lie in pack 4's second runs.
FEN_FUNC(Ov10IdAtLeast170) {
    FEN_CYCLES(3);
    r[0] = static_cast<s32>(r[0]) >= static_cast<s32>(kFirstHighId) ? 1 : 0;
    FEN_RETURN_LR();
}

// The loaders that hand the content on and free the buffer: `index` leaves
// the entry index in r1, `loaderArg` the loader's second argument in r6.
#define OV10_LOAD_TEMPORARY(index, loaderArg, loader)          \
    FEN_CYCLES(6);                                             \
    fen::Push(r, kR4 | kR5 | kR6 | kLr);                       \
    r[fen::SP] -= 0x10; /* the FileBuffer, the content word */ \
    r[4] = r[0];                                               \
    r[5] = r[1];                                               \
    r[6] = r[2];                                               \
    index;                                                     \
    FEN_CYCLES(3);                                             \
    r[0] = kPack;                                              \
    r[2] = r[fen::SP];                                         \
    r[3] = r[6];                                               \
    FEN_CALL(PackLoadEntry);                                   \
    FEN_CYCLES(3);                                             \
    r[0] = r[fen::SP] + kFileBufferBytes;                      \
    r[1] = fen::Ld32(r, r[fen::SP]);                           \
    FEN_CALL(RelocContainerOpen);                              \
    loaderArg;                                                 \
    FEN_CYCLES(3);                                             \
    r[0] = r[4];                                               \
    r[1] = r[6];                                               \
    r[2] = fen::Ld32(r, r[fen::SP] + kFileBufferBytes);        \
    FEN_CALL(loader);                                          \
    FEN_CYCLES(1);                                             \
    r[0] = r[fen::SP];                                         \
    FEN_CALL(FileBufferFree);                                  \
    r[fen::SP] += 0x10;                                        \
    FEN_POP_RETURN(kR4 | kR5 | kR6)

// Loads section 3's resource of id r1 into target r0 (r2 the allocation kind).
FEN_FUNC(Ov10PackRes3Load) { OV10_LOAD_TEMPORARY(r[1] = SectionIndex(r[5], 510, 738), r[6] = 0, ObjRecVeneer1ff4c); }

// Loads section 4's resource of id r1 into resource record r0, which keeps the buffer.
#define OV10_LOAD_INTO_RECORD(low, high)                        \
    FEN_CYCLES(6);                                              \
    fen::Push(r, kR4 | kR5 | kLr);                              \
    r[fen::SP] -= 8;                                            \
    r[4] = r[0];                                                \
    r[3] = r[2];                                                \
    r[2] = r[4];                                                \
    r[1] = SectionIndex(r[1], low, high);                       \
    r[0] = kPack;                                               \
    FEN_CALL(PackLoadEntry);                                    \
    FEN_CYCLES(3);                                              \
    r[0] = r[fen::SP];                                          \
    r[1] = fen::Ld32(r, r[4]);                                  \
    FEN_CALL(RelocContainerOpen);                               \
    FEN_CYCLES(2);                                              \
    fen::St32(r, r[4] + kResContent, fen::Ld32(r, r[fen::SP])); \
    r[fen::SP] += 8;                                            \
    FEN_POP_RETURN(kR4 | kR5)

FEN_FUNC(Ov10PackRes4Open) { OV10_LOAD_INTO_RECORD(680, 796); }

// Loads section 0's resource of id r1 into resource record r0, which keeps the buffer.
FEN_FUNC(Ov10PackRes0Open) { OV10_LOAD_INTO_RECORD(0, 680); }

// Loads section 2's resource of id r1 into target r0.
FEN_FUNC(Ov10PackRes2Load) {
    OV10_LOAD_TEMPORARY(r[1] = SectionIndex(r[5], 340, 709), r[6] = fen::Ld32(r, kSection2ArgPool),
                        Res56UnpackVeneer);
}

// Loads section 1's resource of id r1 into target r0; the loader's size depends on the id's run.
FEN_FUNC(Ov10PackRes1Load) {
    OV10_LOAD_TEMPORARY(r[0] = r[5]; FEN_CALL(Ov10PackRes1Index); r[1] = r[0], r[0] = r[5];
                        FEN_CALL(Ov10IdAtLeast170);
                        r[6] = r[0] != 0 ? kSection1ArgHigh : kSection1ArgLow, Res56UnpackVeneer);
}

// Pack 4's section-1 entry index of id r0.
FEN_FUNC(Ov10PackRes1Index) {
    FEN_CYCLES(5);
    r[0] = SectionIndex(r[0], 170, 767);
    FEN_RETURN_LR();
}

#undef OV10_LOAD_TEMPORARY
#undef OV10_LOAD_INTO_RECORD
