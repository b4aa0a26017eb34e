#include "game/tests/fixture/ipc_test.h"

namespace posters_test {
namespace {

using namespace fentest;

// Every post as the queue would receive it: id, then argument words 0-3.
class PosterTest : public IpcTest {
protected:
    void SetUp() override {
        IpcTest::SetUp();
        Fake(SysArm7CmdPost_routine.address, [this](u32* r) {
            posts.push_back({r[0], r[1], r[2], r[3], Rd(r[fen::SP])});
        });
        Fake(SysArm7CallbackSlotBump_routine.address, [this](u32* r) { bumps.push_back(r[0]); });
        Fake(SysArm7CallbackSlotSet_routine.address, [this](u32* r) {
            slotSets.push_back({r[0], r[1], r[2]});
            r[0] = sequence = (sequence + 1) & 0xFF;
        });
    }
    // Calls a poster with r0-r3 and up to six stack words; gives the record posted.
    // A poster stores nothing but on its own stack: the record is the queue's to fill.
    std::vector<u32> Post(u32 routine, std::vector<u32> regs, std::vector<u32> stack = {}) {
        posts.clear();
        callLog.calls.clear();
        OnGame([&] {
            u32* r = recomp.regs;
            r[fen::SP] -= 24;
            for (size_t i = 0; i < stack.size(); i++) Wr(r[fen::SP] + 4 * i, stack[i]);
            regs.resize(4, 0x3333);
            MemoryWatch watch = WatchMemory();
            Call(routine, {regs[0], regs[1], regs[2], regs[3]});
            watch.ExpectUnchanged();
            EXPECT_EQ(r[fen::SP], kStackTop - 24) << std::hex << routine;
            r[fen::SP] += 24;
        });
        EXPECT_EQ(posts.size(), 1u) << std::hex << routine;
        return posts.empty() ? std::vector<u32>{} : posts[0];
    }
    std::vector<std::vector<u32>> posts, slotSets;
    std::vector<u32> bumps;
    u32 sequence = 0xFE;
};

TEST_F(PosterTest, RecordsCarryTheTablesPacking) {
    using V = std::vector<u32>;
    // Whole words, each byte its own: a pass-through cut to a byte or halfword shows.
    constexpr u32 kW0 = 0x9A8B7C6D, kW1 = 0x8C7D6E5F, kW2 = 0xB1C2D3E4, kW3 = 0xF5061728;
    // clang-format off
    struct Case {
        u32 routine;
        V regs, stack, record;
    } cases[] = {
        {SysArm7Cmd01_routine.address, {0xA, 0xB, 0xC, 0xD}, {}, {1, 0xA, 0, 0xD, 0}}, // word 2 = caller's r3
        {SysArm7Cmd02_routine.address, {kW0, kW1, kW2, kW3}, {}, {2, kW0, kW1, kW2, kW3}},
        {SysArm7Cmd03_routine.address, {0xA, 0xB, 0xC, 0xE}, {}, {3, 0xA, 0, 0xE, 0}},
        {SysArm7Cmd06_routine.address, {kW0, kW1, kW2, kW3}, {}, {6, kW0, kW1, kW2, kW3}},
        {SysArm7Cmd07_routine.address, {0x11, 2, 3, 4}, {0x1FF}, {7, 0xFF000011, 2, 3, 4}},
        {SysArm7Cmd07Offset12_routine.address, {0x11, 2, 3}, {}, {7, 0x02000011, 2, 12, 3}},
        {SysArm7Cmd09_routine.address, {kW0, kW1, kW2, kW3}, {}, {9, kW0, kW1, kW2, 0}},
        {SysArm7Cmd12_routine.address, {kW0, kW1, kW2, kW3}, {}, {12, kW0, kW1, kW2, kW3}},
        {SysArm7Cmd14_routine.address, {0x1, 0x2, 0x3, 0x4}, {0x5, 0x6, 0x7, 0x8, 0x9, 0xA},
         {14, 0x1 | 0x9u << 16, 0x3, 0x6 | 0x8u << 22 | 0x7u << 24, 0x5 | 0xAu << 16 | 0x2u << 24 | 0x4u << 26}},
        {SysArm7Cmd15_routine.address, {1, 2, 3, 4}, {5, 6}, {15, 1, 3 | 4u << 8, 5u << 8 | 6, 2}},
        // Plain ors of whole words: nothing is cut to a byte or halfword.
        {SysArm7Cmd15_routine.address, {0x81234567, 0x9ABC, 0x800000F3, 0xA1B2}, {0xC3D4E5, 0x96},
         {15, 0x81234567, 0x80A1B2F3, 0xC3D4E596, 0x9ABC}},
        {SysArm7Cmd16_routine.address, {1, 2, 3, 4}, {5}, {16, 1, 2 | 3u << 8, 5 | 4u << 8, 0}},
        {SysArm7Cmd16_routine.address, {0x81234567, 0x800000F3, 0xA1B2, 0xC3D4E5}, {0x96},
         {16, 0x81234567, 0x80A1B2F3, 0xC3D4E596, 0}},
        {SysArm7Cmd17_routine.address, {1, 0, 0xC, 0xD}, {0, 0, 0}, {17, 0xC, 0xD, 0x80000000, 0}},
        {SysArm7Cmd17_routine.address, {1, 3, 0xC, 0xD}, {0, 0, 0}, {17, 0xC, 0xD, 0xC0000000, 0}},
        {SysArm7Cmd17_routine.address, {0, 0, 0xC, 0xD}, {1, 0, 1}, {17, 0xC, 0xD, 0x28000000, 0}},
        {SysArm7Cmd17_routine.address, {0, 1, 0xC, 0xD}, {0, 1, 0}, {17, 0xC, 0xD, 0x50000000, 0}},
        {SysArm7Cmd19_routine.address, {kW0, kW1, kW2, kW3}, {}, {19, kW0, kW1, 0, 0}},
        {SysArm7Cmd20_routine.address, {kW0, kW1, kW2, kW3}, {}, {20, kW0, kW1, kW2, 0}},
        {SysArm7Cmd21_routine.address, {kW0, kW1, kW2, kW3}, {}, {21, kW0, kW1, 0, 0}},
        {SysArm7Cmd25_routine.address, {kW0, kW1, kW2, kW3}, {}, {25, kW0, kW1, kW2, kW3}},
        {SysArm7Cmd26_routine.address, {kW0, kW1, kW2, kW3}, {}, {26, kW0, kW1, 0, 0}},
        {SysArm7Cmd27_routine.address, {kW0, kW1, kW2, kW3}, {}, {27, kW0, kW1, 0, 0}},
        {SysArm7Cmd31_routine.address, {kW0, kW1, kW2, kW3}, {}, {31, kW0, kW1, 0, 0}},
        {SysArm7Cmd32_routine.address, {kW0, kW1, kW2, kW3}, {}, {32, kW0, kW1, 0, 0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        EXPECT_EQ(Post(c.routine, c.regs, c.stack), c.record);
        ExpectCallList({{SysArm7CmdPost_routine.address, c.record}}); // the post is the poster's only call
    }
}

TEST_F(PosterTest, Command13CancelsTheSlotsOfItsLowByte) {
    struct Case {
        u32 slots;
        std::vector<u32> bumped;
    } cases[] = {{0x100, {}}, {0x85, {0, 2, 7}}, {0x1FF, {0, 1, 2, 3, 4, 5, 6, 7}}, {0, {}}};
    for (const Case& c : cases) {
        bumps.clear();
        EXPECT_EQ(Post(SysArm7Cmd13_routine.address, {1, 2, c.slots, 4}), (std::vector<u32>{13, 1, 2, c.slots, 4}));
        EXPECT_EQ(bumps, c.bumped) << std::hex << c.slots;
        std::vector<CallRow> expected;
        for (u32 slot : c.bumped) expected.push_back({SysArm7CallbackSlotBump_routine.address, {slot}});
        expected.push_back({SysArm7CmdPost_routine.address, {13, 1, 2, c.slots, 4}});
        ExpectCallList(expected); // every cancelled slot before the post
    }
}

TEST_F(PosterTest, Command18PostsTheSlotsNewSequenceNumber) {
    EXPECT_EQ(Post(SysArm7Cmd18_routine.address, {3, 0xB, 0xC, 0x02345678}, {0x99}),
              (std::vector<u32>{18, 3, 0xB, 0xC, 0xFF}));
    EXPECT_EQ(Post(SysArm7Cmd18_routine.address, {3, 0xB, 0xC, 0x02345678}, {0x99}),
              (std::vector<u32>{18, 3, 0xB, 0xC, 0x00}));
    EXPECT_EQ(slotSets, (std::vector<std::vector<u32>>{{3, 0x02345678, 0x99}, {3, 0x02345678, 0x99}}));
    // (slot, callback, argument), then the post with the new number; each post starts a fresh log
    ExpectCallList({{SysArm7CallbackSlotSet_routine.address, {3, 0x02345678, 0x99}},
                    {SysArm7CmdPost_routine.address, {18, 3, 0xB, 0xC, 0x00}}});
}

TEST_F(PosterTest, ForwardersJumpWithTheirFixedArguments) {
    std::vector<std::vector<u32>> seen;
    Fake(0x02310000, [&](u32* r) { seen.push_back({r[0], r[1], r[2], r[3]}); });
    Wr(0x0207C858, 0x02310000), Wr(0x0207C870, 0x02310000);
    MemoryWatch watch = WatchMemory();
    OnGame([&] {
        Call(SysArm7CmdParamForward6_routine.address, {0xA, 0xB, 0xC, 0xD});
        Call(SysArm7CmdParamForward4_routine.address, {0xA, 0xB, 0xC, 0xD});
    });
    watch.ExpectUnchanged();
    EXPECT_EQ(seen, (std::vector<std::vector<u32>>{{0xA, 6, 0xB, 2}, {0xA, 4, 0xB, 1}}));
    ExpectCallsTo(0x02310000, {{0xA, 6, 0xB, 2}, {0xA, 4, 0xB, 1}});
}

} // namespace
} // namespace posters_test
