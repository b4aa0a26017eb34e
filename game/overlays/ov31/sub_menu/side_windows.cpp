// Draw routines of overlay 31's side windows, called by their kind-H window
// with its id: the party status panel (four value lines and the members'
// points), a centred title with the floor key, and one fixed text.
#include "game/main/text/records.h"
#include "game/overlays/ov31/layout.h"

using namespace ov31;

namespace {
// DrawPartyStatusPanel's pool: the four value lines' text ids, the fourth
// line's formatter flags, the points cap and the member line's text id.
constexpr u32 kLine1Pool = 0x02382AA0, kLine2Pool = 0x02382AA4, kLine3Pool = 0x02382AA8, kLine4Pool = 0x02382AAC,
              kLine4FlagsPool = 0x02382AB0, kCapPool = 0x02382AB4, kMemberLinePool = 0x02382ABC;
constexpr u32 kTitleFormatPool = 0x02382B50;
constexpr u32 kFixedTextPool = 0x0238387C;

// TextParamBlock fields the lines fill.
constexpr u32 kTpWord0 = 0x00, kTpId0 = 0x10, kTpNumber0 = 0x24, kTpNumber1 = 0x28, kTpString0 = 0x38;
constexpr u32 kTpIdKind = 0x40000;
// The panel's frame: the formatter's stack word, the block, the line and the name.
constexpr u32 kArg = 0x00, kParams = 0x08, kLine = 0x58, kName = 0x158, kPanelFrame = 0x1A8;
constexpr u32 kLineBytes = 256, kTitleBytes = 1024;
constexpr u32 kValueX = 115, kLineStep = 12, kMemberX = 4, kLastMemberY = 36;
constexpr u32 kTitleY = 2, kTitleFrame = 0x58;
using text::kSlotWidth;
constexpr u32 kFixedX = 2, kFixedY = 2;

// The packed number of two halfwords (low half first) at `at`.
inline u32 PackedAt(u32* r, u32 at) { return fen::Ld16(r, at) | fen::Ld16(r, at + 2) << 16; }

// B = the text of the id formatted with the block; drawn at (x, y).
inline void FormatLine(u32* r, u32 flags) {
    r[2] = r[0];
    r[0] = r[fen::SP] + kLine;
    r[1] = kLineBytes;
    r[3] = flags;
    fen::St32(r, r[fen::SP] + kArg, r[fen::SP] + kParams);
}
} // namespace

// The party status panel: the leader's two packed numbers, the slot word,
// the tile check and the veneer's value at x 115, then one line per present
// member (name, points, capped maximum) packed from the top.
FEN_FUNC(DrawPartyStatusPanel) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kPanelFrame;
    r[4] = r[0];
    FEN_CALL_OVERLAY(GetPartyLeader);
    FEN_CYCLES(4);
    r[5] = fen::Ld32(r, r[0] + kEntData);
    r[0] = PackedAt(r, r[5] + kDataHalf146);
    FEN_CALL_NTH(Num1000Ceil, 1);
    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP] + kParams + kTpNumber0, r[0]);
    r[0] = PackedAt(r, r[5] + kDataHalf14A);
    FEN_CALL_NTH(Num1000Ceil, 2);
    FEN_CYCLES(3);
    fen::St32(r, r[fen::SP] + kParams + kTpNumber1, r[0]);
    r[0] = fen::Ld32(r, kLine1Pool);
    FEN_CALL_NTH(TextByIdToScratch, 1);
    FormatLine(r, 0);
    FEN_CALL_NTH(TextTagFormat, 1);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = kValueX;
    r[2] = 0;
    r[3] = r[fen::SP] + kLine;
    FEN_CALL_NTH(TextDrawString, 1);

    FEN_CALL(GameSlotWordGet);
    FEN_CYCLES(3);
    fen::St32(r, r[fen::SP] + kParams + kTpNumber0, r[0]);
    r[0] = fen::Ld32(r, kLine2Pool);
    FEN_CALL_NTH(TextByIdToScratch, 2);
    FormatLine(r, 0);
    FEN_CALL_NTH(TextTagFormat, 2);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = kValueX;
    r[2] = kLineStep;
    r[3] = r[fen::SP] + kLine;
    FEN_CALL_NTH(TextDrawString, 2);

    r[0] = 0;
    FEN_CALL_OVERLAY(AmbientIndexFor);
    FEN_CYCLES(3);
    fen::St32(r, r[fen::SP] + kParams + kTpWord0, r[0]);
    r[0] = fen::Ld32(r, kLine3Pool);
    FEN_CALL_NTH(TextByIdToScratch, 3);
    FormatLine(r, 0);
    FEN_CALL_NTH(TextTagFormat, 3);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = kValueX;
    r[2] = 2 * kLineStep;
    r[3] = r[fen::SP] + kLine;
    FEN_CALL_NTH(TextDrawString, 3);

    FEN_CALL(ForwardLitCallB);
    FEN_CYCLES(3);
    fen::St32(r, r[fen::SP] + kParams + kTpNumber0, r[0]);
    r[0] = fen::Ld32(r, kLine4Pool);
    FEN_CALL_NTH(TextByIdToScratch, 4);
    FormatLine(r, fen::Ld32(r, fen::Ld32(r, kLine4FlagsPool)));
    FEN_CALL_NTH(TextTagFormat, 4);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = kValueX;
    r[2] = 3 * kLineStep;
    r[3] = r[fen::SP] + kLine;
    FEN_CALL_NTH(TextDrawString, 4);

    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, kCapPool);
    r[7] = 0; // y
    for (r[8] = 0; r[8] < kPartySlots; r[8]++) {
        FEN_CYCLES(5);
        r[5] = PartyEntity(r, r[8]);
        if (r[5] == 0 || fen::Ld32(r, r[5] + kEntKind) == 0) continue;
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + kName;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL_OVERLAY(FormatNameByKind);
        FEN_CYCLES(10);
        r[0] = fen::Ld32(r, r[5] + kEntData);
        fen::St32(r, r[fen::SP] + kParams + kTpString0, r[fen::SP] + kName);
        fen::St32(r, r[fen::SP] + kParams + kTpNumber0, fen::LdS16(r, r[0] + kDataPoints));
        r[1] = MaxPoints(r, r[0]);
        fen::Subs(r, r[1], r[6]);
        if (fen::GT(r)) r[1] = r[6];
        fen::St32(r, r[fen::SP] + kParams + kTpNumber1, r[1]);
        r[0] = fen::Ld32(r, kMemberLinePool);
        FEN_CALL_NTH(TextByIdToScratch, 5);
        FormatLine(r, 0);
        FEN_CALL_NTH(TextTagFormat, 5);
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = kMemberX;
        r[2] = r[7];
        r[3] = r[fen::SP] + kLine;
        FEN_CALL_NTH(TextDrawString, 5);
        FEN_CYCLES(2);
        if (r[7] == kLastMemberY) break;
        r[7] += kLineStep;
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kPanelFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The floor key's title, centred in the window's width.
FEN_FUNC(DrawCentredTitle) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kTitleFrame;
    r[4] = r[0];
    r[1] = ModeState(r);
    fen::St32(r, r[fen::SP] + kParams + kTpId0, fen::Ld8(r, r[1] + kMsAreaId) | kTpIdKind);
    fen::St32(r, r[fen::SP] + kParams + kTpNumber0, fen::Ld8(r, r[1] + kMsFloor));
    FEN_CALL(TextScratchBufferNext);
    FEN_CYCLES(6);
    r[5] = r[0];
    r[1] = kTitleBytes;
    r[2] = fen::Ld32(r, kTitleFormatPool);
    r[3] = 0;
    fen::St32(r, r[fen::SP] + kArg, r[fen::SP] + kParams);
    FEN_CALL(TextTagFormat);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(WindowSlotAddress);
    FEN_CYCLES(2);
    r[6] = fen::Ld8(r, r[0] + kSlotWidth);
    r[0] = r[5];
    FEN_CALL(Veneer265a8);
    FEN_CYCLES(6);
    r[1] = fen::DivPow2(fen::Lsl(r[6], 3) - r[0], 1);
    r[0] = r[4];
    r[2] = kTitleY;
    r[3] = r[5];
    FEN_CALL(TextDrawString);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kTitleFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// One fixed text at (2, 2); no rewind.
FEN_FUNC(DrawFixedTitleText) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kFixedTextPool);
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(4);
    r[3] = r[0];
    r[0] = r[4];
    r[1] = kFixedX;
    r[2] = kFixedY;
    FEN_CALL(TextDrawString);
    FEN_POP_RETURN(kR4);
}
