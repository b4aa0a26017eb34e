// The processes that put the save and the backup memory in front of the
// player: the save screen, a second save screen that resets the game first,
// the backup tool, and two notice screens that end by stopping the frame loop.
#include "game/main/prompts/layout.h"

using namespace prompts;

namespace {
// Save screen.
constexpr u32 kSaveDescriptorPool = 0x02049678, kSaveVariantSetPool = 0x0204967C, kSaveResultSetPool = 0x02049680;
constexpr u32 kSaveStartPool = 0x020496EC, kSaveVariantGetPool = 0x020496F0, kSaveExitPool = 0x0204972C;
constexpr u32 kSaveUpdatePool = 0x02049A18, kSaveFirstTextsPool = 0x02049A1C, kSaveFirstFlagsPool = 0x02049A20,
              kSaveKindsPool = 0x02049A24, kSaveHeaderCodePool = 0x02049A28, kSaveMarkedCodePool = 0x02049A2C,
              kSaveStopFlagsPool = 0x02049A30, kSaveDoneTextsPool = 0x02049A34, kSaveDoneFlagsPool = 0x02049A38,
              kSaveFailTextPool = 0x02049A3C;
// Second save screen.
constexpr u32 kBDescriptorPool = 0x02049A6C, kBResultSetPool = 0x02049A70, kBStartPool = 0x02049ACC,
              kBExitPool = 0x02049B08, kBUpdatePool = 0x02049D34, kBFirstFlagsPool = 0x02049D38,
              kBFirstTextPool = 0x02049D3C, kBStopFlagsPool = 0x02049D40, kBDoneFlagsPool = 0x02049D44,
              kBFailTextPool = 0x02049D48;
// Backup tool.
constexpr u32 kToolDescriptorPool = 0x02049D78, kToolVariantSetPool = 0x02049D7C, kToolResultSetPool = 0x02049D80,
              kToolStartPool = 0x02049DEC, kToolVariantGetPool = 0x02049DF0, kToolExitPool = 0x02049E2C,
              kToolUpdatePool = 0x0204A004, kToolFirstTextsPool = 0x0204A008, kToolFirstFlagsPool = 0x0204A00C,
              kToolDoneTextsPool = 0x0204A010, kToolDoneFlagsPool = 0x0204A014;
// Notice screens and forwarders.
constexpr u32 kFwdA24TargetPool = 0x0204A024, kFwdA24ArgPool = 0x0204A028;
constexpr u32 kNoticeStartPool = 0x0204A078, kNoticeFlagsPool = 0x0204A07C, kNoticeExitPool = 0x0204A0B8,
              kNoticeUpdatePool = 0x0204A0E4;
constexpr u32 kFwdAf4TargetPool = 0x0204A0F4, kFwdAf4ArgPool = 0x0204A0F8;
constexpr u32 kNoticeBStartPool = 0x0204A148, kNoticeBFlagsPool = 0x0204A14C, kNoticeBTextPool = 0x0204A150,
              kNoticeBExitPool = 0x0204A18C;
constexpr u32 kFwdA1a0TargetPool = 0x0204A1A0;

// SaveScreenWork (180 bytes).
constexpr u32 kSaveWorkBytes = 180, kWBox = 0, kWState = 4, kWVariant = 8, kWResult = 12, kWKind = 16,
              kWCodeBefore = 20, kWParamFlags = 24, kWParams = 28, kWCallback = 160, kWCallbackArg = 164;
// SaveScreenBWork and BackupToolWork (168 bytes).
constexpr u32 kBWorkBytes = 168, kBResult = 8, kBParamFlags = 12, kBParams = 16, kBCallback = 148,
              kBCallbackArg = 152;
constexpr u32 kToolVariant = 8;
// The global record of the backup tool: result word, work block.
constexpr u32 kToolResult = 0, kToolWork = 4;
constexpr u32 kResultWord = 4; // next to each screen's pointer word

constexpr u32 kParamCallbackBit = 0x100, kResultRead = 2, kCallbackResultB = 8;
constexpr u32 kTextStop = 568, kTextSavedB = 592;
constexpr u32 kPointerX = 0xE0, kPointerY = 0x88;
constexpr u32 kWriteKindHeader = 4, kWriteKindMarked = 2, kWriteProbeFailed = 1;
constexpr u32 kProcContinue = 1, kProcEnd = 4;
} // namespace

// Prints a text by id in the screen's box, no parameter block.
#define SCREEN_PRINT(nth, box, flags, text) \
    do {                                    \
        FEN_CYCLES(5);                      \
        r[0] = (box), r[1] = (flags);       \
        r[2] = (text), r[3] = 0;            \
        FEN_CALL_NTH(TextBoxPrintId, nth);  \
    } while (0)

// A screen's start: the work block (r4) in its pointer word, the process
// parameters copied in and their flag word kept, a text box, state 0.
#define SCREEN_OPEN(bytes, cell, params, paramFlags) \
    do {                                             \
        r[0] = (bytes), r[1] = kWorkHeapKind;        \
        FEN_CALL(MemAlloc);                          \
        FEN_CYCLES(4);                               \
        r[4] = r[0];                                 \
        fen::St32(r, (cell), r[4]);                  \
        r[0] = r[4] + (params);                      \
        FEN_CALL(ProcParamGet);                      \
        FEN_CYCLES(2);                               \
        fen::St32(r, r[4] + (paramFlags), r[0]);     \
        r[0] = 0;                                    \
        FEN_CALL(TextBoxCreate);                     \
        FEN_CYCLES(3);                               \
        fen::St8(r, r[4] + kWBox, r[0]);             \
        fen::St32(r, r[4] + kWState, 0);             \
    } while (0)

// A screen's exit: its box closed, its block freed, the word at `cell` 0.
#define SCREEN_FREE(cell)                                                  \
    do {                                                                   \
        r[0] = static_cast<u32>(fen::LdS8(r, fen::Ld32(r, cell) + kWBox)); \
        FEN_CALL(TextBoxClose);                                            \
        FEN_CYCLES(2);                                                     \
        r[0] = fen::Ld32(r, cell);                                         \
        FEN_CALL(MemFree);                                                 \
        FEN_CYCLES(2);                                                     \
        fen::St32(r, (cell), 0);                                           \
    } while (0)

// The update states the screens share (work block in r4, box id in `box`):
// wait for the first text, show the pointer, the result text's second step,
// then the result word 2 once that is read.
#define SCREEN_SHARED_STATES(box, resultCell)           \
    case 1:                                             \
        r[0] = (box);                                   \
        FEN_CALL_NTH(TextBoxBusy, 1);                   \
        if (r[0] == 0) fen::St32(r, r[4] + kWState, 2); \
        break;                                          \
    case 2:                                             \
        r[0] = kPointerX, r[1] = kPointerY, r[2] = 1;   \
        FEN_CALL(PointerSpriteShow);                    \
        fen::St32(r, r[4] + kWState, 3);                \
        break;                                          \
    case 5:                                             \
        r[0] = (box);                                   \
        FEN_CALL_NTH(TextBoxBusy, 2);                   \
        if (r[0] == 0) {                                \
            r[0] = (box);                               \
            FEN_CALL(TextBoxStepB);                     \
            fen::St32(r, r[4] + kWState, 6);            \
        }                                               \
        break;                                          \
    case 6:                                             \
        r[0] = (box);                                   \
        FEN_CALL_NTH(TextBoxBusy, 3);                   \
        if (r[0] == 0) {                                \
            fen::St32(r, (resultCell), kResultRead);    \
            fen::St32(r, r[4] + kWState, 7);            \
        }                                               \
        break;

// The device did not answer: the stop text stays and the game stops.
#define SCREEN_STOP_STATE(box)                        \
    case 8:                                           \
        r[0] = (box);                                 \
        FEN_CALL_NTH(TextBoxBusy, 4);                 \
        if (r[0] == 0) FEN_CALL(BackupFailureNotice); \
        break;

// A notice screen's start: a one-byte block holding its box, one text.
#define NOTICE_OPEN(cell, flags, text)                                                  \
    do {                                                                                \
        r[0] = 1, r[1] = kWorkHeapKind;                                                 \
        FEN_CALL(MemAlloc);                                                             \
        FEN_CYCLES(3);                                                                  \
        r[4] = r[0];                                                                    \
        fen::St32(r, (cell), r[4]);                                                     \
        r[0] = 0;                                                                       \
        FEN_CALL(TextBoxCreate);                                                        \
        FEN_CYCLES(2);                                                                  \
        fen::St8(r, r[4] + kWBox, r[0]);                                                \
        SCREEN_PRINT(1, static_cast<u32>(fen::LdS8(r, r[4] + kWBox)), (flags), (text)); \
    } while (0)

// Requests the save screen with a variant; the variant and the result word are
// set once the sequencer took the request.
FEN_FUNC(ProcParamSetDefault) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kSaveDescriptorPool);
    FEN_CALL(ProcRequestWithParam);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        fen::St32(r, fen::Ld32(r, kSaveVariantSetPool), r[4]);
        fen::St32(r, fen::Ld32(r, kSaveResultSetPool) + kResultWord, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Save screen start: the work block, the parameter block, the text box.
FEN_FUNC(SaveScreenStart) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    SCREEN_OPEN(kSaveWorkBytes, fen::Ld32(r, kSaveStartPool), kWParams, kWParamFlags);
    fen::St32(r, r[4] + kWVariant, fen::Ld32(r, fen::Ld32(r, kSaveVariantGetPool)));
    fen::St32(r, fen::Ld32(r, kSaveStartPool) + kResultWord, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Save screen exit.
FEN_FUNC(SaveScreenExit) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSaveExitPool);
    if (fen::Ld32(r, r[4]) != 0) SCREEN_FREE(r[4]);
    FEN_POP_RETURN(kR4);
}

// Save screen, once a frame: message, save, result message; 4 when it ends.
FEN_FUNC(SaveScreenUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[5] = fen::Ld32(r, kSaveUpdatePool);
    r[4] = fen::Ld32(r, r[5]);
    r[6] = fen::Ld32(r, r[4] + kWVariant);
    const u32 box = static_cast<u32>(fen::LdS8(r, r[4] + kWBox));
    switch (fen::Ld32(r, r[4] + kWState)) {
    case 0:
        SCREEN_PRINT(1, box, fen::Ld32(r, kSaveFirstFlagsPool),
                     fen::Ld16(r, fen::Ld32(r, kSaveFirstTextsPool) + 2 * r[6]));
        fen::St32(r, r[4] + kWState, 1);
        break;
    case 3:
        FEN_CALL(SleepModeDisable);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kWKind, fen::Ld32(r, fen::Ld32(r, kSaveKindsPool) + 4 * r[6]));
        if (fen::Ld32(r, r[4] + kWKind) == kWriteKindHeader) {
            r[0] = fen::Ld32(r, kSaveHeaderCodePool);
            FEN_CALL_NTH(SaveHeaderWrite, 1);
            r[0] = kSaveKindNoHeader;
            FEN_CALL_NTH(SaveDataWrite, 1);
            fen::St32(r, r[4] + kWResult, r[0]);
        } else if (fen::Ld32(r, r[4] + kWKind) == kWriteKindMarked) {
            // A marked code is raised by one for the save and put back once it succeeded.
            FEN_CALL(SaveStateQuery);
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kWCodeBefore, r[0]);
            if (r[0] == fen::Ld32(r, kSaveMarkedCodePool)) {
                r[0] = fen::Ld32(r, r[4] + kWCodeBefore) + 1;
                FEN_CALL_NTH(SaveHeaderWrite, 2);
            }
            FEN_CYCLES(2);
            r[0] = kSaveKindNoHeader;
            FEN_CALL_NTH(SaveDataWrite, 2);
            FEN_CYCLES(4);
            fen::St32(r, r[4] + kWResult, r[0]);
            if (r[0] == 0 && fen::Ld32(r, r[4] + kWCodeBefore) == fen::Ld32(r, kSaveMarkedCodePool)) {
                r[0] = fen::Ld32(r, r[4] + kWCodeBefore);
                FEN_CALL_NTH(SaveHeaderWrite, 3);
            }
        } else {
            r[0] = fen::Ld32(r, r[4] + kWKind);
            FEN_CALL_NTH(SaveDataWrite, 3);
            fen::St32(r, r[4] + kWResult, r[0]);
        }
        FEN_CALL(SleepModeEnable);
        fen::St32(r, r[4] + kWState, 4);
        break;
    case 4:
        FEN_CALL(PointerSpriteHide);
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[4] + kWResult) == kWriteProbeFailed) {
            SCREEN_PRINT(2, box, fen::Ld32(r, kSaveStopFlagsPool), kTextStop);
            fen::St32(r, r[4] + kWState, 8);
        } else if (fen::Ld32(r, r[4] + kWResult) == 0) {
            SCREEN_PRINT(3, box, fen::Ld32(r, kSaveDoneFlagsPool),
                         fen::Ld16(r, fen::Ld32(r, kSaveDoneTextsPool) + 2 * r[6]));
            fen::St32(r, r[4] + kWState, 5);
        } else {
            SCREEN_PRINT(4, box, fen::Ld32(r, kSaveDoneFlagsPool), fen::Ld32(r, kSaveFailTextPool));
            fen::St32(r, r[4] + kWState, 5);
        }
        break;
    case 7:
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kWState, 9);
        if (fen::Ld32(r, r[4] + kWParamFlags) & kParamCallbackBit) {
            r[0] = fen::Ld32(r, r[4] + kWCallbackArg), r[1] = fen::Ld32(r, r[5] + kResultWord);
            FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kWCallback));
        }
        r[0] = kProcEnd;
        FEN_POP_RETURN(kR4ToR6);
        SCREEN_SHARED_STATES(box, r[5] + kResultWord)
        SCREEN_STOP_STATE(box)
    default: break;
    }
    FEN_CYCLES(2);
    r[0] = kProcContinue;
    FEN_POP_RETURN(kR4ToR6);
}

// Requests the second save screen (no caller in the program).
FEN_FUNC(SaveScreenBRequest) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[2] = r[1], r[1] = r[0], r[3] = r[0];
    r[0] = fen::Ld32(r, kBDescriptorPool);
    FEN_CALL(ProcRequestWithParam);
    FEN_CYCLES(2);
    if (r[0] != 0) fen::St32(r, fen::Ld32(r, kBResultSetPool) + kResultWord, 0);
    FEN_POP_RETURN(kR3);
}

// Second save screen start.
FEN_FUNC(SaveScreenBStart) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    SCREEN_OPEN(kBWorkBytes, fen::Ld32(r, kBStartPool), kBParams, kBParamFlags);
    fen::St32(r, fen::Ld32(r, kBStartPool) + kResultWord, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Second save screen exit.
FEN_FUNC(SaveScreenBExit) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kBExitPool);
    if (fen::Ld32(r, r[4]) != 0) SCREEN_FREE(r[4]);
    FEN_POP_RETURN(kR4);
}

// Second save screen, once a frame: the game is reset, then saved with mode 0.
FEN_FUNC(SaveScreenBUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= 8;
    r[5] = fen::Ld32(r, kBUpdatePool);
    r[4] = fen::Ld32(r, r[5]);
    const u32 box = static_cast<u32>(fen::LdS8(r, r[4] + kWBox));
    switch (fen::Ld32(r, r[4] + kWState)) {
    case 0:
        SCREEN_PRINT(1, box, fen::Ld32(r, kBFirstFlagsPool), fen::Ld32(r, kBFirstTextPool));
        fen::St32(r, r[4] + kWState, 1);
        break;
    case 3:
        FEN_CALL(SleepModeDisable);
        FEN_CALL(GameResetB);
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_CALL(SaveDataWrite);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kBResult, r[0]);
        FEN_CALL(SleepModeEnable);
        fen::St32(r, r[4] + kWState, 4);
        break;
    case 4:
        FEN_CALL(PointerSpriteHide);
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[4] + kBResult) == kWriteProbeFailed) {
            SCREEN_PRINT(2, box, fen::Ld32(r, kBStopFlagsPool), kTextStop);
            fen::St32(r, r[4] + kWState, 8);
        } else if (fen::Ld32(r, r[4] + kBResult) == 0) {
            SCREEN_PRINT(3, box, fen::Ld32(r, kBDoneFlagsPool), kTextSavedB);
            fen::St32(r, r[4] + kWState, 5);
        } else {
            SCREEN_PRINT(4, box, fen::Ld32(r, kBDoneFlagsPool), fen::Ld32(r, kBFailTextPool));
            fen::St32(r, r[4] + kWState, 5);
        }
        break;
    case 7:
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kWState, 9);
        r[0] = r[fen::SP];
        FEN_CALL(GlobalByte9Copy);
        FEN_CYCLES(2);
        r[0] = fen::Ld8(r, r[fen::SP]);
        FEN_CALL(TextFrameStyleSet);
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[4] + kBParamFlags) & kParamCallbackBit) {
            r[0] = fen::Ld32(r, r[4] + kBCallbackArg), r[1] = kCallbackResultB;
            FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kBCallback));
        }
        r[0] = kProcEnd;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4ToR5);
        SCREEN_SHARED_STATES(box, r[5] + kResultWord)
        SCREEN_STOP_STATE(box)
    default: break;
    }
    FEN_CYCLES(2);
    r[0] = kProcContinue;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR5);
}

// Requests the backup tool with a variant (0 erase, 1 scramble).
FEN_FUNC(BackupToolRequest) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kToolDescriptorPool);
    FEN_CALL(ProcRequestWithParam);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        fen::St32(r, fen::Ld32(r, kToolVariantSetPool), r[4]);
        fen::St32(r, fen::Ld32(r, kToolResultSetPool), 0);
    }
    FEN_POP_RETURN(kR4);
}

// Backup tool start.
FEN_FUNC(BackupToolStart) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR5 | kLr);
    r[5] = fen::Ld32(r, kToolStartPool);
    SCREEN_OPEN(kBWorkBytes, r[5] + kToolWork, kBParams, kBParamFlags);
    fen::St32(r, r[4] + kToolVariant, fen::Ld32(r, fen::Ld32(r, kToolVariantGetPool)));
    fen::St32(r, r[5] + kToolResult, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR5);
}

// Backup tool exit.
FEN_FUNC(BackupToolExit) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kToolExitPool);
    if (fen::Ld32(r, r[4] + kToolWork) != 0) SCREEN_FREE(r[4] + kToolWork);
    FEN_POP_RETURN(kR4);
}

// Backup tool, once a frame: message, erase or scramble, result message.
FEN_FUNC(BackupToolUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[5] = fen::Ld32(r, kToolUpdatePool);
    r[4] = fen::Ld32(r, r[5] + kToolWork);
    r[6] = fen::Ld32(r, r[4] + kToolVariant);
    const u32 box = static_cast<u32>(fen::LdS8(r, r[4] + kWBox));
    switch (fen::Ld32(r, r[4] + kWState)) {
    case 0:
        SCREEN_PRINT(1, box, fen::Ld32(r, kToolFirstFlagsPool),
                     fen::Ld16(r, fen::Ld32(r, kToolFirstTextsPool) + 2 * r[6]));
        fen::St32(r, r[4] + kWState, 1);
        break;
    case 3:
        FEN_CALL(SleepModeDisable);
        FEN_CYCLES(2);
        if (r[6] == 0)
            FEN_CALL(BackupEraseAll);
        else if (r[6] == 1)
            FEN_CALL(BackupScramble);
        FEN_CALL(SleepModeEnable);
        fen::St32(r, r[4] + kWState, 4);
        break;
    case 4:
        FEN_CALL(PointerSpriteHide);
        SCREEN_PRINT(2, box, fen::Ld32(r, kToolDoneFlagsPool),
                     fen::Ld16(r, fen::Ld32(r, kToolDoneTextsPool) + 2 * r[6]));
        fen::St32(r, r[4] + kWState, 5);
        break;
    case 7:
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kWState, 8);
        if (fen::Ld32(r, r[4] + kBParamFlags) & kParamCallbackBit) {
            r[0] = fen::Ld32(r, r[4] + kBCallbackArg), r[1] = fen::Ld32(r, r[5] + kToolResult);
            FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kBCallback));
        }
        r[0] = kProcEnd;
        FEN_POP_RETURN(kR4ToR6);
        SCREEN_SHARED_STATES(box, r[5] + kToolResult)
    default: break;
    }
    FEN_CYCLES(2);
    r[0] = kProcContinue;
    FEN_POP_RETURN(kR4ToR6);
}

// Forwarder with a fixed argument, both named by game data.
FEN_FUNC(ForwardLit4a024) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kFwdA24ArgPool);
    FEN_JUMP(fen::Ld32(r, kFwdA24TargetPool));
}

// Notice screen start: a box with the stop text 568.
FEN_FUNC(NoticeScreenStart) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    NOTICE_OPEN(fen::Ld32(r, kNoticeStartPool), fen::Ld32(r, kNoticeFlagsPool), kTextStop);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Notice screen exit.
FEN_FUNC(NoticeScreenExit) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kNoticeExitPool);
    SCREEN_FREE(r[4]);
    FEN_POP_RETURN(kR4);
}

// Notice screen, once a frame: stops the game once its text is shown.
FEN_FUNC(NoticeScreenUpdate) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = static_cast<u32>(fen::LdS8(r, fen::Ld32(r, fen::Ld32(r, kNoticeUpdatePool)) + kWBox));
    FEN_CALL(TextBoxBusy);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_CALL(BackupFailureNotice);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Forwarder for overlay 34's head routine.
FEN_FUNC(ForwardLit4a0f4) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kFwdAf4ArgPool);
    FEN_JUMP(fen::Ld32(r, kFwdAf4TargetPool));
}

// Second notice screen start: its own flags and text.
FEN_FUNC(NoticeScreenBStart) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    NOTICE_OPEN(fen::Ld32(r, kNoticeBStartPool), fen::Ld32(r, kNoticeBFlagsPool), fen::Ld32(r, kNoticeBTextPool));
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Second notice screen exit.
FEN_FUNC(NoticeScreenBExit) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kNoticeBExitPool);
    SCREEN_FREE(r[4]);
    FEN_POP_RETURN(kR4);
}

// Forwarder for overlay 13.
FEN_FUNC(ForwardLit4a1a0) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kFwdA1a0TargetPool));
}
#undef SCREEN_PRINT
#undef SCREEN_OPEN
#undef SCREEN_FREE
#undef SCREEN_SHARED_STATES
#undef SCREEN_STOP_STATE
#undef NOTICE_OPEN
