// The gauge in thousandths: the gauge and maximum paths of the raise with
// the boost and the amount limit, the held-record refusal, the lowering of
// either number, and the emptying. The number routines, the effect
// wrappers, the log and the mask rebuild are the real ones.
#include <memory>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_gate_fixture.h"

namespace gauge_test {
namespace {
using namespace status_gate_fixture;

constexpr u32 kRefused = 0x7101, kFilled = 0x7102, kMaxSame = 0x7103, kMaxRaised = 0x7104, kGaugeSame = 0x7105,
              kGaugeRaised = 0x7106;
constexpr u32 kLowerMax = 0x7111, kLowerMaxSame = 0x7112, kLower = 0x7113, kLowerSame = 0x7114;
constexpr u32 kNoGauge = 0x7121, kEmptied = 0x7122, kAlreadyEmpty = 0x7123;
constexpr u32 kLimit = 50, kPoolDEffect = 0x0144;

// A number held in thousandths, as whole part and thousandths.
struct Num {
    s32 w, f;
    bool operator==(const Num&) const = default;
};
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Num& n) { return os << n.w << "." << n.f; }

class GaugeTest : public StatusGateFixture {
protected:
    void SetUp() override {
        StatusGateFixture::SetUp();
        const std::pair<u32, u32> words[] = {
            {0x0231710C, kRefused},      {0x02317110, kFilled},       {0x02317114, kMaxSame},
            {0x02317118, kMaxRaised},    {0x0231711C, kGaugeSame},    {0x02317120, kGaugeRaised},
            {0x02316BA0, kLowerMax},     {0x02316BA4, kLowerMaxSame}, {0x02316BA8, kLower},
            {0x02316BAC, kLowerSame},    {0x0231CD74, kNoGauge},      {0x0231CD78, kEmptied},
            {0x0231CD7C, kAlreadyEmpty}, {0x02317108, kLimit},        {0x022E4768, kPoolDEffect}};
        for (auto [pool, value] : words) Plant32(pool, value);
        boost = PlantPool(0x02317104);
        Put16(boost, 262); // a boost of 262 percent, past a byte
        user = Put(1);
        target = Put(5);
        d = Data(target);
        shown.insert(target);
        ov29conditions::SetConditionBit(target, 0x25, false); // unboosted unless a case says so
        // The naming and the two-entity line run for real, recorded on the way.
        Ov29Through(FormatEntityName_routine.address, &FormatEntityName);
        Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
    }
    void Set(Num gauge, Num max) {
        Put16(d + kDataHalf146, static_cast<u32>(gauge.w));
        Put16(d + kDataHalf148, static_cast<u32>(gauge.f));
        Put16(d + kDataHalf14A, static_cast<u32>(max.w));
        Put16(d + kDataHalf14C, static_cast<u32>(max.f));
    }
    Num Gauge() { return {S16(d + kDataHalf146), S16(d + kDataHalf148)}; }
    Num Max() { return {S16(d + kDataHalf14A), S16(d + kDataHalf14C)}; }
    void Reset() {
        ForgetCalls();
        Drain();
        Plant32(d + kDataStatusMask, 0xFFFFFFFF);
    }
    bool Rebuilt() { return Mask(target) != 0xFFFFFFFF; }
    // The target's records watched from here on.
    void Watch() { watch.reset(new ov29watch::RecordWatch(*nds, {{target, kGridEntityBytes}, {d, kDataBytes}})); }
    // Within them, only the two numbers (four halfwords) changed, and the
    // mask when it was rebuilt.
    void ExpectNumbers(Num gauge, Num max, bool rebuilt) {
        std::vector<fentest::ChangedBytes> rows{fentest::At16(d + kDataHalf146, static_cast<u32>(gauge.w)),
                                                fentest::At16(d + kDataHalf148, static_cast<u32>(gauge.f)),
                                                fentest::At16(d + kDataHalf14A, static_cast<u32>(max.w)),
                                                fentest::At16(d + kDataHalf14C, static_cast<u32>(max.f))};
        if (rebuilt) {
            rows.push_back(fentest::At32(d + kDataStatusMask, Mask(target)));
            rows.push_back(fentest::At32(d + kDataStatusMask + 4, Peek32(d + kDataStatusMask + 4)));
        }
        watch->ExpectChanges(rows);
    }
    // The text ids logged since the last call, each under the user's key
    // (the log's entity A is the user, the target only decides the sight).
    std::vector<u32> UserTexts() { return Texts(user); }
    std::unique_ptr<ov29watch::RecordWatch> watch;
    u32 boost = 0, user = 0, target = 0, d = 0;
};

TEST_F(GaugeTest, RaiseFillsTheGaugeOrRaisesTheFullMaximum) {
    const struct {
        const char* what;
        Num gauge, max;
        u32 amount, raise;
        u32 conditionB, condition;
        Num gauge2, max2;
        std::vector<u32> texts;
        bool effect48;
        s32 percent = 262; // the boost
    } cases[] = {
        {"gauge path", {49, 500}, {100, 0}, 10, 5, 0, 0, {59, 500}, {100, 0}, {kGaugeRaised}, false},
        {"full: the maximum", {100, 0}, {100, 0}, 10, 5, 0, 0, {105, 0}, {105, 0}, {kMaxRaised}, true},
        {"maximum at 200", {198, 0}, {198, 0}, 10, 5, 0, 0, {200, 0}, {200, 0}, {kMaxRaised}, true},
        {"maximum already 200", {200, 0}, {200, 0}, 10, 5, 0, 0, {200, 0}, {200, 0}, {kMaxSame}, false},
        {"fractional maximum", {199, 500}, {199, 500}, 10, 5, 0, 0, {200, 0}, {200, 0}, {kMaxSame}, false},
        {"full without a raise", {100, 0}, {100, 0}, 10, 0, 0, 0, {100, 0}, {100, 0}, {kGaugeSame}, false},
        {"a unit inside the shown number", {10, 200}, {100, 0}, 0, 0, 0, 0, {10, 200}, {100, 0}, {kGaugeSame}, false},
        {"filled up", {90, 0}, {100, 0}, 10, 0, 0, 0, {100, 0}, {100, 0}, {kFilled}, false},
        {"limit: the maximum though not full",
         {10, 0},
         {100, 0},
         kLimit,
         5,
         0,
         0,
         {105, 0},
         {105, 0},
         {kFilled, kMaxRaised},
         true},
        {"limit fills the gauge", {10, 0}, {100, 500}, kLimit, 0, 0, 0, {100, 500}, {100, 500}, {kFilled}, false},
        // 10 + 26.2 rounded up; 3 + 7.86 rounded up.
        {"boosted by condition 37", {10, 0}, {100, 0}, 10, 0, 0x25, 0, {47, 0}, {100, 0}, {kGaugeRaised}, false},
        {"boosted by condition 89", {10, 0}, {100, 0}, 10, 0, 0, 0x59, {47, 0}, {100, 0}, {kGaugeRaised}, false},
        {"boost rounded up", {10, 0}, {100, 0}, 3, 0, 0x25, 0, {21, 0}, {100, 0}, {kGaugeRaised}, false},
        {"boost cut to the limit", {10, 0}, {100, 0}, 40, 0, 0x25, 0, {100, 0}, {100, 0}, {kFilled}, false},
        // 10 - 5: a negative boost takes its share off.
        {"a boost below zero", {10, 0}, {100, 0}, 10, 0, 0x25, 0, {15, 0}, {100, 0}, {kGaugeRaised}, false, -50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Set(c.gauge, c.max);
        Put16(boost, static_cast<u32>(c.percent));
        ov29conditions::SetConditionBit(target, 0x25, c.conditionB != 0);
        held.clear();
        if (c.condition) held[target] = {c.condition};
        Reset();
        Unname();
        Watch();
        Call(RaiseEntityGauge_routine, {user, target, c.amount, c.raise}, {0x100});
        ExpectNumbers(c.gauge2, c.max2, true);
        EXPECT_EQ(UserTexts(), c.texts);
        // The target named into slot 0, then again on its path; each line
        // (user, target, text).
        ExpectCallsTo(FormatEntityName_routine, {{0, target, 0}, {0, target, 0}});
        std::vector<fentest::ArgList> lines;
        for (u32 t : c.texts) lines.push_back({user, target, t});
        ExpectCallsTo(LogMessageIfSeen2_routine, lines);
        EXPECT_EQ(Cues(),
                  (c.effect48 ? std::vector<std::pair<u32, u32>>{{target, 48}} : std::vector<std::pair<u32, u32>>{}));
        EXPECT_TRUE(Rebuilt());
        EXPECT_TRUE(Named());
        EXPECT_FALSE(Named(1)) << "every name goes to slot 0";
    }
}

TEST_F(GaugeTest, RaiseWithoutTheFlagIsSilent) {
    Set({49, 500}, {100, 0});
    Reset();
    Watch();
    Call(RaiseEntityGauge_routine, {user, target, 10, 0}, {0});
    ExpectNumbers({59, 500}, {100, 0}, true);
    EXPECT_TRUE(UserTexts().empty());
}

TEST_F(GaugeTest, HeldRecord34RefusesANonLeader) {
    Put8(d + kDataHeldItem + kGameRecFlags, 1);
    Put16(d + kDataHeldItem + kGameRecId, 0x22);
    const struct {
        u32 leader;
        bool noHeld;
        u32 flag;
        bool refused;
    } cases[] = {{0, false, 1, true}, {0, false, 0, true}, {1, false, 1, false}, {0, true, 1, false}};
    for (const auto& c : cases) {
        Put8(d + kDataLeader, c.leader);
        held.clear();
        if (c.noHeld) held[target] = {0x6F};
        Set({10, 0}, {100, 0});
        Reset();
        Watch();
        Call(RaiseEntityGauge_routine, {user, target, 10, 0}, {c.flag});
        if (c.refused)
            watch->ExpectUnchanged();
        else
            ExpectNumbers({20, 0}, {100, 0}, true);
        EXPECT_EQ(UserTexts(), (c.refused ? (c.flag ? std::vector<u32>{kRefused} : std::vector<u32>{})
                                          : std::vector<u32>{kGaugeRaised}));
        EXPECT_EQ(Rebuilt(), !c.refused) << "no mask rebuild after a refusal";
    }
    Free(target);
    Reset();
    fentest::MemoryWatch all = WatchMemory();
    Call(RaiseEntityGauge_routine, {user, target, 10, 0}, {1});
    Call(LowerEntityGauge_routine, {user, target, 10, 0});
    all.ExpectUnchanged();
    EXPECT_TRUE(UserTexts().empty());
}

TEST_F(GaugeTest, LowerTheGaugeOrTheMaximum) {
    const struct {
        const char* what;
        Num gauge, max;
        u32 amount, lower;
        Num gauge2, max2;
        u32 text, effect;
    } cases[] = {
        {"gauge to zero, not below", {0, 300}, {100, 0}, 1, 0, {0, 0}, {100, 0}, kLower, 0},
        {"gauge borrows", {5, 200}, {100, 0}, 2, 0, {3, 200}, {100, 0}, kLower, 0},
        {"gauge unchanged", {5, 200}, {100, 0}, 0, 0, {5, 200}, {100, 0}, kLowerSame, 0},
        {"maximum cuts the gauge", {45, 0}, {50, 0}, 99, 10, {40, 0}, {40, 0}, kLowerMax, kPoolDEffect},
        {"maximum above the gauge", {20, 0}, {50, 0}, 0, 10, {20, 0}, {40, 0}, kLowerMax, kPoolDEffect},
        {"maximum already zero", {0, 0}, {0, 0}, 0, 5, {0, 0}, {0, 0}, kLowerMaxSame, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Set(c.gauge, c.max);
        Reset();
        Unname();
        Watch();
        Call(LowerEntityGauge_routine, {user, target, c.amount, c.lower});
        ExpectNumbers(c.gauge2, c.max2, true);
        // The target named into slot 0 (twice up front, once for its path);
        // the line under the user's key, the target deciding the sight.
        ExpectCallsTo(FormatEntityName_routine, {{0, target, 0}, {0, target, 0}, {0, target, 0}});
        ExpectCallsTo(LogMessageIfSeen2_routine, {{user, target, c.text}});
        EXPECT_EQ(UserTexts(), std::vector<u32>{c.text});
        EXPECT_EQ(Cues(), (c.effect ? std::vector<std::pair<u32, u32>>{{target, c.effect}}
                                    : std::vector<std::pair<u32, u32>>{}));
        EXPECT_TRUE(Rebuilt());
        EXPECT_TRUE(Named());
        EXPECT_FALSE(Named(1)) << "every name goes to slot 0";
    }
}

TEST_F(GaugeTest, EmptyANonLeaderOrLowerALeadersMaximum) {
    const struct {
        const char* what;
        u32 leader;
        bool noGauge;
        Num gauge;
        Num gauge2, max2;
        u32 text;
    } cases[] = {
        {"a thousandth is emptied", 0, false, {0, 1}, {0, 0}, {100, 0}, kEmptied},
        {"emptied", 0, false, {60, 0}, {0, 0}, {100, 0}, kEmptied},
        {"already empty", 0, false, {0, 0}, {0, 0}, {100, 0}, kAlreadyEmpty},
        {"no gauge by condition 18", 0, true, {60, 0}, {60, 0}, {100, 0}, kNoGauge},
        {"a leader loses 5 of its maximum", 1, false, {99, 0}, {95, 0}, {95, 0}, kLowerMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put8(d + kDataLeader, c.leader);
        ov29conditions::SetConditionBit(target, 0x12, c.noGauge);
        Set(c.gauge, {100, 0});
        Reset();
        Watch();
        Call(EmptyEntityGauge_routine, {user, target});
        ExpectNumbers(c.gauge2, c.max2, c.leader != 0);
        EXPECT_EQ(UserTexts(), std::vector<u32>{c.text});
        // A leader's lowering names the target thrice, the emptying once.
        ExpectCallsTo(FormatEntityName_routine, std::vector<fentest::ArgList>(c.leader != 0 ? 3 : 1, {0, target, 0}));
        ExpectCallsTo(LogMessageIfSeen2_routine, {{user, target, c.text}});
        EXPECT_EQ(Rebuilt(), c.leader != 0) << "only the lowering rebuilds the mask";
    }
}

} // namespace
} // namespace gauge_test
