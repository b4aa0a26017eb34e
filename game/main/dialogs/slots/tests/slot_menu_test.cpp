// The slot menu: the opening by mode, the rows built from the entries (barred
// chains, the new entry's row, dim and mark bits handed to the formatter), the
// drawing, and the update's result codes frame by frame from scripted buttons
// and touches, with the entry operations and chain moves running for real.
#include <array>
#include <set>

#include "game/main/dialogs/slots/tests/slot_fixture.h"

namespace slot_menu_test {
namespace {

using namespace slottest;
using namespace dialogs;

// The window id is a signed byte; this one has the top bit set, as the creator hands it back.
constexpr u32 kWindowId = 0xFFFFFF9E, kTextBuffer = 0x02105000, kNewEntry = 0x02100700, kIdList = 0x02100720;

// The update pushes r4-r11 and lr and takes 64 bytes of locals below them.
constexpr u32 kUpdateFrame = 36 + 64;

struct Input {
    u32 held = 0, pressed = 0, repeat = 0, touchFlags = 0, x = 0, y = 0, touchOn = 1;
    u32 windowOpen = 1, chosen = 0, cancelled = 0, page = 0;
};
Input in;
std::vector<std::array<u32, 4>> records; // {id, word 0, dim, mark} of each formatted row

constexpr u32 kSummaryEntity = 0x02138A04;

class SlotMenuTest : public SlotTest {
protected:
    void SetUp() override {
        SlotTest::SetUp();
        in = {};
        records.clear();
        for (u32 pool :
             {0x02040154u, 0x020402BCu, 0x02040274u, 0x020407ACu, 0x020407E8u, 0x02040F94u, 0x02040FF8u, 0x02041720u})
            Plant32(pool, kModule);
        for (u32 pool : {0x020407B4u, 0x02040F90u, 0x02040FFCu}) Plant32(pool, kEntries);
        for (u32 pool : {0x020407B8u, 0x02040278u, 0x02040FF4u}) Plant32(pool, kSummary);
        Plant32(0x020407BC, kNewEntry);
        for (u32 pool = 0x02040158; pool <= 0x02040188; pool += 4) Plant32(pool, 0x01000000 | pool);
        for (u32 pool : {0x020407B0u, 0x02040F98u, 0x02040F9Cu, 0x02040FA0u, 0x02040FA4u})
            Plant32(pool, 0x01000000 | pool);
        Plant32(0x02024FE4, kTextBuffer);
        Answer(WinKindIFn305b4_routine, kWindowId);
        Stub(WinKindIPageFirstIndex_routine, [](u32*) { return in.page; });
        Stub(WinKindIIsOpen_routine, [](u32*) { return in.windowOpen; });
        Stub(WinKindIIndexResult_routine, [](u32*) { return in.chosen; });
        Stub(WinKindIWasCancelled_routine, [](u32*) { return in.cancelled; });
        Stub(InputGetHeld_routine, [](u32* r) { fen::St16(r[1], in.held); });
        Stub(MaskRecordStep_routine, [](u32* r) { fen::St16(r[1], in.pressed); });
        Stub(InputRepeatStep_routine, [](u32* r) { fen::St16(r[1], in.repeat); });
        Stub(GlobalFlagIsSet_routine, [](u32*) { return in.touchOn; });
        Stub(TouchSnapshotGet_routine,
             [](u32* r) { fen::St32(r[0], in.touchFlags), fen::St32(r[0] + 4, in.x), fen::St32(r[0] + 8, in.y); });
        for (const fen::Routine* rt :
             {&WinKindISet444_routine, &WinKindISet450_routine, &WinKindISetMark_routine, &WinKindIFinish_routine,
              &FadeBoxAdd_routine, &SndVeneer17c74_routine, &SndVeneer17c80_routine, &WindowClearContent_routine,
              &TextDrawString_routine, &TextDrawRule_routine, &WindowRewind_routine})
            Stub(*rt);
        Stub(DefIdInSetA_routine, [](u32* r) { return r[0] == 12 ? 1u : 0u; });
        // Usable only when asked about the summary's entity with the count and status tests.
        Plant32(kSummary, kSummaryEntity);
        Stub(EntryUsable_routine,
             [](u32* r) { return r[0] == kSummaryEntity && r[2] != 0 && fen::Ld16(r[1] + 4) != 13 ? 1u : 0u; });
        Stub(DefInstNameToSlot_routine, [](u32* r) {
            records.push_back({fen::Ld16(r[2] + 4), fen::Ld32(r[3]), fen::Ld8(r[3] + 8), fen::Ld8(r[3] + 9)});
            const std::string s = "E" + std::to_string(fen::Ld16(r[2] + 4));
            for (u32 i = 0; i <= s.size(); i++) fen::St8(kTextBuffer + i, i < s.size() ? s[i] : 0);
        });
        Entries({{1, 10}, {3, 11}, {1, 12}, {1, 13}});
        for (u32 i = 0; i < 4; i++) Put8(kEntries + 8 * i + 6, 5); // capped counts
        Put8(kSummary + 44, 0);
        Fill(kNewEntry, 8, 0), Put8(kNewEntry, 0x0D), Put16(kNewEntry + 4, 14);
        Put8(kNewEntry + 1, 0x5A); // beside the flag byte, and no part of it
    }
    // Every call on the window names it by its id as the signed byte it was stored as: each opening's
    // and step's calls, and those of the last window left at the end.
    void ExpectWindowIds(size_t from, bool anyOpened = false) const {
        static const std::set<u32> onWindow = {
            WinKindISet444_routine.address,       WinKindISet450_routine.address,
            WinKindISetMark_routine.address,      WinKindIFinish_routine.address,
            WinKindIIsOpen_routine.address,       WinKindIIndexResult_routine.address,
            WinKindIWasCancelled_routine.address, WinKindIPageFirstIndex_routine.address,
            WindowClearContent_routine.address,   TextDrawString_routine.address,
            TextDrawRule_routine.address,         WindowRewind_routine.address};
        const auto& calls = fentest::callLog.calls;
        for (size_t i = from; i < calls.size(); i++)
            if (onWindow.count(calls[i].address)) {
                if (anyOpened)
                    EXPECT_TRUE(opened.count(calls[i].r0)) << std::hex << calls[i].address << " " << calls[i].r0;
                else
                    EXPECT_EQ(calls[i].r0, window) << std::hex << calls[i].address;
            }
    }
    void ExpectLoggedCalls() override { ExpectWindowIds(0, true); }
    u32 Work() { return Peek32(kModule + 8); }
    u32 Open(u32 mode, u32 length = 0, u32 index = 0, u32 list = 0) {
        records.clear();
        const size_t from = fentest::callLog.calls.size();
        const u32 id = Run(MenuC3F8Open_routine, {mode, length, index, list});
        window = id;
        opened.insert(id);
        ExpectWindowIds(from);
        return id;
    }
    // The rows of the open menu; a closed one (no work block) has none.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        if (Work() == 0) return out;
        for (u32 n = 0; n < Peek16(Work() + 164); n++) out.push_back(String(Peek32(Work() + 168 + 8 * n)));
        return out;
    }
    // The menu's stores against its fields' widths: the selection a halfword of the module block; the row
    // count and touch delay halfwords, the rebuild bytes and the cursor words of the work object.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        const u32 w = Work();
        watch.ExpectFieldWidths([w](u32 a) -> u32 {
            if (a == kModule + dialogs::slots::kSelected) return 2;
            if (w == 0) return 0;
            if (a == w + dialogs::slots::kRowCount || a == w + dialogs::slots::kTouchDelay) return 2;
            if (a == w + dialogs::slots::kWindow || a == w + dialogs::slots::kRebuilt ||
                a == w + dialogs::slots::kRebuild)
                return 1;
            if (a == w + dialogs::slots::kCursorShown || a == w + dialogs::slots::kCursorWanted) return 4;
            return 0;
        });
    }
    // Each step is checked so, under the test's own watch where it has one.
    u32 Step() {
        const size_t from = fentest::callLog.calls.size();
        const u32 result = RunCheckingWidths(MenuC3F8Update_routine);
        ExpectWindowIds(from);
        return result;
    }
    s32 Sel() { return PeekS16(kModule + 2); }

    u32 window = kWindowId;             // the open window's id as the opener handed it back
    std::set<u32> opened = {kWindowId}; // every id the test's windows had
};

TEST_F(SlotMenuTest, OpeningByModeAndTheRows) {
    struct Case {
        u32 mode, length;
        u32 templatePool, flagsPool, count, flag, bars;
    };
    const Case cases[] = {
        {0, 1, 0x02040160, 0x02040188, 0, 0, 0}, {0, 3, 0x02040160, 0x02040184, 3, 1, 0},
        {2, 0, 0x02040174, 0x02040164, 0, 0, 1}, {3, 0, 0x0204017C, 0x02040180, 0, 0, 1},
        {6, 0, 0x02040174, 0x02040178, 0, 0, 1}, {7, 0, 0x0204016C, 0x02040170, 0, 0, 0},
        {5, 0, 0x02040160, 0x02040164, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ClearCalls();
        const u32 w = heapNext;
        // Mode and length compared whole: a mode word whose low half alone is this mode, a length whose
        // high byte alone differs; each resets a selection with a high byte. +6 is no field of theirs.
        Plant32(kModule + 12, c.mode | 0x10000);
        Put16(kModule + 2, 0x0102);
        Put16(kModule + 4, c.length | 0x100);
        Put16(kModule + 6, 0x5A5A);
        // The link-sound byte and its neighbour share the selection's word: a reset stored as a word shows.
        Put8(kModule, 0x80), Put8(kModule + 1, 0x77);
        // The window's first index, a word past a halfword: its low half kept at +1000, and the touch
        // countdown's clear beside it (a halfword) leaves it standing.
        in.page = 0x18120 + c.mode;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Open(c.mode, c.length, 2), kWindowId);
        ASSERT_EQ(Work(), w);
        ExpectAllocations({{1020, 8}}); // the work block, of the work kind
        // The block as allocated (0xA5) but for the fields the opening sets; the rows, their texts and
        // the cursor words are the builder's and the cursor routine's (checked below and in their tests).
        std::vector<fentest::ChangedBytes> changes = {{w, std::vector<u8>(1020, 0xA5)}};
        changes =
            changes + watch.AsLeftWithin({{w + 164, w + 992}, {w + 1004, w + 1012}, {kTextBuffer, kTextBuffer + 16}});
        const std::vector<fentest::ChangedBytes> fields = {At32(kModule + 8, w),
                                                           At32(kModule + 12, c.mode),
                                                           At16(kModule + 2, 0),
                                                           At16(kModule + 4, c.length),
                                                           At8(w, kWindowId),
                                                           At32(w + 8, 16),
                                                           At16(w + 12, 0x0158),
                                                           At32(w + 16, 16),
                                                           At32(w + 76, 0x01000000u | 0x020407B0),
                                                           At32(w + 100, c.bars ? w + 992 : 0),
                                                           At32(w + 152, 23),
                                                           fentest::ZerosAt(w + 992, 4 + 1 + 1 + 2),
                                                           At16(w + 1000, 0x8120 + c.mode),
                                                           At32(w + 1012, 0),
                                                           At8(w + 1016, c.bars)};
        changes = changes + fields;
        if (c.mode == 0) changes.push_back(At32(w + 4, c.length > 1 ? 2 : 0));
        if (c.bars) changes.push_back(At8(kNewEntry, 0x0D & ~0x04)); // the new entry's row loses mark A
        watch.ExpectChanges(changes);
        // One window: template, flags, layout block, draw routine, then the item count and rows per page.
        ExpectCallsTo(WinKindIFn305b4_routine, {{0x01000000 | c.templatePool, 0x01000000 | c.flagsPool, w + 4,
                                                 0x01000000 | 0x02040168, c.count, c.flag}});
        EXPECT_EQ(Peek8(w + 1016), c.bars);
        EXPECT_EQ(Peek32(w + 100), c.bars ? w + 992 : 0u);
        EXPECT_EQ(Peek32(w + 76), 0x01000000u | 0x020407B0) << "the title after the build";
        EXPECT_EQ((std::vector<u32>{Peek32(w + 8), Peek32(w + 16), Peek32(w + 152), Peek16(w + 12)}),
                  (std::vector<u32>{16, 16, 23, 0x0158}));
        if (c.mode == 0) {
            EXPECT_EQ(Peek32(w + 4), c.length > 1 ? 2u : 0u);
        }
        // Four present entries: a fifth row for the new entry in the learning modes.
        EXPECT_EQ(Rows().size(), c.bars ? 5u : 4u) << c.mode;
        // Closing frees the work and clears the module's word; closed, nothing more.
        ClearCalls();
        CallChanging(MenuC3F8Close_routine, {}, {At32(kModule + 8, 0)});
        ExpectCallList({{MemFree_routine.address, {w}}});
        ClearCalls();
        CallChanging(MenuC3F8Close_routine, {}, {});
        ExpectCallList({});
    }
    in.page = 0;
    EXPECT_EQ(Rows().size(), 0u);
    // The same mode and length (a signed halfword, the argument's low half sign-extended) keep the
    // selection.
    Plant32(kModule + 12, 5);
    Put16(kModule + 4, 0xFFFF);
    Put16(kModule + 2, 2);
    Open(5, 0xFFFF);
    EXPECT_EQ((std::vector<u32>{Peek32(kModule + 12), Peek16(kModule + 2), Peek16(kModule + 4)}),
              (std::vector<u32>{5, 2, 0xFFFF}));
    Run(MenuC3F8Close_routine);
    // Either change alone resets the selection (one the rows would keep), the length beside it kept.
    for (auto [mode, length] : {std::pair{2u, 3u}, {6u, 0xFFFFu}}) {
        SCOPED_TRACE(mode);
        Plant32(kModule + 12, 2);
        Put16(kModule + 4, 0xFFFF);
        Put16(kModule + 2, 2);
        Put16(kModule + 6, 0x5A5A);
        fentest::MemoryWatch watch = WatchMemory();
        Open(mode, length);
        CheckStoreWidths(watch); // the reset a halfword: a byte would keep a selection past 255
        EXPECT_EQ(
            (std::vector<u32>{Peek32(kModule + 12), Peek16(kModule + 2), Peek16(kModule + 4), Peek16(kModule + 6)}),
            (std::vector<u32>{mode, 0, length, 0x5A5A}));
        Run(MenuC3F8Close_routine);
    }
    // The rows' records: team word, the mark of class-mapped ids in modes 1 and 5, dim when unusable.
    ClearCalls();
    Open(1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"E10", "E11", "E12", "E13"}));
    EXPECT_EQ(records, (std::vector<std::array<u32, 4>>{{10, 4, 0, 0}, {11, 4, 0, 0}, {12, 4, 0, 1}, {13, 4, 1, 0}}));
    // Each row formatted as (out word, 0, the entry, the record): the out word and the record the
    // builder's own, apart; the usable test as (the summary's entity, the entry, 1).
    const auto named = Calls(DefInstNameToSlot_routine);
    ASSERT_EQ(named.size(), 4u);
    const u32 out = named[0].r0, record = named[0].r3, sp = named[0].sp;
    EXPECT_TRUE(out >= sp && out + 4 <= sp + 0x100 && record >= sp && record + 10 <= sp + 0x100);
    EXPECT_TRUE(out + 4 <= record || record + 10 <= out) << "the out word and the record overlap";
    ExpectCallsTo(DefInstNameToSlot_routine, {{out, 0, kEntries, record},
                                              {out, 0, kEntries + 8, record},
                                              {out, 0, kEntries + 16, record},
                                              {out, 0, kEntries + 24, record}});
    ExpectCallsTo(EntryUsable_routine, {{kSummaryEntity, kEntries, 1},
                                        {kSummaryEntity, kEntries + 8, 1},
                                        {kSummaryEntity, kEntries + 16, 1},
                                        {kSummaryEntity, kEntries + 24, 1}});
    EXPECT_EQ(Peek32(Work() + 168 + 8 * 4 + 4), 0xFFFFFFFFu) << "the row table's end";
    // Outside the class map only id 138 itself dims (a halfword: 0x818A is another id); the class map is
    // asked about each id unsigned.
    for (u32 mode : {1u, 5u}) {
        SCOPED_TRACE(mode);
        Entries({{1, 138}, {1, 3}, {1, 12}, {1, 0x818A}});
        for (u32 i = 0; i < 4; i++) Put8(kEntries + 8 * i + 6, 5);
        ClearCalls();
        Open(mode);
        EXPECT_EQ(records,
                  (std::vector<std::array<u32, 4>>{{138, 4, 1, 0}, {3, 4, 0, 0}, {12, 4, 0, 1}, {0x818A, 4, 0, 0}}));
        ExpectCallsTo(DefIdInSetA_routine, {{138}, {3}, {12}, {0x818A}});
    }
    // A class-mapped id that is also unusable in mode 5: both its mark and its dim byte.
    Entries({{1, 10}, {3, 11}, {1, 12}, {1, 13}});
    for (u32 i = 0; i < 4; i++) Put8(kEntries + 8 * i + 6, 5);
    Put8(kEntries + 8 * 2 + 6, 0);
    Open(5);
    EXPECT_EQ(records[2], (std::array<u32, 4>{12, 4, 1, 1}));
    Entries({{1, 10}, {3, 11}, {1, 12}, {1, 13}});
    for (u32 i = 0; i < 4; i++) Put8(kEntries + 8 * i + 6, 5);
    // Mode 4: capped count 0 dims (a byte: the raw count beside it is not); mode 2 with a team flag: the new
    // entry loses mark B.
    Put8(kEntries + 8 * 2 + 6, 0);
    Put8(kEntries + 8 * 2 + 7, 0x66);
    Put8(kSummary + 44, 1);
    Put8(kNewEntry, 0x0D);
    Open(2);
    EXPECT_EQ(records[2], (std::array<u32, 4>{12, 2, 1, 0}));
    EXPECT_EQ(records[4], (std::array<u32, 4>{14, 2, 0, 0}));
    EXPECT_EQ(Peek8(kNewEntry), 0x05u);
    // Absent entries give no row and drop a selection that pointed at them.
    Entries({{1, 10}, {0, 11}, {1, 12}, {0, 13}});
    Put16(kModule + 2, 1);
    const u32 w = Work();
    Fill(w + 992, 5, 0x5A); // states and the rebuilt byte as an earlier build might leave them
    Plant32(w + 76, 0x5A5A5A5A);
    // The cursor shown differs from the one wanted: it takes it and the mark moves to the selected row.
    Plant32(w + 1004, 0x5A5A5A5A), Plant32(w + 1008, 2);
    ClearCalls();
    auto text = [](u32 at, const std::string& s) {
        return ChangedBytes{at, std::vector<u8>(s.begin(), s.end() + 1)};
    };
    CallChanging(MenuC3F8BuildItems_routine, {},
                 {At16(kModule + 2, 0), At32(w + 76, 0x01000000u | 0x020407B0), ZerosAt(w + 992, 5),
                  text(kTextBuffer, "E12"), text(w + 224, "E10"), text(w + 352, "E12"), At32(w + 168, w + 224),
                  At32(w + 172, 0), At32(w + 176, w + 352), At32(w + 180, 1), At32(w + 184, 0),
                  At32(w + 188, 0xFFFFFFFF), At16(w + 164, 2), At32(w + 1004, 2)});
    EXPECT_EQ(Rows(), (std::vector<std::string>{"E10", "E12"}));
    ExpectCallsTo(WinKindISet444_routine, {{kWindowId}});
    ExpectCallsTo(WinKindISet450_routine, {{kWindowId}});
    ExpectCallsTo(WinKindISetMark_routine, {{kWindowId, 2, 0, 16 * 0 + 16 + 4}});
}

TEST_F(SlotMenuTest, BarredIdsBarTheirChain) {
    // The barred id has its top bit set: the list and the entry compare as halfwords.
    Put16(kIdList, 0x800B), Put16(kIdList + 2, 0x0177), Put16(kIdList + 4, 0);
    Entries({{1, 10}, {3, 0x800B}, {3, 12}, {1, 13}});
    for (u32 i = 0; i < 4; i++) Put8(kEntries + 8 * i + 6, 5 + i); // the counts beside the ids
    Open(3, 0, 0, kIdList);
    EXPECT_EQ(Bytes(Work() + 992, 4), (std::vector<u8>{3, 3, 3, 0}));
    EXPECT_EQ(records[0][2], 1u) << "barred rows are dim";
    // Choosing a barred row: sound 2, nothing reported.
    ClearCalls();
    in.pressed = kKeyA;
    EXPECT_EQ(Step(), 0u);
    ExpectSounds(std::vector<u32>{2});
    // Without a list nothing is barred.
    Open(3, 0, 0, 0);
    EXPECT_EQ(Bytes(Work() + 992, 4), (std::vector<u8>{0, 0, 0, 0}));
    // A mode without bars: a row state's low bit alone refuses nothing, the row is chosen.
    Open(4);
    Fill(Work() + 992, 4, 1);
    ClearCalls();
    in.pressed = kKeyA;
    EXPECT_EQ(Step(), 2u);
    ExpectSounds(std::vector<u32>{0});
    // A barred chain's spread stops before a barred entry of the next chain, whose state stays its own.
    Entries({{1, 0x800B}, {3, 11}, {1, 0x0177}, {1, 13}});
    Open(3, 0, 0, kIdList);
    EXPECT_EQ(Bytes(Work() + 992, 4), (std::vector<u8>{3, 3, 3, 0}));
    // Past an absent entry, a row's dim comes from its own entry's state, not the row's number.
    Entries({{0, 10}, {1, 12}, {1, 0x800B}, {1, 13}});
    for (u32 i = 0; i < 4; i++) Put8(kEntries + 8 * i + 6, 5 + i);
    Open(3, 0, 0, kIdList);
    EXPECT_EQ(Bytes(Work() + 992, 4), (std::vector<u8>{0, 0, 3, 0}));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ((std::vector<u32>{records[0][2], records[1][2], records[2][2]}), (std::vector<u32>{0, 1, 0}));
}

TEST_F(SlotMenuTest, UpdateResultCodes) {
    // Chains: [0, 1], [2], [3].
    Open(4);
    struct Case {
        const char* what;
        u32 held, pressed, repeat;
        s32 selBefore;
        u32 code;
        s32 selAfter;
        std::vector<u32> sounds;
        u32 finishes = 0; // the window ended by the menu
    };
    const Case cases[] = {
        {"nothing", 0, 0, 0, 0, 0, 0, {}},
        {"down to the next chain", 0, 0, kKeyDown, 0, 9, 2, {3}},
        {"down past the last row", 0, 0, kKeyDown, 3, 9, 0, {3}},
        {"up to a chain's start", 0, 0, kKeyUp, 2, 9, 0, {3}},
        {"up from 0 to the last row", 0, 0, kKeyUp, 0, 9, 3, {3}},
        {"R+down moves the chain", kKeyR, 0, kKeyDown, 0, 3, 1, {3}},
        {"R+up at the top refuses", kKeyR, 0, kKeyUp, 0, 0, 0, {2}},
        {"R+down at the last chain refuses", kKeyR, 0, kKeyDown, 3, 0, 3, {2}},
        {"R+up moves the chain", kKeyR, 0, kKeyUp, 2, 4, 0, {3}},
        {"B cancels", 0, kKeyB, 0, 2, 1, 2, {1}},
        {"A chooses", 0, kKeyA, 0, 2, 2, 2, {0}},
        {"X chooses and ends the window", 0, kKeyX, 0, 3, 2, 3, {0}, 1},
        {"Start", 0, kKeyStart, 0, 0, 7, 0, {}},
        {"Select toggles the mark", 0, kKeySelect, 0, 2, 6, 2, {}},
    };
    for (const Case& c : cases) {
        Entries({{1, 10}, {3, 11}, {1, 12}, {1, 13}});
        Put16(kModule + 2, static_cast<u32>(c.selBefore));
        in.held = c.held, in.pressed = c.pressed, in.repeat = c.repeat;
        ClearCalls();
        const u32 w = Work();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), c.code) << c.what;
        // The selection (a halfword) and nothing else but the real callees' bytes: the entries the
        // chain moves and marks rewrite (with the rebuild request), the title, rows and states rebuilt,
        // the cursor words.
        watch.ExpectChanges(
            watch.AsLeftWithin({{kEntries, kEntries + 32},
                                {w + 76, w + 80},
                                {w + 164, w + 998},
                                {w + 1004, w + 1012},
                                {kTextBuffer, kTextBuffer + 16},
                                {kNewEntry, kNewEntry + 1}}) +
            std::vector<fentest::ChangedBytes>{At16(w + 998, 0), At16(kModule + 2, static_cast<u32>(c.selAfter))});
        CheckStoreWidths(watch);
        EXPECT_EQ(Sel(), c.selAfter) << c.what;
        {
            SCOPED_TRACE(c.what);
            ExpectSounds(c.sounds);
        }
        // Select and Start play their own pool words' sounds at full volume; the others none of this kind.
        const u32 poolSound = c.pressed == kKeyStart ? 0x02040FA0 : c.pressed == kKeySelect ? 0x02040F9C : 0;
        if (poolSound != 0)
            ExpectCallsTo(SndVeneer17c74_routine, {{0x01000000u | poolSound, 256}});
        else
            ExpectCallsTo(SndVeneer17c74_routine, {});
        EXPECT_EQ(Count(WinKindIFinish_routine), c.finishes) << c.what;
        // Held, newly pressed and repeat masks of input channel 0, each into the update's frame.
        ExpectChannelZeroMasks(
            kUpdateFrame,
            {{&InputGetHeld_routine, 1, 0}, {&MaskRecordStep_routine, 1, 2}, {&InputRepeatStep_routine, 1, 4}});
    }
    EXPECT_EQ(Peek8(kEntries + 16), 5u) << "Select in mode 4 toggled mark A of entry 2";
    // A choice sets both cursor words whole over what stood there, and marks the chosen row at
    // 16 x selection + the first row's y + 4.
    Entries({{1, 10}, {3, 11}, {1, 12}, {1, 13}});
    Put16(kModule + 2, 2);
    in = {};
    in.pressed = kKeyA;
    Plant32(Work() + 1004, 0x5A5A5A5A), Plant32(Work() + 1008, 0x5A5A5A5A);
    ClearCalls();
    EXPECT_EQ(Step(), 2u);
    EXPECT_EQ((std::vector<u32>{Peek32(Work() + 1004), Peek32(Work() + 1008)}), (std::vector<u32>{2, 2}));
    ExpectCallsTo(WinKindISetMark_routine, {{kWindowId, 2, 0, 16 * 2 + 16 + 4}});
    ExpectCallsTo(WindowRewind_routine, {{kWindowId}});
    // The moved chain: [2] [0, 1] [3].
    Entries({{1, 10}, {3, 11}, {1, 12}, {1, 13}});
    Put16(kModule + 2, 0);
    in = {};
    in.held = kKeyR, in.repeat = kKeyDown;
    Step();
    EXPECT_EQ(Ids(), (std::vector<u32>{12, 10, 11, 13}));
    // A window that ended with no choice reports a cancel.
    in = {};
    in.windowOpen = 0, in.chosen = 0xFFFFFFFF;
    ClearCalls();
    fentest::MemoryWatch ended = WatchMemory();
    EXPECT_EQ(Step(), 1u);
    ExpectSounds(std::vector<u32>{1});
    // Nothing else: no rebuild, no touch, no page check, no store.
    ended.ExpectUnchanged();
    EXPECT_EQ(CallOrder(),
              (std::vector<u32>{InputGetHeld_routine.address, MaskRecordStep_routine.address,
                                InputRepeatStep_routine.address, WinKindIIsOpen_routine.address,
                                WinKindIIndexResult_routine.address, SndPlayFromIdTable_routine.address}));
    // Ended with a choice (a whole word, its low half alone -1): no cancel, the frame goes on.
    in.chosen = 0x0001FFFF;
    ClearCalls();
    EXPECT_EQ(Step(), 0u);
    ExpectSounds(std::vector<u32>{});
    ExpectCallsTo(WinKindIWasCancelled_routine, {{kWindowId}});
    in.windowOpen = 1, in.chosen = 0;
    // A page change resets the selection and keeps the new first index, a signed halfword.
    in = {};
    in.page = 0x8123;
    Put16(kModule + 2, 2);
    Put16(Work() + 1000, 0x5A5A);
    ClearCalls();
    fentest::MemoryWatch turn = WatchMemory();
    EXPECT_EQ(Step(), 5u);
    turn.ExpectChanges(turn.AsLeftWithin({{Work() + 76, Work() + 80}, {Work() + 164, Work() + 998}}) +
                       std::vector<fentest::ChangedBytes>{At16(Work() + 1000, 0x8123), At16(kModule + 2, 0)});
    CheckStoreWidths(turn);
    ExpectSounds(std::vector<u32>{4});
    EXPECT_EQ(Step(), 0u) << "the new index is reported once";
    // Modes 0 to 3: Select ends the window, whose id is a signed byte.
    for (u32 mode : {0u, 1u}) { // (mode 3 masks Select off)
        SCOPED_TRACE(mode);
        in = {};
        Answer(WinKindIFn305b4_routine, 0xFFFFFF85);
        Open(mode);
        in.pressed = kKeySelect;
        ClearCalls();
        EXPECT_EQ(Step(), 6u);
        ExpectCallsTo(WinKindIFinish_routine, {{0xFFFFFF85u}}); // (window)
        EXPECT_EQ(Count(SlotMarkToggle_routine), 0u) << "no mark toggled";
        Answer(WinKindIFn305b4_routine, kWindowId);
    }
    // Mode 7: the pressed buttons are ignored.
    Open(7);
    in.pressed = kKeyA | kKeyB | kKeyStart;
    EXPECT_EQ(Step(), 0u);
    // A mode above 7 whose low half is 7 is none of the named ones: B cancels.
    Open(0x10007);
    in.pressed = kKeyB;
    EXPECT_EQ(Step(), 1u);
    // Modes 2, 6, 8 and 9: Select is ignored, and so is R: Down moves the selection, not the chain.
    for (u32 mode : {2u, 6u, 8u, 9u}) {
        SCOPED_TRACE(mode);
        Open(mode);
        Entries({{1, 10}, {3, 11}, {1, 12}, {1, 13}});
        Put16(kModule + 2, 0);
        in = {};
        in.pressed = kKeySelect;
        ClearCalls();
        EXPECT_EQ(Step(), 0u);
        ExpectCallsTo(SndVeneer17c74_routine, {});
        EXPECT_EQ(Count(WinKindIFinish_routine), 0u);
        in = {};
        in.held = kKeyR, in.repeat = kKeyDown;
        EXPECT_EQ(Step(), 9u);
        EXPECT_EQ(Sel(), 2);
        EXPECT_EQ(Ids(), (std::vector<u32>{10, 11, 12, 13}));
        ExpectSounds(std::vector<u32>{3});
    }
}

TEST_F(SlotMenuTest, TouchChoosesAfterSixFrames) {
    Open(4);
    in.touchFlags = 0x42, in.x = 100, in.y = 32 + 16 * 2 + 5;
    ClearCalls();
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Sel(), 2);
    // The snapshot into the update's own local.
    ExpectCallsTo(TouchSnapshotGet_routine, {{fentest::CallChecks().outerSp - kUpdateFrame + 8}});
    // One box over the touched row: x, y, width, height, then the pool's value and the time.
    ExpectCallsTo(FadeBoxAdd_routine, {{16, 64, 144, 16, 0x01000000 | 0x02040F98, 64}});
    ExpectCallsTo(WinKindIFinish_routine, {{kWindowId}});
    in = {};
    std::vector<u32> codes;
    for (u32 i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        // Each countdown frame samples the buttons and counts down, nothing else.
        ClearCalls();
        fentest::MemoryWatch frame = WatchMemory();
        codes.push_back(Step());
        frame.ExpectChanges({At16(Work() + 998, 5 - i)});
        CheckStoreWidths(frame);
        EXPECT_EQ(CallOrder(), (std::vector<u32>{InputGetHeld_routine.address, MaskRecordStep_routine.address,
                                                 InputRepeatStep_routine.address}));
        ExpectChannelZeroMasks(
            kUpdateFrame,
            {{&InputGetHeld_routine, 1, 0}, {&MaskRecordStep_routine, 1, 2}, {&InputRepeatStep_routine, 1, 4}});
    }
    EXPECT_EQ(codes, (std::vector<u32>{0, 0, 0, 0, 0, 2}));
    // A linked row, below the rows, or with the touch panel off: nothing.
    struct Case {
        u32 y, touchOn;
    };
    for (const Case& c : {Case{32 + 16 * 1, 1}, Case{32 + 16 * 4, 1}, Case{32, 0}}) {
        in = {};
        in.touchFlags = 0x42, in.x = 100, in.y = c.y, in.touchOn = c.touchOn;
        Put16(kModule + 2, 3);
        ClearCalls();
        EXPECT_EQ(Step(), 0u) << c.y;
        EXPECT_EQ(Sel(), 3) << c.y;
        EXPECT_EQ(Count(FadeBoxAdd_routine), 0u) << c.y;
    }
    // The touch area's edges, each touched and one pixel past it; row 0 from selection 3.
    struct Edge {
        u32 x, y;
        s32 row; // -1: no row touched
    };
    for (const Edge& e : {Edge{16, 32, 0}, Edge{15, 32, -1}, Edge{159, 32 + 16 * 2, 2}, Edge{160, 32 + 16 * 2, -1},
                          Edge{100, 31, -1}, Edge{100, 95, 3}, Edge{100, 96, -1}}) {
        SCOPED_TRACE(std::to_string(e.x) + "," + std::to_string(e.y));
        Open(4);
        Put16(kModule + 2, e.row == 3 ? 0 : 3);
        in = {};
        in.touchFlags = 0x42, in.x = e.x, in.y = e.y, in.touchOn = 1;
        ClearCalls();
        EXPECT_EQ(Step(), 0u);
        EXPECT_EQ(Sel(), e.row < 0 ? 3 : e.row);
        std::vector<fentest::ArgList> boxes;
        if (e.row >= 0)
            boxes.push_back({16, 32 + 16 * static_cast<u32>(e.row), 144, 16, 0x01000000 | 0x02040F98, 64});
        ExpectCallsTo(FadeBoxAdd_routine, boxes);
    }
}

TEST_F(SlotMenuTest, LinksWithL) {
    // Mode 5: L+A links entry 2's chain to entry 3, then unlinks it.
    Open(5);
    Entries({{1, 10}, {3, 11}, {1, 12}, {1, 13}});
    Put16(kModule + 2, 2);
    Put8(kModule, 0), Put8(kModule + 1, 0x77); // the link-sound byte clear, its neighbour not
    in.held = kKeyL, in.pressed = kKeyA;
    ClearCalls();
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(FlagBytes(), (std::vector<u32>{1, 3, 1, 3}));
    ExpectCallsTo(SndVeneer17c80_routine, {{0x01000000u | 0x02040FA4}});
    ExpectCallsTo(SndVeneer17c74_routine, {});
    ClearCalls();
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(FlagBytes(), (std::vector<u32>{1, 3, 1, 1}));
    // An unlink plays the select sound at full volume, whatever the link-sound byte.
    ExpectCallsTo(SndVeneer17c74_routine, {{0x01000000u | 0x02040F9C, 256}});
    ExpectCallsTo(SndVeneer17c80_routine, {});
    // With the link-sound byte set, the link plays the select sound at full volume.
    Put8(kModule, 0x80);
    ClearCalls();
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(FlagBytes(), (std::vector<u32>{1, 3, 1, 3}));
    ExpectCallsTo(SndVeneer17c74_routine, {{0x01000000u | 0x02040F9C, 256}});
    ExpectCallsTo(SndVeneer17c80_routine, {});
    ClearCalls();
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(FlagBytes(), (std::vector<u32>{1, 3, 1, 1}));
    ExpectCallsTo(SndVeneer17c74_routine, {{0x01000000u | 0x02040F9C, 256}});
    Put8(kModule, 0);
    // The last chain cannot link or unlink: sound 2.
    Put16(kModule + 2, 3);
    ClearCalls();
    EXPECT_EQ(Step(), 0u);
    ExpectSounds(std::vector<u32>{2});
    // Mode 1: a link request for a chain that can join the next ends the window with the select sound;
    // the last chain, that can neither join nor has a successor, asks both of itself and does nothing.
    Through(SlotLinkPossible_routine.address, &SlotLinkPossible);
    Through(Rec8FlagBit1_routine.address, &Rec8FlagBit1);
    Open(1);
    Put16(kModule + 2, 2);
    ClearCalls();
    EXPECT_EQ(Step(), 8u);
    ExpectCallsTo(SlotLinkPossible_routine, {{2}});
    ExpectCallsTo(Rec8FlagBit1_routine, {});
    ExpectCallsTo(SndVeneer17c74_routine, {{0x01000000u | 0x02040F9C, 256}});
    ExpectCallsTo(WinKindIFinish_routine, {{kWindowId}});
    Put16(kModule + 2, 3);
    ClearCalls();
    EXPECT_EQ(Step(), 0u);
    ExpectCallsTo(SlotLinkPossible_routine, {{3}});
    ExpectCallsTo(Rec8FlagBit1_routine, {{3}});
    ExpectCallsTo(SndVeneer17c74_routine, {});
}

TEST_F(SlotMenuTest, DrawMarkTestAndResume) {
    Open(4);
    // Drawing ends in cursor mode 1: shown 2, wanted 1 (words); nothing else is stored.
    Plant32(Work() + 1004, 0x5A5A5A5A), Plant32(Work() + 1008, 0x5A5A5A5A);
    CallChanging(MenuC3F8Draw_routine, {kWindowId}, {At32(Work() + 1004, 2), At32(Work() + 1008, 1)});
    // (window, x, y, text): each row's own text from the row table, indented when linked.
    const u32 texts = Work() + 224;
    ExpectCallsTo(TextDrawString_routine, {{kWindowId, 8, 18, texts},
                                           {kWindowId, 13, 34, texts + 128},
                                           {kWindowId, 8, 50, texts + 256},
                                           {kWindowId, 8, 66, texts + 384}});
    // (window, x, y, width, colour): a rule above each row that starts a chain, the first row apart.
    ExpectCallsTo(TextDrawRule_routine, {{kWindowId, 16, 48, 126, 23}, {kWindowId, 16, 64, 126, 23}});
    ExpectCallsTo(WindowClearContent_routine, {{kWindowId}});
    ExpectCallsTo(WindowRewind_routine, {{kWindowId}});
    // The mark of the selection: mark A without the team flag, mark B with it.
    Entries({{5, 10}, {9, 11}, {1, 12}, {1, 13}});
    Put8(kSummary + 44, 0), Put16(kModule + 2, 0);
    EXPECT_EQ(CallChanging(SlotMarkTest_routine, {}, {}), 1u);
    Put8(kSummary + 44, 1);
    EXPECT_EQ(CallChanging(SlotMarkTest_routine, {}, {}), 0u);
    Put16(kModule + 2, 1);
    EXPECT_EQ(CallChanging(SlotMarkTest_routine, {}, {}), 1u);
    Put8(kSummary + 44, 0x80); // any team flag byte
    EXPECT_EQ(CallChanging(SlotMarkTest_routine, {}, {}), 1u);
    // Resume: running again, cursor modes, rebuild request.
    ClearCalls();
    Put8(Work() + 997, 0);
    Plant32(Work() + 1004, 0x5A5A5A5A), Plant32(Work() + 1008, 0x5A5A5A5A);
    CallChanging(SlotMenuResume_routine, {}, {At32(Work() + 1004, 2), At32(Work() + 1008, 1), At8(Work() + 997, 1)});
    ExpectCallsTo(WinKindISet444_routine, {{kWindowId}});
    EXPECT_EQ(CallChanging(MenuC3F8CursorMode_routine, {0}, {At32(Work() + 1004, 1), At32(Work() + 1008, 2)}), 4u)
        << "the mode";
    // The mode is a whole word: one above 7 whose low half is 7 is no mode 7.
    Plant32(kModule + 12, 0x10007);
    EXPECT_EQ(CallChanging(MenuC3F8CursorMode_routine, {1}, {At32(Work() + 1004, 2), At32(Work() + 1008, 1)}),
              0x10007u);
}

} // namespace
} // namespace slot_menu_test
