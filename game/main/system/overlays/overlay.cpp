// Overlay loading and unloading: table entries, image reads, digest check, expansion, static objects.
#include "game/declarations/main.h"
#include "game/main/system/files/fs_file.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
using namespace fen::regs;
using fsfile::kFileStart, fsfile::kFileEnd;

// FsOverlayInfo (an FsOverlayRecord, then the processor and the file's extent)
constexpr u32 kInfoId = 0, kInfoLoadAddress = 4, kInfoRamSize = 8, kInfoBssSize = 12, kInfoInitStart = 16,
              kInfoInitEnd = 20, kInfoFileId = 24, kInfoFlags = 28, kInfoProcessor = 32, kInfoFileStart = 36,
              kInfoFileLength = 40;
constexpr u32 kRecordSize = 32;
constexpr u32 kFlagCompressed = 1u << 24, kFlagDigest = 1u << 25, kCompressedLengthMask = 0xFFFFFF;
constexpr u32 kVerifiedLoadMode = 2, kDigestSize = 20;
// Static-object node
constexpr u32 kNodeNext = 0, kNodeDestructor = 4, kNodeObject = 8;
} // namespace

// Bytes of the overlay's image in its file: the compressed length, or the RAM size.
FEN_FUNC(FsOverlayImageSize) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[0] + kInfoFlags);
    r[0] = (r[1] & kFlagCompressed) ? r[1] & kCompressedLengthMask : fen::Ld32(r, r[0] + kInfoRamSize);
    FEN_RETURN_LR();
}

// Drops both caches over the overlay's range and zeroes its bss.
FEN_FUNC(FsOverlayPrepareMemory) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kInfoLoadAddress);
    r[6] = fen::Ld32(r, r[4] + kInfoRamSize) + fen::Ld32(r, r[4] + kInfoBssSize);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(SysICacheInvalidateRange);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(SysDCacheInvalidateRange);
    r[0] = r[5] + fen::Ld32(r, r[4] + kInfoRamSize);
    r[1] = 0;
    r[2] = fen::Ld32(r, r[4] + kInfoBssSize);
    FEN_CALL(SysByteFill);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The overlay's file as an (archive, file id) pair in the ROM archive.
FEN_FUNC(FsOverlayFileId) {
    FEN_CYCLES(6);
    fen::St32(r, r[0], fen::Ld32(r, 0x0207FBA0));
    fen::St32(r, r[0] + 4, fen::Ld32(r, r[1] + kInfoFileId));
    FEN_RETURN_LR();
}

// Reads an overlay's table entry from the table file, then measures the overlay's file.
FEN_FUNC(FsOverlayInfoLoad) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 84; // stack argument at SP, id pair at SP+4, FsFile at SP+12
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Lsl(r[2], 5);
    r[7] = r[3];
    r[8] = fen::InArg(r, f, r[5] == 0 ? 0 : 2); // table offset
    r[9] = fen::InArg(r, f, r[5] == 0 ? 1 : 3); // table length
    if (r[9] <= r[6]) goto fail;
    r[0] = r[fen::SP] + 12;
    FEN_CALL(FsFileInit);
    fen::OutArg(r, 0, 0xFFFFFFFF);
    r[0] = r[fen::SP] + 12;
    r[1] = r[7];
    r[2] = r[8] + r[6];
    r[3] = r[8] + r[9];
    FEN_CALL(FsFileOpenDirect);
    if (r[0] == 0) goto fail;
    r[0] = r[fen::SP] + 12;
    r[1] = r[4];
    r[2] = kRecordSize;
    FEN_CALL(FsFileRead);
    if (r[0] != kRecordSize) {
        r[0] = r[fen::SP] + 12;
        FEN_CALL_NTH(FsFileClose, 1);
        goto fail;
    }
    r[0] = r[fen::SP] + 12;
    FEN_CALL_NTH(FsFileClose, 2);
    fen::St32(r, r[4] + kInfoProcessor, r[5]);
    r[0] = r[fen::SP] + 4;
    r[1] = r[4];
    FEN_CALL(FsOverlayFileId);
    r[0] = r[fen::SP] + 12;
    r[1] = fen::Ld32(r, r[fen::SP] + 4);
    r[2] = fen::Ld32(r, r[fen::SP] + 8);
    FEN_CALL(FsFileOpenById);
    if (r[0] == 0) goto fail;
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[fen::SP] + 12 + kFileStart);
    fen::St32(r, r[4] + kInfoFileStart, r[1]);
    fen::St32(r, r[4] + kInfoFileLength, fen::Ld32(r, r[fen::SP] + 12 + kFileEnd) - r[1]);
    r[0] = r[fen::SP] + 12;
    FEN_CALL_NTH(FsFileClose, 3);
    r[0] = 1;
    r[fen::SP] += 84;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
fail:
    FEN_CYCLES(3);
    r[0] = 0;
    r[fen::SP] += 84;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Fills an overlay's information from the loaded overlay table, or else from the table file.
FEN_FUNC(FsOverlayInfoGet) {
    FEN_CYCLES(12);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[fen::SP] -= 96; // location words at SP, id pair at SP+16, FsFile at SP+24
    r[4] = r[0];
    r[5] = r[1];
    r[3] = fen::Ld32(r, r[5] == 0 ? 0x0207FD88 : 0x0207FD8C); // the loaded-table record
    r[12] = fen::Ld32(r, r[3]);
    if (r[12] == 0) {
        FEN_CYCLES(10);
        r[12] = fen::Ld32(r, 0x0207FD90);
        for (u32 k = 0; k < 16; k += 4) fen::St32(r, r[fen::SP] + k, fen::Ld32(r, r[12] + k));
        r[0] = r[4];
        r[1] = r[5];
        r[3] = fen::Ld32(r, 0x0207FD94);
        FEN_CALL(FsOverlayInfoLoad);
        r[fen::SP] += 96;
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }
    if (fen::Ld32(r, r[3] + 4) <= fen::Lsl(r[2], 5)) {
        r[0] = 0;
        r[fen::SP] += 96;
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }
    FEN_CYCLES(10);
    r[0] = r[12] + fen::Lsl(r[2], 5);
    r[1] = r[4];
    r[2] = kRecordSize;
    FEN_CALL(SysByteCopy);
    fen::St32(r, r[4] + kInfoProcessor, r[5]);
    r[0] = r[fen::SP] + 24;
    FEN_CALL(FsFileInit);
    r[0] = r[fen::SP] + 16;
    r[1] = r[4];
    FEN_CALL(FsOverlayFileId);
    r[0] = r[fen::SP] + 24;
    r[1] = fen::Ld32(r, r[fen::SP] + 16);
    r[2] = fen::Ld32(r, r[fen::SP] + 20);
    FEN_CALL(FsFileOpenById);
    if (r[0] != 0) {
        FEN_CYCLES(8);
        r[1] = fen::Ld32(r, r[fen::SP] + 24 + kFileStart);
        fen::St32(r, r[4] + kInfoFileStart, r[1]);
        fen::St32(r, r[4] + kInfoFileLength, fen::Ld32(r, r[fen::SP] + 24 + kFileEnd) - r[1]);
        r[0] = r[fen::SP] + 24;
        FEN_CALL(FsFileClose);
        r[0] = 1;
    }
    r[fen::SP] += 96;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Reads the overlay's image (compressed or not) to its load address.
FEN_FUNC(FsOverlayLoadImage) {
    FEN_CYCLES(10);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[fen::SP] -= 80; // id pair at SP, FsFile at SP+8
    r[4] = r[0];
    r[0] = r[fen::SP] + 8;
    FEN_CALL(FsFileInit);
    r[0] = r[fen::SP];
    r[1] = r[4];
    FEN_CALL(FsOverlayFileId);
    r[0] = r[fen::SP] + 8;
    r[1] = fen::Ld32(r, r[fen::SP]);
    r[2] = fen::Ld32(r, r[fen::SP] + 4);
    FEN_CALL(FsFileOpenById);
    if (r[0] != 0) {
        r[0] = r[4];
        FEN_CALL(FsOverlayImageSize);
        r[5] = r[0];
        r[0] = r[4];
        FEN_CALL(FsOverlayPrepareMemory);
        r[0] = r[fen::SP] + 8;
        r[1] = fen::Ld32(r, r[4] + kInfoLoadAddress);
        r[2] = r[5];
        FEN_CALL(FsFileRead);
        r[4] = r[0];
        r[0] = r[fen::SP] + 8;
        FEN_CALL(FsFileClose);
        r[0] = r[4] == r[5] ? 1 : 0;
    }
    r[fen::SP] += 80;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Keyed SHA-1 of an image with the game's overlay key, compared with the expected digest.
FEN_FUNC(FsOverlayDigestCheck) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 96; // stack argument at SP, digest at SP+8, key at SP+32
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[fen::SP] + 8;
    r[1] = 0;
    r[2] = kDigestSize;
    FEN_CALL(SysByteFill);
    r[12] = fen::Ld32(r, 0x0207FEB8); // the key record
    r[0] = fen::Ld32(r, r[12]);
    r[1] = r[fen::SP] + 32;
    r[2] = fen::Ld32(r, r[12] + 4);
    FEN_CALL(SysByteCopy);
    fen::OutArg(r, 0, fen::Ld32(r, fen::Ld32(r, 0x0207FEB8) + 4));
    r[0] = r[fen::SP] + 8;
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[fen::SP] + 32;
    FEN_CALL(SysHmacSha1);
    r[0] = 1;
    for (r[1] = 0; r[1] < kDigestSize; r[1] += 4) {
        FEN_CYCLES(6);
        if (fen::Ld32(r, r[fen::SP] + 8 + r[1]) != fen::Ld32(r, r[4] + r[1])) {
            r[0] = 0;
            break;
        }
    }
    r[fen::SP] += 96;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Checks the digest in the verified-load mode, expands the image and runs the static initialisers.
FEN_FUNC(FsOverlayStart) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(FsOverlayImageSize);
    r[5] = r[0];
    if (fen::Ld16(r, fen::Ld32(r, 0x0207FFA0)) == kVerifiedLoadMode) {
        FEN_CYCLES(12);
        r[6] = 0;
        if (fen::Ld32(r, r[4] + kInfoFlags) & kFlagDigest) {
            r[1] = fen::Ld32(r, 0x0207FFA8);
            r[2] = fen::Ld32(r, 0x0207FFA4) - r[1];
            r[3] = fen::Asr(fen::SMulHi(r[2], fen::Ld32(r, 0x0207FFAC)), 3) + (r[2] >> 31); // entries of 20 bytes
            r[0] = fen::Ld32(r, r[4] + kInfoId);
            if (r[0] < r[3]) {
                r[0] = r[1] + r[0] * kDigestSize;
                r[1] = fen::Ld32(r, r[4] + kInfoLoadAddress);
                r[2] = r[5];
                FEN_CALL(FsOverlayDigestCheck);
                r[6] = r[0];
            }
        }
        if (r[6] == 0) {
            r[0] = fen::Ld32(r, r[4] + kInfoLoadAddress);
            r[1] = 0;
            r[2] = r[5];
            FEN_CALL(SysByteFill);
            FEN_CALL(SysHaltForever);
            FEN_POP_RETURN(kR4 | kR5 | kR6); // not reached: the halt does not come back
        }
    }
    FEN_CYCLES(6);
    if (fen::Ld32(r, r[4] + kInfoFlags) & kFlagCompressed) {
        r[0] = fen::Ld32(r, r[4] + kInfoLoadAddress) + r[5];
        FEN_CALL(StartDecompressBackward);
    }
    r[0] = fen::Ld32(r, r[4] + kInfoLoadAddress);
    r[1] = fen::Ld32(r, r[4] + kInfoRamSize);
    FEN_CALL(SysDCacheFlushRange);
    r[5] = fen::Ld32(r, r[4] + kInfoInitStart);
    r[6] = fen::Ld32(r, r[4] + kInfoInitEnd);
    for (; r[5] < r[6]; r[5] += 4) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[5]);
        if (r[0] != 0) FEN_CALL_ADDRESS(r[0]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Runs and unlinks the destructors of static objects inside the overlay, until a pass finds none.
FEN_FUNC(FsOverlayDestroyStatics) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = fen::Ld32(r, r[0] + kInfoLoadAddress);
    r[5] = r[4] + fen::Ld32(r, r[0] + kInfoRamSize) + fen::Ld32(r, r[0] + kInfoBssSize);
    for (;;) {
        FEN_CYCLES(8);
        FEN_CALL(SysIrqDisable);
        r[9] = r[0];
        r[6] = 0; // first taken node
        r[7] = 0; // last taken node
        r[8] = 0; // last node kept
        r[12] = fen::Ld32(r, 0x0208009C);
        for (r[1] = fen::Ld32(r, r[12]); r[1] != 0;) {
            FEN_CYCLES(14);
            r[0] = fen::Ld32(r, r[1] + kNodeNext);
            r[2] = fen::Ld32(r, r[1] + kNodeDestructor);
            r[3] = fen::Ld32(r, r[1] + kNodeObject);
            const bool taken = (r[3] == 0 && r[4] <= r[2] && r[2] < r[5]) || (r[4] <= r[3] && r[3] < r[5]);
            if (taken) {
                if (fen::Ld32(r, r[12]) == r[1]) fen::St32(r, r[12], r[0]);
                if (r[8] != 0) fen::St32(r, r[8] + kNodeNext, r[0]);
                fen::St32(r, r[1] + kNodeNext, 0);
                if (r[7] != 0)
                    fen::St32(r, r[7] + kNodeNext, r[1]);
                else
                    r[6] = r[1];
                r[7] = r[1];
            } else {
                r[8] = r[1];
            }
            r[1] = r[0];
        }
        r[0] = r[9];
        FEN_CALL(SysIrqRestore);
        if (r[6] == 0) break;
        while (r[6] != 0) {
            FEN_CYCLES(8);
            r[7] = fen::Ld32(r, r[6] + kNodeNext);
            r[1] = fen::Ld32(r, r[6] + kNodeDestructor);
            if (r[1] != 0) {
                r[0] = fen::Ld32(r, r[6] + kNodeObject);
                FEN_CALL_ADDRESS(r[1]);
            }
            r[6] = r[7];
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Unloads an overlay: its static objects are destroyed; the bytes stay in memory.
FEN_FUNC(FsOverlayUnload) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(FsOverlayDestroyStatics);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Unloads an overlay by processor and id.
FEN_FUNC(FsOverlayUnloadById) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= 44 + 4; // FsOverlayInfo
    r[3] = r[1];
    r[1] = r[0];
    r[2] = r[3];
    r[0] = r[fen::SP];
    FEN_CALL(FsOverlayInfoGet);
    if (r[0] != 0) {
        r[0] = r[fen::SP];
        FEN_CALL(FsOverlayUnload);
        r[0] = r[0] != 0 ? 1 : 0;
    }
    r[fen::SP] += 48;
    FEN_POP_RETURN(0);
}
