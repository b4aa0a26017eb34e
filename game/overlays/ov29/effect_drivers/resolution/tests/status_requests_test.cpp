// The status requests an effect leaves, applied in their fixed order with
// their messages on the real log: every row's setter and its arguments, the
// order of the second driver's rows, the bits no row takes, a request field
// read afresh for each row, and an entity that no longer exists. The
// translated setters run for real behind recording rows (their status
// machinery is tested with their modules; here a few of their marks show
// they ran on the right entity); the untranslated ones are doubled by their
// contracts; the message argument's routine behind its word is the ROM's.
#include "game/overlays/ov29/effect_drivers/tests/effect_drivers_fixture.h"

namespace status_requests_test {
namespace {
using namespace effect_drivers_fixture;
using fentest::At16;
using fentest::At32;
using fentest::MemoryWatch;

constexpr u32 kC4A = SetStatusC4_A_routine.address, kBFC = SetStatusBF_C_routine.address,
              kBFA = SetStatusBF_A_routine.address, kBDTurns = SetStatusBD_Turns_routine.address,
              kBFB = SetStatusBF_B_routine.address, kD0B = SetStatusD0_B_routine.address,
              k104 = SetStatus104To2_routine.address, kBD3 = SetStatusBD_B_routine.address,
              kD0D = SetStatusD0_D_routine.address, kC4C = SetStatusC4_C_routine.address,
              kC4B = SetStatusC4_B_routine.address, kD0C = SetStatusD0_C_routine.address,
              kF1 = SetStatusF1To1_routine.address, kSetterF = MarkRandomRecord124_routine.address,
              kEF = SetStatusEFTo1_routine.address, kForward = StatusSetterForward_routine.address,
              kSetterE = StatusSetterE_routine.address, k119 = SetStatus119_routine.address,
              kWarp = WarpEntityToRandomTile_routine.address, kArgRoutine = 0x0229E100, kDisplayA = 0x0229E130,
              kWarpEnd = 0x0229E140, kDisplayB = 0x0229E110, kDisplayD = 0x0229E120;
constexpr u32 kTextsA[] = {0x02321CC0, 0x02321CC4, 0x02321CC8, 0x02321CCC, 0x02321CD0, 0x02321CD4,
                           0x02321CD8, 0x02321CDC, 0x02321CE4, 0x02321CE8, 0x02321CEC};
constexpr u32 kTextsB[] = {0x0232224C, 0x02322250, 0x02322254, 0x02322258, 0x02322260, 0x02322264, 0x02322268,
                           0x0232226C, 0x02322274, 0x02322278, 0x0232227C, 0x02322280, 0x02322284, 0x02322288,
                           0x0232228C, 0x02322290, 0x02322294, 0x02322298, 0x0232229C, 0x023222A0};
constexpr u32 kSetters[] = {kC4A, kBFC, kBFA, kBDTurns, kBFB, kD0B,     k104,     kBD3, kD0D, kC4C,
                            kC4B, kD0C, kF1,  kSetterF, kEF,  kForward, kSetterE, k119, kWarp};

// A setter's call as the driver makes it: the routine, r0-r3 and a stack word.
struct Set {
    u32 routine, r0, r1, r2, r3;
    bool operator==(const Set&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Set& s) {
    return o << std::hex << "{" << s.routine << " " << s.r0 << " " << s.r1 << " " << s.r2 << " " << s.r3 << "}";
}

// The translated setters' natives; the others have none.
void (*RealSetter(u32 a))() {
    const std::pair<u32, void (*)()> real[] = {
        {kD0B, &SetStatusD0_B},           {k104, &SetStatus104To2},         {kBD3, &SetStatusBD_B},
        {kD0D, &SetStatusD0_D},           {kC4B, &SetStatusC4_B},           {kD0C, &SetStatusD0_C},
        {kF1, &SetStatusF1To1},           {kSetterF, &MarkRandomRecord124}, {kEF, &SetStatusEFTo1},
        {kForward, &StatusSetterForward}, {kSetterE, &StatusSetterE},       {kWarp, &WarpEntityToRandomTile}};
    for (auto [address, native] : real)
        if (address == a) return native;
    return nullptr;
}

class StatusRequestsTest : public EffectDriversFixture {
protected:
    void SetUp() override {
        EffectDriversFixture::SetUp();
        for (u32 pool : kTextsA) {
            Plant32(pool, Id(pool));
            driverIds.push_back(Id(pool));
        }
        for (u32 pool : kTextsB) {
            Plant32(pool, Id(pool));
            driverIds.push_back(Id(pool));
        }
        PlantRate(0x02321CE0, 3);
        PlantRate(0x0232225C, 5);
        PlantRate(0x02322270, 6);
        for (u32 a : kSetters) {
            auto note = [this, a](u32* r) {
                sets.push_back({a, r[0], r[1], r[2], r[3]});
                if (onSet) onSet(a);
            };
            if (void (*real)() = RealSetter(a))
                Ov29Through(a, real, note);
            else
                Ov29Fake(a, note);
        }
        // The ROM routines behind the display veneers the real setters reach
        // answer by their contracts (entity; nothing back).
        Plant32(0x022E4710, kDisplayA);
        Plant32(0x022E4B98, kDisplayB);
        Plant32(0x022E4BAC, kDisplayD);
        Ov29Double(kDisplayA);
        Ov29Double(kDisplayB);
        Ov29Double(kDisplayD);
        // The warp's tile tests on the grid kind's ROM routine: no kind
        // answers.
        UseGridKindTableTarget(0);
        // The ROM routine that ends a warp, behind its veneer's word:
        // (entity, 0, 1).
        Plant32(0x02321248, kWarpEnd);
        Ov29Fake(kWarpEnd, [](u32* r) {
            EXPECT_EQ(r[1], 0u);
            EXPECT_EQ(r[2], 1u);
        });
        // The view's redraws, not translated: the whole grid view, and the
        // view display after the warp (its argument 1).
        Ov29Double(DrawGridView_routine.address);
        Ov29Fake(UpdateViewDisplay_routine.address, [](u32* r) { EXPECT_EQ(r[0], 1u); });
        Plant32(0x02344BA4, kArgRoutine);
        Fake(kArgRoutine, [this](u32* r) {
            EXPECT_EQ(r[0], 0u) << "message argument 0";
            args.push_back(r[1]);
        });
        a = Healthy(1);
        b = Healthy(6);
        // Neither carries a protecting bit nor a condition that changes a
        // drawn count: every setter goes ahead with the rate's own.
        for (u32 e : {a, b}) {
            PlantZero(Data(e) + kDataStatsBits, 16);
            PlantZero(Data(e) + kDataCondEffective, 16);
        }
        Forget();
    }
    std::vector<Set> sets;
    std::vector<u32> args;
    std::function<void(u32)> onSet;
    u32 a = 0, b = 0;

    // The driver's own messages among the lines logged (the real setters log
    // theirs too).
    std::vector<u32> DriverIds() {
        std::vector<u32> out;
        for (u32 id : LoggedIds())
            if (std::find(driverIds.begin(), driverIds.end(), id) != driverIds.end()) out.push_back(id);
        return out;
    }
    std::vector<u32> driverIds = {3728, 3744};

    // Every setter's calls, in order, against `want`: each row with as many
    // arguments as its setter takes.
    static void ExpectSetterCalls(const std::vector<fentest::CallRow>& want) {
        for (u32 setter : kSetters) {
            std::vector<fentest::ArgList> rows;
            for (const auto& w : want)
                if (w.address == setter) rows.push_back(w.args);
            ExpectCallsTo(setter, rows);
        }
    }
};

TEST_F(StatusRequestsTest, TheFirstDriverRunsItsElevenRowsInBitOrder) {
    // The rows' text ids past a halfword: each log call takes the whole word
    // (the log's own lookup reads its halfword).
    for (u32 pool : kTextsA) Plant32(pool, 0x10000 | Id(pool));
    Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
    Put16(Data(a) + 0x192, 0xFFFF); // bits 11 to 15 are no row's: cleared with the rest
    Call(ApplyStatusRequestsA_routine, {a});
    std::vector<u32> texts;
    std::vector<fentest::ArgList> told;
    for (u32 pool : kTextsA) {
        texts.push_back(Id(pool));
        told.push_back({a, 0x10000 | Id(pool)});
    }
    EXPECT_EQ(DriverIds(), texts);
    ExpectCallsTo(LogMessageIfSeen_routine.address, told);
    const std::vector<Set> want = {{kC4A, a, a, 0, 0}, {kC4A, a, a, 0, 0}, {kC4A, a, a, 0, 0}, {kBFC, a, a, 1, 0},
                                   {kBFC, a, a, 1, 0}, {kBFA, a, a, 1, 0}, {kBFA, a, a, 1, 0}, {kBDTurns, a, a, 3, 1},
                                   {kBFB, a, a, 1, 1}, {kD0B, a, a, 1, 0}, {k104, a, a, 0, 0}};
    ASSERT_EQ(sets.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(sets[i].routine, want[i].routine) << i;
    ExpectSetterCalls({{kC4A, {a, a, 0}},
                       {kC4A, {a, a, 0}},
                       {kC4A, {a, a, 0}},
                       {kBFC, {a, a, 1, 0}},
                       {kBFC, {a, a, 1, 0}},
                       {kBFA, {a, a, 1, 0}},
                       {kBFA, {a, a, 1, 0}},
                       {kBDTurns, {a, a, 3, 1}},
                       {kBFB, {a, a, 1, 1, 0}},
                       {kD0B, {a, a, 1, 0}},
                       {k104, {a}}});
    // (slot, data block): row 9's setter names its target, the driver names
    // it in the same slot before row 10's message.
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, Data(a)}, {0, Data(a)}}));
    EXPECT_EQ(Peek8(Data(a) + 0x104), 2u) << "row 10's status set on A";
    EXPECT_EQ(Peek16(Data(a) + 0x192), 0u);
    // The messages are A's: with A out of sight none is logged, the rows run all the same.
    hidden[a] = true;
    sets.clear();
    Put16(Data(a) + 0x192, 0x07FF);
    Call(ApplyStatusRequestsA_routine, {a});
    EXPECT_TRUE(DriverIds().empty());
    EXPECT_EQ(sets.size(), want.size());
}

TEST_F(StatusRequestsTest, AnEmptyFieldDoesNothingAndAGoneEntityKeepsItsBits) {
    // The fields' neighbours distinct: a clear wider than its field shows.
    PlantDistinct(Data(a) + 0x188, 0x10, 5);
    Put16(Data(a) + 0x192, 0);
    Plant32(Data(a) + 0x18C, 0);
    MemoryWatch empty = WatchMemory();
    Call(ApplyStatusRequestsA_routine, {a});
    Call(ApplyStatusRequestsB_routine, {a, b});
    // An empty field is still written back, as 0 and at its own width.
    empty.ExpectChanges({At16(Data(a) + 0x192, 0), At32(Data(a) + 0x18C, 0)});
    EXPECT_TRUE(sets.empty());
    EXPECT_TRUE(LoggedIds().empty());
    Put16(Data(a) + 0x192, 0x0003);
    Plant32(Data(a) + 0x18C, 0x0003);
    Free(a);
    MemoryWatch gone = WatchMemory();
    Call(ApplyStatusRequestsA_routine, {a});
    Call(ApplyStatusRequestsB_routine, {a, b});
    gone.ExpectUnchanged();
    EXPECT_TRUE(sets.empty());
}

TEST_F(StatusRequestsTest, EachDriverClearsOnlyItsOwnField) {
    // Rows whose setters have no translation, for an entity out of sight: the
    // driver's own stores are the clear alone.
    PlantDistinct(Data(a) + 0x188, 0x10, 7);
    hidden[a] = true;
    Put16(Data(a) + 0x192, 1u << 3);
    MemoryWatch first = WatchMemory();
    Call(ApplyStatusRequestsA_routine, {a});
    first.ExpectChanges({At16(Data(a) + 0x192, 0)});
    Plant32(Data(a) + 0x18C, 1u << 3 | 1u << 10);
    MemoryWatch second = WatchMemory();
    Call(ApplyStatusRequestsB_routine, {a, b});
    second.ExpectChanges({At32(Data(a) + 0x18C, 0)});
    EXPECT_EQ(sets, (std::vector<Set>{{kBFC, a, a, 1, 0}, {kBFC, a, a, 1, 0}}));
}

TEST_F(StatusRequestsTest, ASetterThatRequestsALaterBitIsHonouredInTheSameCall) {
    Put16(Data(a) + 0x192, 0x0001);
    onSet = [this](u32 routine) {
        if (routine == kC4A && sets.size() == 1) Put16(Data(a) + 0x192, 0x0201);
    };
    Call(ApplyStatusRequestsA_routine, {a});
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1].routine, kD0B);
    EXPECT_EQ(Peek16(Data(a) + 0x192), 0u);
}

TEST_F(StatusRequestsTest, TheSecondDriverRunsItsRowsInItsOwnOrderOnAOrB) {
    Put16(Data(a) + 0x190, 0xFEFE);       // negative, past a byte
    Plant32(Data(a) + 0x18C, 0xFFFFFFFF); // every bit, 10 and 23 up included
    // Two rows' pooled text ids past a halfword: their log calls take the
    // whole words (the log's own lookup reads their halfwords).
    Plant32(0x02322258, 0x10000 | Id(0x02322258));
    Plant32(0x023222A0, 0x20000 | Id(0x023222A0));
    Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
    Ov29Through(StreamRandChance_routine.address, &StreamRandChance); // recorded: whose roll, on which rate
    Call(ApplyStatusRequestsB_routine, {a, b});
    // The driver's own rolls, at its SP (four words pushed; the setters'
    // rolls lie deeper), as (entity, rate record, adjust flag): row 19 rolls
    // for B, row 7 for A.
    std::vector<fentest::ArgList> rolls;
    for (const auto& c : CallsTo(StreamRandChance_routine.address))
        if (c.sp == kStackTop - 16) rolls.push_back({c.r0, c.r1, c.r2});
    EXPECT_EQ(rolls, (std::vector<fentest::ArgList>{{b, Peek32(0x0232225C), 1}, {a, Peek32(0x02322270), 1}}));
    // Every row's message, (entity, text): the pooled words whole, rows 4
    // and 19 with an immediate id as it is.
    std::vector<fentest::ArgList> told;
    u32 pool = 0;
    for (u32 row = 0; row < 22; row++) {
        if (row == 4 || row == 19) {
            told.push_back({a, row == 4 ? 3728u : 3744u});
            continue;
        }
        const u32 high = pool == 3 ? 0x10000 : pool == 19 ? 0x20000 : 0;
        told.push_back({a, high | Id(kTextsB[pool++])});
    }
    ExpectCallsTo(LogMessageIfSeen_routine.address, told);
    const std::vector<u32> order = {kC4A, kC4A, kC4A, kBD3, kBFC, kBFC,     kBFA, kBFA,     kBDTurns, kBFB, kD0B,
                                    kD0D, kC4C, kC4B, kD0C, kF1,  kSetterF, kEF,  kForward, kSetterE, k119, kWarp};
    ASSERT_EQ(sets.size(), order.size());
    for (size_t i = 0; i < order.size(); i++) EXPECT_EQ(sets[i].routine, order[i]) << i;
    // Every row's passed arguments (n of r0..r3): row 19 rolls for B and
    // sets on A; rows 16 to 18 act on B.
    const struct {
        Set set;
        int n;
    } want[] = {{{kC4A, a, a, 0, 0}, 3},     {{kC4A, a, a, 0, 0}, 3},     {{kC4A, a, a, 0, 0}, 3},
                {{kBD3, a, a, 5, 0}, 3},     {{kBFC, a, a, 1, 0}, 4},     {{kBFC, a, a, 1, 0}, 4},
                {{kBFA, a, a, 1, 0}, 4},     {{kBFA, a, a, 1, 0}, 4},     {{kBDTurns, a, a, 6, 1}, 4},
                {{kBFB, a, a, 1, 1}, 4},     {{kD0B, a, a, 1, 0}, 4},     {{kD0D, a, a, 0, 0}, 4},
                {{kC4C, a, a, 1, 0}, 3},     {{kC4B, a, a, 34, 1}, 4},    {{kD0C, a, a, 1, 0}, 4},
                {{kF1, a, a, 0, 0}, 4},      {{kSetterF, a, a, 0, 0}, 3}, {{kEF, b, b, 0, 0}, 2},
                {{kForward, b, b, 0, 1}, 4}, {{kSetterE, a, a, 0, 0}, 3}, {{k119, a, a, 1, 1}, 4},
                {{kWarp, b, b, 0, 0}, 4}};
    std::vector<fentest::CallRow> calls;
    for (const auto& w : want) {
        const fentest::ArgList all = {w.set.r0, w.set.r1, w.set.r2, w.set.r3};
        calls.push_back({w.set.routine, fentest::ArgList(all.begin(), all.begin() + w.n)});
        if (w.set.routine == kBFB) calls.back().args.push_back(0); // its stacked fifth
    }
    ExpectSetterCalls(calls);
    EXPECT_EQ(args, std::vector<u32>(order.size(), 0xFFFFFEFEu)) << "s16 +0x190 before each message";
    const auto logged = DriverIds();
    ASSERT_EQ(logged.size(), order.size());
    EXPECT_EQ(logged[3], Id(0x02322258));
    EXPECT_EQ(logged[4], 3728u) << "an immediate id";
    EXPECT_EQ(logged[19], 3744u);
    EXPECT_EQ(logged[21], Id(0x023222A0));
    EXPECT_EQ(Peek32(Data(a) + 0x18C), 0u);
    EXPECT_EQ(Peek8(Data(b) + 0xEF), 1u) << "row 16's status set on B";
    EXPECT_EQ(Peek8(Data(a) + 0xF1), 1u) << "row 14's status set on A";
}

TEST_F(StatusRequestsTest, BitsNoRowTakesAreClearedSilently) {
    Plant32(Data(a) + 0x18C, 1u << 10 | 1u << 23 | 1u << 31);
    Call(ApplyStatusRequestsB_routine, {a, b});
    EXPECT_TRUE(sets.empty());
    EXPECT_TRUE(DriverIds().empty());
    EXPECT_EQ(Peek32(Data(a) + 0x18C), 0u);
    Plant32(Data(a) + 0x18C, 1u << 18 | 1u << 19);
    Call(ApplyStatusRequestsB_routine, {a, b});
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].routine, kBD3) << "row 19 first";
    EXPECT_EQ(sets[1].routine, kWarp);
}

} // namespace
} // namespace status_requests_test
