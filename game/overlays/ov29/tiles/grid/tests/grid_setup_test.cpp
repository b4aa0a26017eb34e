// The grid's set-up steps: the grid kind's resources through overlay 10's
// loaders (doubled: they read the ROM's packs) with the real layer address,
// cue record and layer table walk, the order table by index and class byte,
// the two overlay-10 calls, the style word, the grid-kind override by the
// real floor goal test, the party flags by the real stat-bit test, the
// pending scatter (the real scatter over a grid without a free tile, on the
// mode's real stream and the real heap), the counter with its recorded high,
// and the once-per-grid action with its messages through the real log.
#include "game/declarations/ov10.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/message_state.h"
#include "game/overlays/ov29/tests/log_services.h"
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace grid_setup_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kRecordA = 0x021F3000, kRecordB = 0x021F3040, kSources = 0x021F3080, kSource = 0x021F3180;
constexpr u32 kOrderTable = 0x021F3200, kClassTable = 0x021F3300, kCueRecord = 0x021F3400;
constexpr u32 kWalkVar = 0x021F3440, kWalkTable = 0x021F3460, kWalkEntries = 0x021F3500;
constexpr u32 kStyleWord = 0x021F3A00, kClassFlag = 0x021F3A10, kStyleClassTable = 0x021F3B00;
constexpr u32 kTallyWord = 0x021F3C00, kTallyBlock = 0x021F3C10, kCountPair = 0x021F3D00;
constexpr u32 kTargetB = 0x02260000, kTargetC = 0x02270000, kLoadEOffset = 0x11EC8, kVram = 0x06004000;
constexpr u32 kCounterOffset = 0x19920;
constexpr u32 kOnceRefused = 0x0411, kOnceTaken = 0x0412;

ov29real::Logged Line(u32 key, u32 id) { return {key, "T" + std::to_string(id)}; }

class GridSetupTest : public TileGridFixture,
                      public fentest::ClibFormat<GridSetupTest>,
                      public ov29services::MainServices<GridSetupTest>,
                      public ov29real::WithMessageLog<GridSetupTest>,
                      public ov29generator::WithGenerator<GridSetupTest> {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        UseMessageLog();
        UseGenerator();
        UseGameHeap();
        for (u32 a :
             {Ov10PackRes4Open_routine.address, Ov10PackRes3Load_routine.address, Ov10PackRes2Load_routine.address,
              Ov10PackRes1Load_routine.address, Ov10PackRes0Open_routine.address, Ov10SetupCallA_routine.address,
              Ov10SetupCallB_routine.address})
            Spy(a);
        // LoadGridStyleResources' words and records.
        Plant32(0x0233659C, kTargetB);
        Plant32(0x023365A0, kRecordA);
        Plant32(0x023365A4, kRecordB);
        Plant32(0x023365A8, kLoadEOffset);
        Plant32(0x023365AC, kTargetC);
        Plant32(0x023365B0, kOrderTable);
        Plant32(0x023365B4, kClassTable);
        Fill(kRecordA, 0x20, 0);
        Plant32(kRecordA + 0x14, 0xA5A50014);
        Plant32(kRecordA + 8, kSources);
        for (u32 i = 0; i < 32; i++) Plant32(kSources + 4 * i, kSource);
        Fill(kSource, 8, 0);
        Fill(kRecordB, 8, 0);
        Fill(kOrderTable, 8, 0xEE);
        Fill(kClassTable - 4, 0x100, 0);
        // The display layer of DisplayLayerVramAddr(0, 1, 0): row 1, column 0.
        Plant32(0x02051EB4, 0x021F3E00);
        Plant32(0x021F3E00, 0x021F3E20);
        Plant32(0x021F3E20 + 24 + 16, kVram);
        // StoreCueRecord's record, LayerTableWalk's table over 32 entries.
        Plant32(0x022E9F98, kCueRecord);
        Fill(kCueRecord, 16, 0x77);
        Plant32(0x022DE118, kWalkVar);
        Plant32(kWalkVar, kWalkTable);
        Fill(kWalkTable, 24, 0);
        Plant32(kWalkTable + 8, kWalkEntries);
        Fill(kWalkEntries, 33 * 24, 0xFF);
        // The style word and FlagOrTableIs2's flag and class table.
        Plant32(0x02336650, kStyleWord);
        Plant32(0x0233664C, 0x80510051);
        Plant32(0x02336654, 0x80520052);
        Plant32(0x02336658, 0x80530053);
        Plant32(0x022E03A8, kClassFlag);
        Plant32(0x022E03AC, kStyleClassTable);
        Put8(kClassFlag, 0);
        Fill(kStyleClassTable, 0x40, 0);
        Ov29Through(FlagOrTableIs2_routine.address, &FlagOrTableIs2);
        // The counters and the tally block's recorded high (capped at 9999).
        Plant32(0x02338478, kCounterOffset);
        Plant32(0x023384BC, kCounterOffset);
        Plant32(0x0204FDF8, kTallyWord);
        Plant32(0x0204FDE4, kTallyWord);
        Plant32(0x0204FDE0, 9999);
        Plant32(kTallyWord, kTallyBlock);
        Fill(kTallyBlock, 0x40, 0);
        // The party's stat bits and the pending scatter's bounds.
        Plant32(0x0230F8A8, kModeStatePointerWord);
        Plant32(0x023385C0, kCountPair);
        Put16(kCountPair, 3);
        Put16(kCountPair + 2, 0xFFF7);
        Ov29Through(ScatterFixedIdObjects_routine.address, &ScatterFixedIdObjects, [this](u32* r) {
            bounds.push_back({Peek16(r[0]), Peek16(r[0] + 2)});
        });
        // The once-per-grid action's messages, the existence test's copy and the third list's walk.
        Plant32(0x02338428, kOnceRefused);
        Plant32(0x0233842C, kOnceTaken);
        Ov29Through(EntityExists_at_02337CA8_routine.address, &EntityExists);
        Plant32(0x02306DC8, kModeStatePointerWord);
        Ov29Through(ClearStatusF7OnList_routine.address, &ClearStatusF7OnList);
        ForgetCalls();
    }
    std::vector<u8> Order() { return Bytes(kOrderTable, 6); }
    // The style load with its whole effect: record B's word, the order table
    // (its six bytes), and the real cue record's and layer walk's own bytes.
    void LoadStyle(const std::vector<u8>& order) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(LoadGridStyleResources_routine, {});
        watch.ExpectChanges(
            std::vector<fentest::ChangedBytes>{fentest::At32(kRecordB + 4, 0xA5A50014), {kOrderTable, order}} +
            watch.AsLeftWithin({{kCueRecord, kCueRecord + 16},
                                {kWalkTable, kWalkTable + 32},
                                {kWalkEntries, kWalkEntries + 33 * 24}}));
        // The order table's entries are bytes: a halfword stored at the odd
        // sixth lands on the fifth as well, both 0 in the pair-26 case.
        watch.ExpectFieldWidths([](u32 a) { return a >= kOrderTable && a < kOrderTable + 6 ? 1u : 0u; });
    }
    // A loader call's arguments.
    std::vector<u32> Args(u32 address) {
        const auto calls = CallsTo(address);
        EXPECT_EQ(calls.size(), 1u) << std::hex << address;
        return calls.empty() ? std::vector<u32>{} : std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2};
    }
    std::vector<std::pair<u32, u32>> bounds;
    static std::vector<std::pair<u32, u32>> LogState() {
        std::vector<std::pair<u32, u32>> ranges = ov29msg::LogOwnRanges(kLogHolder, kLogSecond, kModeStateBlock);
        for (const auto& range : ov29services::TextScratchRanges()) ranges.push_back(range);
        return ranges;
    }
};

TEST_F(GridSetupTest, StyleResourcesThroughTheLoaders) {
    SetMs16(kMsLayoutId, 0xFFF0); // index -16, sign-extended to the loaders
    Put8(kClassTable - 16, 1);
    LoadStyle({0, 1, 2, 3, 1, 0});
    const u32 k = 0xFFFFFFF0;
    EXPECT_EQ(Args(Ov10PackRes4Open_routine.address), (std::vector<u32>{kTargetB, k, 0}));
    EXPECT_EQ(Args(Ov10PackRes3Load_routine.address), (std::vector<u32>{kVram, k, 0}));
    EXPECT_EQ(Args(Ov10PackRes2Load_routine.address), (std::vector<u32>{Ms(0x102A8), k, 0}));
    EXPECT_EQ(Args(Ov10PackRes1Load_routine.address), (std::vector<u32>{Ms(kLoadEOffset), k, 0}));
    EXPECT_EQ(Args(Ov10PackRes0Open_routine.address), (std::vector<u32>{kTargetC, k, 0}));
    EXPECT_EQ(CallOrder(), (std::vector<u32>{Ov10PackRes4Open_routine.address, Ov10PackRes3Load_routine.address,
                                             Ov10PackRes2Load_routine.address, Ov10PackRes1Load_routine.address,
                                             Ov10PackRes0Open_routine.address}));
    EXPECT_EQ(Peek32(kRecordB + 4), 0xA5A50014u) << "record A's word +0x14";
    EXPECT_EQ(Peek8(kCueRecord), 0u);
    EXPECT_EQ(Peek32(kCueRecord + 8), 0u);
    EXPECT_EQ(Peek32(kCueRecord + 12), 0u);
    EXPECT_EQ(Peek32(kWalkTable + 24), kSources) << "the layer table walked over record A's word +8";
    EXPECT_EQ(Peek16(kWalkEntries + 31 * 24), 0u) << "all 32 entries from their empty sources";
    EXPECT_EQ(Peek16(kWalkEntries + 32 * 24), 0xFFFFu);
}

TEST_F(GridSetupTest, OrderTableByIndexAndClassByte) {
    struct Case {
        u32 index, classByte;
        std::vector<u8> order;
    } cases[] = {{5, 1, {0, 1, 2, 3, 1, 0}},      {5, 0, {0, 1, 2, 3, 0, 1}},   {5, 2, {0, 1, 2, 3, 0, 1}},
                 {26, 1, {0, 1, 2, 3, 0, 0}},     {27, 0, {0, 1, 2, 3, 0, 0}},  {28, 1, {0, 1, 2, 3, 1, 0}},
                 {0xFFFF, 1, {0, 1, 2, 3, 1, 0}}, {170, 1, {0, 1, 2, 3, 1, 0}}, {0x105, 1, {0, 1, 2, 3, 1, 0}}};
    for (const Case& c : cases) {
        SetMs16(kMsLayoutId, c.index);
        Fill(kClassTable - 4, 0x100, 0);
        Put8(kClassTable + fen::Sext16(c.index), c.classByte);
        Fill(kOrderTable, 8, 0xEE);
        SCOPED_TRACE(testing::Message() << c.index << " class " << c.classByte);
        LoadStyle(c.order);
    }
}

TEST_F(GridSetupTest, OverlayTenCallsAndTheirRecord) {
    Plant32(0x023365DC, 0x00011111); // whole words, past a halfword
    Plant32(0x023365E0, 0x80022222);
    Plant32(0x023365E4, kRecordB);
    Plant32(kRecordB + 4, 0x12345678);
    fentest::MemoryWatch watch = WatchMemory();
    Call(GridSetupOv10Calls_routine, {});
    watch.ExpectChanges({fentest::At32(kRecordB + 4, 0)});
    ExpectCallList({{Ov10SetupCallA_routine.address, {0x00011111}}, {Ov10SetupCallB_routine.address, {0x80022222}}});
}

TEST_F(GridSetupTest, StyleWordByIndex) {
    struct Case {
        u32 index, classByte, flag, word, classTests;
    } cases[] = {{26, 2, 0, 0x80510051, 0},
                 {27, 0, 0, 0x80510051, 0},
                 {9, 2, 0, 0x80520052, 1},
                 {9, 1, 0, 0x80530053, 1},
                 {9, 0, 1, 0x80520052, 1},
                 {28, 0, 0, 0x80530053, 1},
                 // The index is a halfword: 0x11A is not 26.
                 {0x11A, 1, 0, 0x80530053, 1}};
    for (const Case& c : cases) {
        SetMs16(kMsLayoutId, c.index);
        Put8(kStyleClassTable + c.index, c.classByte);
        Put8(kClassFlag, c.flag);
        ForgetCalls();
        Plant32(kStyleWord, 0xA5A5A5A5);
        SCOPED_TRACE(c.index);
        CallChanging(SelectGridStyleWord_routine, {}, {fentest::At32(kStyleWord, c.word)});
        ExpectCallsTo(FlagOrTableIs2_routine,
                      c.classTests ? std::vector<fentest::ArgList>{{c.index}} : std::vector<fentest::ArgList>{});
    }
}

TEST_F(GridSetupTest, GridKindOverrideOnTheFloorGoal) {
    struct Case {
        u32 active, type, subtype;
        bool overridden;
    } cases[] = {{1, 3, 2, true}, {0, 3, 2, false}, {1, 3, 1, false}, {1, 4, 2, false}};
    for (const Case& c : cases) {
        SetMs16(kMsLayoutId, 7);
        SetMs8(kMsGridKind, 0);
        SetMs8(kMsFloorTask + kFgActive, c.active);
        SetMs8(kMsFloorTask + kFgType, c.type);
        SetMs8(kMsFloorTask + kFgSubtype, c.subtype);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ApplyGridKindOverride_routine, {});
        SCOPED_TRACE(testing::Message() << c.active << " " << c.type << "/" << c.subtype);
        if (c.overridden)
            watch.ExpectStores({{Ms(kMsLayoutId), 2, 60}, {Ms(kMsGridKind), 1, 111}});
        else
            watch.ExpectStores({});
    }
}

TEST_F(GridSetupTest, PartyFlagsFromTheStatBits) {
    PutActor(1);
    const u32 bits = ActorData(1) + kDataStatsBits;
    struct Case {
        u32 bit;
        u32 flag24, flag25;
    } cases[] = {{94, 1, 0}, {95, 0, 1}, {93, 0, 0}};
    for (const Case& c : cases) {
        Fill(bits, 16, 0);
        Put8(bits + c.bit / 8, 1u << (c.bit % 8));
        SetMs8(kMsByte12B24, 0x55);
        SetMs8(kMsByte12B25, 0x55);
        SCOPED_TRACE(c.bit);
        CallChanging(SetFlag12B24FromCheck_routine, {}, {fentest::At8(Ms(kMsByte12B24), c.flag24)});
        CallChanging(SetFlag12B25FromCheck_routine, {}, {fentest::At8(Ms(kMsByte12B25), c.flag25)});
    }
}

TEST_F(GridSetupTest, PendingScatterConsumed) {
    struct Case {
        u32 pending, kind;
        bool scattered;
    } cases[] = {{1, 0, true}, {1, 165, true}, {1, 1, false}, {1, 164, false}, {0, 0, false}};
    for (const Case& c : cases) {
        bounds.clear();
        SetMs8(kMsByte40C8, c.pending);
        SetMs8(kMsGridKind, c.kind);
        {
            // The flag consumed (nothing stored when none is pending); a
            // scatter's heap and draws are its own.
            fentest::MemoryWatch watch = WatchMemory();
            Call(ConsumeModeByte40C8_routine, {});
            ov29services::ExpectChangesWithHeap(
                watch, (c.pending ? std::vector<fentest::ChangedBytes>{fentest::At8(Ms(kMsByte40C8), 0)}
                                  : std::vector<fentest::ChangedBytes>{}) +
                           watch.AsLeftWithin({{ov29generator::kState, ov29generator::kStreams + 0x40}}));
        }
        EXPECT_EQ(Ms8(kMsByte40C8), 0u) << c.kind;
        const std::vector<std::pair<u32, u32>> want =
            c.scattered ? std::vector<std::pair<u32, u32>>{{3, 0xFFF7}} : std::vector<std::pair<u32, u32>>{};
        EXPECT_EQ(bounds, want) << c.pending << " kind " << c.kind;
        // The bounds handed over as the pair copied to the routine's SP.
        const auto scatters = CallsTo(ScatterFixedIdObjects_routine.address);
        ASSERT_EQ(scatters.size(), want.size());
        if (!scatters.empty()) {
            ExpectCallsTo(ScatterFixedIdObjects_routine.address, {{scatters[0].sp}});
        }
        ForgetCalls();
        EXPECT_TRUE(LiveBlocks().empty()) << "the scatter's tile list freed";
    }
}

TEST_F(GridSetupTest, CounterWithItsRecordedHigh) {
    struct Case {
        u32 counter, high, after, recorded;
    } cases[] = {{5, 5, 6, 6}, {3, 5, 4, 5}, {0x7FFF, 5, 0x8000, 5}, {9999, 9000, 10000, 9999}, {0xFFFF, 0, 0, 0}};
    for (const Case& c : cases) {
        Put16(Ms(kCounterOffset), c.counter);
        Plant32(kTallyBlock + 40, c.high);
        Plant32(kTallyBlock, Peek32(kTallyBlock) & ~0x200u); // bit 9 clear, so that its set shows
        const u32 flags = Peek32(kTallyBlock);
        fentest::MemoryWatch watch = WatchMemory();
        Call(CountModeCounterUp_routine, {});
        SCOPED_TRACE(c.counter);
        // The halfword raised, and the high's word (with its changed bit 9 in
        // the record's flag word, stored whole) only when it is passed.
        std::vector<fentest::ChangedBytes> changes = {fentest::At16(Ms(kCounterOffset), c.after)};
        if (c.recorded != c.high) {
            changes.push_back(fentest::At32(kTallyBlock + 40, c.recorded));
            changes.push_back(fentest::At32(kTallyBlock, flags | 0x200));
        }
        watch.ExpectChanges(changes);
    }
    fentest::MemoryWatch watch = WatchMemory();
    Call(ClearModeCounter_routine, {});
    watch.ExpectStores({{Ms(kCounterOffset), 2, 0}});
}

TEST_F(GridSetupTest, OncePerGridAction) {
    constexpr u32 kExists = EntityExists_at_02337CA8_routine.address, kLog = LogMessageIfSeen_routine.address,
                  kClearF7 = ClearStatusF7OnList_routine.address;
    Ov29Through(kLog, &LogMessageIfSeen);
    const u32 e = PutActor(4);
    shown = {e};
    SetMs8(kMsByte12AFC, 0); // not taken on this grid yet
    // The flag's neighbours set: the flag is read as its byte alone.
    SetMs8(kMsByte12AFC + 1, 0x81);
    SetMs8(kMsByte12AFC - 1, 0x7E);
    // No entity, or a freed one: 0 once the existence test says so, nothing else asked.
    for (u32 who : {0u, e}) {
        if (who == e) Free(e);
        ForgetCalls();
        EXPECT_EQ(CallChanging(OnceFlag12AFCAction_routine, {who}, {}), 0u);
        ExpectCallList({{kExists, {who}}});
    }
    EXPECT_TRUE(TakeLogged().empty());
    EXPECT_EQ(Ms8(kMsByte12AFC), 0u);

    PutActor(4);
    {
        // The flag taken; the rest the real log's line (its holder, block,
        // texts and the mode's bytes it keeps).
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(OnceFlag12AFCAction_routine, {e}).r0, 1u);
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At8(Ms(kMsByte12AFC), 1)} +
                            watch.AsLeftWithin(LogState()));
    }
    EXPECT_EQ(Ms8(kMsByte12AFC), 1u);
    EXPECT_EQ(TakeLogged(), std::vector{Line(e, kOnceTaken)});
    // LogMessageIfSeen(entity, message id), ClearStatusF7OnList(entity).
    ExpectCallsTo(kExists, {{e}});
    ExpectCallsTo(kLog, {{e, kOnceTaken}});
    ExpectCallsTo(kClearF7, {{e}});

    // Any non-zero flag refuses, the sign bit alone too.
    for (u32 flag : {1u, 0x80u}) {
        SetMs8(kMsByte12AFC, flag);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(OnceFlag12AFCAction_routine, {e}).r0, 0u);
        watch.ExpectChanges(watch.AsLeftWithin(LogState()));
        EXPECT_EQ(TakeLogged(), std::vector{Line(e, kOnceRefused)});
        ExpectCallsTo(kExists, {{e}});
        ExpectCallsTo(kLog, {{e, kOnceRefused}});
        ExpectCallsTo(kClearF7, {});
    }
}

} // namespace
} // namespace grid_setup_test
