// File devices and paths: a path names its device before a colon (a name and an
// optional unit digit); the rest is parsed into up to four directories and a
// space-padded file name, and rebuilt into a device-relative path for the device.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::s32;
using Tessarin::u32;
using namespace fen::regs;
// FileDevice
constexpr u32 kDevKind = 0, kDevName = 8, kDevInit = 12, kDevPathHook = 16;
// FileHandle
constexpr u32 kHandleKind = 0;
// FileParsedPath
constexpr u32 kParsedKind = 0, kParsedUnit = 4, kParsedDirCount = 8, kParsedDevice = 12, kParsedDirs = 28,
              kParsedName = 92, kParsedExtension = 102, kParsedRest = 108;
constexpr u32 kDirSize = 16;
// A stored name: the base name padded to 10 characters, then up to 5 of extension.
constexpr u32 kBaseLength = 10, kExtensionLength = 5;
constexpr u32 kPathBuffer = 128;

constexpr u32 kSetDeviceBufferPool = 0x02007074, kSetDirBufferPool = 0x02007078, kSetDirFormatPool = 0x0200707C,
              kSetReportFormatPool = 0x02007080;
constexpr u32 kDefaultNamePool = 0x0200708C, kDefaultArgPool = 0x02007098;
constexpr u32 kCompleteFormatPool = 0x0200724C, kCompleteDevicePool = 0x02007250;
constexpr u32 kSeparatorPool = 0x02007338;
constexpr u32 kInitTablePool = 0x02007464;
constexpr u32 kFindTablePool = 0x020074B0, kFindDefaultPool = 0x020074B4;
constexpr u32 kHandleDefaultPool = 0x020074D4, kHandleTablePool = 0x020074D8;
constexpr u32 kByPathTablePool = 0x0200753C, kByPathDefaultPool = 0x02007540;
} // namespace

// Sets the default device and directory from the start path.
FEN_FUNC(FileDefaultPathSet) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    if (r[4] != 0) {
        FEN_CYCLES(3);
        r[1] = ':';
        FEN_CALL(StrScanChar);
        FEN_CYCLES(2);
        r[5] = r[0];
        if (r[5] != 0) {
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, kSetDeviceBufferPool);
            r[1] = r[4];
            r[2] = r[5] - r[4];
            FEN_CALL(StrCopyN);
            FEN_CYCLES(6);
            fen::St8(r, fen::Ld32(r, kSetDeviceBufferPool) + (r[5] - r[4]), 0);
            r[4] = r[5] + 1;
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[4]) != 0) {
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, kSetDirBufferPool);
            r[1] = fen::Ld32(r, kSetDirFormatPool);
            r[2] = r[4];
            FEN_CALL(StrPrintFormat);
        }
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kSetReportFormatPool);
    r[1] = fen::Ld32(r, kSetDeviceBufferPool);
    r[2] = fen::Ld32(r, kSetDirBufferPool);
    FEN_CALL(DebugFormat256);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}

// The start path's device name.
FEN_FUNC(FileDefaultNameGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kDefaultNamePool);
    FEN_RETURN_LR();
}

// The init argument of devices of the default device's kind.
FEN_FUNC(FileDefaultArgGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kDefaultArgPool);
    FEN_RETURN_LR();
}

// Splits "name[digit]:rest" into the name, the unit and the rest.
FEN_FUNC(FilePathSplitDevice) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[1] = ':';
    r[0] = r[5];
    FEN_CALL(StrScanChar);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[8] = r[0] + 1;
        r[4] = r[0] - r[5];
    } else {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(StrLength);
        r[4] = r[0];
        r[8] = r[5] + r[4];
    }
    FEN_CYCLES(6);
    // An empty device part has no unit digit to look at.
    r[0] = static_cast<s32>(r[4]) > 0 ? fen::Ld8(r, r[5] + r[4] - 1) : 0;
    if (r[0] >= '0' && r[0] <= '9') {
        fen::St32(r, r[6], r[0] - '0');
        r[4] -= 1;
    } else {
        fen::St32(r, r[6], 0);
    }
    FEN_CYCLES(3);
    r[0] = r[7];
    r[1] = r[5];
    r[2] = r[4];
    FEN_CALL(StrCopyN);
    FEN_CYCLES(4);
    fen::St8(r, r[7] + r[4], 0);
    r[0] = r[8];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Parses a path (completed with the default device when it names none).
FEN_FUNC(FilePathParse) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 2 * kPathBuffer;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    r[1] = ':';
    FEN_CALL(StrScanChar);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        FEN_CYCLES(5);
        r[0] = r[fen::SP] + kPathBuffer;
        r[1] = fen::Ld32(r, kCompleteFormatPool);
        r[2] = fen::Ld32(r, kCompleteDevicePool);
        r[3] = r[5];
        FEN_CALL(StrPrintFormat);
    } else {
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + kPathBuffer;
        r[1] = r[5];
        FEN_CALL_NTH(StrCopy, 1);
    }
    FEN_CYCLES(2);
    r[0] = r[fen::SP] + kPathBuffer;
    FEN_CALL(FilePathPrepare);
    FEN_CYCLES(4);
    r[0] = r[4] + kParsedDevice;
    r[1] = r[4] + kParsedUnit;
    r[2] = r[fen::SP] + kPathBuffer;
    FEN_CALL(FilePathSplitDevice);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[0] = r[4] + kParsedDevice;
    FEN_CALL(FileDeviceFind);
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kParsedKind, fen::Ld32(r, r[0] + kDevKind));
    r[0] = r[4] + kParsedRest;
    r[1] = r[5];
    FEN_CALL_NTH(StrCopy, 2);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kParsedName, 0);
    r[6] = 0;
    for (;;) {
        // One component: up to the end, a directory separator or the extension dot.
        FEN_CYCLES(3);
        r[1] = r[fen::SP];
        for (;;) {
            FEN_CYCLES(5);
            r[0] = fen::Ld8(r, r[5]);
            if (r[0] == 0 || r[0] == '/' || r[0] == '.') break;
            fen::St8(r, r[1], r[0]);
            r[1] += 1;
            r[5] += 1;
        }
        FEN_CYCLES(4);
        fen::St8(r, r[1], 0);
        r[7] = r[0];
        if (r[7] == 0) {
            FEN_CYCLES(3);
            r[0] = r[4] + kParsedName;
            r[1] = r[fen::SP];
            FEN_CALL(StrConcat);
            fen::St32(r, r[4] + kParsedDirCount, r[6]);
            break;
        }
        if (r[7] == '.') {
            FEN_CYCLES(4);
            r[0] = r[4] + kParsedName;
            r[1] = r[fen::SP];
            r[2] = kBaseLength;
            FEN_CALL(StrCopySpacePad);
        } else {
            FEN_CYCLES(5);
            r[0] = r[4] + kParsedDirs + r[6] * kDirSize;
            r[1] = r[fen::SP];
            FEN_CALL_NTH(StrCopy, 3);
            r[6] += 1;
        }
        r[5] += 1;
    }
    FEN_CYCLES(3);
    r[fen::SP] += 2 * kPathBuffer;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Rebuilds the stored name: the base without its padding, then ".extension" when there is one.
FEN_FUNC(FileNameDecode) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[2] = r[0] + kParsedName;
    for (r[3] = 0; r[3] < kBaseLength; r[3]++) {
        FEN_CYCLES(5);
        r[12] = fen::Ld8(r, r[2] + r[3]);
        if (r[12] == ' ') break;
        fen::St8(r, r[1], r[12]);
        r[1] += 1;
        if (r[12] == 0) FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[2] = r[0] + kParsedExtension;
    if (fen::Ld8(r, r[2]) != 0) {
        FEN_CYCLES(3);
        fen::St8(r, r[1], '.');
        r[1] += 1;
        for (r[3] = 0; r[3] < kExtensionLength; r[3]++) {
            FEN_CYCLES(5);
            r[12] = fen::Ld8(r, r[2] + r[3]);
            if (r[12] == ' ') break;
            fen::St8(r, r[1], r[12]);
            r[1] += 1;
            if (r[12] == 0) FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(3);
    fen::St8(r, r[1], 0);
    FEN_POP_RETURN(kR4);
}

// The directories of a parsed path joined by the separator.
FEN_FUNC(FilePathJoinDirs) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    if (static_cast<s32>(fen::Ld32(r, r[5] + kParsedDirCount)) <= 0) {
        FEN_CYCLES(3);
        fen::St8(r, r[4], 0);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = r[5] + kParsedDirs;
    FEN_CALL(StrCopy);
    r[6] = 1;
    for (;;) {
        FEN_CYCLES(4);
        if (static_cast<s32>(r[6]) >= static_cast<s32>(fen::Ld32(r, r[5] + kParsedDirCount))) break;
        r[0] = r[4];
        r[1] = fen::Ld32(r, kSeparatorPool);
        FEN_CALL_NTH(StrConcat, 1);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[5] + kParsedDirs + r[6] * kDirSize;
        FEN_CALL_NTH(StrConcat, 2);
        r[6] += 1;
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The device-relative path of a parsed path: dir/dir/name.ext.
FEN_FUNC(FilePathBuild) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    FEN_CALL(FilePathJoinDirs);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(StrLength);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) > 0) {
        FEN_CYCLES(4);
        fen::St8(r, r[4] + r[0], '/');
        fen::St8(r, r[4] + r[0] + 1, 0);
        r[0] += 1;
    }
    r[1] = r[4] + r[0];
    r[0] = r[5];
    FEN_CALL(FileNameDecode);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}

// Starts every device; only devices of the default device's kind get the start argument.
FEN_FUNC(FileDevicesInit) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    FEN_CALL(FileDefaultNameGet);
    FEN_CYCLES(2);
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(FileDeviceFindByPath);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[5] = fen::Ld32(r, kInitTablePool);
    for (;;) {
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, r[5]);
        if (r[4] == 0) break;
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[4] + kDevKind) == fen::Ld32(r, r[6] + kDevKind)) {
            FEN_CALL(FileDefaultArgGet);
        } else {
            r[0] = 0;
        }
        FEN_CYCLES(3);
        r[1] = fen::Ld32(r, r[4] + kDevInit);
        FEN_CALL_ADDRESS(r[1]);
        r[5] += 4;
    }
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The device of that name, or the default device.
FEN_FUNC(FileDeviceFind) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = fen::Ld32(r, kFindTablePool);
    for (;;) {
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, r[5]);
        if (r[4] == 0) break;
        r[0] = fen::Ld32(r, r[4] + kDevName);
        r[1] = r[6];
        FEN_CALL(StrCompare);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[4];
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[5] += 4;
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kFindDefaultPool));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The device a handle is bound to; no handle means the default device.
FEN_FUNC(FileHandleDevice) {
    FEN_CYCLES(5);
    if (r[0] == 0) {
        r[0] = fen::Ld32(r, fen::Ld32(r, kHandleDefaultPool));
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, kHandleTablePool);
    r[0] = fen::Ld32(r, r[1] + fen::Lsl(fen::Ld32(r, r[0] + kHandleKind), 2));
    FEN_RETURN_LR();
}

// The device named by a path's device part, or the default device.
FEN_FUNC(FileDeviceFindByPath) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kPathBuffer;
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(FilePathSplitDevice);
    FEN_CYCLES(2);
    r[5] = fen::Ld32(r, kByPathTablePool);
    for (;;) {
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, r[5]);
        if (r[4] == 0) break;
        r[0] = fen::Ld32(r, r[4] + kDevName);
        r[1] = r[fen::SP];
        FEN_CALL(StrCompare);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[4];
            r[fen::SP] += kPathBuffer;
            FEN_POP_RETURN(kR4 | kR5);
        }
        r[5] += 4;
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kByPathDefaultPool));
    r[fen::SP] += kPathBuffer;
    FEN_POP_RETURN(kR4 | kR5);
}

// Lets the path's device rewrite a completed path before it is parsed.
FEN_FUNC(FilePathPrepare) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[1] = r[4];
    r[0] = r[fen::SP];
    FEN_CALL(FileDeviceFindByPath);
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, r[0] + kDevPathHook);
    if (r[1] != 0) {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL_ADDRESS(r[1]);
    }
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}
