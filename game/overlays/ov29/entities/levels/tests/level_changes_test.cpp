// Levels raised to a total (several at once, the messages of each path, the
// gains within their limits and bounds), lowered to a total, and changed by n
// steps with the gains handed to the report, the leader's old level flags and
// the unchanged-level message; and the leader's new level flags reported.
// The level records, the clamped additions A,
// the level flags, the status-250 test, the message log, the names, the
// sound path, the byte addition B and the data block's follow-ups (the +0xD2
// clear, the veneer whose ROM routine is a test routine) are the real
// routines; the list step, the two reports and the message box are doubled
// to their contracts (the flag report runs for real in its own test, over
// the real area test of the definition table).
#include <algorithm>
#include <array>

#include "game/overlays/ov29/tests/level_fixture.h"
#include "game/overlays/ov29/tests/status_services.h"

namespace level_changes_test {
namespace {
using namespace level_fixture;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::MemoryWatch;
using fentest::ZerosAt;

constexpr u32 kStatus250 = EntityHasStatus250_routine.address, kBox = MessageBoxRunForEntity_routine.address,
              kSlots = ApplyLevelSlotChanges_routine.address, kRaiseTo = RaiseLevelsToTotal_routine.address,
              kLowerTo = LowerLevelsToTotal_routine.address, kReport = ReportLevelGains_routine.address,
              kFlagReport = ReportLevelFlagGains_routine.address;
constexpr u32 kFirstMessage = 0x02302000; // where FixedArgVeneer1's word leads
constexpr u32 kWithData = 0x023D5000;     // where CallWithDataBlock's word leads
constexpr u32 kMaskTables = 0x0220C000;
constexpr u32 kBufA = 0x0220B000, kBufB = 0x0220B010, kFlagThresholds = 0x0220B100;
constexpr u32 kKind = 0x107; // a kind id that needs its whole halfword
constexpr u32 kLowerSame = 0x0D01, kLowerDone = 0x0D02, kRaiseSame = 0x0D03, kLowerBySame = 0x0D04;
constexpr u32 kLevelText = 3872, kLevelDownSound = 516; // the level-up line and the level-down sound

class LevelChangesTest : public LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        user = PutActor(0);
        e = PutActor(1);
        d = Data(e);
        Put16(d + kDataId, kKind);
        Put8(e + kEntActive, 1);
        Put8(d + kDataLevel + 1, 0x6B); // the level is a byte: what follows it is not the level's
        SetMs32(kMsFollowed, e);
        // Records of levels 1..10: threshold 100 (n - 1), points gain n, byte gains n, 1, 2, 3.
        std::vector<LevelRecord> records;
        for (u32 n = 1; n <= 10; n++) records.push_back({100 * (n - 1), n, {static_cast<u8>(n), 1, 2, 3}});
        LevelRecords(kKind, records);
        Plant32(0x022EAC88, kFirstMessage);
        Fake(kFirstMessage, [](u32* r) { EXPECT_EQ(r[0], 1u); });
        for (u32 pool : {0x02303274u, 0x023034C8u, 0x02302BFCu}) Plant32(pool, 999);
        for (auto [a, a1, b, b1] : {std::array<u32, 4>{0x02303278, 0x0230327C, 0x02303270, 0x02303280},
                                    std::array<u32, 4>{0x023034CC, 0x023034D0, 0x023034C4, 0x023034D4}}) {
            Plant32(a, kBufA);
            Plant32(a1, kBufA + 1);
            Plant32(b, kBufB);
            Plant32(b1, kBufB + 1);
        }
        Plant32(0x023034D8, kLowerSame);
        Plant32(0x023034DC, kLowerDone);
        Plant32(0x02302C00, kRaiseSame);
        Plant32(0x02303038, kLowerBySame);
        Plant32(0x02058CD4, kFlagThresholds);
        for (u32 i = 0; i < 12; i++) Put16(kFlagThresholds + 2 * i, 2 * i + 2); // 2, 4, .., 24
        // The data block's routine behind CallWithDataBlock's word.
        Plant32(0x023021FC, kWithData);
        Fake(kWithData, [this](u32* r) { EXPECT_EQ(r[0], d) << "the entity's data block"; });
        // The status mask rebuilt after the +0xD2 clear: no status shows.
        ov29status::PlantMaskTables([this](u32 a, u32 v) { Plant32(a, v); }, kMaskTables, 0, 0x400 / 8, 999,
                                    ov29status::NoBits);
        Fake(kBox, [](u32* r) {
            EXPECT_EQ(r[0], 0u);
            EXPECT_EQ(r[1], 0u);
            EXPECT_EQ(r[3], 1u);
        });
        // The list step: r1 the entity, r2 the log flag, r3 the ask flag.
        Fake(kSlots, [this](u32* r) { EXPECT_EQ(r[1], e); });
        // The gain report: r0 the entity, r1 the text parameter block with
        // the five changes at +0x24..+0x34.
        Fake(kReport, [this](u32* r) {
            EXPECT_EQ(r[0], e);
            EXPECT_EQ(r[1] & 3, 0u) << "the record of words, aligned";
            reported.clear();
            for (u32 i = 0; i < 5; i++) reported.push_back(static_cast<s32>(RecompRead32(r[1] + 0x24 + 4 * i)));
        });
        // The flag report: r0 user, r1 entity, r2 the 12 flags from before
        // the change, r3 the log flag.
        Fake(kFlagReport, [this](u32* r) {
            EXPECT_EQ(r[0], user);
            EXPECT_EQ(r[1], e);
            oldFlags.clear();
            for (u32 i = 0; i < 12; i++) oldFlags.push_back(RecompRead8(r[2] + i));
        });
        Ov29Through(kRaiseTo, &RaiseLevelsToTotal);
        Ov29Through(kLowerTo, &LowerLevelsToTotal);
    }
    void Level(u32 level, u32 total) {
        Put8(d + kDataLevel, level);
        Plant32(d + kDataTotal, total);
    }
    void Stats(u32 points, u32 max, u32 bonus, std::array<u32, 4> bytes) {
        Put16(d + kDataPoints, points);
        Put16(d + kDataBonusMax, max);
        Put16(d + kDataBaseMax, bonus);
        for (u32 i = 0; i < 4; i++) Put8(d + kDataStatsA + i, bytes[i]);
        // A +0xD2 value the clear ends (not 1 or 12), so that its stores show.
        Put8(d + kDataStatusD2, 3);
        Put8(d + kDataNoD2Clear, 0x5A);
        Put8(d + kDataLiftMode, 0x5B);
    }
    std::array<u32, 4> Bytes4() {
        return {Peek8(d + kDataStatsA), Peek8(d + kDataStatsA + 1), Peek8(d + kDataStatsB),
                Peek8(d + kDataStatsB + 1)};
    }
    void Reset() {
        ForgetCalls();
        lines.clear();
        sounds.clear();
        printed.clear();
    }
    u32 RaiseTo(u32 log, u32 ask = 0) {
        Reset();
        return Call(RaiseLevelsToTotal_routine, {user, e, log, ask}).r0;
    }
    // Within the data block and the staging bytes: the level, the total, the
    // points and their limit, the four bytes (and their staged copies); the
    // status mask that the +0xD2 clear rebuilds its own tests see.
    void ExpectLevelEffect(MemoryWatch& watch, const std::vector<fentest::ChangedBytes>& rows) {
        watch.ExpectChangesWithin({{d, d + kDataBytes}, {kBufA, kBufA + 2}, {kBufB, kBufB + 2}},
                                  rows + watch.AsLeftWithin({{d + kDataStatusMask, d + kDataStatusMask + 8}}));
        // The total is a word; written back unchanged, only its stores' width shows (the
        // routines run through their doubles, so every store is looked at).
        for (const auto& st : watch.AllStores()) {
            if (st.address == d + kDataTotal) {
                EXPECT_EQ(st.width, 4u) << "a store to the total";
            }
            // The staged bytes and the attribute bytes they go back to, side
            // by side, each stored alone (the next is stored right after).
            const auto inPair = [&](u32 at) { return st.address >= at && st.address < at + 2; };
            if (inPair(kBufA) || inPair(kBufB) || inPair(d + kDataStatsA) || inPair(d + kDataStatsB)) {
                EXPECT_EQ(st.width, 1u) << "a store to the attribute byte 0x" << std::hex << st.address;
            }
        }
    }
    static std::vector<fentest::ChangedBytes> Changed(u32 level, u32 total, u32 points, u32 max, std::array<u32, 4> b,
                                                      u32 dd) {
        return {At8(dd + kDataLevel, level),
                At32(dd + kDataTotal, total),
                At16(dd + kDataPoints, points),
                At16(dd + kDataBonusMax, max),
                At8(dd + kDataStatsA, b[0]),
                At8(dd + kDataStatsA + 1, b[1]),
                At8(dd + kDataStatsB, b[2]),
                At8(dd + kDataStatsB + 1, b[3]),
                At8(kBufA, b[0]),
                At8(kBufA + 1, b[1]),
                At8(kBufB, b[2]),
                At8(kBufB + 1, b[3]),
                At8(dd + kDataStatusD2, 0),
                At8(dd + kDataNoD2Clear, 0),
                At8(dd + kDataLiftMode, 0)};
    }
    std::vector<u32> ArgsCC0() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(kArgCC0)) {
            EXPECT_EQ(c.r0, 0u) << "the level goes to message argument 0";
            out.push_back(c.r1);
        }
        return out;
    }

    std::vector<s32> reported;
    std::vector<u32> oldFlags;
    u32 user = 0, e = 0, d = 0;
};

TEST_F(LevelChangesTest, SeveralLevelsAtOnceWithTheirMessages) {
    shown.insert(e);
    Level(3, 450);
    Stats(10, 20, 0, {10, 10, 10, 10});
    Put8(d + kDataStatusD2, 3);
    Put8(d + kDataLeader, 1); // the party's leader: its side byte alone says the side
    // An ask word apart from the log flag, so the two cannot trade places,
    // and past a halfword: it is handed on whole.
    EXPECT_EQ(RaiseTo(1, 0x00010002), 1u);
    EXPECT_EQ(Peek8(d + kDataLevel), 5u);
    EXPECT_EQ(Peek32(d + kDataTotal), 450u);
    EXPECT_EQ(CallsTo(kFirstMessage).size(), 1u) << "once, before the first level's messages";
    EXPECT_EQ(ArgsCC0(), (std::vector<u32>{4, 5}));
    EXPECT_EQ(CallsTo(kCreatureName).size(), 2u);
    EXPECT_EQ(SlotName(0), "Ally0") << "the party member's name";
    EXPECT_EQ(lines, (std::vector<std::string>{"T3872", "T3872"}));
    ASSERT_EQ(CallsTo(kBox).size(), 2u);
    EXPECT_EQ(fentest::GuestString(CallsTo(kBox)[0].r2), "T3872");
    // Each level: list step (r0 unused) with the entity and the flags passed on, follow-ups with the entity.
    // (user, entity, log flag, ask flag) a level; the data block's routine.
    ExpectCallsTo(kSlots, {{user, e, 1, 0x00010002}, {user, e, 1, 0x00010002}});
    ExpectCallsTo(kWithData, {{d}, {d}});
    ExpectCallsTo(kFirstMessage, {{1}});
    // Each level: its number into message word 0, the actor's name into slot
    // 0 of the message block (with style 0 stacked).
    ExpectCallsTo(kArgCC0, {{0, 4}, {0, 5}});
    ExpectCallsTo(kBase, {{}, {}});
    ExpectCallsTo(kCreatureName, {{kSecond + kSsParams, 0, d, 0, 0}, {kSecond + kSsParams, 0, d, 0, 0}});
    EXPECT_EQ(Peek8(d + kDataStatusD2), 0u) << "+0xD2 cleared";
    // Gains of levels 4 and 5: points 4 + 5, bytes 4 + 5, 1 + 1, 2 + 2, 3 + 3.
    EXPECT_EQ(S16At(d + kDataBonusMax), 29);
    EXPECT_EQ(S16At(d + kDataPoints), 19);
    EXPECT_EQ(Bytes4(), (std::array<u32, 4>{19, 12, 14, 16}));

    // The other side: no view focus, the message logged without its box.
    Put8(d + kDataSide, 1);
    Level(5, 700);
    EXPECT_EQ(RaiseTo(1), 1u);
    EXPECT_EQ(Peek8(d + kDataLevel), 8u);
    EXPECT_TRUE(CallsTo(kBox).empty());
    EXPECT_EQ(LoggedPairs(), (std::vector<Logged>{{e, 0, 3872}, {e, 0, 3872}, {e, 0, 3872}}));
    EXPECT_EQ(CallsTo(kFirstMessage).size(), 1u);
    EXPECT_EQ(ArgsCC0(), (std::vector<u32>{6, 7, 8}));
    ExpectCallsTo(kLogById, {{e, kLevelText}, {e, kLevelText}, {e, kLevelText}});

    // Byte gains past a signed byte add their whole value (level 9's 0x85 and 0x81).
    std::vector<LevelRecord> records;
    for (u32 n = 1; n <= 10; n++) records.push_back({100 * (n - 1), n, {static_cast<u8>(n), 1, 2, 3}});
    records[8] = {800, 9, {0x85, 0x81, 2, 3}};
    LevelRecords(kKind, records);
    Level(8, 800);
    Stats(10, 20, 0, {10, 10, 10, 10});
    EXPECT_EQ(RaiseTo(0), 1u);
    EXPECT_EQ(Peek8(d + kDataLevel), 9u);
    EXPECT_EQ(Bytes4(), (std::array<u32, 4>{10 + 0x85, 10 + 0x81, 12, 13}));
}

TEST_F(LevelChangesTest, SilentRaiseAndNothingToGain) {
    Level(3, 450);
    EXPECT_EQ(RaiseTo(0, 3), 1u);
    EXPECT_EQ(Peek8(d + kDataLevel), 5u);
    // Each level's list step with the log flag clear and the ask flag as given.
    ExpectCallsTo(kSlots, {{user, e, 0, 3}, {user, e, 0, 3}});
    EXPECT_TRUE(CallsTo(kFirstMessage).empty());
    EXPECT_TRUE(CallsTo(kCreatureName).empty());
    EXPECT_TRUE(lines.empty());

    // Short of the next threshold, at the top, out of play, gone: nothing
    // stored in the block or the staging bytes, no callee run for a level.
    const struct {
        u32 level, total, status, kind;
    } none[] = {{5, 499, 0, kKindActor},        {100, 99999, 0, kKindActor},
                {0x80, 99999, 0, kKindActor},   // the level an unsigned byte: past the top already
                {3, 0xFFFFFF00, 0, kKindActor}, // a total below 0 reaches no threshold
                {3, 900, 250, kKindActor},      {3, 900, 0, 0}};
    for (const auto& c : none) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.status << " kind " << c.kind);
        Level(c.level, c.total);
        Stats(10, 20, 0, {10, 10, 10, 10});
        Put8(d + kDataStatus, c.status);
        Plant32(e + kEntKind, c.kind);
        Reset();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(RaiseLevelsToTotal_routine, {user, e, 1, 2}).r0, 0u);
        ExpectLevelEffect(watch, {});
        ExpectCallList({{kRaiseTo, {user, e, 1, 2}}}); // the call itself, run through its row
        EXPECT_TRUE(lines.empty());
    }
}

TEST_F(LevelChangesTest, PointsAndBytesWithinTheirBounds) {
    const struct {
        u32 points, max, bonus, cap;
        std::array<u32, 4> bytes;
        s32 wantPoints, wantMax;
        std::array<u32, 4> wantBytes;
    } cases[] = {
        // Level 4's gains: points 4, bytes 4, 1, 2, 3.
        {10, 20, 0, 999, {10, 10, 10, 10}, 14, 24, {14, 11, 12, 13}},
        {22, 20, 5, 999, {10, 10, 10, 10}, 26, 24, {14, 11, 12, 13}}, // points below the new limit 29 stay
        {30, 20, 5, 999, {10, 10, 10, 10}, 29, 24, {14, 11, 12, 13}}, // cut down to the limit
        {10, 20, 5, 27, {10, 10, 10, 10}, 14, 24, {14, 11, 12, 13}},  // the cap: limit 27
        {40, 20, 5, 27, {10, 10, 10, 10}, 27, 24, {14, 11, 12, 13}},
        {10, 997, 0, 999, {253, 255, 254, 255}, 14, 999, {255, 255, 255, 255}}, // held at 999 and 255
        {0xFFF0, 20, 5, 999, {10, 10, 10, 10}, -12, 24, {14, 11, 12, 13}},      // negative points stay below
        {10, 20, 0xFFF0, 999, {10, 10, 10, 10}, 8, 24, {14, 11, 12, 13}},       // a negative bonus: limit 8
        {600, 400, 0, 999, {10, 10, 10, 10}, 404, 404, {14, 11, 12, 13}},       // points and limit past a byte
        {300, 20, 0x100, 999, {10, 10, 10, 10}, 280, 24, {14, 11, 12, 13}},     // a bonus whose low byte is 0
    };
    for (const auto& c : cases) {
        Level(3, 300);
        Stats(c.points, c.max, c.bonus, c.bytes);
        Plant32(0x02303274, c.cap);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RaiseTo(0), 1u);
        SCOPED_TRACE(testing::Message() << c.points << " " << c.max << " cap " << c.cap);
        ExpectLevelEffect(
            watch, Changed(4, 300, static_cast<u32>(c.wantPoints), static_cast<u32>(c.wantMax), c.wantBytes, d));
    }
}

TEST_F(LevelChangesTest, TotalsPastAHalfwordAndPointGainsPastAByte) {
    // Thresholds 40000 (n - 1), points gain 0x100 + n.
    std::vector<LevelRecord> records;
    for (u32 n = 1; n <= 10; n++) records.push_back({40000 * (n - 1), 0x100 + n, {static_cast<u8>(n), 1, 2, 3}});
    LevelRecords(kKind, records);
    {
        // Level 4's threshold 120000 reached, level 5's 160000 not.
        Level(3, 130000);
        Stats(10, 20, 0, {10, 10, 10, 10});
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RaiseTo(0), 1u);
        ExpectLevelEffect(watch, Changed(4, 130000, 10 + 0x104, 20 + 0x104, {14, 11, 12, 13}, d));
    }
    // Lowered as from 6 with the total below level 5's threshold: level 6's
    // gains taken back, the total one below level 6's threshold.
    Level(6, 130000);
    Stats(300, 300, 0, {20, 20, 20, 20});
    Reset();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(LowerLevelsToTotal_routine, {user, e, 0}).r0, 1u);
    ExpectLevelEffect(watch, Changed(5, 199999, 300 - 0x106, 300 - 0x106, {14, 19, 18, 17}, d));

    // By steps: the target level's threshold, past a halfword, is the total
    // the levels are then raised or lowered to.
    const struct {
        bool raise;
        u32 from, by, level, total;
    } steps[] = {{true, 3, 2, 5, 160000}, {false, 5, 2, 3, 119999}, {false, 4, 2, 2, 79999}}; // 2: just above 1
    for (const auto& c : steps) {
        Level(c.from, 40000 * (c.from - 1) + 10);
        Stats(300, 300, 0, {20, 20, 20, 20});
        Reset();
        if (c.raise)
            Call(RaiseLevelBy_routine, {user, e, c.by, 0}, {0});
        else
            Call(LowerLevelBy_routine, {user, e, c.by});
        EXPECT_EQ(Peek8(d + kDataLevel), c.level) << c.raise;
        EXPECT_EQ(Peek32(d + kDataTotal), c.total) << c.raise;
    }

    // Points gains past 0x7FFF: the record's halfword is unsigned, so the
    // maximum's clamped addition runs up to 999 raising and down to 1
    // lowering (the points themselves take the gain unclamped, raising).
    records.clear();
    for (u32 n = 1; n <= 10; n++) records.push_back({100 * (n - 1), 0x8000 + n, {static_cast<u8>(n), 1, 2, 3}});
    LevelRecords(kKind, records);
    {
        Level(3, 300);
        Stats(10, 20, 0, {10, 10, 10, 10});
        MemoryWatch up = WatchMemory();
        EXPECT_EQ(RaiseTo(0), 1u);
        ExpectLevelEffect(up, Changed(4, 300, 10 + 0x8004, 999, {14, 11, 12, 13}, d));
    }
    // A bonus of 500 keeps the limit above the points, so each of the two
    // halfwords shows its own subtraction.
    Level(6, 350);
    Stats(300, 300, 500, {20, 20, 20, 20});
    Reset();
    MemoryWatch down = WatchMemory();
    EXPECT_EQ(Call(LowerLevelsToTotal_routine, {user, e, 0}).r0, 1u);
    ExpectLevelEffect(down, Changed(5, 499, 1, 1, {14, 19, 18, 17}, d));
}

TEST_F(LevelChangesTest, LoweringTakesTheGainsBack) {
    Ov29Through(PlaySoundIfSet_routine.address, &PlaySoundIfSet); // recorded on the way to the sound
    shown.insert(e);
    Level(6, 350);
    Stats(30, 30, 0, {20, 20, 20, 20});
    Reset();
    // The first level whose threshold the total reaches: 5 (threshold 400);
    // the total one below level 6's threshold, the points lowered by 6, then
    // cut to the limit.
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(LowerLevelsToTotal_routine, {user, e, 0}).r0, 1u);
        ExpectLevelEffect(watch, Changed(5, 499, 24, 24, {14, 19, 18, 17}, d));
    }
    EXPECT_EQ(ArgsCC0(), (std::vector<u32>{5}));
    EXPECT_EQ(sounds, (std::vector<u32>{516}));
    EXPECT_EQ(LoggedPairs(), (std::vector<Logged>{{user, e, kLowerDone}}));
    ExpectCallsTo(kArgCC0, {{0, 5}});
    ExpectCallsTo(kBase, {{}});
    ExpectCallsTo(kCreatureName, {{kSecond + kSsParams, 0, d, 0, 0}});
    ExpectCallsTo(PlaySoundIfSet_routine, {{e, kLevelDownSound}});
    ExpectCallsTo(kLog2, {{user, e, kLowerDone}});
    // The lowering's own cap word below the limit: the points cut to it.
    Plant32(0x023034C8, 20);
    Level(6, 350);
    Stats(30, 30, 0, {20, 20, 20, 20});
    Reset();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(LowerLevelsToTotal_routine, {user, e, 0}).r0, 1u);
        ExpectLevelEffect(watch, Changed(5, 499, 20, 24, {14, 19, 18, 17}, d));
    }
    Plant32(0x023034C8, 999);

    // Nothing below: the total set to one below the next threshold, no sound.
    Level(5, 420);
    Reset();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(LowerLevelsToTotal_routine, {user, e, 0}).r0, 0u);
        ExpectLevelEffect(watch, {At32(d + kDataTotal, 499)});
    }
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(LoggedPairs(), (std::vector<Logged>{{user, e, kLowerSame}}));
    ExpectCallsTo(kArgCC0, {});
    ExpectCallsTo(kCreatureName, {{kSecond + kSsParams, 0, d, 0, 0}});
    ExpectCallsTo(kLog2, {{user, e, kLowerSame}});

    // At level 100 the total is kept.
    Level(100, 123456);
    Reset();
    EXPECT_EQ(Call(LowerLevelsToTotal_routine, {user, e, 0}).r0, 0u);
    EXPECT_EQ(Peek32(d + kDataTotal), 123456u);

    // The old level is an unsigned byte: 128, with a total past every
    // threshold below it, stays as it was and is told as unchanged.
    std::vector<LevelRecord> upTo128;
    for (u32 n = 1; n <= 128; n++) upTo128.push_back({100 * (n - 1), 1, {1, 1, 1, 1}});
    LevelRecords(kKind, upTo128);
    Level(128, 20000);
    Reset();
    EXPECT_EQ(Call(LowerLevelsToTotal_routine, {user, e, 0}).r0, 0u);
    EXPECT_EQ(Peek8(d + kDataLevel), 128u);
    EXPECT_EQ(Peek32(d + kDataTotal), 20000u);
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(LoggedPairs(), (std::vector<Logged>{{user, e, kLowerSame}}));

    // Out of play: nothing changes and nothing is said.
    Put8(d + kDataStatus, 250);
    Level(6, 350);
    Reset();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(LowerLevelsToTotal_routine, {user, e, 0}).r0, 0u);
    ExpectLevelEffect(watch, {});
    EXPECT_TRUE(LoggedPairs().empty());
}

TEST_F(LevelChangesTest, LowerByStopsAtLevelOneAndAlwaysTellsNoChange) {
    Stats(30, 30, 0, {20, 20, 20, 20});
    Plant32(d + kDataPendingGain, 0x00770077); // both halves set: the clear is a whole word
    Put8(d + kDataOfferFlag, 1);
    Put8(d + kDataTurnBlocked, 0x5E); // the byte beside the offer flag is not cleared with it
    // An old total past a halfword: level 1's threshold replaces it whole.
    Level(4, 0x10000 + 300);
    Reset();
    {
        MemoryWatch watch = WatchMemory();
        Call(LowerLevelBy_routine, {user, e, 9});
        // Levels 4, 3 and 2 taken back: points 9, bytes 9, 3, 6, 9.
        std::vector<fentest::ChangedBytes> rows = Changed(1, 99, 21, 21, {11, 17, 14, 11}, d);
        rows.push_back(At32(d + kDataPendingGain, 0));
        rows.push_back(At8(d + kDataOfferFlag, 0));
        ExpectLevelEffect(watch, rows);
    }
    ExpectCallsTo(LowerLevelsToTotal_routine, {{user, e, 1}}); // the target level

    Plant32(d + kDataPendingGain, 0x00780078);
    Put8(d + kDataOfferFlag, 2);
    Reset();
    MemoryWatch watch = WatchMemory();
    Call(LowerLevelBy_routine, {user, e, 1});
    ExpectLevelEffect(watch, {At32(d + kDataPendingGain, 0), At8(d + kDataOfferFlag, 0)});
    EXPECT_TRUE(CallsTo(kLowerTo).empty());
    EXPECT_EQ(Named(), (std::vector<std::pair<u32, u32>>{{0, e}}));
    EXPECT_EQ(LoggedPairs(), (std::vector<Logged>{{user, e, kLowerBySame}}));

    // Out of play: the level and the total kept, the pending gain and the
    // offer cleared all the same.
    Put8(d + kDataStatus, 250);
    Plant32(d + kDataPendingGain, 0x00770077);
    Put8(d + kDataOfferFlag, 3);
    Level(4, 300);
    Reset();
    MemoryWatch kept = WatchMemory();
    Call(LowerLevelBy_routine, {user, e, 2});
    ExpectLevelEffect(kept, {At32(d + kDataPendingGain, 0), At8(d + kDataOfferFlag, 0)});
    EXPECT_TRUE(CallsTo(kLowerTo).empty());
    EXPECT_EQ(LoggedPairs(), (std::vector<Logged>{{user, e, kLowerBySame}}));
}

TEST_F(LevelChangesTest, RaiseByReportsTheGains) {
    // Level 3 to 5 (gains 4 and 5 in points, 9, 1 + 1, 2 + 2, 3 + 3 in the bytes)
    // from a maximum +0x12 that differs: its old limit is read signed, so a
    // maximum below 0 reports the change from a limit below 0.
    const struct {
        u32 max, wantPoints, wantMax, cap;
        s32 limitGain;
    } cases[] = {
        {20, 19, 29, 999, 9},             // limit 25 -> 34
        {0xFFF0, 0xFFFE, 0xFFF9, 999, 9}, // limit -11 -> -2, the points cut to it at each level
        // The report's own cap word between the two limits: 25 -> 30 told
        // (the raise itself cuts by its own cap).
        {20, 19, 29, 30, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max);
        // An old total past a halfword: the target's threshold replaces it whole.
        Level(3, 0x10000 + 250);
        // Bytes past 0x7F before and after: the gains are of unsigned bytes.
        Stats(10, c.max, 5, {0x8C, 0x8F, 0x8E, 0x8D});
        Plant32(d + kDataPendingGain, 0x00770077);
        Put8(d + kDataOfferFlag, 1);
        Put8(d + kDataTurnBlocked, 0x5E); // the byte beside the offer flag is not cleared with it
        Plant32(0x02302BFC, c.cap);
        Reset();
        reported.clear();
        MemoryWatch watch = WatchMemory();
        Call(RaiseLevelBy_routine, {user, e, 2, 1}, {0x1F1}); // only the low byte, unsigned, is the ask flag
        // The total the threshold of the target level; the gains of levels 4 and 5.
        std::vector<fentest::ChangedBytes> rows =
            Changed(5, 400, c.wantPoints, c.wantMax, {0x95, 0x91, 0x92, 0x93}, d);
        rows.push_back(At32(d + kDataPendingGain, 0));
        rows.push_back(At8(d + kDataOfferFlag, 0));
        ExpectLevelEffect(watch, rows);
        ASSERT_EQ(CallsTo(kRaiseTo).size(), 1u);
        const fentest::Call raise = CallsTo(kRaiseTo)[0];
        EXPECT_EQ((std::array<u32, 4>{raise.r0, raise.r1, raise.r2, raise.r3}),
                  (std::array<u32, 4>{user, e, 1, 0xF1}))
            << "user, entity, log flag, ask flag";
        // Its list step for levels 4 and 5, the flags handed on.
        ExpectCallsTo(kSlots, {{user, e, 1, 0xF1}, {user, e, 1, 0xF1}});
        ASSERT_EQ(CallsTo(kReport).size(), 1u);
        // The limit +9; +0x1A +9, +0x1C +4, +0x1B +2, +0x1D +6.
        EXPECT_EQ(reported, (std::vector<s32>{c.limitGain, 9, 4, 2, 6}));
        ASSERT_EQ(CallsTo(kFlagReport).size(), 1u);
        EXPECT_EQ(CallsTo(kFlagReport)[0].r0, user);
        EXPECT_EQ(CallsTo(kFlagReport)[0].r1, e);
        EXPECT_EQ(CallsTo(kFlagReport)[0].r3, 1u);
        EXPECT_LT(CallsTo(kFlagReport)[0].r2, kStackTop) << "the old flags lie in the routine's frame";
        EXPECT_GT(CallsTo(kFlagReport)[0].r2, kStackTop - 0x100);
        EXPECT_TRUE(LoggedPairs().empty()) << "no unchanged-level message";
    }
    Plant32(0x02302BFC, 999);
}

TEST_F(LevelChangesTest, RaiseRunsTheInterpreterWhileItsEnhancementsAreOn) {
    FEN_REQUIRE_INTERPRETER();
    RemoveRow(kRaiseTo);
    Ov29Through(kStatus250, &EntityHasStatus250);
    Plant32(RaiseLevelsToTotal_routine.address, 0xE12FFF1E); // the patched code: bx lr
    for (u32 bit : {4u, 5u}) {
        u32 flags[6] = {0, 0, 0, 0, 0, 0};
        flags[bit] = 1;
        recomp.enhancements = flags;
        Level(3, 450);
        Reset();
        CallAt(0x0230303C, {user, e, 1, 0});
        recomp.enhancements = nullptr;
        EXPECT_EQ(Peek8(d + kDataLevel), 3u) << bit;
        EXPECT_TRUE(CallsTo(kStatus250).empty());
    }
}

TEST_F(LevelChangesTest, TopLevelKeepsTheLevelAndSaysSo) {
    Level(100, 99999);
    Stats(10, 20, 0, {10, 10, 10, 10});
    for (u32 log : {1u, 0u}) {
        Plant32(d + kDataPendingGain, 0x00770077);
        Put8(d + kDataOfferFlag, 1);
        Reset();
        MemoryWatch watch = WatchMemory();
        Call(RaiseLevelBy_routine, {user, e, 3, log}, {0});
        // Only the pending gain and the offer cleared: level, total and gains kept.
        ExpectLevelEffect(watch, {At32(d + kDataPendingGain, 0), At8(d + kDataOfferFlag, 0)});
        EXPECT_TRUE(CallsTo(kRaiseTo).empty());
        EXPECT_TRUE(CallsTo(kReport).empty());
        EXPECT_EQ(LoggedPairs(), log ? (std::vector<Logged>{{user, e, kRaiseSame}}) : std::vector<Logged>{});
        // The name in slot 0 for the message, when there is one.
        ExpectCallsTo(kName, log ? std::vector<fentest::ArgList>{{0, e, 0}} : std::vector<fentest::ArgList>{});
    }
    // From 97, five steps stop at 100: the total becomes level 100's threshold.
    std::vector<LevelRecord> records;
    for (u32 n = 1; n <= 100; n++) records.push_back({100 * (n - 1), 1, {1, 1, 1, 1}});
    LevelRecords(kKind, records);
    for (u32 steps : {3u, 5u}) {
        Level(97, 9600);
        Reset();
        Call(RaiseLevelBy_routine, {user, e, steps, 0}, {0});
        EXPECT_EQ(Peek8(d + kDataLevel), 100u) << steps;
        EXPECT_EQ(Peek32(d + kDataTotal), 9900u) << steps;
        EXPECT_EQ(CallsTo(kRaiseTo).size(), 1u) << steps;
    }

    // Out of play: the level and the total kept, the pending gain cleared.
    Put8(d + kDataStatus, 250);
    Level(3, 250);
    Stats(10, 20, 0, {10, 10, 10, 10});
    Plant32(d + kDataPendingGain, 0x00770077);
    Put8(d + kDataOfferFlag, 1);
    Reset();
    MemoryWatch watch = WatchMemory();
    Call(RaiseLevelBy_routine, {user, e, 3, 1}, {0});
    ExpectLevelEffect(watch, {At32(d + kDataPendingGain, 0), At8(d + kDataOfferFlag, 0)});
    EXPECT_TRUE(CallsTo(kRaiseTo).empty());
    EXPECT_TRUE(CallsTo(kReport).empty());
    EXPECT_EQ(LoggedPairs(), (std::vector<Logged>{{user, e, kRaiseSame}}));
}

TEST_F(LevelChangesTest, RaiseByHandsOnTheLeadersOldFlagsAndNoReportOffSide) {
    // Thresholds 2, 4, 6, ..: a leader at level 3 had flag 0 only.
    Put8(d + kDataLeader, 1);
    Level(3, 250);
    Reset();
    Call(RaiseLevelBy_routine, {user, e, 3, 0}, {0});
    EXPECT_EQ(Peek8(d + kDataLevel), 6u);
    ASSERT_EQ(CallsTo(kFlagReport).size(), 1u);
    EXPECT_EQ(CallsTo(kFlagReport)[0].r0, user);
    EXPECT_EQ(CallsTo(kFlagReport)[0].r1, e);
    EXPECT_EQ(CallsTo(kFlagReport)[0].r3, 0u);
    EXPECT_EQ(oldFlags, (std::vector<u32>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(CallsTo(kReport).empty()) << "the gains are reported only with the log flag";

    // The other side gains the level without a report.
    Put8(d + kDataLeader, 0);
    Put8(d + kDataSide, 1);
    Level(3, 250);
    Reset();
    Call(RaiseLevelBy_routine, {user, e, 3, 1}, {0});
    EXPECT_EQ(Peek8(d + kDataLevel), 6u);
    EXPECT_TRUE(CallsTo(kReport).empty());
    EXPECT_EQ(CallsTo(kFlagReport).size(), 1u) << "the flag report is asked in every case";
}

class LevelFlagReportTest : public LevelChangesTest {
protected:
    static constexpr u32 kOld = 0x0220B200, kDefTable = 0x0220B300, kFlagText = 0x0D05;
    void SetUp() override {
        LevelChangesTest::SetUp();
        RemoveRow(kFlagReport);
        Plant32(0x02302CC0, kModeStatePointerWord);
        Plant32(0x02302CC4, kFlagText);
        // The definition entries' byte B and flag word: area 3 keeps quiet,
        // area 4 does not (byte B 2).
        Plant32(0x0205143C, kDefTable + 10);
        Plant32(0x020513BC, kDefTable + 4);
        Fill(kDefTable, 12 * 180, 0);
        Put8(kDefTable + 12 * 3 + 10, 1);
        Put8(kDefTable + 12 * 4 + 10, 2);
    }
};

TEST_F(LevelFlagReportTest, LogsEachFlagTheLeaderGained) {
    // Level 6 over thresholds 2, 4, 5, 8, ..: flags 0..2 now; 0 and 11 before.
    // Flag 2's odd threshold tells level 4 from level 5.
    Put16(kFlagThresholds + 2 * 2, 5);
    Put8(d + kDataLevel, 6);
    const struct {
        u32 leader, log, area;
        std::vector<u32> want;
        u32 level = 6, old11 = 1;
    } cases[] = {
        {1, 1, 200, {1, 2}}, // no entry past 179: never quiet
        {1, 1, 4, {1, 2}},
        {1, 1, 3, {}},
        {1, 0, 200, {}},
        {0, 1, 200, {}},
        {1, 1, 200, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 24, 0}, // every flag at level 24, the last one too
        {1, 1, 200, {1}, 4},                                     // flag 2 one level short
    };
    for (const auto& c : cases) {
        Fill(kOld, 12, 0);
        Put8(kOld + 0, 1);
        Put8(kOld + 11, c.old11);
        Put8(d + kDataLevel, c.level);
        Put8(d + kDataLeader, c.leader);
        SetMs8(kMsAreaId, c.area);
        SCOPED_TRACE(testing::Message() << c.leader << c.log << " area " << c.area);
        Reset();
        MemoryWatch watch = WatchMemory();
        Call(ReportLevelFlagGains_routine, {user, e, kOld, c.log});
        // The old flags are only read, the entity left as it was; the names
        // and the log are the callees' own.
        watch.ExpectChangesWithin({{kOld, kOld + 12}, {e, e + kGridEntityBytes}, {d, d + kDataBytes}}, {});
        std::vector<fentest::ArgList> words, names;
        for (u32 flag : c.want) {
            words.push_back({1, flag}); // message word 1
            names.push_back({0, e, 0});
        }
        ExpectCallsTo(kArgCAC, words);
        ExpectCallsTo(kName, names);
        EXPECT_EQ(LoggedPairs(), std::vector<Logged>(c.want.size(), Logged{user, e, kFlagText}));
    }
}

} // namespace
} // namespace level_changes_test
