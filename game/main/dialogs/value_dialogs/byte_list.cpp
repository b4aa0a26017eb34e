// The byte-list dialog processes A (12 entries) and B (16 entries): a byte-list
// window filled from a per-entry read, written back per entry when confirmed,
// then the request's end routine; and the keyboard opened as a process.
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::values;

namespace {
constexpr u32 kCreateFlags = 0x9833, kBlockHalfword = 8, kBlockTitleHeight = 12, kTitleHeight = 16, kRowArg = 8;
constexpr u32 kKeyboardDescriptor = 0x020367EC;
} // namespace

// The two dialogs are twins: the bodies below serve both. The per-entry read and
// write routines of this build are empty leaves: every byte starts at 0 and the
// write-back stores nothing.
// Requests the dialog's process with a parameter word and block.
#define BYTE_LIST_REQUEST(kDescriptor, kRequestRecord)                         \
    FEN_CYCLES(4);                                                             \
    fen::Push(r, kR4 | kLr);                                                   \
    r[2] = r[1];                                                               \
    r[1] = r[0];                                                               \
    r[0] = fen::Ld32(r, kDescriptor);                                          \
    FEN_CALL(ProcRequestWithParam);                                            \
    FEN_CYCLES(2);                                                             \
    if (r[0] != 0) fen::St8(r, fen::Ld32(r, kRequestRecord) + kByteResult, 0); \
    FEN_POP_RETURN(kR4);

// Start: the work object, the bytes, the window.
#define BYTE_LIST_START(kEntries, kBytes, kStartRecord, kHalfword, kWindowA, kWindowB) \
    FEN_CYCLES(6);                                                                     \
    fen::Push(r, kR4 | kR5 | kLr);                                                     \
    r[fen::SP] -= 8;                                                                   \
    r[5] = fen::Ld32(r, kStartRecord);                                                 \
    r[0] = kBytes;                                                                     \
    r[1] = kWorkHeapKind;                                                              \
    FEN_CALL(MemAlloc);                                                                \
    FEN_CYCLES(3);                                                                     \
    r[4] = r[0];                                                                       \
    fen::St32(r, r[5] + kWork, r[4]);                                                  \
    r[0] = r[4] + kParams;                                                             \
    FEN_CALL(ProcParamGet);                                                            \
    FEN_CYCLES(4);                                                                     \
    fen::St32(r, r[4] + kParamWord, r[0]);                                             \
    for (r[1] = 0; r[1] < kEntries; r[1]++) {                                          \
        FEN_CYCLES(4);                                                                 \
        fen::St8(r, r[4] + kListBytes + r[1], 0);                                      \
    }                                                                                  \
    fen::St32(r, r[4] + kParams, 0);                                                   \
    fen::St16(r, r[4] + kParams + kBlockHalfword, fen::Ld32(r, kHalfword));            \
    fen::St32(r, r[4] + kParams + kBlockTitleHeight, kTitleHeight);                    \
    r[0] = fen::Ld32(r, kWindowA);                                                     \
    r[1] = fen::Ld32(r, r[4] + kParamWord) | kCreateFlags;                             \
    r[2] = r[4] + kParams;                                                             \
    r[3] = fen::Ld32(r, kWindowB);                                                     \
    fen::OutArg(r, 0, kRowArg);                                                        \
    fen::OutArg(r, 1, r[4] + kListBytes);                                              \
    FEN_CALL(MenuToggleCreate);                                                        \
    FEN_CYCLES(4);                                                                     \
    fen::St8(r, r[4] + kListWindow, r[0]);                                             \
    fen::St32(r, r[4] + kState, 0);                                                    \
    fen::St8(r, r[5] + kByteResult, 0);                                                \
    r[0] = 1;                                                                          \
    r[fen::SP] += 8;                                                                   \
    FEN_POP_RETURN(kR4 | kR5);

// Exit: the window closed and the work object freed.
#define BYTE_LIST_EXIT(kExitRecord)                                \
    FEN_CYCLES(4);                                                 \
    fen::Push(r, kR4 | kLr);                                       \
    r[4] = fen::Ld32(r, kExitRecord);                              \
    if (fen::Ld32(r, r[4] + kWork) == 0) FEN_POP_RETURN(kR4);      \
    r[0] = fen::LdS8(r, fen::Ld32(r, r[4] + kWork) + kListWindow); \
    FEN_CALL(MenuToggleClose);                                     \
    FEN_CYCLES(2);                                                 \
    r[0] = fen::Ld32(r, r[4] + kWork);                             \
    FEN_CALL(MemFree);                                             \
    FEN_CYCLES(2);                                                 \
    fen::St32(r, r[4] + kWork, 0);                                 \
    FEN_POP_RETURN(kR4);

// One frame: wait for the window, take its answer, end.
#define BYTE_LIST_UPDATE(kUpdateRecord)                                      \
    FEN_CYCLES(5);                                                           \
    fen::Push(r, kR4 | kR5 | kLr);                                           \
    r[5] = fen::Ld32(r, kUpdateRecord);                                      \
    r[4] = fen::Ld32(r, r[5] + kWork);                                       \
    switch (fen::Ld32(r, r[4] + kState)) {                                   \
    case 0:                                                                  \
        r[0] = fen::LdS8(r, r[4] + kListWindow);                             \
        FEN_CALL(MenuOptIsChoosing_at_0202DF44);                             \
        FEN_CYCLES(2);                                                       \
        if (r[0] == 0) fen::St32(r, r[4] + kState, 1);                       \
        break;                                                               \
    case 1:                                                                  \
        r[0] = fen::LdS8(r, r[4] + kListWindow);                             \
        FEN_CALL(MenuOptIsOpen_at_0202DF24);                                 \
        FEN_CYCLES(2);                                                       \
        if (r[0] != 0) break;                                                \
        r[0] = fen::LdS8(r, r[4] + kListWindow);                             \
        FEN_CALL(MenuOptConfirmed_at_0202DF64);                              \
        FEN_CYCLES(2);                                                       \
        fen::St8(r, r[5] + kByteResult, r[0]);                               \
        fen::St32(r, r[4] + kState, 2);                                      \
        break;                                                               \
    case 2:                                                                  \
        fen::St32(r, r[4] + kState, 3);                                      \
        FEN_CYCLES(3);                                                       \
        if ((fen::Ld32(r, r[4] + kParamWord) & proc::kParamCallsEnd) != 0) { \
            r[0] = fen::Ld32(r, r[4] + kEndArg);                             \
            r[1] = fen::Ld8(r, r[5] + kByteResult);                          \
            FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kEndRoutine));              \
        }                                                                    \
        r[0] = proc::kUpdateExit;                                            \
        FEN_POP_RETURN(kR4 | kR5);                                           \
    default: break;                                                          \
    }                                                                        \
    r[0] = proc::kUpdateGoOn;                                                \
    FEN_POP_RETURN(kR4 | kR5);

// Dialog A: 12 entries.
FEN_FUNC(ByteListDlgARequest) { BYTE_LIST_REQUEST(0x02036350, 0x02036354); }
FEN_FUNC(ByteListDlgAStart) { BYTE_LIST_START(12, 176, 0x0203642C, 0x02036430, 0x02036434, 0x02036438); }
FEN_FUNC(ByteListDlgAExit) { BYTE_LIST_EXIT(0x02036474); }
FEN_FUNC(ByteListDlgAUpdate) { BYTE_LIST_UPDATE(0x02036568); }

// Dialog B: 16 entries.
FEN_FUNC(ByteListDlgBRequest) { BYTE_LIST_REQUEST(0x02036598, 0x0203659C); }
FEN_FUNC(ByteListDlgBStart) { BYTE_LIST_START(16, 180, 0x02036674, 0x02036678, 0x0203667C, 0x02036680); }
FEN_FUNC(ByteListDlgBExit) { BYTE_LIST_EXIT(0x020366BC); }
FEN_FUNC(ByteListDlgBUpdate) { BYTE_LIST_UPDATE(0x020367B0); }

#undef BYTE_LIST_REQUEST
#undef BYTE_LIST_START
#undef BYTE_LIST_EXIT
#undef BYTE_LIST_UPDATE

// Requests the keyboard's process and opens the keyboard for it.
FEN_FUNC(DlgA488ProcOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = fen::Ld32(r, kKeyboardDescriptor);
    FEN_CALL(ProcRequest);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = r[5];
        r[2] = 0;
        r[3] = r[6];
        FEN_CALL(DlgA488Open);
    }
    FEN_POP_RETURN(kR4ToR6);
}
