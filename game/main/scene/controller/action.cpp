// The follow-up prompt on the entry under the cursor (per-mode items,
// cursors and item availability) and its item 3: taking an entry on after
// the checks of its template group and the game's progress, or refusing it
// with a text.
#include "game/main/scene/layout.h"
#include "game/main/text/records.h"

using namespace scene;

namespace {
using text::kParamBlockSize, text::kParamRefCodes;
constexpr u32 kPromptAnchorPool = 0x02067C00, kItem3AnchorPool = 0x020682E0;
constexpr u32 kBlockAt = 0x0C;
constexpr u32 kItemUnavailable = 3;
constexpr u32 kTextPromptKind = 0x1C, kTextKind3Closed = 0x3824;
constexpr u32 kSoundChosen = 6, kQueryGate = 22;
// ActionItem3's locals: the lookup's threshold byte, gate word and threshold word.
constexpr u32 kT1 = 0x04, kGate = 0x08, kT2 = 0x0C, kItem3Block = 0x10;

u32 Work(u32* r, u32 anchor) { return fen::Ld32(r, anchor + kLiveWork); }
u32 EntryIndex(u32* r, u32 work) {
    return fen::LdS8(r, work + kWorkList + fen::Lsl(fen::Ld32(r, work + kWorkCursor), 1));
}
// Word `at` of the cursor entry of the 8-byte table in `pool` at anchor byte `b`.
u32 CursorEntry(u32* r, u32 anchor, u32 pool, u32 b, u32 at = 0) {
    return fen::Ld32(r, fen::Ld32(r, pool) + 8 * fen::LdS8(r, anchor + b) + at);
}
// The prompt's cursor and result byte.
void SetCursor(u32* r, u32 work, u32 cursor, u32 resultByte) {
    fen::St32(r, work + kWorkPromptView + kViewCursor, cursor);
    fen::St32(r, work + kWorkChoiceByte, resultByte);
}
void ItemZeroUnavailable(u32* r, u32 work) { fen::St8(r, work + kWorkItemFlags, kItemUnavailable); }
// The code of a kind-14 variant-1 entry's key.
u32 Kind14Code(u32 key) {
    switch (key) {
    case 0x49: return 6;
    case 0x4B: return 5;
    case 0x4D: return 3;
    case 0x4F: return 4;
    case 0x51: return 7;
    case 0x53: return 9;
    case 0x55: return 8;
    default: return 0;
    }
}
} // namespace

// Opens the follow-up choice prompt of the mode on the entry under the cursor.
FEN_FUNC(SceneCtlActionPromptOpen) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kBlockAt + kParamBlockSize;
    r[4] = fen::Ld32(r, kPromptAnchorPool);
    r[0] = r[fen::SP] + kBlockAt;
    FEN_CALL(ParamBlockInit);
    FEN_CALL(SceneCtlListViewBReset);
    r[5] = fen::Ld32(r, 0x02067C04); // A0
    r[6] = 0;                        // A1
    r[7] = fen::Ld32(r, 0x02067C08); // A2, also P
    r[8] = 0;                        // S1
    r[9] = 0;                        // the item table
    const u32 p = r[7];
    const u32 mode = fen::Ld32(r, Work(r, r[4]) + kWorkMode);
    switch (mode) {
    case 4:
        SetCursor(r, Work(r, r[4]), CursorEntry(r, r[4], 0x02067C60, 0x0C), fen::Ld32(r, 0x02067C64));
        r[9] = fen::Ld32(r, 0x02067C68);
        r[5] = 0;
        r[8] = 0x3A40 - p;
        break;
    case 9:
        SetCursor(r, Work(r, r[4]), fen::Ld32(r, fen::Ld32(r, 0x02067C54) + 12), 0);
        r[9] = fen::Ld32(r, 0x02067C54);
        r[5] = 0;
        r[6] = 0x1000;
        r[8] = fen::Ld32(r, 0x02067C58);
        fen::St32(r, r[fen::SP] + kBlockAt, p - 0x100);
        if (fen::LdS8(r, Work(r, r[4]) + kWorkSideWindow) == static_cast<u32>(-2)) {
            r[0] = 0;
            r[1] = 3;
            r[2] = 1;
            FEN_CALL(WinKindGCreate);
            fen::St8(r, Work(r, r[4]) + kWorkSideWindow, r[0]);
            r[0] = fen::LdS8(r, Work(r, r[4]) + kWorkSideWindow);
            r[1] = fen::Ld32(r, 0x02067C5C);
            FEN_CALL(WinKindGUpdate);
        }
        break;
    case 10:
    case 11:
    case 12:
    case 13: {
        static constexpr u32 kCursorByte[] = {0x10, 0x0E, 0x09, 0x08};
        static constexpr u32 kResultPool[] = {0x02067C10, 0x02067C18, 0x02067C1C, 0x02067C20};
        r[0] = EntryIndex(r, Work(r, r[4]));
        switch (mode) {
        case 10: FEN_CALL(Area0EntryAt); break;
        case 11: FEN_CALL(Area512EntryAt); break;
        case 12: FEN_CALL(Area768EntryAt); break;
        default: FEN_CALL(Area800EntryAt); break;
        }
        FEN_CALL(Area256AnyEqual);
        bool unavailable = r[0] != 0;
        if (!unavailable) {
            FEN_CALL(ForwardArea24D);
            unavailable = static_cast<s32>(r[0]) >= 8;
        }
        if (unavailable) ItemZeroUnavailable(r, Work(r, r[4]));
        SetCursor(r, Work(r, r[4]), CursorEntry(r, r[4], 0x02067C0C, kCursorByte[mode - 10]),
                  fen::Ld32(r, kResultPool[mode - 10]));
        r[9] = fen::Ld32(r, 0x02067C14);
        break;
    }
    case 14: {
        r[0] = EntryIndex(r, Work(r, r[4]));
        FEN_CALL_NTH(Area256Entry32At, 1);
        u32 tableU, tableV;
        if (fen::Ld8(r, r[0] + kEntryState) - 1 <= 3) {
            FEN_CALL(Area256KeyInUse);
            if (r[0] != 0) ItemZeroUnavailable(r, Work(r, r[4]));
            tableU = 0x02067C24, tableV = 0x02067C2C;
        } else {
            const u32 k = fen::Ld8(r, r[0] + kEntryKind), v = fen::Ld8(r, r[0] + kEntryVariant);
            if ((k == 3 && v == 3) || (k == 6 && v == 4)) ItemZeroUnavailable(r, Work(r, r[4]));
            tableU = 0x02067C30, tableV = 0x02067C34;
        }
        SetCursor(r, Work(r, r[4]), CursorEntry(r, r[4], tableU, 0x06), fen::Ld32(r, 0x02067C28));
        r[9] = fen::Ld32(r, tableV);
        r[7] = p | 0x80400000;
        break;
    }
    case 15:
        r[0] = EntryIndex(r, Work(r, r[4]));
        FEN_CALL_NTH(Area256Entry32At, 2);
        r[0] = fen::Ld8(r, r[0] + kEntryState);
        if (r[0] != 4 && r[0] != 1) ItemZeroUnavailable(r, Work(r, r[4]));
        SetCursor(r, Work(r, r[4]), CursorEntry(r, r[4], 0x02067C38, 0x0B), fen::Ld32(r, 0x02067C3C));
        r[9] = fen::Ld32(r, 0x02067C40);
        break;
    case 17:
        FEN_CALL(SceneCtlListMenuClose);
        SetCursor(r, Work(r, r[4]), CursorEntry(r, r[4], 0x02067C4C, 0x04), fen::Ld32(r, 0x02067C50));
        r[9] = fen::Ld32(r, 0x02067C44);
        r[5] = 0;
        r[8] = fen::Ld32(r, 0x02067C48);
        break;
    case 18:
        SetCursor(r, Work(r, r[4]), 7, 0);
        r[9] = fen::Ld32(r, 0x02067C6C);
        r[5] = 0;
        r[8] = fen::Ld32(r, 0x02067C70);
        break;
    case 19: {
        const u32 w = Work(r, r[4]);
        for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(fen::Ld32(r, w + kWorkCount)); i++) {
            FEN_CYCLES(5);
            if (fen::Ld8(r, w + kWorkMarks + i) != 0) {
                fen::St32(r, w + kWorkMarkWalk, i);
                break;
            }
        }
        fen::St32(r, w + kWorkCursor, fen::Ld32(r, w + kWorkMarkWalk));
        FEN_CALL(SceneCtlPanelShowCurrent);
        SetCursor(r, Work(r, r[4]), CursorEntry(r, r[4], 0x02067C74, 0x0D, 4), fen::Ld32(r, 0x02067C7C));
        r[9] = fen::Ld32(r, 0x02067C74);
        r[5] = 0;
        r[8] = fen::Ld32(r, 0x02067C78);
        break;
    }
    case 20:
        SetCursor(r, Work(r, r[4]), CursorEntry(r, r[4], 0x02067C80, 0x07), fen::Ld32(r, 0x02067C84));
        r[9] = fen::Ld32(r, 0x02067C88);
        r[5] = 0;
        r[8] = p + 0x3580;
        break;
    default: break; // 5 to 8, 16 and modes outside 4..20 keep the defaults
    }
    FEN_CYCLES(10);
    fen::OutArg(r, 0, r[9]);
    fen::OutArg(r, 1, r[8]);
    fen::OutArg(r, 2, r[fen::SP] + kBlockAt);
    r[0] = r[5], r[1] = r[6], r[2] = r[7];
    r[3] = Work(r, r[4]) + kWorkPromptView;
    FEN_CALL(ChoicePromptInit);
    fen::St32(r, Work(r, r[4]) + kWorkState, 3);
    r[fen::SP] += kBlockAt + kParamBlockSize;
    FEN_POP_RETURN(kR4ToR9);
}

// The refusal: list menu and extra panel closed, a text prompt (state 6).
#define ITEM3_REFUSE(text, block) \
    do {                          \
        r[7] = (text);            \
        r[8] = (block);           \
        goto refuse;              \
    } while (0)
// The level check of the entry's template group against the game's progress.
#define ITEM3_LEVEL_CHECK(text, nth)                                                                          \
    do {                                                                                                      \
        FEN_CALL_NTH(RankTableScan, nth);                                                                     \
        if (fen::Ld8(r, r[fen::SP] + kT1) > r[0]) ITEM3_REFUSE(text, 0);                                      \
        FEN_CALL_NTH(GameVarDerived49, nth);                                                                  \
        if (static_cast<s32>(fen::Ld32(r, r[fen::SP] + kT2)) > static_cast<s32>(r[0])) ITEM3_REFUSE(text, 0); \
        if (fen::Ld32(r, r[fen::SP] + kGate) != 0) {                                                          \
            r[0] = kQueryGate;                                                                                \
            FEN_CALL_NTH(GameVarQuery8, nth);                                                                 \
            if (r[0] == 0) ITEM3_REFUSE(text, 0);                                                             \
        }                                                                                                     \
    } while (0)

// Item 3 of the follow-up prompt: takes the entry on (state 5) or refuses it;
// returns 0 or the result code for the scene's caller.
FEN_FUNC(SceneCtlActionItem3) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kItem3Block + kParamBlockSize;
    r[4] = fen::Ld32(r, kItem3AnchorPool);
    FEN_CALL_NTH(ChoicePromptClose, 1);
    r[0] = kSoundChosen;
    FEN_CALL(SndPlayFromIdTable);
    r[0] = EntryIndex(r, Work(r, r[4]));
    FEN_CALL(Area256Entry32At);
    r[5] = r[0]; // e
    r[0] = fen::Ld8(r, r[5] + kEntryKey);
    FEN_CALL(IdTable213Find);
    r[6] = r[0]; // g
    fen::OutArg(r, 0, r[fen::SP] + kGate);
    r[0] = fen::Ld8(r, r[5] + kEntryKind);
    r[1] = r[5] + kEntryVariant;
    r[2] = r[fen::SP] + kT1;
    r[3] = r[fen::SP] + kT2;
    FEN_CALL(TemplateGroupLookup);
    {
        const u32 k = fen::Ld8(r, r[5] + kEntryKind), v = fen::Ld8(r, r[5] + kEntryVariant);
        r[9] = fen::Ld8(r, r[5] + kEntryKey);
        if (k == 14 && v == 1) {
            ITEM3_LEVEL_CHECK(fen::Ld32(r, 0x020682E4), 1);
            r[0] = r[6];
            FEN_CALL_NTH(GameVarFlag54, 1);
            if (r[0] == 3) ITEM3_REFUSE(fen::Ld32(r, 0x020682E8), 0);
            r[7] = Kind14Code(r[9]);
            r[0] = EntryIndex(r, Work(r, r[4]));
            FEN_CALL(ForwardArea24E);
            FEN_CALL(ForwardArea24B);
            r[0] = r[7];
            r[fen::SP] += kItem3Block + kParamBlockSize;
            FEN_POP_RETURN(kR4ToR9);
        }
        if (k == 3 && v == 3) {
            r[0] = r[9];
            FEN_CALL_NTH(Kind3KeyStatus, 1);
            if (r[0] == 1) ITEM3_REFUSE(kTextKind3Closed, 0);
            if (r[0] != 0) {
                r[0] = r[fen::SP] + kItem3Block;
                FEN_CALL(ParamBlockInit);
                fen::St32(r, r[fen::SP] + kItem3Block + kParamRefCodes, r[9]);
                ITEM3_REFUSE(fen::Ld32(r, 0x020682EC), r[fen::SP] + kItem3Block);
            }
            r[0] = r[6];
            r[1] = 3;
            FEN_CALL_NTH(GameVarSwitch4, 1);
            fen::St8(r, r[5] + kEntryState, kStateStored);
            if (r[9] - 0x57 <= 0x0B) {
                r[0] = r[9] - 0x4D;
                r[fen::SP] += kItem3Block + kParamBlockSize;
                FEN_POP_RETURN(kR4ToR9);
            }
        }
        if (k == 11 && v - 1 <= 4) {
            r[0] = 11;
            r[1] = r[5] + kEntryVariant;
            r[2] = kAnyKey;
            FEN_CALL(Area256FindState5);
            if (r[0] != 0) ITEM3_REFUSE(fen::Ld32(r, 0x020682F0), 0);
            ITEM3_LEVEL_CHECK(fen::Ld32(r, 0x020682F4), 2);
            if (v == 5) {
                r[0] = 0;
                FEN_CALL(GameVar4DTest);
                if (r[0] == 0) ITEM3_REFUSE(fen::Ld32(r, 0x020682F8), 0);
                r[0] = r[6];
                FEN_CALL_NTH(GameVarFlag54, 2);
                if (r[0] != 3) {
                    r[0] = r[6];
                    r[1] = 3;
                    FEN_CALL_NTH(GameVarSwitch4, 2);
                    fen::St8(r, r[5] + kEntryState, kStateStored);
                    r[0] = 22;
                    r[fen::SP] += kItem3Block + kParamBlockSize;
                    FEN_POP_RETURN(kR4ToR9);
                }
            }
        }
        if (k == 6 && v == 4) {
            r[0] = r[9];
            FEN_CALL_NTH(Kind3KeyStatus, 2);
            r[7] = r[0];
            ITEM3_LEVEL_CHECK(fen::Ld32(r, 0x020682FC), 3);
            if (r[7] == 1) ITEM3_REFUSE(fen::Ld32(r, 0x020682FC), 0);
            if (r[7] != 0) ITEM3_REFUSE(fen::Ld32(r, 0x02068300), 0);
            fen::St8(r, r[5] + kEntryState, kStateStored);
            r[0] = r[6];
            r[1] = 3;
            FEN_CALL_NTH(GameVarSwitch4, 3);
            r[0] = 14;
            r[fen::SP] += kItem3Block + kParamBlockSize;
            FEN_POP_RETURN(kR4ToR9);
        }
        if (k != 12) {
            r[0] = r[9];
            FEN_CALL(KeyOfferable);
            if (r[0] == 0) ITEM3_REFUSE(fen::Ld32(r, 0x02068304), 0);
        }
    }
    fen::St8(r, r[5] + kEntryState, kStateStored);
    FEN_CALL(SceneCtlListBuild);
    FEN_CALL(SceneCtlPanelShowCurrent);
    fen::St32(r, Work(r, r[4]) + kWorkState, 0);
    r[0] = 0;
    r[fen::SP] += kItem3Block + kParamBlockSize;
    FEN_POP_RETURN(kR4ToR9);

refuse:
    FEN_CALL(SceneCtlListMenuClose);
    r[0] = Work(r, r[4]) + kWorkPanel;
    FEN_CALL(WinHPanelClose);
    r[0] = kTextPromptKind;
    r[1] = r[7];
    r[2] = r[8];
    FEN_CALL(TextPromptInit);
    fen::St32(r, Work(r, r[4]) + kWorkState, 6);
    r[0] = 0;
    r[fen::SP] += kItem3Block + kParamBlockSize;
    FEN_POP_RETURN(kR4ToR9);
}

#undef ITEM3_REFUSE
#undef ITEM3_LEVEL_CHECK
