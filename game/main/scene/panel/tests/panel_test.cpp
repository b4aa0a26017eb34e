// The panel's life through a kind-H window double, its per-mode open and
// follow, and the fields of the record and entry pages it draws.
#include "game/main/scene/tests/scene_fixture.h"

namespace panel_test {
namespace {
using namespace scenetest;
using namespace scene;

constexpr u32 kPtr = 0x02140200; // SceneCtlPanelPtr
constexpr u32 kPtrPools[] = {0x02069864, 0x020697F4, 0x020698B0, 0x0206988C, 0x02069900,
                             0x0206993C, 0x02069954, 0x02069CBC, 0x02069D3C};
constexpr u32 kRedrawEntry = 0x02310000, kRedrawRec = 0x02310100;
constexpr u32 kPanelObject = 0x02318C0C; // the window's panel object, an address past a halfword
constexpr u32 kOpen = WinHPanelOpen_routine.address, kClose = WinHPanelClose_routine.address,
              kDraw = EntryViewDrawPage_routine.address;

class ScenePanelTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        UseHeap();
        UseSceneAnchor({});
        for (u32 pool : kPtrPools) Plant32(pool, kPtr);
        Plant32(kPtr, 0);
        for (u32 pool : {0x02069868u, 0x0206986Cu, 0x020697F8u, 0x020697FCu})
            Plant32(pool, 0xA5A5D000 + (pool & 0xFF));
        Plant32(0x020698B4, kRedrawEntry);
        Plant32(0x02069890, kRedrawRec);
        Fake(kOpen, [this](u32* r) { Plant32(r[0], kPanelObject); }); // the window's panel object
        Spy(kClose);
        Spy(kRedrawEntry);
        Spy(kRedrawRec);
        // The page draw keeps a copy of the view it was given.
        Fake(kDraw, [this](u32* r) { view = Bytes(r[0], kRowBytes); });
        Spy(WindowRewind_routine.address);
    }
    u32 V8(u32 at) { return view[at]; }
    u32 V16(u32 at) { return view[at] | view[at + 1] << 8; }
    u32 V32(u32 at) { return V16(at) | V16(at + 2) << 16; }
    // A new panel block: zeroed whole, then its record or entry, the opener's window word and the flag.
    std::vector<ChangedBytes> NewPanel(u32 p, u32 rec, u32 entry, u32 flag) {
        return {At32(kPtr, p),      ZerosAt(p, 20), At32(p, rec), At32(p + 4, entry), At32(p + 0x0C, kPanelObject),
                At8(p + 0x10, flag)};
    }
    std::vector<u8> view;
};

TEST_F(ScenePanelTest, CreatesWriteTheirFieldsAtTheirWidths) {
    // With the zeroing left to a double, the heap's 0xA5 filler shows each field's width: the record
    // or entry word, the value halfword, the window word (the opener's) and the flag byte.
    Spy(MemZero8_routine.address);
    struct Case {
        bool rec;
        u32 flag;
    } cases[] = {{false, 0x81}, {true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rec);
        Plant32(kPtr, 0);
        callLog.calls.clear();
        const u32 p = heapTop;
        MemoryWatch watch = WatchMemory();
        if (c.rec) {
            EXPECT_EQ(Call(SceneCtlPanelCreateRec_routine, {kStateTable}).r0, p);
        } else {
            EXPECT_EQ(Call(SceneCtlPanelCreate_routine, {kScratch, c.flag}).r0, p);
        }
        std::vector<u8> block(20, 0xA5);
        auto put = [&block](u32 at, u32 value, u32 width) {
            for (u32 b = 0; b < width; b++) block[at + b] = static_cast<u8>(value >> 8 * b);
        };
        put(c.rec ? 0 : 4, c.rec ? kStateTable : kScratch, 4), put(8, 0, 2), put(0x0C, kPanelObject, 4);
        put(0x10, c.flag, 1);
        watch.ExpectChanges({At32(kPtr, p), {p, block}});
        ExpectCallsTo(MemZero8_routine, {{p, 20}});
        // One block of the panel's 20 bytes from the kind-8 heap.
        ASSERT_EQ(allocs.size(), 1u);
        EXPECT_EQ(allocs[0].size, 20u);
        EXPECT_EQ(allocs[0].kind, 8u);
        allocs.clear();
        // (the block's window word, the two panel parameters of its kind, in their order)
        ExpectCallsTo(WinHPanelOpen_routine,
                      {{p + 0x0C, c.rec ? 0xA5A5D0F8u : 0xA5A5D068u, c.rec ? 0xA5A5D0FCu : 0xA5A5D06Cu}});
    }
}

TEST_F(ScenePanelTest, LifeOfThePanel) {
    {
        // No panel: nothing to update, free or set.
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SceneCtlPanelUpdate_routine, {}).r0, 0u);
        Call(SceneCtlPanelFree_routine, {});
        Call(SceneCtlPanelSetValue_routine, {5});
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(callLog.To(kClose).empty());

    u32 p = 0;
    {
        MemoryWatch watch = WatchMemory();
        p = Call(SceneCtlPanelCreate_routine, {kScratch, 1}).r0;
        ASSERT_FALSE(allocs.empty());
        EXPECT_EQ(allocs.back().size, 20u);
        EXPECT_EQ(allocs.back().kind, 8u);
        // Zeroed whole, the entry and the flag; the window word is the opener's.
        watch.ExpectChanges(
            {At32(kPtr, p), ZerosAt(p, 20), At32(p + 4, kScratch), At32(p + 0x0C, kPanelObject), At8(p + 0x10, 1)});
    }
    ExpectCallsTo(kOpen, {{p + 0x0C, 0xA5A5D068, 0xA5A5D06C}}); // the entry panel's two parameters

    CallChanging(SceneCtlPanelSetEntry_routine, {kScratch + 32}, {At32(p + 4, kScratch + 32)});
    ExpectCallsTo(kRedrawEntry, {{p + 0x0C}});
    EXPECT_EQ(CallsTo(kRedrawEntry)[0].lr, fentest::kTestReturn);
    {
        MemoryWatch watch = WatchMemory();
        Call(SceneCtlPanelSetValue_routine, {0x12345});
        watch.ExpectChanges({At16(p + 8, 0x2345)});
    }

    Returns(WinHPanelResult_routine.address, 0);
    Spy(WinHPanelUpdate_routine.address);
    EXPECT_EQ(CallChanging(SceneCtlPanelUpdate_routine, {}, {}), 0u);
    ExpectCallsTo(WinHPanelUpdate_routine, {{kPanelObject}});
    Returns(WinHPanelResult_routine.address, 0xFFFFFFFE);
    EXPECT_EQ(CallChanging(SceneCtlPanelUpdate_routine, {}, {}), 0u) << "only -1 ends it";
    Returns(WinHPanelResult_routine.address, 0xFFFFFFFF);
    EXPECT_EQ(CallChanging(SceneCtlPanelUpdate_routine, {}, {}), 1u);
    ExpectCallsTo(WinHPanelResult_routine, {{kPanelObject}, {kPanelObject}, {kPanelObject}});

    {
        MemoryWatch watch = WatchMemory();
        Call(SceneCtlPanelFree_routine, {});
        watch.ExpectChanges({At32(kPtr, 0)});
    }
    ExpectCallsTo(kClose, {{p + 0x0C}});
    ExpectCallsTo(MemFree_routine, {{p}});

    const u32 q = heapTop;
    EXPECT_EQ(CallChanging(SceneCtlPanelCreateRec_routine, {kStateTable}, NewPanel(q, kStateTable, 0, 0)), q);
    ExpectCallsTo(kOpen, {{p + 0x0C, 0xA5A5D068, 0xA5A5D06C}, {q + 0x0C, 0xA5A5D0F8, 0xA5A5D0FC}});
    CallChanging(SceneCtlPanelSetRec_routine, {kStateTable + 176}, {At32(q, kStateTable + 176)});
    ExpectCallsTo(kRedrawRec, {{q + 0x0C}});
}

TEST_F(ScenePanelTest, OpenAndFollowTheRecordUnderTheCursor) {
    PlantAnchorPools({0x0205E980, 0x0205F0EC});
    const u32 table = kScratch + 0x1000;
    struct Case {
        u32 mode;
        u32 rec, entry, flag;
    } cases[] = {
        {14, 0, kBlock + 0x100 + 64, 1}, {17, 0, kBlock + 0x100 + 64, 1}, {10, 0, kBlock + 64, 0},
        {20, 0, table + 64, 0},          {19, table + 352, 0, 0},         {4, kStateTable + 352, 0, 0},
        {21, 0, table + 64, 0},          {18, kStateTable + 352, 0, 0},   {9, kStateTable + 352, 0, 0},
        {22, kStateTable + 352, 0, 0}, // past the second entry range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const u32 w = PutWork(c.mode, 3);
        Plant32(w + kWorkTable, table);
        Plant32(w + kWorkCursor, 1);
        Put16(w + kWorkList + 2, 2);
        Plant32(kPtr, 0);
        const u32 p = heapTop;
        CallChanging(SceneCtlPanelOpenForMode_routine, {}, NewPanel(p, c.rec, c.entry, c.flag));
        Fill(p, 8, 0);
        CallChanging(SceneCtlPanelShowCurrent_routine, {}, {At32(p, c.rec), At32(p + 4, c.entry)});
    }
}

TEST_F(ScenePanelTest, RecordPageFields) {
    Fake(ModeToFlagsMap_routine.address, [](u32* r) { return r[0] - 0x40; }); // +0xAE 0x40.. -> 0..
    struct Case {
        u32 kind, half, value, mode, printer;
        u32 detail, valueIndex, form, form2;
        u32 name = 0x41, lines = 0x42; // the texts' first halfwords
        u32 global = 3;                // TextGlobalByte1, against the printer as a signed byte
    } cases[] = {
        {1, 0, 0, 0x40, 3, 7, 6, 6, 9},
        {2, 0x2200, 0, 0x41, 3, 2, 4, 6, 9}, // a third halfword with its low byte 0 is still one
        {3, 0, 0, 0x42, 4, 7, 5, 0, 0},
        {8, 0, 0, 0x43, 3, 7, 0, 6, 9},
        {1, 0, 0, 0xC2, 3, 7, 0, 6, 9}, // a mode byte past 127 is handed on unsigned
        {5, 0, 0, 0x40, 3, 7, 0, 6, 9},
        {7, 0xA322, 0x8109, 0x40, 3, 6, 0, 6, 9},
        {6, 0, 9, 0x40, 3, 7, 0, 6, 9},
        {1, 0, 0, 0x40, 3, 7, 6, 6, 9, 0x100, 0x200}, // a first character with its low byte 0 is still text
        {1, 0, 0, 0x40, 3, 7, 6, 0, 0, 0, 0},
        {1, 0, 0, 0x40, 0xFF, 7, 6, 6, 9, 0x41, 0x42, 0xFFFFFFFF},
        {1, 0, 0, 0x40, 0xFF, 7, 6, 0, 0, 0x41, 0x42, 0xFF},
    };
    const u32 rec = kStateTable;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " mode " << c.mode);
        callLog.calls.clear();
        Fill(rec, 176, 0);
        Put8(rec, c.kind);
        Put8(rec + 0x1C, c.printer);
        Put16(rec + 0x32, c.name);
        Put16(rec + 0x56, c.lines);
        // The halfwords around each text's first character set: only that character tells.
        Put16(rec + 0x30, 0x45), Put16(rec + 0x34, 0x43), Put16(rec + 0x54, 0x46), Put16(rec + 0x58, 0x44);
        Put16(rec + 0x9E, 0x8111);
        Put16(rec + 0xA0, 0x9212);
        Put16(rec + 0xA2, c.half);
        Put8(rec + 0xAE, c.mode);
        Put8(rec + 1, 0x5C), Put8(rec + 0xAF, 0x77); // the kind and mode bytes' neighbours
        Returns(TextGlobalByte1_routine.address, c.global);
        Plant32(kPtr, 0);
        const u32 p = heapTop;
        EXPECT_EQ(CallChanging(SceneCtlPanelCreateRec_routine, {rec}, NewPanel(p, rec, 0, 0)), p);
        EXPECT_EQ(allocs.back().size, 20u);
        EXPECT_EQ(allocs.back().kind, 8u);
        Call(SceneCtlPanelSetValue_routine, {c.value});
        MemoryWatch drawn = WatchMemory();
        Call(SceneCtlPanelDrawRec_routine, {9});
        drawn.ExpectUnchanged(); // the view is on the stack
        CheckStoreWidths(drawn);
        ASSERT_EQ(view.size(), kRowBytes);
        ASSERT_FALSE(CallsTo(kDraw).empty());
        // Its detail kind is a byte of the view, whichever value it ends with.
        for (const BusStore& st : drawn.StackStores()) {
            if (st.address == CallsTo(kDraw).back().r0 + 0x1A) {
                EXPECT_EQ(st.width, 1u);
            }
        }
        EXPECT_EQ(CallsTo(kDraw).back().r1, 9u);
        EXPECT_EQ(V8(0x1A), c.detail);
        EXPECT_EQ(V8(0x48), c.valueIndex);
        EXPECT_EQ(V8(0x44), c.form);
        EXPECT_EQ(V8(0x45), c.form2);
        EXPECT_EQ(V32(0x64), rec);
        EXPECT_EQ(V32(0x08), rec + 4);
        EXPECT_EQ(V32(0x5C), 0u);
        const bool own = static_cast<s32>(static_cast<s8>(c.printer)) == static_cast<s32>(c.global);
        // The texts are the record's only when it is the player's own.
        EXPECT_EQ((std::vector<u32>{V32(0x0C), V32(0x54), V32(0x58)}),
                  own ? (std::vector<u32>{rec + 0x1D, rec + 0x32, rec + 0x56}) : (std::vector<u32>{0, 0, 0}));
        if (c.half) {
            EXPECT_EQ((std::vector<u32>{V16(0x28), V16(0x2A), V16(0x2C)}),
                      (std::vector<u32>{0x8111, 0x9212, c.half}));
        }
        if (c.detail == 6) {
            EXPECT_EQ(V16(0x3C), c.value);
        }
        ASSERT_FALSE(CallsTo(WindowRewind_routine.address).empty());
        EXPECT_EQ(CallsTo(WindowRewind_routine.address).back().r0, 9u);
        // Kinds 5 to 7 have no mode to map; the others map the record's mode byte.
        ExpectCallsTo(ModeToFlagsMap_routine,
                      c.kind >= 5 && c.kind <= 7 ? std::vector<ArgList>{} : std::vector<ArgList>{{c.mode}});
        Call(SceneCtlPanelFree_routine, {});
    }
}

TEST_F(ScenePanelTest, EntryPageOrCodePage) {
    PlantAnchorPools({0x0205F0EC});
    Fill(kBlock, 0x400, 0);
    Returns(Entry32ParamEqual_routine.address, 1);
    Returns(Entry32ExtraEqual_routine.address, 1);
    Spy(EntryViewFill_routine.address);
    Spy(EntryCodePageDraw_routine.address);
    PutEntry(kScratch, {.state = 5, .kind = 14, .variant = 2});
    PutEntry(kScratch + 32, {.state = 5, .kind = 3, .variant = 2, .key = 8});
    PutEntry(kBlock + 0x100, {.state = 5, .kind = 3, .variant = 2, .key = 8});
    Call(SceneCtlPanelCreate_routine, {kScratch, 1});
    Put8(Peek32(kPtr) + 0x11, 0x5A); // the byte after the flag set: the flag is handed on alone
    // The area match runs for real and answers alike for any non-zero flag: its call shows the flag.
    Through(SceneCtlEntryMatchArea_routine.address, &SceneCtlEntryMatchArea);
    CallChanging(SceneCtlPanelDrawEntry_routine, {6}, {});
    ExpectCallsTo(EntryCodePageDraw_routine, {{6, kScratch}});
    EXPECT_TRUE(view.empty());
    Call(SceneCtlPanelSetEntry_routine, {kScratch + 32});
    CallChanging(SceneCtlPanelDrawEntry_routine, {6}, {});
    ASSERT_EQ(view.size(), kRowBytes);
    EXPECT_EQ(V32(0x5C), kScratch + 32);
    EXPECT_EQ(V8(0x47), 3u) << "an equal entry in state 5, flag 1";
    EXPECT_EQ(V8(0x48), 2u);
    // The view filled is the one drawn, into the given window.
    const fentest::Call draw = CallsTo(kDraw).at(0);
    EXPECT_EQ(draw.r1, 6u);
    ExpectCallsTo(EntryViewFill_routine, {{kScratch + 32, draw.r0}});
    ExpectCallsTo(SceneCtlEntryMatchArea_routine, {{kScratch + 32, draw.r0 + 0x47, draw.r0 + 0x48, 1}});
    ExpectCallsTo(WindowRewind_routine, {{6}, {6}});
}

} // namespace
} // namespace panel_test
