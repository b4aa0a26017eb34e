// The information window's record: made for a layout code and a key, and
// freed together with its window.
#include "game/main/base/heap/kinds.h"
#include "game/main/windows/layout.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
using memalloc::kWorkHeapKind;
using windows::kNoWindowWord;
// InfoWindowRecord: 12 bytes.
constexpr u32 kInfoLayout = 0x0, kInfoKey = 0x1, kInfoWindow = 0x2, kInfoState = 0x4, kInfoDirect = 0x8,
              kInfoRecordSize = 12;
} // namespace

// A record for layout code r0 and key r1, opened directly when r2 is 1; no window yet.
FEN_FUNC(InfoWindowRecordNew) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    r[0] = kInfoRecordSize;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(7);
    fen::St8(r, r[0] + kInfoLayout, r[6]);
    fen::St8(r, r[0] + kInfoKey, r[5]);
    fen::St8(r, r[0] + kInfoWindow, kNoWindowWord);
    fen::St32(r, r[0] + kInfoState, 0);
    fen::St32(r, r[0] + kInfoDirect, r[4]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Frees the record held in the word at r0, closing its window first, and empties the word.
FEN_FUNC(InfoWindowFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[0] + kInfoWindow);
    if (r[0] != kNoWindowWord) FEN_CALL(WinKindIClose);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}
