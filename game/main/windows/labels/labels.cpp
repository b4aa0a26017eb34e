// Label windows: one line of text and nothing else. The formatted label
// formats a fixed text with one value and can size and centre its window
// around it; the text-id label prints a text by id at a fixed place. Both draw
// once, stay until asked to close and run their closing step.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kLabelTextPool = 0x0202FD2C, kLabelFormatFlagsPool = 0x0202FD30, kLabelHandlerPool = 0x0202FD34,
              kLabelTemplatePool = 0x0202FD38;
constexpr u32 kIdLabelTemplatePool = 0x0202FECC, kIdLabelHandlerPool = 0x0202FED0;
constexpr u32 kStateOpening = 0, kStateDrawing = 1, kStateShown = 2, kStateClosing = 3, kStateClosed = 4;
constexpr u32 kLabelTextSize = 256;

// LabelWinCreate's frame: the formatter's fifth argument, the parameter block
// and the template copy.
constexpr u32 kParams = 8, kTemplate = kParams + kParamBlockSize, kLabelFrame = kTemplate + kTplSize;
} // namespace

// Formats the label's text with the value, sizes and places the window around
// it, and creates it; returns the window id.
FEN_FUNC(LabelWinCreate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kLabelFrame;
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[0] = kLabObjectSize;
    r[1] = kKindMemory;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[4] = r[0];
    fen::St32(r, r[4] + kLabValue, r[8]);
    // The game sets the first number slot alone; the rest get the block's defaults.
    r[0] = r[fen::SP] + kParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(8);
    fen::St32(r, r[fen::SP] + kParams + text::kParamRefCodes, r[8]);
    fen::OutArg(r, 0, r[fen::SP] + kParams);
    r[0] = r[4] + kLabText;
    r[1] = kLabelTextSize;
    r[2] = fen::Ld32(r, kLabelTextPool);
    r[3] = fen::Ld32(r, kLabelFormatFlagsPool);
    FEN_CALL(TextTagFormat);
    FEN_CYCLES(1);
    r[0] = r[4] + kLabText;
    FEN_CALL(Veneer265a8);
    FEN_CYCLES(30);
    fen::St32(r, r[4] + kLabTextWidth, r[0]);
    r[8] = r[fen::SP] + kTemplate;
    if (CopyTemplate(r, r[8], r[5], kLabelTemplatePool, kLabelHandlerPool)) r[6] |= kFlagDefaultEdges;
    fen::St32(r, r[8] + kTplObject, r[4]);
    if (fen::Ld8(r, r[8] + kTplWidth) == 0) fen::St8(r, r[8] + kTplWidth, fen::DivS32(r[0] + 7, 8));
    if (fen::Ld8(r, r[8] + kTplHeight) == 0) fen::St8(r, r[8] + kTplHeight, kLabDefaultHeight);
    if (r[6] & kFlagRightEdge) fen::St8(r, r[8] + kTplX, fen::Ld8(r, r[8] + kTplX) - fen::Ld8(r, r[8] + kTplWidth));
    if (r[6] & kFlagBottomEdge) fen::St8(r, r[8] + kTplY, fen::Ld8(r, r[8] + kTplY) - fen::Ld8(r, r[8] + kTplHeight));
    r[1] = fen::DivS32(fen::Ld8(r, r[8] + kTplWidth) * 8 - r[0], 2);
    fen::St32(r, r[4] + kLabTextX, S(r[1]) < 0 ? 0 : r[1]);
    fen::St32(r, r[4] + kLabTextY, fen::Asr(fen::Ld8(r, r[8] + kTplHeight) * 8 - kLabLineHeight, 1));
    fen::St32(r, r[4] + kLabHandler, fen::Ld32(r, kLabelHandlerPool));
    fen::St32(r, r[4] + kLabFlags, r[6]);
    if (r[7] != 0) {
        FEN_CYCLES(76);
        CopyWords(r, r[4] + kLabLayout, r[7], kParamsSize);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kLabState, kStateOpening);
    r[0] = r[8];
    r[1] = kCreateMode;
    FEN_CALL(WindowCreate);
    r[fen::SP] += kLabelFrame;
    FEN_POP_RETURN(kR4ToR8);
}

// Asks a label of either kind to close.
FEN_FUNC(LabelWinRequestClose) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(2);
    fen::St32(r, r[0] + kLabState, kStateClosing);
    FEN_POP_RETURN(0);
}

// Frees the object, then closes the window.
FEN_FUNC(LabelWinClose) { WINKINDS_FREE_OBJECT_THEN_CLOSE(); }

// 0 while the label is shown and once it has closed, else 1.
#define LABEL_IS_BUSY()                                             \
    do {                                                            \
        FEN_CYCLES(3);                                              \
        fen::Push(r, kLr);                                          \
        FEN_CALL(SlotObjectById);                                   \
        FEN_CYCLES(5);                                              \
        r[0] = fen::Ld32(r, r[0] + kLabState);                      \
        r[0] = r[0] == kStateShown || r[0] == kStateClosed ? 0 : 1; \
        FEN_POP_RETURN(0);                                          \
    } while (0)

// Whether the formatted label is opening or closing.
FEN_FUNC(LabelWinIsBusy) { LABEL_IS_BUSY(); }
FEN_ALSO_AT(LabelWinIsBusy, 0x0202FEF0, kMainProgram, 0);

// The labels' frame handler: opening, the one drawing (`DRAW_TEXT` prints the
// text into window r5 of object r4), shown, closing.
#define LABEL_HANDLER(DRAW_TEXT)                                \
    do {                                                        \
        FEN_CYCLES(7);                                          \
        fen::Push(r, kR4ToR6 | kLr);                            \
        r[6] = r[0];                                            \
        r[4] = fen::Ld32(r, r[6] + kSlotObject);                \
        r[5] = fen::LdS8(r, r[6] + kSlotId);                    \
        switch (fen::Ld32(r, r[4] + kLabState)) {               \
        case kStateOpening:                                     \
            FEN_CYCLES(2);                                      \
            r[0] = r[5];                                        \
            FEN_CALL(WindowOpenVeneer);                         \
            fen::Subs(r, r[0], 0);                              \
            if (fen::EQ(r)) break;                              \
            fen::St32(r, r[4] + kLabState, kStateDrawing);      \
            [[fallthrough]];                                    \
        case kStateDrawing:                                     \
            FEN_CYCLES(2);                                      \
            r[0] = r[5];                                        \
            FEN_CALL(WindowClearContent);                       \
            DRAW_TEXT;                                          \
            FEN_CYCLES(1);                                      \
            r[0] = r[5];                                        \
            FEN_CALL(WindowRewind);                             \
            FEN_CYCLES(3);                                      \
            fen::St32(r, r[4] + kLabState, kStateShown);        \
            fen::St32(r, r[6] + kSlotStatus, kStatusChoosing);  \
            break;                                              \
        case kStateClosing:                                     \
            FEN_CYCLES(2);                                      \
            r[0] = r[5];                                        \
            FEN_CALL(WindowHide);                               \
            fen::Subs(r, r[0], 0);                              \
            if (fen::EQ(r)) break;                              \
            FEN_CYCLES(3);                                      \
            fen::St32(r, r[6] + kSlotStatus, kStatusCancelled); \
            fen::St32(r, r[4] + kLabState, kStateClosed);       \
            break;                                              \
        default: break;                                         \
        }                                                       \
        FEN_POP_RETURN(kR4ToR6);                                \
    } while (0)

// Frame handler of the formatted label.
FEN_FUNC(LabelWinHandler) {
    LABEL_HANDLER({
        FEN_CYCLES(5);
        r[0] = r[5];
        r[1] = fen::Ld32(r, r[4] + kLabTextX);
        r[2] = fen::Ld32(r, r[4] + kLabTextY);
        r[3] = r[4] + kLabText;
        FEN_CALL(TextDrawString);
    });
}

// Creates a text-id label: no formatting, sizing or alignment; returns the
// window id.
FEN_FUNC(IdLabelWinCreate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kTplSize;
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[0] = kIdLabObjectSize;
    r[1] = kKindMemory;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(16);
    r[4] = r[0];
    fen::St16(r, r[4] + kLabValue, r[8]);
    CopyTemplate(r, r[fen::SP], r[5], kIdLabelTemplatePool, kIdLabelHandlerPool);
    fen::St32(r, r[fen::SP] + kTplObject, r[4]);
    fen::St32(r, r[4] + kLabHandler, fen::Ld32(r, kIdLabelHandlerPool));
    fen::St32(r, r[4] + kLabFlags, r[6]);
    if (r[7] != 0) {
        FEN_CYCLES(76);
        CopyWords(r, r[4] + kLabLayout, r[7], kParamsSize);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kLabState, kStateOpening);
    r[0] = r[fen::SP];
    r[1] = kCreateMode;
    FEN_CALL(WindowCreate);
    r[fen::SP] += kTplSize;
    FEN_POP_RETURN(kR4ToR8);
}

// Frees the object, then closes the window.
FEN_FUNC(IdLabelWinClose) { WINKINDS_FREE_OBJECT_THEN_CLOSE(); }

// Frame handler of the text-id label.
FEN_FUNC(IdLabelWinHandler) {
    LABEL_HANDLER({
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = kIdLabTextX;
        r[2] = kIdLabTextY;
        r[3] = fen::Ld16(r, r[4] + kLabValue);
        FEN_CALL(TextDrawId);
    });
}

#undef LABEL_IS_BUSY
#undef LABEL_HANDLER
