// The 600 entry templates and their 39 groups: the classification of a shown
// entry into its description, page and kind-line forms, the search for the
// entry's template through the predicate table, the five predicates, and the
// lookup of an entry's group.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
constexpr u32 kTemplateCount = 600, kTemplateBytes = 34, kGroupCount = 39, kGroupBytes = 16;
constexpr u32 kAnchorGroups = 0x0C, kAnchorTemplates = 0x18;
constexpr u32 kTplKind = 32, kTplVariant = 33;
constexpr u32 kGroupLevelA = 8, kGroupLevelB = 9, kGroupGate = 10, kGroupFirst = 14;
constexpr u32 kUnchanged = 0xFF;

// One row of the classification: variants lo..hi of a kind.
struct ClassRow {
    u8 kind, lo, hi, form, page, line, selector;
};
// clang-format off
constexpr ClassRow kClassRows[] = {
    {0, 0, 255, 1, 1, 3, 0},
    {1, 0, 0, 4, 4, 4, 1}, {1, 1, 1, 1, 1, 4, 5}, {1, 2, 3, 1, 4, 4, 5}, {1, 4, 255, kUnchanged, kUnchanged, 4, 0},
    {2, 0, 0, 4, 4, 5, 1}, {2, 1, 1, 1, 4, 5, 5}, {2, 2, 255, kUnchanged, kUnchanged, 5, 0},
    {3, 0, 0, 1, 8, 6, 1}, {3, 1, 3, 1, 7, 6, 1}, {3, 4, 255, kUnchanged, kUnchanged, 6, 1},
    {4, 0, 0, 1, 5, 7, 3}, {4, 1, 255, kUnchanged, kUnchanged, 7, 0},
    {5, 0, 255, 5, 7, 8, 0},
    {6, 0, 0, 2, 2, 1, 1}, {6, 2, 3, 2, 2, 1, 1}, {6, 1, 1, 1, 2, 1, 1}, {6, 4, 4, 1, 1, 1, 1},
    {6, 5, 255, kUnchanged, kUnchanged, 1, 1},
    {7, 0, 255, 2, 2, 2, 0},
    {8, 0, 255, 1, 4, 12, 0},
    {9, 0, 0, 1, 5, 10, 1}, {9, 1, 1, 1, 6, 11, 1}, {9, 2, 2, 1, 5, 11, 1},
    {9, 3, 255, kUnchanged, kUnchanged, kUnchanged, 1},
    {10, 6, 6, 4, 1, 13, 6}, {10, 0, 5, 4, 1, 13, 4}, {10, 7, 7, 4, 1, 13, 4},
    {10, 8, 255, kUnchanged, kUnchanged, 13, 0},
    {11, 0, 0, 3, 7, 14, 6}, {11, 1, 5, 3, 7, 14, 4}, {11, 6, 255, kUnchanged, kUnchanged, 14, 0},
    {12, 0, 255, 1, 1, 15, 7},
    {14, 1, 1, 1, 1, 9, 7}, {14, 0, 0, kUnchanged, kUnchanged, kUnchanged, 7},
    {14, 2, 255, kUnchanged, kUnchanged, kUnchanged, 7},
};
// clang-format on

u32 Templates(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool) + kAnchorTemplates); }
// Whether a template's kind and variant are the entry's.
bool SameKind(u32* r, u32 tpl, u32 entry) {
    return fen::Ld8(r, tpl + kTplKind) == fen::Ld8(r, entry + kEntryKind) &&
           fen::Ld8(r, tpl + kTplVariant) == fen::Ld8(r, entry + kEntryVariant);
}
// Whether the match group whose mode halfword is at `mode` is open.
bool Open(u32* r, u32 tpl, u32 mode) { return fen::Ld16(r, tpl + mode) <= 1; }
} // namespace

// Classifies a shown entry: description form, page form, kind line; returns the predicate selector.
FEN_FUNC(EntryViewClassify) {
    FEN_CYCLES(10);
    const u32 k = fen::Ld8(r, r[0] + kEntryKind), v = fen::Ld8(r, r[0] + kEntryVariant);
    r[2] = 0;
    for (const ClassRow& row : kClassRows) {
        if (row.kind != k || v < row.lo || v > row.hi) continue;
        if (row.form != kUnchanged) fen::St8(r, r[1] + kViewForm, row.form);
        if (row.page != kUnchanged) fen::St8(r, r[1] + kViewForm + 1, row.page);
        if (row.line != kUnchanged) fen::St8(r, r[1] + kViewKindLine, row.line);
        if (k == 14 && v == 1) fen::St8(r, r[1] + kViewDetailKind, 7);
        r[2] = row.selector;
        break;
    }
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Template accepted when group 0 is open and its id is the entry's id D.
FEN_FUNC(TemplateMatchId6) {
    FEN_CYCLES(10);
    r[0] = SameKind(r, r[0], r[1]) && Open(r, r[0], 2) && fen::LdS16(r, r[0] + 6) == fen::LdS16(r, r[1] + kEntryIdD)
               ? 1
               : 0;
    FEN_RETURN_LR();
}

// Template accepted when groups 2 up to 2 + n - 1 are open and their kinds are
// related to ids A, B, C in turn; the first unrelated kind stops the tests.
#define TEMPLATE_KINDS_BODY(n)                                                  \
    FEN_CYCLES(8);                                                              \
    fen::Push(r, kR4ToR5 | kLr);                                                \
    r[4] = r[0], r[5] = r[1];                                                   \
    {                                                                           \
        bool open = SameKind(r, r[4], r[5]);                                    \
        for (u32 g = 0; g < (n); g++) open = open && Open(r, r[4], 14 + 6 * g); \
        if (!open) {                                                            \
            r[0] = 0;                                                           \
            FEN_POP_RETURN(kR4ToR5);                                            \
        }                                                                       \
    }                                                                           \
    for (u32 g = 0; g < (n); g++) {                                             \
        FEN_CYCLES(6);                                                          \
        r[0] = fen::LdS16(r, r[4] + 18 + 6 * g);                                \
        r[1] = fen::LdS16(r, r[5] + kEntryIdA + 2 * g);                         \
        switch (g) { /* one call site per kind test */                          \
        case 0: FEN_CALL_NTH(KindsRelated, 1); break;                           \
        case 1: FEN_CALL_NTH(KindsRelated, 2); break;                           \
        default: FEN_CALL_NTH(KindsRelated, 3); break;                          \
        }                                                                       \
        if (r[0] == 0) FEN_POP_RETURN(kR4ToR5);                                 \
    }                                                                           \
    r[0] = 1;                                                                   \
    FEN_POP_RETURN(kR4ToR5)

// Template accepted when group 2 is open and its kind is related to id A.
FEN_FUNC(TemplateMatchKind1) { TEMPLATE_KINDS_BODY(1); }

// Template accepted when groups 2 and 3 are open and their kinds are related to ids A and B.
FEN_FUNC(TemplateMatchKind2) { TEMPLATE_KINDS_BODY(2); }

// Template accepted when groups 2 to 4 are open and their kinds are related to ids A, B and C.
FEN_FUNC(TemplateMatchKind3) { TEMPLATE_KINDS_BODY(3); }

#undef TEMPLATE_KINDS_BODY

// Template accepted when group 1 is open and its key is the entry's primary key.
FEN_FUNC(TemplateMatchKey) {
    FEN_CYCLES(10);
    r[0] = SameKind(r, r[0], r[1]) && Open(r, r[0], 8) && fen::Ld8(r, r[0] + 12) == fen::Ld8(r, r[1] + kEntryKey) ? 1
                                                                                                                  : 0;
    FEN_RETURN_LR();
}

// The first of the 600 templates that the selector's predicate accepts; with
// selector 3 and none, the search of selector 1; else 0.
FEN_FUNC(TemplateFindMatch) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[7] = fen::Ld32(r, fen::Ld32(r, 0x020609E0) + fen::Lsl(r[4], 2)); // the predicate
    for (r[6] = 0; r[6] < kTemplateCount; r[6]++) {
        FEN_CYCLES(6);
        r[0] = Templates(r, 0x020609E4) + r[6] * kTemplateBytes;
        r[1] = r[5];
        FEN_CALL_ADDRESS(r[7]);
        if (r[0] != 0) {
            r[0] = Templates(r, 0x020609E4) + r[6] * kTemplateBytes;
            FEN_POP_RETURN(kR4ToR7);
        }
    }
    if (r[4] == 3) {
        r[0] = 1;
        r[1] = r[5];
        FEN_CALL(TemplateFindMatch);
        FEN_POP_RETURN(kR4ToR7);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR7);
}

// The group whose first template has the kind and variant: its level bytes and gate flag.
FEN_FUNC(TemplateGroupLookup) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = fen::Ld32(r, 0x020627F0);
    for (r[5] = 0; r[5] < kGroupCount; r[5]++) {
        FEN_CYCLES(10);
        r[12] = fen::Ld32(r, r[4] + kAnchorGroups) + r[5] * kGroupBytes;
        const u32 tpl = fen::Ld32(r, r[4] + kAnchorTemplates) + fen::Ld16(r, r[12] + kGroupFirst) * kTemplateBytes;
        if (fen::Ld8(r, tpl + kTplKind) != r[0] || fen::Ld8(r, tpl + kTplVariant) != fen::Ld8(r, r[1])) continue;
        if (r[2] != 0) fen::St8(r, r[2], fen::Ld8(r, r[12] + kGroupLevelA));
        if (r[3] != 0) fen::St32(r, r[3], fen::Ld8(r, r[12] + kGroupLevelB));
        const u32 gateOut = fen::InArg(r, f, 0);
        if (gateOut != 0) fen::St32(r, gateOut, fen::Ld16(r, r[12] + kGroupGate));
        r[0] = 1;
        FEN_POP_RETURN(kR4ToR5);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR5);
}
