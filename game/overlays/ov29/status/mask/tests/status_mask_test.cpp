// The 64-bit status mask against a host bit model: the fifteen table
// entries its status bytes select, the exemption of group +0xBD, the low
// points bit with its capped quarter, the +0x62 case and the floor bit; the
// rebuild over the third list and the copy out.
#include <array>
#include <cstdint>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_services.h"
#include "game/tests/fixture/grid_entities.h"

namespace status_mask_test {
namespace {
using namespace entity_fixture;
using u64 = std::uint64_t;
using fentest::At32;
using fentest::At8;
using ov29watch::RecordWatch;
using ov29watch::Span;

constexpr u32 kTables = 0x02200000; // fifteen tables of eight entries, 64 bytes each
constexpr std::array<u32, 15> kStatusBytes = {0xBD, 0xBF, 0xC4, 0xD0, 0xD2, 0xD5, 0xD8, 0xE0,
                                              0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF5, 0xF7};
constexpr u32 kCap = 100, kOut = 0x02210000;
constexpr u32 kBit13 = 1u << 13, kBit24 = 1u << 24, kBit25 = 1u << 25, kBit27 = 1u << 27;

// Each table entry a pattern of its own; zero for value 0 of every table.
constexpr u32 EntryLo(u32 g, u32 v) {
    return v == 0 ? 0 : (0x9E3779B9u * (g * 8 + v)) & ~(kBit13 | kBit24 | kBit25 | kBit27);
}
constexpr u32 EntryHi(u32 g, u32 v) { return v == 0 ? 0 : (g + 1) << (v * 3); }

class StatusMaskTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        ov29status::PlantMaskTables([this](u32 a, u32 v) { Plant32(a, v); }, kTables, 64, 8, kCap,
                                    [](u32 g, u32 v) {
                                        return ov29status::MaskEntry{EntryLo(g, v), EntryHi(g, v)};
                                    });
    }
    // An actor whose values are all at their floors and whose points are full.
    u32 Healthy(u32 slot) {
        const u32 e = PutActor(slot), d = ActorData(slot);
        PlantNoStatuses(e);
        Put8(d + kDataHeldItem + kGameRecFlags, 0); // no held record
        Put8(d + kDataByte156, 0);
        for (u32 w : {0x34u, 0x38u, 0x3Cu, 0x40u}) Plant32(d + w, 256);
        for (u32 h : {0x24u, 0x26u, 0x28u, 0x2Au, 0x2Cu, 0x2Eu}) Put16(d + h, 10);
        Put16(d + kDataBonusMax, 20);
        Put16(d + kDataBaseMax, 20);
        Put16(d + kDataPoints, 40);
        return e;
    }
    u64 Mask(u32 slot) {
        return Peek32(ActorData(slot) + kDataStatusMask) | u64{Peek32(ActorData(slot) + kDataStatusMask + 4)} << 32;
    }
    u64 Refresh(u32 slot) {
        Call(RefreshStatusMask_routine, {Actor(slot)});
        return Mask(slot);
    }
    // The model: OR of the selected entries, group 0 left out when exempt.
    static u64 Tables(const std::array<u32, 15>& values, bool exempt = false) {
        u64 m = 0;
        for (u32 g = exempt ? 1 : 0; g < 15; g++) m |= EntryLo(g, values[g]) | u64{EntryHi(g, values[g])} << 32;
        return m;
    }
    void SetStatuses(u32 slot, const std::array<u32, 15>& values) {
        for (u32 g = 0; g < 15; g++) Put8(ActorData(slot) + kStatusBytes[g], values[g]);
    }
};

TEST_F(StatusMaskTest, RebuiltWholeFromTheStatusTables) {
    // Every byte of the block the rebuild does not read is poison: the mask's
    // two words are its only stores.
    const u32 d = ActorData(4);
    ov29watch::PoisonExcept(*nds, d, kDataBytes,
                            {{d + kDataId, 2},
                             {d + kDataSide, 1},
                             {d + kDataPoints, 8},
                             {d + 0x24, 12},
                             {d + 0x34, 16},
                             {d + kDataHeldItem, 1},
                             {d + 0xBD, 0x42}});
    Healthy(4);
    const std::array<u32, 15> values = {3, 1, 7, 0, 2, 5, 0, 4, 6, 1, 1, 2, 0, 7, 3};
    SetStatuses(4, values);
    Plant32(d + kDataStatusMask, 0xFFFFFFFF);
    Plant32(d + kDataStatusMask + 4, 0xFFFFFFFF);
    {
        RecordWatch watch(*nds, {{Actor(4), kGridEntityBytes}, {d, kDataBytes}});
        EXPECT_EQ(Refresh(4), Tables(values));
        watch.ExpectChanges({At32(d + kDataStatusMask, static_cast<u32>(Tables(values))),
                             At32(d + kDataStatusMask + 4, static_cast<u32>(Tables(values) >> 32))});
    }

    SetStatuses(4, {});
    Put8(ActorData(4) + 0xFD, 1);
    EXPECT_EQ(Refresh(4), u64{kBit24});
    Put8(ActorData(4) + 0xFE, 9);
    EXPECT_EQ(Refresh(4), u64{kBit24 | kBit25});
}

TEST_F(StatusMaskTest, GroupBDLeftOutForTheExemptIds) {
    Healthy(5);
    // +0xBF set beside +0xBE: the exemption reads its byte alone.
    const std::array<u32, 15> values = {5, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0};
    SetStatuses(5, values);
    const struct {
        s32 id;
        u32 be;
        bool exempt;
    } cases[] = {{185, 127, true}, {785, 127, true}, {185, 126, false}, {186, 127, false}, {-185, 127, false}};
    for (const auto& c : cases) {
        Put16(ActorData(5) + kDataId, c.id);
        Put8(ActorData(5) + kDataStatusBE, c.be);
        EXPECT_EQ(Refresh(5), Tables(values, c.exempt)) << c.id << " " << c.be;
    }
}

TEST_F(StatusMaskTest, LowPointsAgainstTheCappedQuarter) {
    const struct {
        u32 side;
        s32 bonus, base, points;
        bool low;
    } cases[] = {
        {0, 4, 3, 1, false},      {0, 4, 3, 0, true},      // maximum 7: the quarter is 1
        {0, 300, 100, 25, false}, {0, 300, 100, 24, true}, // capped at 100
        {0, 20, 20, 10, false},   {0, 20, 20, 9, true},
        {0, -4, -3, -1, false},   {0, -4, -3, -2, true}, // -7 / 4 rounds toward zero
        {1, 20, 20, 0, false},                           // a second-list actor never
    };
    for (const auto& c : cases) {
        Healthy(0);
        Put8(ActorData(0) + kDataSide, c.side);
        Put16(ActorData(0) + kDataBonusMax, c.bonus);
        Put16(ActorData(0) + kDataBaseMax, c.base);
        Put16(ActorData(0) + kDataPoints, c.points);
        EXPECT_EQ(Refresh(0), c.low ? u64{kBit13} : 0u) << c.bonus << "+" << c.base << " " << c.points;
    }
}

TEST_F(StatusMaskTest, ModeByteAndByte62AlsoSetTheLowBit) {
    Healthy(6);
    Put8(ActorData(6) + kDataSide, 1);
    const struct {
        u32 mode78D, byte62;
        bool low;
    } cases[] = {{1, 1, true}, {1, 0xFF, true}, {1, 2, false}, {0, 1, false}};
    for (const auto& c : cases) {
        SetMs8(kMsByte78D, c.mode78D);
        Put8(ActorData(6) + 0x62, c.byte62);
        EXPECT_EQ(Refresh(6), c.low ? u64{kBit13} : 0u) << c.mode78D << " " << c.byte62;
    }
}

TEST_F(StatusMaskTest, FloorBitForAnyValueBelowItsFloor) {
    const struct {
        u32 offset, bytes;
    } values[] = {{0x34, 4}, {0x38, 4}, {0x3C, 4}, {0x40, 4}, {0x24, 2},
                  {0x26, 2}, {0x28, 2}, {0x2A, 2}, {0x2C, 2}, {0x2E, 2}};
    for (const auto& v : values) {
        const u32 floor = v.bytes == 4 ? 256 : 10;
        for (s32 delta : {0, -1, -1000}) {
            Healthy(7);
            const u32 value = floor + static_cast<u32>(delta);
            if (v.bytes == 4)
                Plant32(ActorData(7) + v.offset, value);
            else
                Put16(ActorData(7) + v.offset, value);
            EXPECT_EQ(Refresh(7), delta < 0 ? u64{kBit27} : 0u) << std::hex << v.offset << " " << std::dec << delta;
        }
    }
}

TEST_F(StatusMaskTest, NothingWrittenWithoutAnEntity) {
    Healthy(8);
    Plant32(ActorData(8) + kDataStatusMask, 0x12345678);
    Plant32(ActorData(8) + kDataStatusMask + 4, 0x9ABCDEF0);
    Free(Actor(8));
    constexpr u32 kExists = EntityExists_at_022E37B8_routine.address;
    Ov29Through(kExists, &EntityExists);
    // A free record or none: asked once, nothing stored, nothing more called.
    for (u32 e : {Actor(8), 0u}) {
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(RefreshStatusMask_routine, {e});
        watch.ExpectUnchanged();
        ExpectCallList({{kExists, {e}}});
    }
    EXPECT_EQ(Mask(8), 0x9ABCDEF012345678u);
}

TEST_F(StatusMaskTest, AllThirdListMasksAndTheirMarks) {
    Healthy(1);
    Healthy(9);
    Healthy(10);
    SetStatuses(1, {2});
    SetStatuses(9, {0, 3});
    Free(Actor(10));
    Plant32(ActorData(10) + kDataStatusMask, 0x12345678);
    Plant32(ActorData(10) + kDataStatusMask + 4, 0x9ABCDEF0);
    for (u32 k = 0; k < kThirdListSlots; k++) Plant32(Ms(kMsThirdListPtrs) + 4 * k, 0);
    Plant32(Ms(kMsThirdListPtrs) + 0, Actor(9));
    Plant32(Ms(kMsThirdListPtrs) + 4 * 7, Actor(10));
    Plant32(Ms(kMsThirdListPtrs) + 4 * 19, Actor(1));
    // A live actor in the word just past the list is not of it.
    Healthy(11);
    SetStatuses(11, {2});
    Plant32(ActorData(11) + kDataStatusMask, 0x12345678);
    Plant32(ActorData(11) + kDataStatusMask + 4, 0x9ABCDEF0);
    Put8(ActorData(11) + 0x156, 0);
    Plant32(Ms(kMsThirdListPtrs) + 4 * kThirdListSlots, Actor(11));

    Ov29Through(RefreshStatusMask_routine.address, &RefreshStatusMask);
    ForgetCalls();
    Call(RefreshAllStatusMasks_routine, {0});
    // (entity) for each live one, in the list's order, through its last slot.
    ExpectCallsTo(RefreshStatusMask_routine.address, {{Actor(9)}, {Actor(1)}});
    EXPECT_EQ(Mask(9), Tables({0, 3}));
    EXPECT_EQ(Mask(1), Tables({2}));
    EXPECT_EQ(Mask(10), 0x9ABCDEF012345678u) << "a free record is passed over";
    for (u32 slot : {1u, 9u, 10u}) EXPECT_EQ(Peek8(ActorData(slot) + 0x156), 0u);

    // The mark is a byte of its own between poisoned neighbours.
    for (u32 slot : {1u, 9u, 10u}) PlantBytes(ActorData(slot) + 0x155, {0xA5, 0, 0x5A});
    RecordWatch watch(*nds, {{ActorData(1), kDataBytes}, {ActorData(9), kDataBytes}, {ActorData(10), kDataBytes}});
    Call(RefreshAllStatusMasks_routine, {2});
    watch.ExpectChanges({At8(ActorData(1) + 0x156, 1), At8(ActorData(9) + 0x156, 1)});
    EXPECT_EQ(Mask(11), 0x9ABCDEF012345678u);
    EXPECT_EQ(Peek8(ActorData(11) + 0x156), 0u);
}

TEST_F(StatusMaskTest, CopyOutLowWordFirst) {
    PutActor(2);
    Plant32(ActorData(2) + kDataStatusMask, 0x89ABCDEF);
    Plant32(ActorData(2) + kDataStatusMask + 4, 0x01234567);
    fentest::MemoryWatch watch = WatchMemory();
    Call(GetStatusMask_routine, {kOut, Actor(2)});
    watch.ExpectStores({{kOut, 4, 0x89ABCDEF}, {kOut + 4, 4, 0x01234567}});
    watch.ExpectChanges({fentest::At32(kOut, 0x89ABCDEF), fentest::At32(kOut + 4, 0x01234567)});
}

} // namespace
} // namespace status_mask_test
