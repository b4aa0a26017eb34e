// The phrase editor's word lists: the displayed length of a word, the fit
// test against a phrase's character limit, insertion and removal at the
// cursor, cursor moves, the phrase switch and the leave step.
#include "game/main/sound/interface_sounds.h"
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
constexpr u32 kCursorMovePool = 0x02335204, kDeletePool = 0x02334D6C, kLeavePool = 0x0233527C,
              kTogglePool = 0x02334E4C;
constexpr u32 kSpecialWordAPool = 0x02335720, kSpecialWordBPool = 0x02335724;
constexpr u32 kTagOpen = 0x5B, kTagClose = 0x5D, kTagF = 0x46, kColon = 0x3A;
using sounds::kSoundConfirm, sounds::kSoundRefused;

u32 Work(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool) + kRefsWork); }

// The active phrase's list, or 0 when the active phrase is neither A nor B.
u32 ActiveList(u32* r, u32 work) {
    const u32 active = fen::Ld32(r, work + kPwActive);
    if (active == 0) return fen::Ld32(r, work + kPwPhraseA);
    if (active == 1) return fen::Ld32(r, work + kPwPhraseB);
    return 0;
}

fen::Flow Sound(fen::Frame& f, u32* r, u32 n, u32 nth) {
    r[0] = n;
    FEN_CALL_NTH(SndPlayFromIdTable, nth);
    return fen::Flow::Next;
}

// Sum of the displayed lengths of entries 0 .. n-1 of list r4, stopping at a
// 0 entry; the sum in r5.
fen::Flow SumChars(fen::Frame& f, u32* r, u32 n) {
    r[5] = 0;
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(n); r[6]++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kWlEntries) + 4 * r[6]);
        if (r[0] == 0) break;
        FEN_CALL(Ov1TextCharCount);
        r[5] += r[0];
    }
    return fen::Flow::Next;
}
} // namespace

// Ov1WordListFits: whether the word keeps the phrase within its character limit.
FEN_FUNC(Ov1WordListFits) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[7] = r[1];
    r[5] = 0;
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(fen::Ld32(r, r[4] + kWlCount)); r[6]++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kWlEntries) + 4 * r[6]);
        FEN_CALL_NTH(Ov1TextCharCount, 1);
        r[5] += r[0];
    }
    r[0] = r[7];
    FEN_CALL_NTH(Ov1TextCharCount, 2);
    FEN_CYCLES(4);
    r[0] = static_cast<s32>(r[5] + r[0]) <= static_cast<s32>(fen::Ld32(r, r[4] + kWlLimit)) ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Inserts the word at the cursor and moves the cursor past it; a word that
// does not fit is refused with the refusal sound.
FEN_FUNC(Ov1WordListInsert) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(Ov1WordListFits);
    FEN_CYCLES(6);
    const u32 count = fen::Ld32(r, r[4] + kWlCount), capacity = fen::Ld32(r, r[4] + kWlCapacity);
    // A word of zero displayed characters fits a full list: no slot is free for it.
    r[6] = 0;
    if (r[0] != 0 && count != capacity) {
        for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(capacity); i++) {
            FEN_CYCLES(4);
            const u32 slot = fen::Ld32(r, r[4] + kWlSlots) + kWordSlotBytes * i;
            if (fen::Ld8(r, slot) == 0) {
                r[6] = slot;
                break;
            }
        }
    }
    if (r[6] == 0) {
        FEN_DO(Sound(f, r, kSoundRefused, 1));
        r[0] = fen::Ld32(r, r[4] + kWlCount);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[6];
    r[1] = r[5];
    FEN_CALL(StrCopy);
    FEN_CYCLES(6);
    const u32 entries = fen::Ld32(r, r[4] + kWlEntries), cursor = fen::Ld32(r, r[4] + kWlCursor);
    for (u32 i = count; static_cast<s32>(i) > static_cast<s32>(cursor); i--) {
        FEN_CYCLES(4);
        fen::St32(r, entries + 4 * i, fen::Ld32(r, entries + 4 * (i - 1)));
    }
    fen::St32(r, entries + 4 * cursor, r[6]);
    fen::St32(r, r[4] + kWlCount, count + 1);
    FEN_DO(Sound(f, r, kSoundConfirm, 2));
    r[0] = 1;
    FEN_CALL(Ov1WordCursorMove);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kWlCount);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Deletes in the active phrase; with both phrases empty it leaves the editor.
FEN_FUNC(Ov1WordDelete) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, kDeletePool);
    if (fen::Ld32(r, fen::Ld32(r, r[4] + kPwPhraseA) + kWlCount) == 0 &&
        fen::Ld32(r, fen::Ld32(r, r[4] + kPwPhraseB) + kWlCount) == 0) {
        FEN_CALL(Ov1PhraseLeave);
        r[0] = ~0u;
        FEN_POP_RETURN(kR4);
    }
    r[0] = ActiveList(r, r[4]);
    if (r[0] == 0) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(Ov1WordListRemove);
    FEN_POP_RETURN(kR4);
}

// Removes the word at the cursor (the last one when the cursor stands after it).
FEN_FUNC(Ov1WordListRemove) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    const u32 count = fen::Ld32(r, r[4] + kWlCount);
    if (count == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    u32 i = fen::Ld32(r, r[4] + kWlCursor);
    r[5] = i == count ? 1 : 0;
    if (r[5] != 0) i--;
    const u32 entries = fen::Ld32(r, r[4] + kWlEntries);
    fen::St8(r, fen::Ld32(r, entries + 4 * i), 0);
    for (; static_cast<s32>(i + 1) < static_cast<s32>(count); i++) {
        FEN_CYCLES(4);
        fen::St32(r, entries + 4 * i, fen::Ld32(r, entries + 4 * (i + 1)));
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kWlCount, count - 1);
    fen::St32(r, entries + 4 * (count - 1), 0);
    if (r[5] != 0) {
        r[0] = ~0u;
        FEN_CALL(Ov1WordCursorMove);
    }
    r[0] = fen::Ld32(r, r[4] + kWlCount);
    FEN_POP_RETURN(kR4 | kR5);
}

// Switches between phrase A and phrase B.
FEN_FUNC(Ov1PhraseFieldToggle) {
    FEN_CYCLES(5);
    r[1] = Work(r, kTogglePool);
    r[0] = fen::Ld32(r, r[1] + kPwActive) == 0 ? 1 : 0;
    fen::St32(r, r[1] + kPwActive, r[0]);
    FEN_RETURN_LR();
}

// Moves the active phrase's cursor by a signed step, recounts the characters
// before it and places the cursor marker.
FEN_FUNC(Ov1WordCursorMove) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = Work(r, kCursorMovePool);
    r[4] = ActiveList(r, r[7]);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    const u32 count = fen::Ld32(r, r[4] + kWlCount);
    u32 cursor = fen::Ld32(r, r[4] + kWlCursor) + r[0];
    if (static_cast<s32>(cursor) < 0)
        cursor = 0;
    else if (static_cast<s32>(cursor) > static_cast<s32>(count))
        cursor = count;
    fen::St32(r, r[4] + kWlCursor, cursor);
    FEN_DO(SumChars(f, r, static_cast<s32>(cursor) < static_cast<s32>(count) ? cursor : count));
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kWlCursorChars, r[5]);
    r[0] = fen::Sext8(fen::Ld8(r, r[7] + kPwPhraseWindow));
    FEN_CALL(Ov1PhraseCursorPlace);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Closes the editor's windows and sets the leave flag and result.
FEN_FUNC(Ov1PhraseLeave) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, kLeavePool);
    r[0] = fen::Sext8(fen::Ld8(r, r[4] + kPwMenuWindow));
    FEN_CALL(MenuCCancel);
    r[0] = fen::Sext8(fen::Ld8(r, r[4] + kPwPhraseWindow));
    FEN_CALL(WinKindHSetA);
    r[0] = fen::Sext8(fen::Ld8(r, r[4] + kPwTextBox));
    FEN_CALL(TextBoxStepB);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kPwLeave, 1);
    const bool both = fen::Ld32(r, fen::Ld32(r, r[4] + kPwPhraseA) + kWlCount) != 0 &&
                      fen::Ld32(r, fen::Ld32(r, r[4] + kPwPhraseB) + kWlCount) != 0;
    fen::St32(r, r[4] + kPwResult, both ? 2 : 1);
    FEN_POP_RETURN(kR4);
}

// The displayed characters of a word: a tag counts nothing, except a tag
// that starts with F and a colon, which counts one; the two special words count one.
FEN_FUNC(Ov1TextCharCount) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    if (fen::Ld8(r, r[4]) == kTagOpen) {
        r[1] = fen::Ld32(r, kSpecialWordAPool);
        FEN_CALL_NTH(StrCompare, 1);
        FEN_CYCLES(3);
        bool special = r[0] == 0;
        if (!special) {
            r[0] = r[4];
            r[1] = fen::Ld32(r, kSpecialWordBPool);
            FEN_CALL_NTH(StrCompare, 2);
            special = r[0] == 0;
        }
        if (special) {
            r[0] = 1;
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    r[5] = 0;
    fen::St32(r, r[fen::SP], r[4]); // the read pointer
    for (;;) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, fen::Ld32(r, r[fen::SP])) == 0) break;
        r[0] = r[fen::SP];
        FEN_CALL_NTH(TextNextChar, 1);
        FEN_CYCLES(4);
        if (r[0] != kTagOpen) {
            r[5]++;
            continue;
        }
        u32 p = fen::Ld32(r, r[fen::SP]);
        if (fen::Ld8(r, p) == kTagF && fen::Ld8(r, p + 1) == kColon) {
            r[5]++;
            p += 3;
            bool ended = false;
            for (;; p++) {
                FEN_CYCLES(3);
                const u32 c = fen::Ld8(r, p);
                if (c == 0) {
                    ended = true;
                    break;
                }
                if (c == kTagClose) break;
            }
            if (ended) break;
            fen::St32(r, r[fen::SP], p + 1);
            continue;
        }
        // Any other tag counts nothing up to its closing bracket.
        bool ended = false;
        for (;;) {
            FEN_CYCLES(4);
            if (fen::Ld8(r, fen::Ld32(r, r[fen::SP])) == 0) {
                ended = true;
                break;
            }
            r[0] = r[fen::SP];
            FEN_CALL_NTH(TextNextChar, 2);
            if (r[0] == kTagClose) break;
        }
        if (ended) break;
    }
    r[0] = r[5];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// A new list of capacity n, every slot free, the character limit n.
FEN_FUNC(Ov1WordListCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[0] = kWordListBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL_NTH(MemAlloc, 1);
    r[4] = r[0];
    r[0] = r[5] * kWordSlotBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL_NTH(MemAlloc, 2);
    fen::St32(r, r[4] + kWlSlots, r[0]);
    r[0] = r[5] * 2;
    r[1] = kWorkHeapKind;
    FEN_CALL_NTH(MemAlloc, 3);
    fen::St32(r, r[4] + kWlHalves, r[0]);
    r[0] = r[5] * 4;
    r[1] = kWorkHeapKind;
    FEN_CALL_NTH(MemAlloc, 4);
    fen::St32(r, r[4] + kWlEntries, r[0]);
    for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(r[5]); i++) {
        FEN_CYCLES(6);
        fen::St8(r, fen::Ld32(r, r[4] + kWlSlots) + kWordSlotBytes * i, 0);
        fen::St16(r, fen::Ld32(r, r[4] + kWlHalves) + 2 * i, 0);
        fen::St32(r, fen::Ld32(r, r[4] + kWlEntries) + 4 * i, 0);
    }
    FEN_CYCLES(7);
    fen::St32(r, r[4] + kWlCount, 0);
    fen::St32(r, r[4] + kWlCapacity, r[5]);
    fen::St32(r, r[4] + kWlCursorChars, 0);
    fen::St32(r, r[4] + kWlLimit, r[5]);
    fen::St32(r, r[4] + kWlCursor, 0);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}

// Frees the list a variable holds and clears the variable.
FEN_FUNC(Ov1WordListFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, r[5]);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = fen::Ld32(r, r[4] + kWlSlots);
    FEN_CALL_NTH(MemFree, 1);
    r[0] = fen::Ld32(r, r[4] + kWlHalves);
    FEN_CALL_NTH(MemFree, 2);
    r[0] = fen::Ld32(r, r[4] + kWlEntries);
    FEN_CALL_NTH(MemFree, 3);
    r[0] = r[4];
    FEN_CALL_NTH(MemFree, 4);
    FEN_CYCLES(2);
    fen::St32(r, r[5], 0);
    FEN_POP_RETURN(kR4 | kR5);
}
