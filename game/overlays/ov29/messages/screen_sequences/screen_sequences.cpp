// Short screen sequences around the mode's messages (flush the box and the
// rows, switch the box screen, close the box windows, one message by id) and
// the side window of kind H that shows the current slot word.
#include "game/main/windows/layout.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
using windows::kNoWindow;
using windows::kNoWindowWord;
constexpr u32 kBoxScreenBytePool = 0x022EFB7C, kBoxScreenPairPool = 0x022EFB80;
constexpr u32 kSideOpenBytePool = 0x022F0AD4, kSideTemplatePool = 0x022F0AD8, kSideValuePool = 0x022F0ADC,
              kSideCloseBytePool = 0x022F0B0C;
constexpr u32 kSideFormatPool = 0x022F0B84, kSideTextIdPool = 0x022F0B88;
constexpr u32 kWaitTag = 0x62, kFlushFrames = 10, kCloseFrames = 32, kBoxWaitKind = 10;
constexpr u32 kFormatFlags = 0x400, kTextBytes = 128;
constexpr u32 kTextX = 4, kTextY = 4, kLineX = 10, kLineY = 20;
// SideWindowDraw's frame: one outgoing word, the parameter block at SP + 8
// (its second array's first word at +36), the text at SP + 88.
constexpr u32 kBlock = 8, kBlockSlotWord = 36, kText = 88, kDrawFrame = 216;
} // namespace

FEN_FUNC(ScreenSequenceA) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        r[0] = kBoxWaitKind;
        FEN_CALL(WaitMessageBoxFree);
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_CALL(ResetMessageRows);
        FEN_CYCLES(2);
        r[0] = kFlushFrames;
        r[1] = kWaitTag;
        FEN_CALL(ModeWaitFrames);
    }
    FEN_CALL(MessageBoxPrepare);
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kBoxScreenBytePool), kNoWindow);
    r[0] = 1;
    FEN_CALL_NTH(ModeTable16At, 1);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kBoxScreenPairPool);
    fen::St16(r, r[4] + 2, r[0]);
    r[0] = 0;
    FEN_CALL_NTH(ModeTable16At, 2);
    FEN_CYCLES(2);
    fen::St16(r, r[4], r[0]);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(ScreenSequenceB) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = 0;
    FEN_CALL(CallWithZeroAndArg);
    FEN_CYCLES(2);
    if (r[4] != 0) {
        r[0] = kFlushFrames;
        r[1] = kWaitTag;
        FEN_CALL(ModeWaitFrames);
    }
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(ScreenSequenceC) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(SideWindowClose);
    FEN_CALL(MessageBoxPortraitReset);
    FEN_CALL(MessageBoxTextEnd);
    FEN_CYCLES(2);
    r[0] = kCloseFrames;
    r[1] = kWaitTag;
    FEN_CALL(ModeWaitFrames);
    FEN_POP_RETURN(0);
}

FEN_FUNC(ScreenSequenceD) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    FEN_CALL(MessageBoxPortraitReset);
    FEN_CALL(SecondStateBase);
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = r[4];
    r[2] = 0;
    r[3] = 0;
    fen::OutArg(r, 0, 1);
    FEN_CALL(MessageBoxPrintById);
    FEN_CALL(Veneer34d650);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Opens the side window once; its id stays in the byte.
FEN_FUNC(SideWindowOpen) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSideOpenBytePool);
    if (fen::LdS8(r, r[4]) != kNoWindowWord) FEN_POP_RETURN(kR4);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kSideTemplatePool);
    r[1] = fen::Ld32(r, kSideValuePool);
    FEN_CALL(WinKindHOpen);
    FEN_CYCLES(1);
    fen::St8(r, r[4], r[0]);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(SideWindowClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSideCloseBytePool);
    r[0] = fen::LdS8(r, r[4]);
    if (r[0] == kNoWindowWord) FEN_POP_RETURN(kR4);
    FEN_CALL(WinKindHClose);
    FEN_CYCLES(2);
    fen::St8(r, r[4], kNoWindow);
    FEN_POP_RETURN(kR4);
}

// The text of the pool's id and a line formatted with the current slot word.
FEN_FUNC(SideWindowDraw) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kDrawFrame;
    r[4] = r[0];
    FEN_CALL(WindowClearContent);
    FEN_CYCLES(1);
    r[0] = r[fen::SP] + kBlock;
    FEN_CALL(ParamBlockInit);
    FEN_CALL(GameSlotWordGet);
    FEN_CYCLES(8);
    fen::St32(r, r[fen::SP] + kBlock + kBlockSlotWord, r[0]);
    r[0] = r[fen::SP] + kText;
    r[1] = kTextBytes;
    r[2] = fen::Ld32(r, kSideFormatPool);
    r[3] = kFormatFlags;
    fen::OutArg(r, 0, r[fen::SP] + kBlock);
    FEN_CALL(TextTagFormat);
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = kTextX;
    r[2] = kTextY;
    r[3] = fen::Ld32(r, kSideTextIdPool);
    FEN_CALL(TextDrawId);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = kLineX;
    r[2] = kLineY;
    r[3] = r[fen::SP] + kText;
    FEN_CALL(TextDrawString);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kDrawFrame;
    FEN_POP_RETURN(kR4);
}
