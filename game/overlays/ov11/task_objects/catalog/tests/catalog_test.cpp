// The catalog's menu routines on a catalog object in guest memory: marking
// against the limit, the count over the listed entries, the cursor queries,
// the pair list of mode 0, the entry accessors per kind, the panels' closing
// and the counter drawing.
#include "game/overlays/ov11/task_objects/catalog/catalog_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace catalog_test {
namespace {
using namespace ov11test;
using namespace ov11catalog;

constexpr u32 kObject = 0x021C0000, kMenu = 0xF5; // a menu id the game keeps as s8
constexpr u32 kMenuArg = 0xFFFFFFF5;

class CatalogTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        block_ = PlantPool(kBlockPool);
        Plant32(block_ + kBlockObject, kObject);
        Fill(kObject, 18132, 0);
        Put8(kObject + kObjMenuId, kMenu);
    }
    static u32 Entry(u32 i) { return kObject + kObjEntries + kEntrySize * i; }
    void SetEntry(u32 i, u32 kind, u32 value, u32 mark) {
        Put16(Entry(i) + kEntryKind, kind);
        Put16(Entry(i) + kEntryValue, value);
        Put8(Entry(i) + kEntryMark, mark);
    }
    void SetCounts(u32 entries, u32 limit) {
        Put16(kObject + kObjEntryCount, entries);
        Put16(kObject + kObjMarkLimit, limit);
        Put16(kObject + kObjMarkLimit + 2, 0xA5A5); // the halfword past the limit is none of the counts'
    }
    u32 block_ = 0;
};

TEST_F(CatalogTest, MarkToggleKeepsToTheLimit) {
    Returns(MenuDSelectedIndex_routine.address, 2);
    for (u32 a :
         {SndPlayFromIdTable_routine.address, MenuDAControlEnable_routine.address, WinHPanelRearm_routine.address})
        Spy(a);
    struct Case {
        u32 input, marked, others, limit, panel;
        u32 result, sound, markAfter;
        std::vector<u32> control; // MenuDAControlEnable's r1, if called
        u32 entries = 6;
    };
    const Case cases[] = {
        {0x400, 1, 1, 3, 1, 1, 6, 0, {0}}, // unmarking is always allowed
        {0x401, 0, 1, 3, 0, 1, 6, 1, {}},  // marked, still below the limit
        {0x400, 0, 2, 3, 1, 1, 6, 1, {1}}, // the limit reached with this mark
        {0x400, 0, 3, 3, 1, 1, 2, 0, {}},  // refused at the limit, the panel still redrawn
        {0x400, 0, 0, 0, 0, 1, 2, 0, {}},  // a limit of 0 refuses every mark
        {0x3FF, 0, 0, 3, 1, 0, 0, 0, {}},  // no mark key: nothing
        // Counts and limits past a byte: the limit is an unsigned halfword.
        {0x400, 0, 2, 0x101, 1, 1, 6, 1, {}, 0x105},
        {0x400, 0, 0x100, 0x101, 1, 1, 6, 1, {1}, 0x105},
        {0x400, 0, 0x101, 0x101, 1, 1, 2, 0, {}, 0x105},
        {0x400, 0, 1, 0x8000, 1, 1, 6, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.input << std::dec << " marked " << c.marked << " others "
                                        << c.others << " limit " << c.limit);
        ForgetCalls();
        SetCounts(c.entries, c.limit);
        PlantDistinct(Entry(0), (c.entries + 1) * kEntrySize, 0x31); // the spare bytes beside each mark
        for (u32 i = 0; i < c.entries; i++) SetEntry(i, 0, i, i == 2 ? c.marked : (i >= 3 && i < 3 + c.others));
        SetEntry(c.entries, 0, c.entries, 1); // past the count: never counted
        // The spare halfword before the count: a wider read of the count takes it in.
        Put16(kObject + kObjEntryCount - 2, 0x0001);
        Plant32(kObject + kObjPanelA, c.panel ? 0x02150000 : 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(CatalogMarkToggle_routine, {c.input}).r0, c.result);
        if (c.result)
            watch.ExpectChanges({At8(Entry(2) + kEntryMark, c.markAfter)});
        else
            watch.ExpectUnchanged();
        // (menu) for the entry; (sound); (menu, enable); (panel).
        std::vector<fentest::CallRow> calls;
        if (c.result) calls.push_back({MenuDSelectedIndex_routine.address, {kMenuArg}});
        if (c.sound) calls.push_back({SndPlayFromIdTable_routine.address, {c.sound}});
        for (u32 enable : c.control) calls.push_back({MenuDAControlEnable_routine.address, {kMenuArg, enable}});
        if (c.result && c.panel) calls.push_back({WinHPanelRearm_routine.address, {kObject + kObjPanelA}});
        ExpectCallList(calls);
    }
}

TEST_F(CatalogTest, CursorQueries) {
    Returns(MenuDCursorIndexGet_routine.address, 1);
    PlantDistinct(kObject + kObjTableRows, 8 * kTableRowSize, 0x41); // the rows' spare halfwords
    Put16(kObject + kObjTableRows + 3 * kTableRowSize + kTableRowThreshold, 0x8123);
    struct Case {
        u32 kind, value, tableValue;
    } cases[] = {{1, 3, 0x8123}, {0, 3, 0}, {2, 3, 0}, {4, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ForgetCalls();
        SetEntry(1, c.kind, c.value, 1); // a marked entry: its mark is none of the value's
        EXPECT_EQ(CallChanging(CatalogCursorKind_routine, {}, {}), c.kind);
        EXPECT_EQ(CallChanging(CatalogCursorTableValue_routine, {}, {}), c.tableValue);
        ExpectCallsTo(MenuDCursorIndexGet_routine, {{kMenuArg}, {kMenuArg}});
    }
}

// The pair list collects distinct (id, amount) pairs: a repeated pair is refused.
TEST_F(CatalogTest, PairAddKeepsPairsDistinct) {
    const u32 ids = kObject + kObjPairIds, seconds = kObject + kObjPairSeconds;
    struct Case {
        u32 id, second, n, added;
    } cases[] = {
        {500, 3, 0, 1},           // the first pair
        {500, 3, 1, 0},           // the same pair again
        {500, 4, 1, 1},           // the same id with another amount
        {501, 3, 2, 1},           // another id
        {500, 4, 1, 1},           // only the first n pairs are looked at
        {0x10000 + 500, 3, 3, 1}, // the id as passed, against the stored halfword
        {0x8001, 0x105, 4, 1},    // an id of 0x8000 and up, an amount past a byte
        {0x8001, 0x105, 5, 0},    // found again: the stored halfword is unsigned
        {0x8001, 0x8105, 6, 1},   // an amount of 0x8000 and up
        {0x8001, 0x8105, 7, 0},   // found again by its unsigned amount
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.second << " n " << c.n);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(CatalogPairAdd_routine, {c.id, c.second, c.n}).r0, c.added);
        if (c.added)
            watch.ExpectChanges({At16(ids + 2 * c.n, c.id & 0xFFFF), At16(seconds + 2 * c.n, c.second)});
        else
            watch.ExpectUnchanged();
    }
}

TEST_F(CatalogTest, EntriesNameTheirIdsByKind) {
    constexpr u32 kRecord = 0x021B0000;
    Fake(GameRecAt_routine.address, [](u32* r) { return r[0] == 0xFFFFFFFE ? 0u : kRecord + 6 * r[0]; });
    Fake(GameStoreGetId_routine.address, [](u32* r) { return r[0] + 0x100; });
    Put16(kObject + kObjTableRows + 5 * kTableRowSize, 0xFF05); // row 5's id: -0xFB
    Put16(kRecord + 6 * 7 + 4, 0x0123);                         // record 7's id
    Put16(kRecord + 6 * 8 + 4, 0x8123);                         // record 8's: negative
    struct Case {
        u32 kind, value, id;
    } cases[] = {
        {0, 0x0042, 0x42},  {0, 0xFFFE, 0xFFFFFFFE}, {0, 0x0180, 0x180}, // the value itself, signed
        {1, 5, 0xFFFFFF05},                                              // the table row's id
        {2, 7, 0x123},      {2, 8, 0xFFFF8123},                          // the game record's id, signed
        {3, 0xFFFE, 0xFE}, // the state slot's value; the slot is passed signed
        {4, 9, 9},         // a separator's value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.value);
        Put8(Entry(4) + kEntryMark, 1);
        Put8(Entry(4) + 5, 0xAA);
        Put16(Entry(4) + kEntryKind, 0xA5A5); // the old kind's upper byte must go too
        Put16(Entry(3) + kEntryMark, 0x5A01); // entry 3's mark and spare byte stay apart from entry 4's kind
        MemoryWatch set = WatchMemory();
        Call(CatalogEntrySet_routine, {4, c.kind, c.value});
        // The spare byte +5 stays.
        set.ExpectChanges({At16(Entry(4) + kEntryKind, c.kind), At16(Entry(4) + kEntryValue, c.value),
                           At8(Entry(4) + kEntryMark, 0)});
        ForgetCalls();
        MemoryWatch read = WatchMemory();
        EXPECT_EQ(Call(CatalogEntryId_routine, {4}).r0, c.id);
        read.ExpectUnchanged();
        // A record or a slot is asked for by the value as a signed halfword; the other kinds ask nothing.
        std::vector<CallRow> asked;
        if (c.kind == 2) asked.push_back({GameRecAt_routine.address, {fen::Sext16(c.value)}});
        if (c.kind == 3) asked.push_back({GameStoreGetId_routine.address, {fen::Sext16(c.value)}});
        ExpectCallList(asked);
    }
}

TEST_F(CatalogTest, PanelsCloseOnlyWhenOpen) {
    Spy(WinHPanelClose_routine.address);
    struct Case {
        const fen::Routine* close;
        u32 panel, other;
    } cases[] = {{&CatalogPanelAClose_routine, kObjPanelA, kObjPanelB},
                 {&CatalogPanelBClose_routine, kObjPanelB, kObjPanelA}};
    for (const Case& c : cases) {
        for (u32 open : {0x02150000u, 0u}) {
            ForgetCalls();
            Plant32(kObject + c.panel, open);
            Plant32(kObject + c.other, 0x02160000);
            MemoryWatch watch = WatchMemory();
            Call(*c.close, {});
            if (open)
                ExpectCallList({{WinHPanelClose_routine.address, {kObject + c.panel}}});
            else
                ExpectCallList({});
            watch.ExpectChanges({ZerosAt(kObject + c.panel, 4)}); // the other panel's word stays
        }
    }
}

TEST_F(CatalogTest, CountDrawShowsMarksAndLimit) {
    for (u32 i = 0; i < 4; i++) SetEntry(i, 0, i, i != 1);
    u32 drawn[2] = {};
    Spy(TextDrawIdB_routine.address, [&drawn](u32* r) {
        const u32 record = fen::Ld32(r[fen::SP]);
        drawn[0] = fen::Ld32(record + 36), drawn[1] = fen::Ld32(record + 40);
    });
    Spy(WindowRewind_routine.address);
    for (u32 limit : {9u, 0x8109u}) { // the limit is an unsigned halfword
        SCOPED_TRACE(limit);
        ForgetCalls();
        SetCounts(4, limit);
        // The parameter block lives on the stack: nothing else is written.
        CallChanging(CatalogCountDraw_routine, {7}, {});
        ExpectCallList({{TextDrawIdB_routine.address, {7, 6, 2, 938}}, {WindowRewind_routine.address, {7}}});
        EXPECT_EQ(drawn[0], 3u);
        EXPECT_EQ(drawn[1], limit);
    }
}

} // namespace
} // namespace catalog_test
