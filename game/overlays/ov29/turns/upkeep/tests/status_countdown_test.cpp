// An entity's status upkeep at its turn: the regeneration period by the
// kind's byte and the adjustments its conditions bring, clamped, the
// maximum added to the accumulator and a point per period; every group's
// counter counted down with its end, in order, when it runs out; +0xBD value
// 4 acting before it ends at a slot level above 1; the +0xD5 sub-counter;
// +0x104's messages; the slot rows and the level's message; and the stay
// check between the steps. The clears, the group ends' texts, names, log,
// the condition bits and held-record test, the ambient index, the level
// veneer, the leader check, the points restore, the action routine (an empty
// third list) and the mask rebuild are real; the routine behind the
// veneer's pool word and the one behind the slot-level veneer are test
// routines.
#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"

namespace status_countdown_test {
namespace {
using namespace status_clear_fixture;

constexpr u32 kVeneerTarget = 0x02311300, kConditionTest = 0x02311310, kAdjust = 0x021A6000, kLevelTexts = 0x021A6020,
              kScratch = 0x021A6040;
constexpr u32 kCap = 999;
constexpr u32 kClearBD = ClearStatusBD_routine.address, kClearBF = ClearStatusBF_routine.address,
              kClearC4 = ClearStatusC4_routine.address, kClearD0 = ClearStatusD0_routine.address,
              kClearD5 = ClearStatusD5_routine.address, kClearD8 = ClearStatusD8_routine.address,
              kClearE0 = ClearStatusE0_routine.address, kClearEC = ClearStatusEC_routine.address,
              kClearEF = ClearStatusEF_routine.address, kClearF1 = ClearStatusF1_routine.address,
              kClearF3 = ClearStatusF3_routine.address, kClearF5 = ClearStatusF5_routine.address,
              kClearF7 = ClearStatusF7_routine.address, kAct = EntityActionRoutine_routine.address,
              kRestore = RestorePointsIfBelowMax_routine.address, kLeader = CheckLeaderStateChange_routine.address,
              kName = FormatEntityName_routine.address;
constexpr u32 kClears[] = {kClearBD, kClearBF, kClearC4, kClearD0, kClearD5, kClearD8, kClearE0,
                           kClearEC, kClearEF, kClearF1, kClearF3, kClearF5, kClearF7};
// Each group's status byte, its counter, a value whose end is plain.
struct Group {
    u32 status, counter, value;
};
constexpr Group kGroups[] = {{0xBD, 0xBE, 1}, {0xBF, 0xC0, 1}, {0xC4, 0xCC, 2}, {0xD0, 0xD1, 1}, {0xD5, 0xD6, 1},
                             {0xD8, 0xDB, 5}, {0xE0, 0xE9, 1}, {0xEC, 0xED, 2}, {0xEF, 0xF0, 3}, {0xF1, 0xF2, 2},
                             {0xF3, 0xF4, 1}, {0xF5, 0xF6, 1}, {0xF7, 0xF8, 2}};

class StatusCountdownTest : public StatusClearFixture {
protected:
    void SetUp() override {
        StatusClearFixture::SetUp();
        // Fresh actors in a plain view: no status, lift or condition but a
        // test's, no display flag set, the turns running.
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsAreaProperty012, 0); // the party's conditions show
        // The group ends' texts (pointer words apart).
        for (u32 pool = 0x02306180; pool < 0x02306D60; pool += 4) Plant32(pool, 0x1000 + (pool & 0xFFF));
        for (u32 pool : {0x023068B0u, 0x02306724u}) Plant32(pool, kModeStatePointerWord);
        for (u32 pool : {0x02306194u, 0x02306198u, 0x0230619Cu, 0x023061A0u}) Plant32(pool, kScratch);
        Fill(kScratch, 8, 0);
        // The routine behind the veneer's word: (80).
        Plant32(0x0234B2A0, kVeneerTarget);
        Ov29Fake(kVeneerTarget, [](u32* r) { EXPECT_EQ(r[0], 80u); });
        // Conditions by the test's set, behind the condition veneer's word.
        Plant32(0x02301D80, kConditionTest);
        Ov29Fake(kConditionTest, [this](u32* r) { return conditions.count({r[0], r[1]}) ? 1u : 0u; });
        // The period's adjustments, the points cap, +0x104's texts, the texts
        // by level.
        const s16 adjust[] = {300, 40, -20, 60, 10};
        for (u32 i = 0; i < 5; i++) {
            Put16(kAdjust + 4 * i, static_cast<u16>(adjust[i]));
            Plant32(0x02311800 + 4 * i, kAdjust + 4 * i);
        }
        Plant32(0x02311814, kCap);
        Plant32(0x02311818, 0x1818);
        Plant32(0x0231181C, 0x181C);
        Plant32(0x02311820, kLevelTexts);
        // Text ids past 0x7FFF: halfwords taken unsigned.
        for (u32 level = 0; level < 5; level++) Put16(kLevelTexts + 2 * level, 0xCE00 + level);
        // KindDefByte48Double's table: the kind table of the fixture.
        Plant32(0x020528B0, kKindPointer);
        // The leader check finds a leader and no ending; the action routine's
        // words (an empty third list).
        leader = Healthy(0);
        CacheLeader(leader);
        for (u32 pool : {0x02305580u, 0x02305584u}) Plant32(pool, kScratch + 4);
        for (u32 a : kClears) {
            MarkPassThrough(a);
            OverlayDouble(29, a, [this, real = Real(a)](u32*) {
                if (clearDepth == 0) ownClears.insert(fentest::callLog.calls.size() - 1);
                ++clearDepth;
                fentest::RunReal(real);
                --clearDepth;
            });
        }
        Ov29Through(kAct, &EntityActionRoutine);
        Ov29Through(kRestore, &RestorePointsIfBelowMax);
        Ov29Through(kLeader, &CheckLeaderStateChange, [this](u32*) {
            if (++leaderChecks == endAtCheck) SetMs8(kMsTurnsBlocked, 1);
        });
        entity = Healthy(5);
        d = Data(entity);
        Quiet();
    }
    static void (*Real(u32 a))() {
        const std::pair<u32, void (*)()> real[] = {
            {kClearBD, &ClearStatusBD}, {kClearBF, &ClearStatusBF}, {kClearC4, &ClearStatusC4},
            {kClearD0, &ClearStatusD0}, {kClearD5, &ClearStatusD5}, {kClearD8, &ClearStatusD8},
            {kClearE0, &ClearStatusE0}, {kClearEC, &ClearStatusEC}, {kClearEF, &ClearStatusEF},
            {kClearF1, &ClearStatusF1}, {kClearF3, &ClearStatusF3}, {kClearF5, &ClearStatusF5},
            {kClearF7, &ClearStatusF7}};
        for (auto [address, body] : real)
            if (address == a) return body;
        return nullptr;
    }
    // No status, no slot, no regeneration (side byte 1).
    void Quiet() {
        Fill(d + 0xBD, 0x4A, 0);
        Fill(d + kDataBytes114, 10, 0);
        Put8(d + kDataSide, 1);
        Put8(d + kDataSpent, 0);
        Put16(d + kDataRegen, 0);
    }
    void Update(u32 who) {
        Forget();
        ownClears.clear();
        leaderChecks = 0;
        for (u32 i = 4; i <= 11; i++) nds->arm9.R[i] = 0xCE000000u | i << 16;
        Call(EntityTurnStatusUpdate_routine, {who});
        for (u32 i = 4; i <= 11; i++) EXPECT_EQ(nds->arm9.R[i], 0xCE000000u | i << 16) << "r" << i;
        EXPECT_EQ(nds->arm9.R[13], kStackTop) << "SP";
    }
    // The update's own clears are those made while no clear runs (some
    // clears end other groups through the clears too), whatever the frame.
    bool FromUpdate(size_t logIndex) const { return ownClears.count(logIndex) != 0; }
    // The group ends called, with every argument their contracts read.
    std::vector<std::vector<u32>> Ends() {
        std::vector<std::vector<u32>> out;
        for (size_t i = 0; i < fentest::callLog.calls.size(); i++) {
            const fentest::Call& c = fentest::callLog.calls[i];
            if (!FromUpdate(i)) continue; // only the clear doubles note their calls
            std::vector<u32> row = {c.address, c.r0, c.r1};
            if (c.address == kClearBD) row.insert(row.end(), {c.r2, c.r3, c.stack[0] & 0xFF});
            if (c.address == kClearC4 || c.address == kClearEF) row.push_back(c.r2);
            if (c.address == kClearD8) row.insert(row.end(), {c.r2, c.r3});
            out.push_back(row);
        }
        return out;
    }
    // The update's own ends against `want` (rows of End), compared as calls
    // too: r0-r3 by each clear's contract, BD's stacked flag byte by Ends.
    void ExpectEnds(const std::vector<std::vector<u32>>& want) {
        EXPECT_EQ(Ends(), want);
        std::vector<fentest::Call> seen;
        for (size_t i = 0; i < fentest::callLog.calls.size(); i++)
            if (FromUpdate(i)) seen.push_back(fentest::callLog.calls[i]);
        std::vector<fentest::CallRow> rows;
        for (const auto& w : want)
            rows.push_back({w[0], fentest::ArgList(w.begin() + 1, w.begin() + std::min<size_t>(w.size(), 5))});
        fentest::detail::CompareCalls(seen, rows, "to the group ends");
    }
    std::vector<u32> End(u32 address) {
        const u32 e = entity;
        if (address == kClearBD) return {address, e, e, 1, 1, 1};
        if (address == kClearC4) return {address, e, e, 1};
        if (address == kClearEF) return {address, e, e, 0};
        if (address == kClearD8) return {address, e, e, 0, 1};
        return {address, e, e};
    }
    std::set<std::pair<u32, u32>> conditions;
    std::set<size_t> ownClears; // indices into the call log
    u32 clearDepth = 0;
    u32 leader = 0, entity = 0, d = 0, leaderChecks = 0, endAtCheck = 0;
};

TEST_F(StatusCountdownTest, RegenerationByPeriod) {
    struct Case {
        const char* what;
        u32 kindByte;
        s16 bonus, base, points;
        std::function<void()> put;
        s16 pointsAfter, accumulator;
        u32 id = 9;
    };
    const auto none = [] {};
    const Case cases[] = {
        // Byte 50 gives a period of 100; the maximum 200 joins 7 already there.
        {"period 100", 50, 150, 50, 10, none, 12, 7},
        {"period 150", 75, 150, 50, 10, none, 11, 57},
        {"period 10 raised to 30", 5, 40, 20, 10, none, 12, 7},
        {"the cap of the maximum", 50, 1000, 200, 10, none, 20, 6},
        {"a cap past a halfword compared whole", 50, 1000, 200, 10, [this] { Plant32(0x02311814, 0x10000); }, 22, 7},
        {"points above the maximum come down", 50, 150, 50, 300, none, 200, 7},
        {"points past a byte", 50, 400, 100, 255, none, 260, 7},
        {"negative points stay below the maximum", 50, 150, 50, -300, none, -298, 7},
        // Both halves of the maximum signed: 60 either way.
        {"a negative bonus", 50, -20, 80, 10, none, 10, 67},
        {"a negative base", 50, 80, -20, 10, none, 10, 67},
        // The accumulator is a signed halfword: a negative maximum takes it
        // below 0 (no point), and one past a byte counts whole.
        {"a negative maximum", 50, -300, 50, 10, none, -250, -243},
        {"an accumulator past a byte", 50, 150, 50, 10, [this] { Put16(d + kDataRegen, 0x130); }, 15, 4},
        {"no period: nothing", 0, 150, 50, 10, none, 10, 7},
        {"held record 17: +300", 50, 150, 50, 10, [this] { Put8(d + kDataHeldItem, 1), Put16(d + 0x66, 17); }, 10,
         207},
        {"condition bit 53: +300", 50, 150, 50, 10, [this] { Plant32(d + kDataCondEffective + 4, 1u << 21); }, 10,
         207},
        {"a period above 500 lowered", 127, 400, 100, 10, [this] { Put8(d + kDataHeldItem, 1), Put16(d + 0x66, 17); },
         11, 7},
        {"+0xD5 value 6: +40", 50, 150, 50, 10, [this] { Put8(d + kDataStatusD5, 6), Put8(d + 0xD6, 127); }, 11, 67},
        {"condition 3 on terrain 4: -20", 50, 150, 50, 10,
         [this] {
             conditions.insert({entity, 3}), SetMs8(kMsEventByteCD38, 4);
         },
         12, 47},
        {"condition 3 on terrain 5: nothing", 50, 150, 50, 10,
         [this] {
             conditions.insert({entity, 3}), SetMs8(kMsEventByteCD38, 5);
         },
         12, 7},
        {"conditions 3 and 85 on terrain 4: -40", 50, 150, 50, 10,
         [this] {
             conditions.insert({entity, 3}), conditions.insert({entity, 85}), SetMs8(kMsEventByteCD38, 4);
         },
         13, 27},
        {"condition 77 on terrain 5: +60", 50, 150, 50, 10,
         [this] {
             conditions.insert({entity, 77}), SetMs8(kMsEventByteCD38, 5);
         },
         11, 47},
        {"bit 73: +10", 50, 150, 50, 10, [this] { Plant32(d + kDataStatsBits + 8, 1u << 9); }, 11, 97},
        // A kind id beyond a byte names its own kind's byte (kind 9's is 0).
        {"kind 0x109", 0, 150, 50, 10, [this] { Put8(kKinds + kKindEntryBytes * 0x109 + 48, 50); }, 12, 7, 0x109},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Quiet();
        conditions.clear();
        Plant32(0x02311814, kCap);
        SetMs8(kMsEventByteCD38, 0);
        Fill(d + kDataHeldItem, 6, 0);
        Fill(d + kDataCondEffective, 12, 0);
        Fill(d + kDataStatsBits, 20, 0);
        Put8(d + kDataSide, 0);
        Put16(d + kDataId, c.id);
        Put8(kKinds + kKindEntryBytes * 9 + 48, c.kindByte);
        Put16(d + kDataBonusMax, static_cast<u16>(c.bonus));
        Put16(d + kDataBaseMax, static_cast<u16>(c.base));
        Put16(d + kDataPoints, static_cast<u16>(c.points));
        Put16(d + kDataRegen, 7);
        Put16(d + kDataJunctionCount, 0x5AA5); // the halfword after the accumulator is another's
        c.put();
        ov29watch::MemoryRecordWatch watch(*nds, {{entity, kGridEntityBytes}, {d, kDataBytes}});
        Update(entity);
        // Of the entity's records, the points and the accumulator alone.
        watch.ExpectChanges({fentest::At16(d + kDataPoints, static_cast<u16>(c.pointsAfter)),
                             fentest::At16(d + kDataRegen, static_cast<u16>(c.accumulator))});
        EXPECT_EQ(static_cast<s16>(Peek16(d + kDataPoints)), c.pointsAfter);
        EXPECT_EQ(static_cast<s16>(Peek16(d + kDataRegen)), c.accumulator);
        EXPECT_EQ(Peek16(d + kDataBonusMax), static_cast<u16>(c.bonus));
        const auto veneer = CallsTo(kVeneerTarget);
        EXPECT_EQ(veneer.size(), 1u);
    }
    Put16(d + kDataId, 9);
    // Nothing regenerates on the other side, when spent, or held by +0xBF 2 or
    // 3 (unless condition 114 keeps it), +0xD8 5 or +0xBD 3.
    const struct {
        const char* what;
        std::function<void()> put;
        bool regenerates;
    } holds[] = {
        {"side 1", [this] { Put8(d + kDataSide, 1); }, false},
        {"spent", [this] { Put8(d + kDataSpent, 1); }, false},
        {"+0xBF 2", [this] { Put8(d + 0xBF, 2), Put8(d + 0xC0, 127); }, false},
        {"+0xBF 3 kept by 114",
         [this] {
             Put8(d + 0xBF, 3), Put8(d + 0xC0, 127), conditions.insert({entity, 114});
         },
         true},
        {"+0xBF 1", [this] { Put8(d + 0xBF, 1), Put8(d + 0xC0, 127); }, true},
        {"+0xBF 3", [this] { Put8(d + 0xBF, 3), Put8(d + 0xC0, 127); }, false},
        {"+0xBF 4", [this] { Put8(d + 0xBF, 4), Put8(d + 0xC0, 127); }, true},
        {"+0xD8 5", [this] { Put8(d + 0xD8, 5), Put8(d + 0xDB, 127); }, false},
        {"+0xBD 3", [this] { Put8(d + 0xBD, 3), Put8(d + 0xBE, 127); }, false},
        // Each gate reads its byte alone, whatever the byte after it holds.
        {"the party's leader", [this] { Put8(d + kDataLeader, 1); }, true},
        {"not spent, refused", [this] { Put8(d + kDataSpent + 1, 1); }, true},
        {"+0xD8 5 of a side-1 user", [this] { Put8(d + 0xD8, 5), Put8(d + kDataD8Side, 1), Put8(d + 0xDB, 127); },
         false},
    };
    for (const auto& h : holds) {
        SCOPED_TRACE(h.what);
        Quiet();
        conditions.clear();
        Fill(d + kDataHeldItem, 6, 0);
        Fill(d + kDataCondEffective, 12, 0);
        Fill(d + kDataStatsBits, 20, 0);
        Put8(d + kDataSide, 0);
        Put8(kKinds + kKindEntryBytes * 9 + 48, 50);
        Put16(d + kDataBonusMax, 150);
        Put16(d + kDataBaseMax, 50);
        Put16(d + kDataPoints, 10);
        Put16(d + kDataRegen, 7);
        Put8(d + kDataLeader, 0);
        Put8(d + kDataSpent + 1, 0);
        h.put();
        Update(entity);
        EXPECT_EQ(Peek16(d + kDataPoints), h.regenerates ? 12u : 10u);
        EXPECT_EQ(Peek16(d + kDataRegen), 7u);
    }
}

TEST_F(StatusCountdownTest, EveryGroupCountsDownAndEndsInOrder) {
    for (u32 counter : {1u, 0u}) {
        SCOPED_TRACE(counter);
        Quiet();
        for (const Group& g : kGroups) {
            Put8(d + g.status, g.value);
            Put8(d + g.counter, counter);
        }
        Update(entity);
        std::vector<std::vector<u32>> want;
        for (u32 a : kClears) want.push_back(End(a));
        ExpectEnds(want);
        for (const Group& g : kGroups) {
            EXPECT_EQ(Peek8(d + g.status), 0u) << std::hex << g.status << " ended";
            EXPECT_EQ(Peek8(d + g.counter), 0u) << std::hex << g.counter;
        }
    }
    // Counters of 2 count down to 1; 127 and a group without its status stay.
    Quiet();
    for (const Group& g : kGroups) {
        Put8(d + g.status, g.status == 0xC4 || g.status == 0xEC ? 0 : g.value);
        Put8(d + g.counter, g.status == 0xD0 ? 127 : 2);
    }
    Put8(d + 0xD7, 9); // the sub-counter is value 16's alone
    fentest::MemoryWatch watch = WatchMemory();
    Update(entity);
    ExpectEnds({});
    // In the data block: each held group's counter one lower, nothing else.
    std::vector<fentest::ChangedBytes> rows;
    for (const Group& g : kGroups)
        if (g.status != 0xC4 && g.status != 0xEC && g.status != 0xD0) rows.push_back(fentest::At8(d + g.counter, 1));
    watch.ExpectChangesWithin({{d, d + kDataBytes}}, rows);
}

TEST_F(StatusCountdownTest, BDValueFourActsFirstAboveLevelOne) {
    // The group's end rolls value 4 afresh through SetStatusBD_Turns (user,
    // target, turns, log flag), which its own tests cover: recorded here,
    // with the draw it is given.
    Ov29Fake(StreamRandChance_routine.address, [](u32*) { return 3u; });
    Ov29Double(SetStatusBD_Turns_routine.address);
    for (u32 level : {1u, 2u}) {
        SCOPED_TRACE(level);
        Quiet();
        Put8(d + 0xBD, 4);
        Put8(d + 0xBE, 1);
        Plant32(d + kDataLevel110, level);
        Update(entity);
        const auto acts = CallsTo(kAct);
        ASSERT_EQ(acts.size(), level > 1 ? 1u : 0u);
        if (!acts.empty()) {
            EXPECT_EQ(acts[0].r0, 0u) << "the action routine gets 0";
        }
        ExpectEnds({End(kClearBD)});
        ExpectCallsTo(kAct, level > 1 ? std::vector<fentest::ArgList>{{0}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(SetStatusBD_Turns_routine, {{entity, entity, 4, 1}}); // user, target, turns, log flag
        const auto again = CallsTo(SetStatusBD_Turns_routine.address);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ((std::vector<u32>{again[0].r0, again[0].r1, again[0].r2, again[0].r3}),
                  (std::vector<u32>{entity, entity, 4, 1}));
        const auto order = CallOrder();
        if (level > 1) {
            const auto act = std::find(order.begin(), order.end(), kAct);
            EXPECT_LT(act - order.begin(), std::find(order.begin(), order.end(), kClearBD) - order.begin());
        }
    }
}

TEST_F(StatusCountdownTest, D5SubCounterOfValue16) {
    const struct {
        u32 value, d6, d7;
        bool restored, ended;
        u32 d7After;
    } cases[] = {
        {16, 1, 1, true, true, 0},
        {16, 3, 1, true, false, 0},
        {16, 3, 4, false, false, 3},
        {15, 1, 1, false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " " << c.d6 << " " << c.d7);
        Quiet();
        Put8(d + 0xD5, c.value);
        Put8(d + 0xD6, c.d6);
        Put8(d + 0xD7, c.d7);
        Update(entity);
        const auto restores = CallsTo(kRestore);
        ASSERT_EQ(restores.size(), c.restored ? 1u : 0u);
        if (c.restored) {
            EXPECT_EQ(restores[0].r0, entity);
        }
        ExpectCallsTo(kRestore,
                      c.restored ? std::vector<fentest::ArgList>{{entity}} : std::vector<fentest::ArgList>{});
        ExpectEnds(c.ended ? std::vector<std::vector<u32>>{End(kClearD5)} : std::vector<std::vector<u32>>{});
        if (!c.restored) {
            EXPECT_EQ(Peek8(d + 0xD7), c.d7After);
        }
        if (c.restored && c.ended) {
            const auto order = CallOrder();
            EXPECT_LT(std::find(order.begin(), order.end(), kRestore) - order.begin(),
                      std::find(order.begin(), order.end(), kClearD5) - order.begin());
        }
    }
}

TEST_F(StatusCountdownTest, Byte104AndTheSlotRows) {
    Ov29Through(kName, &FormatEntityName); // recorded on its way
    const struct {
        u32 value, counter;
        std::vector<u32> texts;
        u32 valueAfter, counterAfter;
    } cases[] = {
        {2, 1, {0x1818}, 0, 0}, {1, 1, {0x181C}, 0, 0}, {3, 1, {}, 0, 0}, {2, 2, {}, 2, 1}, {2, 0, {}, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " " << c.counter);
        Quiet();
        Put8(d + kDataByte104, c.value);
        Put8(d + kDataByte105, c.counter);
        fentest::MemoryWatch watch = WatchMemory();
        Update(entity);
        EXPECT_EQ(Logged(), c.texts);
        // The log line asks the shown test about the entity itself, named in slot 0 first.
        ExpectCallsTo(kShownTest, std::vector<fentest::ArgList>(c.texts.size(), {entity, 0}));
        ExpectCallsTo(kName, std::vector<fentest::ArgList>(c.texts.size(), {0, entity, 0}));
        // In the data block: the two bytes and nothing else.
        watch.ExpectChangesWithin({{d, d + kDataBytes}}, {fentest::At8(d + kDataByte104, c.valueAfter),
                                                          fentest::At8(d + kDataByte105, c.counterAfter)});
    }
    // The slot rows: every non-zero byte counts down (127 stays); a byte that
    // runs out asks the level, whose change is logged.
    const struct {
        const char* what;
        std::vector<u32> raising, lowering, raisingAfter, loweringAfter;
        u32 oldLevel, newLevel;
        std::vector<u32> texts;
    } rows[] = {
        {"one runs out, the level moves",
         {2, 1, 0, 127, 0},
         {0, 3, 0, 0, 1},
         {1, 0, 0, 127, 0},
         {0, 2, 0, 0, 0},
         3,
         1,
         {0xCE01}},
        {"one runs out, the level stays",
         {1, 0, 0, 0, 0},
         {0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0},
         2,
         2,
         {}},
        {"none runs out", {2, 0, 0, 0, 0}, {0, 0, 0, 0, 3}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 2}, 2, 0, {}},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.what);
        Quiet();
        for (u32 i = 0; i < 5; i++) {
            Put8(d + kDataBytes114 + i, c.raising[i]);
            Put8(d + kDataBytes119 + i, c.lowering[i]);
        }
        Plant32(d + kDataLevel110, c.oldLevel);
        levels[entity] = c.newLevel;
        fentest::MemoryWatch watch = WatchMemory();
        Update(entity);
        // In the data block: the ten slot bytes, each row to its last, and nothing else.
        std::vector<fentest::ChangedBytes> bytes;
        for (u32 i = 0; i < 5; i++) {
            bytes.push_back(fentest::At8(d + kDataBytes114 + i, c.raisingAfter[i]));
            bytes.push_back(fentest::At8(d + kDataBytes119 + i, c.loweringAfter[i]));
        }
        watch.ExpectChangesWithin({{d, d + kDataBytes}}, bytes);
        EXPECT_EQ(Logged(), c.texts);
        ExpectCallsTo(kShownTest, std::vector<fentest::ArgList>(c.texts.size(), {entity, 0}));
        ExpectCallsTo(kName, std::vector<fentest::ArgList>(c.texts.size(), {0, entity, 0}));
        const bool asked = c.what != std::string("none runs out");
        EXPECT_EQ(CallsTo(kSlotLevel).size(), asked ? 1u : 0u);
    }
}

TEST_F(StatusCountdownTest, StopsWhenTheEntityGoesOrTheModeEnds) {
    // The mode ends at the n-th leader check: the rows after it are left.
    for (u32 at : {1u, 3u, 14u}) {
        SCOPED_TRACE(at);
        Quiet();
        SetMs8(kMsTurnsBlocked, 0);
        for (const Group& g : kGroups) {
            Put8(d + g.status, g.value);
            Put8(d + g.counter, 1);
        }
        Put8(d + kDataByte104, 2);
        Put8(d + kDataByte105, 1);
        endAtCheck = at;
        Update(entity);
        // Check 1 opens the update; check k + 1 comes before the row of the
        // (k + 1)-th group (the +0xBD group has none); check 14 before +0x104.
        const u32 ended = at == 1 ? 0 : at - 1;
        std::vector<std::vector<u32>> want;
        for (u32 i = 0; i < ended && i < std::size(kClears); i++) want.push_back(End(kClears[i]));
        ExpectEnds(want);
        EXPECT_EQ(Peek8(d + kDataByte105), 1u) << "+0x104 is left";
        EXPECT_TRUE(CallsTo(kVeneerTarget).size() == (at == 1 ? 0u : 1u));
    }
    endAtCheck = 0;
    SetMs8(kMsTurnsBlocked, 0);
    // A missing entity, or none: nothing at all; none is not even asked
    // after (its presence test recorded on its way).
    Ov29Through(EntityExists_at_02311010_routine.address, &EntityExists);
    for (u32 who : {0u, entity}) {
        Quiet();
        Put8(d + 0xBF, 1);
        Put8(d + 0xC0, 1);
        if (who != 0) Free(entity);
        Update(who);
        EXPECT_EQ(Peek8(d + 0xBF), 1u);
        EXPECT_EQ(Peek8(d + 0xC0), 1u);
        EXPECT_TRUE(CallsTo(kVeneerTarget).empty());
        EXPECT_TRUE(CallsTo(kLeader).empty());
        ExpectCallsTo(EntityExists_at_02311010_routine,
                      who == 0 ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{entity}});
    }
}

} // namespace
} // namespace status_countdown_test
