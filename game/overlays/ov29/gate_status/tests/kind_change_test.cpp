// The random kind change where it ends without a change: a target that has
// changed already, an empty candidate list, and twenty draws that find only
// the target's own kind; the target's name cut to the routine's buffer. The candidate list, the id by modulus, the
// form kind, the generator, the naming and the log are the real routines.
#include <string>

#include "game/overlays/ov29/tests/gate_fixture.h"

namespace kind_change_test {
namespace {
using namespace gate_fixture;

constexpr u32 kAlready = 0x7601, kFail = 0x7602, kSet = 0x7603;
constexpr u32 kQualifyOffset = 0x2C000; // the candidates' qualifying halfwords, 8 bytes apart

class TargetKindChangeTest : public GateFixture {
protected:
    void SetUp() override {
        GateFixture::SetUp();
        const std::pair<u32, u32> words[] = {{0x023173FC, kAlready},       {0x02317400, kFail},
                                             {0x02317408, kSet},           {0x022E7CF4, kModeStatePointerWord},
                                             {0x022E7CF8, kQualifyOffset}, {0x0205449C, 10000},
                                             {0x022F94E0, 9000},           {0x022F94E8, 9100}};
        for (auto [pool, value] : words) Plant32(pool, value);
        user = Put(1);
        target = Put(5);
        d = Data(target);
        shown.insert(target);
        Put16(d + kDataKindId, 40);
    }
    // Candidate entry i of kind id `kind` (0 ends the list).
    void Candidate(u32 i, u32 kind) {
        Put16(Ms(0x2C964) + 8 * i + 6, kind);
        Put16(Ms(kQualifyOffset) + 8 * i, 1);
    }
    u32 user = 0, target = 0, d = 0;
};

TEST_F(TargetKindChangeTest, NoChangeWithoutAFreshKind) {
    const struct {
        const char* what;
        u32 ef;
        std::vector<u32> kinds;
        u32 text, draws;
    } cases[] = {
        {"changed already", 2, {41}, kAlready, 0},
        {"no candidates", 0, {}, kFail, 0},
        {"only its own kind, twenty draws", 3, {40, 40}, kFail, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put8(d + kDataHidden, c.ef);
        Put8(d + kDataCounterF0, 9);
        for (u32 i = 0; i < 4; i++) Candidate(i, i < c.kinds.size() ? c.kinds[i] : 0);
        PlantSeed(77);
        ForgetCalls();
        Drain();
        Call(ChangeTargetKind_routine, {user, target});
        EXPECT_EQ(Texts(), std::vector<u32>{c.text});
        EXPECT_EQ(DrawsTaken(), c.draws);
        EXPECT_EQ(S16(d + kDataKindId), 40);
        EXPECT_EQ(Peek8(d + kDataHidden), c.ef);
        EXPECT_EQ(Peek8(d + kDataCounterF0), 9u);
    }
}

// The target's name goes into a 64-byte buffer on the routine's stack, in
// front of the candidate list: a longer name is cut to 63 characters.
TEST_F(TargetKindChangeTest, LongNameIsCutToItsBuffer) {
    constexpr u32 kRecords = 0x0224E000;
    std::string name;
    for (u32 i = 0; i < 100; i++) name += static_cast<char>('A' + i % 26);
    Plant32(0x02024FC4, kRecords);
    PlantString(kRecords, name);
    Put8(d + kDataHidden, 3);
    for (u32 i = 0; i < 4; i++) Candidate(i, i < 2 ? 40 : 0);
    PlantSeed(77);
    Drain();
    Call(ChangeTargetKind_routine, {user, target});
    EXPECT_EQ(Texts(), std::vector<u32>{kFail});
    EXPECT_EQ(DrawsTaken(), 20u) << "the candidate list behind the name is intact";
    // The copy is left on the stack below the caller's.
    const std::string kept = name.substr(0, 63);
    u32 at = 0;
    for (u32 a = kStackTop - 0x1000; a + 64 <= kStackTop && at == 0; a += 4)
        if (String(a) == kept) at = a;
    ASSERT_NE(at, 0u) << "the name's copy on the stack";
    EXPECT_EQ(Peek8(at + 63), 0u);
}

} // namespace
} // namespace kind_change_test
