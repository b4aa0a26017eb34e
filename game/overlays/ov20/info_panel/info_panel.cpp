// The info panel beside the record list: three kind-H windows that show the
// entry under the list's cursor (its title, its requirements with the held
// and needed amounts, two fixed texts), the panel's block, its per-frame
// step, its entry and idle requests, and the windows' draw routines.
#include "game/overlays/ov20/layout.h"

using namespace ov20;

namespace {
// The windows' template and draw-routine words, one pair per window byte.
constexpr u32 kWindowWords[kInfoWindows][2] = {
    {0x0238B7E8, 0x0238B7EC}, {0x0238B7F0, 0x0238B7F4}, {0x0238B7F8, 0x0238B7FC}};
constexpr u32 kReqsHeadingPool = 0x0238BA34, kReqsTextPool = 0x0238BA38, kReqsSpecialPool = 0x0238BA3C;
constexpr u32 kTitleTextPool = 0x0238BAB0, kFixedTextPoolA = 0x0238BB58, kFixedTextPoolB = 0x0238BB5C;
constexpr u32 kStateCount = 8;
constexpr u32 kRequestOpenFirst = 1, kRequestOpenLast = 3, kRequestIdleFirst = 5, kRequestIdleLast = 7;
constexpr u32 kRequestIdle = 5;
constexpr u32 kStepNone = 0, kStepGoOn = 1;

// The step's states: where each goes (state 1 reads the request, state 4 is idle).
enum class Act : u8 { Go, Request, Idle };
struct StateRow {
    Act act;
    u8 next;
};
constexpr StateRow kStates[kStateCount] = {
    {Act::Go, 1},      // 0: created
    {Act::Request, 2}, // 1: waits for a request
    {Act::Go, 3},      // 2: going idle
    {Act::Go, 4},      // 3
    {Act::Idle, 4},    // 4: idle
    {Act::Go, 1},      // 5
    {Act::Go, 5},      // 6
    {Act::Go, 5},      // 7
};

// Draw frames: one outgoing word, the parameter block, the text buffer.
constexpr u32 kDrawParams = 4, kDrawBuffer = kDrawParams + kParamBlockSize;
constexpr u32 kDrawFrame = kDrawBuffer + kTextBufferBytes;
constexpr u32 kTextX = 8, kHeadingY = 0, kTitleY = 2, kRuleY = 16, kRuleWidth = 208, kRuleColour = 23;
constexpr u32 kFirstLineY = 24, kLineHeight = 12;

// Copies a 24-byte RecListEntry, four words then two.
void CopyEntry(u32* r, u32 to, u32 from) {
    for (u32 i = 0; i < kEntryBytes; i += 4) fen::St32(r, to + i, fen::Ld32(r, from + i));
}

// The parameter block of a draw frame initialised; false when a call diverted.
fen::Flow InitParams(fen::Frame& f, u32* r) {
    r[0] = r[fen::SP] + kDrawParams;
    FEN_CALL(ParamBlockInit);
    return fen::Flow::Next;
}
// Text r2 formatted into the frame's buffer and drawn at (kTextX, y) in window r4.
fen::Flow FormatAndDraw(fen::Frame& f, u32* r, u32 y, u32 nthTextFormatById, u32 nthTextDrawString) {
    FEN_CYCLES(6);
    r[0] = r[fen::SP] + kDrawBuffer;
    r[1] = kTextBufferBytes;
    r[3] = kFormatFlags;
    fen::OutArg(r, 0, r[fen::SP] + kDrawParams);
    FEN_CALL_NTH(TextFormatById, nthTextFormatById);
    r[0] = r[4];
    r[1] = kTextX;
    r[2] = y;
    r[3] = r[fen::SP] + kDrawBuffer;
    FEN_CALL_NTH(TextDrawString, nthTextDrawString);
    return fen::Flow::Next;
}
fen::Flow Rule(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = kTextX;
    r[2] = kRuleY;
    r[3] = kRuleWidth;
    fen::OutArg(r, 0, kRuleColour);
    FEN_CALL(TextDrawRule);
    return fen::Flow::Next;
}
} // namespace

// Creates the panel's block over entry r0, with no window yet; r0 = 1.
FEN_FUNC(Ov20InfoOpen) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = kInfoBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(20);
    fen::St32(r, fen::Ld32(r, kInfoPoolOpen), r[0]);
    for (u32 i = 0; i < kInfoWindows; i++) fen::St8(r, r[0] + kIbWindows + i, kNoWindow);
    fen::St32(r, r[0] + kIbState, 0);
    fen::St32(r, r[0] + kIbRequest, 0);
    fen::St32(r, r[0] + kIbUnread12, 0);
    fen::St32(r, r[0] + kIbUnread16, 0);
    fen::St32(r, r[0] + kIbUnread8, 0xFFFFFFFF);
    fen::St8(r, r[0] + kIbShownFlag, 0);
    CopyEntry(r, r[0] + kIbEntry, r[4]);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Closes the panel's windows and frees its block, when there is one.
FEN_FUNC(Ov20InfoClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    if (BlockVia(r, kInfoPoolClose) == 0) FEN_POP_RETURN(kR3);
    for (u32 i = 0; i < kInfoWindows; i++) {
        FEN_CYCLES(4);
        r[0] = fen::LdS8(r, BlockVia(r, kInfoPoolClose) + kIbWindows + i);
        if (r[0] == fen::Sext8(kNoWindow)) continue;
        FEN_CALL(WinKindHClose);
        fen::St8(r, BlockVia(r, kInfoPoolClose) + kIbWindows + i, kNoWindow);
    }
    FEN_CYCLES(3);
    r[0] = BlockVia(r, kInfoPoolClose);
    FEN_CALL(MemFree);
    fen::St32(r, fen::Ld32(r, kInfoPoolClose), 0);
    FEN_POP_RETURN(kR3);
}

// One frame of the panel: r0 = 0 without a block, 4 while idle, else 1.
FEN_FUNC(Ov20InfoStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = BlockVia(r, kInfoPoolStep);
    if (r[4] == 0) {
        r[0] = kStepNone;
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld32(r, r[4] + kIbState);
    if (r[0] >= kStateCount) {
        r[0] = kStepGoOn;
        FEN_POP_RETURN(kR4);
    }
    const StateRow& row = kStates[r[0]];
    switch (row.act) {
    case Act::Go: fen::St32(r, r[4] + kIbState, row.next); break;
    case Act::Idle: r[0] = kInfoIdle; FEN_POP_RETURN(kR4);
    case Act::Request:
        r[0] = fen::Ld32(r, r[4] + kIbRequest);
        if (r[0] >= kRequestOpenFirst && r[0] <= kRequestOpenLast) {
            for (u32 i = 0; i < kInfoWindows; i++) {
                FEN_CYCLES(4);
                if (fen::Ld8(r, r[4] + kIbWindows + i) != kNoWindow) continue;
                r[0] = fen::Ld32(r, kWindowWords[i][0]);
                r[1] = fen::Ld32(r, kWindowWords[i][1]);
                r[2] = r[4];
                FEN_CALL(WinKindHOpenEx);
                fen::St8(r, r[4] + kIbWindows + i, r[0]);
            }
            fen::St32(r, r[4] + kIbRequest, 0);
        } else if (r[0] >= kRequestIdleFirst && r[0] <= kRequestIdleLast) {
            fen::St32(r, r[4] + kIbState, row.next);
        }
        break;
    }
    r[0] = kStepGoOn;
    FEN_POP_RETURN(kR4);
}

// r0 = 1 while the panel is idle.
FEN_FUNC(Ov20InfoIsIdle) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, BlockVia(r, kInfoPoolIdle) + kIbState) == kInfoIdle ? 1 : 0;
    FEN_RETURN_LR();
}

// Points the panel at entry r0 (0: keeps its copy) with flag r1 non-zero, or
// sends it idle with flag 0; a panel already shown draws its two entry windows again.
FEN_FUNC(Ov20InfoSetEntry) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[3] = BlockVia(r, kInfoPoolSetEntry);
    if (r[5] == 0) {
        fen::St32(r, r[3] + kIbRequest, kRequestIdle);
    } else if (fen::Ld8(r, r[3] + kIbShownFlag) == 0) {
        fen::St32(r, r[3] + kIbRequest, kRequestOpenFirst);
    } else {
        for (u32 i = 0; i < 2; i++) {
            FEN_CYCLES(4);
            r[0] = fen::LdS8(r, BlockVia(r, kInfoPoolSetEntry) + kIbWindows + i);
            if (r[0] == fen::Sext8(kNoWindow)) continue;
            FEN_CALL(WinKindHSetB);
        }
    }
    FEN_CYCLES(4);
    r[3] = BlockVia(r, kInfoPoolSetEntry);
    fen::St8(r, r[3] + kIbShownFlag, r[5]);
    if (r[4] != 0) CopyEntry(r, r[3] + kIbEntry, r[4]);
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Draw routine of window r0: the entry's requirements, one line each with
// the needed and held amounts, in the covered or the short text.
FEN_FUNC(Ov20InfoDrawReqs) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kDrawFrame;
    r[4] = r[0];
    r[5] = BlockVia(r, kInfoPoolDrawReqs) + kIbEntry; // the entry
    r[6] = fen::Ld32(r, r[5] + kEntryReq);            // its ReqRecord
    FEN_CALL(WindowClearContent);
    FEN_DO(InitParams(f, r));
    r[0] = fen::Ld32(r, kReqsHeadingPool);
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(4);
    r[3] = r[0];
    r[0] = r[4];
    r[1] = kTextX;
    r[2] = kHeadingY;
    FEN_CALL(TextDrawString);
    FEN_DO(Rule(f, r));
    r[7] = fen::Ld32(r, kReqsTextPool);
    r[8] = fen::Ld32(r, kReqsSpecialPool);
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(fen::LdS16(r, r[5] + kEntryPairs)); r[9]++) {
        FEN_CYCLES(16);
        r[10] = fen::LdS16(r, r[6] + kReqPairs + kReqPairBytes * r[9]);                  // pair id
        r[11] = fen::LdS16(r, r[6] + kReqPairs + kReqPairBytes * r[9] + kReqPairAmount); // needed
        const u32 held =
            fen::LdS16(r, r[5] + kEntryHeldRecs + 2 * r[9]) + fen::LdS16(r, r[5] + kEntryHeldStore + 2 * r[9]);
        fen::St32(r, r[fen::SP] + kDrawParams + kParamValues + 4, r[11]);
        fen::St32(r, r[fen::SP] + kDrawParams + kParamValues + 8, held);
        const bool covered = static_cast<s32>(r[11]) <= static_cast<s32>(held);
        if (r[10] == r[8]) {
            r[2] = covered ? r[7] : r[7] + 1;
        } else {
            fen::St32(r, r[fen::SP] + kDrawParams + kParamRefCodes, r[10]);
            r[2] = covered ? r[7] - 2 : r[7] - 1;
        }
        r[2] &= 0xFFFF;
        FEN_DO(FormatAndDraw(f, r, kFirstLineY + kLineHeight * r[9], 1, 2));
    }
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kDrawFrame;
    FEN_POP_RETURN(kR4ToR11);
}

// Draw routine of window r0: the entry's title, formatted with its record id.
FEN_FUNC(Ov20InfoDrawTitle) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kDrawFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, BlockVia(r, kInfoPoolDrawTitle) + kIbEntry + kEntryReq);
    FEN_CALL(WindowClearContent);
    FEN_DO(InitParams(f, r));
    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP] + kDrawParams + kParamRefCodes, fen::LdS16(r, r[5] + kReqId));
    r[2] = fen::Ld32(r, kTitleTextPool);
    FEN_DO(FormatAndDraw(f, r, kTitleY, 1, 1));
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kDrawFrame;
    FEN_POP_RETURN(kR4 | kR5);
}

// Draw routine of window r0: two fixed texts parted by a rule.
FEN_FUNC(Ov20InfoDrawFixed) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kLr);
    r[fen::SP] -= kDrawFrame;
    r[4] = r[0];
    FEN_CALL(WindowClearContent);
    FEN_DO(InitParams(f, r));
    r[2] = fen::Ld32(r, kFixedTextPoolA);
    FEN_DO(FormatAndDraw(f, r, kHeadingY, 1, 1));
    FEN_DO(Rule(f, r));
    r[2] = fen::Ld32(r, kFixedTextPoolB);
    FEN_DO(FormatAndDraw(f, r, kFirstLineY, 2, 2));
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kDrawFrame;
    FEN_POP_RETURN(kR3 | kR4);
}
