// The clears of groups +0xD8, +0xE0, +0xEC, +0xEF, +0xF1, +0xF3, +0xF5 and +0xF7
// on the real message log, name formatter and mask rebuild: the
// text of each value (left out for the reason's own value or without the
// log flag), the block bytes and follow-ups that belong to a value, the
// leader's redraw, and the value-3 link words. The animation start, the
// warp test of the entity's own tile (over the real tile lookup and
// grid-kind call, the grid kind's ROM routine answering by its contract) and
// the grid's repaint (the overview map without its glyphs) run for real; the
// object's start, the object engine over the sprite resources, and the view
// redraw (a widescreen hook's routine) are recorded.
#include <set>

#include <memory>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace entity_clears_test {
namespace {
using namespace status_clear_fixture;

constexpr u32 kPick = PickEntityAnimation_routine.address, kStart = ObjRecSetupAndStart_routine.address,
              kZero = Ov29ReturnZero_routine.address, kSelfEffect = TryEffectOnSelf_routine.address,
              kDraw = DrawGridView_routine.address, kRedraw = RedrawGridArea_routine.address,
              kWait = ModeWaitFrame_routine.address, kEvents = LeaderEventSequence_routine.address,
              kRefresh = RefreshStatusMask_routine.address, kNeighbourWarp = TryWarpSelfNeighbourTest_routine.address;
constexpr u32 kFlagBlock = 0x021A6000, kFlagBlockWord = 0x021A5F00, kLinkBlock = 0x021A7000,
              kLinkBlockWord = 0x021A5F04, kGfxTable = 0x021A6800, kGfxTableWord = 0x021A5F08, kRandCell = 0x021A5F10,
              kDefaultTile = 0x021A5F40;
// The animation the real pick gives an entity without a BD or D2 status.
constexpr u32 kAnimation = 7;

constexpr u32 Id(u32 pool) { return 0x1000 + (pool & 0xFFF); }
// The message pool words hold their id with a high halfword the text lookup
// leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000;
constexpr u32 kTextPools[] = {0x023068A8, 0x023068AC, 0x023068B4, 0x023068B8, 0x023068BC, 0x023068C0,
                              0x02306948, 0x0230694C, 0x023069F4, 0x023069F8, 0x023069FC, 0x02306B18,
                              0x02306B1C, 0x02306B20, 0x02306B24, 0x02306BE8, 0x02306BEC, 0x02306BF0,
                              0x02306BF4, 0x02306C60, 0x02306CCC, 0x02306D50};
// The id the log is handed for text `text`: a pool's whole word, or a literal id.
u32 Sent(u32 text) {
    for (u32 p : kTextPools)
        if (Id(p) == text) return kIdHigh | text;
    return text;
}

class EntityClearsTest : public StatusClearFixture {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 Healthy(u32 slot) {
        const u32 e = StatusClearFixture::Healthy(slot);
        PlantNoStatuses(e);
        PlantNoConditions(e);
        return e;
    }
    void SetUp() override {
        StatusClearFixture::SetUp();
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
        shownOfRecordsOnly = true;
        for (u32 pool : kTextPools) Plant32(pool, kIdHigh | Id(pool));
        // The global blocks behind their pointer words.
        Plant32(0x023068B0, kFlagBlockWord);
        Plant32(kFlagBlockWord, kFlagBlock);
        Fill(kFlagBlock + kMsRebuildRequest, 1, 0);
        Put8(kFlagBlock + kMsByte3E38, 1);
        Plant32(0x02306724, kLinkBlockWord);
        Plant32(kLinkBlockWord, kLinkBlock);
        // The family bases of the form-kind resolution far from the ids used
        // here, and the resource table ModeTable16B reads.
        Plant32(0x022F94E0, 1000);
        Plant32(0x022F94E8, 1100);
        Plant32(0x022F73A0, kGfxTableWord);
        Plant32(kGfxTableWord, kGfxTable);
        Plant32(0x022F73A4, 4);
        Ov29Through(kPick, &PickEntityAnimation);
        // ObjRecSetupAndStart(object, animation, facing, s16 first unit;
        // stacked palette, random mask, loop, target).
        Plant32(0x02002270, kRandCell); // the game's 16-bit generator
        Fake(kStart, [](u32* r) {
            EXPECT_LT(r[1], 0x100u) << "an animation id";
            EXPECT_LT(r[2], 8u) << "a facing";
            EXPECT_LT(fen::StackArg(1), 4u) << "a random phase";
        });
        // The warp test on the entity's own tile: open, the entity on it, the
        // grid kind's table in the way (so the terrain class decides: class 0
        // of the zeroed kinds takes open terrain).
        Ov29Through(kSelfEffect, &TryEffectOnSelf);
        Ov29Through(kNeighbourWarp, &TryWarpSelfNeighbourTest);
        Fill(kDefaultTile, kTileBytes, 0);
        PlantTileLookups(Ms(kMsTiles), kDefaultTile, kDefaultTile + 0x20, kDefaultTile + 0x40);
        Put16(OwnTile() + kTrFlags, kTerrainOpen);
        UseGridKindTableTarget(1);
        for (u32 pool : {0x02052704u, 0x02052720u, 0x0205273Cu, 0x02052758u, 0x020527C0u, 0x020527DCu, 0x02052854u,
                         0x02052870u, 0x0205288Cu, 0x020528B0u, 0x020528DCu, 0x020528F8u, 0x02052914u, 0x02052930u,
                         0x0205294Cu, 0x02052978u, 0x020529A4u, 0x020529C0u, 0x020529E0u, 0x02052A00u})
            Plant32(pool, kKindPointer);
        Ov29Double(kDraw);
        UseOverviewWithoutGlyphs();
        Ov29Through(kRedraw, &RedrawGridArea);
        Ov29Through(kZero, &Ov29ReturnZero);
        Ov29Through(kWait, &ModeWaitFrame);
        Ov29Through(kEvents, &LeaderEventSequence);
        Ov29Through(kRefresh, &RefreshStatusMask);
        user = Healthy(2);
        e = Healthy(7);
        d = Data(e);
        // At (0, 0), facing direction 0.
        Put16(e + kEntTileX, 0);
        Put16(e + kEntTileY, 0);
        Put8(d + kDataDirection, 0);
        Plant32(OwnTile() + kTrOccupant, e);
        Forget();
    }
    // The tile of (0, 0), where the entity stands.
    static constexpr u32 OwnTile() { return Ms(kMsTiles); }
    void Run(const fen::Routine& routine, u32 field, u32 value, std::initializer_list<u32> more = {}) {
        Put8(d + field, value);
        Forget();
        std::vector<u32> args = {user, e};
        args.insert(args.end(), more);
        CallWith(routine.address, args);
    }
    // Run under a watch: exactly `rows` and the rebuilt mask change (and are stored) in the
    // entity's records and the global blocks' fields the clears reach; the
    // log, names and repaint keep scratch of their own elsewhere.
    void RunWatched(const fen::Routine& routine, u32 field, u32 value, std::initializer_list<u32> more,
                    const std::vector<fentest::ChangedBytes>& rows, bool animates = false) {
        Put8(d + field, value);
        Forget();
        std::vector<u32> args = {user, e};
        args.insert(args.end(), more);
        fentest::MemoryWatch watch(*nds);
        CallWith(routine.address, args);
        // A restarted animation: the real start's own bytes of the object
        // and the facing, as it left them (its tests check them).
        std::vector<fentest::ChangedBytes> started;
        if (animates)
            started = watch.AsLeftWithin({{e + kEntAnimStep, e + kEntAnimStep + 1},
                                          {e + kEntObject, e + kEntObject + 124},
                                          {e + kEntFacingRequest, e + kEntData}});
        watch.ExpectChangesWithin({{e, e + kGridEntityBytes},
                                   {d, d + kDataBytes},
                                   {kFlagBlock, kFlagBlock + 0x10},
                                   {kFlagBlock + kMsByte3E38 - 8, kFlagBlock + kMsByte3E38 + 8},
                                   {kLinkBlock + kMsWord19904 - 4, kLinkBlock + kMsWord19910 + 4}},
                                  started + rows + MaskWords());
    }
    // The mask words as the rebuild left them (their value is the mask
    // tests' business).
    std::vector<fentest::ChangedBytes> MaskWords() {
        return {fentest::At32(d + kDataStatusMask, Mask(e)),
                fentest::At32(d + kDataStatusMask + 4, Peek32(d + kDataStatusMask + 4))};
    }
    // Every id logged, in order: through LogMessageIfSeen for the entity
    // (e or `on`), or through LogMessageIfSeen2 for the user and it.
    void ExpectLogCalls(const std::vector<u32>& ids, u32 on = 0) {
        std::vector<u32> sent;
        for (u32 id : ids) sent.push_back(Sent(id));
        ov29log::ExpectLogCalls(sent, user, on != 0 ? on : e);
    }
    u32 user = 0, e = 0, d = 0;
};

TEST_F(EntityClearsTest, EachValueLogsItsTextAndTheByteEnds) {
    const struct {
        const fen::Routine* routine;
        u32 field, value;
        std::vector<u32> texts;
    } cases[] = {
        {&ClearStatusE0_routine, 0xE0, 1, {Id(0x02306948)}},
        {&ClearStatusE0_routine, 0xE0, 2, {Id(0x0230694C)}},
        {&ClearStatusE0_routine, 0xE0, 3, {}},
        {&ClearStatusEC_routine, 0xEC, 1, {0xCA0}},
        {&ClearStatusEC_routine, 0xEC, 2, {Id(0x023069F4)}},
        {&ClearStatusEC_routine, 0xEC, 4, {Id(0x023069FC)}},
        {&ClearStatusEC_routine, 0xEC, 5, {}},
        {&ClearStatusF1_routine, 0xF1, 1, {Id(0x02306BE8)}},
        {&ClearStatusF1_routine, 0xF1, 3, {Id(0x02306BF0)}},
        {&ClearStatusF1_routine, 0xF1, 4, {Id(0x02306BF4)}},
        {&ClearStatusF1_routine, 0xF1, 5, {}},
        {&ClearStatusF3_routine, 0xF3, 1, {Id(0x02306C60)}},
        {&ClearStatusF3_routine, 0xF3, 2, {}},
        {&ClearStatusF5_routine, 0xF5, 1, {Id(0x02306CCC)}},
        {&ClearStatusF5_routine, 0xF5, 2, {}},
        {&ClearStatusF7_routine, 0xF7, 2, {}},
        {&ClearStatusEF_routine, 0xEF, 3, {Id(0x02306B1C)}},
        {&ClearStatusEF_routine, 0xEF, 5, {}},
    };
    for (const auto& c : cases) {
        const std::string row = Hex(c.routine->address) + " " + std::to_string(c.value);
        // The group byte between bytes of their own; its clear (and +0xE0's
        // slot) and the rebuilt mask are the only changes to the records.
        Put8(d + c.field - 1, 0x5A);
        Put8(d + c.field + 1, 0x5B);
        // A neighbour that is a group of its own (+0xEE beside +0xEF) reads
        // its value's entry past the fixture's few values: it shows its group.
        for (u32 g = 0; g < std::size(kMaskGroups); g++)
            for (u32 v : {0x5Au, 0x5Bu})
                if (kMaskGroups[g] == c.field + (v == 0x5A ? -1 : 1)) {
                    const u32 entry = Peek32(0x022E3D94 + 4 * g) + 8 * v;
                    Plant32(entry, ov29status::GroupBit(g, v).low);
                    Plant32(entry + 4, ov29status::GroupBit(g, v).high);
                }
        Put8(d + kDataE0Slot, 3);
        std::vector<fentest::ChangedBytes> want = {fentest::At8(d + c.field, 0)};
        if (c.field == 0xE0) want.push_back(fentest::At8(d + kDataE0Slot, 0xFF));
        RunWatched(*c.routine, c.field, c.value, {0}, want);
        EXPECT_EQ(Peek32(d + kDataStatusMask + 4), 0u);
        Put8(d + c.field - 1, 0);
        Put8(d + c.field + 1, 0);
        EXPECT_EQ(Logged(), c.texts) << row;
        ExpectLogCalls(c.texts);
        EXPECT_EQ(Peek8(d + c.field), 0u) << row;
        EXPECT_EQ(Mask(e) & MaskBit(c.field), 0u) << row;
        ExpectCallsTo(kRefresh, {{e}});
        ASSERT_FALSE(names.empty()) << row;
        EXPECT_EQ(names[0], (std::pair<u32, u32>{0, d})) << row;
        EXPECT_TRUE(CallsTo(kSelfEffect).empty() && CallsTo(kEvents).empty() && CallsTo(kNeighbourWarp).empty())
            << row;
    }
}

// Value 1 alone hands the entity to the neighbour-test warp, after the mask
// is rebuilt.
TEST_F(EntityClearsTest, F7OneLogsAndTriesTheNeighbourWarp) {
    Run(ClearStatusF7_routine, 0xF7, 1);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02306D50)});
    ExpectLogCalls(std::vector<u32>{Id(0x02306D50)});
    EXPECT_EQ(Peek8(d + 0xF7), 0u);
    ExpectCallsTo(kNeighbourWarp, {{e}});
    EXPECT_EQ(OrderOf({kRefresh, kNeighbourWarp}), (std::vector<u32>{kRefresh, kNeighbourWarp}));
}

TEST_F(EntityClearsTest, MessagesGoOutOnlyWhenTheEntityIsShown) {
    hidden[e] = true;
    Run(ClearStatusF3_routine, 0xF3, 1);
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(Peek8(d + 0xF3), 0u);
}

TEST_F(EntityClearsTest, AMissingEntityIsLeftAlone) {
    for (const fen::Routine* routine :
         {&ClearStatusD8_routine, &ClearStatusE0_routine, &ClearStatusEC_routine, &ClearStatusEF_routine,
          &ClearStatusF1_routine, &ClearStatusF3_routine, &ClearStatusF5_routine, &ClearStatusF7_routine}) {
        Fill(d + 0xD8, 0x20, 1);
        Free(e);
        Forget();
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(*routine, {user, e, 0, 1});
            Call(*routine, {user, 0, 0, 1});
            watch.ExpectUnchanged();
        }
        EXPECT_TRUE(Logged().empty()) << Hex(routine->address);
        EXPECT_TRUE(names.empty()) << Hex(routine->address);
        EXPECT_TRUE(CallsTo(kRefresh).empty()) << Hex(routine->address);
        for (u32 i = 0; i < 0x20; i++) EXPECT_EQ(Peek8(d + 0xD8 + i), 1u) << Hex(routine->address);
        Plant32(e + kEntKind, kKindActor);
    }
}

TEST_F(EntityClearsTest, D8TextsByReasonAndLogFlag) {
    const struct {
        u32 value, reason, log;
        std::vector<u32> texts;
    } cases[] = {
        {1, 0, 1, {Id(0x023068A8)}},
        {1, 1, 1, {}},
        {1, 2, 0, {}},
        {2, 0, 1, {Id(0x023068B4)}},
        {2, 2, 1, {}},
        {2, 1, 0, {}},
        {3, 0, 1, {Id(0x023068AC)}},
        {3, 3, 1, {}},
        {4, 4, 1, {Id(0x023068B8)}},
        {4, 0, 0, {}},
        {5, 5, 1, {Id(0x023068BC)}},
        {6, 6, 1, {Id(0x023068C0)}},
        {6, 0, 0, {}},
        {7, 0, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " reason " << c.reason << " log " << c.log);
        Put8(kFlagBlock + kMsByte3E38, 1);
        Put8(kFlagBlock + kMsRebuildRequest, 0);
        Plant32(kLinkBlock + kMsWord19904, 0x05050505);
        Plant32(kLinkBlock + kMsWord1990C, 0x06060606);
        Put8(e + kEntAnim, 0x66);
        Put8(e + kEntAnimRequest, 0x67);
        std::vector<fentest::ChangedBytes> rows = {fentest::At8(d + 0xD8, 0)};
        if (c.value == 2)
            rows = rows + std::vector<fentest::ChangedBytes>{fentest::At8(e + kEntAnim, kAnimation),
                                                             fentest::At8(e + kEntAnimRequest, kAnimation),
                                                             fentest::At8(kFlagBlock + kMsByte3E38, 0)};
        if (c.value == 3)
            rows = rows + std::vector<fentest::ChangedBytes>{fentest::At32(kLinkBlock + kMsWord19904, 0),
                                                             fentest::At32(kLinkBlock + kMsWord1990C, 0)};
        if (c.value == 4) rows.push_back(fentest::At8(kFlagBlock + kMsRebuildRequest, 1));
        RunWatched(ClearStatusD8_routine, 0xD8, c.value, {c.reason, c.log}, rows, c.value == 2);
        EXPECT_EQ(Logged(), c.texts);
        ExpectLogCalls(c.texts);
        EXPECT_EQ(Mask(e) & MaskBit(0xD8), 0u);
    }
}

TEST_F(EntityClearsTest, D8ValueWorkRunsWhateverTheLogFlag) {
    for (u32 log : {0u, 1u}) {
        // Value 2: the animation restarts without the status, the block's
        // byte +0x3E38 drops (its neighbours hold values of their own).
        PlantBytes(kFlagBlock + kMsByte3E38 - 1, {0x71, 1, 0x72});
        std::vector<u32> d8AtPick;
        Ov29Through(kPick, &PickEntityAnimation, [&](u32* r) {
            EXPECT_EQ(r[0], e);
            d8AtPick.push_back(Peek8(d + 0xD8));
        });
        Put8(e + kEntAnim, 0x66);
        Put8(e + kEntAnimRequest, 0x67);
        RunWatched(ClearStatusD8_routine, 0xD8, 2, {0, log},
                   std::vector<fentest::ChangedBytes>{
                       fentest::At8(d + 0xD8, 0), fentest::At8(e + kEntAnim, kAnimation),
                       fentest::At8(e + kEntAnimRequest, kAnimation), fentest::At8(kFlagBlock + kMsByte3E38, 0)},
                   true);
        EXPECT_EQ(d8AtPick, std::vector<u32>{0});
        ExpectCallsTo(kPick, {{e}});
        ExpectCallsTo(kStart, {{e + kEntObject, kAnimation}}); // (its display object, the animation picked)
        EXPECT_EQ(Peek8(e + kEntAnim), kAnimation);
        EXPECT_EQ(Peek8(e + kEntAnimRequest), kAnimation);
        EXPECT_EQ(Bytes(kFlagBlock + kMsByte3E38 - 1, 3), (std::vector<u8>{0x71, 0, 0x72}));
        EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, d}, {0, d}}))
            << "the entity's name in slot 0, again for the closing text";

        // Value 3: the link words of the value-3 holder go.
        Plant32(kLinkBlock + kMsWord19904, 5);
        Plant32(kLinkBlock + kMsWord1990C, 6);
        Run(ClearStatusD8_routine, 0xD8, 3, {0, log});
        EXPECT_EQ(Peek32(kLinkBlock + kMsWord19904), 0u);
        EXPECT_EQ(Peek32(kLinkBlock + kMsWord1990C), 0u);

        // Value 4: the entity's hand-over and the rebuild request.
        PlantBytes(kFlagBlock + kMsRebuildRequest - 1, {0x73, 0, 0x74});
        Run(ClearStatusD8_routine, 0xD8, 4, {0, log});
        EXPECT_EQ(Bytes(kFlagBlock + kMsRebuildRequest - 1, 3), (std::vector<u8>{0x73, 1, 0x74}));
        ExpectCallsTo(kZero, {{e, 0}});
        EXPECT_EQ(Peek8(kFlagBlock + kMsRebuildRequest), 1u);
    }
}

TEST_F(EntityClearsTest, D8ThreeCleanupOnlyForValueThree) {
    // The existence test recorded: an entity a byte off reads the same kind word.
    Ov29Through(EntityExists_at_02305C04_routine.address, &EntityExists);
    for (u32 value : {3u, 2u}) {
        Plant32(kLinkBlock + kMsWord19904, 5);
        Plant32(kLinkBlock + kMsWord19908, 7);
        Plant32(kLinkBlock + kMsWord1990C, 6);
        Put8(d + 0xD8, value);
        Forget();
        CallChanging(StatusD8ThreeCleanup_routine, {user, e},
                     value == 3 ? std::vector<fentest::ChangedBytes>{fentest::At32(kLinkBlock + kMsWord19904, 0),
                                                                     fentest::At32(kLinkBlock + kMsWord1990C, 0)}
                                : std::vector<fentest::ChangedBytes>{});
        ExpectCallsTo(EntityExists_at_02305C04_routine.address, {{e}});
    }
}

TEST_F(EntityClearsTest, E0AlwaysForgetsItsSlot) {
    for (u32 value : {0u, 1u, 4u}) {
        Put8(d + 0xE8, 3);
        Run(ClearStatusE0_routine, 0xE0, value);
        EXPECT_EQ(Peek8(d + 0xE8), 0xFFu) << value;
    }
}

TEST_F(EntityClearsTest, EFValuesAndTheirFollowUps) {
    // Value 1: the leader event sequence after the byte is cleared.
    std::vector<u32> efAtEvents;
    Ov29Through(kEvents, &LeaderEventSequence, [&](u32* r) {
        EXPECT_EQ(r[0], 1u);
        efAtEvents.push_back(Peek8(d + 0xEF));
    });
    Run(ClearStatusEF_routine, 0xEF, 1, {0});
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02306B18)});
    ExpectLogCalls(std::vector<u32>{Id(0x02306B18)});
    EXPECT_EQ(efAtEvents, std::vector<u32>{0});

    // Value 2: the display id and resource from the entity's id, a fresh animation.
    Put16(d + kDataId, 9);
    Put16(kGfxTable + 4 + 2 * 9, 0xFFF3);
    Run(ClearStatusEF_routine, 0xEF, 2, {0});
    EXPECT_EQ(Peek16(d + 0x04), 9u);
    EXPECT_EQ(Peek16(e + kEntGfxResource), 0xFFF3u);
    ExpectCallsTo(kStart, {{e + kEntObject, kAnimation}}); // (its display object, the animation picked)
    EXPECT_EQ(Peek8(e + kEntAnim), kAnimation);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02306B20)});
    ExpectLogCalls(std::vector<u32>{Id(0x02306B20)});
    // An id past a byte over an old display id of its own: the whole halfword.
    Put16(d + kDataId, 0x109);
    Put16(d + 0x04, 0x5A5A);
    Put16(kGfxTable + 4 + 2 * 0x109, 0x0123);
    Run(ClearStatusEF_routine, 0xEF, 2, {0});
    EXPECT_EQ(Peek16(d + 0x04), 0x109u);
    EXPECT_EQ(Peek16(e + kEntGfxResource), 0x0123u);

    // Value 4: text and effect unless quiet.
    for (u32 quiet : {0u, 1u}) {
        Run(ClearStatusEF_routine, 0xEF, 4, {quiet});
        EXPECT_EQ(Logged(), quiet ? std::vector<u32>{} : std::vector<u32>{Id(0x02306B24)});
        ExpectLogCalls(quiet ? std::vector<u32>{} : std::vector<u32>{Id(0x02306B24)});
        EXPECT_EQ(Peek8(d + 0xEF), 0u);
        ASSERT_EQ(CallsTo(kSelfEffect).size(), quiet ? 0u : 1u);
        if (!quiet) {
            ExpectCallsTo(kSelfEffect, {{e}});
            EXPECT_EQ(OrderOf({kRefresh, kSelfEffect}), (std::vector<u32>{kRefresh, kSelfEffect}));
            EXPECT_EQ(Peek32(OwnTile() + kTrOccupant), e) << "an open own tile: no warp";
        }
    }
}

TEST_F(EntityClearsTest, F1RedrawsForTheLeaderEvenWithoutAText) {
    for (u32 leader : {0u, 1u}) {
        Put8(d + kDataLeader, leader);
        Run(ClearStatusF1_routine, 0xF1, 7);
        EXPECT_TRUE(Logged().empty());
        if (leader) {
            EXPECT_EQ(OrderOf({kRefresh, kWait, kDraw, kRedraw}),
                      (std::vector<u32>{kRefresh, kWait, kDraw, kRedraw}));
            ExpectCallsTo(kWait, {{0x31}});
            ExpectCallsTo(kDraw, {{}});
            ExpectCallsTo(kRedraw, {{}});
        } else {
            EXPECT_EQ(OrderOf({kRefresh, kWait, kDraw, kRedraw}), (std::vector<u32>{kRefresh}));
        }
    }
}

} // namespace
} // namespace entity_clears_test
