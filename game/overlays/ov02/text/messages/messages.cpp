// Message texts from archives: the notice on screen 1's background panel,
// shown at most once until taken down, and the message box on screen 0's,
// aligned by the application's mode.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
FEN_INLINE u32 Archive(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
// The five stack words of Ov2CanvasTextInRect: height, colour 2, flags, string.
FEN_INLINE void RectArgs(u32* r, u32 height, u32 flags, u32 text) {
    fen::OutArg(r, 0, height);
    fen::OutArg(r, 1, 2);
    fen::OutArg(r, 2, flags);
    fen::OutArg(r, 3, text);
}
} // namespace

FEN_FUNC(Ov2NoticeReset) {
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kNoticeFlagResetPool), 0);
    FEN_RETURN_LR();
}

// The digit is written into the archive item itself.
FEN_FUNC(Ov2NoticeShow) {
    FEN_CYCLES(8);
    if (fen::Ld8(r, fen::Ld32(r, kNoticeFlagShowPool)) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = fen::Ld32(r, kNoticeLoadNamePool);
    r[1] = fen::Ld32(r, kNoticeLoaderPool);
    FEN_CALL(Ov2NameLoad);
    fen::St32(r, fen::Ld32(r, kNoticeStoreAtPool), fen::Ld32(r, kNoticeStoreValuePool));
    r[0] = 1;
    r[1] = 0;
    FEN_CALL(Ov2BgCanvasOpen);
    r[7] = r[0];
    r[0] = Archive(r, kNoticeArchivePool);
    r[1] = r[4];
    r[2] = r[5];
    r[3] = r[6];
    FEN_CALL(Ov2ArchiveItemDigit);
    r[8] = r[0];
    FEN_CALL(Ov2ModeTextFlags);
    RectArgs(r, 64, r[0], r[8]);
    r[0] = r[7];
    r[1] = 20;
    r[2] = 0;
    r[3] = 216;
    FEN_CALL(Ov2CanvasTextInRect);
    r[0] = r[7];
    FEN_CALL(Ov2BgCanvasMarkDirty);
    fen::St8(r, fen::Ld32(r, kNoticeFlagShowPool), 1);
    r[0] = 1;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kPc);
}

FEN_FUNC(Ov2NoticeHide) {
    FEN_CYCLES(6);
    if (fen::Ld8(r, fen::Ld32(r, kNoticeFlagHidePool)) == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::Push(r, kR4 | kLr);
    r[0] = 1;
    FEN_CALL(Ov2BgCanvasEnd);
    fen::St8(r, fen::Ld32(r, kNoticeFlagHidePool), 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kPc);
}

FEN_FUNC(Ov2MessageShow) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[0] = 0;
    r[1] = 0;
    FEN_CALL(Ov2BgCanvasOpen);
    r[5] = r[0];
    r[0] = Archive(r, kMessageArchivePool);
    r[1] = r[4];
    FEN_CALL(Ov2ArchiveItem);
    r[6] = r[0];
    FEN_CALL(Ov2ModeTextFlags);
    RectArgs(r, 112, r[0], r[6]);
    r[0] = r[5];
    r[1] = 13;
    r[2] = 40;
    r[3] = 230;
    FEN_CALL(Ov2CanvasTextInRect);
    r[0] = r[5];
    FEN_CALL(Ov2BgCanvasMarkDirty);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kPc);
}

// The caller's string goes where the mode's position tables put it.
FEN_FUNC(Ov2MessageShowWithText) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = 0;
    r[1] = 0;
    FEN_CALL(Ov2BgCanvasOpen);
    r[6] = r[0];
    r[0] = Archive(r, kMessageTextArchivePool);
    r[1] = r[5];
    FEN_CALL(Ov2ArchiveItem);
    r[7] = r[0];
    FEN_CALL(Ov2ModeTextFlags);
    RectArgs(r, 94, r[0], r[7]);
    r[0] = r[6];
    r[1] = 13;
    r[2] = 60;
    r[3] = 230;
    FEN_CALL(Ov2CanvasTextInRect);
    FEN_CALL(Ov2Byte0);
    FEN_CYCLES(12);
    r[12] = r[0];
    fen::OutArg(r, 0, fen::Ld32(r, kModeTextFlagsPool));
    fen::OutArg(r, 1, r[4]);
    r[1] = fen::Ld16(r, fen::Ld32(r, kModeTextXTablePool) + 4 * r[12]);
    r[2] = fen::Ld16(r, fen::Ld32(r, kModeTextYTablePool) + 4 * r[12]);
    r[3] = 2;
    r[0] = r[6];
    FEN_CALL(Ov2CanvasTextAt);
    r[0] = r[6];
    FEN_CALL(Ov2BgCanvasMarkDirty);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kPc);
}

// The mode byte through the step control's accessor.
FEN_FUNC(Ov2ModeTextFlags) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    FEN_CALL(Ov2Byte0);
    r[0] = fen::Ld32(r, fen::Ld32(r, kModeFlagsTablePool) + 4 * r[0]);
    FEN_POP_RETURN(kPc);
}

FEN_FUNC(Ov2ArchiveItem) {
    FEN_CYCLES(6);
    r[1] &= 0xFFFF;
    r[2] = fen::Ld32(r, r[0] + kArchiveTable);
    r[0] = fen::Ld32(r, r[0] + kArchiveBase) + fen::Ld32(r, r[2] + 4 * r[1]);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2ArchiveItemDigit) {
    FEN_CYCLES(10);
    r[1] &= 0xFFFF;
    r[12] = fen::Ld32(r, r[0] + kArchiveTable);
    r[0] = fen::Ld32(r, r[0] + kArchiveBase) + fen::Ld32(r, r[12] + 4 * r[1]);
    if (static_cast<s32>(r[2]) >= 0) fen::St16(r, r[0] + 2 * r[2], r[3] + '0');
    FEN_RETURN_LR();
}
