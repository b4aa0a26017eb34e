// The second script-object module: the six script and placement buffers,
// the script set state and its two set names, and the readers that build a
// file's path and read a placement file or a script image (code block, the
// variant block of the current variant and the common block) into a buffer.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
// Pool words.
constexpr u32 kInitVariantPool = 0x022E4AF8, kInitBuffersPool = 0x022E4AFC, kFreeBuffersPool = 0x022E4B84,
              kResetStatePool = 0x022E4BC8, kResetNameAPool = 0x022E4BCC, kResetNameBPool = 0x022E4BD0;
constexpr u32 kAltFormatPool = 0x022E48A4, kAltVariantPool = 0x022E48A8, kReadFormatPool = 0x022E5EF4,
              kReadVariantPool = 0x022E5EF8;
constexpr u32 kLayoutClass2FormatPool = 0x022E4CB8, kLayoutClass2PairPool = 0x022E4CBC,
              kLayoutClass3FormatPool = 0x022E4CC0, kLayoutClass3PairPool = 0x022E4CC4,
              kLayoutAreaFormatPool = 0x022E4CC8, kLayoutAreaPairPool = 0x022E4CCC, kLayoutDiagPool = 0x022E4CD0;
constexpr u32 kCodeClass3FormatPool = 0x022E512C, kCodeSharedPairPool = 0x022E5130, kCodeNamedFormatPool = 0x022E5134,
              kCodeNumberFormatPool = 0x022E5138, kCodeClass6FormatPool = 0x022E513C,
              kCodeClass2PairPool = 0x022E5140, kCodeAreaPairPool = 0x022E5144;

constexpr u32 kBufferHeap = 6, kImageHeap = 1;
// The buffers in the order they are allocated and freed: {offset of the pair, size}.
constexpr u32 kBufferOrder[6][2] = {{0x28, 4096}, {0x20, 4096}, {0x00, 4096},
                                    {0x08, 8192}, {0x10, 8192}, {0x18, 32768}};
constexpr u32 kPairData = 0, kPairSize = 4;

// ScriptSetState.
constexpr u32 kSetClass2Loaded = 0x00, kSetClass2Id = 0x02, kSetClass3Id = 0x04, kSetAreaId = 0x06,
              kSetAreaPlacementId = 0x08, kSetAreaCodeId = 0x0A, kSetSharedClass = 0x0C;

// Script file header: six u16 words.
constexpr u32 kHdrHasCommon = 0, kHdrVariantHead = 2, kHdrCodeLength = 4, kHdrCommonLength = 6,
              kHdrVariantLengths = 8, kHdrSize = 12, kHdrUnits = 6;

// The image reader's frame: the file object, then the header.
constexpr u32 kFileObjectSize = 0x48;
constexpr u32 kReadFrame = kFileObjectSize + kHdrSize;
constexpr u32 kFrameHdr = kFileObjectSize;

// The path readers' frame: a 9-byte name, then the 131-byte path (ScriptCodeLoad's at +4 and +13).
constexpr u32 kLayoutName = 0x00, kLayoutPath = 0x09, kLayoutFrame = 0x90;
constexpr u32 kCodeName = 0x04, kCodePath = 0x0D, kCodeFrame = 0x90;

constexpr u32 kClass2 = 2, kClass3 = 3, kClass4 = 4, kClass5 = 5, kClass6 = 6;

// Reads a script image into pair r0 from path r1 (ScriptImageRead and its
// twin): the variant byte at `variantOffset` from the global of `variantPool`;
// the result 1, or the image size for the twin.
template <bool ReturnSize>
fen::Flow ImageRead(fen::Frame& f, u32* r, u32 formatPool, u32 variantPool, u32 variantOffset) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kReadFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[2] = r[1];
    r[0] = 2;
    r[1] = fen::Ld32(r, formatPool);
    FEN_CALL(DebugPrintStub);
    FEN_CALL(FileAccessBegin);
    r[0] = r[fen::SP];
    FEN_CALL(FileInitVeneer);
    r[0] = r[fen::SP];
    r[1] = r[5];
    FEN_CALL(FileOpenRetry);
    r[0] = r[fen::SP];
    r[1] = r[fen::SP] + kFrameHdr;
    r[2] = kHdrSize;
    FEN_CALL_NTH(FileReadExact, 1);
    FEN_CYCLES(12);
    const u32 hdr = r[fen::SP] + kFrameHdr;
    r[6] = fen::LdS8(r, fen::Ld32(r, variantPool) + variantOffset);                                       // n
    r[7] = fen::Ld16(r, hdr + kHdrVariantLengths + fen::Lsl(r[6], 1));                                    // L(n)
    r[8] = fen::Lsl(r[7] + fen::Ld16(r, hdr + kHdrCodeLength) + fen::Ld16(r, hdr + kHdrCommonLength), 1); // size
    if (fen::Ld32(r, r[4] + kPairData) == 0) {
        fen::St32(r, r[4] + kPairSize, r[8]);
        r[0] = r[8];
        r[1] = kImageHeap;
        FEN_CALL(MemAlloc);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kPairData, r[0]);
    }
    FEN_CYCLES(5);
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, r[4] + kPairData);
    r[2] = fen::Lsl(fen::Ld16(r, hdr + kHdrCodeLength), 1);
    FEN_CALL_NTH(FileReadExact, 2);
    FEN_CYCLES(4);
    if (fen::Ld16(r, hdr + kHdrHasCommon) != 0) {
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, r[4] + kPairData) +
               fen::Lsl(fen::Ld16(r, hdr + kHdrCodeLength) + fen::Ld16(r, hdr + kHdrVariantHead), 1);
        r[2] = fen::Lsl(fen::Ld16(r, hdr + kHdrCommonLength), 1);
        FEN_CALL_NTH(FileReadExact, 3);
    }
    FEN_CYCLES(4);
    if (fen::Ld16(r, hdr + kHdrVariantHead) != 0) {
        r[1] = kHdrUnits + fen::Ld16(r, hdr + kHdrCodeLength) + fen::Ld16(r, hdr + kHdrCommonLength);
        for (r[2] = 0; static_cast<s32>(r[2]) < static_cast<s32>(r[6]); r[2]++) {
            FEN_CYCLES(4);
            r[1] += fen::Ld16(r, hdr + kHdrVariantLengths + fen::Lsl(r[2], 1));
        }
        FEN_CYCLES(4);
        r[0] = r[fen::SP];
        r[1] = fen::Lsl(r[1], 1);
        r[2] = 0;
        FEN_CALL(FileSeekChecked);
        FEN_CYCLES(5);
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, r[4] + kPairData) + fen::Lsl(fen::Ld16(r, hdr + kHdrCodeLength), 1);
        r[2] = fen::Lsl(fen::Ld16(r, hdr + kHdrVariantHead), 1);
        FEN_CALL_NTH(FileReadExact, 4);
        FEN_CYCLES(6);
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, r[4] + kPairData) +
               fen::Lsl(fen::Ld16(r, hdr + kHdrCodeLength) + fen::Ld16(r, hdr + kHdrVariantHead) +
                            fen::Ld16(r, hdr + kHdrCommonLength),
                        1);
        r[2] = fen::Lsl(r[7] - fen::Ld16(r, hdr + kHdrVariantHead), 1);
        FEN_CALL_NTH(FileReadExact, 5);
    }
    FEN_CYCLES(3);
    r[0] = r[fen::SP];
    FEN_CALL(FileCloseChecked);
    FEN_CALL(FileAccessEnd);
    FEN_CYCLES(3);
    r[0] = ReturnSize ? r[8] : 1;
    r[fen::SP] += kReadFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
} // namespace

// The first module's twin of the image reader: returns the image size.
FEN_FUNC(ScriptImageReadAlt) { return ImageRead<true>(f, r, kAltFormatPool, kAltVariantPool, 0); }

// Allocates the six buffers and resets the set state at mode start.
FEN_FUNC(ScriptObjModule2Init) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(TextGlobalByte0);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, kInitVariantPool) + 1, r[0]);
    r[4] = fen::Ld32(r, kInitBuffersPool);
    for (const auto& [offset, size] : kBufferOrder) {
        FEN_CYCLES(5);
        fen::St32(r, r[4] + offset + kPairSize, size);
        r[0] = size;
        r[1] = kBufferHeap;
        FEN_CALL(MemAlloc); // one call site per buffer in the ARM code; the return addresses match the first
        fen::St32(r, r[4] + offset + kPairData, r[0]);
    }
    FEN_CALL(ScriptSetStateReset);
    FEN_POP_RETURN(kR4);
}

// Frees the six buffers at teardown; their sizes and the set state stay.
FEN_FUNC(ScriptObjModule2Free) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kFreeBuffersPool);
    for (const auto& [offset, size] : kBufferOrder) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + offset + kPairData);
        FEN_CALL(MemFree);
        fen::St32(r, r[4] + offset + kPairData, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Forgets the loaded area and sets.
FEN_FUNC(ScriptSetStateReset) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kResetStatePool);
    for (u32 field : {kSetAreaId, kSetAreaCodeId, kSetAreaPlacementId, kSetClass2Id, kSetClass3Id})
        fen::St16(r, r[4] + field, 0xFFFF);
    fen::St8(r, r[4] + kSetClass2Loaded, 0);
    fen::St16(r, r[4] + kSetSharedClass, 0xFFFF);
    r[0] = fen::Ld32(r, kResetNameAPool);
    FEN_CALL_NTH(ScriptNameClear, 1);
    r[0] = fen::Ld32(r, kResetNameBPool);
    FEN_CALL_NTH(ScriptNameClear, 2);
    FEN_POP_RETURN(kR4);
}

// Reads the placement file of an area (class 1), or of a named set (classes 2 and 3).
FEN_FUNC(ScriptLayoutLoad) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kLayoutFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (r[4] == kClass2 || r[4] == kClass3) {
        r[0] = r[6];
        r[1] = r[fen::SP] + kLayoutName;
        FEN_CALL(ScriptNameCopyLower);
        r[0] = r[5];
        FEN_CALL_NTH(OvlRecord12At, 1);
        FEN_CYCLES(5);
        r[2] = r[0];
        r[0] = r[fen::SP] + kLayoutPath;
        r[1] = fen::Ld32(r, r[4] == kClass2 ? kLayoutClass2FormatPool : kLayoutClass3FormatPool);
        r[3] = r[fen::SP] + kLayoutName;
        FEN_CALL_NTH(StrPrintFormat, 1);
        r[7] = fen::Ld32(r, r[4] == kClass2 ? kLayoutClass2PairPool : kLayoutClass3PairPool);
    } else {
        r[0] = r[5];
        FEN_CALL_NTH(OvlRecord12At, 2);
        FEN_CYCLES(4);
        r[2] = r[0];
        r[0] = r[fen::SP] + kLayoutPath;
        r[1] = fen::Ld32(r, kLayoutAreaFormatPool);
        FEN_CALL_NTH(StrPrintFormat, 2);
        r[0] = r[fen::SP] + kLayoutPath;
        FEN_CALL(FileGetSize);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[0]) <= 0) {
            r[0] = 0;
            r[fen::SP] += kLayoutFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        r[7] = fen::Ld32(r, kLayoutAreaPairPool);
    }
    FEN_CYCLES(5);
    r[0] = 2;
    r[1] = fen::Ld32(r, kLayoutDiagPool);
    r[2] = r[4];
    r[3] = r[fen::SP] + kLayoutPath;
    FEN_CALL(DebugPrintStub);
    r[0] = fen::Ld32(r, r[7] + kPairData);
    r[1] = fen::Ld32(r, r[7] + kPairSize);
    FEN_CALL(MemZero8);
    r[0] = r[7];
    r[1] = r[fen::SP] + kLayoutPath;
    FEN_CALL(FileReadToRange);
    FEN_CYCLES(2);
    r[0] = 1;
    r[fen::SP] += kLayoutFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Reads the script image of a class into its buffer: the area's, a set's, or a single shared script.
FEN_FUNC(ScriptCodeLoad) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kCodeFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    const bool named = r[4] == kClass2 || r[4] == kClass3 || r[4] == kClass5 || r[4] == kClass6;
    const bool tabled = r[4] != kClass6;
    if (named) {
        r[0] = r[7];
        r[1] = r[fen::SP] + kCodeName;
        FEN_CALL(ScriptNameCopyLower);
    }
    if (tabled) {
        r[0] = r[5];
        FEN_CALL(OvlRecord12At);
        r[8] = r[0];
    }
    FEN_CYCLES(8);
    r[0] = r[fen::SP] + kCodePath;
    switch (r[4]) {
    case kClass3:
        r[1] = fen::Ld32(r, kCodeClass3FormatPool);
        r[2] = r[8];
        r[3] = r[fen::SP] + kCodeName;
        break;
    case kClass5:
    case kClass2:
        r[1] = fen::Ld32(r, kCodeNamedFormatPool);
        r[2] = r[8];
        r[3] = r[fen::SP] + kCodeName;
        fen::OutArg(r, 0, r[4] == kClass5 ? r[6] : 0);
        break;
    case kClass4:
        r[1] = fen::Ld32(r, kCodeNumberFormatPool);
        r[2] = r[8];
        r[3] = r[6];
        break;
    case kClass6:
        r[1] = fen::Ld32(r, kCodeClass6FormatPool);
        r[2] = r[fen::SP] + kCodeName;
        break;
    default:
        r[1] = fen::Ld32(r, kCodeNumberFormatPool);
        r[2] = r[8];
        r[3] = 0;
        break;
    }
    FEN_CALL(StrPrintFormat);
    FEN_CYCLES(4);
    if (r[4] == kClass2) {
        r[0] = fen::Ld32(r, kCodeClass2PairPool);
    } else if (r[4] >= kClass3 && r[4] <= kClass6) {
        r[0] = fen::Ld32(r, kCodeSharedPairPool);
    } else {
        r[0] = r[fen::SP] + kCodePath;
        FEN_CALL(FileGetSize);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[0]) <= 0) {
            r[0] = 0;
            r[fen::SP] += kCodeFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
        r[0] = fen::Ld32(r, kCodeAreaPairPool);
    }
    r[1] = r[fen::SP] + kCodePath;
    FEN_CALL(ScriptImageRead);
    r[fen::SP] += kCodeFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Reads a script image into pair r0 from path r1 with the second module's variant.
FEN_FUNC(ScriptImageRead) { return ImageRead<false>(f, r, kReadFormatPool, kReadVariantPool, 1); }
