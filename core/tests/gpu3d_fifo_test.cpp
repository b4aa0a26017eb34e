// The geometry engine's command queues and cycle model: where entries go,
// how packed words decode, what command streams cost, the FIFO stall of the
// ARM9 under the real frame loop, the FIFO interrupt and the swap wait.
#include <utility>
#include <vector>

#include "core/arm/arm.h"
#include "core/tests/gpu3d_fixture.h"

namespace Tessarin::testing {
namespace gpu3d_fifo_test {
namespace {

constexpr u32 kStallBit = 1u << 31;

using Entry = std::pair<u8, u32>;

std::vector<Entry> Queued(const GPU3D& e) {
    std::vector<Entry> out;
    for (u32 i = 0; i < e.pipe_count; i++) {
        const auto& c = e.cmd_pipe[(e.pipe_read + i) & 3];
        out.push_back({c.command, c.param});
    }
    for (u32 i = 0; i < e.fifo_count; i++) {
        const auto& c = e.cmd_fifo[(e.fifo_read + i) & 255];
        out.push_back({c.command, c.param});
    }
    return out;
}

using Gpu3dFifo = Gpu3dTest;

TEST_F(Gpu3dFifo, PipeFillsBeforeTheFifo) {
    for (u32 i = 0; i < 4; i++) Send(0x15);
    EXPECT_EQ(engine().pipe_count, 4u);
    EXPECT_EQ(engine().fifo_count, 0u);
    for (u32 i = 0; i < 200; i++) Send(0x15);
    // The read catches the engine up: it runs the first entry, which leaves a
    // full pipe and so takes nothing from the FIFO.
    u32 stat = nds->ARM9IORead32(kGxStat);
    EXPECT_EQ((stat >> 16) & 0x1FF, 200u);
    EXPECT_TRUE(stat & (1u << 27));
    EXPECT_FALSE(stat & (1u << 25)) << "more than half full";
    EXPECT_FALSE(stat & (1u << 26));
    EXPECT_EQ(engine().pipe_count, 3u);
}

TEST_F(Gpu3dFifo, GxstatCountsOnlyTheFifo) {
    for (u32 i = 0; i < 3; i++) Send(0x15);
    u32 stat = nds->ARM9IORead32(kGxStat);
    EXPECT_EQ((stat >> 16) & 0x1FF, 0u) << "the entries sit in the pipe";
    EXPECT_TRUE(stat & (1u << 27));
    EXPECT_TRUE(stat & (1u << 26));
}

TEST_F(Gpu3dFifo, PackedWordsDecode) {
    struct Case {
        const char* name;
        std::vector<u32> writes;
        std::vector<Entry> queued;
    };
    const Case cases[] = {
        {"a zero word is one command 0", {0x00000000}, {{0x00, 0}}},
        {"leading zero byte skipped, NORMAL waits for its parameter", {0x00002100, 0x1234}, {{0x21, 0x1234}}},
        {"four commands without parameters",
         {0x41151115},
         {{0x15, 0x41151115}, {0x11, 0x41151115}, {0x15, 0x41151115}, {0x41, 0x41151115}}},
        {"parameterless command takes the word just written",
         {0x00231110, 1, 0xAAAA, 0xBBBB},
         {{0x10, 1}, {0x11, 1}, {0x23, 0xAAAA}, {0x23, 0xBBBB}}},
    };
    for (const Case& c : cases) {
        SetUp();
        for (u32 w : c.writes) nds->ARM9IOWrite32(kGxFifo, w);
        EXPECT_EQ(Queued(engine()), c.queued) << c.name;
        EXPECT_EQ(engine().packed_left, 0u) << c.name;
    }
}

TEST_F(Gpu3dFifo, SixteenBitWritesToTheFifoAreIgnored) {
    StderrCapture log;
    nds->ARM9IOWrite16(kGxFifo + 0x54, 0);
    EXPECT_EQ(engine().pipe_count, 0u);
}

// Engine cycles from the moment a stream is queued on an idle engine until
// GXSTAT reports it idle again; the sums follow the command table.
TEST_F(Gpu3dFifo, CommandStreamsCostTheirCycles) {
    const u32 attr = 0x001F00C0; // opaque, both faces drawn
    const u32 v0 = Pack16(0, 0), v1 = Pack16(Fx(0.5), 0), v2 = Pack16(0, Fx(0.5));
    struct Case {
        const char* name;
        std::vector<std::pair<u8, std::vector<u32>>> stream;
        u32 cycles;
    };
    std::vector<u32> m16(16, 0x1000);
    const Case cases[] = {
        // Class A entry (1), one per further parameter (15), completion 19.
        {"MTX_MULT_4x4, position mode", {{0x10, {1}}, {0x18, m16}}, 1 + 1 + 15 + 19},
        {"MTX_MULT_4x4, mode 2", {{0x10, {2}}, {0x18, m16}}, 1 + 1 + 15 + 49},
        {"MTX_IDENTITY in texture mode has no completion", {{0x10, {3}}, {0x15, {0}}}, 1 + 1},
        // 1 + 1 charged, then the lighting stage stays busy for 7.
        {"NORMAL without lights", {{0x21, {0}}}, 2 + 7},
        {"COLOR after NORMAL waits for the lighting stage", {{0x21, {0}}, {0x20, {0x7FFF}}}, 2 + 8},
        {"MTX_PUSH", {{0x10, {1}}, {0x11, {0}}}, 1 + 1 + 16},
        {"BOX_TEST", {{0x70, {0, 0, 0}}}, 1 + 2 + 254},
        // POLYGON_ATTR 1, BEGIN_VTXS 1, each vertex 1 + 1 + 3, and the third
        // sets up the triangle: 23 more cycles of polygon stage.
        {"a triangle",
         {{0x29, {attr}}, {0x40, {0}}, {0x23, {v0, 0}}, {0x23, {v1, 0}}, {0x23, {v2, 0}}},
         1 + 1 + 5 + 5 + 5 + 23},
        // The fourth vertex finds no free slot and waits 6 cycles for the next
        // slot period; the set-up stage then still owes 17 - 1 - 3.
        {"a vertex right after a triangle",
         {{0x29, {attr}}, {0x40, {0}}, {0x23, {v0, 0}}, {0x23, {v1, 0}}, {0x23, {v2, 0}}, {0x23, {v0, 0}}},
         1 + 1 + 5 + 5 + 5 + 6 + 1 + 3 + 13},
    };
    for (const Case& c : cases) {
        SetUp();
        for (const auto& [id, params] : c.stream)
            for (u32 p : params) nds->ARM9IOWrite32(kGxFifo + u32(id) * 4, p);
        EXPECT_EQ(CyclesUntilIdle(), c.cycles) << c.name;
    }
}

TEST_F(Gpu3dFifo, FullFifoStallsTheArm9UntilThereIsRoom) {
    for (u32 i = 0; i < 260; i++) Send(0x15);
    EXPECT_EQ(nds->cpuStopMask & kStallBit, 0u);
    Send(0x15);
    EXPECT_NE(nds->cpuStopMask & kStallBit, 0u);
    EXPECT_EQ(engine().fifo_count, 256u);
    EXPECT_EQ(engine().stall_count, 1u);
    // The read runs the first entry (1 + 18 cycles), which leaves a full pipe
    // and so takes nothing from the FIFO.
    EXPECT_EQ(nds->ARM9IORead32(kGxStat) & (1u << 24), 1u << 24) << "FIFO full";
    EXPECT_EQ(engine().stall_count, 1u);
    Advance(18);
    EXPECT_NE(nds->cpuStopMask & kStallBit, 0u);
    // The second refills the pipe, and the stalled entry moves into the FIFO.
    Advance(1);
    EXPECT_EQ(engine().stall_count, 0u);
    EXPECT_EQ(nds->cpuStopMask & kStallBit, 0u);
    EXPECT_EQ(engine().fifo_count, 255u);
}

TEST_F(Gpu3dFifo, StallBufferDropsWhatItCannotHold) {
    for (u32 i = 0; i < 260 + 64 + 5; i++) Send(0x15);
    EXPECT_EQ(engine().stall_count, 64u);
}

// A stand-in for the ARM9 that stores a list of words to the bus, one store
// every two ARM9 cycles, and stops when the store stalls it.
struct BusFeeder {
    std::vector<std::pair<u32, u32>> stores;
    size_t next = 0;
    u32 stalls = 0;
    u32 fifoAtStall = 0;
};
BusFeeder* gFeeder = nullptr;

void FeedingArm9Step(ARMv5* cpu) {
    NDS& n = cpu->nds;
    while (n.arm9Timestamp < n.arm9Target && gFeeder->next < gFeeder->stores.size()) {
        auto [addr, value] = gFeeder->stores[gFeeder->next++];
        n.ARM9Write32(addr, value);
        n.arm9Timestamp += 2;
        if (n.cpuStopMask & kStallBit) {
            gFeeder->stalls++;
            gFeeder->fifoAtStall = n.gpu.gpu3d.fifo_count;
            return;
        }
    }
    if (n.arm9Timestamp < n.arm9Target) n.arm9Timestamp = n.arm9Target;
}

TEST_F(Gpu3dFifo, FrameLoopDrainsAStalledStream) {
    BusFeeder feeder;
    feeder.stores.push_back({kGxFifo + 0x10 * 4, 1}); // MTX_MODE position, on its port
    // 300 translations by 1.0 along x, four to a packed word.
    for (u32 i = 0; i < 75; i++) {
        feeder.stores.push_back({kGxFifo, 0x1C1C1C1C});
        for (u32 k = 0; k < 4; k++)
            for (u32 p : {u32(Fx(1)), 0u, 0u}) feeder.stores.push_back({kGxFifo, p});
    }
    gFeeder = &feeder;
    arm9ExecuteHook = FeedingArm9Step;
    nds->Start();
    nds->RunFrame();
    arm9ExecuteHook = nullptr;
    gFeeder = nullptr;

    EXPECT_EQ(feeder.next, feeder.stores.size());
    EXPECT_GE(feeder.stalls, 1u);
    EXPECT_EQ(feeder.fifoAtStall, 256u);
    EXPECT_EQ(nds->cpuStopMask & kStallBit, 0u);
    EXPECT_EQ(engine().stall_count, 0u);
    EXPECT_EQ(engine().pos_matrix[12], 300 * Fx(1)) << "every translation ran, none was dropped";
    EXPECT_FALSE(Busy());
}

void IdleArm9Step(ARMv5* cpu) {
    NDS& n = cpu->nds;
    if (n.arm9Timestamp < n.arm9Target) n.arm9Timestamp = n.arm9Target;
}

// A geometry-FIFO DMA feeds a command list far longer than the FIFO; the
// engine asks for each further burst as the FIFO drains below half.
TEST_F(Gpu3dFifo, GeometryFifoDmaFeedsALongList) {
    std::vector<u32> list = {0x10, 1}; // MTX_MODE position
    for (u32 i = 0; i < 100; i++) {
        list.push_back(0x1C1C1C1C);
        for (u32 k = 0; k < 4; k++)
            for (u32 p : {u32(Fx(1)), 0u, 0u}) list.push_back(p);
    }
    for (u32 i = 0; i < list.size(); i++) nds->ARM9Write32(0x02000000 + 4 * i, list[i]);
    arm9ExecuteHook = IdleArm9Step;
    nds->Start();
    nds->ARM9IOWrite32(0x040000D4, 0x02000000);
    nds->ARM9IOWrite32(0x040000D8, kGxFifo);
    nds->ARM9IOWrite32(0x040000DC, (1u << 31) | (1u << 26) | (7u << 27) | (2u << 21) | u32(list.size()));
    nds->RunFrame();
    arm9ExecuteHook = nullptr;

    EXPECT_EQ(nds->ARM9IORead32(0x040000DC) & (1u << 31), 0u) << "the transfer finished";
    EXPECT_EQ(engine().pos_matrix[12], 400 * Fx(1));
    EXPECT_FALSE(Busy());
}

TEST_F(Gpu3dFifo, StackAndTestBusyFollowTheirQueuedEntries) {
    Send(0x10, {1});
    Send(0x11);
    Send(0x70, {0, 0, 0});
    u32 stat = engine().gxstat;
    EXPECT_TRUE(stat & (1u << 14));
    EXPECT_TRUE(stat & (1u << 0));
    EXPECT_EQ(engine().pending_pushpop, 1u);
    EXPECT_EQ(engine().pending_tests, 3u);
    // MTX_MODE and MTX_PUSH take 1 + 1 + 16 cycles; then BOX_TEST begins.
    Advance(17);
    EXPECT_TRUE(nds->ARM9IORead32(kGxStat) & (1u << 14)) << "the push is still at work";
    Advance(2);
    stat = nds->ARM9IORead32(kGxStat);
    EXPECT_FALSE(stat & (1u << 14));
    EXPECT_TRUE(stat & (1u << 0));
    Advance(300);
    stat = nds->ARM9IORead32(kGxStat);
    EXPECT_FALSE(stat & (1u << 0));
    EXPECT_EQ(engine().pending_tests, 0u);
}

TEST_F(Gpu3dFifo, FifoInterruptFollowsItsMode) {
    struct Case {
        u32 mode;
        u32 entries;
        bool raised;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, false},  {1, 0, true},  {1, 100, true}, {1, 140, false},
        {2, 0, true},   {2, 2, true},  // the pipe holds them, the FIFO is empty
        {2, 10, false}, {3, 0, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        for (u32 i = 0; i < c.entries; i++) Send(0x15);
        nds->IF[0] = 0;
        nds->ARM9IOWrite32(kGxStat, c.mode << 30);
        EXPECT_EQ((nds->IF[0] >> 21) & 1, c.raised ? 1u : 0u) << "mode " << c.mode << ", " << c.entries;
    }
}

TEST_F(Gpu3dFifo, NothingRunsAfterSwapBuffersUntilTheFrameSwap) {
    Exec(0x50, {0});
    Send(0x10, {1});
    Advance(5000);
    EXPECT_EQ(engine().matrix_mode, 0u) << "waits for the swap";
    EXPECT_EQ(engine().swap_pending, 1u);

    Gpu3dFrameSwap(engine());
    // The swap leaves 325 cycles to work off before MTX_MODE runs.
    Advance(324);
    EXPECT_EQ(engine().matrix_mode, 0u);
    Advance(1);
    EXPECT_EQ(engine().matrix_mode, 1u);
}

} // namespace
} // namespace gpu3d_fifo_test
} // namespace Tessarin::testing
