// The conversation screen's state entry: `Ov27SetState` stores the state it
// is given and performs that state's actions once (a text into the
// conversation's text box, a kind-B menu, the record list, the storage list,
// the item window, the marks cleared), recording the state that follows; a
// state that must wait for its text stores the waiting state 35 instead.
// The states are rows of a table.
#include "game/overlays/ov27/layout.h"

using namespace ov27;

namespace {
constexpr u32 kBlockPool = 0x0238B920, kBasePool = 0x0238B940, kNameOptionsPool = 0x0238B960;
constexpr u32 kOpeningTextPool = 0x0238B924;
constexpr u32 kItemTraceArgsPool = 0x0238B998; // state 17's second trace, with the id and count
constexpr u32 kItemFormatPool = 0x0238B99C, kItemFormatFlagsPool = 0x0238B9A0, kItemWordAPool = 0x0238B9A4,
              kItemWordBPool = 0x0238B9A8, kItemWordCPool = 0x0238B9AC;
constexpr u32 kScreenValue = 115; // the descriptor's id and word +0 of every print's parameters
constexpr u32 kOpeningFlags = 8;
constexpr u32 kItemTextBase = 10705, kItemCountBase = 188;
constexpr u32 kRecordListMode = 3, kRecordListLines = 8, kRecordListKeys = 1;
constexpr u32 kStorageMode = 4, kStorageLines = 8;
constexpr u32 kLineDisabled = 3;
constexpr u32 kMenuAttributes = 96; // word of the menu's parameter record: the per-line bytes
constexpr u32 kLastState = 45;
constexpr u32 kNone = 0xFF;

// How a state is entered.
enum class Kind : u8 {
    Nothing,    // the state number stored only
    Opening,    // state 0: the text box, the descriptor and the opening text
    TraceOnly,  // the trace line only
    Text,       // a text, the rows' fields below
    Report,     // overlay 11's flag, the follow-up by the records, the marks cleared, a text
    Boxes,      // the text box stepped; the follow-up
    RecordList, // the text box stepped and the record list shown
    Storage,    // the storage list shown (with the text box stepped when traced)
    Menu,       // a kind-B menu
    ItemWindow, // the item window over its formatted text
};
// Where a print's flags or text id come from: a constant, a literal word, or
// the base word plus a constant.
enum class Src : u8 { Const, Word, Base };
struct Print {
    Src flagsFrom;
    u32 flags;
    Src textFrom;
    u32 text;
};
// A report's follow-up.
enum class Report : u8 { ByFull, FullIgnored, ByStored };
// A menu's extra work before it is made.
enum class MenuPre : u8 { None, FirstLineByItem, SecondLineByStorage };
// Where a menu's per-line bytes come from.
enum class Lines : u8 { None, Block, Word };
struct MenuRow {
    u32 templatePool; // 0: template 0
    Src flagsFrom;
    u32 flags;
    Lines lines;
    u32 linesPool, itemsPool, count;
    MenuPre pre;
};
struct Row {
    Kind kind;
    u32 trace = 0; // literal word of the trace line; 0: none
    bool clearMarks = false, halfPairClear = false, close = false;
    u8 next = kNone, flag = kNone, waitBefore = kNone;
    bool name = false;
    Print print{};
    u8 waitAfter = kNone;
    Report report = Report::ByFull;
    bool choiceClear = false;
    bool counted = false; // the item window with the count's two parameters and trace
    MenuRow menu{};
};
constexpr Print P(u32 flags, Src textFrom, u32 text) { return {Src::Const, flags, textFrom, text}; }
constexpr Print PB(u32 offset) { return {Src::Base, 0, Src::Base, offset}; }
// A text state: trace, close, follow-up, flag, name, print.
constexpr Row T(u32 trace, bool close, u8 next, u8 flag, Print print, bool name = false) {
    Row r{Kind::Text, trace};
    r.close = close, r.next = next, r.flag = flag, r.print = print, r.name = name;
    return r;
}
// A text state that waits for its text (before or after it is printed).
constexpr Row W(u32 trace, u8 waitBefore, u8 waitAfter, Print print, bool name) {
    Row r{Kind::Text, trace};
    r.flag = 0, r.waitBefore = waitBefore, r.waitAfter = waitAfter, r.print = print, r.name = name;
    return r;
}
constexpr Row R(u32 trace, Report report, bool name, u32 offset) {
    Row r{Kind::Report, trace};
    r.report = report, r.name = name, r.flag = 1, r.print = PB(offset);
    return r;
}
constexpr Row M(u32 trace, MenuRow menu) {
    Row r{Kind::Menu, trace};
    r.menu = menu;
    return r;
}
constexpr Row K(Kind kind, u32 trace = 0) { return {kind, trace}; }
constexpr MenuRow kYesNo{0x0238B9C0, Src::Word, 0x0238B9C4, Lines::None, 0, 0x0238B9C8, 2, MenuPre::None};

constexpr Row kStates[kLastState + 1] = {
    /* 0 */ K(Kind::Opening),
    /* 1 */
    [] {
        Row r = T(0x0238B934, true, kNone, 0, P(kOpeningFlags, Src::Word, kOpeningTextPool));
        r.clearMarks = true;
        return r;
    }(),
    /* 2 */ T(0x0238B938, true, 1, 0, P(24, Src::Const, 1240)),
    /* 3 */ T(0x0238B93C, true, 4, 1, PB(165)),
    /* 4 */ K(Kind::TraceOnly, 0x0238B96C),
    /* 5 */ T(0x0238B944, true, 1, 0, P(24, Src::Const, 805)),
    /* 6 */ T(0x0238B948, true, 1, 0, P(24, Src::Word, 0x0238B94C)),
    /* 7 */ T(0x0238B950, true, 1, 0, P(24, Src::Word, 0x0238B954)),
    /* 8 */ T(0x0238B958, true, 1, 0, PB(171)),
    /* 9 */ T(0x0238B95C, true, 14, 0, P(24, Src::Word, 0x0238B964), true),
    /* 10 */ T(0x0238B968, true, 14, 0, P(24, Src::Const, 809)),
    /* 11 */ T(0x0238B970, true, 13, 0, PB(172)),
    /* 12 */ T(0x0238B974, false, 14, 0, PB(181)),
    /* 13 */
    [] {
        Row r = K(Kind::RecordList, 0x0238B978);
        r.choiceClear = true;
        return r;
    }(),
    /* 14 */ K(Kind::RecordList, 0x0238B97C),
    /* 15 */
    M(0x0238B980, {0x0238B988, Src::Const, 0x213, Lines::Block, 0, 0x0238B984, 3, MenuPre::FirstLineByItem}),
    /* 16 */ M(0x0238B98C, {0x0238B988, Src::Const, 0x213, Lines::Word, 0x0238B990, 0x0238B984, 3, MenuPre::None}),
    /* 17 */
    [] {
        Row r = K(Kind::ItemWindow, 0x0238B994);
        r.counted = true;
        return r;
    }(),
    /* 18 */ W(0x0238B9B0, 39, kNone, P(8, Src::Word, 0x0238B9B4), true),
    /* 19 */ W(0x0238B9B8, 38, kNone, P(8, Src::Const, 1224), true),
    /* 20 */ R(0x0238B9D0, Report::ByFull, true, 179),
    /* 21 */ R(0x0238B9D4, Report::FullIgnored, false, 180),
    /* 22 */
    [] {
        Row r = T(0x0238B9D8, true, 24, 0, P(1048, Src::Word, 0x0238B9DC));
        r.halfPairClear = true;
        return r;
    }(),
    /* 23 */ T(0x0238B9E0, true, 24, 0, P(1048, Src::Word, 0x0238B9E4)),
    /* 24 */
    [] {
        Row r = K(Kind::Boxes, 0x0238B9E8);
        r.next = 45;
        return r;
    }(),
    /* 25 */ K(Kind::Storage, 0x0238B9EC),
    /* 26 */ M(0x0238B9F0, {0x0238B988, Src::Const, 0x13, Lines::None, 0, 0x0238B9F4, 3, MenuPre::None}),
    /* 27 */ M(0x0238B9F0, {0x0238B988, Src::Const, 0x213, Lines::Word, 0x0238B9F8, 0x0238B9F4, 3, MenuPre::None}),
    /* 28 */ K(Kind::ItemWindow, 0x0238B9FC),
    /* 29 */ W(0x0238BA00, kNone, 37, P(8, Src::Const, 1235), true),
    /* 30 */ W(0x0238BA08, 36, kNone, P(8, Src::Word, 0x0238BA0C), true),
    /* 31 */ R(0x0238BA14, Report::ByStored, true, 188),
    /* 32 */ R(0x0238BA18, Report::ByStored, false, 189),
    /* 33 */ K(Kind::Nothing),
    /* 34 */
    M(0x0238B928, {0, Src::Word, 0x0238B930, Lines::Block, 0, 0x0238B92C, 4, MenuPre::SecondLineByStorage}),
    /* 35 */ K(Kind::Nothing),
    /* 36 */ M(0x0238BA10, kYesNo),
    /* 37 */ M(0x0238BA04, kYesNo),
    /* 38 */ M(0x0238B9CC, kYesNo),
    /* 39 */ M(0x0238B9BC, kYesNo),
    /* 40 */ W(0x0238BA1C, kNone, 41, P(8, Src::Word, 0x0238BA20), false),
    /* 41 */ M(0x0238BA24, kYesNo),
    /* 42 */ T(0x0238BA28, false, 3, 1, PB(196)),
    /* 43 */ K(Kind::Nothing),
    /* 44 */ K(Kind::Nothing),
    /* 45 */ K(Kind::Storage),
};
static_assert(kStates[35].kind == Kind::Nothing && kStates[45].kind == Kind::Storage);

// The frame: three outgoing stack words, then the item window's parameter
// block or a menu's parameter record.
constexpr u32 kFrameRecord = 16, kFrameBytes = kFrameRecord + 152;

u32 Value(u32* r, Src from, u32 v) {
    switch (from) {
    case Src::Const: return v;
    case Src::Word: return fen::Ld32(r, v);
    case Src::Base: return fen::Ld32(r, kBasePool) + v;
    }
    return v;
}
} // namespace

// Stores state r0 and performs its entry actions; nothing returned.
FEN_FUNC(Ov27SetState) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = fen::Ld32(r, fen::Ld32(r, kBlockPool));
    fen::St32(r, r[4] + kBkState, r[0]);
    r[3] = fen::Ld32(r, r[4] + kBkState);
    if (r[3] > kLastState) {
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kR3 | kR4);
    }
    const Row& row = kStates[r[3]];
    // The print of the state's text with the screen's value as word +0.
#define PRINT(flagsValue, textValue)                     \
    do {                                                 \
        fen::St32(r, r[4] + kBkParamWord, kScreenValue); \
        r[1] = (flagsValue);                             \
        r[2] = (textValue);                              \
        r[0] = fen::LdS8(r, r[4] + kBkTextBox);          \
        r[3] = r[4] + kBkParams;                         \
        FEN_CALL(TextBoxPrintId);                        \
    } while (0)
#define STEP_BOXES(nthTextBoxStepC, nthTextBoxStepA) \
    do {                                             \
        r[0] = fen::LdS8(r, r[4] + kBkTextBox);      \
        FEN_CALL_NTH(TextBoxStepC, nthTextBoxStepC); \
        r[0] = fen::LdS8(r, r[4] + kBkTextBox);      \
        FEN_CALL_NTH(TextBoxStepA, nthTextBoxStepA); \
    } while (0)
    if (row.trace != 0) {
        r[0] = fen::Ld32(r, row.trace);
        FEN_CALL_NTH(DebugFormat256, 1);
        FEN_CYCLES(2);
    }
    switch (row.kind) {
    case Kind::Nothing:
    case Kind::TraceOnly: break;
    case Kind::Opening:
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kBkFlag, 1);
        r[0] = 0;
        FEN_CALL(TextBoxCreate);
        FEN_CYCLES(5);
        fen::St8(r, r[4] + kBkTextBox, r[0]);
        fen::St32(r, r[4] + kBkParamWord, kScreenValue);
        r[0] = r[4] + kBkDescriptor, r[1] = kScreenValue;
        FEN_CALL(Rec16InitId);
        FEN_CYCLES(2);
        r[0] = r[4] + kBkDescriptor, r[1] = 0;
        FEN_CALL(Rec16SetEntry);
        FEN_CYCLES(5);
        r[0] = fen::LdS8(r, r[4] + kBkTextBox), r[1] = kOpeningFlags;
        r[2] = fen::Ld32(r, kOpeningTextPool), r[3] = r[4] + kBkParams;
        FEN_CALL(TextBoxPrintId);
        break;
    case Kind::Text:
    case Kind::Report:
        FEN_CYCLES(2);
        if (row.kind == Kind::Report) {
            FEN_CALL_OVERLAY(Ov11WorkFlagSet);
            if (row.report == Report::ByStored) {
                r[0] = 1;
                FEN_CALL(G01ModeApply);
                FEN_CYCLES(3);
                fen::St32(r, r[4] + kBkNext, r[0] == 0 ? 23 : 1);
            } else {
                FEN_CALL(GameRecCountUsed);
                FEN_CYCLES(2);
                if (r[0] == 0) {
                    fen::St32(r, r[4] + kBkNext, 3);
                } else {
                    r[0] = 0;
                    FEN_CALL(G01ModeApplyB);
                    FEN_CYCLES(3);
                    fen::St32(r, r[4] + kBkNext, row.report == Report::FullIgnored || r[0] != 0 ? 1 : 12);
                }
            }
        }
        if (row.clearMarks || row.kind == Kind::Report) {
            FEN_CALL(G01RecListMarkClear);
            FEN_CALL(G01MarksClear);
        }
        if (row.halfPairClear) FEN_CALL(HalfPairClear);
        if (row.close) FEN_CALL(Ov27MenuClose);
        FEN_CYCLES(4);
        if (row.next != kNone) fen::St32(r, r[4] + kBkNext, row.next);
        if (row.flag != kNone) fen::St8(r, r[4] + kBkFlag, row.flag);
        if (row.waitBefore != kNone) {
            fen::St32(r, r[4] + kBkState, kStateWaiting);
            fen::St32(r, r[4] + kBkNext, row.waitBefore);
        }
        if (row.name) {
            r[0] = r[4] + kBkName, r[1] = r[4] + kBkItem, r[2] = fen::Ld32(r, kNameOptionsPool);
            FEN_CALL(GameRecFormatNameA);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kBkParamString0, r[4] + kBkName);
        }
        PRINT(Value(r, row.print.flagsFrom, row.print.flags), Value(r, row.print.textFrom, row.print.text));
        FEN_CYCLES(2);
        if (row.waitAfter != kNone) {
            fen::St32(r, r[4] + kBkState, kStateWaiting);
            fen::St32(r, r[4] + kBkNext, row.waitAfter);
        }
        break;
    case Kind::Boxes:
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kBkNext, row.next);
        STEP_BOXES(1, 1);
        break;
    case Kind::RecordList:
        STEP_BOXES(2, 2);
        if (row.choiceClear) FEN_CALL(G01RecListPositionClear);
        FEN_CYCLES(4);
        r[0] = kRecordListMode, r[1] = 0, r[2] = kRecordListLines, r[3] = kRecordListKeys;
        FEN_CALL(G01RecListCreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kBkRecordList, r[0]);
        break;
    case Kind::Storage:
        if (row.trace != 0) STEP_BOXES(3, 3);
        FEN_CYCLES(4);
        r[0] = kStorageMode, r[1] = 0, r[2] = kStorageLines;
        FEN_CALL(G01WorkCreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kBkStorage, r[0]);
        break;
    case Kind::Menu: {
        const MenuRow& m = row.menu;
        FEN_CYCLES(4);
        if (m.pre == MenuPre::FirstLineByItem) {
            // A first line that the item cannot take is shown disabled.
            r[0] = fen::LdS16(r, r[4] + kBkItemId);
            FEN_CALL(IdNotIn178_183_187);
            FEN_CYCLES(5);
            fen::St8(r, r[4] + kBkLineBytes, r[0] == 0 ? kLineDisabled : 0);
            fen::St8(r, r[4] + kBkLineBytes + 1, 0);
            fen::St8(r, r[4] + kBkLineBytes + 2, 0);
        } else if (m.pre == MenuPre::SecondLineByStorage) {
            fen::St8(r, r[4] + kBkLineBytes, 0);
            fen::St8(r, r[4] + kBkLineBytes + 1, 0);
            fen::St8(r, r[4] + kBkLineBytes + 2, 0);
            fen::St8(r, r[4] + kBkLineBytes + 3, 0);
            r[0] = 1;
            FEN_CALL(G01ModeApply);
            FEN_CYCLES(3);
            if (r[0] != 0) fen::St8(r, r[4] + kBkLineBytes + 1, kLineDisabled);
        }
        FEN_CYCLES(8);
        r[2] = 0;
        if (m.lines != Lines::None) {
            r[2] = r[fen::SP] + kFrameRecord;
            fen::St32(r, r[2] + kMenuAttributes,
                      m.lines == Lines::Block ? r[4] + kBkLineBytes : fen::Ld32(r, m.linesPool));
        }
        r[0] = m.templatePool != 0 ? fen::Ld32(r, m.templatePool) : 0;
        r[1] = Value(r, m.flagsFrom, m.flags);
        r[3] = fen::Ld32(r, m.itemsPool);
        fen::OutArg(r, 0, m.count);
        FEN_CALL(MenuBCreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kBkMenu, r[0]);
        break;
    }
    case Kind::ItemWindow:
        if (row.counted) {
            r[0] = fen::Ld32(r, kItemTraceArgsPool);
            r[1] = fen::LdS16(r, r[4] + kBkItemId);
            r[2] = fen::Ld16(r, r[4] + kBkItemCount);
            FEN_CALL_NTH(DebugFormat256, 2);
        }
        FEN_CYCLES(10);
        r[1] = fen::Ld16(r, r[4] + kBkItemCount);
        fen::St32(r, r[4] + kBkParamWord, r[1]);
        fen::St32(r, r[4] + kBkParamRef0, fen::LdS16(r, r[4] + kBkItemId));
        fen::St32(r, r[4] + kBkParamValue0, r[1]);
        if (row.counted) {
            fen::St32(r, r[4] + kBkParamRef2, r[1] + kItemCountBase);
            fen::St32(r, r[4] + kBkParamValue2, 0);
        }
        fen::OutArg(r, 0, r[4] + kBkParams);
        r[0] = r[4] + kBkFormatted, r[1] = kFormattedBytes;
        r[2] = fen::Ld32(r, kItemFormatPool), r[3] = fen::Ld32(r, kItemFormatFlagsPool);
        FEN_CALL(TextTagFormat);
        FEN_CYCLES(2);
        r[0] = r[fen::SP] + kFrameRecord;
        FEN_CALL(ParamBlockInit);
        FEN_CYCLES(12);
        fen::St32(r, r[fen::SP] + kFrameRecord + text::kParamStrings, r[4] + kBkFormatted);
        fen::OutArg(r, 0, r[fen::SP] + kFrameRecord);
        fen::OutArg(r, 1, (fen::LdS16(r, r[4] + kBkItemId) + kItemTextBase) & 0xFFFF);
        fen::OutArg(r, 2, r[4] + kBkParams);
        r[0] = fen::Ld32(r, kItemWordAPool), r[1] = fen::Ld32(r, kItemWordBPool), r[2] = 0;
        r[3] = fen::Ld32(r, kItemWordCPool);
        FEN_CALL(WinKindECreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kBkItemWindow, r[0]);
        break;
    }
#undef STEP_BOXES
#undef PRINT
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR3 | kR4);
}
