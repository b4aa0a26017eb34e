// Debug output (formatted and dropped), the fatal stop for failed internal
// checks, the debug layer's initialiser and the empty and constant stubs.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
using namespace fen::regs;
constexpr u32 kDebugFlagPool = 0x0200C108;
constexpr u32 kPrefixFormatDefaultTextPool = 0x0200C15C;
constexpr u32 kPrefixFormatWithLocationPool = 0x0200C160, kPrefixFormatPlainPool = 0x0200C164;
constexpr u32 kPrefixDefaultTextPool = 0x0200C1C4;
constexpr u32 kFatalPrefixPool = 0x0200C2CC, kFatalSuffixPool = 0x0200C2D0;
constexpr u32 kFatalNullFormatTextPool = 0x0200C2D4, kFatalLineFormatPool = 0x0200C2D8;
// Every diagnostic text is built in a 256-byte buffer on the stack.
constexpr u32 kTextBuffer = 0x100;
} // namespace

// Initialises the debug layer: its hooks are empty, only the flag remains.
FEN_FUNC(DebugInit) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    // The first six calls reach empty routines of the debug layer; they change nothing.
    FEN_CYCLES(18);
    FEN_CALL(EmptyRoutine_at_0200C230);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kDebugFlagPool);
    r[1] = 1;
    fen::St32(r, r[0], r[1]);
    FEN_CALL(EmptyRoutine);
    FEN_CYCLES(4);
    FEN_POP_RETURN(0);
}

// An empty hook of the debug layer (also at the byte-identical copies below).
FEN_FUNC(EmptyRoutine) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(EmptyRoutine, 0x0200C118, kMainProgram, 0);
FEN_ALSO_AT(EmptyRoutine, 0x0200C11C, kMainProgram, 0);
FEN_ALSO_AT(EmptyRoutine, 0x0200C168, kMainProgram, 0);
FEN_ALSO_AT(EmptyRoutine, 0x0200C230, kMainProgram, 0);
FEN_ALSO_AT(EmptyRoutine, 0x0200C23C, kMainProgram, 0);
FEN_ALSO_AT(EmptyRoutine, 0x0200C24C, kMainProgram, 0);
FEN_ALSO_AT(EmptyRoutine, 0x0200C250, kMainProgram, 0);
FEN_ALSO_AT(EmptyRoutine, 0x0200C254, kMainProgram, 0);
FEN_ALSO_AT(EmptyRoutine, 0x0200C258, kMainProgram, 0);

// A disabled check that always answers 0.
FEN_FUNC(ReturnZero) {
    FEN_CYCLES(4);
    r[0] = 0;
    FEN_RETURN_LR();
}

// Writes "text" or "text + location" into a caller's buffer.
FEN_FUNC(DiagnosticPrefixFormat) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    if (r[2] == 0) r[2] = fen::Ld32(r, kPrefixFormatDefaultTextPool);
    if (r[1] != 0) {
        FEN_CYCLES(10);
        r[12] = fen::Ld32(r, r[1] + 4);
        r[3] = fen::Ld32(r, r[1]);
        r[1] = fen::Ld32(r, kPrefixFormatWithLocationPool);
        fen::OutArg(r, 0, r[12]);
        FEN_CALL_NTH(StrPrintFormat, 1);
    } else {
        FEN_CYCLES(5);
        r[1] = fen::Ld32(r, kPrefixFormatPlainPool);
        FEN_CALL_NTH(StrPrintFormat, 2);
    }
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Builds the prefix line of a diagnostic in a stack buffer and drops it.
FEN_FUNC(DiagnosticPrefix) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kTextBuffer;
    r[4] = r[0];
    if (r[4] == 0) r[4] = fen::Ld32(r, kPrefixDefaultTextPool);
    if (r[1] != 0) {
        FEN_CYCLES(4);
        r[2] = r[4];
        r[0] = r[fen::SP];
        FEN_CALL(DiagnosticPrefixFormat);
    } else {
        FEN_CYCLES(4);
        r[1] = r[4];
        r[0] = r[fen::SP];
        FEN_CALL(StrCopy);
    }
    FEN_CYCLES(3);
    r[fen::SP] += kTextBuffer;
    FEN_POP_RETURN(kR4);
}

// The game's debug print: formats into a stack buffer and drops the text.
FEN_FUNC(DebugFormat256) {
    FEN_CYCLES(10);
    fen::Push(r, kR0ToR3);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= kTextBuffer;
    r[1] = fen::Ld32(r, r[fen::SP] + kTextBuffer + 8);
    r[2] = r[fen::SP] + kTextBuffer + 12;
    r[0] = r[fen::SP];
    FEN_CALL(StrPrintFormatV);
    FEN_CYCLES(6);
    r[fen::SP] += kTextBuffer;
    fen::Pop(r, kR3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}
FEN_ALSO_AT(DebugFormat256, 0x0200C1C8, kMainProgram, 0);

// The script interpreter's disabled check: always 0.
FEN_FUNC(ReturnZeroB) {
    FEN_CYCLES(4);
    r[0] = 0;
    FEN_RETURN_LR();
}

// The print most modules call: its output was removed, the arguments are ignored.
FEN_FUNC(DebugPrintStub) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Fatal stop of a failed internal check: formats the message, then halts for good.
FEN_FUNC(DiagnosticFormat) {
    FEN_CYCLES(10);
    fen::Push(r, kR0ToR3);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= kTextBuffer;
    r[1] = fen::Ld32(r, r[fen::SP] + kTextBuffer + 8); // the location, in r0's slot
    r[0] = fen::Ld32(r, kFatalPrefixPool);
    FEN_CALL(DiagnosticPrefix);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[fen::SP] + kTextBuffer + 12); // the message format, in r1's slot
    if (r[1] != 0) {
        FEN_CYCLES(4);
        r[2] = r[fen::SP] + kTextBuffer + 16; // its first argument, in r2's slot
        r[0] = r[fen::SP];
        FEN_CALL(StrPrintFormatV);
        FEN_CYCLES(4);
        r[1] = fen::Ld32(r, kFatalSuffixPool);
        r[0] = r[fen::SP];
        FEN_CALL(StrConcat);
    } else {
        FEN_CYCLES(4);
        r[1] = fen::Ld32(r, kFatalNullFormatTextPool);
        r[0] = r[fen::SP];
        FEN_CALL(StrCopy);
    }
    FEN_CYCLES(4);
    r[1] = r[fen::SP];
    r[0] = fen::Ld32(r, kFatalLineFormatPool);
    FEN_CALL(DebugFormat256_at_0200C1C8);
    FEN_CYCLES(2);
    FEN_CALL(GameHaltForever);
    // GameHaltForever never comes back; nothing of this frame is left to run.
    FEN_CYCLES(2);
    r[fen::SP] += kTextBuffer;
    fen::Pop(r, kR3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}
