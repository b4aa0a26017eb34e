// The main menu process's request, start, list and exit routines on the real
// heap, with the game-progress queries doubled by their contracts and the
// row tables planted; the exit closes the window module's real menus (the
// text box stays a double: it needs the text printer).
#include <map>
#include <set>

#include "game/overlays/ov01/tests/window_screens_fixture.h"

namespace lists_test {
namespace {
using namespace ov01test;

constexpr u32 kGlobal = kStatics + 0x40, kRowsA = kStatics + 0x800, kRowsB = kStatics + 0xA00;
constexpr u32 kDescriptor = kStatics + 0x80;
constexpr u32 kLastText = 0x1F0, kClosingText = 0x1F1;
// The codes each table offers; a row is {code, text 1000 + code, help 2000 + code}.
const std::vector<u32> kCodesA = {3, 10, 11, 12, 13, 14, 15, 17, 18, 19, 25, 26, 27, 28, 29, 30, 31};
const std::vector<u32> kCodesB = {2, 7, 8, 9, 16, 20, 24, 33};

class Ov1SeqListsTest : public WindowScreensTest {
protected:
    // The sequence global's words and the work record's counts and cursor are stored whole: a small
    // count over a small one shows a halfword store only here.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        watch.ExpectFieldWidths([work = Peek32(kGlobal + kSgWork)](u32 a) -> u32 {
            for (u32 word : {kSgExitAction, kSgSelection, kSgWork})
                if (a == kGlobal + word) return 4;
            for (u32 word : {kMwListACount, kMwListBCount, kMwListCCount, kMwListCCursor})
                if (a == work + word) return 4;
            return 0;
        });
    }
    void SetUp() override {
        WindowScreensTest::SetUp();
        PlantPools({kSeqRequestPool, kSeqStartPool, kSeqListAAddPool, kSeqListAPickPool, kSeqListBAddPool,
                    kSeqExitPool, kSequencePool},
                   kGlobal);
        Plant32(kSeqDescriptorPool, kDescriptor);
        Plant32(0x023315EC, kRowsA);
        Plant32(0x023316C4, kRowsB);
        Plant32(0x02331550, kLastText);
        Plant32(0x02331554, kClosingText);
        PlantRows(kRowsA, kCodesA);
        PlantRows(kRowsB, kCodesB);
        Fill(kGlobal, 12, 0);
        Fake(GameVar4BTest_routine.address, [this](u32* r) { return slots.count(r[0]) ? 1u : 0u; });
        Fake(GameVar4AGet_routine.address, [this](u32*) { return current; });
        Fake(GameVar49WordGet_routine.address, [this](u32*) { return tableValue; });
        Fake(FlagBitsAny128_routine.address, [this](u32*) { return anyFlag; });
        Fake(GameIdIsSet_routine.address, [this](u32*) { return saved; });
        Fake(SaveModeCheckE_routine.address, [this](u32*) { return checkB; });
        Fake(SaveModeSelect_routine.address, [this](u32*) { return select; });
        Fake(GameVarMode50_routine.address, [this](u32*) { return mode50; });
        Fake(ModeOneCheckC_routine.address, [this](u32*) { return checkA; });
        Fake(GameVarQuery8_routine.address, [this](u32* r) { return queries.count(r[0]) ? 1u : 0u; });
        Fake(GameVar4B4CDiffer_routine.address, [this](u32*) { return pairTest; });
    }
    void PlantRows(u32 at, const std::vector<u32>& codes) {
        for (u32 i = 0; i < codes.size(); i++) {
            Plant32(at + 8 * i, codes[i]);
            Put16(at + 8 * i + 4, 1000 + codes[i]);
            Put16(at + 8 * i + 6, 2000 + codes[i]);
        }
        Plant32(at + 8 * codes.size(), 0);
        Plant32(at + 8 * codes.size() + 4, 0);
    }
    u32 Start(u32 selection = 0) {
        Plant32(kGlobal + kSgSelection, selection);
        Plant32(kGlobal + kSgExitAction, 9);
        Call(Ov1SeqStart_routine, {});
        return Peek32(kGlobal + kSgWork);
    }
    struct Entry {
        u32 code, attr;
        bool operator==(const Entry&) const = default;
    };
    // A list's entries, checking the text and help ids that go with each code.
    std::vector<Entry> List(u32 w, u32 count, u32 entries, u32 attrs, u32 help) {
        std::vector<Entry> out;
        for (u32 i = 0; i < Peek32(w + count); i++) {
            const u32 code = Peek32(w + entries + 8 * i + 4);
            EXPECT_EQ(Peek16(w + entries + 8 * i), 1000 + code);
            EXPECT_EQ(Peek16(w + help + 2 * i), 2000 + code);
            out.push_back({code, Peek8(w + attrs + i)});
        }
        return out;
    }
    // Start's whole effect: the work block's lists (A and B with their
    // terminators, C with its closing entries), windows, state and pending
    // selection, the global's work and exit action; the heap's own bytes as
    // they changed. The heap is refilled first so that no byte of the block
    // holds its answer already.
    struct Row {
        u32 text, value, attr;
    };
    u32 StartWatched(u32 selection, const std::vector<Entry>& a, const std::vector<Entry>& b,
                     const std::vector<Row>& c, u32 cursor, u32 noCurrent) {
        using namespace ov29services;
        using fentest::At16, fentest::At32, fentest::At8;
        EXPECT_TRUE(LiveBlocks().empty()) << "the heap refilled under a live block";
        Fill(kHeapRegion, kHeapBytes, 0xA5);
        Plant32(kGlobal + kSgSelection, selection);
        Plant32(kGlobal + kSgExitAction, 9);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1SeqStart_routine, {});
        const u32 w = Peek32(kGlobal + kSgWork);
        std::vector<fentest::ChangedBytes> want = {At32(kGlobal + kSgWork, w), At32(kGlobal + kSgExitAction, 0),
                                                   At32(w + kMwState, 0), At32(w + kMwPending, selection),
                                                   At32(w + kMwHelpIndex, ~0u)};
        for (u32 slot = 0; slot < 5; slot++) want.push_back(At8(w + slot, kNoWindow));
        auto list = [&](const std::vector<Entry>& l, u32 count, u32 entries, u32 attrs, u32 help) {
            const u32 n = static_cast<u32>(l.size());
            want.push_back(At32(w + count, n));
            for (u32 i = 0; i < n; i++) {
                want.push_back(At16(w + entries + 8 * i, 1000 + l[i].code));
                want.push_back(At32(w + entries + 8 * i + 4, l[i].code));
                want.push_back(At8(w + attrs + i, l[i].attr));
                want.push_back(At16(w + help + 2 * i, 2000 + l[i].code));
            }
            want.push_back(At16(w + entries + 8 * n, 0));
            want.push_back(At32(w + entries + 8 * n + 4, 1));
        };
        list(a, kMwListACount, kMwListA, kMwListAAttrs, kMwListAHelp);
        list(b, kMwListBCount, kMwListB, kMwListBAttrs, kMwListBHelp);
        const u32 n = static_cast<u32>(c.size());
        want.push_back(At32(w + kMwListCCount, n));
        for (u32 i = 0; i < n; i++) {
            want.push_back(At16(w + kMwListC + 8 * i, c[i].text));
            want.push_back(At32(w + kMwListC + 8 * i + 4, c[i].value));
            want.push_back(At8(w + kMwListCAttrs + i, c[i].attr));
        }
        want.push_back(At16(w + kMwListC + 8 * n, kClosingText));
        want.push_back(At32(w + kMwListC + 8 * n + 4, ~0u));
        want.push_back(At16(w + kMwListC + 8 * n + 8, 0));
        want.push_back(At32(w + kMwListC + 8 * n + 12, ~0u));
        want.push_back(At32(w + kMwListCCursor, cursor));
        want.push_back(At8(w + kMwNoCurrent, noCurrent));
        ExpectChangesWithHeap(watch, want);
        CheckStoreWidths(watch);
        return w;
    }
    // The list routines run for real, their calls kept: each entry's add as (code, enabled), the
    // enabled flag 1 where the entry came out enabled (the fakes answer 1 or 0).
    void KeepListAdds() {
        Through(Ov1SeqListAAdd_routine.address, &Ov1SeqListAAdd);
        Through(Ov1SeqListBAdd_routine.address, &Ov1SeqListBAdd);
    }
    static std::vector<fentest::ArgList> Adds(const std::vector<Entry>& list) {
        std::vector<fentest::ArgList> out;
        for (const Entry& e : list) out.push_back({e.code, e.attr == 0 ? 1u : 0u});
        return out;
    }
    void ExpectAdds(const std::vector<Entry>& a, const std::vector<Entry>& b) {
        ExpectCallsTo(Ov1SeqListAAdd_routine, Adds(a));
        ExpectCallsTo(Ov1SeqListBAdd_routine, Adds(b));
    }
    std::vector<Entry> ListA(u32 w) { return List(w, kMwListACount, kMwListA, kMwListAAttrs, kMwListAHelp); }
    std::vector<Entry> ListB(u32 w) { return List(w, kMwListBCount, kMwListB, kMwListBAttrs, kMwListBHelp); }

    std::set<u32> slots, queries;
    u32 current = ~0u, tableValue = ~0u, anyFlag = 0, saved = 0, checkB = 0, select = 0, mode50 = 0, checkA = 0,
        pairTest = 0;
};

TEST_F(Ov1SeqListsTest, WithoutASaveTheMenusHoldOnlyTheirFixedEntries) {
    KeepListAdds();
    for (u32 flag : {0u, 1u}) {
        SCOPED_TRACE(flag);
        anyFlag = flag;
        std::vector<Entry> b = {{24, 0}, {16, 0}, {33, 0}};
        if (flag) b.insert(b.begin(), {2, 0});
        ForgetCalls();
        // No slot: list C holds its last entry alone, no current value.
        const u32 w = StartWatched(0, {{3, 0}, {25, 0}}, b, {{kLastText, ~0u, 0}}, 0, 1);
        ExpectAdds({{3, 0}, {25, 0}}, b);
        ASSERT_TRUE(HeapHolds(w, kSeqWorkBytes, kWorkHeapKind));
        Call(Ov1SeqExit_routine, {});
    }
}

TEST_F(Ov1SeqListsTest, ASaveAddsItsEntriesByModeAndProgress) {
    saved = 1;
    struct Case {
        u32 checkB, select, mode50, checkA;
        std::set<u32> queries;
        std::vector<Entry> a, b;
    } cases[] = {
        {1, 0, 0, 0, {}, {{11, 0}, {14, 0}, {25, 0}}, {{8, 3}, {9, 0}, {24, 0}, {7, 0}, {16, 0}, {33, 0}}},
        {0, 1, 0, 0, {1}, {{10, 0}, {25, 0}}, {{8, 0}, {9, 0}, {24, 0}, {7, 0}, {16, 0}, {33, 0}}},
        {0,
         0,
         2,
         0,
         {4, 3, 8, 26},
         {{13, 0}, {15, 0}, {18, 0}, {17, 0}, {19, 0}, {25, 0}},
         {{20, 0}, {8, 3}, {9, 0}, {24, 0}, {7, 0}, {16, 0}, {33, 0}}},
        {0, 0, ~0u, 1, {}, {{26, 0}, {12, 0}, {25, 0}}, {{8, 3}, {9, 0}, {24, 0}, {7, 0}, {16, 0}, {33, 0}}},
        {0, 0, ~0u, 0, {}, {{26, 0}, {25, 0}}, {{8, 3}, {9, 0}, {24, 0}, {7, 0}, {16, 0}, {33, 0}}},
        {0, 0, 7, 0, {}, {{27, 0}, {25, 0}}, {{8, 3}, {9, 0}, {24, 0}, {7, 0}, {16, 0}, {33, 0}}},
    };
    KeepListAdds();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.checkB << c.select << c.mode50 << c.checkA);
        checkB = c.checkB, select = c.select, mode50 = c.mode50, checkA = c.checkA, queries = c.queries;
        ForgetCalls();
        const u32 w = Start();
        EXPECT_EQ(ListA(w), c.a);
        EXPECT_EQ(ListB(w), c.b);
        ExpectAdds(c.a, c.b);
        // Each check asked only on its way, every progress query by its own id
        // whatever the answers; no slot, so no pair test.
        using Rows = std::vector<fentest::ArgList>;
        const bool selectAsked = c.checkB == 0, modeAsked = selectAsked && c.select == 0;
        ExpectCallsTo(FlagBitsAny128_routine, {{}});
        ExpectCallsTo(GameIdIsSet_routine, {{}});
        ExpectCallsTo(SaveModeCheckE_routine, {{}});
        ExpectCallsTo(SaveModeSelect_routine, Rows(selectAsked, fentest::ArgList{}));
        ExpectCallsTo(GameVarMode50_routine, Rows(modeAsked, fentest::ArgList{}));
        ExpectCallsTo(ModeOneCheckC_routine, Rows(modeAsked && c.mode50 == ~0u, fentest::ArgList{}));
        ExpectCallsTo(GameVarQuery8_routine, {{4}, {3}, {4}, {8}, {26}, {1}}); // (n)
        ExpectCallsTo(GameVar4B4CDiffer_routine, {});
        Call(Ov1SeqExit_routine, {});
    }
}

TEST_F(Ov1SeqListsTest, ListCHoldsTheSlotsWithTheCurrentOneMarkedAndChoosesTheLastEntries) {
    slots = {0, 2, 4, 5}; // 5 is past the slots the list asks about
    current = 2;
    struct Case {
        u32 saved, mode50, pairTest, lastCode, lastAttr;
    } cases[] = {{0, 0, 0, 28, 0}, {0, 0, 1, 29, 0}, {1, 7, 0, 30, 3}, {1, 7, 1, 31, 3}, {1, ~0u, 0, 28, 0}};
    KeepListAdds();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastCode);
        saved = c.saved, mode50 = c.mode50, pairTest = c.pairTest;
        std::vector<Entry> a = {{3, 0}, {25, 0}, {c.lastCode, c.lastAttr}};
        std::vector<Entry> b = {{24, 0}, {16, 0}, {33, 0}};
        if (c.saved) {
            a = {{27, 0}, {25, 0}, {c.lastCode, c.lastAttr}};
            b = {{8, 3}, {9, 0}, {24, 0}, {7, 0}, {16, 0}, {33, 0}};
        }
        if (c.saved && c.mode50 == ~0u) a = {{26, 0}, {25, 0}, {c.lastCode, c.lastAttr}};
        ForgetCalls();
        StartWatched(7, a, b, {{370, 0, 0}, {372, 2, 1}, {374, 4, 0}, {kLastText, ~0u, 0}}, 1, 0);
        ExpectAdds(a, b);
        const u32 w = Peek32(kGlobal + kSgWork);
        ASSERT_EQ(Peek32(w + kMwListCCount), 4u);
        const u32 texts[] = {370, 372, 374, kLastText}, values[] = {0, 2, 4, ~0u}, attrs[] = {0, 1, 0, 0};
        for (u32 i = 0; i < 4; i++) {
            EXPECT_EQ(Peek16(w + kMwListC + 8 * i), texts[i]);
            EXPECT_EQ(Peek32(w + kMwListC + 8 * i + 4), values[i]);
            EXPECT_EQ(Peek8(w + kMwListCAttrs + i), attrs[i]);
        }
        EXPECT_EQ(Peek16(w + kMwListC + 32), kClosingText) << "closing entries, not counted";
        EXPECT_EQ(Peek32(w + kMwListC + 36), ~0u);
        EXPECT_EQ(Peek16(w + kMwListC + 40), 0u);
        EXPECT_EQ(Peek32(w + kMwListC + 44), ~0u);
        EXPECT_EQ(Peek32(w + kMwListCCursor), 1u);
        EXPECT_EQ(Peek8(w + kMwNoCurrent), 0u);
        const auto listA = ListA(w);
        EXPECT_EQ(listA.back(), (Entry{c.lastCode, c.lastAttr}));
        EXPECT_EQ(Peek16(w + kMwListA + 8 * listA.size()), 0u) << "list A's terminator";
        EXPECT_EQ(Peek32(w + kMwListA + 8 * listA.size() + 4), 1u);
        EXPECT_EQ(Peek32(w + kMwListB + 8 * Peek32(w + kMwListBCount) + 4), 1u) << "list B's terminator";
        for (u32 slot = 0; slot < 5; slot++) EXPECT_EQ(Peek8(w + slot), kNoWindow);
        EXPECT_EQ(Peek32(w + kMwHelpIndex), ~0u);
        EXPECT_EQ(Peek32(w + kMwState), 0u);
        EXPECT_EQ(Peek32(w + kMwPending), 7u) << "the entry selection";
        EXPECT_EQ(Peek32(kGlobal + kSgExitAction), 0u);
        // (index): each of the five slots asked once, in order; the current
        // value once per slot the game has and once for the cursor; the pair
        // test once, as list C holds more than its last entry.
        ExpectCallsTo(GameVar4BTest_routine, {{0}, {1}, {2}, {3}, {4}});
        ExpectCallsTo(GameVar4AGet_routine, std::vector<fentest::ArgList>(4, fentest::ArgList{}));
        ExpectCallsTo(GameVar49WordGet_routine, {});
        ExpectCallsTo(GameVar4B4CDiffer_routine, {{}});
        Call(Ov1SeqExit_routine, {});
    }
}

TEST_F(Ov1SeqListsTest, TheCurrentValueComesFromTheTableOnSelection32) {
    slots = {1, 3};
    current = 1;
    tableValue = 3;
    ForgetCalls();
    u32 w = Start(32);
    EXPECT_EQ(Peek32(w + kMwListCCursor), 1u);
    EXPECT_EQ(Peek8(w + kMwListCAttrs), 1u) << "the marks follow game variable 0x4A";
    // The table for the cursor; variable 0x4A for the marks alone, once per slot the game has.
    ExpectCallsTo(GameVar49WordGet_routine, {{}});
    ExpectCallsTo(GameVar4AGet_routine, {{}, {}});
    Call(Ov1SeqExit_routine, {});
    tableValue = ~0u;
    w = Start(32);
    EXPECT_EQ(Peek8(w + kMwNoCurrent), 1u);
    EXPECT_EQ(Peek32(w + kMwListCCursor), 0u);
    EXPECT_TRUE(ListA(w) == (std::vector<Entry>{{3, 0}, {25, 0}, {28, 0}}));
    Call(Ov1SeqExit_routine, {});
    tableValue = 9;
    w = Start(32);
    EXPECT_EQ(Peek8(w + kMwNoCurrent), 0u);
    EXPECT_EQ(Peek32(w + kMwListCCursor), 0u) << "no entry holds it";
    Call(Ov1SeqExit_routine, {});
    // The selection is a whole word: 0x10020 is not 32, and goes on whole as the pending selection.
    tableValue = 3;
    w = Start(0x10020);
    EXPECT_EQ(Peek32(w + kMwListCCursor), 0u) << "on variable 0x4A's value 1";
    EXPECT_EQ(Peek32(w + kMwPending), 0x10020u);
}

TEST_F(Ov1SeqListsTest, AddAppendsOnlyTableCodesAndPickFindsListACodes) {
    const u32 w = Start();
    fentest::MemoryWatch missing = WatchMemory();
    Call(Ov1SeqListAAdd_routine, {99, 1}); // not in the table
    Call(Ov1SeqListBAdd_routine, {3, 1});  // list B's table has no code 3
    missing.ExpectUnchanged();
    // Behind the two entries: the row's code, text, the disabled mark and its help; the count.
    fentest::MemoryWatch added = WatchMemory();
    Call(Ov1SeqListAAdd_routine, {31, 0});
    added.ExpectChanges({fentest::At32(w + kMwListA + 16 + 4, 31), fentest::At16(w + kMwListA + 16, 1031),
                         fentest::At8(w + kMwListAAttrs + 2, 3), fentest::At16(w + kMwListAHelp + 4, 2031),
                         fentest::At32(w + kMwListACount, 3)});
    CheckStoreWidths(added);
    fentest::MemoryWatch picks = WatchMemory();
    for (const auto& [code, picked] : std::map<u32, u32>{{3, 3}, {25, 25}, {31, 31}, {12, 2}, {0, 2}})
        EXPECT_EQ(Call(Ov1SeqListAPick_routine, {code}).r0, picked) << code;
    picks.ExpectUnchanged();
    CheckStoreWidths(picks);
    // Codes compare as whole words up to the last counted entry, none past it.
    Plant32(w + kMwListA + 16 + 4, 0x1001F);
    Plant32(w + kMwListA + 24 + 4, 12);
    for (const auto& [code, picked] : std::map<u32, u32>{{31, 2}, {0x1001F, 0x1001F}, {12, 2}})
        EXPECT_EQ(Call(Ov1SeqListAPick_routine, {code}).r0, picked) << code;
}

TEST_F(Ov1SeqListsTest, RequestStoresTheSelectionWhenTaken) {
    for (u32 taken : {0u, 1u}) {
        Plant32(kGlobal + kSgExitAction, 5);
        Plant32(kGlobal + kSgSelection, 6);
        Fake(ProcRequest_routine.address, [taken](u32* r) {
            EXPECT_EQ(r[0], kDescriptor);
            return taken;
        });
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1SeqRequest_routine, {28}).r0, taken);
        if (taken)
            watch.ExpectChanges(
                {fentest::At32(kGlobal + kSgExitAction, 0), fentest::At32(kGlobal + kSgSelection, 28)});
        else
            watch.ExpectUnchanged();
        ExpectCallList({{ProcRequest_routine.address, {kDescriptor}}});
    }
}

TEST_F(Ov1SeqListsTest, ExitClosesEachOpenWindowByItsKind) {
    constexpr u32 kTemplateAt = kStatics + 0x4000, kParams = kStatics + 0x4400, kItemText = 0x02371600;
    Plant32(0x0202BBE8, Template(30, 20, 0, 0, 0, -1, 0, 0, kStatics + 0x4020));
    Plant32(0x0202BBEC, MenuCUpdate_routine.address);
    Plant32(0x0202C1E0, 2);
    Fake(kItemText, [](u32* r) {
        wintest::PutGuestText(r[0], "C" + std::to_string(r[1]));
        return r[0];
    });
    Spy(TextBoxClose_routine.address);
    CallChanging(Ov1SeqExit_routine, {}, {});
    EXPECT_TRUE(Order().empty()) << "no work block";
    const auto before = LiveBlocks();
    const u32 w = Start();
    // The main menu and the fixed list as menus A over the work's lists,
    // list C as a menu C, the text box a planted id.
    const u32 tpl = Template(2, 2, 0, 0, 0, -1, 0, 0, kTemplateAt);
    Fill(kParams, windows::kParamsSize, 0);
    const u32 flags = windows::kFlagConfirm | windows::kFlagCancel;
    const u32 main = Call(MenuAOpenTextIds_routine, {tpl, flags, kParams, w + kMwListA}).r0;
    const u32 fixed = Call(MenuAOpenTextIds_routine, {tpl, flags, kParams, w + kMwListB}).r0;
    const u32 listC = Call(MenuCCreate_routine, {tpl, flags, kParams, kItemText}, {3, 3}).r0;
    for (u32 menu : {main, fixed, listC}) ASSERT_LT(menu, windows::kSlotCount);
    Frame();
    PlantBytes(w, {static_cast<u8>(main), 0xFE, static_cast<u8>(fixed), static_cast<u8>(listC), 5});
    {
        // The windows' records as their closes leave them, the work block
        // freed with its window bytes as they were, and its word cleared.
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1SeqExit_routine, {});
        ov29services::ExpectChangesWithHeap(
            watch, WindowsAsLeft(watch, true, false) +
                       std::vector<fentest::ChangedBytes>{
                           fentest::At32(kGlobal + kSgWork, 0),
                           {w, {static_cast<u8>(main), 0xFE, static_cast<u8>(fixed), static_cast<u8>(listC), 5}}});
    }
    for (u32 menu : {main, fixed, listC}) EXPECT_EQ(SlotState(menu), 0u) << "window " << menu << " closed";
    EXPECT_EQ(R0s(TextBoxClose_routine.address), std::vector<u32>{5});
    EXPECT_EQ(Peek32(kGlobal + kSgWork), 0u);
    EXPECT_EQ(LiveBlocks(), before) << "the work and the menus' blocks freed";
    EXPECT_TRUE(ov29services::strayFrees.empty());
    Frame();
}

} // namespace
} // namespace lists_test
