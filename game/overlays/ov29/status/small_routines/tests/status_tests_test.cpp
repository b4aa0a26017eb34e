// The +0xD5 tests over the real bit-set test and percentage draw: the value
// answers 1 whatever the bits, else the side-0 bit answers 2 (for value 11
// only when the roll passes), else 0; a missing entity answers 0. The clear
// of the eight direction flags.
#include "game/overlays/ov29/tests/status_effect_fixture.h"
#include "game/overlays/ov29/tests/generator.h"

namespace status_tests_test {
namespace {
using namespace status_effect_fixture;
using ov29generator::Draw;

constexpr u32 kPercentPool = 0x023197A4, kTakenPool = 0x0231987C, kTaken = 0x021A7000;

class StatusTestsTest : public StatusEffectFixture, public ov29generator::WithGenerator<StatusTestsTest> {
protected:
    void SetUp() override {
        StatusEffectFixture::SetUp();
        shownOfRecordsOnly = true;
        UseGenerator();
        PlantS16(kPercentPool, 50);
        party = Healthy(1);
        other = Healthy(6);
    }
    // Bit n of the entity's bit set at data +0x228.
    void SetBit(u32 entity, u32 n) {
        const u32 word = Data(entity) + 0x228 + 4 * (n / 32);
        Plant32(word, Peek32(word) | 1u << (n % 32));
    }
    // A test stores nothing; the rolling one only moves the generator.
    u32 Test(const fen::Routine& routine, u32 entity) { return CallChanging(routine, {entity}, {}); }
    u32 Rolled(u32 entity) { return Call(StatusD5Test11_routine, {entity}).r0; }
    u32 party = 0, other = 0;
};

TEST_F(StatusTestsTest, TheValueAnswers1TheSideZeroBit2OtherwiseNothing) {
    const struct {
        const fen::Routine* routine;
        u32 value, bit;
    } tests[] = {{&StatusD5Special_routine, 14, 38}, {&StatusD5Test12_routine, 12, 39}};
    for (const auto& t : tests) {
        const std::string name = Hex(t.routine->address);
        for (u32 e : {party, other}) {
            Plant32(Data(e) + 0x22C, 0);
            Put8(Data(e) + 0xD5, t.value);
            EXPECT_EQ(Test(*t.routine, e), 1u) << name;
            Put8(Data(e) + 0xD5, t.value + 1);
            EXPECT_EQ(Test(*t.routine, e), 0u) << name;
            SetBit(e, t.bit);
            EXPECT_EQ(Test(*t.routine, e), e == party ? 2u : 0u) << name << ": only side 0 consults the bit";
            Plant32(Data(e) + 0x22C, 1u << ((t.bit + 1) % 32));
            EXPECT_EQ(Test(*t.routine, e), 0u) << name << ": the neighbouring bit";
        }
        Free(other);
        Put8(Data(other) + 0xD5, t.value);
        EXPECT_EQ(Test(*t.routine, other), 0u) << name;
        EXPECT_EQ(Test(*t.routine, 0), 0u) << name;
        Plant32(other + kEntKind, kKindActor);
    }
}

TEST_F(StatusTestsTest, Value11sBitAnswers2OnlyWhenThePercentageRollPasses) {
    PlantZero(Data(party) + kDataStatsBits, 20); // bit 37 not set yet
    Put8(Data(party) + 0xD5, 11);
    EXPECT_EQ(Test(StatusD5Test11_routine, party), 1u);
    EXPECT_EQ(DrawsTaken(), 0u) << "no roll for the value";
    Put8(Data(party) + 0xD5, 0);
    EXPECT_EQ(Test(StatusD5Test11_routine, party), 0u);
    EXPECT_EQ(DrawsTaken(), 0u) << "no roll without the bit";
    SetBit(party, 37);
    // The percentage is a signed halfword: -10 never passes.
    const struct {
        u32 percent, draw, result;
    } cases[] = {{50, 49, 2},    {50, 50, 0},     {0, 0, 0},     {100, 99, 2},
                 {0xFFF6, 0, 0}, {0x0105, 99, 2}, {0xFF05, 0, 0}}; // and read whole: past a byte either way
    for (const auto& c : cases) {
        Put16(Peek32(kPercentPool), c.percent);
        PlantDraws({Draw{100, c.draw}});
        EXPECT_EQ(Rolled(party), c.result) << c.percent << " " << c.draw;
        EXPECT_EQ(DrawsTaken(), 1u);
    }
    SetBit(other, 37);
    PlantDraws({Draw{100, 0}});
    EXPECT_EQ(Rolled(other), 0u);
}

TEST_F(StatusTestsTest, TheBitSetTestAnswersOnlyForSideZero) {
    SetBit(party, 70);
    SetBit(other, 70);
    EXPECT_EQ(CallChanging(EntityBitSet228Test_routine, {party, 70}, {}), 1u);
    EXPECT_EQ(CallChanging(EntityBitSet228Test_routine, {party, 71}, {}), 0u);
    EXPECT_EQ(CallChanging(EntityBitSet228Test_routine, {other, 70}, {}), 0u);
}

TEST_F(StatusTestsTest, TheEightTakenFlagsAreCleared) {
    Plant32(kTakenPool, kTaken);
    Fill(kTaken, 10, 0xFF);
    CallChanging(ClearDirectionTakenFlags_routine, {}, {fentest::ZerosAt(kTaken, 8)});
}

} // namespace
} // namespace status_tests_test
