// Geometry engine routines on the console's real 3D engine: command-port
// writes, matrix stacks read back through GXSTAT, loaded matrices.
#include "game/main/display/tests/display_test.h"

namespace geometry_test {
namespace {

using namespace displaytest;

constexpr u32 kGxFifo = 0x04000400, kGxStat = 0x04000600, kMtxMode = 0x04000440, kMtxPush = 0x04000444,
              kMtxIdentity = 0x04000454, kMtxPop = 0x04000448, kDisp3d = 0x04000060, kClearColor = 0x04000350,
              kPolygonAttr = 0x040004A4;
constexpr u32 kGxBlock = 0x02100000, kMatrix = 0x02110000, kOut = 0x02110100, kVecs = 0x02110200;

class GeometryTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        Pool(0x02077784, kGxFifo);
        Pool(0x020777A0, kGxFifo);
        Pool(0x020777BC, kGxFifo);
        Pool(0x02077788, SysPortCopy64_routine.address);
        Pool(0x020777A4, SysPortCopy48_routine.address);
        Pool(0x020777C0, SysPortCopy48_routine.address);
        Pool(0x0207795C, kGxFifo);
        Pool(0x02077960, kGxStat);
        Pool(0x020778B0, 0x04000504);
        Pool(0x020778B4, kDisp3d);
        Pool(0x020778B8, 0xFFFFCFFB);
        Pool(0x020778BC, 0x00003FDF);
        Pool(0x020778C0, kClearColor);
        Pool(0x020778C4, 0x7FFF);
        Pool(0x020778C8, 0x001F00C0);
        Pool(0x020778CC, kPolygonAttr);
        Pool(0x020779F0, kGxStat);
        Pool(0x020779F4, kMtxMode);
        Pool(0x020779F8, kMtxIdentity);
        Pool(0x02077A84, kGxStat);
        Pool(0x02077A88, kMtxMode);
        Pool(0x02077B80, kGxStat);
        Pool(0x02077BB0, kGxStat);
        Pool(0x02077B48, 0x04000330);
        Pool(0x02077B4C, 0x04000360);
        Pool(0x02077B50, 0x040004D0);
        Pool(0x020761AC, kGxBlock);
        Plant32(kGxBlock + 4, 0xFFFFFFFF);
        Pool(0x0207792C, kGxStat);
        Pool(0x02077930, kDisp3d);
        Pool(0x02077938, kPolygonAttr);
        Pool(0x02077934, 0x001F00C0);
        Pool(0x02077AB0, kClearColor);
        Pool(0x02077CA8, kMtxMode);
        Pool(0x02077CF4, kMtxMode);
    }
    // Lets the engine finish what the routine queued.
    void RunEngine() {
        nds->arm9Timestamp += 100000;
        nds->gpu.gpu3d.Run();
    }
    std::vector<Store> StoresIn(u32 from, u32 to) {
        std::vector<Store> out;
        for (const Store& s : stores)
            if (s.address >= from && s.address < to) out.push_back(s);
        return out;
    }
    void PushMatrices(u32 mode, u32 count) {
        SetIo32(kMtxMode, mode);
        for (u32 i = 0; i < count; i++) SetIo32(kMtxPush, 0);
        RunEngine();
    }
    u32 GxStat() { return Io32(kGxStat); }
    // Runs a routine under a watch: RAM left as it was; every store it made to the registers, in order.
    std::vector<BusStore> EngineStores(const fen::Routine& routine, std::initializer_list<u32> args,
                                       std::initializer_list<u32> stackArgs = {}) {
        MemoryWatch watch = WatchMemory();
        Call(routine, args, stackArgs);
        watch.ExpectChangesWithin(kFlatMemory, {});
        return HardwareStores(watch);
    }
};

TEST_F(GeometryTest, PortRoutinesWriteWithoutAdvancingThePort) {
    LogStores();
    std::vector<BusStore> want;
    for (u32 i = 0; i < 128; i++) want.push_back({kGxFifo + 4 * (i % 4), 4, 0});
    EXPECT_EQ(EngineStores(SysPortZero128_routine, {kGxFifo}), want);
    EXPECT_EQ(Reg(0), kGxFifo);

    // Words that fill all 32 bits, each its own.
    auto word = [](u32 i) { return 0x9E3779B9u * (i + 1); };
    for (u32 i = 0; i < 16; i++) Plant32(kMatrix + 4 * i, word(i));
    want.clear();
    for (u32 i = 0; i < 12; i++) want.push_back({kGxFifo + 4 * (i % 3), 4, word(i)});
    EXPECT_EQ(EngineStores(SysPortCopy48_routine, {kMatrix, kGxFifo}), want);
    want.clear();
    for (u32 i = 0; i < 16; i++) want.push_back({kGxFifo + 4 * (i % 8), 4, word(i)});
    EXPECT_EQ(EngineStores(SysPortCopy64_routine, {kMatrix, kGxFifo}), want);
}

TEST_F(GeometryTest, FlushFifoReturnsWithTheEngineIdle) {
    // A push still queued: the flush's NOPs follow it and the routine waits for both.
    SetIo32(kMtxMode, 2);
    SetIo32(kMtxPush, 0);
    ASSERT_NE(GxStat() & 1u << 27, 0u) << "the engine is busy before the flush";
    LogStores();
    const std::vector<BusStore> flush = EngineStores(SysGx3DFlushFifo_routine, {});
    std::vector<BusStore> want;
    for (u32 i = 0; i < 128; i++) want.push_back({kGxFifo + 4 * (i % 4), 4, 0});
    EXPECT_EQ(flush, want);
    EXPECT_EQ(GxStat() & 1u << 27, 0u) << "idle on return";
    EXPECT_EQ((GxStat() >> 8) & 0x1F, 1u) << "the queued push ran";
}

TEST_F(GeometryTest, MatrixCommandsReachTheEngine) {
    struct Case {
        const fen::Routine* routine;
        u32 command, words, mode;
    };
    // Entries past 16 bits and negative ones: each word goes whole.
    const s32 m[16] = {4096, -1, 0x12345, -0x54321, 4, 0x7FFF1000, 5, 6, 7, 8, 4096, -0x10000, 10, 11, 12, 4096};
    for (u32 i = 0; i < 16; i++) Plant32(kMatrix + 4 * i, static_cast<u32>(m[i]));
    for (const Case& c :
         {Case{&SysGx3DLoadMtx44_routine, 0x16, 16, 0}, Case{&SysGx3DLoadMtx43_routine, 0x17, 12, 2}}) {
        SetIo32(kMtxMode, c.mode);
        // The command, then the words through the port copy (a 4x4 over eight ports, a 4x3 over three).
        std::vector<BusStore> want = {{kGxFifo, 4, c.command}};
        for (u32 i = 0; i < c.words; i++)
            want.push_back({kGxFifo + 4 * (i % (c.words == 16 ? 8 : 3)), 4, static_cast<u32>(m[i])});
        EXPECT_EQ(EngineStores(*c.routine, {kMatrix}), want);
        RunEngine();
    }
    const auto& g = nds->gpu.gpu3d;
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(g.proj_matrix[i], m[i]) << i;
    // A 4x3 load fills the rows' first three columns.
    for (u32 row = 0; row < 4; row++)
        for (u32 col = 0; col < 3; col++) EXPECT_EQ(g.pos_matrix[4 * row + col], m[3 * row + col]) << row << col;

    std::vector<BusStore> want = {{kGxFifo, 4, 0x19}};
    for (u32 i = 0; i < 12; i++) want.push_back({kGxFifo + 4 * (i % 3), 4, static_cast<u32>(m[i])});
    EXPECT_EQ(EngineStores(SysGx3DMultMtx43_routine, {kMatrix}), want);
    // The copies again, run for real behind recording doubles: each jump hands its copy (matrix, port).
    Through(SysPortCopy64_routine.address, &SysPortCopy64);
    Through(SysPortCopy48_routine.address, &SysPortCopy48);
    callLog.clear();
    for (const fen::Routine* routine :
         {&SysGx3DLoadMtx44_routine, &SysGx3DLoadMtx43_routine, &SysGx3DMultMtx43_routine})
        Call(*routine, {kMatrix});
    RunEngine();
    ExpectCallList({{SysPortCopy64_routine.address, {kMatrix, kGxFifo}},
                    {SysPortCopy48_routine.address, {kMatrix, kGxFifo}},
                    {SysPortCopy48_routine.address, {kMatrix, kGxFifo}}});
}

TEST_F(GeometryTest, StackLevelsComeFromGxstatAndWaitWhileBusy) {
    PushMatrices(2, 3);
    PushMatrices(0, 1);
    Plant32(kOut, 0xAAAA), Plant32(kOut + 4, 0xBBBB);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SysGx3DPosStackLevel_routine, {kOut}).r0, 0u);
        EXPECT_EQ(Call(SysGx3DProjStackLevel_routine, {kOut + 4}).r0, 0u);
        watch.ExpectChanges({At32(kOut, 3), At32(kOut + 4, 1)});
    }

    nds->gpu.gpu3d.gxstat |= 1u << 14; // a push or pop still running
    Plant32(kOut, 0xAAAA);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SysGx3DPosStackLevel_routine, {kOut}).r0, 0xFFFFFFFFu);
    EXPECT_EQ(Call(SysGx3DProjStackLevel_routine, {kOut}).r0, 0xFFFFFFFFu);
    watch.ExpectUnchanged();
}

TEST_F(GeometryTest, MatrixInitEmptiesBothStacksAndResetKeepsTheProjection) {
    // The stack-error acknowledge of step 1 also resets the projection stack
    // on this hardware, so the projection pop is never needed. Where the level
    // reads 1 (`projOne`: a double, as the hardware never leaves one), it is
    // popped right after its mode is chosen, before Init's projection identity.
    struct Case {
        const fen::Routine* routine;
        u32 pos, proj;
        std::vector<Store> writes;
        bool projOne = false;
    };
    const Case cases[] = {
        {&SysGx3DMatrixInit_routine,
         3,
         1,
         {{kMtxMode, 3, 4},
          {kMtxIdentity, 0, 4},
          {kMtxMode, 0, 4},
          {kMtxIdentity, 0, 4},
          {kMtxMode, 2, 4},
          {kMtxPop, 3, 4},
          {kMtxIdentity, 0, 4}}},
        {&SysGx3DMatrixInit_routine,
         0,
         0, // the position pop of 0 is still written
         {{kMtxMode, 3, 4},
          {kMtxIdentity, 0, 4},
          {kMtxMode, 0, 4},
          {kMtxIdentity, 0, 4},
          {kMtxMode, 2, 4},
          {kMtxPop, 0, 4},
          {kMtxIdentity, 0, 4}}},
        {&SysGx3DMatrixReset_routine,
         2,
         1,
         {{kMtxMode, 3, 4},
          {kMtxIdentity, 0, 4},
          {kMtxMode, 0, 4},
          {kMtxMode, 2, 4},
          {kMtxPop, 2, 4},
          {kMtxIdentity, 0, 4}}},
        {&SysGx3DMatrixInit_routine,
         0,
         0,
         {{kMtxMode, 3, 4},
          {kMtxIdentity, 0, 4},
          {kMtxMode, 0, 4},
          {kMtxPop, 1, 4},
          {kMtxIdentity, 0, 4},
          {kMtxMode, 2, 4},
          {kMtxPop, 0, 4},
          {kMtxIdentity, 0, 4}},
         true},
        {&SysGx3DMatrixReset_routine,
         0,
         0,
         {{kMtxMode, 3, 4},
          {kMtxIdentity, 0, 4},
          {kMtxMode, 0, 4},
          {kMtxPop, 1, 4},
          {kMtxMode, 2, 4},
          {kMtxPop, 0, 4},
          {kMtxIdentity, 0, 4}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address << " " << c.pos << " " << c.proj
                                        << (c.projOne ? " level read as 1" : ""));
        if (c.projOne)
            Fake(SysGx3DProjStackLevel_routine.address, [](u32* r) {
                RecompWrite32(r[0], 1);
                return 0u;
            });
        PushMatrices(2, c.pos);
        PushMatrices(0, c.proj);
        LogStores();
        const size_t mark = callLog.size();
        const std::vector<BusStore> seen = EngineStores(*c.routine, {});
        if (c.projOne) {
            // Its output is the frame's second word, the one read back as the projection level.
            const std::vector<fentest::Call> levels = CallsTo(SysGx3DProjStackLevel_routine.address, mark);
            ASSERT_EQ(levels.size(), 1u);
            ExpectCallsTo(SysGx3DProjStackLevel_routine, {{levels[0].sp + 4}}, mark);
        }
        EXPECT_EQ(StoresIn(kMtxMode, kMtxMode + 0x18), c.writes);
        // The stack-error acknowledge first, then the matrix commands and nothing else.
        ASSERT_EQ(seen.size(), c.writes.size() + 1);
        EXPECT_EQ(seen[0].address, kGxStat);
        EXPECT_EQ(seen[0].width, 4u);
        EXPECT_EQ(seen[0].value & 0x8000, 0x8000u);
        for (size_t i = 0; i < c.writes.size(); i++)
            EXPECT_EQ(seen[i + 1], (BusStore{c.writes[i].address, c.writes[i].size, c.writes[i].value})) << i;
        RunEngine();
        // Both stacks empty after; not where the level was a double's, whose pop the empty stack wraps.
        if (c.projOne) continue;
        EXPECT_EQ((GxStat() >> 8) & 0x1F, 0u);
        EXPECT_EQ((GxStat() >> 13) & 1, 0u);
    }
}

TEST_F(GeometryTest, ClearColourWordPacksItsFields) {
    // (colour, alpha, depth, polygon id; fog flag on the stack)
    EXPECT_EQ(EngineStores(SysGx3DSetClearColor_routine, {0x000A, 1, 0x7ABC, 3}, {1}),
              (std::vector<BusStore>{{kClearColor, 4, 0x0301800A}, {kClearColor + 4, 2, 0x7ABC}}));
    EXPECT_EQ(EngineStores(SysGx3DSetClearColor_routine, {0x7FFF, 31, 0, 63}, {0}),
              (std::vector<BusStore>{{kClearColor, 4, 0x3F1F7FFF}, {kClearColor + 4, 2, 0}}));
}

TEST_F(GeometryTest, ClearTablesByCpuOrThroughTheGraphicsChannel) {
    LogStores();
    EXPECT_EQ(EngineStores(SysGx3DClearTables_routine, {}).size(), 4u + 24 + 32) << "the tables and nothing else";
    EXPECT_EQ(StoresIn(0x04000330, 0x04000340).size(), 4u);
    EXPECT_EQ(StoresIn(0x04000360, 0x040003C0).size(), 24u);
    EXPECT_EQ(StoresIn(0x040004D0, 0x040004D4), std::vector<Store>(32, Store{0x040004D0, 0, 4}));

    Plant32(kGxBlock + 4, 1);
    static std::vector<u32> dmaArgs;
    dmaArgs.clear();
    Double(SysDmaFill32Async_routine.address, [] {
        u32* r = recomp.regs;
        dmaArgs.insert(dmaArgs.end(), {r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1)});
        fen::ReturnToLr();
    });
    Double(SysDmaFill32_routine.address, [] {
        u32* r = recomp.regs;
        dmaArgs.insert(dmaArgs.end(), {r[0], r[1], r[2], r[3]});
        fen::ReturnToLr();
    });
    stores.clear();
    EXPECT_EQ(EngineStores(SysGx3DClearTables_routine, {}).size(), 32u) << "the channel fills the rest";
    EXPECT_EQ(dmaArgs, (std::vector<u32>{1, 0x04000330, 0, 16, 0, 0, 1, 0x04000360, 0, 96}));
    EXPECT_EQ(StoresIn(0x040004D0, 0x040004D4).size(), 32u);
}

TEST_F(GeometryTest, InitAndResetBringTheEngineToItsStartState) {
    SetIo16(0x04000008, 0x0003);
    PushMatrices(2, 2);
    LogStores();
    const std::vector<BusStore> init = EngineStores(SysGx3DInit_routine, {});
    {
        // Every register store in its order: the flush's 128 FIFO words, END_VTXS, DISP3DCNT, GXSTAT, both
        // BG0 offsets, DISP3DCNT's five read-modify-writes, GXSTAT's two, the matrix start, the rear plane,
        // BG0CNT, the tables and the polygon defaults (the values the reads give are checked below).
        std::vector<std::pair<u32, u32>> order(128, {kGxFifo, 4});
        for (u32 i = 0; i < 128; i++) order[i].first = kGxFifo + 4 * (i % 4);
        order.insert(order.end(), {{0x04000504, 4}, {kDisp3d, 2}, {kGxStat, 4}, {0x04000010, 4}});
        for (u32 i = 0; i < 5; i++) order.push_back({kDisp3d, 2});
        order.insert(order.end(), {{kGxStat, 4}, {kGxStat, 4}, {kGxStat, 4}});
        for (u32 a : {kMtxMode, kMtxIdentity, kMtxMode, kMtxIdentity, kMtxMode, kMtxPop, kMtxIdentity})
            order.push_back({a, 4});
        order.insert(order.end(), {{kClearColor, 4},
                                   {kClearColor + 4, 2},
                                   {kClearColor + 6, 2},
                                   {kClearColor + 8, 4},
                                   {kClearColor + 0xC, 2},
                                   {0x04000008, 2}});
        for (u32 i = 0; i < 4; i++) order.push_back({0x04000330 + 4 * i, 4});
        for (u32 i = 0; i < 24; i++) order.push_back({0x04000360 + 4 * i, 4});
        for (u32 i = 0; i < 32; i++) order.push_back({0x040004D0, 4});
        order.insert(order.end(), {{kPolygonAttr, 4}, {kPolygonAttr + 4, 4}, {kPolygonAttr + 8, 4}});
        std::vector<std::pair<u32, u32>> seen;
        for (const BusStore& s : init) seen.push_back({s.address, s.width});
        EXPECT_EQ(seen, order);
        ASSERT_EQ(init.size(), order.size());
        EXPECT_EQ(init[128].value | init[129].value | init[130].value | init[131].value, 0u) << "END_VTXS to BG0";
    }
    RunEngine();
    // DISP3DCNT: cleared, both acknowledges, the two game masks, anti-aliasing.
    auto disp3d = StoresIn(kDisp3d, kDisp3d + 2);
    ASSERT_EQ(disp3d.size(), 6u);
    EXPECT_EQ(disp3d[0].value, 0u);
    EXPECT_EQ(disp3d[1].value & 0x2000, 0x2000u);
    EXPECT_EQ(disp3d.back().value, ((0x3000u & 0xFFFFCFFB & ~0x3010u) | 0x10) & 0x3FDF);
    auto gxstat = StoresIn(kGxStat, kGxStat + 4);
    ASSERT_GE(gxstat.size(), 3u);
    EXPECT_EQ(gxstat[0].value, 0u);
    // The stack acknowledge writes back the whole word it read: the empty FIFO's state bits, as the next read has
    // them, with the acknowledge.
    EXPECT_NE(gxstat[2].value & 0x3FFF0000, 0u);
    EXPECT_EQ(gxstat[1].value & 0xFFFF8000, (gxstat[2].value & 0x3FFF0000) | 0x8000);
    EXPECT_EQ(gxstat[2].value >> 30, 2u); // FIFO interrupt when less than half full
    EXPECT_EQ(StoresIn(kClearColor, kClearColor + 0x10), (std::vector<Store>{{kClearColor, 0, 4},
                                                                             {kClearColor + 4, 0x7FFF, 2},
                                                                             {kClearColor + 6, 0, 2},
                                                                             {kClearColor + 8, 0, 4},
                                                                             {kClearColor + 0xC, 0, 2}}));
    EXPECT_EQ(Io16(0x04000008) & 3, 0);
    EXPECT_EQ(
        StoresIn(kPolygonAttr, kPolygonAttr + 12),
        (std::vector<Store>{{kPolygonAttr, 0x001F00C0, 4}, {kPolygonAttr + 4, 0, 4}, {kPolygonAttr + 8, 0, 4}}));
    EXPECT_EQ(StoresIn(kGxFifo, kGxFifo + 0x10).size(), 128u);
    EXPECT_EQ((GxStat() >> 8) & 0x1F, 0u);

    // Reset keeps a loaded projection matrix.
    const s32 m[16] = {8192, 0, 0, 0, 0, 8192, 0, 0, 0, 0, 8192, 0, 0, 0, 0, 4096};
    for (u32 i = 0; i < 16; i++) Plant32(kMatrix + 4 * i, static_cast<u32>(m[i]));
    SetIo32(kMtxMode, 0);
    Call(SysGx3DLoadMtx44_routine, {kMatrix});
    PushMatrices(2, 1);
    LogStores();
    const std::vector<BusStore> reset = EngineStores(SysGx3DReset_routine, {});
    {
        // GXSTAT's acknowledge, DISP3DCNT's two, the matrix reset (its own acknowledge, six commands), the polygon
        // defaults.
        std::vector<std::pair<u32, u32>> order = {{kGxStat, 4}, {kDisp3d, 2}, {kDisp3d, 2}, {kGxStat, 4}};
        for (u32 a : {kMtxMode, kMtxIdentity, kMtxMode, kMtxMode, kMtxPop, kMtxIdentity}) order.push_back({a, 4});
        order.insert(order.end(), {{kPolygonAttr, 4}, {kPolygonAttr + 4, 4}, {kPolygonAttr + 8, 4}});
        std::vector<std::pair<u32, u32>> seen;
        for (const BusStore& s : reset) seen.push_back({s.address, s.width});
        EXPECT_EQ(seen, order);
        ASSERT_EQ(reset.size(), order.size());
        EXPECT_EQ(reset[0].value & 0x8000, 0x8000u);
        EXPECT_EQ(reset.back().value | reset[reset.size() - 2].value, 0u);
    }
    RunEngine();
    EXPECT_EQ(nds->gpu.gpu3d.proj_matrix[0], 8192);
    EXPECT_EQ((GxStat() >> 8) & 0x1F, 0u);
    EXPECT_EQ(StoresIn(kDisp3d, kDisp3d + 2).size(), 2u);
    ASSERT_FALSE(StoresIn(kPolygonAttr, kPolygonAttr + 4).empty());
    EXPECT_EQ(StoresIn(kPolygonAttr, kPolygonAttr + 4).back().value, 0x001F00C0u);
}

TEST_F(GeometryTest, OrthoAndLookAtLoadOnlyWhenAsked) {
    LogStores();
    {
        MemoryWatch watch = WatchMemory();
        Call(SysGx3DOrtho_routine, {96 << 12, static_cast<u32>(-96 << 12), static_cast<u32>(-128 << 12), 128 << 12},
             {4096, 1024 << 12, 4096, 0, 0});
        watch.ExpectChangesWithin(kFlatMemory, {});      // no load: RAM untouched, and nothing to the engine
        for (const BusStore& st : HardwareStores(watch)) // the matrix's divisions only
            EXPECT_EQ(st.address - 0x04000280u < 0x40, true) << HexWord(st.address);
        EXPECT_TRUE(StoresIn(kGxFifo, kGxFifo + 0x40).empty());
        EXPECT_TRUE(StoresIn(kMtxMode, kMtxMode + 4).empty());
    }

    PlantDistinct(kMatrix, 68, 3);
    {
        MemoryWatch watch = WatchMemory();
        Call(SysMtxOrthoScaled_routine,
             {96 << 12, static_cast<u32>(-96 << 12), static_cast<u32>(-128 << 12), 128 << 12},
             {4096, 1024 << 12, 4096, kMatrix});
        // The sixteen words and nothing past them; the divisions on the unit only.
        watch.ExpectChangesWithin(kFlatMemory, watch.AsLeftWithin({{kMatrix, kMatrix + 64}}));
        for (const BusStore& st : HardwareStores(watch))
            EXPECT_EQ(st.address - 0x04000280u < 0x40, true) << HexWord(st.address);
    }
    Call(SysGx3DOrtho_routine, {96 << 12, static_cast<u32>(-96 << 12), static_cast<u32>(-128 << 12), 128 << 12},
         {4096, 1024 << 12, 4096, 1, kOut});
    EXPECT_EQ(Bytes(kOut, 64), Bytes(kMatrix, 64));
    EXPECT_EQ(StoresIn(kMtxMode, kMtxMode + 4), (std::vector<Store>{{kMtxMode, 0, 4}}));
    RunEngine();
    EXPECT_EQ(nds->gpu.gpu3d.proj_matrix[0], static_cast<s32>(Peek32(kOut)));

    // Eye at z = 5 looking at the origin.
    for (u32 i = 0; i < 9; i++) Plant32(kVecs + 4 * i, 0);
    Plant32(kVecs + 8, 20480);
    Plant32(kVecs + 16, 4096);
    stores.clear();
    for (const BusStore& st : EngineStores(SysGx3DLookAt_routine, {kVecs, kVecs + 12, kVecs + 24, 0}, {0}))
        EXPECT_EQ(st.address - 0x04000280u < 0x40, true) << "no load: the units only, " << HexWord(st.address);
    EXPECT_TRUE(StoresIn(kGxFifo, kGxFifo + 0x40).empty());
    Call(SysGx3DLookAt_routine, {kVecs, kVecs + 12, kVecs + 24, 1}, {kOut});
    EXPECT_EQ(Peek32(kOut + 44), static_cast<u32>(-20480));
    EXPECT_EQ(StoresIn(kMtxMode, kMtxMode + 4), (std::vector<Store>{{kMtxMode, 2, 4}}));
    RunEngine();
    EXPECT_EQ(nds->gpu.gpu3d.pos_matrix[14], -20480);
}

} // namespace
} // namespace geometry_test
