// The value dialog processes: the value-array dialog edits nine values of the
// 10-byte options record, the value-byte dialog the one byte at +9 of a global
// record with a preview of each change; both ask before they write back, then
// call the request's end routine (or hand over to a follow-up).
#include <initializer_list>

#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::values;

namespace {
constexpr u32 kArrayRequestRecord = 0x020355D4, kArrayRequestDescriptor = 0x020355D8, kArrayOpenRecord = 0x02035638,
              kArrayOpenDescriptor = 0x0203563C, kArrayStartRecord = 0x02035764, kArrayExitRecord = 0x020357EC,
              kArrayUpdateRecord = 0x02035CCC, kArrayWindowA = 0x02035CD0, kArrayWindowB = 0x02035CD4,
              kArrayPrintFlags = 0x02035CD8, kArrayTextId = 0x02035CDC, kArrayMenuItems = 0x02035CE0;
constexpr u32 kByteDescriptor = 0x02035DA8, kByteOpenRecord = 0x02035DAC, kByteExitRecord = 0x02035E34,
              kByteUpdateRecord = 0x0203630C, kByteWindowA = 0x02036310, kByteWindowB = 0x02036314,
              kBytePrintFlags = 0x02036318, kByteTextId = 0x0203631C, kByteMenuItems = 0x02036320;
constexpr u32 kCreateFlags = 0x1833, kArrayTitle = 388, kByteTitle = 424, kBlockHalfword = 8, kBlockTitleHeight = 12,
              kTitleHeight = 16, kValueCount = 9, kMenuFlags = 19, kEditAgain = 1, kHandOver = 1, kHandOverValue = 2;
// The nine edited values are bytes 0, 2, 1, 3 ... 8 of the record.
constexpr u32 kSpread[kValueCount] = {0, 2, 1, 3, 4, 5, 6, 7, 8};

bool Shown(u32* r, u32 address) { return fen::LdS8(r, address) != fen::Sext8(kNoWindow); }
} // namespace

// The parts both updates share: closing each element that is present (waiting
// while it is busy), the question (text box and menu) and its answer.
#define VALUE_CLOSE(n, id, BusyCall, CloseCall) \
    if (Shown(r, r[4] + (id))) {                \
        r[0] = fen::LdS8(r, r[4] + (id));       \
        FEN_CALL_NTH(BusyCall, n);              \
        FEN_CYCLES(2);                          \
        if (r[0] != 0) break;                   \
        r[0] = fen::LdS8(r, r[4] + (id));       \
        FEN_CALL_NTH(CloseCall, n);             \
        fen::St8(r, r[4] + (id), kNoWindow);    \
        break;                                  \
    }
#define VALUE_ASK(flagsPool, textPool, itemsPool) \
    if (!Shown(r, r[4] + kTextBox)) {             \
        r[0] = 0;                                 \
        FEN_CALL(TextBoxCreate);                  \
        FEN_CYCLES(3);                            \
        fen::St8(r, r[4] + kTextBox, r[0]);       \
        r[0] = fen::LdS8(r, r[4] + kTextBox);     \
        r[1] = fen::Ld32(r, flagsPool);           \
        r[2] = fen::Ld32(r, textPool);            \
        r[3] = 0;                                 \
        FEN_CALL(TextBoxPrintId);                 \
    }                                             \
    FEN_CYCLES(2);                                \
    if (!Shown(r, r[4] + kMenu)) {                \
        r[0] = 0;                                 \
        r[1] = kMenuFlags;                        \
        r[2] = 0;                                 \
        r[3] = fen::Ld32(r, itemsPool);           \
        FEN_CALL(MenuAOpenTextIds);               \
        FEN_CYCLES(2);                            \
        fen::St8(r, r[4] + kMenu, r[0]);          \
    }                                             \
    fen::St32(r, r[4] + kState, 3);
#define VALUE_ANSWER()                            \
    r[0] = fen::LdS8(r, r[4] + kMenu);            \
    FEN_CALL(MenuAResult);                        \
    FEN_CYCLES(2);                                \
    if (r[0] != 0) break;                         \
    r[0] = fen::LdS8(r, r[4] + kMenu);            \
    FEN_CALL(MenuASelectedItem);                  \
    FEN_CYCLES(2);                                \
    fen::St32(r, r[fen::SP], r[0]);               \
    r[0] = fen::LdS8(r, r[4] + kTextBox);         \
    FEN_CALL(TextBoxStepB);                       \
    FEN_CYCLES(3);                                \
    if (fen::Ld32(r, r[fen::SP]) == kEditAgain) { \
        fen::St32(r, r[4] + kState, 0);           \
    } else {                                      \
        r[0] = 1;                                 \
        FEN_CALL(StoreByteArg);                   \
        fen::St32(r, r[4] + kState, 4);           \
    }

// The value window, created when missing.
#define VALUE_WINDOW(title, windowA, windowB, values)                   \
    if (!Shown(r, r[4] + kListWindow)) {                                \
        fen::St32(r, r[4] + kParams, 0);                                \
        fen::St16(r, r[4] + kParams + kBlockHalfword, title);           \
        fen::St32(r, r[4] + kParams + kBlockTitleHeight, kTitleHeight); \
        r[0] = fen::Ld32(r, windowA);                                   \
        r[1] = fen::Ld32(r, r[4] + kParamWord) | kCreateFlags;          \
        r[2] = r[4] + kParams;                                          \
        r[3] = fen::Ld32(r, windowB);                                   \
        fen::OutArg(r, 0, kValueCount);                                 \
        fen::OutArg(r, 1, r[4] + (values));                             \
        FEN_CALL(MenuOptCreate);                                        \
        FEN_CYCLES(2);                                                  \
        fen::St8(r, r[4] + kListWindow, r[0]);                          \
    }

// State 0: the answer's windows go first, then the value window.
#define VALUE_PREPARE(title, windowA, windowB, values)          \
    if (r[1] == 0) {                                            \
        do {                                                    \
            VALUE_CLOSE(1, kTextBox, TextBoxBusy, TextBoxClose) \
            VALUE_CLOSE(1, kMenu, MenuAIsOpen, MenuAClose)      \
            VALUE_WINDOW(title, windowA, windowB, values)       \
            fen::St32(r, r[4] + kState, 1);                     \
        } while (false);                                        \
        r[1] = fen::Ld32(r, r[4] + kState);                     \
    }
// State 2: the value window closes, then the question.
#define VALUE_ASK_STEP(flagsPool, textPool, itemsPool) \
    if (Shown(r, r[4] + kListWindow)) {                \
        r[0] = fen::LdS8(r, r[4] + kListWindow);       \
        FEN_CALL_NTH(MenuOptIsOpen, 1);                \
        FEN_CYCLES(2);                                 \
        if (r[0] != 0) break;                          \
        r[0] = fen::LdS8(r, r[4] + kListWindow);       \
        FEN_CALL_NTH(MenuOptClose, 1);                 \
        fen::St8(r, r[4] + kListWindow, kNoWindow);    \
        break;                                         \
    }                                                  \
    VALUE_ASK(flagsPool, textPool, itemsPool)
// State 4: close what is left, one at a time.
#define VALUE_CLOSE_STEP()                                   \
    VALUE_CLOSE(2, kListWindow, MenuOptIsOpen, MenuOptClose) \
    VALUE_CLOSE(2, kTextBox, TextBoxBusy, TextBoxClose)      \
    VALUE_CLOSE(2, kMenu, MenuAIsOpen, MenuAClose)           \
    fen::St32(r, r[4] + kState, 5);

// Exit: whatever is still open closed, the work object freed.
#define VALUE_EXIT(record)                          \
    FEN_CYCLES(5);                                  \
    fen::Push(r, kR4 | kR5 | kLr);                  \
    r[5] = fen::Ld32(r, record);                    \
    r[4] = fen::Ld32(r, r[5] + kWork);              \
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5);       \
    if (Shown(r, r[4] + kListWindow)) {             \
        r[0] = fen::LdS8(r, r[4] + kListWindow);    \
        FEN_CALL(MenuOptClose);                     \
        fen::St8(r, r[4] + kListWindow, kNoWindow); \
    }                                               \
    FEN_CYCLES(2);                                  \
    if (Shown(r, r[4] + kTextBox)) {                \
        r[0] = fen::LdS8(r, r[4] + kTextBox);       \
        FEN_CALL(TextBoxClose);                     \
        fen::St8(r, r[4] + kTextBox, kNoWindow);    \
    }                                               \
    FEN_CYCLES(2);                                  \
    if (Shown(r, r[4] + kMenu)) {                   \
        r[0] = fen::LdS8(r, r[4] + kMenu);          \
        FEN_CALL(MenuAClose);                       \
        fen::St8(r, r[4] + kMenu, kNoWindow);       \
    }                                               \
    r[0] = 1;                                       \
    FEN_CALL(MsgLogSetRecording);                   \
    r[0] = r[4];                                    \
    FEN_CALL(MemFree);                              \
    FEN_CYCLES(2);                                  \
    fen::St32(r, r[5] + kWork, 0);                  \
    FEN_POP_RETURN(kR4 | kR5)

// Requests the value-array dialog.
FEN_FUNC(ValueArrayDlgRequest) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kArrayRequestRecord);
    fen::St8(r, r[4] + kAtOnce, 0);
    r[2] = r[1];
    r[1] = r[0];
    r[0] = fen::Ld32(r, kArrayRequestDescriptor);
    FEN_CALL(ProcRequestWithParam);
    FEN_CYCLES(2);
    if (r[0] != 0) fen::St8(r, r[4] + kResult, 0);
    FEN_POP_RETURN(kR4);
}

// Requests the value-array dialog and starts it at once, with a follow-up routine.
FEN_FUNC(ValueArrayDlgOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, kArrayOpenRecord);
    r[5] = r[2];
    fen::St8(r, r[4] + kAtOnce, 0);
    r[2] = r[1];
    r[1] = r[0];
    r[0] = fen::Ld32(r, kArrayOpenDescriptor);
    FEN_CALL(ProcRequestWithParam);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        fen::St8(r, r[4] + kAtOnce, 1);
        FEN_CALL(ValueArrayDlgStart);
        FEN_CYCLES(3);
        fen::St32(r, fen::Ld32(r, r[4] + kWork) + kFollowUp, r[5]);
        fen::St8(r, r[4] + kResult, 0);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Start: the work object with the nine values.
FEN_FUNC(ValueArrayDlgStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, kArrayStartRecord);
    r[0] = kArrayBytes;
    r[1] = fen::Ld8(r, r[5] + kAtOnce) != 0 ? kHeapAtOnce : kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[4] = r[0];
    fen::St32(r, r[5] + kWork, r[4]);
    r[0] = r[4] + kParams;
    FEN_CALL(ProcParamGet);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kParamWord, r[0]);
    r[0] = 0;
    FEN_CALL_NTH(MsgLogSetRecording, 1);
    r[0] = r[4] + kCopy;
    FEN_CALL(OptionsCopyOut);
    FEN_CYCLES(6);
    for (r[0] = 0; r[0] < kValueCount; r[0]++) {
        FEN_CYCLES(5);
        fen::St32(r, r[4] + kValues + 4 * r[0], fen::Ld8(r, r[4] + kCopy + kSpread[r[0]]));
        fen::St32(r, r[4] + kStartValues + 4 * r[0], fen::Ld32(r, r[4] + kValues + 4 * r[0]));
    }
    for (u32 id : {kListWindow, kTextBox, kMenu}) fen::St8(r, r[4] + id, kNoWindow);
    fen::St32(r, r[4] + kState, 0);
    fen::St32(r, r[4] + kFollowUp, 0);
    fen::St8(r, r[5] + kResult, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// The value-array dialog's exit.
FEN_FUNC(ValueArrayDlgExit) { VALUE_EXIT(kArrayExitRecord); }

// One frame of the value-array dialog: 1 to go on, 4 at the end.
FEN_FUNC(ValueArrayDlgUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[5] = fen::Ld32(r, kArrayUpdateRecord);
    r[4] = fen::Ld32(r, r[5] + kWork);
    r[1] = fen::Ld32(r, r[4] + kState);
    VALUE_PREPARE(kArrayTitle, kArrayWindowA, kArrayWindowB, kValues)
    switch (r[1]) {
    case 1:
        // Editing.
        r[0] = fen::LdS8(r, r[4] + kListWindow);
        FEN_CALL(MenuOptIsChoosing);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, r[4] + kListWindow);
        FEN_CALL(MenuOptConfirmed);
        FEN_CYCLES(3);
        if (r[0] == 1) {
            r[0] = 0;
            for (u32 k = 0; k < kValueCount; k++)
                if (fen::Ld32(r, r[4] + kValues + 4 * k) != fen::Ld32(r, r[4] + kStartValues + 4 * k)) r[0] = 1;
        }
        fen::St8(r, r[5] + kResult, r[0]);
        fen::St32(r, r[4] + kState, r[0] == 0 ? 4 : 2);
        break;
    case 2: VALUE_ASK_STEP(kArrayPrintFlags, kArrayTextId, kArrayMenuItems) break;
    case 3: VALUE_ANSWER(); break;
    case 4: VALUE_CLOSE_STEP() break;
    case 5:
        // Apply: the values back into the record's bytes, then the end routine.
        fen::St32(r, r[4] + kState, 7);
        if (fen::Ld8(r, r[5] + kResult) == 1) {
            for (u32 k = 0; k < kValueCount; k++)
                fen::St8(r, r[4] + kCopy + kSpread[k], fen::Ld32(r, r[4] + kValues + 4 * k));
            r[0] = r[4] + kCopy;
            FEN_CALL(OptionsCopyIn);
        }
        FEN_CYCLES(3);
        if ((fen::Ld32(r, r[4] + kParamWord) & proc::kParamCallsEnd) != 0) {
            r[0] = fen::Ld32(r, r[4] + kEndArg);
            r[1] = fen::Ld8(r, r[5] + kResult);
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[4] + kEndRoutine), 1);
        }
        FEN_CYCLES(2);
        if (fen::Ld32(r, r[4] + kFollowUp) != 0) {
            fen::St32(r, r[4] + kState, 6);
            break;
        }
        r[0] = proc::kUpdateExit;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5);
    case 6:
        r[0] = fen::Ld32(r, r[4] + kEndArg);
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[4] + kFollowUp), 2);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        fen::St32(r, r[4] + kState, 7);
        r[0] = proc::kUpdateExit;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5);
    default: break;
    }
    r[0] = proc::kUpdateGoOn;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// Requests the value-byte dialog and starts it at once.
FEN_FUNC(ValueByteDlgOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[6] = r[0];
    r[0] = fen::Ld32(r, kByteDescriptor);
    FEN_CALL(ProcRequestWithParam);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4ToR6);
    r[5] = fen::Ld32(r, kByteOpenRecord);
    fen::St8(r, r[5] + kByteResult, 0);
    r[0] = kByteBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[4] = r[0];
    fen::St32(r, r[5] + kWork, r[4]);
    r[0] = r[4] + kParams;
    FEN_CALL(ProcParamGet);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kParamWord, r[0]);
    r[0] = 0;
    FEN_CALL(MsgLogSetRecording);
    r[0] = r[4] + kByteValue;
    FEN_CALL(GlobalByte9Copy);
    FEN_CYCLES(8);
    r[0] = fen::Ld8(r, r[4] + kByteValue);
    fen::St32(r, r[4] + kByteEdited, r[0]);
    fen::St32(r, r[4] + kByteStart, r[0]);
    fen::St32(r, r[4] + kBytePreviewed, r[0]);
    for (u32 id : {kListWindow, kTextBox, kMenu}) fen::St8(r, r[4] + id, kNoWindow);
    fen::St32(r, r[4] + kState, 0);
    fen::St32(r, r[4] + kByteMode, r[6]);
    FEN_POP_RETURN(kR4ToR6);
}

// Exit of the value-byte dialog.
FEN_FUNC(ValueByteDlgExit) { VALUE_EXIT(kByteExitRecord); }

// One frame of the value-byte dialog: every new value previewed at once.
FEN_FUNC(ValueByteDlgUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[5] = fen::Ld32(r, kByteUpdateRecord);
    r[4] = fen::Ld32(r, r[5] + kWork);
    r[1] = fen::Ld32(r, r[4] + kState);
    VALUE_PREPARE(kByteTitle, kByteWindowA, kByteWindowB, kByteEdited)
    switch (r[1]) {
    case 1:
        r[0] = fen::LdS8(r, r[4] + kListWindow);
        FEN_CALL(MenuOptIsChoosing);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            // Still editing: a settled cursor previews a changed value.
            r[0] = fen::LdS8(r, r[4] + kListWindow);
            FEN_CALL(MenuOptCursorGet);
            FEN_CYCLES(2);
            if (r[0] != 0) break;
            r[0] = fen::LdS8(r, r[4] + kListWindow);
            r[1] = r[4] + kByteEdited;
            FEN_CALL(MenuOptValuesGet);
            FEN_CYCLES(3);
            if (fen::Ld32(r, r[4] + kByteEdited) == fen::Ld32(r, r[4] + kBytePreviewed)) break;
            r[0] = fen::Ld32(r, r[4] + kByteEdited) & 0xFF;
            FEN_CALL_NTH(TextFrameStyleSet, 1);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kBytePreviewed, fen::Ld32(r, r[4] + kByteEdited));
            break;
        }
        r[0] = fen::LdS8(r, r[4] + kListWindow);
        FEN_CALL(MenuOptConfirmed);
        FEN_CYCLES(3);
        if (r[0] == 1 && fen::Ld32(r, r[4] + kByteEdited) == fen::Ld32(r, r[4] + kByteStart)) r[0] = 0;
        fen::St8(r, r[5] + kByteResult, r[0]);
        fen::St32(r, r[4] + kState, r[0] == 0 ? 4 : 2);
        break;
    case 2: VALUE_ASK_STEP(kBytePrintFlags, kByteTextId, kByteMenuItems) break;
    case 3: VALUE_ANSWER(); break;
    case 4: VALUE_CLOSE_STEP() break;
    case 5: {
        // Apply: the start value back, or the new one stored (and maybe handed over).
        fen::St32(r, r[4] + kState, 6);
        fen::St32(r, r[fen::SP], 0); // hand-over
        if (fen::Ld8(r, r[5] + kByteResult) == 0) {
            fen::St8(r, r[4] + kByteValue, fen::Ld32(r, r[4] + kByteStart));
        } else {
            fen::St8(r, r[4] + kByteValue, fen::Ld32(r, r[4] + kByteEdited));
            r[0] = r[4] + kByteValue;
            FEN_CALL(GlobalByte9Store);
            FEN_CYCLES(2);
            if (fen::Ld32(r, r[4] + kByteMode) == kHandOver) fen::St32(r, r[fen::SP], 1);
        }
        r[0] = fen::Ld8(r, r[4] + kByteValue);
        FEN_CALL_NTH(TextFrameStyleSet, 2);
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[fen::SP]) != 0) {
            r[0] = kHandOverValue;
            r[1] = proc::kParamCallsEnd;
            r[2] = r[4] + kParams;
            FEN_CALL(ProcParamSetDefault);
        } else if ((fen::Ld32(r, r[4] + kParamWord) & proc::kParamCallsEnd) != 0) {
            r[0] = fen::Ld32(r, r[4] + kEndArg);
            r[1] = fen::Ld8(r, r[5] + kByteResult);
            FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kEndRoutine));
        }
        r[0] = proc::kUpdateExit;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5);
    }
    default: break;
    }
    r[0] = proc::kUpdateGoOn;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

#undef VALUE_CLOSE
#undef VALUE_WINDOW
#undef VALUE_EXIT
#undef VALUE_PREPARE
#undef VALUE_ASK_STEP
#undef VALUE_CLOSE_STEP
#undef VALUE_ASK
#undef VALUE_ANSWER
