// Relocatable resource containers ("SIR0" loaded, "SIRO" relocated): files read
// whole into one heap block whose pointer words are offsets until the block is
// opened; loaders by name (a fixed path prefix and the caller's name) and from
// pack entries, and their release routines.
#include "game/declarations/main.h"
#include "game/main/objects/layout.h"
#include "runtime/kit.h"

using namespace objects;

namespace {
constexpr u32 kByNamePrefixPool = 0x0201DEBC, kByNameAllocPrefixPool = 0x0201DFAC, kVeneer1e12cPool = 0x0201E138;
constexpr u32 kPathBytes = 256;
// ResLoadByName's frame: the content word, a FileBuffer, then the path area.
constexpr u32 kByNameFrame = 288, kByNameContent = 0, kByNameBuffer = 4, kByNamePath = 12;
// ResLoadOpen's frame: the content word and a FileBuffer.
constexpr u32 kOpenFrame = 24, kOpenContent = 0, kOpenBuffer = 4;
// The allocating loaders' frame: a FileBuffer, then the path area.
constexpr u32 kAllocFrame = 280, kAllocBuffer = 0, kAllocPath = 8;

// Opens the block of a filled FileBuffer into a reference: ref.block, ref.content.
#define OPEN_INTO_REF(ref, buffer, content, nth)                               \
    r[0] = (content);                                                          \
    r[1] = fen::Ld32(r, (buffer) + kFileBufferData);                           \
    FEN_CALL_NTH(RelocContainerOpen, nth);                                     \
    FEN_CYCLES(6);                                                             \
    r[0] = fen::Ld32(r, content);                                              \
    fen::St32(r, (ref) + kRefBlock, fen::Ld32(r, (buffer) + kFileBufferData)); \
    fen::St32(r, (ref) + kRefContent, r[0])
} // namespace

// Loads the file prefix + name, opens it as a container and fills the reference.
FEN_FUNC(ResLoadByName) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kByNameFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[fen::SP] + kByNamePath;
    r[1] = fen::Ld32(r, kByNamePrefixPool);
    FEN_CALL(StrCopy);
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + kByNamePath;
    r[1] = r[5];
    FEN_CALL(StrConcat);
    FEN_CYCLES(4);
    r[0] = r[fen::SP] + kByNameBuffer;
    r[1] = r[fen::SP] + kByNamePath;
    r[2] = r[6];
    FEN_CALL(FileLoadToBuffer);
    FEN_CYCLES(3);
    OPEN_INTO_REF(r[4], r[fen::SP] + kByNameBuffer, r[fen::SP] + kByNameContent, 1);
    r[fen::SP] += kByNameFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Loads a pack entry, opens it as a container and fills the reference.
FEN_FUNC(ResLoadOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kOpenFrame;
    r[4] = r[0];
    r[0] = r[1];
    r[1] = r[2];
    r[2] = r[fen::SP] + kOpenBuffer;
    FEN_CALL(PackLoadEntry);
    FEN_CYCLES(3);
    OPEN_INTO_REF(r[4], r[fen::SP] + kOpenBuffer, r[fen::SP] + kOpenContent, 1);
    r[fen::SP] += kOpenFrame;
    FEN_POP_RETURN(kR4);
}

// Frees a reference's block and clears the reference.
FEN_FUNC(ResLoadRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kRefBlock);
    FEN_CALL(MemFree);
    FEN_CYCLES(4);
    r[0] = 0;
    fen::St32(r, r[4] + kRefBlock, r[0]);
    fen::St32(r, r[4] + kRefContent, r[0]);
    FEN_POP_RETURN(kR4);
}

// Loads the file prefix + name as a headered block behind a new reference.
FEN_FUNC(ResLoadByNameAlloc) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kAllocFrame;
    r[5] = r[0];
    r[6] = r[1];
    r[0] = kRefSize;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[0] = r[fen::SP] + kAllocPath;
    r[1] = fen::Ld32(r, kByNameAllocPrefixPool);
    FEN_CALL(StrCopy);
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + kAllocPath;
    r[1] = r[5];
    FEN_CALL(StrConcat);
    FEN_CYCLES(4);
    r[0] = r[fen::SP] + kAllocBuffer;
    r[1] = r[fen::SP] + kAllocPath;
    r[2] = r[6];
    FEN_CALL(FileLoadToBuffer);
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[fen::SP] + kAllocBuffer + kFileBufferData);
    fen::St32(r, r[4] + kRefBlock, r[1]);
    fen::St32(r, r[4] + kRefContent, r[1] + fen::Ld32(r, r[1] + kHeaderedContent));
    r[0] = r[4];
    r[fen::SP] += kAllocFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Loads a pack entry as a headered block behind a new reference.
FEN_FUNC(ResLoadOpenAlloc) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 12;
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[0] = kRefSize;
    r[1] = r[7];
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    r[4] = r[0];
    r[0] = r[5];
    r[1] = r[6];
    r[2] = r[fen::SP];
    r[3] = r[7];
    FEN_CALL(PackLoadEntry);
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[fen::SP] + kFileBufferData);
    fen::St32(r, r[4] + kRefBlock, r[1]);
    fen::St32(r, r[4] + kRefContent, r[1] + fen::Ld32(r, r[1] + kHeaderedContent));
    r[0] = r[4];
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Frees an allocated reference and its block, and clears the word that held it.
FEN_FUNC(ResFn1e020) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, r[5]);
    if (r[4] != 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[4] + kRefBlock);
        FEN_CALL_NTH(MemFree, 1);
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL_NTH(MemFree, 2);
        FEN_CYCLES(2);
        fen::St32(r, r[5], 0);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Continues in the routine of its pool word with the reference's content.
FEN_FUNC(ObjRecVeneer1e12c) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kRefContent);
    r[12] = fen::Ld32(r, kVeneer1e12cPool);
    FEN_JUMP(r[12]);
}

// Recognises a container: relocates a fresh one (1), accepts a relocated one
// (2), or leaves any other block as it is (0); *out = content, or the block.
FEN_FUNC(RelocContainerOpen) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    const bool sir = fen::Ld8(r, r[5]) == kRelocMagic0 && fen::Ld8(r, r[5] + 1) == kRelocMagic1 &&
                     fen::Ld8(r, r[5] + 2) == kRelocMagic2;
    r[2] = fen::Ld8(r, r[5] + kRelocState);
    if (sir && r[2] == kRelocRaw) {
        FEN_CYCLES(4);
        fen::St8(r, r[5] + kRelocState, kRelocDone);
        r[0] = r[5];
        FEN_CALL(RelocContainerFixPointers);
        r[0] = 1;
    } else if (sir && r[2] == kRelocDone) {
        FEN_CYCLES(2);
        r[0] = 2;
    } else {
        FEN_CYCLES(4);
        fen::St32(r, r[4], r[5]);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4],
              fen::Ld8(r, r[5] + kRelocContent) | fen::Ld8(r, r[5] + kRelocContent + 1) << 8 |
                  fen::Ld8(r, r[5] + kRelocContent + 2) << 16 | fen::Ld8(r, r[5] + kRelocContent + 3) << 24);
    FEN_POP_RETURN(kR4 | kR5);
}

// Adds the block's address to every word its relocation list names.
FEN_FUNC(RelocContainerFixPointers) {
    FEN_CYCLES(6);
    r[1] = r[0] + fen::Ld32(r, r[0] + kRelocList);
    r[2] = r[0];
    for (;;) {
        FEN_CYCLES(4);
        r[3] = 0;
        do {
            FEN_CYCLES(6);
            r[12] = fen::Ld8(r, r[1]);
            r[1] += 1;
            r[3] = fen::Lsl(r[3], 7) | (r[12] & 0x7F);
        } while (r[12] & 0x80);
        if (r[3] == 0) break;
        FEN_CYCLES(6);
        r[2] += r[3];
        fen::St32(r, r[2], fen::Ld32(r, r[2]) + r[0]);
    }
    FEN_RETURN_LR();
}

#undef OPEN_INTO_REF
