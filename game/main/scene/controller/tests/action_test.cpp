// The follow-up prompt's arguments per mode and item 0's availability; item
// 3's decisions by kind, variant, key and game state, with their codes,
// refusal texts and the entry's state.
#include <map>

#include "game/main/scene/tests/scene_fixture.h"

namespace action_test {
namespace {
using namespace scenetest;
using namespace scene;

constexpr u32 kInit = ChoicePromptInit_routine.address, kTextInit = TextPromptInit_routine.address;
constexpr u32 kTables = 0x02172000; // every cursor table: entry i holds 0xC50100 + i, 0xC50200 + i

class SceneActionTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        UseSceneAnchor({0x02067C00, 0x020682E0});
        PlantAnchorPools({0x0205E980, 0x0205EAFC, 0x0205EBEC, 0x0205EC4C, 0x0205F0EC, 0x0205ED9C});
        Fill(kBlock, 0x400, 0);
        for (u32 pool = 0x02067C04; pool <= 0x02067C88; pool += 4) Plant32(pool, 0xE0000 + (pool & 0xFFF));
        for (u32 pool = 0x02068300 - 0x1C; pool <= 0x02068304; pool += 4) Plant32(pool, 0xF0000 + (pool & 0xFFF));
        for (u32 pool :
             {0x02067C0Cu, 0x02067C24u, 0x02067C30u, 0x02067C38u, 0x02067C4Cu, 0x02067C60u, 0x02067C74u, 0x02067C80u})
            Plant32(pool, kTables);
        Plant32(0x02067C54, kTables + 0x100);
        Plant32(kTables + 0x100 + 12, 0xC50099);
        for (u32 i = 0; i < 32; i++) {
            Plant32(kTables + 8 * i, 0xC50100 + i);
            Plant32(kTables + 8 * i + 4, 0xC50200 + i);
        }
        for (u32 i = 0; i < 20; i++) Put8(kSceneAnchor + i, i); // cursor entry = anchor byte number
        for (u32 a : {kInit, kTextInit, SceneCtlListViewBReset_routine.address, SceneCtlListMenuClose_routine.address,
                      SceneCtlPanelShowCurrent_routine.address, WinKindGUpdate_routine.address,
                      ChoicePromptClose_routine.address, SndPlayFromIdTable_routine.address,
                      WinHPanelClose_routine.address, SceneCtlListBuild_routine.address,
                      ForwardArea24E_routine.address, ForwardArea24B_routine.address, GameVarSwitch4_routine.address})
            Spy(a);
        Returns(WinKindGCreate_routine.address, 0x184); // kept as a signed byte
        Returns(Area256AnyEqual_routine.address, 0);
        Returns(Area256KeyInUse_routine.address, 0);
        Plant32(0x0205EDA0, Entry32ArrayCountUsed_routine.address);
    }
    // A work object with the cursor on entry index 2.
    u32 Work(u32 mode) {
        const u32 w = PutWork(mode, 4);
        Plant32(w + kWorkCursor, 1);
        Put16(w + kWorkList + 2, 0x7702); // the index is the low byte alone
        Put8(w + kWorkSideWindow, kNoWindow);
        return w;
    }
};

TEST_F(SceneActionTest, PromptArgumentsPerMode) {
    const u32 p = 0xE0C08;
    struct Case {
        u32 mode;
        u32 a0, a1, a2, items, s1, cursor, resultByte;
    } cases[] = {
        {4, 0, 0, p, 0xE0C68, 0x3A40 - p, 0xC5010C, 0xE0C64},
        {9, 0, 0x1000, p, kTables + 0x100, 0xE0C58, 0xC50099, 0},
        {10, 0xE0C04, 0, p, 0xE0C14, 0, 0xC50110, 0xE0C10},
        {11, 0xE0C04, 0, p, 0xE0C14, 0, 0xC5010E, 0xE0C18},
        {12, 0xE0C04, 0, p, 0xE0C14, 0, 0xC50109, 0xE0C1C},
        {13, 0xE0C04, 0, p, 0xE0C14, 0, 0xC50108, 0xE0C20},
        {14, 0xE0C04, 0, p | 0x80400000, 0xE0C34, 0, 0xC50106, 0xE0C28},
        {15, 0xE0C04, 0, p, 0xE0C40, 0, 0xC5010B, 0xE0C3C},
        {17, 0, 0, p, 0xE0C44, 0xE0C48, 0xC50104, 0xE0C50},
        {18, 0, 0, p, 0xE0C6C, 0xE0C70, 7, 0},
        {19, 0, 0, p, kTables, 0xE0C78, 0xC5020D, 0xE0C7C},
        {20, 0, 0, p, 0xE0C88, p + 0x3580, 0xC50107, 0xE0C84},
        {6, 0xE0C04, 0, p, 0, 0, 0x5555, 0x5555},
        {16, 0xE0C04, 0, p, 0, 0, 0x5555, 0x5555},
        {21, 0xE0C04, 0, p, 0, 0, 0x5555, 0x5555},
        {0x10004, 0xE0C04, 0, p, 0, 0, 0x5555, 0x5555}, // a whole word: no mode 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        callLog.calls.clear();
        const u32 w = Work(c.mode);
        Plant32(w + kWorkPromptView, 0x5555);
        Plant32(w + kWorkChoiceByte, 0x5555);
        Plant32(w + kWorkState, 0xA50001); // an old state with an upper half: the new one is stored whole
        MemoryWatch watch = WatchMemory();
        Call(SceneCtlActionPromptOpen_routine, {});
        // The state, the mode's cursor fields, mode 9's side window, mode 19's cursor on the first marked
        // row (none: the walk word's 0) and item 0's flag; the parameter block lives on the stack.
        std::vector<ChangedBytes> effect = {At32(w + kWorkState, 3)};
        if (c.cursor != 0x5555)
            effect.push_back(At32(w + kWorkPromptView, c.cursor)),
                effect.push_back(At32(w + kWorkChoiceByte, c.resultByte));
        if (c.mode == 9) effect.push_back(At8(w + kWorkSideWindow, 0x84));
        if (c.mode == 19) effect.push_back(At32(w + kWorkCursor, 0));
        if (c.mode == 15) effect.push_back(At8(w + kWorkItemFlags, 3)); // its entry's state 0 is neither 4 nor 1
        watch.ExpectChanges(effect);
        EXPECT_EQ(callLog.Count(SceneCtlListMenuClose_routine.address), c.mode == 17 ? 1u : 0u)
            << "mode 17 closes the list menu first";
        ExpectCallsTo(SceneCtlListViewBReset_routine, {{}});
        // Mode 19 points the panel at its first marked row.
        ExpectCallsTo(SceneCtlPanelShowCurrent_routine,
                      c.mode == 19 ? std::vector<fentest::ArgList>{{}} : std::vector<fentest::ArgList>{});
        ASSERT_EQ(CallsTo(kInit).size(), 1u);
        const fentest::Call init = CallsTo(kInit)[0];
        EXPECT_EQ(init.r0, c.a0);
        EXPECT_EQ(init.r1, c.a1);
        EXPECT_EQ(init.r2, c.a2);
        EXPECT_EQ(init.r3, w + kWorkPromptView);
        EXPECT_EQ(init.stack[0], c.items);
        EXPECT_EQ(init.stack[1], c.s1);
        EXPECT_EQ(Peek32(init.stack[2] + 0x4C), 0x60000u) << "an initialised parameter block";
        // Modes 10 to 13 test the cursor entry of their own area.
        const std::map<u32, u32> area = {{10, kArea0}, {11, kArea512}, {12, kArea768}, {13, kArea800}};
        ExpectCallsTo(Area256AnyEqual_routine, area.count(c.mode)
                                                   ? std::vector<std::vector<u32>>{{kBlock + area.at(c.mode) + 64}}
                                                   : std::vector<std::vector<u32>>{});
        if (c.mode == 9) {
            EXPECT_EQ(Peek32(init.stack[2]), p - 0x100);
            ExpectCallsTo(WinKindGCreate_routine, {{0, 3, 1}});
            ExpectCallsTo(WinKindGUpdate_routine, {{0xFFFFFF84, 0xE0C5C}}); // (window, parameter)
        }
    }
    // The anchor's cursor byte is signed: byte 0xFE picks the table entry two before the first.
    Put8(kSceneAnchor + 12, 0xFE);
    Plant32(kTables - 16, 0x0A0B0C0D);
    const u32 w = Work(4);
    Plant32(w + kWorkPromptView, 0x5555);
    Plant32(w + kWorkChoiceByte, 0x5555);
    CallChanging(
        SceneCtlActionPromptOpen_routine, {},
        {At32(w + kWorkState, 3), At32(w + kWorkPromptView, 0x0A0B0C0D), At32(w + kWorkChoiceByte, 0xE0C64)});
    // The entry index is the list entry's low byte sign-extended: 0x85 names the entry 123 before the area's
    // first, here in state 4 (item 0 kept); read unsigned it would be entry 133, in state 0 (refused).
    const u32 w15 = Work(15);
    Put16(w15 + kWorkList + 2, 0x7785);
    Put8(kBlock + kArea256 + 32 * 0x85, 0);
    Put8(kBlock + kArea256 - 32 * 123, 4);
    Plant32(w15 + kWorkPromptView, 0x5555);
    Plant32(w15 + kWorkChoiceByte, 0x5555);
    CallChanging(
        SceneCtlActionPromptOpen_routine, {},
        {At32(w15 + kWorkState, 3), At32(w15 + kWorkPromptView, 0xC5010B), At32(w15 + kWorkChoiceByte, 0xE0C3C)});
    // Mode 19 puts the cursor on the first marked row, here the last of the four (the one past them marked too).
    const u32 w19 = Work(19);
    Put8(w19 + kWorkMarks + 3, 1);
    Put8(w19 + kWorkMarks + 4, 1);
    Plant32(w19 + kWorkMarkWalk, 0x00770077); // an old walk with an upper half: the new one is stored whole
    Plant32(w19 + kWorkPromptView, 0x5555);
    Plant32(w19 + kWorkChoiceByte, 0x5555);
    CallChanging(SceneCtlActionPromptOpen_routine, {},
                 {At32(w19 + kWorkState, 3), At32(w19 + kWorkPromptView, 0xC5020D),
                  At32(w19 + kWorkChoiceByte, 0xE0C7C), At32(w19 + kWorkMarkWalk, 3), At32(w19 + kWorkCursor, 3)});
}

TEST_F(SceneActionTest, ItemZeroAvailability) {
    struct Case {
        u32 mode;
        Entry entry; // at index 2 of area +0x100 (or area 0 for mode 10)
        u32 anyEqual, keyInUse, used;
        u32 unavailable;
    } cases[] = {
        {10, {.state = 4}, 0, 0, 7, 0},
        {10, {.state = 4}, 1, 0, 0, 1},
        {10, {.state = 4}, 0, 0, 8, 1},
        {14, {.state = 2}, 0, 1, 0, 1},
        {14, {.state = 4}, 0, 0, 0, 0},
        {14, {.state = 5, .kind = 3, .variant = 3}, 0, 1, 0, 1},
        {14, {.state = 5, .kind = 6, .variant = 4}, 0, 0, 0, 1},
        {14, {.state = 0, .kind = 6, .variant = 3}, 0, 1, 0, 0},
        {15, {.state = 4}, 0, 0, 0, 0},
        {15, {.state = 1}, 0, 0, 0, 0},
        {15, {.state = 5}, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " state " << c.entry.state);
        Fill(kBlock, 0x400, 0);
        PutEntry(kBlock + (c.mode == 10 ? 0 : 0x100) + 64, c.entry);
        for (u32 i = 0; i < c.used; i++) Put8(kBlock + 0x100 + 32 * i, 9);
        if (c.mode != 10) PutEntry(kBlock + 0x100 + 64, c.entry);
        // Bytes beside the state, kind and variant: the unused byte after the variant always, the kind where
        // the row is of no special kind.
        for (u32 area : {0x000u, 0x100u}) {
            Put8(kBlock + area + 64 + 3, 0x3C);
            if (c.entry.kind == 0) Put8(kBlock + area + 64 + 1, 0x21);
        }
        Returns(Area256AnyEqual_routine.address, c.anyEqual);
        Returns(Area256KeyInUse_routine.address, c.keyInUse);
        const u32 w = Work(c.mode);
        Put8(w + kWorkItemFlags, 0x5A);
        Put8(w + kWorkItemFlags + 1, 0x6B); // item 1's flag: the item 0 flag is a byte
        callLog.calls.clear();
        Call(SceneCtlActionPromptOpen_routine, {});
        EXPECT_EQ(Peek8(w + kWorkItemFlags), c.unavailable ? 3u : 0x5Au) << "an available item is left alone";
        EXPECT_EQ(Peek8(w + kWorkItemFlags + 1), 0x6Bu);
        // Mode 14 asks about the key conflict of a staged entry (state 1 to 4) alone, with that entry.
        const bool staged = c.mode == 14 && c.entry.state >= 1 && c.entry.state <= 4;
        ExpectCallsTo(Area256KeyInUse_routine,
                      staged ? std::vector<ArgList>{{kBlock + 0x100 + 64}} : std::vector<ArgList>{});
        if (c.mode == 10) {
            ASSERT_FALSE(CallsTo(Area256AnyEqual_routine.address).empty());
            EXPECT_EQ(CallsTo(Area256AnyEqual_routine.address).back().r0, kBlock + 64);
        }
    }
}

TEST_F(SceneActionTest, ItemThreeDecisions) {
    struct Case {
        Entry entry;
        u32 status, flag54, var4d, findState5, offerable;
        u32 t1, rank, gate, query22;
        u32 result, state, text; // text 0: no refusal
        bool taken;
    } cases[] = {
        // Kind 14 variant 1: codes by key, handed over without a rebuild.
        {{.state = 4, .kind = 14, .variant = 1, .key = 0x4D}, 0, 2, 1, 0, 1, 0, 5, 0, 1, 3, 3, 0, false},
        {{.state = 4, .kind = 14, .variant = 1, .key = 0x55}, 0, 2, 1, 0, 1, 0, 5, 0, 1, 8, 3, 0, false},
        {{.state = 4, .kind = 14, .variant = 1, .key = 0x49}, 0, 2, 1, 0, 1, 0, 5, 0, 1, 6, 3, 0, false},
        {{.state = 4, .kind = 14, .variant = 1, .key = 0x4B}, 0, 2, 1, 0, 1, 0, 5, 0, 1, 5, 3, 0, false},
        {{.state = 4, .kind = 14, .variant = 1, .key = 0x4F}, 0, 2, 1, 0, 1, 0, 5, 0, 1, 4, 3, 0, false},
        {{.state = 4, .kind = 14, .variant = 1, .key = 0x51}, 0, 2, 1, 0, 1, 0, 5, 0, 1, 7, 3, 0, false},
        {{.state = 4, .kind = 14, .variant = 1, .key = 0x53}, 0, 2, 1, 0, 1, 0, 5, 0, 1, 9, 3, 0, false},
        {{.state = 4, .kind = 14, .variant = 1, .key = 0x50}, 0, 2, 1, 0, 1, 0, 5, 0, 1, 0, 3, 0, false},
        {{.state = 4, .kind = 14, .variant = 1, .key = 0x4D}, 0, 3, 1, 0, 1, 0, 5, 0, 1, 0, 6, 0xF02E8, false},
        {{.state = 4, .kind = 14, .variant = 1, .key = 0x4D}, 0, 2, 1, 0, 1, 6, 5, 0, 1, 0, 6, 0xF02E4, false},
        {{.state = 4, .kind = 14, .variant = 1, .key = 0x4D}, 0, 2, 1, 0, 1, 0, 5, 1, 0, 0, 6, 0xF02E4, false},
        // Kind 3 variant 3 by key status.
        {{.state = 4, .kind = 3, .variant = 3, .key = 0x57}, 0, 2, 1, 0, 1, 0, 5, 0, 1, 10, 3, 0, true},
        {{.state = 4, .kind = 3, .variant = 3, .key = 0x62}, 0, 2, 1, 0, 1, 0, 5, 0, 1, 21, 3, 0, true},
        {{.state = 4, .kind = 3, .variant = 3, .key = 0x63}, 0, 2, 1, 0, 1, 0, 5, 0, 1, 0, 0, 0, true},
        {{.state = 4, .kind = 3, .variant = 3, .key = 0x63}, 0, 2, 1, 0, 0, 0, 5, 0, 1, 0, 6, 0xF0304, true},
        {{.state = 4, .kind = 3, .variant = 3, .key = 0x57}, 1, 2, 1, 0, 1, 0, 5, 0, 1, 0, 6, 0x3824, false},
        {{.state = 4, .kind = 3, .variant = 3, .key = 0x57}, 2, 2, 1, 0, 1, 0, 5, 0, 1, 0, 6, 0xF02EC, false},
        // Kind 11.
        {{.state = 4, .kind = 11, .variant = 2, .key = 9}, 0, 2, 1, 1, 1, 0, 5, 0, 1, 0, 6, 0xF02F0, false},
        {{.state = 4, .kind = 11, .variant = 5, .key = 9}, 0, 2, 1, 0, 1, 0, 5, 0, 1, 22, 3, 0, false},
        {{.state = 4, .kind = 11, .variant = 5, .key = 9}, 0, 2, 0, 0, 1, 0, 5, 0, 1, 0, 6, 0xF02F8, false},
        {{.state = 4, .kind = 11, .variant = 5, .key = 9}, 0, 3, 1, 0, 1, 0, 5, 0, 1, 0, 0, 0, true},
        {{.state = 4, .kind = 11, .variant = 2, .key = 9}, 0, 2, 1, 0, 1, 7, 5, 0, 1, 0, 6, 0xF02F4, false},
        // Kind 6 variant 4.
        {{.state = 4, .kind = 6, .variant = 4, .key = 9}, 0, 2, 1, 0, 1, 0, 5, 0, 1, 14, 3, 0, false},
        {{.state = 4, .kind = 6, .variant = 4, .key = 9}, 1, 2, 1, 0, 1, 0, 5, 0, 1, 0, 6, 0xF02FC, false},
        {{.state = 4, .kind = 6, .variant = 4, .key = 9}, 2, 2, 1, 0, 1, 0, 5, 0, 1, 0, 6, 0xF0300, false},
        // Other kinds: the key test, but not for kind 12.
        {{.state = 4, .kind = 7, .variant = 0, .key = 9}, 0, 2, 1, 0, 0, 0, 5, 0, 1, 0, 6, 0xF0304, false},
        {{.state = 4, .kind = 7, .variant = 0, .key = 0x89}, 0, 2, 1, 0, 0, 0, 5, 0, 1, 0, 6, 0xF0304, false},
        // A kind byte past 0x7F is another kind too, and reaches the template lookup unsigned.
        {{.state = 4, .kind = 0x87, .variant = 0, .key = 9}, 0, 2, 1, 0, 0, 0, 5, 0, 1, 0, 6, 0xF0304, false},
        {{.state = 4, .kind = 12, .variant = 0, .key = 9}, 0, 2, 1, 0, 0, 0, 5, 0, 1, 0, 0, 0, true},
        // Kind 14 takes its codes only in variant 1, and variant 1 only in kind 14.
        {{.state = 4, .kind = 14, .variant = 2, .key = 0x4D}, 0, 2, 1, 0, 0, 0, 5, 0, 1, 0, 6, 0xF0304, false},
        {{.state = 4, .kind = 7, .variant = 1, .key = 0x4D}, 0, 2, 1, 0, 0, 0, 5, 0, 1, 0, 6, 0xF0304, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.entry.kind << "/" << c.entry.variant << " key " << c.entry.key
                                        << " status " << c.status);
        callLog.calls.clear();
        Entry e = c.entry;
        e.key2 = 0x3C; // beside the key: a wider read of the key would see it
        PutEntry(kBlock + 0x100 + 64, e);
        Put8(kBlock + 0x100 + 64 + 3, 0x5D); // and beside the variant
        const u32 w = Work(14);
        Plant32(w + kWorkState, 0xA50003); // an upper half of its own: a new state is stored whole
        const u32 entry = kBlock + 0x100 + 64;
        Returns(IdTable213Find_routine.address, 0x2A);
        Fake(TemplateGroupLookup_routine.address, [&](u32* r) {
            Put8(r[2], c.t1);
            Plant32(r[3], 1);
            Plant32(fen::StackArg(0), c.gate);
        });
        Returns(RankTableScan_routine.address, c.rank);
        Returns(GameVarDerived49_routine.address, 1);
        Returns(GameVarQuery8_routine.address, c.query22);
        Returns(GameVarFlag54_routine.address, c.flag54);
        Returns(GameVar4DTest_routine.address, c.var4d);
        Returns(Kind3KeyStatus_routine.address, c.status);
        Returns(Area256FindState5_routine.address, c.findState5);
        Returns(KeyOfferable_routine.address, c.offerable);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SceneCtlActionItem3_routine, {}).r0, c.result);
        // The state word and, taken on, the entry's state byte; the refusal's parameters live on the stack.
        std::vector<ChangedBytes> effect = {At32(w + kWorkState, c.state == 3 ? 0xA50003 : c.state)};
        if (c.taken || c.result >= 10) effect.push_back(At8(entry, 5));
        watch.ExpectChanges(effect);
        if (c.text) {
            ASSERT_EQ(CallsTo(kTextInit).size(), 1u);
            // (0x1C, text, 0 or the parameter block naming the key)
            const u32 block = c.text == 0xF02EC ? CallsTo(kTextInit)[0].r2 : 0;
            ExpectCallsTo(kTextInit, {{0x1C, c.text, block}});
            if (block) {
                EXPECT_EQ(Peek32(block + 16), c.entry.key);
                // The key is a word of the block: at a halfword over the cleared block it leaves the same bytes.
                std::vector<BusStore> keyStores;
                for (const BusStore& st : watch.StackStores())
                    if (st.address == block + 16) keyStores.push_back(st);
                ASSERT_FALSE(keyStores.empty());
                EXPECT_EQ(keyStores.back(), (BusStore{block + 16, 4, c.entry.key}));
            }
            EXPECT_EQ(callLog.Count(SceneCtlListMenuClose_routine.address), 1u);
            ExpectCallsTo(WinHPanelClose_routine, {{w + kWorkPanel}});
        } else {
            EXPECT_TRUE(CallsTo(kTextInit).empty());
        }
        EXPECT_EQ(callLog.Count(SceneCtlListBuild_routine.address), c.taken && !c.text && c.state == 0 ? 1u : 0u);
        if (c.entry.kind == 14 && !c.text) {
            ExpectCallsTo(ForwardArea24E_routine, {{2}}); // the current entry index
        }
        ExpectCallsTo(IdTable213Find_routine, {{c.entry.key}});
        ASSERT_EQ(CallsTo(TemplateGroupLookup_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(TemplateGroupLookup_routine.address)[0].r0, c.entry.kind);
        EXPECT_EQ(CallsTo(TemplateGroupLookup_routine.address)[0].r1, entry + scene::kEntryVariant);
        {
            // (kind, variant byte, threshold byte, threshold word; gate word): the three in the item's own frame.
            const fentest::Call lookup = CallsTo(TemplateGroupLookup_routine.address)[0];
            ExpectCallsTo(TemplateGroupLookup_routine, {{c.entry.kind, entry + scene::kEntryVariant, lookup.sp + 4,
                                                         lookup.sp + 0x0C, lookup.sp + 8}});
        }
        ExpectCallsTo(ChoicePromptClose_routine, {{}}); // the prompt closed first
        ExpectCallsTo(SndPlayFromIdTable_routine, {{6}});
        // Taking the entry on sets the key's element to state 3; its flags are read for the same element.
        const bool switched = (c.entry.kind == 3 && c.status == 0) || (c.entry.kind == 11 && c.result == 22) ||
                              (c.entry.kind == 6 && c.result == 14);
        ExpectCallsTo(GameVarSwitch4_routine,
                      switched ? std::vector<fentest::ArgList>{{0x2A, 3}} : std::vector<fentest::ArgList>{});
        for (const fentest::Call& flags : CallsTo(GameVarFlag54_routine.address)) EXPECT_EQ(flags.r0, 0x2Au);
        // The other checks with their contracts' arguments.
        for (const fentest::Call& k : CallsTo(KeyOfferable_routine.address)) EXPECT_EQ(k.r0, c.entry.key);
        for (const fentest::Call& k : CallsTo(Kind3KeyStatus_routine.address)) EXPECT_EQ(k.r0, c.entry.key);
        for (const fentest::Call& q : CallsTo(GameVarQuery8_routine.address)) EXPECT_EQ(q.r0, 22u);
        for (const fentest::Call& v : CallsTo(GameVar4DTest_routine.address)) EXPECT_EQ(v.r0, 0u);
        for (const fentest::Call& a : CallsTo(Area256FindState5_routine.address))
            EXPECT_EQ((std::vector<u32>{a.r0, a.r1, a.r2}),
                      (std::vector<u32>{11, entry + scene::kEntryVariant, 0xFF}));
        EXPECT_EQ(callLog.Count(SceneCtlPanelShowCurrent_routine.address),
                  callLog.Count(SceneCtlListBuild_routine.address));
    }
}

TEST_F(SceneActionTest, ItemThreeLevelCheckAtItsEdges) {
    // T1 against the rank unsigned, T2 against the derived level signed.
    struct Case {
        u32 t1, rank, t2, derived;
        bool refused;
    } cases[] = {
        {5, 5, 1, 1, false}, {6, 5, 1, 1, true},          {6, 0xFFFFFFFF, 1, 1, false}, {0xF0, 0x7F, 1, 1, true},
        {0, 5, 2, 1, true},  {0, 5, 1, 0xFFFFFFFF, true}, {0, 5, 0xFFFFFFFF, 0, false}, {0, 5, 0x80000000, 0, false},
    };
    PutEntry(kBlock + 0x100 + 64, {.state = 4, .kind = 14, .variant = 1, .key = 0x4D});
    Returns(IdTable213Find_routine.address, 0x2A);
    Returns(GameVarFlag54_routine.address, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t1 << " " << c.rank << " " << c.t2 << " " << c.derived);
        callLog.calls.clear();
        const u32 w = Work(14);
        Plant32(w + kWorkState, 3);
        Fake(TemplateGroupLookup_routine.address, [&](u32* r) {
            Put8(r[2], c.t1);
            Plant32(r[3], c.t2);
            Plant32(fen::StackArg(0), 0);
        });
        Returns(RankTableScan_routine.address, c.rank);
        Returns(GameVarDerived49_routine.address, c.derived);
        EXPECT_EQ(CallChanging(SceneCtlActionItem3_routine, {}, {At32(w + kWorkState, c.refused ? 6 : 3)}),
                  c.refused ? 0u : 3u);
        ExpectCallsTo(kTextInit, c.refused ? std::vector<fentest::ArgList>{{0x1C, 0xF02E4, 0}}
                                           : std::vector<fentest::ArgList>{});
        // The rank first; the derived level only once the rank passes; no gate, no query.
        const bool rankPasses = c.t1 <= c.rank;
        ExpectCallsTo(RankTableScan_routine, {{}});
        ExpectCallsTo(GameVarDerived49_routine,
                      rankPasses ? std::vector<fentest::ArgList>{{}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(GameVarQuery8_routine, {});
        // Past the check: the element's flags, the entry emptied and its area compacted.
        ExpectCallsTo(ForwardArea24B_routine,
                      c.refused ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{}});
    }
}

} // namespace
} // namespace action_test
