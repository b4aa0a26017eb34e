// The mode's random state against a host model of the generator: seeding
// the master and the floors, the streams each floor starts from, and the
// bounded draw on the main sequence and on one stream, over the mode's real
// generator (its pool words planted over the same state).
#include <array>
#include <cstdint>

#include "game/overlays/ov29/tests/generator.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace random_state_test {
namespace {
using namespace ov29test;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kState = 0x02200000, kStreams = 0x02200100;
constexpr u32 kMultiplier = 0x5D588B65, kAddend = 0x00269EC3;

// The generator as its contract tells it.
struct RandModel {
    u32 mode = 0, count = 0, master = 0, main = 0, index = 0;
    std::array<u32, 5> streams{};
    u32 Rand16() {
        if (mode == 0) {
            main = main * kMultiplier + 1;
            count++;
            return main >> 16;
        }
        streams[index] = streams[index] * kMultiplier + kAddend;
        return streams[index] & 0xFFFF;
    }
    u32 Below(u32 n) { return static_cast<u32>((Rand16() & 0xFFFF) * n) >> 16; }
    u32 NextSeed() {
        const u32 a = master * kMultiplier + 1, b = a * kMultiplier + 1;
        master = b;
        return (b & 0x00FF0000) | (a >> 16) | 1;
    }
};

class RandomStateTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        Fill(kState, 0x20, 0xAA);
        Fill(kStreams, 24, 0xAA);
        Plant32(0x022EAA18, kState);
        Plant32(0x022EAC48, kState);
        Plant32(0x022EAA1C, kStreams);
        Plant32(0x022EA9C8, kMultiplier);
        // The generator's own words.
        Plant32(0x022EAA88, kState);
        Plant32(0x022EAA8C, kMultiplier);
        Plant32(0x022EAA90, kStreams);
        Plant32(0x022EAA94, kAddend);
    }
    u32 Master() { return Peek32(kState + 8); }
    u32 Stream(u32 i) { return Peek32(kStreams + 4 * i); }
};

TEST_F(RandomStateTest, MasterSeedIsOddAnd24BitsOrRestoredAsItStands) {
    const struct {
        u32 value, stored;
    } cases[] = {{0, 1}, {0xFFFFFFFF, 0x00FFFFFF}, {0x12345678, 0x00345679}, {0x00ABCDEF, 0x00ABCDEF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        MemoryWatch watch = WatchMemory();
        Call(RandStateSeedMaster_routine, {c.value});
        watch.ExpectChanges({At32(kState + 8, c.stored)});
        MemoryWatch read = WatchMemory();
        EXPECT_EQ(Call(RandStateGetMaster_routine, {}).r0, c.stored);
        read.ExpectUnchanged();
    }
    MemoryWatch watch = WatchMemory();
    Call(RandStateSetMaster_routine, {0x12345678});
    watch.ExpectChanges({At32(kState + 8, 0x12345678)});
    EXPECT_EQ(Call(RandStateGetMaster_routine, {}).r0, 0x12345678u);
}

TEST_F(RandomStateTest, FloorSeedsFollowFromTheMasterAlone) {
    RandModel model;
    Call(RandStateSeedMaster_routine, {0x00C0FFEE});
    model.master = 0x00C0FFEF;
    for (int floor = 0; floor < 4; floor++) {
        MemoryWatch watch = WatchMemory();
        const u32 seed = Call(RandStateNextSeed_routine, {}).r0;
        EXPECT_EQ(seed, model.NextSeed()) << floor;
        EXPECT_EQ(seed & 1, 1u);
        EXPECT_LT(seed, 1u << 24);
        watch.ExpectChanges({At32(kState + 8, model.master)}); // the master alone
    }
}

TEST_F(RandomStateTest, SeedingAFloorStartsTheMainSequenceAndEveryStream) {
    Plant32(kState + 4, 77);
    MemoryWatch seeded = WatchMemory();
    Call(RandStateSeedStreams_routine, {0x100});
    // The main seed, the draw counter and the five streams; nothing past
    // them, the master kept.
    std::vector<ChangedBytes> changes = {At32(kState + 0x0C, 0x101), At32(kState + 4, 0)};
    for (u32 i = 0; i < 5; i++) changes.push_back(At32(kStreams + 4 * i, 0x100));
    seeded.ExpectChanges(changes);

    Put8(kState, 1);
    Plant32(kState + 0x10, 3);
    MemoryWatch reset = WatchMemory();
    Call(RandStateReset_routine, {});
    reset.ExpectChanges({At8(kState, 0), At32(kState + 0x10, 0)}); // the seeds kept
}

TEST_F(RandomStateTest, DrawsBelowABoundOnTheMainSequenceThenOnOneStream) {
    RandModel model;
    Call(RandStateReset_routine, {});
    Call(RandStateSeedStreams_routine, {0x2468ACE0});
    model.main = 0x2468ACE1;
    model.streams.fill(0x2468ACE0);
    MemoryWatch main = WatchMemory();
    for (u32 n : {10u, 1u, 0u, 7u, 65536u, 100u})
        EXPECT_EQ(Call(StreamRandBelow_routine, {n}).r0, model.Below(n)) << n;
    // Every draw counted, even below 0 and 1; the streams kept.
    main.ExpectChanges({At32(kState + 4, 6), At32(kState + 0x0C, model.main)});

    // Stream mode on stream 2: only that stream moves.
    Put8(kState, 1);
    Plant32(kState + 0x10, 2);
    model.mode = 1;
    model.index = 2;
    MemoryWatch stream = WatchMemory();
    for (u32 n : {16u, 3u}) EXPECT_EQ(Call(StreamRandBelow_routine, {n}).r0, model.Below(n)) << n;
    stream.ExpectChanges({At32(kStreams + 8, model.streams[2])});
    EXPECT_NE(Stream(2), 0x2468ACE0u);
}

TEST_F(RandomStateTest, BoundScalesTheRawDrawWithAWrappingProduct) {
    const struct {
        u32 raw, n, want;
    } cases[] = {
        {0xFFFF, 65536, 0xFFFF}, // the raw draw itself
        {0xFFFF, 1, 0},          {0xFFFF, 0, 0},
        {0x8000, 10, 5},         {0xFFFF, 0x20000, 0xFFFE}, // 0x1FFFE0000 wraps to 0xFFFE0000
    };
    Put8(kState, 0);
    for (const auto& c : cases) {
        Plant32(kState + 0x0C, ov29generator::SeedFor({{0x10000, c.raw}}));
        EXPECT_EQ(Call(StreamRandBelow_routine, {c.n}).r0, c.want) << std::hex << c.raw << " " << c.n;
    }
}

} // namespace
} // namespace random_state_test
