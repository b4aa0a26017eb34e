// The pool of eight archive descriptors: a loaded archive file is reached
// through its offset table and the data block the offsets count from.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// The archive-pool global, as each routine's word names it.
constexpr u32 kCreatePoolWord = 0x02338EC0, kLoadPoolWord = 0x02338F2C, kReleasePoolWord = 0x02338F58;
constexpr u32 kForwardTargetPool = 0x02338ED0, kForwardArgPool = 0x02338ED4;
// The file's first block starts at +32 with an 8-byte header (its size at +36); the table
// starts 16 bytes into it, the second block's data 8 bytes into that block.
constexpr u32 kFirstBlockSize = 36, kTableAt = 48, kSecondBlockData = 40;
} // namespace

// The pool block and the ring of its eight descriptors.
FEN_FUNC(Ov2ArchivePoolCreate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = kArchivePoolBytes;
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(5);
    r[4] = fen::Ld32(r, kCreatePoolWord);
    fen::St32(r, r[4], r[0]);
    r[1] = r[0];
    r[0] = kArchiveDescs;
    r[2] = kArchiveDescBytes;
    FEN_CALL(Ov2RingCreateFilled);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, r[4]) + kArchivePoolRing, r[0]);
    FEN_POP_RETURN(kR4);
}

// The veneer the shutdown step calls after its last release.
FEN_FUNC(Ov2ArchivePoolForward) {
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, kForwardTargetPool);
    r[0] = fen::Ld32(r, kForwardArgPool);
    FEN_JUMP(r[12]);
}

// Loads an archive into a free descriptor. The pool's eight are not tested
// for: callers keep within them.
FEN_FUNC(Ov2ArchiveLoad) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[5] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, kLoadPoolWord));
    r[0] = fen::Ld32(r, r[0] + kArchivePoolRing);
    FEN_CALL(Ov2RingPop);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = r[5];
    r[1] = r[fen::SP]; // the size, not used
    r[2] = 4;
    FEN_CALL(Ov2FileLoad);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kArchiveFile, r[0]);
    fen::St32(r, r[4] + kArchiveTable, r[0] + kTableAt);
    fen::St32(r, r[4] + kArchiveBase, r[0] + kSecondBlockData + fen::Ld32(r, r[0] + kFirstBlockSize));
    r[0] = r[4];
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Frees the archive's file and gives the descriptor back.
FEN_FUNC(Ov2ArchiveRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kArchiveFile);
    FEN_CALL(Ov2FileRelease);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kReleasePoolWord));
    r[0] = fen::Ld32(r, r[0] + kArchivePoolRing);
    r[1] = r[4];
    FEN_CALL(Ov2RingPush);
    FEN_POP_RETURN(kR4);
}
