// The four-item menu screen: a highlight moved by the direction keys through
// a table of moves or set by touching an item, confirmed or cancelled, and
// left through one successor per item or the cancel's.
#include "game/overlays/ov02/steps/screen_shapes/shapes.h"

using namespace ov02;
using namespace ov02::shapes;

namespace {
constexpr u32 kPlanes1 = 0x01, kPlanes0 = 0x14;
constexpr u32 kItems = 4, kLayoutBytes = 32, kColumnRecordBytes = 8, kMovesPerLayout = 16;
constexpr u32 kNameBytes = 22;
constexpr s32 kNoMove = -1, kBackToRemembered = -2;

// The first field of record [f][item] of one highlight column into stack word `Slot`.
template <u32 Pool, u32 Slot, u32 Nth>
fen::Flow Column(fen::Frame& f, u32* r, u32 item) {
    FEN_CYCLES(4);
    r[0] = 1;
    FEN_CALL_NTH(Ov2TestFlagBit, Nth);
    fen::St32(r, r[fen::SP] + 4 * Slot,
              fen::Ld16(r, fen::Ld32(r, Pool) + kLayoutBytes * r[0] + kColumnRecordBytes * item));
    return fen::Flow::Next;
}

// The four highlight columns' fields of record [f][item] as Ov2MarkCornersShow's
// arguments; `Nth` is the routine's first call to Ov2TestFlagBit among them.
template <u32 A, u32 B, u32 C, u32 D, u32 Nth>
fen::Flow HighlightArgs(fen::Frame& f, u32* r, u32 item) {
    FEN_DO((Column<A, 0, Nth>(f, r, item)));
    FEN_DO((Column<B, 1, Nth + 1>(f, r, item)));
    FEN_DO((Column<C, 2, Nth + 2>(f, r, item)));
    FEN_DO((Column<D, 3, Nth + 3>(f, r, item)));
    FEN_CYCLES(4);
    for (u32 i = 0; i < 4; i++) r[i] = fen::Ld32(r, r[fen::SP] + 4 * i);
    FEN_CALL(Ov2MarkCornersShow);
    return fen::Flow::Next;
}

// One key test of the input routine: `Repeat` asks the pressed-or-repeating word.
template <bool Repeat, u32 Nth>
fen::Flow KeyTest(fen::Frame& f, u32* r, u32 mask) {
    FEN_CYCLES(2);
    r[0] = mask;
    if constexpr (Repeat) {
        FEN_CALL_NTH(Ov2KeyRepeat, Nth);
    } else {
        FEN_CALL_NTH(Ov2KeyPressed, Nth);
    }
    return fen::Flow::Next;
}
} // namespace

// Load step: the chosen flag cleared, a first visit's remembered item 1, item
// 2 dropped for the other variants; the screen, its notice and the highlight.
FEN_FUNC(Ov2Step_02344AF0) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 16;
    FEN_CALL(Ov2RecordAt1024);
    r[5] = r[0];
    r[4] = fen::Ld32(r, 0x02344BF8);
    fen::St8(r, r[4] + kMenuChosen, 0);
    if (fen::Ld8(r, r[4] + kMenuRemembered) == 0) fen::St8(r, r[4] + kMenuRemembered, 1);
    FEN_CALL_NTH(Ov2Byte0, 1);
    FEN_CYCLES(6);
    if (r[0] != 0) {
        if (fen::Ld8(r, r[4] + kMenuItem) == 2) fen::St8(r, r[4] + kMenuItem, 0);
        if (fen::Ld8(r, r[4] + kMenuRemembered) == 2) fen::St8(r, r[4] + kMenuRemembered, 1);
    }
    FEN_CALL(Ov2Sub_02344C14);
    FEN_CALL(Ov2CopyNamedA);
    FEN_CALL_NTH(Ov2Byte0, 2);
    FEN_CYCLES(5);
    r[1] = fen::Ld8(r, fen::Ld32(r, 0x02344BFC) + r[0]);
    r[2] = fen::Ld8(r, r[5] + kWorkSlot) + 1;
    r[0] = 50;
    FEN_CALL(Ov2NoticeShow);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_CALL(Ov2SideIconsOpenIfMode);
    FEN_DO((HighlightArgs<0x02344C00, 0x02344C04, 0x02344C08, 0x02344C0C, 1>(
        f, r, static_cast<u32>(fen::LdS8(r, r[4] + kMenuItem)))));
    FEN_DO((Next<0x02344C10>(f, r)));
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5);
}

// Load routine: the named resources, the palette file kept in the record, priority 3 on four controls.
FEN_FUNC(Ov2Sub_02344C14) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 24;
    r[12] = fen::Ld32(r, 0x02344CD8);
    for (u32 i = 0; i < kNameBytes; i += 2) {
        FEN_CYCLES(3);
        fen::St16(r, r[fen::SP] + i, fen::Ld16(r, r[12] + i));
    }
    FEN_DO((NameLoad<0x02344CDC, 0x02344CE0, 1>(f, r)));
    FEN_DO((NameLoad<0x02344CE4, 0x02344CE8, 2>(f, r)));
    FEN_DO((NameLoad<0x02344CEC, 0x02344CF0, 3>(f, r)));
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    FEN_CALL(Ov2NameCopy63);
    FEN_CYCLES(3);
    r[1] = 0, r[2] = 4;
    FEN_CALL(Ov2FileLoad);
    FEN_CYCLES(14);
    fen::St32(r, fen::Ld32(r, 0x02344CF4) + kMenuPalette, r[0]);
    const u32 p = fen::Ld32(r, 0x02344CF8), q = fen::Ld32(r, 0x02344CFC);
    steps::BgPriority3(r, p);
    steps::BgPriority3(r, p + 2);
    steps::BgPriority3(r, q);
    steps::BgPriority3(r, q + 2);
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2Step_02344D00) { return steps::FadeStart(f, r, 2, kPlanes1, kPlanes0, 8, true, 0x02344D50); }

FEN_FUNC(Ov2Step_02344D54) { return steps::FadeWait(f, r, 0x02344D8C, 0); }

FEN_FUNC(Ov2Step_02344D90) { return steps::ModeCheck(f, r, 0x02344DB4); }

// Frame step: input, the empty routine, the decision; stays unless the decision names the successor.
FEN_FUNC(Ov2Step_02344DB8) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2Sub_02344DCC);
    FEN_CALL(Ov2Sub_02344F50);
    FEN_CALL(Ov2Sub_02344F54);
    FEN_POP_RETURN(kR3);
}

// Input routine: a touched item (lowest first) is chosen and confirmed, then
// A confirms, B cancels, then up, down, left and right move; the first action ends it.
FEN_FUNC(Ov2Sub_02344DCC) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 20;
    for (r[4] = 0; r[4] < kItems; r[4]++) {
        FEN_CYCLES(6);
        r[0] = 1;
        FEN_CALL_NTH(Ov2TestFlagBit, 1);
        r[0] = fen::Ld32(r, 0x02344F38) + kLayoutBytes * r[0] + kColumnRecordBytes * r[4];
        FEN_CALL(Ov2TouchBeganIn);
        if (r[0] == 0) continue;
        FEN_CYCLES(4);
        r[0] = 1;
        FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 1);
        fen::St8(r, fen::Ld32(r, 0x02344F3C) + kMenuItem, r[4]);
        FEN_DO((HighlightArgs<0x02344F40, 0x02344F44, 0x02344F48, 0x02344F4C, 2>(f, r, r[4])));
        r[fen::SP] += 20;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_DO((KeyTest<false, 1>(f, r, 1)));
    if (r[0] != 0) {
        r[0] = 1;
        FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 2);
    } else {
        FEN_DO((KeyTest<false, 2>(f, r, 2)));
        if (r[0] != 0) {
            r[0] = 0;
            FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 3);
        } else {
            FEN_DO((KeyTest<true, 1>(f, r, 0x40)));
            if (r[0] != 0) {
                r[0] = 1;
                FEN_CALL_NTH(Ov2StepMenuMove, 1);
            } else {
                FEN_DO((KeyTest<true, 2>(f, r, 0x80)));
                if (r[0] != 0) {
                    r[0] = 3;
                    FEN_CALL_NTH(Ov2StepMenuMove, 2);
                } else {
                    FEN_DO((KeyTest<true, 3>(f, r, 0x20)));
                    if (r[0] != 0) {
                        r[0] = 0;
                        FEN_CALL_NTH(Ov2StepMenuMove, 3);
                    } else {
                        FEN_DO((KeyTest<true, 4>(f, r, 0x10)));
                        if (r[0] != 0) {
                            r[0] = 2;
                            FEN_CALL_NTH(Ov2StepMenuMove, 4);
                        }
                    }
                }
            }
        }
    }
    r[fen::SP] += 20;
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(Ov2Sub_02344F50) { FEN_RETURN_LR(); }

// Decision routine: a cancel or a confirm (with the item's palette line lit) leaves.
FEN_FUNC(Ov2Sub_02344F54) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] == 0) {
        FEN_DO((Cue<0x02344FA4, 1>(f, r, steps::kCueCancelled)));
    } else if (r[0] == 1) {
        FEN_DO((Cue<0x02344FA4, 2>(f, r, steps::kCueConfirmed)));
        FEN_CALL(Ov2StepMenuHighlight);
        fen::St8(r, fen::Ld32(r, 0x02344FA0) + kMenuChosen, 1);
    } else {
        FEN_POP_RETURN(kR3);
    }
    FEN_DO((Next<0x02344FA4>(f, r)));
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov2Step_02344FA8) { return steps::Delay(f, r, 8, 0x02344FC4); }

// Fade-out start: the bar's closing work only after a confirm.
FEN_FUNC(Ov2Step_02344FC8) {
    FEN_CYCLES(2);
    const bool chosen = fen::Ld8(r, fen::Ld32(r, 0x02345024) + kMenuChosen) != 0;
    return FadeOut<0x02345028>(f, r, chosen, kPlanes1, kPlanes0);
}

// Close step: releases the highlight, notice and palette file, then leaves by the item chosen.
FEN_FUNC(Ov2Step_0234502C) {
    fen::Push(r, kR4 | kLr);
    FEN_DO(CloseWait<0x0234502C>(f, r));
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    FEN_CALL(Ov2MarkSetClear);
    FEN_CALL(Ov2NoticeHide);
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, 0x02345144);
    r[0] = fen::Ld32(r, r[4] + kMenuPalette);
    FEN_CALL(Ov2FileRelease);
    FEN_DO(HidePlanes<0x0234502C>(f, r, kPlanes1, kPlanes0));
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kMenuChosen) == 0) {
        FEN_DO((PairA<0x0234502C, 1>(f, r, 2, 0)));
        FEN_DO((Next<0x02345148, 1>(f, r)));
        FEN_POP_RETURN(kR4);
    }
    switch (fen::LdS8(r, r[4] + kMenuItem)) {
    case 0:
        FEN_DO((PairA<0x0234502C, 2>(f, r, 2, 1)));
        FEN_DO((Next<0x0234514C, 2>(f, r)));
        break;
    case 1:
        FEN_DO((PairA<0x0234502C, 3>(f, r, 2, 1)));
        FEN_DO((Next<0x02345150, 3>(f, r)));
        break;
    case 2:
        FEN_DO((PairA<0x0234502C, 4>(f, r, 2, 1)));
        FEN_DO((Next<0x02345154, 4>(f, r)));
        break;
    case 3:
        FEN_DO((PairA<0x0234502C, 5>(f, r, 2, 0)));
        FEN_DO((PairB<0x0234502C>(f, r, 0, 0)));
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_CALL(Ov2StepByte1Set);
        FEN_DO((Next<0x02345158, 5>(f, r)));
        break;
    default: break; // the step runs again next frame
    }
    FEN_POP_RETURN(kR4);
}

// Moves the highlight in direction r0 (0 left, 1 up, 2 right, 3 down) by the
// layout's table: -1 no move, -2 back to the item a move to item 0 left behind.
FEN_FUNC(Ov2StepMenuMove) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 16;
    r[5] = r[0];
    r[0] = 1;
    FEN_CALL_NTH(Ov2TestFlagBit, 1);
    FEN_CYCLES(8);
    r[4] = fen::Ld32(r, 0x02345238);
    const u32 item = static_cast<u32>(fen::LdS8(r, r[4] + kMenuItem));
    const u32 move =
        static_cast<u32>(fen::LdS8(r, fen::Ld32(r, 0x0234523C) + kMovesPerLayout * r[0] + kItems * item + r[5]));
    if (move == static_cast<u32>(kNoMove)) {
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (move == 0) fen::St8(r, r[4] + kMenuRemembered, item);
    fen::St8(r, r[4] + kMenuItem,
             move == static_cast<u32>(kBackToRemembered) ? fen::Ld8(r, r[4] + kMenuRemembered) : move);
    FEN_DO((Cue<0x0234515C>(f, r, steps::kCueMoved)));
    FEN_DO((HighlightArgs<0x02345240, 0x02345244, 0x02345248, 0x0234524C, 2>(
        f, r, static_cast<u32>(fen::LdS8(r, r[4] + kMenuItem)))));
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5);
}

// Lights the current item: its line of the loaded palette file goes to the same palette line.
FEN_FUNC(Ov2StepMenuHighlight) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    r[12] = fen::Ld32(r, 0x023452A0);
    for (u32 i = 0; i < kItems; i++) fen::St8(r, r[fen::SP] + i, fen::Ld8(r, r[12] + i));
    r[3] = fen::Ld32(r, 0x023452A4);
    r[1] = fen::Ld8(r, r[fen::SP] + static_cast<u32>(fen::LdS8(r, r[3] + kMenuItem)));
    r[0] = fen::Ld32(r, r[3] + kMenuPalette);
    r[2] = r[1];
    FEN_CALL(Ov2PaletteLineCopy);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}
