// The save identity: the game id and the save mode (SaveIdent), the save
// signature, and the template of the save header (SaveHeaderBlock).
#include "game/main/prompts/layout.h"

using namespace prompts;

namespace {
constexpr u32 kClearIdentPool = 0x02048BA8, kClearFormatPool = 0x02048BAC, kClearIdPool = 0x02048BB0;
constexpr u32 kCopySignaturePool = 0x02048BC8, kCopyRoutinePool = 0x02048BCC;
constexpr u32 kMatchSignaturePool = 0x02048BF8;
constexpr u32 kWord4Pool = 0x02048C08, kModeSetIdentPool = 0x02048C34, kModeSetFormatPool = 0x02048C38;
constexpr u32 kIdGetPool = 0x02048C48, kIdSetPool = 0x02048C58;
constexpr u32 kResetFillPool = 0x02048CA4, kResetVersionPool = 0x02048CA8, kResetBlockPool = 0x02048CAC,
              kResetSignaturePool = 0x02048CB0, kResetStatePool = 0x02048CB4;
} // namespace

// Whether a game id has been drawn (-1 is "none"; 0 counts as drawn).
FEN_FUNC(GameIdIsSet) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(GameIdGet);
    FEN_CYCLES(4);
    r[0] = r[0] == kNoGameId ? 0 : 1;
    FEN_POP_RETURN(kR3);
}

// Forgets the running game's identity: mode 0, no game id.
FEN_FUNC(SaveIdentClear) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kClearIdentPool);
    r[0] = fen::Ld32(r, kClearFormatPool);
    r[1] = fen::Ld32(r, r[4] + kIdentMode);
    FEN_CALL(DebugFormat256);
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kIdentMode, 0);
    fen::St32(r, fen::Ld32(r, kClearIdPool), kNoGameId);
    FEN_POP_RETURN(kR4);
}

// Copies the 32 characters of the save signature to r0.
FEN_FUNC(SaveSignatureCopy) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, fen::Ld32(r, kCopySignaturePool));
    r[2] = kSignatureChars;
    FEN_JUMP(fen::Ld32(r, kCopyRoutinePool));
}

// Whether a text starts with the save signature's 32 characters.
FEN_FUNC(SaveSignatureMatch) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, fen::Ld32(r, kMatchSignaturePool));
    r[2] = kSignatureChars;
    FEN_CALL(StrCompareN);
    FEN_CYCLES(3);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// The save mode of the running game.
FEN_FUNC(GlobalWord4Get) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kWord4Pool) + kIdentMode);
    FEN_RETURN_LR();
}

// Sets the save mode (any value; a debug line shows the old and the new one).
FEN_FUNC(SaveModeSet) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[2] = r[4];
    r[1] = fen::Ld32(r, fen::Ld32(r, kModeSetIdentPool) + kIdentMode);
    r[0] = fen::Ld32(r, kModeSetFormatPool);
    FEN_CALL(DebugFormat256);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kModeSetIdentPool) + kIdentMode, r[4]);
    FEN_POP_RETURN(kR4);
}

// The game id.
FEN_FUNC(GameIdGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kIdGetPool) + kIdentGameId);
    FEN_RETURN_LR();
}

// Sets the game id.
FEN_FUNC(GameIdSet) {
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kIdSetPool) + kIdentGameId, r[0]);
    FEN_RETURN_LR();
}

// Rebuilds the save header template: signature, version, default state code.
FEN_FUNC(SaveHeaderReset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kResetFillPool), r[1] = 0, r[2] = kHeaderBlockBytes;
    FEN_CALL(MemFill8);
    FEN_CYCLES(5);
    r[4] = fen::Ld32(r, kResetBlockPool);
    fen::St32(r, r[4] + kHeaderVersion, fen::Ld32(r, kResetVersionPool));
    r[0] = fen::Ld32(r, kResetSignaturePool);
    FEN_CALL(SaveSignatureCopy);
    FEN_CYCLES(6);
    r[4] = fen::Ld32(r, kResetBlockPool);
    fen::St32(r, r[4] + kHeaderState, fen::Ld32(r, kResetStatePool));
    fen::St8(r, r[4] + kHeaderProgressA, 0xFF);
    fen::St8(r, r[4] + kHeaderProgressB, 0);
    FEN_POP_RETURN(kR4);
}
