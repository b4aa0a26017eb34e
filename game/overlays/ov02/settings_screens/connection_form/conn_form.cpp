// The connection form's set-up (records, files, objects, tasks) and its steps
// from the fade-in to the close, which hands the exit code on to the next screen.
#include "game/overlays/ov02/settings_screens/connection_form/conn_form.h"
#include "game/overlays/ov02/steps/step_shapes/step_shapes.h"

using namespace ov02;
using namespace ov02::conn_form;

namespace {
// Ov2StepConnFormLoad's words: the title's digit positions, the thumb's reciprocal, the two tasks, the next step.
constexpr u32 kLoadDigitTablePool = 0x023404B4, kLoadThumbMagicPool = 0x023404B8, kLoadBgTaskPool = 0x023404BC,
              kLoadFlashTaskPool = 0x023404C0, kLoadNextPool = 0x023404C4;
// Ov2ConnFormLoadFiles' words: the three file names, the list's background control, the five named
// loads, the work record's state and the two groups of display control registers.
constexpr u32 kFilesNameAPool = 0x0234069C, kFilesNameBPool = 0x023406A0, kFilesNameCPool = 0x023406A4,
              kFilesBgControlPool = 0x023406A8, kFilesStatePool = 0x023406D0, kFilesPriorityAPool = 0x023406D4,
              kFilesPriorityBPool = 0x023406D8;
constexpr u32 kWordSetAPool = 0x023402C8;
// The steps' successors and the close step's words.
constexpr u32 kFadeInNextPool = 0x02340768, kFadeWaitNextPool = 0x0234079C, kDelayNextPool = 0x02340F50,
              kFadeOutNextPool = 0x02340F9C, kCloseNameLoadPool = 0x0234126C, kCloseLoaderPool = 0x02341270,
              kCloseBgRegistersPool = 0x02341274, kCloseWorkPointerPool = 0x02341290, kSlotStateWorkPool = 0x02342770,
              kSlotNextPool = 0x02342774;
constexpr u32 kCloseNextNamePool = 0x02341278, kCloseNextAddressPool = 0x0234127C, kCloseNextOkPool = 0x02341280,
              kCloseNextTestPool = 0x02341284, kCloseNextCancelPool = 0x02341288, kCloseNextVariantPool = 0x0234128C;
constexpr u32 kMainPlanes = 0x1D, kFrameCell = 41, kMarkCellA = 80, kMarkCellB = 81, kPriority3 = 0xC00;

// The low two bits of a 16-bit display register: (x & ~3) | bits.
FEN_INLINE void SetPriority(u32* r, u32 reg, u32 bits) { fen::St16(r, reg, (fen::Ld16(r, reg) & ~3u) | bits); }

// Copies `count` bytes of a name from the overlay image, two a pass.
FEN_INLINE fen::Flow CopyName(fen::Frame& f, u32* r, u32 from, u32 to, u32 count) {
    for (u32 i = 0; i + 1 < count; i += 2) {
        FEN_CYCLES(5);
        fen::St8(r, to + i, fen::Ld8(r, from + i));
        fen::St8(r, to + i + 1, fen::Ld8(r, from + i + 1));
    }
    if (count & 1) fen::St8(r, to + count - 1, fen::Ld8(r, from + count - 1));
    return fen::Flow::Next;
}
// r[0] = the named file, loaded whole.
FEN_INLINE fen::Flow LoadFile(fen::Frame& f, u32* r, u32 name, u32 nth) {
    FEN_CYCLES(5);
    r[0] = name;
    if (nth == 1)
        FEN_CALL_NTH(Ov2NameCopy63, 1);
    else if (nth == 2)
        FEN_CALL_NTH(Ov2NameCopy63, 2);
    else
        FEN_CALL_NTH(Ov2NameCopy63, 3);
    r[1] = 0;
    r[2] = 4;
    if (nth == 1)
        FEN_CALL_NTH(Ov2FileLoad, 1);
    else if (nth == 2)
        FEN_CALL_NTH(Ov2FileLoad, 2);
    else
        FEN_CALL_NTH(Ov2FileLoad, 3);
    return fen::Flow::Next;
}
} // namespace

// Keeps a word for a routine outside the form (the connection test's failure code).
FEN_FUNC(Ov2WordSetA) {
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kWordSetAPool), r[0]);
    FEN_RETURN_LR();
}

// Builds the form for the profile being edited: records, files, title, scroll bar, objects, tasks.
FEN_FUNC(Ov2StepConnFormLoad) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 4;
    FEN_CALL_NTH(Ov2RecordAt1024, 1);
    r[5] = r[0];
    r[0] = kCfWorkBytes;
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    r[4] = r[0];
    fen::St32(r, FormState(r) + kFormWork, r[4]);
    fen::St8(r, r[4] + kCfServerMemo, fen::Ld8(r, r[5] + kWorkFlagB));
    fen::St8(r, r[4] + kCfDownButton, kItemTest);
    FEN_CALL(Ov2ConnFormResetCheck);
    FEN_CALL(Ov2ConnFormLoadFiles);
    FEN_CYCLES(4);
    if (fen::Ld8(r, FormState(r) + kFormVariant) != 0) {
        r[0] = 69, r[1] = ~0u, r[2] = 0;
    } else {
        FEN_CALL(Ov2Byte0);
        r[1] = static_cast<u32>(fen::LdS8(r, fen::Ld32(r, kLoadDigitTablePool) + r[0]));
        r[0] = 48;
        r[2] = fen::Ld8(r, r[5] + kWorkSlot) + 1;
    }
    FEN_CALL(Ov2NoticeShow);
    r[0] = 1;
    FEN_CALL(Ov2SideIconsOpenIfMode);
    FEN_CALL(Ov2CopyNamedB);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, ThumbFromScroll(FormScroll(r), fen::Ld32(r, kLoadThumbMagicPool)));
    r[0] = 2, r[1] = 85, r[2] = 241, r[3] = 65;
    FEN_CALL(Ov2ScrollBarCreate);
    r[0] = 0, r[1] = 1;
    FEN_CALL(Ov2BgCanvasOpen);
    fen::St32(r, r[4] + kCfCanvas, r[0]);
    for (r[6] = 0; r[6] < 7; r[6]++) {
        FEN_CYCLES(5);
        r[0] = 0, r[1] = kFrameCell;
        FEN_CALL_NTH(Ov2SpriteNew, 1);
        fen::St32(r, r[4] + kCfFrames + 4 * r[6], r[0]);
    }
    FEN_CYCLES(4);
    const u32 kind = fen::Ld8(r, r[5] + kWorkStatus);
    if (kind == 1 || kind == 2) {
        r[0] = 0, r[1] = kind == 1 ? kMarkCellA : kMarkCellB;
        if (kind == 1)
            FEN_CALL_NTH(Ov2SpriteNew, 2);
        else
            FEN_CALL_NTH(Ov2SpriteNew, 3);
        fen::St32(r, r[4] + kCfMark, r[0]);
        fen::St16(r, r[0] + kSprAttr2, fen::Ld16(r, r[0] + kSprAttr2) | kPriority3);
    }
    FEN_CYCLES(6);
    r[0] = 1, r[1] = fen::Ld32(r, kLoadBgTaskPool), r[2] = 0, r[3] = 110;
    FEN_CALL_NTH(Ov2TaskPost, 1);
    fen::St32(r, r[4] + kCfBgTask, r[0]);
    r[0] = 0, r[1] = fen::Ld32(r, kLoadFlashTaskPool), r[2] = 0, r[3] = 120;
    FEN_CALL_NTH(Ov2TaskPost, 2);
    fen::St32(r, r[4] + kCfFlashTask, r[0]);
    FEN_CALL(Ov2ConnFormRedraw);
    FEN_CALL(Ov2ConnFormCursorPlace);
    FEN_DO(steps::SetNext(f, r, kLoadNextPool, 2));
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A fresh visit (pair B's second word 0) starts at the top with item 0; a return keeps the place.
FEN_FUNC(Ov2ConnFormResetCheck) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    fen::St32(r, r[fen::SP], 0);
    r[0] = 0;
    r[1] = r[fen::SP];
    FEN_CALL(Ov2GetPairB);
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[fen::SP]) == 0) {
        const u32 state = FormState(r);
        fen::St16(r, state + kFormScroll, 0);
        fen::St8(r, state + kFormItem, 0);
        fen::St8(r, state + kFormSlot, 0);
    }
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// The form's graphics and its three files: the list's map (staged for transfer), B and C.
FEN_FUNC(Ov2ConnFormLoadFiles) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 72;
    const u32 nameA = r[fen::SP], nameB = r[fen::SP] + 24, nameC = r[fen::SP] + 48;
    FEN_DO(CopyName(f, r, fen::Ld32(r, kFilesNameAPool), nameA, 23));
    FEN_DO(CopyName(f, r, fen::Ld32(r, kFilesNameBPool), nameB, 21));
    FEN_DO(CopyName(f, r, fen::Ld32(r, kFilesNameCPool), nameC, 22));
    FEN_CYCLES(5);
    const u32 bg = fen::Ld32(r, kFilesBgControlPool);
    fen::St16(r, bg, (fen::Ld16(r, bg) & 0x43) | 0xE18);
    r[0] = fen::Ld32(r, 0x023406AC), r[1] = fen::Ld32(r, 0x023406B0);
    FEN_CALL_NTH(Ov2NameLoad, 1);
    r[0] = fen::Ld32(r, 0x023406B4), r[1] = fen::Ld32(r, 0x023406B8);
    FEN_CALL_NTH(Ov2NameLoad, 2);
    r[0] = fen::Ld32(r, 0x023406BC), r[1] = fen::Ld32(r, 0x023406C0);
    FEN_CALL_NTH(Ov2NameLoad, 3);
    r[0] = nameB, r[1] = fen::Ld32(r, 0x023406C4);
    FEN_CALL_NTH(Ov2NameLoad, 4);
    r[0] = fen::Ld32(r, 0x023406C8), r[1] = fen::Ld32(r, 0x023406CC);
    FEN_CALL_NTH(Ov2NameLoad, 5);
    FEN_DO(LoadFile(f, r, nameA, 1));
    r[4] = fen::Ld32(r, fen::Ld32(r, kFilesStatePool) + kFormWork);
    fen::St32(r, r[4] + kCfMap, r[0]);
    FEN_CALL(Ov2MapStageCreate);
    FEN_CALL(Ov2MapStageUpload);
    FEN_DO(LoadFile(f, r, nameB, 2));
    fen::St32(r, r[4] + kCfFileB, r[0]);
    FEN_DO(LoadFile(f, r, nameC, 3));
    fen::St32(r, r[4] + kCfFileC, r[0]);
    FEN_CYCLES(12);
    const u32 a = fen::Ld32(r, kFilesPriorityAPool), b = fen::Ld32(r, kFilesPriorityBPool);
    SetPriority(r, a, 3), SetPriority(r, a + 2, 3), SetPriority(r, a - 0x1000, 3);
    SetPriority(r, b, 2), SetPriority(r, b + 2, 3), SetPriority(r, b + 4, 2);
    r[fen::SP] += 72;
    FEN_POP_RETURN(kR4);
}

// Fade-in start on both engines, showing the sub engine's BG0 and the main engine's list planes.
FEN_FUNC(Ov2Step_02340718) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(steps::FadeBoth(f, r, 2, kMainPlanes));
    r[0] = 1, r[1] = 1;
    FEN_CALL_NTH(Ov2SetVisiblePlanes, 1);
    r[0] = 0, r[1] = kMainPlanes;
    FEN_CALL_NTH(Ov2SetVisiblePlanes, 2);
    FEN_DO(steps::SetNext(f, r, kFadeInNextPool, 2));
    FEN_POP_RETURN(0);
}

// Waits for both fades.
FEN_FUNC(Ov2Step_0234076C) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(steps::FadesBusy(f, r));
    if (r[0] == 0) FEN_DO(steps::SetNext(f, r, kFadeWaitNextPool, 2));
    FEN_POP_RETURN(0);
}

// Every frame: keys and touch, then the scroll bar's events; their workers name the way out.
FEN_FUNC(Ov2StepConnFormMain) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Ov2ConnFormKeys);
    FEN_CALL(Ov2ConnFormScrollEvents);
    FEN_POP_RETURN(0);
}

// The closing delay, with the scroll bar locked so that it no longer moves.
FEN_FUNC(Ov2Step_02340F34) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Ov2ScrollBarLock);
    r[0] = 8;
    FEN_CALL(Ov2FrameDelayStart);
    FEN_DO(steps::SetNext(f, r, kDelayNextPool, 2));
    FEN_POP_RETURN(0);
}

// After the delay, the fade-out on both engines.
FEN_FUNC(Ov2Step_02340F54) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = 1;
    FEN_CALL(Ov2EngineStateByte);
    if (r[0] == 0) {
        FEN_DO(steps::FadeBoth(f, r, 3, kMainPlanes));
        FEN_DO(steps::SetNext(f, r, kFadeOutNextPool, 2));
    }
    FEN_POP_RETURN(0);
}

// Once faded out: ends the tasks, releases objects, bar, files and planes, and hands the exit code on.
FEN_FUNC(Ov2StepConnFormClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_DO(steps::FadesBusy(f, r));
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[4] = FormWork(r);
    r[0] = 0, r[1] = fen::Ld32(r, r[4] + kCfFlashTask);
    FEN_CALL_NTH(Ov2ForwardA, 1);
    r[0] = 1, r[1] = fen::Ld32(r, r[4] + kCfBgTask);
    FEN_CALL_NTH(Ov2ForwardA, 2);
    for (r[6] = 0; r[6] < 7; r[6]++) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kCfFrames + 4 * r[6]);
        FEN_CALL_NTH(Ov2SpriteEntryRelease, 1);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kCfMark);
    if (r[0] != 0) FEN_CALL_NTH(Ov2SpriteEntryRelease, 2);
    FEN_CALL(Ov2ScrollBarRelease);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CALL(Ov2MarkSetClear);
    if (fen::Ld8(r, r[4] + kCfExit) != kItemTest) FEN_CALL(Ov2NoticeHide);
    FEN_CALL(Ov2MapStageRelease);
    r[0] = fen::Ld32(r, r[4] + kCfMap);
    FEN_CALL_NTH(Ov2FileRelease, 1);
    r[0] = fen::Ld32(r, r[4] + kCfFileB);
    FEN_CALL_NTH(Ov2FileRelease, 2);
    r[0] = fen::Ld32(r, r[4] + kCfFileC);
    FEN_CALL_NTH(Ov2FileRelease, 3);
    r[0] = fen::Ld32(r, kCloseNameLoadPool), r[1] = fen::Ld32(r, kCloseLoaderPool);
    FEN_CALL(Ov2NameLoad);
    r[0] = 1, r[1] = 1;
    FEN_CALL_NTH(Ov2ClearVisiblePlanes, 1);
    r[0] = 0, r[1] = kMainPlanes;
    FEN_CALL_NTH(Ov2ClearVisiblePlanes, 2);
    FEN_CYCLES(8);
    const u32 regs = fen::Ld32(r, kCloseBgRegistersPool);
    fen::St32(r, regs, 0);
    fen::St32(r, regs + 8, 0);
    fen::St16(r, regs - 4, (fen::Ld16(r, regs - 4) & 0x43) | 0xE10);
    FEN_CALL(Ov2RecordAt1024);
    r[5] = r[0];
    const u32 exit = fen::Ld8(r, r[4] + kCfExit);
    u32 next = 0;
    switch (exit) {
    case kItemName:
    case kItemKey:
        r[0] = exit, r[1] = 0;
        FEN_CALL_NTH(Ov2SetPairB, 1);
        r[0] = 2, r[1] = 0;
        FEN_CALL_NTH(Ov2SetPairA, 1);
        next = kCloseNextNamePool;
        break;
    case 4:
    case 5:
    case 6:
    case 9:
    case kItemServerB:
        r[0] = 2, r[1] = 0;
        FEN_CALL_NTH(Ov2SetPairA, 2);
        r[0] = exit <= 8 ? exit - 4 : exit - 6, r[1] = 0;
        FEN_CALL_NTH(Ov2SetPairB, 2);
        next = kCloseNextAddressPool;
        break;
    case kItemOk:
        FEN_CYCLES(6);
        r[0] = r[5] + kWorkMask;
        FEN_CALL_OVERLAY(SvcAuxPrefixFromMask);
        fen::St8(r, r[5] + kWorkMaskBits, r[0]);
        if (fen::Ld8(r, r[5] + kWorkFlagA) != 0) {
            const u32 fields[] = {kWorkAddress, kWorkGateway, kWorkMask};
            for (const u32 field : fields) {
                FEN_CYCLES(4);
                r[0] = r[5] + field, r[1] = 0, r[2] = 4;
                FEN_CALL_NTH(SysByteFill, 1);
            }
            fen::St8(r, r[5] + kWorkMaskBits, 0);
        }
        if (fen::Ld8(r, r[5] + kWorkFlagB) != 0) {
            r[0] = r[5] + kWorkServerA, r[1] = 0, r[2] = 8;
            FEN_CALL_NTH(SysByteFill, 2);
        }
        r[0] = 2, r[1] = 0;
        FEN_CALL_NTH(Ov2SetPairA, 3);
        r[0] = 0, r[1] = 0;
        FEN_CALL_NTH(Ov2SetPairB, 3);
        next = kCloseNextOkPool;
        break;
    case kItemTest:
        r[0] = 0, r[1] = 0;
        FEN_CALL_NTH(Ov2SetPairA, 4);
        next = kCloseNextTestPool;
        break;
    case kItemCancel:
        if (fen::Ld8(r, FormState(r) + kFormVariant) == 0) {
            r[0] = 2, r[1] = 1;
            FEN_CALL_NTH(Ov2SetPairA, 5);
            next = kCloseNextCancelPool;
        } else {
            r[0] = fen::Ld8(r, r[5] + kWorkSlot);
            FEN_CALL(Ov2SettingsEditLoad);
            r[0] = 0, r[1] = 1;
            FEN_CALL_NTH(Ov2SetPairA, 6);
            next = kCloseNextVariantPool;
        }
        break;
    default: // the choice items never close the form
        break;
    }
    if (next != 0) FEN_DO(steps::SetNext(f, r, next, 2));
    r[0] = fen::Ld32(r, kCloseWorkPointerPool);
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// After the refused-profile message: the panel's close, then file B to the screen again.
FEN_FUNC(Ov2Step_02342738) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Ov2StepWordGet);
    if (r[0] != 0) FEN_POP_RETURN(0);
    r[0] = 6;
    FEN_CALL(Ov2ObjectField148);
    FEN_CALL(Ov2StepSlotCall);
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kSlotStateWorkPool) + kFormWork) + kCfFileB);
    FEN_CALL(Ov2VblankJobStart);
    FEN_DO(steps::SetNext(f, r, kSlotNextPool, 2));
    FEN_POP_RETURN(0);
}
