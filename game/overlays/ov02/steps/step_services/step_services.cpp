// Small services the steps share: forwarders to the feedback object and the
// final step's routine, a method call, the file loads of the start step and of
// named steps, a background panel's release, 16-bit text drawing and
// widening, a touch rectangle and the background job's flags.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kPostPriority = 120, kMainCharsBytes = 0x6000, kSubCharsBytes = 0x3000;
constexpr u32 kFontEntryBytes = 8, kFontReplacement = 2, kGlyphWidth = 2;
constexpr u32 kTouchLocked = 0x8000;
constexpr u32 kMethodTable = 20, kMethodSlot = 4;

// The job record: word +4 of the structure the routine's word names.
FEN_INLINE u32 JobRecord(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool) + kJobRecord); }
} // namespace

// Calls the routine of the first word with the second word's value.
FEN_FUNC(Ov2StepForwardA) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kForwardAValuePool);
    r[1] = fen::Ld32(r, kForwardARoutinePool);
    FEN_CALL_ADDRESS(r[1]);
    FEN_POP_RETURN(kR3);
}

// Resets the feedback object's member before a new cue.
FEN_FUNC(Ov2StepForwardB) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, fen::Ld32(r, kFeedbackObjectPool)) + kFeedbackMember;
    r[1] = 0;
    r[2] = fen::Ld32(r, kFeedbackResetPool);
    FEN_CALL_ADDRESS(r[2]);
    FEN_POP_RETURN(kR3);
}

// Marks the job busy and posts its routine on queue 0.
FEN_FUNC(Ov2JobStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    fen::St8(r, JobRecord(r, kJobStartPool) + kJobBusy, 1);
    r[0] = 0;
    r[1] = fen::Ld32(r, kJobRoutinePool);
    r[2] = 0;
    r[3] = kPostPriority;
    FEN_CALL(Ov2TaskPost);
    FEN_CYCLES(4);
    fen::St32(r, JobRecord(r, kJobStartPool) + kJobTask, r[0]);
    FEN_POP_RETURN(kR4);
}

// 1 while the job's routine is posted.
FEN_FUNC(Ov2JobRunning) {
    FEN_CYCLES(7);
    r[0] = fen::Ld32(r, JobRecord(r, kJobRunningPool) + kJobTask) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// 1 when there is no job record or the job is not busy.
FEN_FUNC(Ov2JobIdle) {
    FEN_CYCLES(7);
    r[1] = JobRecord(r, kJobIdlePool);
    r[0] = r[1] == 0 || fen::Ld8(r, r[1] + kJobBusy) == 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Loads the start step's file of index r0 into its slot of the file table.
FEN_FUNC(Ov2FileTableLoad) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[0] = r[1];
    r[1] = r[fen::SP];
    r[2] = 4;
    FEN_CALL(Ov2FileLoad);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kFileTablePool) + fen::Lsl(r[4], 2), r[0]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Ends a background panel: its transfer task, its characters cleared, its tile buffer freed.
FEN_FUNC(Ov2EntryRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = 1;
    r[1] = fen::Ld32(r, r[4] + kPanelTask);
    FEN_CALL(Ov2ForwardA);
    FEN_CYCLES(2);
    FEN_CALL(SysBg0CharBase);
    FEN_CYCLES(6);
    r[1] = r[0];
    r[2] =
        r[4] == fen::Ld32(r, fen::Ld32(r, kStateBgReleasePool)) + kStateBgPanels ? kMainCharsBytes : kSubCharsBytes;
    r[0] = 0;
    FEN_CALL(SysCpuFill16);
    FEN_CYCLES(2);
    r[0] = r[4] + kStatePanelBuffer;
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR4);
}

// Draws a 16-bit string glyph by glyph, each glyph centred in a cell of the
// given width; a character the font lacks draws the font's replacement glyph.
FEN_FUNC(Ov2TextDraw) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8;
    r[10] = r[0];
    r[9] = r[1];
    r[8] = r[2];
    r[7] = r[3];
    r[6] = fen::InArg(r, f, 0);
    r[5] = fen::InArg(r, f, 1);
    r[11] = fen::Ld32(r, kTextDrawFontsPool) + fen::InArg(r, f, 2) * kFontEntryBytes;
    for (;;) {
        FEN_CYCLES(4);
        r[4] = fen::Ld16(r, r[5]);
        if (r[4] == 0) break;
        r[0] = r[11];
        r[1] = r[4];
        FEN_CALL(Ov2GlyphIndex);
        FEN_CYCLES(4);
        if (r[0] == fen::Ld32(r, kTextDrawNotFoundPool)) r[0] = fen::Ld16(r, fen::Ld32(r, r[11]) + kFontReplacement);
        r[1] = r[0];
        r[0] = r[11];
        FEN_CALL(Ov2GlyphWidths);
        FEN_CYCLES(12);
        r[1] = r[9] + fen::Asr(r[6] - static_cast<u32>(fen::LdS8(r, r[0] + kGlyphWidth)), 1);
        fen::OutArg(r, 0, r[4]);
        fen::OutArg(r, 1, fen::InArg(r, f, 2));
        r[0] = r[10];
        r[2] = r[8];
        r[3] = r[7];
        FEN_CALL(Ov2ListDispatchCall);
        r[9] += r[6];
        r[5] += 2;
    }
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// A method call: word +4 of the object's table (its word +20), with the object first.
FEN_FUNC(Ov2StepCallback) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(r, fen::Ld32(r, r[0] + kMethodTable) + kMethodSlot);
    FEN_JUMP(r[12]);
}

// The bytes before the first zero byte, at most n.
FEN_FUNC(Ov2StrLengthMax) {
    FEN_CYCLES(3);
    r[2] = 0;
    while (static_cast<s32>(r[2]) < static_cast<s32>(r[1])) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[0] + r[2]) == 0) break;
        r[2] += 1;
    }
    FEN_CYCLES(2);
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Widens at most n - 1 bytes (up to a zero byte) into 16-bit characters and
// ends them with a zero character; the number widened.
FEN_FUNC(Ov2TextWiden) {
    FEN_CYCLES(4);
    r[3] = 0;
    while (static_cast<s32>(r[3]) < static_cast<s32>(r[2] - 1)) {
        FEN_CYCLES(5);
        r[12] = fen::Ld8(r, r[1] + r[3]);
        if (r[12] == 0) break;
        fen::St16(r, r[0] + fen::Lsl(r[3], 1), r[12]);
        r[3] += 1;
    }
    FEN_CYCLES(3);
    fen::St16(r, r[0] + fen::Lsl(r[3], 1), 0);
    r[0] = r[3];
    FEN_RETURN_LR();
}

// A touch that began this frame inside the rectangle (x, y, width, height).
FEN_FUNC(Ov2TouchInRect) {
    FEN_CYCLES(6);
    if ((fen::Ld16(r, fen::Ld32(r, kTouchWordPool)) & kTouchLocked) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(14);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    r[1] = fen::Ld16(r, r[0] + 0);
    r[2] = fen::Ld16(r, r[0] + 2);
    fen::St16(r, r[fen::SP] + kRectLeft, r[1]);
    fen::St16(r, r[fen::SP] + kRectTop, r[2]);
    fen::St16(r, r[fen::SP] + kRectRight, r[1] + fen::Ld16(r, r[0] + 4));
    fen::St16(r, r[fen::SP] + kRectBottom, r[2] + fen::Ld16(r, r[0] + 6));
    r[0] = r[fen::SP];
    FEN_CALL(Ov2TouchBeganIn);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Loads the named file of index r0 for a step and posts its V-blank routine.
FEN_FUNC(Ov2StepLoadNamed) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, fen::Ld32(r, kLoadNamedTablePool) + fen::Lsl(r[0], 2));
    FEN_CALL(Ov2NameCopy63);
    FEN_CYCLES(3);
    r[1] = 0;
    r[2] = 4;
    FEN_CALL(Ov2FileLoad);
    FEN_CYCLES(6);
    fen::St32(r, fen::Ld32(r, kLoadNamedBlockPool), r[0]);
    r[0] = 1;
    r[1] = fen::Ld32(r, kLoadNamedRoutinePool);
    r[2] = 0;
    r[3] = kPostPriority;
    FEN_CALL(Ov2TaskPost);
    FEN_POP_RETURN(kR3);
}
