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
using fentest::At32, fentest::At8;

constexpr u32 kRows = 0x02242000, kThresholds = 0x02242800, kGroups = 0x02243000, kLimits = 0x02243200;
constexpr u32 kKind = 0x128, kRow = 3; // an id past a byte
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
        // 22 and 23 reached from any value, so that their limits show on both sides.
        for (u32 n : {22u, 23u}) Plant32(kThresholds + 4 * n, static_cast<u32>(-1000));
        // Groups: 30 and 31 share one, every other number its own.
        Plant32(0x02058E64, kGroups);
        for (u32 n = 0; n <= 68; n++) Put16(kGroups + 2 * n, 100 + n);
        Put16(kGroups + 2 * 31, 100 + 30);
        Plant32(0x023021E8, kLimits);
        Plant32(0x023021EC, kLimits + 2);
        // Limits that no signed byte holds, so that both read as whole halfwords.
        Put16(kLimits, 300);
        Put16(kLimits + 2, static_cast<u32>(-300));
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
    void Enable(std::initializer_list<u32> numbers) {
        for (u32 w = 0; w < 12; w += 4) Plant32(d + kDataCondEnabled + w, 0);
        for (u32 n : numbers)
            Plant32(d + kDataCondEnabled + 4 * (n / 32),
                    Peek32(d + kDataCondEnabled + 4 * (n / 32)) | 1u << (n % 32));
    }
    // Rebuilds from `value`, whose whole effect is `changes`.
    // The party side asks game variable 3 once; the other side asks the
    // byte-BC veneer's routine once, for the block's byte.
    void Rebuild(u32 value, const std::vector<fentest::ChangedBytes>& changes) {
        Put16(d + kDataValue0E, value);
        for (u32 w = 0; w < 12; w += 4) Plant32(d + kDataCondEffective + w, 0xFFFFFFFF);
        const bool party = Peek8(d + kDataSide) == 0;
        const u32 byteBC = Peek8(d + kDataByteBC);
        ForgetCalls();
        CallChanging(UpdateConditionBits_routine, {d}, changes);
        ExpectCallsTo(kQuery, party ? std::vector<fentest::ArgList>{{3}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kByteTest, party ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{byteBC}});
    }
    // The three words of a bit array holding `numbers`.
    std::vector<fentest::ChangedBytes> Words(u32 array, std::initializer_list<u32> numbers) {
        u32 w[3] = {};
        for (u32 n : numbers) w[n / 32] |= 1u << (n % 32);
        return {At32(d + array, w[0]), At32(d + array + 4, w[1]), At32(d + array + 8, w[2])};
    }
    u32 d = 0;
};

TEST_F(ConditionBitsTest, PartySideKeepsOnlyEnabledReachedNumbers) {
    Put8(d + kDataSide, 0);
    Put8(d + kDataBehaviour, 0x5A);
    List({5, 0, 12, 64, 20});
    Enable({0, 5, 12, 20, 64});
    // 0 never, 20 and 64 not reached; the enabled bits and the behaviour only read.
    Rebuild(12, Words(kDataCondEffective, {5, 12}));
    Enable({12});
    Rebuild(68, Words(kDataCondEffective, {12})); // reached but not enabled: 5 and 64
    // The list's last entry is read.
    std::vector<u8> full(24, 5);
    full.push_back(12);
    List(full);
    Rebuild(12, Words(kDataCondEffective, {12}));
    // Not the next row's first: a full list has no 26th entry.
    Put8(kRows + 25 * (kRow + 1), 20);
    Enable({12, 20});
    Rebuild(20, Words(kDataCondEffective, {12}));
}

TEST_F(ConditionBitsTest, PartySideNumbers24And56And57) {
    Put8(d + kDataSide, 0);
    List({});
    Enable({56});
    Rebuild(0, Words(kDataCondEffective, {56}));
    Ov29Returns(kQuery, 1);
    Enable({57});
    Rebuild(0, Words(kDataCondEffective, {24, 57}) + Words(kDataCondEnabled, {24, 57}));
}

TEST_F(ConditionBitsTest, GroupsLetTheLaterListEntryWin) {
    Put8(d + kDataSide, 0);
    List({31, 30});
    Enable({30, 31});
    Rebuild(40, Words(kDataCondEffective, {30}));
    Put8(d + kDataSide, 1);
    Put8(d + kDataBehaviour, 0);
    List({30, 31});
    Enable({});
    Rebuild(40, Words(kDataCondEffective, {31}) + Words(kDataCondEnabled, {31}) +
                    std::vector{At8(d + kDataBehaviour, 2)});
}

TEST_F(ConditionBitsTest, OtherSideEnablesReachedNumbersAndDropsItsOwn) {
    Put8(d + kDataSide, 1);
    List({11, 20, 21, 22, 23, 33, 50});
    Enable({2});
    // 23 goes below the limit 300, 22 below -300 or with the +0xBC test; a
    // negative limit of 23 is compared as one.
    const struct {
        s32 value;
        u32 byteBC;
        std::initializer_list<u32> effective, enabled;
        s32 limit23 = 300;
    } cases[] = {
        {300, 0, {22, 23, 33, 50}, {2, 11, 20, 21, 22, 23, 33, 50}},
        {299, 0, {22, 33, 50}, {2, 11, 20, 21, 22, 23, 33, 50}},
        {50, 0, {22, 33, 50}, {2, 11, 20, 21, 22, 23, 33, 50}},
        {39, 9, {33}, {2, 11, 20, 21, 22, 23, 33}},
        {-300, 0, {22}, {2, 22, 23}},
        {-301, 0, {}, {2, 22, 23}},
        {-300, 0, {22, 23}, {2, 22, 23}, -400},
        {-300, 0, {22}, {2, 22, 23}, -299},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " " << c.byteBC << " " << c.limit23);
        Put16(kLimits, static_cast<u32>(c.limit23));
        Enable({2});
        Put8(d + kDataByteBC, c.byteBC);
        Put8(d + kDataBehaviour, 0);
        // Enabled bits are added, never cleared.
        Rebuild(static_cast<u32>(c.value), Words(kDataCondEffective, c.effective) +
                                               Words(kDataCondEnabled, c.enabled) +
                                               std::vector{At8(d + kDataBehaviour, 2)});
    }
}

} // namespace
} // namespace condition_bits_test
