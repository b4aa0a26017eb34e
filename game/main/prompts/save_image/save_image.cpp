// The save image: built in a heap buffer from every module's records (a
// header, the raw game-variable area and ten bit-stream sections with their
// check words) and written as two checksummed copies 200 pages apart; read
// back copy 0 first, checked layer by layer and handed to the section readers.
#include "game/main/prompts/layout.h"

using namespace prompts;

namespace {
constexpr u32 kWriteSizePool = 0x02049218, kWriteFormatPool = 0x0204921C, kWriteVersionPool = 0x02049220,
              kWriteSec1Pool = 0x02049224, kWriteSec2Pool = 0x02049228, kWriteSec3Pool = 0x0204922C,
              kWriteSec4Pool = 0x02049230, kWriteSec7Pool = 0x02049234, kWriteSec8Pool = 0x02049238,
              kWriteTimeFormatPool = 0x0204923C, kWriteHeaderCodePool = 0x02049240,
              kWriteTotalFormatPool = 0x02049244;
constexpr u32 kCopyIndexGetPool = 0x0204935C, kCopyIndexSetPool = 0x0204936C;
constexpr u32 kReadSizePool = 0x020495FC, kReadFormatPool = 0x02049600, kReadProbePool = 0x02049604,
              kReadVersionPool = 0x02049608, kReadModeFormatPool = 0x0204960C, kReadSec1Pool = 0x02049610,
              kReadSec2Pool = 0x02049614, kReadSec3Pool = 0x02049618, kReadSec4Pool = 0x0204961C,
              kReadSec7Pool = 0x02049620, kReadSec8Pool = 0x02049624;

// Section offsets in the area after the header and the check words.
constexpr u32 kSec1 = 0, kSec2 = 32619, kSec3 = 34119, kSec4 = 34622, kSec5 = 38122, kSec6 = 38138, kSec7 = 39002,
              kSec8 = 44506, kSec9 = 45073, kSec10 = 45084;
constexpr u32 kSec5Size = 16, kSec6Size = 832, kSec9Size = 11, kSec10Size = 476;
// Check words in section order; the word at +1100 belongs to no section.
constexpr u32 kCheck1 = 1080, kCheck2 = 1084, kCheck3 = 1088, kCheck4 = 1092, kCheck5 = 1096, kCheck6 = 1104,
              kCheck7 = 1108, kCheck8 = 1112, kCheck9 = 1116, kCheck10 = 1120;
constexpr u32 kNoCopy = 0xFFFFFFFF;
} // namespace

// One section writer: (area + offset, size), its result into its check word.
// Registers: r4 image, r5 area.
#define SAVE_SECTION_WRITE(writer, offset, size, check) \
    do {                                                \
        FEN_CYCLES(4);                                  \
        r[0] = r[5] + (offset), r[1] = (size);          \
        FEN_CALL(writer);                               \
        fen::St32(r, r[4] + (check), r[0]);             \
    } while (0)
// One section reader: status 3 when its result differs from the check word.
#define SAVE_SECTION_READ(reader, offset, size, check)                   \
    do {                                                                 \
        FEN_CYCLES(5);                                                   \
        r[0] = r[5] + (offset), r[1] = (size);                           \
        FEN_CALL(reader);                                                \
        if (r[0] != fen::Ld32(r, r[4] + (check))) r[6] = kStatusSection; \
    } while (0)

// Builds the save image and writes both copies; kind 3 keeps the save mode.
// Returns the header write's result, else copy 0's, else copy 1's.
FEN_FUNC(SaveDataWrite) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8;
    r[7] = r[0];
    r[0] = fen::Ld32(r, kWriteSizePool), r[1] = kHeapSave;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[5] = r[4] + kImageArea;
    FEN_CALL_NTH(GlobalWord4Get, 1);
    FEN_CYCLES(3);
    r[2] = r[0], r[1] = r[7], r[0] = fen::Ld32(r, kWriteFormatPool);
    FEN_CALL_NTH(DebugFormat256, 1);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(StoreByteArg);
    FEN_CALL_NTH(FrameTimeGet, 1);
    FEN_CYCLES(1);
    r[8] = r[0]; // start time, for the debug lines
    FEN_CALL(ForwardLit48760);
    FEN_CYCLES(2);
    if (r[7] == kSaveKindKeep) {
        FEN_CALL_NTH(GlobalWord4Get, 2);
        r[7] = r[0];
    } else {
        r[0] = r[7];
        FEN_CALL(SaveModeSet);
    }
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kImageMode, r[7]);
    FEN_CALL(GameIdGet);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kImageGameId, r[0]);
    FEN_CALL(Rand16StateGet);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kImageRandom, r[0]);
    if (r[7] != 0) {
        FEN_CALL(TextGlobalByte1);
        FEN_CYCLES(1);
    } else {
        r[0] = 0xFFFFFFFF;
    }
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kImagePrinterByte, r[0]);
    fen::St32(r, r[4] + kImageVersion, fen::Ld32(r, kWriteVersionPool));
    r[0] = r[4] + kImageSignature;
    FEN_CALL(SaveSignatureCopy);
    FEN_CYCLES(2);
    r[0] = r[4] + kImageGameVars;
    FEN_CALL(SaveSecGameVarsWrite);
    SAVE_SECTION_WRITE(RosterMembersSave, kSec1, fen::Ld32(r, kWriteSec1Pool), kCheck1);
    SAVE_SECTION_WRITE(RosterTeamsSave, kSec2, fen::Ld32(r, kWriteSec2Pool), kCheck2);
    SAVE_SECTION_WRITE(SaveSecIdFlagsWrite, kSec3, fen::Ld32(r, kWriteSec3Pool), kCheck3);
    SAVE_SECTION_WRITE(GameStateSave, kSec4, fen::Ld32(r, kWriteSec4Pool), kCheck4);
    SAVE_SECTION_WRITE(SaveSecMiscWrite, kSec5, kSec5Size, kCheck5);
    SAVE_SECTION_WRITE(SaveSecProgressWrite, kSec6, kSec6Size, kCheck6);
    SAVE_SECTION_WRITE(StateTableSave, kSec7, fen::Ld32(r, kWriteSec7Pool), kCheck7);
    SAVE_SECTION_WRITE(Entry32BlockSave, kSec8, fen::Ld32(r, kWriteSec8Pool), kCheck8);
    SAVE_SECTION_WRITE(RollListWrite, kSec9, kSec9Size, kCheck9);
    SAVE_SECTION_WRITE(SaveSecLinkWrite, kSec10, kSec10Size, kCheck10);

    // Time taken, for a debug line only: the double goes in r2:r3.
    FEN_CALL_NTH(FrameTimeGet, 2);
    FEN_CYCLES(2);
    r[1] = r[8];
    FEN_CALL_NTH(FloatSubtract, 1);
    FEN_CALL_NTH(FloatToDouble, 1);
    FEN_CYCLES(3);
    r[2] = r[0], r[3] = r[1], r[0] = fen::Ld32(r, kWriteTimeFormatPool);
    FEN_CALL_NTH(DebugFormat256, 2);

    FEN_CYCLES(3);
    r[9] = 0;             // header result
    r[10] = 0, r[11] = 0; // copy 0 and copy 1 results
    if (r[7] != kSaveKindNoHeader) {
        r[0] = fen::Ld32(r, kWriteHeaderCodePool);
        FEN_CALL(SaveHeaderWrite);
        r[9] = r[0];
    }
    FEN_CYCLES(2);
    if (r[9] == 0) {
        FEN_CALL(SaveCopyIndexGet);
        FEN_CYCLES(3);
        if (r[0] == 1) {
            // Copy 1 holds the newest good data: overwrite copy 0 first.
            fen::St32(r, r[fen::SP], 0);
            r[0] = r[fen::SP], r[1] = r[4], r[2] = fen::Ld32(r, kWriteSizePool);
            FEN_CALL_NTH(BackupWriteChecked, 1);
            FEN_CYCLES(2);
            r[10] = r[0];
            if (r[10] == 0) {
                r[0] = 0;
                FEN_CALL_NTH(SaveCopyIndexSet, 1);
            }
            FEN_CYCLES(3);
            fen::St32(r, r[fen::SP], kCopy1Page);
            r[0] = r[fen::SP], r[1] = r[4], r[2] = fen::Ld32(r, kWriteSizePool);
            FEN_CALL_NTH(BackupWriteChecked, 2);
            r[11] = r[0];
        } else {
            fen::St32(r, r[fen::SP], kCopy1Page);
            r[0] = r[fen::SP], r[1] = r[4], r[2] = fen::Ld32(r, kWriteSizePool);
            FEN_CALL_NTH(BackupWriteChecked, 3);
            FEN_CYCLES(2);
            r[11] = r[0];
            if (r[11] == 0) {
                r[0] = 1;
                FEN_CALL_NTH(SaveCopyIndexSet, 2);
            }
            FEN_CYCLES(3);
            fen::St32(r, r[fen::SP], 0);
            r[0] = r[fen::SP], r[1] = r[4], r[2] = fen::Ld32(r, kWriteSizePool);
            FEN_CALL_NTH(BackupWriteChecked, 4);
            r[10] = r[0];
        }
    }

    FEN_CALL_NTH(FrameTimeGet, 3);
    FEN_CYCLES(2);
    r[1] = r[8];
    FEN_CALL_NTH(FloatSubtract, 2);
    FEN_CALL_NTH(FloatToDouble, 2);
    FEN_CYCLES(3);
    r[2] = r[0], r[3] = r[1], r[0] = fen::Ld32(r, kWriteTotalFormatPool);
    FEN_CALL_NTH(DebugFormat256, 3);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(4);
    r[0] = r[9] != 0 ? r[9] : (r[10] != 0 ? r[10] : r[11]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}

// Writes a checked block into the third area (page 400); nothing calls it.
FEN_FUNC(SaveArea400Write) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[2] = r[1], r[1] = r[0];
    fen::St32(r, r[fen::SP], kArea400Page);
    r[0] = r[fen::SP];
    FEN_CALL(BackupWriteChecked);
    FEN_POP_RETURN(kR3);
}

// Which copy was read or written first last: 0, 1, or -1 for none.
FEN_FUNC(SaveCopyIndexGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kCopyIndexGetPool) + kProbeCopyIndex);
    FEN_RETURN_LR();
}

// Sets the copy index.
FEN_FUNC(SaveCopyIndexSet) {
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kCopyIndexSetPool) + kProbeCopyIndex, r[0]);
    FEN_RETURN_LR();
}

// Reads copy 0 (else copy 1), checks it and restores every module from it.
// 0 restored; 1 no copy readable; 2 checksum; 3 a section; 4 version or game
// variable 0; 5 signature.
FEN_FUNC(SaveDataRead) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8;
    r[0] = fen::Ld32(r, kReadSizePool), r[1] = kHeapSave;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(2);
    r[4] = r[0];
    r[5] = r[4] + kImageArea;
    FEN_CALL(GlobalWord4Get);
    FEN_CYCLES(2);
    r[1] = r[0], r[0] = fen::Ld32(r, kReadFormatPool);
    FEN_CALL_NTH(DebugFormat256, 1);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(StoreByteArg);
    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP], 0);
    r[0] = r[fen::SP], r[1] = r[4], r[2] = fen::Ld32(r, kReadSizePool);
    FEN_CALL_NTH(BackupReadChecked, 1);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[7] = fen::Ld32(r, kReadProbePool);
    if (r[6] == 0) {
        fen::St32(r, r[7] + kProbeCopyIndex, 0);
    } else {
        fen::St32(r, r[fen::SP], kCopy1Page);
        r[0] = r[fen::SP], r[1] = r[4], r[2] = fen::Ld32(r, kReadSizePool);
        FEN_CALL_NTH(BackupReadChecked, 2);
        FEN_CYCLES(3);
        r[6] = r[0];
        fen::St32(r, r[7] + kProbeCopyIndex, r[6] == 0 ? 1 : kNoCopy);
    }
    FEN_CYCLES(2);
    if (r[6] == kCheckedOk || r[6] == kCheckedBadSum) {
        r[0] = r[4] + kImageSignature;
        FEN_CALL(SaveSignatureMatch);
        FEN_CYCLES(4);
        if (r[0] == 0)
            r[6] = kStatusSignature;
        else if (fen::Ld32(r, r[4] + kImageVersion) != fen::Ld32(r, kReadVersionPool))
            r[6] = kStatusVersion;
    }
    FEN_CYCLES(2);
    if (r[6] == 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kReadModeFormatPool), r[1] = fen::Ld32(r, r[4] + kImageMode);
        FEN_CALL_NTH(DebugFormat256, 2);
        r[0] = fen::Ld32(r, r[4] + kImageMode);
        FEN_CALL(SaveModeSet);
        r[0] = fen::Ld32(r, r[4] + kImageGameId);
        FEN_CALL(GameIdSet);
        r[0] = fen::Ld16(r, r[4] + kImageRandom);
        FEN_CALL(Rand16StateSet);
        FEN_CYCLES(4);
        // The printer byte is only looked up: nothing is restored from it.
        if (fen::Ld32(r, r[4] + kImageMode) != 0 && fen::Ld32(r, r[4] + kImageGameId) != kNoGameId) {
            r[0] = static_cast<u32>(fen::LdS8(r, r[4] + kImagePrinterByte));
            FEN_CALL(TextTableByte9);
            FEN_CALL(TextNoOpA);
        }
        FEN_CYCLES(2);
        r[0] = r[4] + kImageGameVars;
        FEN_CALL(SaveSecGameVarsRead);
        FEN_CYCLES(2);
        if (r[0] == 0) r[6] = kStatusVersion;
    }
    FEN_CYCLES(2);
    if (r[6] == 0) {
        // Every reader runs; a mismatch anywhere leaves status 3.
        SAVE_SECTION_READ(RosterMembersLoad, kSec1, fen::Ld32(r, kReadSec1Pool), kCheck1);
        SAVE_SECTION_READ(RosterTeamsLoad, kSec2, fen::Ld32(r, kReadSec2Pool), kCheck2);
        SAVE_SECTION_READ(SaveSecIdFlagsRead, kSec3, fen::Ld32(r, kReadSec3Pool), kCheck3);
        SAVE_SECTION_READ(GameStateLoad, kSec4, fen::Ld32(r, kReadSec4Pool), kCheck4);
        SAVE_SECTION_READ(SaveSecMiscRead, kSec5, kSec5Size, kCheck5);
        SAVE_SECTION_READ(SaveSecProgressRead, kSec6, kSec6Size, kCheck6);
        SAVE_SECTION_READ(StateTableLoad, kSec7, fen::Ld32(r, kReadSec7Pool), kCheck7);
        SAVE_SECTION_READ(Entry32BlockLoad, kSec8, fen::Ld32(r, kReadSec8Pool), kCheck8);
        SAVE_SECTION_READ(RollListRead, kSec9, kSec9Size, kCheck9);
        SAVE_SECTION_READ(SaveSecLinkRead, kSec10, kSec10Size, kCheck10);
    }
    FEN_CYCLES(2);
    if (r[6] != 0)
        FEN_CALL(SaveHeaderReset);
    else
        FEN_CALL(SaveHeaderRead);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    r[0] = r[6];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}

// Reads a checked block from the third area (page 400); nothing calls it.
FEN_FUNC(SaveArea400Read) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[2] = r[1], r[1] = r[0];
    fen::St32(r, r[fen::SP], kArea400Page);
    r[0] = r[fen::SP];
    FEN_CALL(BackupReadChecked);
    FEN_POP_RETURN(kR3);
}
#undef SAVE_SECTION_WRITE
#undef SAVE_SECTION_READ
