// The storage-list screen: creation and tear-down per mode, the key handler's
// marking rules, the side panels' draw calls and the sub-screen states.
#include <numeric>

#include "game/main/prompts/storage_list/tests/storage_fixture.h"

namespace screen_test {
namespace {

using namespace storagetest;

// Window ids are signed bytes; the panels get ids with the top bit set.
constexpr u32 kInfoId = 0xFFFFFFB2, kValueId = 0xFFFFFFBC, kExtraId = 0xFFFFFFC6;
constexpr u32 kTemplate = 0x02132000, kFlags = 0x77, kItemDraw = 0x02133000, kKeyHandler = 0x02134000,
              kMarkPanelTemplate = 0x02135000, kMarkPanelDraw = 0x02135100, kRoutineA = 0x02136000,
              kRoutineB = 0x02136100, kRoutine396 = 0x02136200, kRoutine424 = 0x02136300;

struct Draw {
    u32 window, x, y, text, a, b;
    bool operator==(const Draw&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Draw& d) {
    return os << "{" << d.window << "," << d.x << "," << d.y << "," << d.text << "," << d.a << "," << d.b << "}";
}

class ScreenTest : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        Plant32(0x02042f8c, 0x12345), Plant32(0x02042f90, kRoutineB), Plant32(0x02042f94, kRoutineA);
        Plant32(0x02042f98, kKeyHandler), Plant32(0x02042f9c, kTemplate), Plant32(0x02042fa0, kFlags);
        Plant32(0x02042fa4, kItemDraw), Plant32(0x02042fa8, kRoutine396), Plant32(0x02042fac, kRoutine424);
        Plant32(0x02042fb0, kMarkPanelTemplate), Plant32(0x02042fb4, kMarkPanelDraw);
        Plant32(0x0200FDAC, kStateCell); // the storage count's own word
        Fake<TextDrawIdB_routine.address>([this](u32* r) {
            const u32 block = fen::StackArg(0);
            draws.push_back({r[0], r[1], r[2], r[3], Peek32(block + 36), Peek32(block + 40)});
        });
        Fake<TextDrawId_routine.address>([this](u32* r) { draws.push_back({r[0], r[1], r[2], r[3], 0, 0}); });
    }
    std::vector<u32> Opened() {
        std::vector<u32> out;
        for (const auto& c : To(WinKindHOpen_routine.address)) out.push_back(c.r0);
        return out;
    }
    std::vector<Draw> draws;
};

TEST_F(ScreenTest, CreateOpensTheModesListAndPanelsAndDestroyClosesThem) {
    PutStorage({33, 18, 7});
    const struct {
        u32 mode;
        bool handler;
        std::vector<u32> panels;
        u32 count; // 33 and 18 fail the admission of modes 5 to 7
    } cases[] = {
        {0, true, {}, 3},
        {1, true, {kValueTemplate, kInfoTemplates + 32}, 3},
        {2, false, {kValueTemplate, kInfoTemplates + 32}, 3},
        {3, false, {kValueTemplate}, 3},
        {4, true, {kValueTemplate, kInfoTemplates + 32}, 3},
        {5, false, {kValueTemplate, kInfoTemplates + 16}, 1},
        {6, true, {kMarkPanelTemplate, kInfoTemplates + 16}, 1},
        {7, false, {kValueTemplate, kInfoTemplates + 16}, 1},
        {8, true, {}, 3},
    };
    Through(G01PanelValueOpen_routine.address, &G01PanelValueOpen);
    for (const auto& c : cases) {
        callLog.calls.clear();
        Plant32(kG01 + 16, 9);
        Put16(kG01 + 2, 0xFEF9); // remembered position -263
        nextWindow = kInfoId;
        const u32 w = heapTop, panels = w + 6344;
        MemoryWatch watch = WatchMemory();
        const u32 id = Call(G01WorkCreate_routine, {c.mode, 0xDEAD, 8}).r0;
        EXPECT_EQ(id, kListWindow);
        ASSERT_FALSE(To(MemAlloc_routine.address).empty());
        EXPECT_EQ(To(MemAlloc_routine.address)[0].r0, 6336u);
        EXPECT_EQ(To(MemAlloc_routine.address)[0].r1, 8u) << "the work block is of the heap's kind 8";
        // The builder's list (it stores the order it built by too) and the panels' blocks and words are
        // theirs; the rest of the block is the heap's.
        const std::vector<ChangedBytes> theirs =
            watch.AsLeftWithin({{w + 4, w + 0x7d4}, {panels, panels + 64}, {kInfoVar, kExtraVar + 4}});
        const auto create = To(MenuDCreate_routine.address);
        ASSERT_EQ(create.size(), 1u);
        EXPECT_EQ(create[0].r0, kTemplate);
        EXPECT_EQ(create[0].r1, kFlags);
        EXPECT_EQ(create[0].r2, w + 0x7dc);
        EXPECT_EQ(create[0].r3, kItemDraw);
        EXPECT_EQ(create[0].stack[0], c.handler ? kKeyHandler : 0u) << c.mode;
        EXPECT_EQ(create[0].stack[1], c.count) << c.mode;
        EXPECT_EQ(create[0].stack[2], 8u);
        // The list's record: the game's fields, every other byte 0.
        std::vector<u8> record(152, 0);
        const auto put = [&](u32 at, u32 v, u32 n) {
            for (u32 i = 0; i < n; i++) record[at + i] = static_cast<u8>(v >> (8 * i));
        };
        put(0, static_cast<u32>(-263), 4), put(4, 13, 4), put(8, 0x2345, 2), put(12, 16, 4);
        put(116, kRoutineA, 4), put(124, kRoutineB, 4);
        watch.ExpectChanges(std::vector<ChangedBytes>{At32(kG01 + 4, w), {w, std::vector<u8>(6336, 0xA5)}} + theirs +
                            std::vector<ChangedBytes>{At32(w, c.mode),
                                                      At8(w + 0x7d4, kListWindow),
                                                      {w + 0x7d5, std::vector<u8>(5, 0xFE)},
                                                      At8(w + 0x7d5, c.mode == 6 ? kInfoId : 0xFE),
                                                      {w + 0x7dc, record},
                                                      ZerosAt(w + 0x90c, 4),
                                                      At16(w + 0x910, c.count),
                                                      At32(w + 0x18bc, 8),
                                                      At32(kG01 + 16, 9)});
        ExpectCallsTo(MenuDSetSelectRoutine_routine, {{kListWindow, kRoutine396}});
        ExpectCallsTo(MenuDSetIndexRoutine_routine, {{kListWindow, kRoutine424}});
        EXPECT_EQ(Opened(), c.panels) << c.mode;
        std::vector<ArgList> value; // (variant): the value panel is of variant 0 in every mode that has one
        if (!c.panels.empty() && c.panels[0] == kValueTemplate) value.push_back({0});
        ExpectCallsTo(G01PanelValueOpen_routine, value);
        callLog.calls.clear();
        Plant32(kG01 + 12, 0x77);
        Put8(w + 0x7d6, 0xA2); // a second panel open: closed in every mode
        // The extra panel, which no mode opens itself, open as well: it goes too.
        const u32 extra = 0x021F8000;
        EXPECT_EQ(Peek32(kExtraVar), 0u);
        Plant32(kExtraVar, extra), Put8(extra + 5, 0x93);
        {
            MemoryWatch gone = WatchMemory();
            Call(G01WorkDestroy_routine, {});
            gone.ExpectChanges(std::vector<ChangedBytes>{ZerosAt(kG01 + 4, 4), At32(kG01 + 12, c.mode)} +
                               gone.AsLeftWithin({{kInfoVar, kExtraVar + 4}}));
        }
        const u32 redrawCloses = (c.mode == 6 ? 1 : static_cast<u32>(c.panels.size())) + 1;
        EXPECT_EQ(Count(WinKindHCloseRedraw_routine.address), redrawCloses) << c.mode;
        ASSERT_FALSE(To(WinKindHCloseRedraw_routine.address).empty());
        EXPECT_EQ(To(WinKindHCloseRedraw_routine.address).back().r0, 0xFFFFFF93u) << "the extra panel's id, last";
        EXPECT_NE(std::find(frees.begin(), frees.end(), extra), frees.end());
        EXPECT_EQ(Peek32(kExtraVar), 0u);
        // Mode 6's own panel first, by its id whatever it holds.
        ExpectCallsTo(WinKindHClose_routine, c.mode == 6 ? std::vector<ArgList>{{kInfoId}, {0xFFFFFFA2}}
                                                         : std::vector<ArgList>{{0xFFFFFFA2}});
        EXPECT_EQ(To(MenuDClose_routine.address).at(0).r0, kListWindow);
        ASSERT_FALSE(frees.empty());
        EXPECT_EQ(frees.back(), w);
        EXPECT_EQ(Peek32(kInfoVar) | Peek32(kValueVar), 0u);
        CallChanging(G01WorkDestroy_routine, {}, {});
        EXPECT_EQ(Count(MenuDClose_routine.address), 1u) << "a second destroy does nothing";
    }
}

// The forwarder continues in the game's routine with the list window id, a signed byte.
TEST_F(ScreenTest, ForwarderHandsOnTheListWindowId) {
    const u32 w = PlantWork(0), target = 0x02258000;
    Put8(w + prompts::kWorkListWindow, 0xC5);
    Plant32(0x020433dc, target);
    Returns(target, 0x66);
    EXPECT_EQ(CallChanging(G01ForwardWindowId_routine, {0, 2, 3, 4}, {}), 0x66u);
    ExpectCallList({{target, {0xFFFFFFC5, 2, 3, 4}}});
}

TEST_F(ScreenTest, FinishEndsTheListWindowOnlyWithAScreen) {
    Spy(MenuDFinish_routine.address);
    for (bool work : {true, false}) {
        SCOPED_TRACE(work);
        callLog.calls.clear();
        const u32 w = PlantWork(0);
        Put8(w + prompts::kWorkListWindow, 0xC5);
        if (!work) Plant32(kG01 + 4, 0);
        CallChanging(G01MenuDFinish_routine, {}, {});
        ExpectCallList(work ? std::vector<CallRow>{{MenuDFinish_routine.address, {0xFFFFFFC5}}}
                            : std::vector<CallRow>{});
    }
}

// The queries on the list window: nothing asked without a screen or a window; the menu's answer
// handed back as it came; the selection through the slot list, a signed halfword.
TEST_F(ScreenTest, ListWindowQueriesAskTheMenuOnlyWhenThereIsOne) {
    const struct {
        const fen::Routine& query;
        u32 callee;
    } queries[] = {{G01MenuDIsOpen_routine, MenuDIsOpen_routine.address},
                   {G01WindowOpB_routine, MenuDIsInputState_routine.address}};
    const struct {
        bool work;
        u32 window, answer;
        bool asks;
    } cases[] = {{false, 0, 0, false},
                 {true, 0xFE, 1, false},
                 {true, 0xC5, 1, true},
                 {true, kListWindow, 0, true},
                 {true, kListWindow, 2, true}};
    for (const auto& q : queries) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << RoutineNameAt(q.query.address) << " window " << c.window << " answer " << c.answer);
            callLog.calls.clear();
            const u32 w = PlantWork(0);
            Put8(w + 0x7d4, c.window);
            if (!c.work) Plant32(kG01 + 4, 0);
            Returns(q.callee, c.answer);
            EXPECT_EQ(CallChanging(q.query, {}, {}), c.asks ? c.answer : 0u);
            ExpectCallsTo(q.callee, c.asks ? std::vector<ArgList>{{static_cast<u32>(static_cast<s8>(c.window))}}
                                           : std::vector<ArgList>{});
        }
    }
    Plant32(kG01 + 4, 0);
    EXPECT_EQ(CallChanging(G01WorkExists_routine, {}, {}), 0u);
    PlantWork(0);
    EXPECT_EQ(CallChanging(G01WorkExists_routine, {}, {}), 1u);

    const struct {
        u32 open, index;
        s32 result;
    } picks[] = {{1, 3, -0x7FFD}, {0, 5, 0x1234}, {1, 0xFFFFFFFF, -1}, {0, 0xFFFFFFFF, -1}, {1, 0, 0x2222}};
    for (const auto& p : picks) {
        SCOPED_TRACE(testing::Message() << "open " << p.open << " index " << p.index);
        callLog.calls.clear();
        const u32 w = PlantWork(0);
        Put8(w + 0x7d4, 0xC5);
        for (u32 i = 0; i < 6; i++) Put16(w + 4 + 2 * i, 0x2222 + i * 0x1111);
        Put16(w + 4 + 2 * 3, 0x8003), Put16(w + 4 + 2 * 5, 0x1234);
        Returns(MenuDIsOpen_routine.address, p.open);
        // Each asks of the other what the other would not answer.
        Returns(MenuDSelectedIndex_routine.address, p.open ? p.index : 4);
        Returns(MenuDSelectedItem_routine.address, p.open ? 4 : p.index);
        EXPECT_EQ(CallChanging(G01MenuDSelection_routine, {}, {}), static_cast<u32>(p.result));
        ExpectCallList(
            {{MenuDIsOpen_routine.address, {0xFFFFFFC5}},
             {p.open ? MenuDSelectedIndex_routine.address : MenuDSelectedItem_routine.address, {0xFFFFFFC5}}});
    }
}

// Which count a mode asks for, and its answer turned into "nothing to list"; the second rule asks whether
// the storage is full, except for mode 8.
TEST_F(ScreenTest, ModeRulesAskTheCountTheModeShows) {
    EXPECT_EQ(CallChanging(G01ModeForFlag_routine, {0}, {}), 7u);
    EXPECT_EQ(CallChanging(G01ModeForFlag_routine, {1}, {}), 5u);
    EXPECT_EQ(CallChanging(G01ModeForFlag_routine, {0x100}, {}), 5u);
    const u32 flag2 = GameStoreCountTestCFlag2_routine.address, passA = GameStoreCountTestC_routine.address,
              used = GameStoreCountUsed_routine.address;
    const struct {
        u32 mode, counter;
    } modes[] = {{7, flag2}, {5, passA}, {6, passA}, {4, used}, {8, used}, {0, used}, {1, used}};
    for (const auto& m : modes) {
        for (u32 count : {0u, 1u, 0x100u}) {
            SCOPED_TRACE(testing::Message() << "mode " << m.mode << " count " << count);
            callLog.calls.clear();
            // The other counts answer otherwise, so asking the wrong one shows in the result too.
            for (u32 a : {flag2, passA, used}) Returns(a, a == m.counter ? count : (count == 0 ? 5u : 0u));
            EXPECT_EQ(CallChanging(G01ModeApply_routine, {m.mode}, {}), count == 0 ? 1u : 0u);
            ExpectCallList({{m.counter, {}}});
        }
    }
    for (u32 mode : {7u, 8u, 9u, 0u}) {
        for (u32 full : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " full " << full);
            callLog.calls.clear();
            Returns(GameStoreIsFull_routine.address, full);
            EXPECT_EQ(CallChanging(G01ModeApplyB_routine, {mode}, {}), mode == 8 ? 0u : full);
            EXPECT_EQ(Count(GameStoreIsFull_routine.address), mode == 8 ? 0u : 1u);
        }
    }
}

TEST_F(ScreenTest, CreateFallsBackToOrder9AndReappliesTheRememberedKind) {
    Returns(KindDefByte20At_routine.address, 0);
    Fake<Rec16Kind15Match_routine.address>([](u32* r) { return r[0] == 31 ? 1u : 0u; });
    std::vector<u32> many; // 384 slots of category 15, which order 5 keeps: counts past a byte
    for (u32 i = 0; i < 384; i++) many.push_back(16 * i + 15);
    const struct {
        u32 order;
        s32 kind;
        u32 count, orderAfter, kindPasses;
        bool full;
    } cases[] = {
        {4, 0, 3, 9, 0, false},                             // order 4 keeps nothing: all three in order 9
        {5, 3, 1, 5, 1, false},                             // two of order 5, narrowed to the one of kind 3
        {5, 0, 2, 5, 0, false},     {1, 3, 1, 1, 0, false}, // the kind belongs to order 5 only
        {5, 3, 1, 5, 1, true},      {9, 0, 384, 9, 0, true},
        {5, 0x100, 1, 5, 1, false}, // a kind past a byte, its low byte 0
    };
    for (auto c : cases) {
        callLog.calls.clear();
        if (c.full) {
            PutStorage(many);
        } else {
            PutStorage({15, 31, 18});
        }
        Plant32(kG01 + 16, c.order);
        Put16(kG01 + 0, static_cast<u32>(c.kind));
        Call(G01WorkCreate_routine, {0, 0, 8});
        EXPECT_EQ(PeekS16(Work() + 0x910), static_cast<s32>(c.count)) << c.order << " " << c.kind;
        EXPECT_EQ(To(MenuDCreate_routine.address).at(0).stack[1], c.count);
        EXPECT_EQ(Peek32(kG01 + 16), c.orderAfter);
        EXPECT_EQ(Count(KindDefByte20At_routine.address), c.kindPasses);
        if (c.kindPasses) {
            ExpectCallsTo(KindDefByte20At_routine, {{static_cast<u32>(c.kind), 0}}); // (the kind, 0)
        }
        Call(G01WorkDestroy_routine, {});
    }
    // Order 5 keeps none of these: the count -1 is no list to narrow by the remembered kind.
    callLog.calls.clear();
    PutStorage({18, 33, 20});
    Plant32(kG01 + 16, 5);
    Put16(kG01 + 0, 3);
    Call(G01WorkCreate_routine, {0, 0, 8});
    EXPECT_EQ(Count(KindDefByte20At_routine.address), 0u);
    EXPECT_EQ(PeekS16(Work() + 0x910), 3);
    EXPECT_EQ(Peek32(kG01 + 16), 9u);
    std::vector<ArgList> blocks{{6336, 8}}; // (size, kind): the fall-back build re-packs nothing
    ExpectCallsTo(MemAlloc_routine, blocks);
    Call(G01WorkDestroy_routine, {});
    // An empty storage: the count -1 reaches the menu sign-extended.
    callLog.calls.clear();
    PutStorage({});
    Plant32(kG01 + 16, 9);
    Put16(kG01 + 0, 0);
    Call(G01WorkCreate_routine, {0, 0, 8});
    EXPECT_EQ(PeekS16(Work() + 0x910), -1);
    EXPECT_EQ(To(MenuDCreate_routine.address).at(0).stack[1], 0xFFFFFFFFu);
    Call(G01WorkDestroy_routine, {});
}

TEST_F(ScreenTest, KeyHandlerMarksWhereTheModeAndLimitAllow) {
    Returns(MenuDIsOpen_routine.address, 1);
    Returns(MenuDSelectedIndex_routine.address, 0);
    const struct {
        u32 mode, keys;
        bool marked;
        u32 used, others, limit;
        bool toggled;
        u32 sound; // 0: none
    } cases[] = {
        {1, 0x400, false, 2, 1, 4, true, 6},
        {1, 0x400, false, 3, 1, 4, false, 2},
        {1, 0x400, false, 2, 1, 0xFFFFFFFF, false, 2}, // the capacity compared signed
        {1, 0x400, true, 9, 1, 4, true, 6},
        {4, 0x400, false, 9, 9, 1, true, 6},
        {6, 0x401, false, 9, 9, 1, true, 6},
        {1, 0x001, false, 0, 0, 9, false, 0},
        {0, 0x400, false, 0, 0, 9, false, 0},
        {2, 0x400, true, 0, 0, 9, false, 0},
        {3, 0x400, false, 0, 0, 9, false, 0},
        {5, 0x400, false, 0, 0, 9, false, 0},
        {7, 0x400, false, 0, 0, 9, false, 0},
    };
    for (auto c : cases) {
        callLog.calls.clear();
        const u32 w = PlantWork(c.mode);
        Put8(w + 0x7d5, 0xA1), Put8(w + 0x7d6, 0xA2); // the panels' ids are signed bytes
        Put16(w + 4, 3);                              // the cursor's entry lists slot 3
        Call(G01SubAlloc1000_routine, {});
        Put8(Marks() + 3, c.marked ? 1 : 0);
        for (u32 i = 0; i < c.others; i++) Put8(Marks() + 500 + i, 1);
        Returns(GameRecCountUsed_routine.address, c.used);
        Returns(GameRecCapacity_routine.address, c.limit);
        const u32 result =
            CallChanging(G01ListKeyHandler_routine, {c.keys}, {At8(Marks() + 3, (c.marked != c.toggled) ? 1 : 0)});
        EXPECT_EQ(result, c.toggled ? 1u : 0u) << c.mode << " " << c.used;
        const auto sounds = To(SndPlayFromIdTable_routine.address);
        EXPECT_EQ(sounds.size(), c.sound ? 1u : 0u);
        if (c.sound && !sounds.empty()) {
            EXPECT_EQ(sounds[0].r0, c.sound);
        }
        std::vector<u32> redraws;
        for (const auto& s : To(WinKindHSetB_routine.address)) redraws.push_back(s.r0);
        EXPECT_EQ(redraws,
                  c.toggled ? (c.mode == 6 ? std::vector<u32>{0xFFFFFFA2, 0xFFFFFFA1} : std::vector<u32>{0xFFFFFFA2})
                            : std::vector<u32>{});
        const auto flag = To(MenuDConfirmEnable_routine.address);
        ASSERT_EQ(flag.size(), 1u) << "the flag follows on every key event";
        EXPECT_EQ(flag[0].r0, kListWindow);
        EXPECT_EQ(flag[0].r1, c.others + (c.marked != c.toggled) > 0 ? 1u : 0u);
    }
}

TEST_F(ScreenTest, ItemDrawFormatsTheSlotAndReportsItsMark) {
    const u32 w = PlantWork(0);
    Put16(w + 4 + 2 * 5, 321);
    Call(G01SubAlloc1000_routine, {});
    Put8(Marks() + 321, 3);
    Plant32(0x0204331c, 0x4F);
    Fake<GameStoreGetRec_routine.address>([](u32* r) { RecompWrite16(r[1] + 4, r[0] + 1); });
    Fake<GameRecFormatNameA_routine.address>([this](u32* r) {
        EXPECT_EQ(Peek16(r[1] + 4), 322u) << "the instance record of slot 321";
        EXPECT_EQ(r[2], 0x4Fu);
    });
    const u32 flag = kScratch + 0x40;
    EXPECT_EQ(CallChanging(G01ListItemDraw_routine, {kScratch, 5, flag}, {At32(flag, 1)}), kScratch);
    EXPECT_EQ(Count(GameRecFormatNameA_routine.address), 1u);
    ExpectCallsTo(GameStoreGetRec_routine, {{321, To(GameStoreGetRec_routine.address).at(0).r1}});
    EXPECT_EQ(To(GameRecFormatNameA_routine.address).at(0).r0, kScratch);
    // The entry under the cursor goes to the value panel.
    Returns(GameStoreGetId_routine.address, 0x66);
    Spy(G01PanelValueSet_routine.address);
    CallChanging(G01ListEntryShow_routine, {5}, {});
    ExpectCallsTo(GameStoreGetId_routine, {{321}});
    ExpectCallsTo(G01PanelValueSet_routine, {{0x66}});
}

TEST_F(ScreenTest, PanelsDrawTheirCountsOnlyAfterAChange) {
    Returns(GameRecCountUsed_routine.address, 3);
    Returns(GameRecCapacity_routine.address, 8);
    Returns(GameSlotWordGet_routine.address, 4321);
    Plant32(0x02044408, 900), Plant32(0x02044684, 901), Plant32(0x02044268, 902);
    PutStorage({5, 6});
    capacity = 300;
    const struct {
        u32 variant;
        std::vector<Draw> want;
    } cases[] = {
        {0, {{kInfoId, 0, 2, 818, 3, 8}}},
        {1, {{kInfoId, 0, 2, 900, 2, 300}}},
        {2, {{kInfoId, 0, 2, 818, 3, 8}, {kInfoId, 0, 18, 900, 2, 300}}},
        {3, {}}, // no line of either
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        nextWindow = kInfoId;
        callLog.calls.clear();
        const u32 panel = heapTop;
        // The variant word, dirty, the window; bytes 6 and 7 are the heap's.
        CallChanging(G01PanelInfoOpen_routine, {c.variant},
                     {At32(kInfoVar, panel),
                      {panel, std::vector<u8>(8, 0xA5)},
                      At32(panel, c.variant),
                      At8(panel + 4, 1),
                      At8(panel + 5, kInfoId)});
        ExpectCallList({{MemAlloc_routine.address, {8, 8}},
                        {WinKindHOpen_routine.address, {kInfoTemplates + 16 * c.variant, kInfoDraw}}});
        draws.clear();
        callLog.calls.clear();
        CallChanging(G01PanelInfoDraw_routine, {kInfoId}, {At8(panel + 4, 0)});
        EXPECT_EQ(draws, c.want);
        ExpectCallsTo(WindowClearContent_routine, {{kInfoId}});
        ExpectCallsTo(WindowRewind_routine, {{kInfoId}});
        callLog.calls.clear();
        CallChanging(G01PanelInfoDraw_routine, {kInfoId}, {});
        EXPECT_TRUE(callLog.calls.empty()) << "clean: nothing drawn";
        CallChanging(G01PanelInfoRefresh_routine, {}, {At8(panel + 4, 1)});
        ExpectCallsTo(WinKindHSetB_routine, {{kInfoId}});
        Call(G01PanelInfoDraw_routine, {kInfoId});
        EXPECT_EQ(draws.size(), 2 * c.want.size());
        callLog.calls.clear();
        CallChanging(G01PanelInfoClose_routine, {}, {ZerosAt(kInfoVar, 4)});
        ExpectCallList({{WinKindHCloseRedraw_routine.address, {kInfoId}}, {MemFree_routine.address, {panel}}});
    }
    // Refresh, set and close without a panel do nothing.
    callLog.calls.clear();
    MemoryWatch idle = WatchMemory();
    Call(G01PanelInfoRefresh_routine, {});
    Call(G01PanelValueSet_routine, {5});
    Call(G01PanelValueClose_routine, {});
    Call(G01PanelExtraClose_routine, {});
    Call(G01PanelInfoClose_routine, {});
    idle.ExpectUnchanged();
    EXPECT_EQ(callLog.calls.size(), 0u);

    nextWindow = kValueId;
    const u32 p = heapTop;
    CallChanging(G01PanelValueOpen_routine, {1},
                 {At32(kValueVar, p),
                  {p, std::vector<u8>(12, 0xA5)},
                  At32(p, 1),
                  At8(p + 4, 1),
                  ZerosAt(p + 6, 4),
                  At8(p + 10, kValueId)});
    ExpectCallsTo(MemAlloc_routine, {{12, 8}});
    // clang-format off
    const struct {
        u32 set;
        bool redraw;
        s32 caption; // -1: an empty panel
    } values[] = {{5, true, 12110},       {5, false, 12110}, {0x185, true, 12494}, // past a signed byte
                  {0x185, false, 12494},  {0x10005, true, 12110},
                  {0x10005, true, 12110}, {0, true, -1},     {0xFFFF, true, 12104},
                  // the stored halfword is compared sign-extended: -1 is not 0xFFFF
                  {0xFFFF, true, 12104},  {0xFFFFFFFF, false, 12104}};
    // clang-format on
    for (auto v : values) {
        SCOPED_TRACE(v.set);
        callLog.calls.clear();
        draws.clear();
        CallChanging(G01PanelValueSet_routine, {v.set},
                     v.redraw ? std::vector<ChangedBytes>{At16(p + 6, v.set), At8(p + 4, 1)}
                              : std::vector<ChangedBytes>{});
        ExpectCallsTo(WinKindHSetB_routine, v.redraw ? std::vector<ArgList>{{kValueId}} : std::vector<ArgList>{});
        CallChanging(G01PanelValueDraw_routine, {kValueId},
                     v.redraw ? std::vector<ChangedBytes>{At8(p + 4, 0), At16(p + 8, v.set)}
                              : std::vector<ChangedBytes>{});
        if (!v.redraw) {
            EXPECT_TRUE(draws.empty());
            continue;
        }
        std::vector<Draw> want;
        if (v.caption >= 0) want.push_back({kValueId, 2, 2, static_cast<u32>(v.caption), 0, 0});
        EXPECT_EQ(draws, want);
        ExpectCallsTo(WindowRewind_routine, {{kValueId}});
    }
    callLog.calls.clear();
    Call(G01PanelValueClose_routine, {});
    ExpectCallsTo(WinKindHCloseRedraw_routine, {{kValueId}}); // the window id, a signed byte
    ASSERT_FALSE(frees.empty());
    EXPECT_EQ(frees.back(), p);

    CallChanging(G01PanelValueClose_routine, {}, {ZerosAt(kValueVar, 4)});

    nextWindow = kExtraId;
    callLog.calls.clear();
    const u32 extra = heapTop;
    CallChanging(G01PanelExtraOpen_routine, {1},
                 {At32(kExtraVar, extra),
                  {extra, std::vector<u8>(8, 0xA5)},
                  At32(extra, 1),
                  At8(extra + 4, 1),
                  At8(extra + 5, kExtraId)});
    ExpectCallList(
        {{MemAlloc_routine.address, {8, 8}}, {WinKindHOpen_routine.address, {kExtraTemplates + 16, kExtraDraw}}});
    draws.clear();
    callLog.calls.clear();
    CallChanging(G01PanelExtraDraw_routine, {kExtraId}, {At8(extra + 4, 0)});
    EXPECT_EQ(draws, (std::vector<Draw>{{kExtraId, 4, 0, 820, 0, 0}, {kExtraId, 16, 12, 901, 4321, 24}}));
    ExpectCallsTo(WindowClearContent_routine, {{kExtraId}});
    ExpectCallsTo(WindowRewind_routine, {{kExtraId}}); // the window is put back after both lines
    draws.clear();
    EXPECT_EQ(CallDoingNothing(G01PanelExtraDraw_routine, {kExtraId}).r0, kExtraId) << "clean: nothing drawn";
    EXPECT_TRUE(draws.empty());
    callLog.calls.clear();
    CallChanging(G01PanelExtraClose_routine, {}, {ZerosAt(kExtraVar, 4)});
    ExpectCallList({{WinKindHCloseRedraw_routine.address, {kExtraId}}, {MemFree_routine.address, {extra}}});

    Call(G01SubAlloc1000_routine, {});
    Put8(Marks() + 1, 1), Put8(Marks() + 9, 1), Put8(Marks() + 999, 1);
    draws.clear();
    callLog.calls.clear();
    CallChanging(G01MarkCountDraw_routine, {80}, {});
    EXPECT_EQ(draws, (std::vector<Draw>{{80, 10, 2, 768, 0, 0}, {80, 102, 2, 902, 3, draws.at(1).b}}));
    ExpectCallsTo(WindowClearContent_routine, {{80}});
    ExpectCallsTo(WindowRewind_routine, {{80}});
}

// The sub-screens' windows have ids with the top bit set: their bytes are read signed.
constexpr u32 kOrderMenu = 0xFFFFFF9E, kNoticeBox = 0xFFFFFF9F, kKindMenu = 0xFFFFFFA0;

class SubScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        constexpr u32 kTable = 0x02137000;
        Plant32(0x020435c4, kTable);
        const u32 handlers[] = {G01StateOrderMenu_routine.address,    G01StateNoticeOpen_routine.address,
                                G01StateNoticeWait_routine.address,   G01StateNoticeClose_routine.address,
                                G01StateKindMenuOpen_routine.address, G01StateKindMenuWait_routine.address,
                                G01StateResume_routine.address};
        for (u32 i = 0; i < 7; i++) Plant32(kTable + 4 * i, handlers[i]);
        Plant32(0x02043764, 0x02138000), Plant32(0x02043768, 0x02138100);
        Plant32(0x020437b4, 0x02138200), Plant32(0x020437bc, 0x44), Plant32(0x020437c0, 0x555);
        Plant32(0x020439ec, 0x1B366), Plant32(0x020439f0, 0x02138300), Plant32(0x020439f4, 0x99);
        Plant32(0x020439f8, 0x02138400);
        Returns(MenuBCreate_routine.address, kOrderMenu);
        Returns(TextBoxCreate_routine.address, kNoticeBox);
        Returns(MenuCCreate_routine.address, kKindMenu);
        for (u32 a : {MenuBClose_routine.address, TextBoxPrintId_routine.address, TextBoxStepA_routine.address,
                      TextBoxClose_routine.address, WindowOpenVeneer_routine.address, MenuCClose_routine.address,
                      CountPtrPairClear_routine.address, CountPtrPairFree_routine.address})
            Spy(a);
        Fake<GameStoreNormalize_routine.address>([](u32*) {});
        PutStorage({15, 31, 18});
        w = PlantWork(0);
        Plant32(w + 0x90c, 0);
        Put16(w + 0x910, 3);
    }
    u32 State() { return Peek32(w + 0x90c); }
    // One step, its stores at their fields' widths.
    void Step() {
        MemoryWatch watch = WatchMemory();
        Call(G01StateStep_routine, {});
        ExpectFieldWidths(watch, Fields());
    }
    // One step whose whole effect is `rows`, besides the builder's list, order word, marks and heap blocks
    // (its own tests check them).
    void Step(const std::vector<ChangedBytes>& rows) {
        MemoryWatch watch = WatchMemory();
        Call(G01StateStep_routine, {});
        watch.ExpectChanges(watch.AsLeftWithin({{w + 4, w + 0x7d4}, {kG01 + 16, kG01 + 20}, {kHeapBase, heapTop}}) +
                            rows);
        ExpectFieldWidths(watch, Fields());
    }
    // The work block's fields the sub-screens store and the kind global, with their widths: a state
    // or a count stored narrow over a cleared field shows in no byte.
    FieldMap Fields() const {
        using namespace prompts;
        FieldMap f;
        AddFields(f, w + kWorkListWindow, w + kWorkKindMenu + 1, 1);
        f[w + kWorkState] = 4, f[w + kWorkCount] = 2, f[kG01 + kG01Kind] = 2, f[kG01 + kG01Position] = 2;
        // The kind menu's parameter record: cleared word by word, its title halfword apart.
        AddFields(f, w + kWorkKindParams, w + kWorkKindParams + kParamsBytes, 4);
        f.erase(w + kWorkKindParams + kParamsHalf8);
        return f;
    }
    u32 w = 0;
};

TEST_F(SubScreenTest, AnOrderThatListsNothingShowsTheNoticeThenListsEverything) {
    Call(G01SubAlloc1000_routine, {}); // the notice's rebuild normalises the marks
    Step({At8(w + 0x7d8, kOrderMenu)});
    // (template, flags 19, no cursor word, items; 10)
    ExpectCallsTo(MenuBCreate_routine, {{0x02138000, 19, 0, 0x02138100, 10}});
    EXPECT_EQ(PeekS8(w + 0x7d8), static_cast<s32>(kOrderMenu));
    Returns(MenuBIsOpen_routine.address, 1);
    Step({});
    EXPECT_EQ(Count(MenuBSelectedItem_routine.address), 0u);
    Returns(MenuBIsOpen_routine.address, 0);
    Returns(MenuBSelectedItem_routine.address, 4); // order 4 keeps none of the three
    Put8(w + 0x7d6, 22);
    // The menu gone and the notice next; the count stays.
    Step({At8(w + 0x7d8, 0xFE), At32(w + 0x90c, 1)});
    std::vector<u32> hidden;
    for (const auto& c : To(WindowHide_routine.address)) hidden.push_back(c.r0);
    EXPECT_EQ(hidden, (std::vector<u32>{22, kListWindow}));
    Step({At8(w + 0x7d7, kNoticeBox), At32(w + 0x90c, 2)}); // the notice's box
    EXPECT_EQ(To(TextBoxCreate_routine.address).at(0).r0, 0x02138200u);
    const auto print = To(TextBoxPrintId_routine.address).at(0);
    EXPECT_EQ(print.r0, kNoticeBox);
    EXPECT_EQ(print.r1, 0x44u);
    EXPECT_EQ(print.r2, 0x555u);
    EXPECT_EQ(print.r3, 0u);
    EXPECT_EQ(State(), 2u);
    Returns(TextBoxBusy_routine.address, 1);
    Step({});
    Returns(TextBoxBusy_routine.address, 0);
    Step({At32(w + 0x90c, 3), At16(w + 0x910, 3)}); // all three listed again
    EXPECT_EQ(State(), 3u);
    for (const auto& c : To(TextBoxBusy_routine.address)) EXPECT_EQ(c.r0, kNoticeBox) << "the notice's box";
    ExpectCallsTo(TextBoxStepA_routine, {{kNoticeBox}});
    EXPECT_EQ(Peek32(kG01 + 16), 9u);
    EXPECT_EQ(PeekS16(w + 0x910), 3);
    ExpectCallsTo(MenuDSetCount_routine, {{kListWindow, 3}}); // (the list window, its new count)
    EXPECT_EQ(Count(GameStoreNormalize_routine.address), 1u) << "the notice's rebuild re-packs";
    Script<WindowSlotByteGet_routine.address>({3, 0});
    Step();
    EXPECT_EQ(PeekS8(w + 0x7d7), -2);
    EXPECT_EQ(To(WindowOpenVeneer_routine.address).size(), 1u);
    EXPECT_EQ(To(WindowOpenVeneer_routine.address).at(0).r0, 22u);
    ExpectCallsTo(WindowOpenVeneer_routine, {{22}}); // the idle panel alone
    ExpectCallsTo(TextBoxClose_routine, {{kNoticeBox}});
    ExpectCallsTo(MenuDReset_routine, {{kListWindow}});
    // The absent second panel is not asked; the list always is.
    ExpectCallsTo(WindowSlotByteGet_routine, {{22}, {kListWindow}});
    // The other way round: the first panel open, the second absent and not asked.
    Put8(w + 0x7d7, kNoticeBox), Put8(w + 0x7d5, 0x21), Put8(w + 0x7d6, 0xFE);
    Plant32(w + 0x90c, 3);
    callLog.calls.clear();
    Script<WindowSlotByteGet_routine.address>({0, 0});
    Step();
    ExpectCallsTo(WindowSlotByteGet_routine, {{0x21}, {kListWindow}});
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Count(MenuDReset_routine.address), 1u);
    ExpectCallsTo(MenuDReset_routine, {{kListWindow}});
    ExpectCallsTo(WindowOpenVeneer_routine, {}); // neither window idle
    ExpectCallsTo(TextBoxClose_routine, {{kNoticeBox}});
    // Only the panels are skipped when absent: a list byte of -2 is still asked, as the word.
    Put8(w + 0x7d7, kNoticeBox), Put8(w + 0x7d5, 0xFE), Put8(w + 0x7d6, 0xFE), Put8(w + 0x7d4, 0xFE);
    Plant32(w + 0x90c, 3);
    callLog.calls.clear();
    Script<WindowSlotByteGet_routine.address>({0});
    Step();
    ExpectCallsTo(WindowSlotByteGet_routine, {{0xFFFFFFFE}});
    Put8(w + 0x7d4, kListWindow);
    // Without a notice box state 3 stays; states past 6 run nothing.
    Plant32(w + 0x90c, 3);
    Step();
    EXPECT_EQ(State(), 3u);
    callLog.calls.clear();
    Plant32(w + 0x90c, 7);
    Step();
    Plant32(w + 0x90c, 0xFFFFFFFF);
    Step();
    EXPECT_EQ(callLog.calls.size(), 0u);
    // An empty storage: the notice's rebuild lists nothing, and the list window gets the count -1.
    PutStorage({});
    Plant32(w + 0x90c, 2);
    callLog.calls.clear();
    Step({At32(w + 0x90c, 3), At16(w + 0x910, 0xFFFF)});
    ExpectCallsTo(MenuDSetCount_routine, {{kListWindow, 0xFFFFFFFF}});
}

TEST_F(SubScreenTest, KeepingTheOrderGoesBackToTheListUnbuilt) {
    Put8(w + 0x7d8, kOrderMenu);
    Returns(MenuBIsOpen_routine.address, 0);
    Returns(MenuBSelectedItem_routine.address, 8);
    Plant32(w + 0x90c, 0x55); // the handler called by itself, so that its state store shows
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(G01StateOrderMenu_routine, {});
    // The menu closed, the list as it was: no rebuild, no count, no notice.
    watch.ExpectChanges({At8(w + 0x7d8, 0xFE), ZerosAt(w + 0x90c, 4)});
    ExpectFieldWidths(watch, Fields());
    ExpectCallList({{MenuBIsOpen_routine.address, {kOrderMenu}},
                    {MenuBSelectedItem_routine.address, {kOrderMenu}},
                    {MenuBClose_routine.address, {kOrderMenu}},
                    {MenuDReset_routine.address, {kListWindow}}});
}

// An order chosen in the menu: a list is counted into the window and reset to its top; an empty one hides
// every open window, the panels' ids read signed, and goes on to the notice with the count left as it was.
TEST_F(SubScreenTest, AChosenOrderRelistsOrHidesTheWindows) {
    Call(G01SubAlloc1000_routine, {}); // the rebuild normalises the marks
    const struct {
        u32 order;
        u32 state;
        bool listed;
    } cases[] = {{9, 0, true}, {4, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        Put8(w + 0x7d8, kOrderMenu), Put8(w + 0x7d5, 0xA1), Put8(w + 0x7d6, 0xA2);
        Put16(w + 0x910, 0x5A5A);
        Returns(MenuBIsOpen_routine.address, 0);
        Returns(MenuBSelectedItem_routine.address, c.order);
        Plant32(w + 0x90c, 0x55); // the handler called by itself, so that its state store shows
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(G01StateOrderMenu_routine, {});
        std::vector<ChangedBytes> rows = {At8(w + 0x7d8, 0xFE), At32(w + 0x90c, c.state)};
        if (c.listed) rows.push_back(At16(w + 0x910, 3));
        watch.ExpectChanges(watch.AsLeftWithin({{w + 4, w + 0x7d4}, {kG01 + 16, kG01 + 20}, {kHeapBase, heapTop}}) +
                            rows);
        ExpectFieldWidths(watch, Fields());
        ExpectCallsTo(MenuBClose_routine, {{kOrderMenu}});
        ExpectCallsTo(MenuDSetCount_routine,
                      c.listed ? std::vector<ArgList>{{kListWindow, 3}} : std::vector<ArgList>{});
        ExpectCallsTo(MenuDReset_routine, c.listed ? std::vector<ArgList>{{kListWindow}} : std::vector<ArgList>{});
        ExpectCallsTo(WindowHide_routine, c.listed ? std::vector<ArgList>{}
                                                   : std::vector<ArgList>{{0xFFFFFFA1}, {0xFFFFFFA2}, {kListWindow}});
    }
}

// Both rebuilds: the list in the remembered order, re-packed first; its count (a signed halfword, -1 for
// none) to the list window with the list parameter; the info panel asked to redraw.
TEST_F(SubScreenTest, RebuildsRelistInTheRememberedOrder) {
    constexpr u32 kPanel = 0x02139800;
    const struct {
        u32 order;
        s32 count;
        u32 stored; // 0: the fixture's three
    } orders[] = {{9, 3, 0}, {4, -1, 0}, {9, 300, 300}};
    Call(G01SubAlloc1000_routine, {}); // the re-pack normalises the marks
    for (const fen::Routine* rebuild : {&G01ListRebuild_routine, &G01ListRebuildB_routine}) {
        for (const auto& o : orders) {
            SCOPED_TRACE(testing::Message() << RoutineNameAt(rebuild->address) << " order " << o.order);
            callLog.calls.clear();
            std::vector<u32> ids = {15, 31, 18};
            if (o.stored != 0) ids.assign(o.stored, 0), std::iota(ids.begin(), ids.end(), 100);
            PutStorage(ids);
            Plant32(kG01 + 16, o.order);
            Put8(w + 0x7d4, 0xC5);
            Plant32(w + 0x18bc, 0x10006);
            Put16(w + 0x910, 0x5A5A);
            Plant32(kInfoVar, kPanel);
            Put8(kPanel + 4, 0), Put8(kPanel + 5, 0xB2);
            MemoryWatch watch = WatchMemory();
            Call(*rebuild, {});
            watch.ExpectChanges(
                watch.AsLeftWithin({{w + 4, w + 0x7d4}, {kG01 + 16, kG01 + 20}, {kHeapBase, heapTop}}) +
                std::vector<ChangedBytes>{At16(w + 0x910, static_cast<u32>(o.count)), At8(kPanel + 4, 1)});
            ExpectFieldWidths(watch, Fields());
            ExpectCallsTo(MenuDRelist_routine, {{0xFFFFFFC5, static_cast<u32>(o.count), 0x10006, 0}});
            ExpectCallsTo(WinKindHSetB_routine, {{0xFFFFFFB2}});
            EXPECT_EQ(Count(GameStoreNormalize_routine.address), 1u);
        }
    }
}

TEST_F(SubScreenTest, OrderByKindOpensTheKindMenu) {
    constexpr u32 kKinds = 0x02139000;
    Put16(kKinds + 0, 4), Put16(kKinds + 2, 7), Put16(kKinds + 4, 609); // a kind id past a byte
    Fake<CallTableAEntry1_routine.address>([](u32* r) {
        RecompWrite16(r[0], 3);
        RecompWrite32(r[0] + 4, kKinds);
    });
    Returns(KindDefByte20At_routine.address, 0);
    Fake<Rec16Kind15Match_routine.address>([](u32* r) { return r[0] == 31 && r[1] == 609 ? 1u : 0u; });
    Returns(MenuBIsOpen_routine.address, 0);
    Returns(MenuBSelectedItem_routine.address, 5);
    Put8(w + 0x7d8, kOrderMenu);
    Step();
    EXPECT_EQ(State(), 4u);
    EXPECT_EQ(PeekS16(w + 0x910), 2) << "15 and 31 are of category 15";
    EXPECT_EQ(Count(MenuDReset_routine.address), 0u);
    callLog.calls.clear();
    Step();
    // The work's kind list cleared, then filled by the table's routine.
    ExpectCallsTo(CountPtrPairClear_routine, {{w + 0x18b4}});
    ExpectCallsTo(CallTableAEntry1_routine, {{w + 0x18b4}});
    // (template, flags, the work's record, item draw; the kind count, 9)
    ExpectCallsTo(MenuCCreate_routine, {{0x02138300, 0x99, w + 0x874, 0x02138400, 3, 9}});
    std::vector<u8> record(152, 0);
    record[8] = 0x66, record[9] = 0xB3, record[12] = 16; // +8: the pool word's low half
    EXPECT_EQ(Bytes(w + 0x874, 152), record);
    EXPECT_EQ(State(), 5u);
    // The kind menu's items.
    Fake<KindNameCopy_routine.address>([](u32* r) { RecompWrite16(r[0], r[1]); });
    const struct {
        s32 index;
        u32 kind;
    } items[] = {{0, 4}, {2, 609}, {3, 0}, {-1, 0}};
    for (auto c : items) {
        // The kind's name into the caller's text; past the list, nothing.
        const u32 got =
            CallChanging(G01KindItemDraw_routine, {kScratch, static_cast<u32>(c.index)},
                         c.kind ? std::vector<ChangedBytes>{At16(kScratch, c.kind)} : std::vector<ChangedBytes>{});
        EXPECT_EQ(got, c.kind ? kScratch : 0u) << c.index;
        if (c.kind) {
            EXPECT_EQ(Peek16(kScratch), c.kind);
        }
    }
    // The count is a whole signed halfword: 0x180 kinds take an index past a signed byte, up to the last.
    Put16(w + 0x18b4, 0x180);
    Put16(kKinds + 2 * 0x17F, 0x2A1), Put16(kKinds + 2 * 0x180, 0x2A2);
    EXPECT_EQ(CallChanging(G01KindItemDraw_routine, {kScratch, 0x17F}, {At16(kScratch, 0x2A1)}), kScratch);
    EXPECT_EQ(CallChanging(G01KindItemDraw_routine, {kScratch, 0x180}, {}), 0u);
    Put16(w + 0x18b4, 3);
    // While the kind menu is open the wait asks only that, and nothing changes.
    Returns(MenuCIsOpen_routine.address, 1);
    ASSERT_EQ(State(), 5u);
    {
        const size_t openFrom = callLog.calls.size();
        Step({});
        EXPECT_EQ(State(), 5u);
        ExpectCallsTo(MenuCIsOpen_routine, {{kKindMenu}}, openFrom);
        for (const fen::Routine* rt : {&MenuCSelectedIndex_routine, &MenuCSelectedItem_routine, &MenuCClose_routine,
                                       &CountPtrPairFree_routine})
            ExpectCallsTo(*rt, {}, openFrom);
    }
    // Cursor at kind 609: 31 is the only one of it.
    Returns(MenuCIsOpen_routine.address, 0);
    Returns(MenuCSelectedIndex_routine.address, 0x10002);
    Returns(MenuCSelectedItem_routine.address, 2);
    ASSERT_EQ(PeekS8(w + 0x7d9), static_cast<s32>(kKindMenu));
    Put16(kG01 + 0, 0x0105); // the chosen kind replaces both bytes
    const size_t waitFrom = callLog.calls.size();
    Step();
    // Every query and the close on the kind menu, once; the kind list let go by its own pair.
    for (const fen::Routine* rt :
         {&MenuCIsOpen_routine, &MenuCSelectedIndex_routine, &MenuCSelectedItem_routine, &MenuCClose_routine})
        ExpectCallsTo(*rt, {{kKindMenu}}, waitFrom);
    ExpectCallsTo(CountPtrPairFree_routine, {{w + 0x18b4}}, waitFrom);
    for (u32 query : {MenuCIsOpen_routine.address, MenuCSelectedIndex_routine.address,
                      MenuCSelectedItem_routine.address, MenuCClose_routine.address}) {
        ASSERT_FALSE(To(query).empty());
        EXPECT_EQ(To(query).back().r0, kKindMenu) << "the kind menu's id";
    }
    EXPECT_EQ(PeekS8(w + 0x7d9), -2);
    EXPECT_EQ(Count(CountPtrPairFree_routine.address), 1u);
    EXPECT_EQ(PeekS16(kG01 + 0), 609);
    ExpectCallsTo(KindDefByte20At_routine, {{609, 0}}); // the kind pass, for the whole kind id
    EXPECT_EQ(PeekS16(w + 0x910), 1);
    EXPECT_EQ(State(), 6u);
    Step();
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Count(MenuDReset_routine.address), 1u);
    ExpectCallsTo(MenuDReset_routine, {{kListWindow}});
}

TEST_F(SubScreenTest, KindMenuCancelledOrEmptyClearsTheKind) {
    constexpr u32 kKinds = 0x02139000;
    Put16(kKinds + 0, 7);
    Fake<CallTableAEntry1_routine.address>([](u32* r) {
        RecompWrite16(r[0], 1);
        RecompWrite32(r[0] + 4, kKinds);
    });
    Returns(KindDefByte20At_routine.address, 0);
    Returns(Rec16Kind15Match_routine.address, 0);
    Returns(MenuCIsOpen_routine.address, 0);
    Returns(MenuCSelectedIndex_routine.address, 0);
    // The item is a signed halfword; an empty kind with both panels closed hides the list alone.
    for (auto [chosen, open] : {std::pair{0xFFFFFFFFu, true}, {0xFFFFu, true}, {0u, true}, {0u, false}}) {
        callLog.calls.clear();
        Put16(kG01 + 0, 0x0105); // both bytes cleared
        Plant32(w + 0x90c, 4);
        Step();
        Returns(MenuCSelectedItem_routine.address, chosen);
        Put8(w + 0x7d5, open ? 0xA1 : 0xFE), Put8(w + 0x7d6, open ? 0xA2 : 0xFE);
        callLog.calls.clear();
        Step();
        // A kind that lists nothing hides every open window, as an empty order does.
        ExpectCallsTo(WindowHide_routine, chosen != 0 ? std::vector<ArgList>{}
                                          : open ? std::vector<ArgList>{{0xFFFFFFA1}, {0xFFFFFFA2}, {kListWindow}}
                                                 : std::vector<ArgList>{{kListWindow}});
        EXPECT_EQ(PeekS16(kG01 + 0), 0);
        EXPECT_EQ(PeekS16(w + 0x910), 3) << "the count stays";
        EXPECT_EQ(State(), chosen != 0 ? 6u : 1u);
        EXPECT_EQ(Count(Rec16Kind15Match_routine.address), chosen != 0 ? 0u : 3u);
    }
}

} // namespace
} // namespace screen_test
