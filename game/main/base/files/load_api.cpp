// The file loading API: each entry builds a request on its own stack, hands it
// to the file thread and sleeps until the thread has finished; loaded files are
// kept as FileBuffer records {block, size}.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
using namespace fen::regs;
// FileBuffer
constexpr u32 kBufData = 0, kBufSize = 4;
// FileRequest
constexpr u32 kReqA = 12, kReqB = 16, kReqC = 20, kReqG = 36;
constexpr u32 kRequestSize = 256, kReplySize = 40, kInfoSize = 24;
// FileReply, FileInfo
constexpr u32 kReplyFileSize = 16, kInfoFileSize = 12, kInfoState = 20;
constexpr u32 kKindInfo = 6, kKindRead = 8, kKindLoad = 10;
constexpr u32 kNoFile = 0xFFFFFFFF;
} // namespace

// An empty buffer; nothing is released.
FEN_FUNC(FileBufferClear) {
    FEN_CYCLES(5);
    r[1] = 0;
    fen::St32(r, r[0] + kBufData, r[1]);
    fen::St32(r, r[0] + kBufSize, r[1]);
    FEN_RETURN_LR();
}

// 1 when the buffer holds no block (its size is not looked at).
FEN_FUNC(FileBufferIsEmpty) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[0] + kBufData) == 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Size of a file, or -1 when it does not exist.
FEN_FUNC(FileGetSize) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= kReplySize + kInfoSize + 4;
    r[2] = r[0];
    r[0] = r[fen::SP];
    r[1] = r[fen::SP] + kReplySize;
    FEN_CALL(FileStatRequestRun);
    FEN_CYCLES(4);
    r[0] = r[0] != 0 ? fen::Ld32(r, r[fen::SP] + kReplySize + kInfoFileSize) : kNoFile;
    r[fen::SP] += kReplySize + kInfoSize + 4;
    FEN_POP_RETURN(0);
}

// Releases a loaded block (also when there is none) and empties the buffer.
FEN_FUNC(FileBufferFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kBufData);
    FEN_CALL(MemFree);
    FEN_CYCLES(5);
    r[0] = 0;
    fen::St32(r, r[4] + kBufData, r[0]);
    fen::St32(r, r[4] + kBufSize, r[0]);
    FEN_POP_RETURN(kR4);
}

// Reads a whole file into the caller's buffer; returns its size.
FEN_FUNC(FileReadToBuffer) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[fen::SP] -= kReplySize + 4;
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(FileReadRequestRun);
    FEN_CYCLES(2);
    r[fen::SP] += kReplySize + 4;
    FEN_POP_RETURN(0);
}

// Reads a whole file to the destination of a {destination, length} range.
FEN_FUNC(FileReadToRange) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[fen::SP] -= kReplySize + 4;
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(FileReadRangeRequestRun);
    FEN_CYCLES(2);
    r[fen::SP] += kReplySize + 4;
    FEN_POP_RETURN(0);
}

// Loads a whole file into a new block of the given kind; returns its size.
FEN_FUNC(FileLoadToBuffer) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= kReplySize + 4;
    r[3] = r[2];
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(FileLoadRequestRun);
    FEN_CYCLES(2);
    r[fen::SP] += kReplySize + 4;
    FEN_POP_RETURN(0);
}

// Asks the file thread whether a file exists; 1 when it was found.
FEN_FUNC(FileStatRequestRun) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kRequestSize;
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    FEN_CALL(FileReplyInit);
    FEN_CYCLES(5);
    r[0] = r[fen::SP];
    r[1] = r[6];
    r[2] = kKindInfo;
    r[3] = r[4];
    FEN_CALL(FileRequestBuild);
    FEN_CYCLES(3);
    fen::St32(r, r[fen::SP] + kReqB, r[5]);
    r[0] = r[5];
    FEN_CALL(FileInfoInit);
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    FEN_CALL(FileRequestRun);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[5] + kInfoState) == 0 ? 1 : 0;
    r[fen::SP] += kRequestSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Has the file thread read a whole file into the caller's buffer; returns the reply's size.
FEN_FUNC(FileReadRequestRun) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kRequestSize;
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    FEN_CALL(FileReplyInit);
    FEN_CYCLES(5);
    r[0] = r[fen::SP];
    r[1] = r[6];
    r[2] = kKindRead;
    r[3] = r[4];
    FEN_CALL(FileRequestBuild);
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP] + kReqA, r[5]);
    fen::St32(r, r[fen::SP] + kReqC, kNoFile);
    r[0] = r[fen::SP];
    FEN_CALL(FileRequestRun);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[6] + kReplyFileSize);
    r[fen::SP] += kRequestSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The same for a {destination, length} range; the whole file is read whatever the length.
FEN_FUNC(FileReadRangeRequestRun) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kRequestSize;
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    FEN_CALL(FileReplyInit);
    FEN_CYCLES(5);
    r[0] = r[fen::SP];
    r[1] = r[6];
    r[2] = kKindRead;
    r[3] = r[4];
    FEN_CALL(FileRequestBuild);
    FEN_CYCLES(8);
    fen::St32(r, r[fen::SP] + kReqA, fen::Ld32(r, r[5]));
    fen::St32(r, r[fen::SP] + kReqC, fen::Ld32(r, r[5] + 4));
    r[0] = r[fen::SP];
    FEN_CALL(FileRequestRun);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[6] + kReplyFileSize);
    r[fen::SP] += kRequestSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Has the file thread load a file into a new block of the default heap; returns the reply's size.
FEN_FUNC(FileLoadRequestRun) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kRequestSize;
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[4] = r[3];
    FEN_CALL(FileReplyInit);
    FEN_CYCLES(5);
    r[0] = r[fen::SP];
    r[1] = r[7];
    r[2] = kKindLoad;
    r[3] = r[5];
    FEN_CALL(FileRequestBuild);
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP] + kReqB, r[6]);
    fen::St32(r, r[fen::SP] + kReqG, r[4]);
    r[0] = r[fen::SP];
    FEN_CALL(FileRequestRun);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[7] + kReplyFileSize);
    r[fen::SP] += kRequestSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
