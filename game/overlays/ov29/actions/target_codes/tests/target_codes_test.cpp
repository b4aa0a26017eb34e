// An action's target codes: the fixed answer for action 237, the two
// substitutions under definition kind 19 and flag bit 85, the flag-array bit
// of party-side entities only, and the selector test over both codes. The
// definition accessors, the kind-byte test and the bit-array test are the
// real ones over a small definition table.
#include "game/tests/fixture/grid_entities.h"

namespace target_codes_test {
namespace {
using namespace entity_fixture;

constexpr u32 kDesc = 0x02230000, kRecords = 0x02230100, kInst = 0x02232000;
constexpr u32 kSubstitute = 0x0123; // the pool word's value
constexpr u32 kDefId = 40, kSwapped = 115, kSwappedTo = 97;

class AimTargetCodesTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        for (u32 pool : {0x020139E8u, 0x02013860u, 0x02013B6Cu}) Plant32(pool, kDesc);
        Plant32(kDesc + 8, kRecords);
        Fill(kRecords, 26 * 300, 0);
        Plant32(0x0231AD34, kSubstitute);
        e = PutActor(2);
        d = ActorData(2);
        Action(kDefId);
    }
    void Action(u32 id) {
        Fill(kInst, 8, 0);
        Put16(kInst + 4, id);
    }
    void Codes(u32 id, u32 code0, u32 code1, u32 kind21 = 0) {
        Put16(kRecords + 26 * id + 4, code0);
        Put16(kRecords + 26 * id + 6, code1);
        Put8(kRecords + 26 * id + 21, kind21);
    }
    void FlagBit(u32 n, bool on) {
        const u32 word = d + kDataStatsBits + 4 * (n / 32);
        Plant32(word, on ? Peek32(word) | 1u << (n % 32) : Peek32(word) & ~(1u << (n % 32)));
    }
    // The readers store nothing.
    u32 Code(u32 which) { return CallChanging(DefInstTargetCode_routine, {e, kInst, which}, {}); }
    u32 e = 0, d = 0;
};

TEST_F(AimTargetCodesTest, Action237WithoutKindByte14IsTheSelfArea) {
    Codes(237, 0x0042, 0x0051);
    Action(237);
    EXPECT_EQ(Code(0), 0x73u);
    EXPECT_EQ(Code(1), 0x51u) << "code 1 is read from the definition";
    Put8(d + kDataKindBytes + 1, 14);
    EXPECT_EQ(Code(0), 0x42u);
    // Its neighbours are read like any action.
    Put8(d + kDataKindBytes + 1, 0);
    // 0x1ED (493) ends in 237's byte and is read like any other.
    for (u32 id : {236u, 238u, 0x1EDu}) {
        Codes(id, 0x0942, 0x0051); // the whole halfword
        Action(id);
        EXPECT_EQ(Code(0), 0x0942u) << id;
    }
}

TEST_F(AimTargetCodesTest, KindNineteenAndFlag85Substitute) {
    const struct {
        u32 kind21, side, flag, code, want;
    } cases[] = {
        {19, 0, 1, kSwapped, kSwappedTo},
        {19, 0, 1, kSubstitute, kSubstitute - 18},
        {19, 0, 1, 0x0062, 0x0062},
        {19, 1, 1, kSwapped, kSwapped}, // the flag bit counts on the party's side only
        {19, 0, 0, kSwapped, kSwapped},
        {18, 0, 1, kSwapped, kSwapped},
        {19, 0, 1, 0xFFF3, 0xFFFFFFF3u}, // a negative code comes back sign-extended
    };
    for (const auto& c : cases) {
        Codes(kDefId, 0, c.code, c.kind21);
        Put8(d + kDataSide, c.side);
        FlagBit(85, c.flag != 0);
        EXPECT_EQ(Code(1), c.want) << c.kind21 << " " << c.side << " " << c.flag << " " << std::hex << c.code;
    }
}

TEST_F(AimTargetCodesTest, FlagBitReadsTheArrayOfPartySideEntities) {
    PlantZero(d + kDataStatsBits, 20); // no bit set but the one each case sets
    for (u32 n : {0u, 31u, 32u, 85u}) {
        FlagBit(n, true);
        Put8(d + kDataSide, 0);
        EXPECT_EQ(CallChanging(EntityBit228Test_at_0231A87C_routine, {e, n}, {}), 1u) << n;
        EXPECT_EQ(CallChanging(EntityBit228Test_at_0231A87C_routine, {e, n + 1}, {}), 0u) << n + 1;
        Put8(d + kDataSide, 1);
        EXPECT_EQ(CallChanging(EntityBit228Test_at_0231A87C_routine, {e, n}, {}), 0u) << n;
        FlagBit(n, false);
    }
}

TEST_F(AimTargetCodesTest, SelectorTestOverBothCodes) {
    const struct {
        u32 code0, code1, want;
    } cases[] = {
        {0x0062, 0x0053, 1},                      // relation 3 in code 1
        {0x0062, 0x0051, 1}, {0x0072, 0x0050, 1}, // the self area in code 0
        {0x0062, 0x0050, 0}, {0x0064, 0x0050, 1}, {0x0066, 0x0052, 1}, {0x0061, 0x0054, 1}, {0x0065, 0x0054, 0},
        {0x0F02, 0x0F06, 0}, {0x0063, 0x0050, 1}, {0x0067, 0x0057, 0}, {0x0060, 0x0070, 0},
    };
    for (const auto& c : cases) {
        Codes(kDefId, c.code0, c.code1);
        EXPECT_EQ(CallChanging(DefInstTargetCodeTest_routine, {e, kInst}, {}), c.want)
            << std::hex << c.code0 << " " << c.code1;
    }
}

} // namespace
} // namespace target_codes_test
