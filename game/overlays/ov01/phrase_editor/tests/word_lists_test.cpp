// The phrase editor's word lists: character counting, fit, insertion,
// removal, cursor moves, the phrase switch, leaving, and the list's life.
#include "game/overlays/ov01/phrase_editor/tests/phrase_fixture.h"

namespace word_lists_test {
namespace {
using namespace ov01test;

class Ov1WordListTest : public PhraseTest {
protected:
    // The lists' count, cursor and its characters, their entry words and the work's leave, result and
    // active words, each stored whole: a small count over a small one shows its width only here.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        std::vector<std::pair<u32, u32>> words; // (first byte, bytes)
        for (u32 list : {listA, listB}) {
            words.push_back({list + kWlCount, 4});
            words.push_back({list + kWlCursor, 8});
            words.push_back({Peek32(list + kWlEntries), 4 * Peek32(list + kWlCapacity)});
        }
        for (u32 at : {kPwLeave, kPwActive, kPwResult}) words.push_back({kWork + at, 4});
        watch.ExpectFieldWidths([&words](u32 a) -> u32 {
            for (auto [at, bytes] : words)
                if (a >= at && a < at + bytes) return 4;
            return 0;
        });
    }
};

TEST_F(Ov1WordListTest, CharactersCountAsTheyAreShown) {
    const struct {
        std::string word;
        u32 count;
    } cases[] = {{"abc", 3},    {"", 0},        {"[C:2]abc", 3},  {"[F:1]ab", 3}, {"a[F:]]b", 3}, {"[SP:A]", 1},
                 {"[SP:B]", 1}, {"[SP:A]x", 1}, {"\x81\x40z", 2}, {"~41~42", 2},  {"ab[open", 2}, {"[F:1", 1},
                 {"[F:12]", 1}, {"x[]y", 2},    {"[Fx]ab", 2},    {"[:F]a", 1}}; // an F tag needs its colon
    for (const auto& c : cases) {
        PlantString(kStatics + 0x3400, c.word);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1TextCharCount_routine, {kStatics + 0x3400}).r0, c.count) << c.word;
        watch.ExpectUnchanged();
        // The read pointer in the frame (below three saved registers) is a word, however it moves on.
        for (const fentest::BusStore& st : watch.StackStores())
            if (st.address == kStackTop - 12 - 8) {
                EXPECT_EQ(st.width, 4u) << c.word;
            }
    }
}

TEST_F(Ov1WordListTest, CreateMakesAnEmptyListOfItsCapacity) {
    const u32 before = static_cast<u32>(LiveBlocks().size());
    fentest::MemoryWatch watch = WatchMemory();
    const u32 list = NewList(5);
    // Over the heap's fill: the record whole, each slot's first byte, every
    // halfword and entry cleared; nothing else.
    {
        const u32 slots = Peek32(list + kWlSlots);
        std::vector<fentest::ChangedBytes> rows{
            fentest::At32(list + kWlSlots, slots),
            fentest::At32(list + kWlEntries, Peek32(list + kWlEntries)),
            fentest::At32(list + kWlHalves, Peek32(list + kWlHalves)),
            {list + kWlCount, {0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}},
            fentest::ZerosAt(Peek32(list + kWlHalves), 10),
            fentest::ZerosAt(Peek32(list + kWlEntries), 20)};
        for (u32 i = 0; i < 5; i++) rows.push_back(fentest::At8(slots + 256 * i, 0));
        ov29services::ExpectChangesWithHeap(watch, rows);
    }
    ASSERT_TRUE(HeapHolds(list, 32, kWorkHeapKind));
    EXPECT_TRUE(HeapHolds(Peek32(list + kWlSlots), 5 * 256, kWorkHeapKind));
    EXPECT_TRUE(HeapHolds(Peek32(list + kWlHalves), 10, kWorkHeapKind));
    EXPECT_TRUE(HeapHolds(Peek32(list + kWlEntries), 20, kWorkHeapKind));
    EXPECT_EQ(LiveBlocks().size(), before + 4);
    for (u32 i = 0; i < 5; i++) {
        EXPECT_EQ(Peek8(Peek32(list + kWlSlots) + 256 * i), 0u);
        EXPECT_EQ(Peek16(Peek32(list + kWlHalves) + 2 * i), 0u);
        EXPECT_EQ(Peek32(Peek32(list + kWlEntries) + 4 * i), 0u);
    }
    EXPECT_EQ(Bytes(list + kWlCount, 20),
              (std::vector<u8>{0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}));
    Plant32(kStatics + 0x3500, list);
    {
        fentest::MemoryWatch freed = WatchMemory();
        Call(Ov1WordListFree_routine, {kStatics + 0x3500});
        ov29services::ExpectChangesWithHeap(freed, {fentest::At32(kStatics + 0x3500, 0)});
    }
    EXPECT_EQ(LiveBlocks().size(), before);
    CallChanging(Ov1WordListFree_routine, {kStatics + 0x3500}, {});
    EXPECT_TRUE(ov29services::strayFrees.empty()) << "an empty variable frees nothing";
}

TEST_F(Ov1WordListTest, InsertPutsTheWordAtTheCursorAndMovesPastIt) {
    EXPECT_EQ(Insert(listA, "dog"), 1u);
    EXPECT_EQ(Words(listA), (std::vector<std::string>{"dog"}));
    EXPECT_EQ(Cursor(listA), 1u);
    EXPECT_EQ(CursorChars(listA), 3u);
    EXPECT_EQ(Marker(), (std::vector<u32>{5, 20 + 36, 116}));
    EXPECT_EQ(Insert(listA, "cat"), 2u);
    Plant32(listA + kWlCursor, 1);
    const u32 entries = Peek32(listA + kWlEntries), cat = Peek32(entries + 4);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Insert(listA, "[C:1]a"), 3u);
    // The entries after the cursor move up one, last first; then the new one goes in: no other store.
    std::vector<fentest::BusStore> moved;
    for (const fentest::BusStore& st : watch.Stores())
        if (st.address >= entries && st.address < entries + 4 * Peek32(listA + kWlCapacity)) moved.push_back(st);
    EXPECT_EQ(moved, (std::vector<fentest::BusStore>{{entries + 8, 4, cat}, {entries + 4, 4, Peek32(entries + 4)}}));
    EXPECT_EQ(Words(listA), (std::vector<std::string>{"dog", "[C:1]a", "cat"}));
    EXPECT_EQ(Cursor(listA), 2u);
    EXPECT_EQ(CursorChars(listA), 4u);
    EXPECT_EQ(Sounds(), (std::vector<u32>{0, 0, 0}));
    // Each word has a slot of its own.
    std::set<u32> slots;
    for (u32 i = 0; i < 3; i++) slots.insert(Peek32(Peek32(listA + kWlEntries) + 4 * i));
    EXPECT_EQ(slots.size(), 3u);
}

TEST_F(Ov1WordListTest, AWordFitsUpToTheLimitExactly) {
    Insert(listA, "abcdefghij"); // 10 of 18
    ForgetCalls();
    PlantString(kStatics + 0x3400, "123456789");
    fentest::MemoryWatch refused = WatchMemory();
    EXPECT_EQ(Call(Ov1WordListInsert_routine, {listA, kStatics + 0x3400}).r0, 1u) << "19 characters: refused";
    refused.ExpectUnchanged(); // no word, no cursor, no marker
    EXPECT_EQ(Sounds(), std::vector<u32>{2});
    EXPECT_EQ(Insert(listA, "12345678"), 2u) << "18: accepted";
    PlantString(kStatics + 0x3400, "x");
    fentest::MemoryWatch fits = WatchMemory();
    EXPECT_EQ(Call(Ov1WordListFits_routine, {listA, kStatics + 0x3400}).r0, 0u);
    fits.ExpectUnchanged();
    // The limit is a signed word: one past a halfword still lets 19 through,
    // a negative one lets nothing through.
    for (auto [limit, fit] :
         {std::pair{0x10012u, 1u}, {0x7FFFFFFFu, 1u}, {0x00120000u, 1u}, {~0u, 0u}, {0x80000000u, 0u}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << limit);
        Plant32(listA + kWlLimit, limit);
        ForgetCalls();
        fentest::MemoryWatch limited = WatchMemory();
        EXPECT_EQ(Call(Ov1WordListFits_routine, {listA, kStatics + 0x3400}).r0, fit);
        limited.ExpectUnchanged();
    }
}

TEST_F(Ov1WordListTest, AWordOfNoCharactersIsRefusedByAFullList) {
    const u32 list = NewList(2);
    Plant32(kWork + kPwPhraseA, list);
    EXPECT_EQ(Insert(list, "[C:1]"), 1u);
    EXPECT_EQ(Insert(list, "[C:2]"), 2u);
    ForgetCalls();
    PlantString(kStatics + 0x3400, "[C:3]");
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov1WordListInsert_routine, {list, kStatics + 0x3400}).r0, 2u) << "no slot is free";
    watch.ExpectUnchanged();
    EXPECT_EQ(Sounds(), std::vector<u32>{2});
}

TEST_F(Ov1WordListTest, RemoveTakesTheWordAtTheCursorOrTheLastOne) {
    for (const char* w : {"one", "two", "six"}) Insert(listA, w);
    EXPECT_EQ(Cursor(listA), 3u);
    Plant32(listA + kWlCursorChars, 0x5A5A5A5A);
    {
        // The word's slot emptied and its entry cleared, the count, cursor and
        // its characters; the marker's request in the window's slot as the
        // window routine leaves it (Marker() reads it).
        const u32 slot = Peek32(Peek32(listA + kWlEntries) + 8);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1WordListRemove_routine, {listA}).r0, 2u);
        watch.ExpectChanges(watch.AsLeftWithin({{ov29services::kWindowSlots, ov29services::kWindowGlobals}}) +
                            std::vector{fentest::At8(slot, 0), fentest::At32(Peek32(listA + kWlEntries) + 8, 0),
                                        fentest::At32(listA + kWlCount, 2), fentest::At32(listA + kWlCursor, 2),
                                        fentest::At32(listA + kWlCursorChars, 6)});
        CheckStoreWidths(watch);
    }
    EXPECT_EQ(Words(listA), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(Cursor(listA), 2u) << "moved back with the cursor at the end";
    EXPECT_EQ(CursorChars(listA), 6u);
    EXPECT_EQ(Peek32(Peek32(listA + kWlEntries) + 8), 0u);
    Plant32(listA + kWlCursor, 0);
    EXPECT_EQ(CallSeeingWidths(Ov1WordListRemove_routine, {listA}), 1u);
    EXPECT_EQ(Words(listA), (std::vector<std::string>{"two"}));
    EXPECT_EQ(Cursor(listA), 0u);
    EXPECT_EQ(Insert(listA, "ten"), 2u) << "a freed slot is used again";
    EXPECT_EQ(Words(listA), (std::vector<std::string>{"ten", "two"}));
    const u32 empty = NewList(3);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov1WordListRemove_routine, {empty}).r0, 0u);
    watch.ExpectUnchanged();
}

TEST_F(Ov1WordListTest, DeleteWorksOnTheActivePhraseAndLeavesWhenBothAreEmpty) {
    // The editor's three windows in the real slot table, each with its kind's
    // object: the word menu (kind C: +412 state, +416 finished, +417
    // cancelled, +420 end keys) taking input, the phrase panel (kind H:
    // +16 state) shown, the text box (+4 state, +8 busy) printing.
    constexpr u32 kMenuWindow = 6, kBoxWindow = 7, kMenuObject = kStatics + 0x4400, kPanelObject = kStatics + 0x4600,
                  kBoxObject = kStatics + 0x4700;
    Plant32(0x02028320, ov29services::kWindowSlots + windows::kSlotStatus);
    const std::pair<u32, u32> objects[] = {
        {kMenuWindow, kMenuObject}, {kPhraseWindow, kPanelObject}, {kBoxWindow, kBoxObject}};
    for (auto [id, object] : objects) {
        Fill(object, 0x200, 0);
        Plant32(ov29services::kWindowSlots + id * windows::kSlotSize + windows::kSlotObject, object);
        Plant32(ov29services::kWindowSlots + id * windows::kSlotSize + windows::kSlotStatus,
                windows::kStatusChoosing);
    }
    Plant32(kMenuObject + 412, 3);
    Plant32(kMenuObject + 420, 0x55);
    Plant32(kPanelObject + windows::kPanState, 3);
    Plant32(kBoxObject + windows::kBoxState, 2);
    Put8(kWork + kPwMenuWindow, kMenuWindow);
    Put8(kWork + kPwTextBox, kBoxWindow);
    Insert(listB, "word");
    Plant32(kWork + kPwActive, 0);
    EXPECT_EQ(CallChanging(Ov1WordDelete_routine, {}, {}), 0u) << "phrase A is empty";
    EXPECT_EQ(Words(listB).size(), 1u);
    Plant32(kWork + kPwActive, 2);
    EXPECT_EQ(CallChanging(Ov1WordDelete_routine, {}, {}), ~0u);
    EXPECT_EQ(Words(listB).size(), 1u);
    Plant32(kWork + kPwActive, 1);
    EXPECT_EQ(Call(Ov1WordDelete_routine, {}).r0, 0u);
    EXPECT_EQ(Peek32(kMenuObject + 412), 3u) << "the menu still takes input";
    // Both empty: the editor is left. The menu cancelled and closing, the
    // panel blanking, the text box ended, the leave flag and the result.
    EXPECT_EQ(CallChanging(
                  Ov1WordDelete_routine, {},
                  {fentest::At32(kMenuObject + 412, 6), fentest::At8(kMenuObject + 416, 1),
                   fentest::At8(kMenuObject + 417, 1), fentest::At32(kMenuObject + 420, 0),
                   fentest::At32(ov29services::kWindowSlots + kMenuWindow * windows::kSlotSize + windows::kSlotStatus,
                                 windows::kStatusCancelled),
                   fentest::At32(kPanelObject + windows::kPanState, 4),
                   fentest::At32(kBoxObject + windows::kBoxState, 3), fentest::At8(kBoxObject + windows::kBoxBusy, 1),
                   fentest::At32(kWork + kPwLeave, 1), fentest::At32(kWork + kPwResult, 1)}),
              ~0u);
    EXPECT_EQ((std::vector<u32>{Peek32(kMenuObject + 412), Peek8(kMenuObject + 416), Peek8(kMenuObject + 417),
                                Peek32(kMenuObject + 420)}),
              (std::vector<u32>{6, 1, 1, 0}));
    EXPECT_EQ(Peek32(ov29services::kWindowSlots + kMenuWindow * windows::kSlotSize + windows::kSlotStatus),
              windows::kStatusCancelled);
    EXPECT_EQ(Peek32(kPanelObject + windows::kPanState), 4u);
    EXPECT_EQ((std::vector<u32>{Peek32(kBoxObject + windows::kBoxState), Peek8(kBoxObject + windows::kBoxBusy)}),
              (std::vector<u32>{3, 1}));
    EXPECT_EQ(Peek32(kWork + kPwLeave), 1u);
    EXPECT_EQ(Peek32(kWork + kPwResult), 1u);
    // Left directly with words in both phrases the result is 2.
    Insert(listA, "a");
    Insert(listB, "b");
    Plant32(kWork + kPwLeave, 0x5A5A5A5A);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov1PhraseLeave_routine, {});
    watch.ExpectChanges(watch.AsLeftWithin({{kMenuObject, kMenuObject + 0x200},
                                            {kPanelObject, kPanelObject + 0x200},
                                            {kBoxObject, kBoxObject + 0x200},
                                            {ov29services::kWindowSlots, ov29services::kWindowGlobals}}) +
                        std::vector{fentest::At32(kWork + kPwLeave, 1), fentest::At32(kWork + kPwResult, 2)});
    CheckStoreWidths(watch);
    EXPECT_EQ(Peek32(kWork + kPwResult), 2u);
}

TEST_F(Ov1WordListTest, CursorMovesAreClampedAndOnlyForAnActivePhrase) {
    Plant32(kWork + kPwActive, 1);
    for (const char* w : {"ab", "[F:x]c", "def"}) Insert(listB, w);
    struct Case {
        s32 step;
        u32 cursor, chars;
    } cases[] = {{-1, 2, 4}, {-5, 0, 0}, {1, 1, 2}, {9, 3, 7}, {0, 3, 7}};
    for (const Case& c : cases) {
        CallSeeingWidths(Ov1WordCursorMove_routine, {static_cast<u32>(c.step)});
        EXPECT_EQ(Cursor(listB), c.cursor) << c.step;
        EXPECT_EQ(CursorChars(listB), c.chars) << c.step;
    }
    EXPECT_EQ(Marker(), (std::vector<u32>{5, 20 + 12 * 7, 132}));
    ForgetCalls();
    Plant32(kWork + kPwActive, 0x00010001); // phrase B only in its low half: no phrase
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov1WordCursorMove_routine, {~0u});
    watch.ExpectUnchanged();
    EXPECT_TRUE(Order().empty());
}

TEST_F(Ov1WordListTest, InsertMovesTheActivePhrasesCursor) {
    Plant32(kWork + kPwActive, 0);
    Insert(listB, "ab");
    Insert(listB, "cd");
    EXPECT_EQ(Words(listB), (std::vector<std::string>{"cd", "ab"})) << "phrase B's cursor stayed at 0";
    EXPECT_EQ(Cursor(listA), 0u) << "clamped to phrase A's count";
}

TEST_F(Ov1WordListTest, TheToggleSwitchesBetweenTheTwoPhrases) {
    for (const auto& [before, after] :
         std::vector<std::pair<u32, u32>>{{0, 1}, {1, 0}, {7, 0}, {0x10000, 0}, {0x80000000, 0}}) {
        Plant32(kWork + kPwActive, before);
        EXPECT_EQ(CallChanging(Ov1PhraseFieldToggle_routine, {}, {fentest::At32(kWork + kPwActive, after)}), after);
    }
}

} // namespace
} // namespace word_lists_test
