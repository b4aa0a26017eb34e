// The case that reloads the look of the grid around a shown target: a
// colour table from pack 4 faded in, the target's +0xD5 status set, the
// grid's palette entry re-picked and the grid's own colours faded back.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace ov29;
using setter_steps::LogPair;
using setter_steps::NameTarget;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7;
constexpr u32 kEntryPool = 0x0231D9B0, kSequencePool = 0x0231D9B4, kText = 0x0231D9B8;
constexpr u32 kPack = 4, kAllocKind = 0, kFadeShift = 6, kBoxWait = 10;
constexpr u32 kSequenceFlag = 1, kSavedModeByte = 3, kEndFrames = 10, kEndFramesArg = 10;
// The frame: an 8-byte FileBuffer, the content word, padding.
constexpr u32 kFrameBytes = 16, kBuffer = 0, kContent = 8;
} // namespace

FEN_FUNC(ReloadGridAppearance) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(EntityShownCheck);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_DO(NameTarget(f, r));
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = fen::Ld32(r, kText);
        FEN_CALL(LogMessageById);
        r[0] = kBoxWait;
        FEN_CALL_NTH(WaitMessageBoxFree, 1);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL_NTH(SetStatusD5To9, 1);
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kSaved);
    }
    r[0] = kSequenceFlag;
    FEN_CALL(ScreenSequenceA);
    FEN_CALL(ModeByte792Get);
    FEN_CYCLES(2);
    r[7] = r[0];
    r[0] = kSavedModeByte;
    FEN_CALL_NTH(ModeByte792Set, 1);
    FEN_CYCLES(5);
    r[0] = kPack;
    r[1] = fen::Ld32(r, kEntryPool);
    r[2] = r[fen::SP] + kBuffer;
    r[3] = kAllocKind;
    FEN_CALL(PackLoadEntry);
    r[0] = r[fen::SP] + kContent;
    r[1] = fen::Ld32(r, r[fen::SP] + kBuffer);
    FEN_CALL(RelocContainerOpen);
    r[0] = r[5];
    FEN_CALL(MarkEntityIfAllowed);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[5] + kEntAllocIndex);
    r[1] = 1;
    FEN_CALL_NTH(ShownValuesSetByte, 1);
    r[0] = 0;
    FEN_CALL_NTH(IconOverlaySetEnabled, 1);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[fen::SP] + kContent);
    r[1] = kFadeShift;
    FEN_CALL_NTH(PaletteFadeTo, 1);
    r[0] = fen::Ld32(r, kSequencePool);
    FEN_CALL(ScreenSequenceD);
    FEN_CALL(ScreenSequenceC);
    r[0] = 0;
    FEN_CALL(ScreenSequenceB);
    FEN_DO(NameTarget(f, r));
    FEN_DO(LogPair(f, r, kText));
    FEN_CYCLES(2);
    r[0] = kBoxWait;
    FEN_CALL_NTH(WaitMessageBoxFree, 2);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL_NTH(SetStatusD5To9, 2);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, ModeState(r) + kMsLayoutId2);
    FEN_CALL(PickRandomTableEntry);
    FEN_CALL(SetTable16Pair);
    r[0] = r[7];
    FEN_CALL_NTH(ModeByte792Set, 2);
    FEN_CALL(RedrawGridArea);
    r[0] = 1;
    FEN_CALL(OverviewArrangeBoth);
    r[0] = 0;
    FEN_CALL(AmbientIndexFor);
    FEN_CALL(ModeRecord1024At);
    FEN_CYCLES(2);
    r[1] = kFadeShift;
    FEN_CALL_NTH(PaletteFadeTo, 2);
    r[0] = r[5];
    FEN_CALL(ResetDataByte171);
    r[0] = r[fen::SP] + kBuffer;
    FEN_CALL(FileBufferFree);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[5] + kEntAllocIndex);
    r[1] = 0;
    FEN_CALL_NTH(ShownValuesSetByte, 2);
    FEN_CALL(ModeFlag80Set);
    r[0] = 1;
    FEN_CALL_NTH(IconOverlaySetEnabled, 2);
    FEN_CYCLES(2);
    r[0] = kEndFrames;
    r[1] = kEndFramesArg;
    FEN_CALL(ModeWaitFrames);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}
