// The message log ring: the last 60 lines of text printed into text boxes,
// recorded line by line while recording is on, with the entry points the
// overlays use to attach the live window, open the viewer and ask its result.
#include "game/main/prompts/layout.h"

using namespace prompts;

namespace {
// The pointer word of the log block; routines without a word of their own
// reach it through the text path's.
constexpr u32 kRecordingPool = 0x0204809C, kAddTextPool = 0x02048334, kExistsPool = 0x0204841C;
constexpr u32 kLogPool = kAddTextPool;
constexpr u32 kLineTagPool = 0x02048338, kViewerTargetPool = 0x0204835C, kRefreshTargetPool = 0x020483D4;
constexpr u32 kLineTagChars = 3, kTagFlags = 0x440;
constexpr u32 kViewerRequest = 9, kLiveLines = 11;
constexpr u8 kCr = 13, kLf = 10;
} // namespace

// Creates the log block, recording on, the ring empty.
FEN_FUNC(MsgLogCreate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR5 | kLr);
    r[5] = r[0];
    r[0] = kLogBlockBytes, r[1] = kHeapLog;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(2);
    r[4] = r[0];
    r[1] = kLogBlockBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, kLogPool), r[4]);
    fen::St32(r, r[4] + kLogOwner, r[5]);
    fen::St8(r, r[4] + kLogRecording, 1);
    FEN_CALL(MsgLogReset);
    FEN_POP_RETURN(kR4ToR5);
}

// Frees the log block.
FEN_FUNC(MsgLogDestroy) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kLogPool);
    if (fen::Ld32(r, r[4]) != 0) {
        r[0] = fen::Ld32(r, r[4]);
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

// Switches recording on or off (the dialogs pause it while they run).
FEN_FUNC(MsgLogSetRecording) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, fen::Ld32(r, kRecordingPool));
    if (r[1] != 0) fen::St8(r, r[1] + kLogRecording, r[0]);
    FEN_RETURN_LR();
}

// Whether printed text is recorded (0 without a block).
FEN_FUNC(MsgLogIsRecording) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, fen::Ld32(r, kLogPool));
    r[0] = r[1] != 0 ? fen::Ld8(r, r[1] + kLogRecording) : 0;
    FEN_RETURN_LR();
}

// Empties the ring: every entry zeroed with its parameter block initialised.
FEN_FUNC(MsgLogReset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kLogPool));
    fen::St16(r, r[4] + kLogNext, 0);
    fen::St8(r, r[4] + kLogChanged, 1);
    for (r[5] = 0; r[5] < kLogEntries; r[5]++) {
        FEN_CYCLES(4);
        r[6] = r[4] + r[5] * kLogEntryBytes;
        r[0] = r[6], r[1] = kLogEntryBytes;
        FEN_CALL(MemZero8);
        FEN_CYCLES(1);
        r[0] = r[6] + kEntryParams;
        FEN_CALL(ParamBlockInit);
    }
    FEN_POP_RETURN(kR4ToR6);
}

// Appends one line (up to 127 characters, cut at a carriage return) to the ring.
FEN_FUNC(MsgLogAppend) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[5] = r[0], r[6] = r[1], r[7] = r[2];
    FEN_CALL(MsgLogIsRecording);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4ToR7);
    FEN_CYCLES(8);
    r[4] = fen::Ld32(r, fen::Ld32(r, kLogPool));
    r[12] = r[4] + static_cast<u32>(fen::LdS16(r, r[4] + kLogNext)) * kLogEntryBytes;
    fen::St8(r, r[12] + kEntryUsed, 1);
    fen::St8(r, r[12] + kEntryAttribute, r[6]);
    fen::St8(r, r[12] + kEntrySecond, r[7]);
    r[2] = r[12] + kEntryLine;
    for (r[3] = 0; r[3] < kEntryLineChars; r[3]++) {
        FEN_CYCLES(4);
        r[1] = fen::Ld8(r, r[5] + r[3]);
        if (r[1] == 0 || r[1] == kCr) break;
        fen::St8(r, r[2] + r[3], r[1]);
    }
    FEN_CYCLES(6);
    fen::St8(r, r[2] + r[3], 0);
    r[0] = static_cast<u32>(fen::LdS16(r, r[4] + kLogNext)) + 1;
    if (r[0] == kLogEntries) r[0] = 0;
    fen::St16(r, r[4] + kLogNext, r[0]);
    fen::St8(r, r[4] + kLogChanged, 1);
    if (fen::Ld8(r, r[4] + kLogWindowAttached) != 0) {
        r[0] = static_cast<u32>(fen::LdS16(r, r[4] + kLogNext));
        FEN_CALL(MsgLogWinRefill);
    }
    FEN_POP_RETURN(kR4ToR7);
}

// Records a printed text: each line formatted without its tags and appended.
FEN_FUNC(MsgLogAddText) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, fen::Ld32(r, kAddTextPool));
    if (r[4] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4ToR6);
    }
    r[1] = r[0], r[0] = r[4] + kLogRawText;
    FEN_CALL(StrCopy);
    r[5] = 0;
    for (;;) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[4] + kLogRawText + r[5]) == 0) break;
        fen::OutArg(r, 0, 0);
        r[0] = r[4] + kLogLineText, r[1] = kLogTextBytes, r[2] = r[4] + kLogRawText + r[5], r[3] = kTagFlags;
        FEN_CALL(TextTagFormat);
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kLogLineText + r[0], 0);
        r[5] += r[0];
        r[6] = fen::Ld8(r, r[4] + kLogRawText + r[5]);
        if (r[6] != 0) {
            r[0] = r[4] + kLogRawText + r[5], r[1] = fen::Ld32(r, kLineTagPool), r[2] = kLineTagChars;
            FEN_CALL(StrCompareN);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[0] = fen::Ld32(r, kLineTagPool);
                FEN_CALL(StrLength);
                r[5] += r[0];
            } else if (r[6] == kCr || r[6] == kLf) {
                r[5] += 1;
            }
        }
        FEN_CYCLES(3);
        r[0] = r[4] + kLogLineText, r[1] = 0, r[2] = 0;
        FEN_CALL(MsgLogAppend);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR6);
}

// Opens the viewer over the ring (request 9), oldest line first.
FEN_FUNC(MsgLogViewerLaunch) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, fen::Ld32(r, kLogPool));
    r[1] = kViewerRequest;
    r[2] = static_cast<u32>(fen::LdS16(r, r[0] + kLogNext));
    FEN_JUMP(fen::Ld32(r, kViewerTargetPool));
}

// The viewer's result: 1 or 2 once it has ended, else 0.
FEN_FUNC(MsgLogViewerStatus) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(MsgLogViewerStatusWord);
    FEN_CYCLES(3);
    if (r[0] != 1 && r[0] != 2) r[0] = 0;
    FEN_POP_RETURN(kR3);
}

// Attaches the live log window to the ring.
FEN_FUNC(MsgLogWindowOpen) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kLogPool));
    r[0] = r[4], r[1] = kLiveLines;
    FEN_CALL(MsgLogWinAttach);
    FEN_CYCLES(2);
    if (r[0] != 0) fen::St8(r, r[4] + kLogWindowAttached, 1);
    FEN_POP_RETURN(kR4);
}

// Refills the live window from the ring's oldest line.
FEN_FUNC(MsgLogRefreshLaunch) {
    FEN_CYCLES(5);
    r[0] = static_cast<u32>(fen::LdS16(r, fen::Ld32(r, fen::Ld32(r, kLogPool)) + kLogNext));
    FEN_JUMP(fen::Ld32(r, kRefreshTargetPool));
}

// Detaches the live log window.
FEN_FUNC(MsgLogWindowClose) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(MsgLogWinDetach);
    FEN_CYCLES(3);
    if (r[0] != 0) fen::St8(r, fen::Ld32(r, fen::Ld32(r, kLogPool)) + kLogWindowAttached, 0);
    FEN_POP_RETURN(kR3);
}

// Whether the log block exists.
FEN_FUNC(MsgLogExists) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kExistsPool)) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}
