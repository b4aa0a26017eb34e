// The effective condition bits rebuilt from the kind's list: the party
// side's filter by the enabled bits, numbers 24, 56 and 57, the other side's
// enabled bits, the numbers it never keeps and its mode byte, the group rule
// and the threshold edges. The kind table, the list and threshold tables,
// the bit array routines with the group table are the real routines; the
// game-variable query (the game-variable store behind it) and the byte-BC
// veneer (another part) are doubled by their contracts.
#include "game/overlays/ov29/tests/animation_fixture.h"

namespace condition_bits_test {
namespace {
using namespace animation_fixture;

constexpr u32 kRows = 0x02242000, kThresholds = 0x02242800, kGroups = 0x02243000, kLimits = 0x02243200;
constexpr u32 kKind = 40, kRow = 3;
constexpr u32 kQuery = GameVarQuery8_routine.address, kByteTest = 0x02310000;

class ConditionBitsTest : public AnimationFixture {
protected:
    void SetUp() override {
        AnimationFixture::SetUp();
        Put8(KindEntry(kKind) + 23, kRow);
        Plant32(0x02058E88, kRows);
        Fill(kRows, 25 * 8, 255);
        Plant32(0x02058D00, kThresholds);
        for (u32 n = 0; n <= 68; n++) Plant32(kThresholds + 4 * n, n); // number n reached from value n
        // Groups: 30 and 31 share one, every other number its own.
        Plant32(0x02058E64, kGroups);
        for (u32 n = 0; n <= 68; n++) Put16(kGroups + 2 * n, 100 + n);
        Put16(kGroups + 2 * 31, 100 + 30);
        Plant32(0x023021E8, kLimits);
        Plant32(0x023021EC, kLimits + 2);
        Put16(kLimits, 40);
        Put16(kLimits + 2, static_cast<u32>(-5));
        Ov29Returns(kQuery, 0);
        Plant32(0x022FBDEC, kByteTest); // CallWithDataByteBC's routine: 1 for the byte 9
        Ov29Fake(kByteTest, [](u32* r) { return r[0] == 9 ? 1u : 0u; });
        d = ActorData(5);
        PutActor(5);
        Put16(d + kDataId, kKind);
    }
    void List(const std::vector<u8>& numbers) {
        Fill(kRows + 25 * kRow, 25, 255);
        PlantBytes(kRows + 25 * kRow, numbers);
    }
    std::vector<u32> Bits(u32 array) {
        std::vector<u32> out;
        for (u32 n = 0; n < 96; n++)
            if (Peek32(d + array + 4 * (n / 32)) >> (n % 32) & 1) out.push_back(n);
        return out;
    }
    void Enable(std::initializer_list<u32> numbers) {
        for (u32 w = 0; w < 12; w += 4) Plant32(d + kDataCondEnabled + w, 0);
        for (u32 n : numbers)
            Plant32(d + kDataCondEnabled + 4 * (n / 32),
                    Peek32(d + kDataCondEnabled + 4 * (n / 32)) | 1u << (n % 32));
    }
    void Rebuild(u32 value) {
        Put16(d + kDataValue0E, value);
        for (u32 w = 0; w < 12; w += 4) Plant32(d + kDataCondEffective + w, 0xFFFFFFFF);
        Call(UpdateConditionBits_routine, {d});
    }
    u32 d = 0;
};

TEST_F(ConditionBitsTest, PartySideKeepsOnlyEnabledReachedNumbers) {
    Put8(d + kDataSide, 0);
    Put8(d + kDataBehaviour, 0x5A);
    List({5, 0, 12, 64, 20});
    Enable({0, 5, 12, 20, 64});
    Rebuild(12);
    EXPECT_EQ(Bits(kDataCondEffective), (std::vector<u32>{5, 12})) << "0 never, 20 and 64 not reached";
    EXPECT_EQ(Bits(kDataCondEnabled), (std::vector<u32>{0, 5, 12, 20, 64})) << "the enabled bits are only read";
    Enable({12});
    Rebuild(68);
    EXPECT_EQ(Bits(kDataCondEffective), (std::vector<u32>{12})) << "reached but not enabled: 5 and 64";
    EXPECT_EQ(Peek8(d + kDataBehaviour), 0x5Au) << "the party side's behaviour left as it was";
}

TEST_F(ConditionBitsTest, PartySideNumbers24And56And57) {
    Put8(d + kDataSide, 0);
    List({});
    Enable({56});
    Rebuild(0);
    EXPECT_EQ(Bits(kDataCondEffective), (std::vector<u32>{56}));
    ASSERT_EQ(CallsTo(kQuery).size(), 1u);
    EXPECT_EQ(CallsTo(kQuery)[0].r0, 3u);
    Ov29Returns(kQuery, 1);
    Enable({57});
    Rebuild(0);
    EXPECT_EQ(Bits(kDataCondEffective), (std::vector<u32>{24, 57}));
    EXPECT_EQ(Bits(kDataCondEnabled), (std::vector<u32>{24, 57}));
    EXPECT_EQ(CallsTo(kByteTest).size(), 0u);
}

TEST_F(ConditionBitsTest, GroupsLetTheLaterListEntryWin) {
    Put8(d + kDataSide, 0);
    List({31, 30});
    Enable({30, 31});
    Rebuild(40);
    EXPECT_EQ(Bits(kDataCondEffective), (std::vector<u32>{30}));
    Put8(d + kDataSide, 1);
    List({30, 31});
    Enable({});
    Rebuild(40);
    EXPECT_EQ(Bits(kDataCondEffective), (std::vector<u32>{31}));
    EXPECT_EQ(Bits(kDataCondEnabled), (std::vector<u32>{31}));
}

TEST_F(ConditionBitsTest, OtherSideEnablesReachedNumbersAndDropsItsOwn) {
    Put8(d + kDataSide, 1);
    List({11, 20, 21, 22, 23, 33, 50});
    Enable({2});
    const struct {
        u32 value, byteBC;
        std::vector<u32> effective;
    } cases[] = {
        {50, 0, {22, 23, 33, 50}},
        {39, 0, {22, 33}},
        {39, 9, {33}},
        {static_cast<u32>(-6), 0, {}},
    };
    for (const auto& c : cases) {
        Put8(d + kDataByteBC, c.byteBC);
        Put8(d + kDataBehaviour, 0);
        Rebuild(c.value);
        EXPECT_EQ(Bits(kDataCondEffective), c.effective) << static_cast<s32>(c.value) << " " << c.byteBC;
        EXPECT_EQ(Peek8(d + kDataBehaviour), 2u);
    }
    EXPECT_EQ(Bits(kDataCondEnabled), (std::vector<u32>{2, 11, 20, 21, 22, 23, 33, 50}))
        << "enabled bits are added, never cleared";
    EXPECT_EQ(CallsTo(kQuery).size(), 0u);
    const auto asked = CallsTo(kByteTest);
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[2].r0, 9u) << "the block's byte +0xBC";
}

} // namespace
} // namespace condition_bits_test
