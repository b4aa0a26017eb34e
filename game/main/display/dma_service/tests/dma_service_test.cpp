// The DMA channel service with the system library's DMA, resource and lock
// routines as doubles: descriptors, handler records and the template are planted.
#include "game/tests/fixture/file_fixture.h"

namespace dma_service_test {
namespace {

using namespace filetest;

constexpr u32 kRecords = 0x02100000, kDescs = 0x02100400, kTemplate = 0x02100500, kMutex = 0x02100600,
              kCounter = 0x02100640, kHandler = 0x02100700, kReq = 0x02100800;
// Routines of the handler record.
constexpr u32 kDoneRoutine = 0x02110000, kWaitRoutine = 0x02110100;
constexpr u32 kRecSize = 188;

u32 Rec(u32 ch) { return kRecords + kRecSize * ch; }
u32 Desc(u32 ch) { return kDescs + 20 * ch; }

class DmaServiceTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        for (u32 a : {0x02005A8Cu, 0x02005B14u, 0x02005D0Cu}) Plant32(a, kMutex);
        for (u32 a : {0x02005A90u, 0x02005B10u, 0x02005D04u, 0x02005D8Cu, 0x02005DDCu, 0x02005E0Cu})
            Plant32(a, kRecords);
        for (u32 a : {0x02005A94u, 0x02005B0Cu, 0x02005D08u, 0x02005D88u}) Plant32(a, kDescs);
        Plant32(0x02005A98, kTemplate);
        Plant32(0x02005D10, kCounter);
        PlantZero(kCounter, 4); // no request served yet
        Plant32(kHandler, kDoneRoutine);
        Plant32(kHandler + 8, kWaitRoutine);
        Log<PrioMutexInit_routine.address>();
        Log<PrioMutexLock_routine.address>();
        Log<PrioMutexUnlock_routine.address>();
        Log<SemaphoreInit_routine.address>();
        Log<SemaphoreWait_routine.address>();
        Log<SemaphorePostB_routine.address>();
        Log<ResourceMaskNotHeld_routine.address>();
        Log<ResourceMaskAcquire_routine.address>();
        Log<ResourceMaskRelease_routine.address>();
        Log<SysDmaIsBusy_routine.address>();
        Act(SysDmaIsBusy_routine.address, [](u32* r) { r[0] = 0; }); // idle unless scripted
        Log<SysDmaCopy16Async_routine.address>();
        Log<SysDmaCopy32Async_routine.address>();
        Log<SysDmaSend16Async_routine.address>();
        Log<SysDmaSend32Async_routine.address>();
        Log<SysBgExtPalBeginLoad_routine.address>();
        Log<SysBgExtPalEndLoad_routine.address>();
        Log<SysObjExtPalBeginLoad_routine.address>();
        Log<SysObjExtPalEndLoad_routine.address>();
        Log<SysSubBgExtPalBeginLoad_routine.address>();
        Log<SysSubBgExtPalEndLoad_routine.address>();
        Log<kWaitRoutine>();
        Fill(kRecords, 4 * kRecSize, 0);
        Fill(kDescs, 80, 0);
    }
    // A channel ready for requests: the handler record in place, default flags.
    void Channel(u32 ch, u32 defaults) {
        Plant32(Rec(ch) + 184, kHandler);
        Plant32(Desc(ch) + 12, defaults);
    }
    void Request(u32 ch, u32 flags, u32 size, u32 src, u32 dst) {
        nds->Poke16(kReq, static_cast<u16>(ch));
        nds->Poke16(kReq + 2, static_cast<u16>(flags));
        Plant32(kReq + 4, size);
        Plant32(kReq + 8, src);
        Plant32(kReq + 12, dst);
        Call(DmaRequestRun_routine, {kReq});
    }
};

TEST_F(DmaServiceTest, InitBuildsFourChannelsFromTheirDescriptors) {
    for (u32 i = 0; i < 172; i += 4) Plant32(kTemplate + i, 0xA0000000 + i);
    Fill(kRecords, 4 * kRecSize, 0xEE);
    // Channel 0: semaphore, handler, resources; 1: template, handler, resources; 2 and 3: no resources.
    nds->ARM9Write8(Desc(0) + 8, 1);
    nds->ARM9Write8(Desc(1) + 9, 0x5A); // the byte after channel 1's semaphore flag: the flag is a byte
    for (u32 ch : {0u, 1u}) nds->Poke16(Desc(ch) + 4, 0x10);
    for (u32 ch = 0; ch < 4; ch++) Plant32(Desc(ch) + 16, kHandler + ch);
    Script(ResourceMaskNotHeld_routine.address, {0x10, 0});
    MemoryWatch watch = WatchMemory();
    Call(DmaChannelsInit_routine, {});
    // Each record: its channel, no flags or count, the handler where resources are kept; the template
    // behind every channel without a semaphore; the mutex's ceiling.
    std::vector<fentest::ChangedBytes> rows = {At32(kMutex + 32, 7)};
    for (u32 ch = 0; ch < 4; ch++) {
        rows = rows + std::vector{At16(Rec(ch), ch), At16(Rec(ch) + 176, 0), At32(Rec(ch) + 180, 0),
                                  At32(Rec(ch) + 184, ch < 2 ? kHandler + ch : 0)};
        if (ch > 0) rows.push_back(fentest::ChangedBytes{Rec(ch) + 4, Bytes(kTemplate, 172)});
    }
    watch.ExpectChanges(rows);
    EXPECT_EQ(Peek32(kMutex + 32), 7u) << "ceiling";
    for (u32 ch = 0; ch < 4; ch++) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(Peek16(Rec(ch)), ch);
        EXPECT_EQ(Peek16(Rec(ch) + 176), 0u);
        EXPECT_EQ(Peek32(Rec(ch) + 180), 0u);
        EXPECT_EQ(Peek32(Rec(ch) + 184), ch < 2 ? kHandler + ch : 0u) << "a descriptor without resources keeps none";
    }
    EXPECT_EQ(Peek32(Rec(1) + 4), 0xA0000000u);
    EXPECT_EQ(Peek32(Rec(1) + 4 + 168), 0xA00000A8u);
    EXPECT_EQ(Peek32(Rec(2) + 4 + 84), 0xA0000054u);
    // Setting a handler waits through the old one (none yet: the busy bit) and
    // takes only the resources the caller lacks.
    const u32 lock = PrioMutexLock_routine.address, unlock = PrioMutexUnlock_routine.address,
              notHeld = ResourceMaskNotHeld_routine.address, acquire = ResourceMaskAcquire_routine.address,
              release = ResourceMaskRelease_routine.address, busy = SysDmaIsBusy_routine.address;
    ExpectCallList({{PrioMutexInit_routine.address, {kMutex}},
                    {unlock, {kMutex}},
                    {SemaphoreInit_routine.address, {Rec(0) + 4, 1, 0}},
                    {notHeld, {0x10}},
                    {acquire, {0x10}},
                    {busy, {0}},
                    {lock, {kMutex}},
                    {unlock, {kMutex}},
                    {release, {0x10}},
                    {notHeld, {0x10}},
                    {acquire, {0}},
                    {busy, {1}},
                    {lock, {kMutex}},
                    {unlock, {kMutex}},
                    {release, {0}}});
}

TEST_F(DmaServiceTest, SetHandlerSwapsUnderTheMutexAndReturnsTheOldOne) {
    // A mask with bits past its low byte and its sign bit (an unsigned halfword), and the second mask beside
    // it (not acted on) set.
    nds->Poke16(Desc(2) + 4, 0x8130), nds->Poke16(Desc(2) + 6, 0x4321);
    Plant32(Rec(2) + 184, kHandler);
    Script(ResourceMaskNotHeld_routine.address, {0x20});
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DmaChannelSetHandler_routine, {2, 0x02120000}).r0, kHandler);
        watch.ExpectChanges({At32(Rec(2) + 184, 0x02120000)});
        // The resources the caller lacks taken and given back; the old
        // handler's wait gets the channel.
        ExpectCallList({{ResourceMaskNotHeld_routine.address, {0x8130}},
                        {ResourceMaskAcquire_routine.address, {0x20}},
                        {kWaitRoutine, {2}},
                        {PrioMutexLock_routine.address, {kMutex}},
                        {PrioMutexUnlock_routine.address, {kMutex}},
                        {ResourceMaskRelease_routine.address, {0x20}}});
    }
    // Without resources in the descriptor nothing changes.
    doubles.events.clear();
    nds->Poke16(Desc(3) + 4, 0);
    Plant32(Rec(3) + 184, kHandler);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(DmaChannelSetHandler_routine, {3, 0x02120000}).r0, 0u);
    watch.ExpectUnchanged();
    ExpectCallList({});
}

TEST_F(DmaServiceTest, RequestFlagsTakeTheDefaultsUnlessTheRequestRefusesThem) {
    struct Case {
        u32 flags, defaults, stored;
    } cases[] = {
        {0x0001, 0x0000, 0x0001}, {0x0001, 0x0200, 0x0201}, {0x0401, 0x0100, 0x0601},
        {0x0801, 0x0300, 0x0801}, {0x0401, 0x0000, 0x0601}, {0x0001, 0xFFFF0100, 0x0101},
    };
    Channel(1, 0);
    u32 serial = 0xFFFF; // the served count passes a halfword on the first request
    Plant32(kCounter, serial);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " defaults " << c.defaults);
        Plant32(Desc(1) + 12, c.defaults);
        nds->Poke16(kReq, 1), nds->Poke16(kReq + 2, static_cast<u16>(c.flags));
        Plant32(kReq + 4, 0x40), Plant32(kReq + 8, 0x02140000), Plant32(kReq + 12, 0x06000000);
        doubles.events.clear();
        MemoryWatch watch = WatchMemory();
        Call(DmaRequestRun_routine, {kReq});
        ++serial;
        watch.ExpectChanges({At16(Rec(1) + 176, c.stored), At32(Rec(1) + 180, serial), At32(kCounter, serial)});
        // 0x100 waits for the end too.
        std::vector<CallRow> calls = {
            {kWaitRoutine, {1}},
            {PrioMutexLock_routine.address, {kMutex}},
            {SysDmaCopy32Async_routine.address, {1, 0x02140000, 0x06000000, 0x40, kDoneRoutine, Rec(1)}},
            {PrioMutexUnlock_routine.address, {kMutex}}};
        if (c.stored & 0x100) calls.push_back({kWaitRoutine, {1}});
        ExpectCallList(calls);
    }
}

TEST_F(DmaServiceTest, EachKindStartsItsTransferBetweenTheMutexes) {
    using V = std::vector<u32>;
    const u32 lock = PrioMutexLock_routine.address, unlock = PrioMutexUnlock_routine.address;
    const u32 c16 = SysDmaCopy16Async_routine.address, c32 = SysDmaCopy32Async_routine.address;
    struct Case {
        u32 kind;
        V calls;
    } cases[] = {
        {0, {c16}},
        {1, {c32}},
        {2, {SysDmaSend16Async_routine.address}},
        {3, {SysDmaSend32Async_routine.address}},
        {4, {SysBgExtPalBeginLoad_routine.address, c32, SysBgExtPalEndLoad_routine.address}},
        {5, {SysObjExtPalBeginLoad_routine.address, c32, SysObjExtPalEndLoad_routine.address}},
        {6, {SysSubBgExtPalBeginLoad_routine.address, c32, SysSubBgExtPalEndLoad_routine.address}},
        {7, {}},
        {0xFF, {}},
    };
    Channel(3, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        doubles.events.clear();
        Request(3, 0x800 | c.kind, 0x10200, 0x02140000, 0x06880000); // a size past a halfword
        // A transfer: (channel, source, destination, size, completion routine,
        // its argument); the palette loads' begin and end take no argument here.
        std::vector<CallRow> expected = {{kWaitRoutine, {3}}, {lock, {kMutex}}};
        for (u32 callee : c.calls)
            expected.push_back(callee == c16 || callee == c32 || callee == SysDmaSend16Async_routine.address ||
                                       callee == SysDmaSend32Async_routine.address
                                   ? CallRow{callee, {3, 0x02140000, 0x06880000, 0x10200, kDoneRoutine, Rec(3)}}
                                   : CallRow{callee, {}});
        expected.push_back({unlock, {kMutex}});
        ExpectCallList(expected);
    }
    EXPECT_EQ(Peek32(Rec(3) + 180), 9u) << "kinds that move nothing still count";
}

TEST_F(DmaServiceTest, RequestFromArgumentsAndTwoInARowWaitForEachOther) {
    Channel(0, 0);
    MemoryWatch watch = WatchMemory();
    Call(DmaRequest_routine, {0, 0x0801, 0x06000000, 0x02140000}, {0x80});
    Call(DmaRequest_routine, {0, 0x0801, 0x06000100, 0x02140100}, {0x40});
    // The channel's flags of the last request, its count and the service's; the transfers are the doubles'.
    watch.ExpectChanges({At16(Rec(0) + 176, 0x0801), At32(Rec(0) + 180, 2), At32(kCounter, 2)});
    const u32 c32 = SysDmaCopy32Async_routine.address, lock = PrioMutexLock_routine.address,
              unlock = PrioMutexUnlock_routine.address;
    // Each copy (channel, source, destination, size, completion routine, its argument) from the request's
    // destination-then-source order.
    ExpectCallList({{kWaitRoutine, {0}},
                    {lock, {kMutex}},
                    {c32, {0, 0x02140000, 0x06000000, 0x80, kDoneRoutine, Rec(0)}},
                    {unlock, {kMutex}},
                    {kWaitRoutine, {0}},
                    {lock, {kMutex}},
                    {c32, {0, 0x02140100, 0x06000100, 0x40, kDoneRoutine, Rec(0)}},
                    {unlock, {kMutex}}});
}

TEST_F(DmaServiceTest, WaitTakesTheTokenOfASignalledRequestElsePollsTheChannel) {
    nds->Poke16(Rec(2) + 176, 0x0301);
    {
        MemoryWatch watch = WatchMemory();
        Call(DmaChannelWait_routine, {0xFFFF0002});
        watch.ExpectChanges({At16(Rec(2) + 176, 0x0101)});
        ExpectCallList({{SemaphoreWait_routine.address, {Rec(2) + 4}}});
    }
    doubles.events.clear();
    Script(SysDmaIsBusy_routine.address, {1, 1, 0});
    Call(DmaChannelWait_routine, {0x70002}); // the channel is the argument's low halfword
    ExpectCallsTo(SysDmaIsBusy_routine, {{2}, {2}, {2}});
    EXPECT_EQ(doubles.Count(SemaphoreWait_routine.address), 0u);
    // The idle wait without a handler polls the same way.
    doubles.events.clear();
    Script(SysDmaIsBusy_routine.address, {1, 0});
    CallChanging(DmaChannelWaitIdle_routine, {2}, {});
    ExpectCallsTo(SysDmaIsBusy_routine, {{2}, {2}});
}

TEST_F(DmaServiceTest, BusyAndCompletion) {
    struct Case {
        u32 flags, hardware, busy;
    } cases[] = {{0x0200, 0, 1}, {0x0000, 0, 0}, {0x0000, 0x101, 1}, {0x0100, 0x100, 0}};
    for (u32 ch : {1u, 2u})
        for (const Case& c : cases) {
            // The other channel's record holds the opposite flag, so a read of the wrong record shows.
            nds->Poke16(Rec(ch) + 176, static_cast<u16>(c.flags));
            nds->Poke16(Rec(3 - ch) + 176, static_cast<u16>(c.flags ^ 0x200));
            Script(SysDmaIsBusy_routine.address, {c.hardware});
            callLog.calls.clear();
            EXPECT_EQ(CallChanging(DmaChannelBusy_routine, {ch}, {}), c.busy)
                << std::hex << ch << " " << c.flags << " " << c.hardware;
            // A signalled request answers without asking the hardware.
            ExpectCallList(c.flags & 0x200 ? std::vector<CallRow>{}
                                           : std::vector<CallRow>{{SysDmaIsBusy_routine.address, {ch}}});
        }
    for (u32 flags : {0x0201u, 0x0001u}) {
        doubles.events.clear();
        nds->Poke16(Rec(1) + 176, static_cast<u16>(flags));
        MemoryWatch watch = WatchMemory();
        Call(DmaDoneCallback_routine, {Rec(1)});
        watch.ExpectUnchanged();
        ExpectCallList(flags & 0x200 ? std::vector<CallRow>{{SemaphorePostB_routine.address, {Rec(1) + 4}}}
                                     : std::vector<CallRow>{});
    }
}

} // namespace
} // namespace dma_service_test
