// The title line with its page indicator and the 16-pixel footer bar of
// touchable controls that list windows carry, the footer's touch test, the
// frame routine every list window calls after its rows (title, footer and
// the touched row's box), and the menu cursor memory.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kMemoryGetPool = 0x02029ED4, kMemorySetPool = 0x02029EE4;
constexpr u32 kTitleFlagsPool = 0x020335A0, kTitleFormatPool = 0x020335A4;
constexpr u32 kTwinTitleIdPool = 0x020336F0, kTwinTitleFlagsPool = 0x020336F4, kTwinTitleFormatPool = 0x020336F8;
constexpr u32 kTouchMaskPool = 0x02033BBC;
// The control strings of the footer, each a (highlighted, normal) pair of
// pool words, and the mask of lists that show the arrow controls.
constexpr u32 kFooterY = 0x02033ED4, kFooterX = 0x02033EDC, kFooterBack10 = 0x02033EE4, kFooterOn10 = 0x02033EEC,
              kFooterPrev = 0x02033EF4, kFooterNext = 0x02033EFC, kFooterArrowMask = 0x02033F04,
              kFooterFirstArrow = 0x02033F08, kFooterSecondArrow = 0x02033F10, kFooterB = 0x02033F18,
              kFooterARefused = 0x02033F20, kFooterA = 0x02033F28;
constexpr u32 kTwinY = 0x02034668, kTwinX = 0x02034670, kTwinBack10 = 0x02034678, kTwinOn10 = 0x02034680,
              kTwinPrev = 0x02034688, kTwinNext = 0x02034690, kTwinArrowMask = 0x02034698,
              kTwinFirstArrow = 0x0203469C, kTwinSecondArrow = 0x020346A4, kTwinB = 0x020346AC,
              kTwinARefused = 0x020346B4, kTwinA = 0x020346B8;

constexpr u32 kTitleX = 8, kRuleX = 2, kTitleRuleY = 13, kControlsX = 4, kControlTextY = 3;
constexpr u32 kBoxColour = 37;
constexpr u32 kGlyphY = 18, kGlyphX = 19;
constexpr u32 kTouchMaskPlain = 2;
constexpr u32 kTextBuffer = 256, kBlockPage = 36, kBlockPages = 40;

inline bool NotNegative(u32 v) { return static_cast<s32>(v) >= 0; }
// The string of a control: the highlighted one when its bit is set.
inline u32 Control(u32* r, u32 pair, u32 highlighted) { return fen::Ld32(r, highlighted ? pair : pair + 4); }
} // namespace

// The last cursor of a numbered menu.
FEN_FUNC(MenuCursorMemoryGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, kMemoryGetPool) + r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(MenuCursorMemorySet) {
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kMemorySetPool) + r[0], r[1]);
    FEN_RETURN_LR();
}

FEN_FUNC(WindowEmptyStub) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Title, footer and, while the highlight runs, the touched row's box.
#define WINDOWS_FURNITURE(drawTitle, drawFooter)                                                             \
    FEN_CYCLES(6);                                                                                           \
    fen::Push(r, kR4ToR5 | kLr);                                                                             \
    r[fen::SP] -= 8;                                                                                         \
    r[4] = r[0];                                                                                             \
    r[5] = r[1];                                                                                             \
    FEN_CALL(drawTitle);                                                                                     \
    r[0] = r[4];                                                                                             \
    r[1] = r[5];                                                                                             \
    FEN_CALL(drawFooter);                                                                                    \
    FEN_CYCLES(10);                                                                                          \
    if (static_cast<s32>(fen::Ld32(r, r[4] + kListHighlightCountdown)) > 0 &&                                \
        NotNegative(fen::Ld32(r, r[4] + kListBoxLeft)) && NotNegative(fen::Ld32(r, r[4] + kListBoxRight)) && \
        NotNegative(fen::Ld32(r, r[4] + kListBoxTop)) && NotNegative(fen::Ld32(r, r[4] + kListBoxBottom))) { \
        FEN_CYCLES(8);                                                                                       \
        fen::OutArg(r, 0, fen::Ld32(r, r[4] + kListBoxBottom) - fen::Ld32(r, r[4] + kListBoxTop));           \
        fen::OutArg(r, 1, kBoxColour);                                                                       \
        r[0] = r[5];                                                                                         \
        r[1] = fen::Ld32(r, r[4] + kListBoxLeft);                                                            \
        r[2] = fen::Ld32(r, r[4] + kListBoxTop);                                                             \
        r[3] = fen::Ld32(r, r[4] + kListBoxRight) - r[1];                                                    \
        FEN_CALL(TextFillRectTransparent);                                                                   \
    }                                                                                                        \
    r[fen::SP] += 8;                                                                                         \
    FEN_POP_RETURN(kR4ToR5);

FEN_FUNC(MenuListDrawFurniture){WINDOWS_FURNITURE(MenuListDrawTitle, MenuListDrawFooter)}

FEN_FUNC(MenuListTwinDrawFurniture) {
    WINDOWS_FURNITURE(MenuListTwinDrawTitle, MenuListTwinDrawFooter)
}

#undef WINDOWS_FURNITURE

// The title, the rule under it and the page indicator at the right. The twin
// variant shows a text id of its own on its extra page and counts one page
// less while it has one.
#define WINDOWS_TITLE(twin, flagsPool, formatPool, hasPages)                                      \
    constexpr u32 kBuffer = 8, kBlock = kBuffer + kTextBuffer, kFrame = kBlock + kParamBlockSize; \
    FEN_CYCLES(6);                                                                                \
    if (!(fen::Ld32(r, r[0] + kListFlags) & kFlagTitle)) FEN_RETURN_LR();                         \
    fen::Push(r, kR4ToR6 | kLr);                                                                  \
    r[fen::SP] -= kFrame;                                                                         \
    r[4] = r[0];                                                                                  \
    r[5] = r[1];                                                                                  \
    r[6] = 0;                                                                                     \
    if (twin) {                                                                                   \
        FEN_CALL(ListCoreBOnExtraPage);                                                           \
        r[6] = r[0];                                                                              \
    }                                                                                             \
    if (r[6] == 1) {                                                                              \
        FEN_CYCLES(4);                                                                            \
        r[0] = r[5];                                                                              \
        r[1] = kTitleX;                                                                           \
        r[2] = 0;                                                                                 \
        r[3] = fen::Ld32(r, kTwinTitleIdPool);                                                    \
        FEN_CALL(TextDrawId);                                                                     \
    } else if (fen::Ld16(r, r[4] + kListParams + kParTitleId) != 0) {                             \
        FEN_CYCLES(8);                                                                            \
        fen::OutArg(r, 0, r[4] + kListParams + kParTitleParams);                                  \
        r[0] = r[fen::SP] + kBuffer;                                                              \
        r[1] = kTextBuffer;                                                                       \
        r[2] = fen::Ld16(r, r[4] + kListParams + kParTitleId);                                    \
        r[3] = fen::Ld32(r, flagsPool);                                                           \
        FEN_CALL(TextFormatById);                                                                 \
        r[0] = r[5];                                                                              \
        r[1] = kTitleX;                                                                           \
        r[2] = 0;                                                                                 \
        r[3] = r[fen::SP] + kBuffer;                                                              \
        FEN_CALL_NTH(TextDrawString, 1);                                                          \
    }                                                                                             \
    FEN_CYCLES(6);                                                                                \
    fen::OutArg(r, 0, kRuleColour);                                                               \
    r[0] = r[5];                                                                                  \
    r[1] = kRuleX;                                                                                \
    r[2] = kTitleRuleY;                                                                           \
    r[3] = fen::Ld32(r, r[4] + kListRight) - fen::Ld32(r, r[4] + kListLeft) - 4;                  \
    FEN_CALL(TextDrawRule);                                                                       \
    if (r[6] != 1) {                                                                              \
        r[0] = r[4];                                                                              \
        FEN_CALL(hasPages);                                                                       \
        if (r[0] == 1) {                                                                          \
            FEN_CYCLES(6);                                                                        \
            r[0] = r[4];                                                                          \
            FEN_CALL(MenuListPageGet);                                                            \
            fen::St32(r, r[fen::SP] + kBlock + kBlockPage, r[0] + 1);                             \
            r[0] = r[4];                                                                          \
            FEN_CALL(ListCorePageCount);                                                          \
            if (twin && fen::Ld8(r, r[4] + kListExtraPage) != 0) r[0] -= 1;                       \
            FEN_CYCLES(8);                                                                        \
            fen::St32(r, r[fen::SP] + kBlock + kBlockPages, r[0]);                                \
            fen::OutArg(r, 0, r[fen::SP] + kBlock);                                               \
            r[0] = r[fen::SP] + kBuffer;                                                          \
            r[1] = kTextBuffer;                                                                   \
            r[2] = fen::Ld32(r, formatPool);                                                      \
            r[3] = fen::Ld32(r, flagsPool);                                                       \
            FEN_CALL(TextTagFormat);                                                              \
            r[0] = r[fen::SP] + kBuffer;                                                          \
            FEN_CALL(Veneer265a8);                                                                \
            FEN_CYCLES(6);                                                                        \
            r[1] = fen::Ld32(r, r[4] + kListRight) - fen::Ld32(r, r[4] + kListLeft) - r[0];       \
            r[0] = r[5];                                                                          \
            r[2] = 0;                                                                             \
            r[3] = r[fen::SP] + kBuffer;                                                          \
            FEN_CALL_NTH(TextDrawString, 2);                                                      \
        }                                                                                         \
    }                                                                                             \
    r[fen::SP] += kFrame;                                                                         \
    FEN_POP_RETURN(kR4ToR6);

FEN_FUNC(MenuListDrawTitle){WINDOWS_TITLE(false, kTitleFlagsPool, kTitleFormatPool, ListCoreHasPages)}

FEN_FUNC(MenuListTwinDrawTitle) {
    WINDOWS_TITLE(true, kTwinTitleFlagsPool, kTwinTitleFormatPool, ListCoreHasPages_at_0203336C)
}

#undef WINDOWS_TITLE

// Draws one control of the footer at (x, footer top + 3).
#define WINDOWS_CONTROL(nth, x, string) \
    FEN_CYCLES(5);                      \
    r[0] = r[5];                        \
    r[1] = (x);                         \
    r[2] = r[8] + kControlTextY;        \
    r[3] = (string);                    \
    FEN_CALL_NTH(TextDrawString, nth)

// The footer: its rule, then the Y and X controls, the four page controls,
// the two arrows, B and A, each in its highlighted form while its bit is set
// in the list's highlighted controls. The twin variant places Y, X and the
// page controls at fixed positions.
#define WINDOWS_FOOTER(twin, Y, X, Back10, On10, Prev, Next, ArrowMask, FirstArrow, SecondArrow, B, ARefused, A, \
                       hasPages, canBack, canOn)                                                                 \
    FEN_CYCLES(6);                                                                                               \
    if (!(fen::Ld32(r, r[0] + kListFlags) & kFlagFooter)) FEN_RETURN_LR();                                       \
    fen::Push(r, kR4ToR10 | kLr);                                                                                \
    r[fen::SP] -= 8;                                                                                             \
    r[4] = r[0];                                                                                                 \
    r[5] = r[1];                                                                                                 \
    r[6] = fen::Ld32(r, r[4] + kListFlags);                                                                      \
    r[7] = fen::Ld32(r, r[4] + kListHighlightControls);                                                          \
    r[9] = fen::Ld32(r, r[4] + kListRight) - fen::Ld32(r, r[4] + kListLeft);                                     \
    r[8] = fen::Ld32(r, r[4] + kListBottom) - fen::Ld32(r, r[4] + kListTop) - kFooterHeight;                     \
    fen::OutArg(r, 0, kRuleColour);                                                                              \
    r[0] = r[5];                                                                                                 \
    r[1] = kRuleX;                                                                                               \
    r[2] = r[8];                                                                                                 \
    r[3] = r[9] - 4;                                                                                             \
    FEN_CALL(TextDrawRule);                                                                                      \
    r[10] = kControlsX;                                                                                          \
    if (r[6] & kFlagFooterY) {                                                                                   \
        WINDOWS_CONTROL(1, kControlsX, Control(r, Y, r[7] & kInFooterY));                                        \
        r[10] += 18;                                                                                             \
    }                                                                                                            \
    if (r[6] & kFlagFooterX) {                                                                                   \
        WINDOWS_CONTROL(2, twin ? 22 : r[10], Control(r, X, r[7] & kInFooterX));                                 \
        r[10] += 20;                                                                                             \
    }                                                                                                            \
    if (twin) r[10] = 42;                                                                                        \
    if ((r[6] & kFlagPaged) && !(r[6] & kFlagPagesByR)) {                                                        \
        r[0] = r[4];                                                                                             \
        FEN_CALL(hasPages);                                                                                      \
        if (r[0] == 1) {                                                                                         \
            if (r[6] & kFlagTenPages) {                                                                          \
                r[0] = r[4];                                                                                     \
                FEN_CALL_NTH(canBack, 1);                                                                        \
                if (r[0] == 1 || (r[7] & kInPageBack10)) {                                                       \
                    WINDOWS_CONTROL(3, r[10], Control(r, Back10, r[7] & kInPageBack10));                         \
                }                                                                                                \
                r[0] = r[4];                                                                                     \
                FEN_CALL_NTH(canOn, 1);                                                                          \
                if (r[0] == 1 || (r[7] & kInPageOn10)) {                                                         \
                    WINDOWS_CONTROL(4, r[10] + 14, Control(r, On10, r[7] & kInPageOn10));                        \
                }                                                                                                \
            }                                                                                                    \
            r[0] = r[4];                                                                                         \
            FEN_CALL_NTH(canBack, 2);                                                                            \
            if (r[0] == 1 || (r[7] & kInPagePrev)) {                                                             \
                WINDOWS_CONTROL(5, r[10] + 31, Control(r, Prev, r[7] & kInPagePrev));                            \
            }                                                                                                    \
            r[0] = r[4];                                                                                         \
            FEN_CALL_NTH(canOn, 2);                                                                              \
            if (r[0] == 1 || (r[7] & kInPageNext)) {                                                             \
                WINDOWS_CONTROL(6, r[10] + 45, Control(r, Next, r[7] & kInPageNext));                            \
            }                                                                                                    \
        }                                                                                                        \
        r[10] += 62;                                                                                             \
    }                                                                                                            \
    FEN_CYCLES(4);                                                                                               \
    if (r[6] & fen::Ld32(r, ArrowMask)) {                                                                        \
        bool shown = (r[7] & kInFirstArrow) != 0;                                                                \
        if (!shown && !(r[6] & kFlagNoFirstArrow)) {                                                             \
            if (r[6] & kFlagArrows) {                                                                            \
                shown = true;                                                                                    \
            } else if (r[6] & kFlagPagesByR) {                                                                   \
                r[0] = r[4];                                                                                     \
                FEN_CALL_NTH(canBack, 3);                                                                        \
                shown = r[0] == 1;                                                                               \
            }                                                                                                    \
        }                                                                                                        \
        if (shown) {                                                                                             \
            WINDOWS_CONTROL(7, r[10], Control(r, FirstArrow, r[7] & kInFirstArrow));                             \
        }                                                                                                        \
        shown = (r[7] & kInSecondArrow) != 0;                                                                    \
        if (!shown && !(r[6] & kFlagNoSecondArrow)) {                                                            \
            if (r[6] & kFlagArrows) {                                                                            \
                shown = true;                                                                                    \
            } else if (r[6] & kFlagPagesByR) {                                                                   \
                r[0] = r[4];                                                                                     \
                FEN_CALL_NTH(canOn, 3);                                                                          \
                shown = r[0] == 1;                                                                               \
            }                                                                                                    \
        }                                                                                                        \
        if (shown) {                                                                                             \
            WINDOWS_CONTROL(8, r[10] + 14, Control(r, SecondArrow, r[7] & kInSecondArrow));                      \
        }                                                                                                        \
    }                                                                                                            \
    r[10] = r[9] - 14;                                                                                           \
    if (r[6] & kFlagCancel) {                                                                                    \
        WINDOWS_CONTROL(9, r[9] - 14, Control(r, B, r[7] & kInFooterB));                                         \
        r[10] = r[9] - 32;                                                                                       \
    }                                                                                                            \
    if (r[6] & kFlagFooterA) {                                                                                   \
        if (r[6] & (kFlagRefuseConfirm | kFlagFooterADisabled)) {                                                \
            WINDOWS_CONTROL(10, r[10], twin ? fen::Ld32(r, ARefused) : Control(r, ARefused, r[7] & kInFooterA)); \
        } else {                                                                                                 \
            WINDOWS_CONTROL(11, r[10], Control(r, A, r[7] & kInFooterA));                                        \
        }                                                                                                        \
    }                                                                                                            \
    r[fen::SP] += 8;                                                                                             \
    FEN_POP_RETURN(kR4ToR10);

FEN_FUNC(MenuListDrawFooter){WINDOWS_FOOTER(false, kFooterY, kFooterX, kFooterBack10, kFooterOn10, kFooterPrev,
                                            kFooterNext, kFooterArrowMask, kFooterFirstArrow, kFooterSecondArrow,
                                            kFooterB, kFooterARefused, kFooterA, ListCoreHasPages,
                                            MenuListCanPageBack, MenuListCanPageBack_at_0203293C)}

FEN_FUNC(MenuListTwinDrawFooter) {
    WINDOWS_FOOTER(true, kTwinY, kTwinX, kTwinBack10, kTwinOn10, kTwinPrev, kTwinNext, kTwinArrowMask,
                   kTwinFirstArrow, kTwinSecondArrow, kTwinB, kTwinARefused, kTwinA, ListCoreHasPages_at_0203336C,
                   MenuListCanPageBack_at_02033390, MenuListCanPageBack_at_020333B4)
}

#undef WINDOWS_FOOTER
#undef WINDOWS_CONTROL

// Tests one footer control's rectangle (footer rows, x0 to x1).
#define WINDOWS_HIT(nth, x0, x1)                 \
    FEN_CYCLES(8);                               \
    fen::St32(r, r[fen::SP] + kRect + 8, (x0));  \
    fen::St32(r, r[fen::SP] + kRect + 12, (x1)); \
    r[0] = r[6];                                 \
    r[1] = r[7];                                 \
    r[2] = r[fen::SP] + kRect;                   \
    FEN_CALL_NTH(TouchInRect, nth)

// Plays a list sound.
#define WINDOWS_SOUND(nth, n) \
    r[0] = r[4];              \
    r[1] = (n);               \
    FEN_CALL_NTH(MenuListSound, nth)

// Acts on touched footer controls: their bits join the frame's input word,
// page controls turn pages; any input starts the controls' highlight.
FEN_FUNC(MenuListTouchFooter) {
    constexpr u32 kRect = 0, kFrame = 16;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld8(r, r[4] + kListFooterTouchMode) == 0 ? kTouchMaskPlain : fen::Ld32(r, kTouchMaskPool) & 0xFFFF;
    r[9] = fen::Ld32(r, r[4] + kListFlags);
    if ((r[9] & kFlagFooter) && (fen::Ld16(r, r[6] + kSnapFlags) & r[7])) {
        FEN_CYCLES(8);
        fen::St32(r, r[fen::SP] + kRect + 0, fen::Ld32(r, r[4] + kListBottom) - 15);
        fen::St32(r, r[fen::SP] + kRect + 4, fen::Ld32(r, r[4] + kListBottom) - 2);
        r[8] = fen::Ld32(r, r[4] + kListLeft) + 4;
        if (r[9] & kFlagFooterY) {
            r[0] = kGlyphY;
            FEN_CALL_NTH(TextSmallGlyphWidth, 1);
            r[10] = r[8] + r[0] - 1;
            WINDOWS_HIT(1, r[8], r[10]);
            if (r[0] != 0) fen::St32(r, r[5], fen::Ld32(r, r[5]) | kInFooterY | kInY);
            r[8] += 18;
        }
        if (r[9] & kFlagFooterX) {
            r[0] = kGlyphX;
            FEN_CALL_NTH(TextSmallGlyphWidth, 2);
            r[10] = r[8] + r[0] - 1;
            WINDOWS_HIT(2, r[8], r[10]);
            if (r[0] != 0) fen::St32(r, r[5], fen::Ld32(r, r[5]) | kInFooterX | kInX);
            r[8] += 20;
        }
        if ((r[9] & kFlagPaged) && !(r[9] & kFlagPagesByR)) {
            r[0] = r[4];
            FEN_CALL_NTH(ListCoreHasPages, 1);
            if (r[0] == 1) {
                if (r[9] & kFlagTenPages) {
                    WINDOWS_HIT(3, r[8], r[8] + 11);
                    if (r[0] != 0) {
                        r[0] = r[4];
                        FEN_CALL(ListCorePageBack10);
                        WINDOWS_SOUND(1, kSoundPage);
                        fen::St32(r, r[5], fen::Ld32(r, r[5]) | kInPageBack10);
                    }
                    WINDOWS_HIT(4, r[8] + 14, r[8] + 25);
                    if (r[0] != 0) {
                        r[0] = r[4];
                        FEN_CALL(ListCorePageFwd10);
                        WINDOWS_SOUND(2, kSoundPage);
                        fen::St32(r, r[5], fen::Ld32(r, r[5]) | kInPageOn10);
                    }
                }
                WINDOWS_HIT(5, r[8] + 31, r[8] + 42);
                if (r[0] != 0) {
                    r[0] = r[4];
                    FEN_CALL_NTH(ListCorePagePrev, 1);
                    WINDOWS_SOUND(3, kSoundPage);
                    fen::St32(r, r[5], fen::Ld32(r, r[5]) | kInPagePrev);
                }
                WINDOWS_HIT(6, r[8] + 45, r[8] + 56);
                if (r[0] != 0) {
                    r[0] = r[4];
                    FEN_CALL_NTH(ListCorePageNext, 1);
                    WINDOWS_SOUND(4, kSoundPage);
                    fen::St32(r, r[5], fen::Ld32(r, r[5]) | kInPageNext);
                }
            }
            r[8] += 62;
        }
        FEN_CYCLES(4);
        r[10] = (r[9] & kFlagArrows) ? 1 : 0;
        if (r[10] == 0 && (r[9] & kFlagPagesByR)) {
            r[0] = r[4];
            FEN_CALL_NTH(ListCoreHasPages, 2);
            r[10] = r[0] == 1 ? 1 : 0;
        }
        if (r[10] != 0) {
            if (!(r[9] & kFlagNoFirstArrow)) {
                WINDOWS_HIT(7, r[8], r[8] + 11);
                if (r[0] != 0) {
                    fen::St32(r, r[5], fen::Ld32(r, r[5]) | kInFirstArrow);
                    if (r[9] & kFlagPagesByR) {
                        r[0] = r[4];
                        FEN_CALL_NTH(ListCorePageNext, 2);
                        WINDOWS_SOUND(5, kSoundPage);
                        fen::St32(r, r[5], fen::Ld32(r, r[5]) | kInRUp);
                    } else {
                        WINDOWS_SOUND(6, kSoundConfirm);
                    }
                }
            }
            if (!(r[9] & kFlagNoSecondArrow)) {
                WINDOWS_HIT(8, r[8] + 14, r[8] + 25);
                if (r[0] != 0) {
                    fen::St32(r, r[5], fen::Ld32(r, r[5]) | kInSecondArrow);
                    if (r[9] & kFlagPagesByR) {
                        r[0] = r[4];
                        FEN_CALL_NTH(ListCorePagePrev, 2);
                        WINDOWS_SOUND(7, kSoundPage);
                        fen::St32(r, r[5], fen::Ld32(r, r[5]) | kInRDown);
                    } else {
                        WINDOWS_SOUND(8, kSoundConfirm);
                    }
                }
            }
        }
        FEN_CYCLES(4);
        r[10] = fen::Ld32(r, r[4] + kListRight) + 4; // A's place without a B control
        if (r[9] & kFlagCancel) {
            r[10] = fen::Ld32(r, r[4] + kListRight) - 14;
            WINDOWS_HIT(9, r[10], r[10] + 11);
            if (r[0] != 0) fen::St32(r, r[5], fen::Ld32(r, r[5]) | kInFooterB | kInB);
        }
        if (r[9] & kFlagFooterA) {
            WINDOWS_HIT(10, r[10] - 18, r[10] - 7);
            if (r[0] != 0) {
                if (r[9] & (kFlagRefuseConfirm | kFlagFooterADisabled)) {
                    fen::St32(r, r[5], fen::Ld32(r, r[5]) | kInFooterA);
                    WINDOWS_SOUND(9, kSoundRefused);
                } else {
                    fen::St32(r, r[5], fen::Ld32(r, r[5]) | kInFooterA | kInA);
                }
            }
        }
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[5]);
    if (r[1] == 0) {
        r[0] = 0;
    } else {
        r[0] = r[4];
        FEN_CALL(ListCoreMarkStart);
        r[0] = 1;
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR10);
}

#undef WINDOWS_HIT
#undef WINDOWS_SOUND
