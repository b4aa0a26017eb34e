// The pick list, both copies over their own tables: the lines built from the
// stored pairs (names plain or wrapped by the balance, worths by the id
// records), the kind-D menu and its value panel, the per-frame step and the
// remembered cursor, the marks and the X button's room test, and the takes
// that hand entries to the real held records and take their worth from the
// real balance.
#include <algorithm>
#include <string>
#include <vector>

#include "game/overlays/ov22/tests/trading_fixture.h"

namespace pick_list_test {
namespace {
using namespace ov22test;

constexpr u32 kPerUnit = 20, kSingle = 21, kCheap = 22, kNoTrade = 57;

// What tells the copies apart in the tests.
struct Copy {
    bool a;
    const fen::Routine *create, *build, *menuCreate, *open, *step, *choice, *free, *count, *first, *sum, *takeOne,
        *takeMarked, *itemText, *button, *cursor;
    u32 blockBytes, cursorSlot, entries, names, zeroBytes, worths, marks;
};
const Copy kCopies[] = {
    {true,
     &Ov22PickCreateA_routine,
     &Ov22PickBuildA_routine,
     &Ov22PickMenuCreateA_routine,
     &Ov22PickOpenA_routine,
     &Ov22PickMenuStepA_routine,
     &Ov22PickChoiceA_routine,
     &Ov22PickFreeA_routine,
     &Ov22PickCountMarkedA_routine,
     &Ov22PickFirstMarkedA_routine,
     &Ov22PickSumMarkedA_routine,
     &Ov22PickTakeOneA_routine,
     &Ov22PickTakeMarkedA_routine,
     &Ov22PickItemTextA_routine,
     &Ov22PickButtonA_routine,
     &Ov22PickCursorA_routine,
     920,
     18,
     8,
     232,
     872,
     880,
     912},
    {false,
     &Ov22PickCreateB_routine,
     &Ov22PickBuildB_routine,
     &Ov22PickMenuCreateB_routine,
     &Ov22PickOpenB_routine,
     &Ov22PickMenuStepB_routine,
     &Ov22PickChoiceB_routine,
     &Ov22PickFreeB_routine,
     &Ov22PickCountMarkedB_routine,
     &Ov22PickFirstMarkedB_routine,
     &Ov22PickSumMarkedB_routine,
     &Ov22PickTakeOneB_routine,
     &Ov22PickTakeMarkedB_routine,
     &Ov22PickItemTextB_routine,
     &Ov22PickButtonB_routine,
     &Ov22PickCursorB_routine,
     564,
     19,
     4,
     200,
     520,
     528,
     560},
};

class Ov22PickListTest : public TradingTest {
protected:
    void SetUp() override {
        TradingTest::SetUp();
        Item(kPerUnit, 0, 30, 10);
        Item(kSingle, 4, 500, 200);
        Item(kCheap, 0, 7, 3);
    }
    u32 Make(const Copy& c) {
        Call(*c.create, {});
        return PickBlock(c.a);
    }
    std::string Name(const Copy& c, u32 i) { return String(PickBlock(c.a) + c.names + 80 * i); }
    void Mark(const Copy& c, u32 i, u32 v) { Put8(PickBlock(c.a) + c.marks + i, v); }
    u32 MarkOf(const Copy& c, u32 i) { return Peek8(PickBlock(c.a) + c.marks + i); }
    // A menu made by the model over the pick list, its window id.
    u32 Menu(const Copy& c) {
        const u32 id = Call(*c.menuCreate, {}).r0;
        ForgetCalls();
        return id;
    }
};

TEST_F(Ov22PickListTest, BuildListsTheStoredPairsWithNamesWorthsAndAnEndLine) {
    for (const Copy& c : kCopies) {
        SCOPED_TRACE(c.a ? "copy A" : "copy B");
        PutPairs(c.a, {{kPerUnit, 3}, {kSingle, 9}, {kCheap, 10}});
        Balance(90); // the first entry's worth exactly
        std::vector<u32> optionWords;
        Fake(GameRecFormatNameA_routine.address, [&](u32* r) {
            EXPECT_EQ(Peek8(r[1]), 3u) << "an instance of kind 3";
            EXPECT_EQ(r[2], r[1] + 8) << "the option record follows the instance";
            optionWords = {Peek32(r[2]), Peek8(r[2] + 4), Peek16(r[2] + 6), Peek8(r[2] + 8)};
            fentest::PutGuestString(r[0],
                                    "A" + std::to_string(Peek16(r[1] + 4)) + "x" + std::to_string(Peek16(r[1] + 2)));
        });
        const u32 b = Make(c);
        const auto blocks = LiveBlocks();
        const auto it = std::find_if(blocks.begin(), blocks.end(), [&](const auto& x) { return x.address == b; });
        ASSERT_NE(it, blocks.end());
        EXPECT_EQ(it->size, c.blockBytes);
        EXPECT_EQ(it->tag, 8u);
        EXPECT_EQ(PeekS8(b + kPbMenu), -2) << "no menu yet";
        EXPECT_EQ(Peek32(b + kPbCount), 3u);
        EXPECT_EQ(Name(c, 0), "A20x3") << "worth 90 within a balance of 90: plain";
        EXPECT_EQ(Name(c, 1), "<B21x9>") << "worth 500: the second form, wrapped";
        EXPECT_EQ(Name(c, 2), "A22x10");
        EXPECT_EQ(optionWords, (std::vector<u32>{1, 0, 106, 1}));
        const u32 worths[] = {Worth(kPerUnit, 3, false), Worth(kSingle, 9, false), Worth(kCheap, 10, false)};
        EXPECT_EQ(worths[0], 90u);
        for (u32 i = 0; i < 3; i++) {
            EXPECT_EQ(Peek32(b + c.worths + 4 * i), worths[i]) << i;
            EXPECT_EQ(Peek32(b + kPbLines + 8 * i), b + c.names + 80 * i) << i;
            EXPECT_EQ(Peek32(b + kPbLines + 8 * i + 4), i);
            EXPECT_EQ(Peek8(b + c.zeroBytes + i), 0u);
        }
        EXPECT_EQ(Peek32(b + kPbLines + 24), 0u) << "the end line";
        EXPECT_EQ(PeekS32(b + kPbLines + 28), -1);
        for (u32 i = 0; i < c.entries; i++) EXPECT_EQ(MarkOf(c, i), 0u) << "every mark cleared, " << i;
        EXPECT_EQ(Peek8(b + c.zeroBytes + 3), 0xA5u) << "only the listed entries' zero bytes";
    }
}

TEST_F(Ov22PickListTest, AnEmptyTableGivesOnlyTheEndLine) {
    for (const Copy& c : kCopies) {
        SCOPED_TRACE(c.a ? "copy A" : "copy B");
        PutPairs(c.a, {});
        fentest::MemoryWatch watch = WatchMemory();
        const u32 b = Make(c);
        // The block's word, and in the block only the end line, the count,
        // no menu and every mark cleared; the heap's own record as it leaves it.
        ov29services::ExpectChangesWithHeap(
            watch, {fentest::At32(Anchor(c.a) + kAnBlock, b), fentest::At8(b + kPbMenu, 0xFE),
                    fentest::At32(b + kPbCount, 0), fentest::At32(b + kPbLines, 0),
                    fentest::At32(b + kPbLines + 4, 0xFFFFFFFF), fentest::ZerosAt(b + c.marks, c.entries)});
        EXPECT_EQ(Peek32(b + kPbCount), 0u);
        EXPECT_EQ(Peek32(b + kPbLines), 0u);
        EXPECT_EQ(PeekS32(b + kPbLines + 4), -1);
        EXPECT_EQ(Count(GameRecFormatNameA_routine.address) + Count(GameRecFormatNameB_routine.address), 0u);
        const u32 id = Call(*c.menuCreate, {}).r0;
        EXPECT_EQ(MadeBy(MenuDCreate_routine.address).back().stack[1], 0u) << "a menu of no lines";
        EXPECT_EQ(id, MadeBy(MenuDCreate_routine.address).back().id);
    }
}

TEST_F(Ov22PickListTest, MenuCreateFillsTheParameterRecordAndSetsUpTheMenu) {
    for (const Copy& c : kCopies) {
        SCOPED_TRACE(c.a ? "copy A" : "copy B");
        const u32 shift = c.a ? 0 : kPickShift;
        PutPairs(c.a, {{kPerUnit, 1}, {kCheap, 2}});
        const u32 b = Make(c);
        Put8(kCursorMemory + c.cursorSlot, 1);
        ForgetCalls();
        PlantDistinct(b + kPbInitialLine, 16, 21); // the parameter words the menu's set-up writes
        fentest::MemoryWatch watch = WatchMemory();
        const u32 id = Call(*c.menuCreate, {}).r0;
        // Of the block only the parameter words and the menu's id.
        watch.ExpectChangesWithin({{b, b + c.blockBytes}},
                                  {fentest::At32(b + kPbInitialLine, 1), fentest::At32(b + kPbWord4, 13),
                                   fentest::At16(b + kPbHalf8, 0x2345), fentest::At32(b + kPbWord12, 16),
                                   fentest::At8(b + kPbMenu, id)});
        const screenwindows::Window menu = MadeBy(MenuDCreate_routine.address).back();
        EXPECT_EQ(id, menu.id);
        EXPECT_EQ(PeekS8(b + kPbMenu), static_cast<s32>(menu.id));
        EXPECT_EQ(menu.r0, kPickTemplate + shift);
        EXPECT_EQ(menu.r1, kPickFlags);
        EXPECT_EQ(menu.r2, b) << "the block is the parameter record";
        EXPECT_EQ(menu.r3, kPickItemRoutine + shift);
        EXPECT_EQ(menu.stack[0], kPickButtonRoutine + shift);
        EXPECT_EQ(menu.stack[1], 2u) << "one line per entry";
        EXPECT_EQ(menu.stack[2], 8u);
        EXPECT_EQ(Peek32(b + kPbInitialLine), 1u) << "the cursor remembered in slot " << c.cursorSlot;
        EXPECT_EQ(Peek32(b + kPbWord4), 13u);
        EXPECT_EQ(Peek16(b + kPbHalf8), 0x2345u) << "the low halfword of its word";
        EXPECT_EQ(Peek32(b + kPbWord12), 16u);
        const auto edge = Calls(MenuDSetRightEdge_routine.address);
        ASSERT_EQ(edge.size(), 1u);
        EXPECT_EQ(edge[0].r0, id);
        EXPECT_EQ(edge[0].r1, 118u);
        const auto cursor = Calls(MenuDSetIndexRoutine_routine.address);
        ASSERT_EQ(cursor.size(), 1u);
        EXPECT_EQ(cursor[0].r0, id);
        EXPECT_EQ(cursor[0].r1, kPickCursorRoutine + shift);
        // The value panel: the real panel over a kind-H window.
        const u32 panel = Peek32(kValueGlobal);
        ASSERT_NE(panel, 0u);
        EXPECT_EQ(Peek32(panel + prompts::kPanelVariant), 0u);
        EXPECT_TRUE(Live(Peek8(panel + prompts::kValueWindow)));
        Call(G01PanelValueClose_routine, {});
    }
}

TEST_F(Ov22PickListTest, OpenRebuildsTheLinesBeforeTheMenu) {
    for (const Copy& c : kCopies) {
        SCOPED_TRACE(c.a ? "copy A" : "copy B");
        PutPairs(c.a, {{kPerUnit, 1}});
        Make(c);
        PutPairs(c.a, {{kPerUnit, 1}, {kCheap, 4}, {kSingle, 1}});
        Balance(1000);
        const u32 b = PickBlock(c.a);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 id = Call(*c.open, {}).r0;
        // The block rebuilt in place (the lines as the build test checks them,
        // the parameter words as the menu test does), its count and the menu's id.
        watch.ExpectChangesWithin(
            {{b, b + c.blockBytes}},
            watch.AsLeftWithin({{b + kPbLines, b + c.blockBytes}, {b, b + 16}}) +
                std::vector<fentest::ChangedBytes>{fentest::At32(b + kPbCount, 3), fentest::At8(b + kPbMenu, id)});
        EXPECT_EQ(Peek32(PickBlock(c.a) + kPbCount), 3u);
        EXPECT_EQ(Name(c, 2), "A21x1");
        EXPECT_EQ(MadeBy(MenuDCreate_routine.address).back().stack[1], 3u);
        EXPECT_EQ(id, MadeBy(MenuDCreate_routine.address).back().id);
        Call(G01PanelValueClose_routine, {});
    }
}

TEST_F(Ov22PickListTest, StepRemembersTheCursorWhileOpenAndAnswersTheOutcome) {
    for (const Copy& c : kCopies) {
        SCOPED_TRACE(c.a ? "copy A" : "copy B");
        Plant32(Anchor(c.a) + kAnBlock, 0);
        fentest::MemoryWatch none = WatchMemory();
        EXPECT_EQ(Call(*c.step, {}).r0, 0u) << "no block";
        none.ExpectUnchanged();
        PutPairs(c.a, {{kPerUnit, 1}, {kCheap, 2}});
        Make(c);
        const u32 id = Menu(c);
        Put16(Anchor(c.a) + kAnChoice, 0x7777);
        // Open: the cursor's index, its low byte, remembered.
        menuDIndex[id] = 0x1302;
        Put8(kCursorMemory + c.cursorSlot, 0x5A);
        fentest::MemoryWatch open = WatchMemory();
        EXPECT_EQ(Call(*c.step, {}).r0, 0u);
        open.ExpectChanges({fentest::At8(kCursorMemory + c.cursorSlot, 2)});
        // Cancelled: 2, the choice kept.
        menuDOpen[id] = 0;
        menuDItem[id] = 0xFFFFFFFF;
        fentest::MemoryWatch cancelled = WatchMemory();
        EXPECT_EQ(Call(*c.step, {}).r0, 2u);
        cancelled.ExpectUnchanged();
        // Chosen: 3, the item's value in the choice halfword; the choice is its low byte.
        menuDItem[id] = 0x10105;
        fentest::MemoryWatch chosen = WatchMemory();
        EXPECT_EQ(Call(*c.step, {}).r0, 3u);
        EXPECT_EQ(Call(*c.choice, {}).r0, 5u);
        chosen.ExpectChanges({fentest::At16(Anchor(c.a) + kAnChoice, 0x0105)});
        Call(G01PanelValueClose_routine, {});
    }
}

TEST_F(Ov22PickListTest, MarkedCountFirstAndSumOverTheListedEntries) {
    struct Case {
        std::vector<u32> marks;
        u32 count;
        s32 first;
        u32 sum;
    } cases[] = {
        {{0, 0, 0}, 0, -1, 0},
        {{0, 2, 0}, 1, 1, 500},
        {{1, 0, 1}, 2, 0, 30 + 14},
        {{1, 1, 1}, 3, 0, 30 + 500 + 14},
    };
    for (const Copy& c : kCopies) {
        PutPairs(c.a, {{kPerUnit, 1}, {kSingle, 3}, {kCheap, 2}});
        Make(c);
        for (const Case& k : cases) {
            SCOPED_TRACE(::testing::Message() << (c.a ? "A " : "B ") << k.count << " " << k.first);
            for (u32 i = 0; i < 3; i++) Mark(c, i, k.marks[i]);
            Mark(c, 3, 1); // beyond the listed entries
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(*c.count, {}).r0, k.count);
            EXPECT_EQ(static_cast<s32>(Call(*c.first, {}).r0), k.first);
            EXPECT_EQ(Call(*c.sum, {}).r0, k.sum);
            watch.ExpectUnchanged();
        }
    }
}

TEST_F(Ov22PickListTest, XMarksWithinTheRoomOfTheHeldRecords) {
    // used: held records; marks before; the line under the cursor; expected.
    struct Case {
        const char* what;
        u32 buttons, used, cap;
        std::vector<u32> marks;
        u32 cursor;
        std::vector<u32> after;
        u32 result, sound;
    } cases[] = {
        {"a marked line is unmarked", 0x400, 0, 50, {1, 0, 0}, 0, {0, 0, 0}, 1, 0x306},
        {"a first mark is taken even when the records are full", 0x400, 50, 50, {0, 0, 0}, 1, {0, 1, 0}, 1, 0x306},
        {"a second mark when the room allows it", 0x400, 48, 50, {1, 0, 0}, 2, {1, 0, 1}, 1, 0x306},
        {"a second mark that would fill past the room", 0x400, 49, 50, {1, 0, 0}, 2, {1, 0, 0}, 0, 0x302},
        {"no X: nothing", 0x001, 0, 50, {1, 0, 0}, 1, {1, 0, 0}, 0, 0},
    };
    for (const Copy& c : kCopies) {
        for (const Case& k : cases) {
            SCOPED_TRACE(::testing::Message() << (c.a ? "A: " : "B: ") << k.what);
            PutPairs(c.a, {{kPerUnit, 1}, {kSingle, 3}, {kCheap, 2}});
            for (u32 i = 0; i < 50; i++) PutHeld(i, i < k.used ? 1 : 0, 0, 1, kCheap);
            capacity = k.cap;
            Make(c);
            const u32 id = Menu(c);
            for (u32 i = 0; i < 3; i++) Mark(c, i, k.marks[i]);
            menuDIndex[id] = k.cursor;
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(*c.button, {k.buttons}).r0, k.result);
            std::vector<u32> after;
            for (u32 i = 0; i < 3; i++) after.push_back(MarkOf(c, i));
            EXPECT_EQ(after, k.after);
            // The line's mark at most.
            std::vector<fentest::ChangedBytes> changes;
            for (u32 i = 0; i < 3; i++)
                if (k.after[i] != k.marks[i])
                    changes.push_back(fentest::At8(PickBlock(c.a) + c.marks + i, k.after[i]));
            watch.ExpectChanges(changes);
            const auto sounds = Calls(kSoundTarget);
            if (k.sound == 0) {
                EXPECT_TRUE(sounds.empty());
            } else {
                ASSERT_EQ(sounds.size(), 1u);
                EXPECT_EQ(sounds[0].r0, k.sound);
                EXPECT_EQ(sounds[0].r1, 256u);
            }
            const auto confirm = Calls(MenuDConfirmEnable_routine.address);
            ASSERT_EQ(confirm.size(), 1u) << "the confirm state follows the marks on every call";
            EXPECT_EQ(confirm[0].r0, id);
            EXPECT_EQ(confirm[0].r1, after[0] + after[1] + after[2] >= 1 ? 1u : 0u);
            Call(G01PanelValueClose_routine, {});
        }
    }
}

TEST_F(Ov22PickListTest, AnEntryWhoseZeroByteIsSetIsNotMarked) {
    for (const Copy& c : kCopies) {
        SCOPED_TRACE(c.a ? "copy A" : "copy B");
        PutPairs(c.a, {{kPerUnit, 1}, {kCheap, 2}});
        const u32 b = Make(c);
        const u32 id = Menu(c);
        menuDIndex[id] = 1;
        Put8(b + c.zeroBytes + 1, 1);
        EXPECT_EQ(Call(*c.button, {0x400}).r0, 0u);
        EXPECT_EQ(MarkOf(c, 1), 0u);
        ASSERT_EQ(Calls(kSoundTarget).size(), 1u);
        EXPECT_EQ(Calls(kSoundTarget)[0].r0, 0x302u);
        Call(G01PanelValueClose_routine, {});
    }
}

TEST_F(Ov22PickListTest, ItemTextGivesTheNameAndTheMark) {
    for (const Copy& c : kCopies) {
        SCOPED_TRACE(c.a ? "copy A" : "copy B");
        PutPairs(c.a, {{kPerUnit, 1}, {kCheap, 2}});
        const u32 b = Make(c);
        Mark(c, 1, 1);
        constexpr u32 kOut = 0x0220B000;
        for (u32 i : {0u, 1u}) {
            Plant32(kOut, 0x55AA55AA); // a whole word: the flag fills it
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(*c.itemText, {0xDEAD, i, kOut}).r0, b + c.names + 80 * i);
            watch.ExpectChanges({fentest::At32(kOut, i)}); // 1 for the marked line
        }
    }
}

TEST_F(Ov22PickListTest, CursorShowsTheEntryUnderItInTheValuePanel) {
    for (const Copy& c : kCopies) {
        SCOPED_TRACE(c.a ? "copy A" : "copy B");
        PutPairs(c.a, {{kPerUnit, 1}, {0xFFF0, 2}});
        const u32 b = Make(c);
        Menu(c);
        const u32 panel = Peek32(kValueGlobal), requested = panel + prompts::kValueRequested;
        Put16(requested, 0x5AA5);
        fentest::MemoryWatch watch = WatchMemory();
        Call(*c.cursor, {0x101});
        // The block is only read; the panel gets the id under the cursor.
        watch.ExpectChangesWithin({{b, b + c.blockBytes}, {requested, requested + 2}},
                                  {fentest::At16(requested, 0xFFF0)});
        EXPECT_EQ(static_cast<s16>(Peek16(panel + prompts::kValueRequested)), -16) << "line 1, the id signed";
        EXPECT_EQ(IdsTo(WinKindHSetB_routine.address), std::vector<u32>{Peek8(panel + prompts::kValueWindow)});
        // The same line again: the panel already asks for that signed id, so nothing is redrawn.
        fentest::callLog.calls.clear();
        fentest::MemoryWatch again = WatchMemory();
        Call(*c.cursor, {0x101});
        again.ExpectChangesWithin({{b, b + c.blockBytes}, {requested, requested + 2}}, {});
        EXPECT_TRUE(IdsTo(WinKindHSetB_routine.address).empty());
        Call(G01PanelValueClose_routine, {});
    }
}

TEST_F(Ov22PickListTest, TakeOneHandsTheEntryOverForItsWorth) {
    for (const Copy& c : kCopies) {
        SCOPED_TRACE(c.a ? "copy A" : "copy B");
        Fill(kGameState, 300, 0);
        PutHeld(0, 1, 0, 5, kSingle);
        PutPairs(c.a, {{kPerUnit, 3}, {kCheap, 4}, {kSingle, 1}});
        Balance(1000);
        const u32 b = Make(c);
        Mark(c, 2, 1);
        const u32 table = Pair(c.a, 0), tableBytes = c.a ? 32 : 16;
        fentest::MemoryWatch watch = WatchMemory();
        Call(*c.takeOne, {1});
        // The balance whole, the table packed, the record added (its kind
        // bytes the adder's); the block as the rebuild leaves it (checked below).
        std::vector<u8> packed(tableBytes, 0);
        packed[0] = kPerUnit, packed[2] = 3, packed[4] = kSingle, packed[6] = 1;
        watch.ExpectChangesWithin(
            {{b, b + c.blockBytes}, {table, table + tableBytes}, {kGameState, kGameState + 300}},
            watch.AsLeftWithin({{b, b + c.blockBytes}, {Held(1), Held(1) + 2}}) +
                std::vector<fentest::ChangedBytes>{fentest::At32(kGameState + gamestate::kSlotWords, 1000 - 28),
                                                   {table, packed},
                                                   fentest::At16(Held(1) + kGameRecValue, 4),
                                                   fentest::At16(Held(1) + kGameRecId, kCheap)});
        EXPECT_EQ(Balance(), 1000 - 28);
        EXPECT_EQ(HeldIds(), (std::vector<u32>{kSingle, kCheap}));
        EXPECT_EQ(Peek16(Held(1) + kGameRecValue), 4u);
        auto pairs = Pairs(c.a);
        EXPECT_EQ(pairs[0], (std::pair<u32, u32>{kPerUnit, 3}));
        EXPECT_EQ(pairs[1], (std::pair<u32, u32>{kSingle, 1})) << "the table packed";
        EXPECT_EQ(pairs[2], (std::pair<u32, u32>{0, 0}));
        EXPECT_EQ(Peek32(b + kPbCount), 2u) << "the lines rebuilt";
        EXPECT_EQ(Name(c, 1), "A21x1");
        EXPECT_EQ(MarkOf(c, 2), 0u) << "and the marks cleared";
        EXPECT_TRUE(MadeBy(MenuDCreate_routine.address).empty()) << "no menu made";
    }
}

TEST_F(Ov22PickListTest, TakeMarkedHandsEveryMarkedEntryOverForTheirSum) {
    for (const Copy& c : kCopies) {
        SCOPED_TRACE(c.a ? "copy A" : "copy B");
        Fill(kGameState, 300, 0);
        PutPairs(c.a, {{kPerUnit, 3}, {kCheap, 4}, {kSingle, 1}, {kPerUnit, 1}});
        Balance(2000);
        Make(c);
        Mark(c, 0, 1);
        Mark(c, 2, 1);
        Mark(c, 3, 1);
        const u32 b = PickBlock(c.a), table = Pair(c.a, 0), tableBytes = c.a ? 32 : 16;
        fentest::MemoryWatch watch = WatchMemory();
        Call(*c.takeMarked, {});
        // The balance whole, the table packed to the one left, the three
        // records added in the lines' order (their kind bytes the adder's),
        // the block as the rebuild leaves it.
        std::vector<u8> packed(tableBytes, 0);
        packed[0] = kCheap, packed[2] = 4;
        std::vector<fentest::ChangedBytes> rows =
            watch.AsLeftWithin(
                {{b, b + c.blockBytes}, {Held(0), Held(0) + 2}, {Held(1), Held(1) + 2}, {Held(2), Held(2) + 2}}) +
            std::vector<fentest::ChangedBytes>{fentest::At32(kGameState + gamestate::kSlotWords, 2000 - 620),
                                               {table, packed}};
        const u32 ids[] = {kPerUnit, kSingle, kPerUnit}, counts[] = {3, 0, 1}; // a single one holds no count
        for (u32 i = 0; i < 3; i++)
            rows.push_back(fentest::At16(Held(i) + kGameRecValue, counts[i])),
                rows.push_back(fentest::At16(Held(i) + kGameRecId, ids[i]));
        watch.ExpectChangesWithin(
            {{b, b + c.blockBytes}, {table, table + tableBytes}, {kGameState, kGameState + 300}}, rows);
        EXPECT_EQ(Balance(), 2000 - (90 + 500 + 30));
        EXPECT_EQ(HeldIds(), (std::vector<u32>{kPerUnit, kSingle, kPerUnit})) << "in the lines' order";
        auto pairs = Pairs(c.a);
        EXPECT_EQ(pairs[0], (std::pair<u32, u32>{kCheap, 4}));
        EXPECT_EQ(pairs[1], (std::pair<u32, u32>{0, 0}));
        EXPECT_EQ(Peek32(PickBlock(c.a) + kPbCount), 1u);
    }
}

TEST_F(Ov22PickListTest, FreeReleasesTheBlockOnce) {
    for (const Copy& c : kCopies) {
        SCOPED_TRACE(c.a ? "copy A" : "copy B");
        const size_t before = LiveBlocks().size();
        Make(c);
        Call(*c.free, {});
        EXPECT_EQ(PickBlock(c.a), 0u);
        EXPECT_EQ(LiveBlocks().size(), before);
        fentest::MemoryWatch watch = WatchMemory();
        Call(*c.free, {});
        watch.ExpectUnchanged();
        EXPECT_TRUE(ov29services::strayFrees.empty());
    }
}

TEST_F(Ov22PickListTest, NopChangesNothing) {
    for (const Copy& c : kCopies) {
        CallDoingNothing(c.a ? Ov22PickNopA_routine : Ov22PickNopB_routine, {1, 2, 3, 4});
    }
}

} // namespace
} // namespace pick_list_test
