// The file thread and its request queue on two guest threads, over the ROM
// device and a host file system.
#include "game/main/base/files/tests/file_layer_fixture.h"

namespace file_thread_test {
namespace {

using namespace filetest;

constexpr u32 kReq = 0x02140000, kReply = 0x02140200, kInfo = 0x02140300, kDst = 0x02200000, kBuf = 0x02140400;
constexpr u32 kCallback = 0x02190100;
// The working handle record in the file thread's frame: below its nine saved registers, 140 bytes.
constexpr u32 kHandle = kFileThreadStack - 9 * 4 - 140;

class FileThreadTest : public FileLayerTest {
protected:
    // A request built with the layer's own FileRequestBuild, inside the requester.
    void Build(u32 kind, const char* path, std::initializer_list<std::pair<u32, u32>> params = {}) {
        PlantString(kReq + 0x100 - 40, path); // a scratch copy the build reads
        CallIn(FileRequestBuild_routine.address, {kReq, kReply, kind, path ? kReq + 0x100 - 40 : 0});
        for (auto [offset, value] : params) RecompWrite32(kReq + offset, value);
    }
    u32 State() { return Peek32(kReply + 36); }
};

TEST_F(FileThreadTest, InitCreatesTheQueueLocksSlotsAndTheThread) {
    EXPECT_EQ(Peek32(kQueue + 20), 8u) << "queue capacity";
    EXPECT_EQ(Peek32(kQueue + 36), 8u);
    EXPECT_EQ(Peek32(kQueueLock + 32), 8u) << "ceiling";
    EXPECT_EQ(threads.tokens[kSlotSem], 8u);
    EXPECT_EQ(threads.tokens[kWaitSem], 0u);
    EXPECT_EQ(threads.tokens[kHoldSem], 0u);
    // (semaphore, capacity, initial tokens): a capacity swapped with the tokens shows.
    ExpectCallsTo(SemaphoreInit_routine, {{kSlotSem, 8, 8}, {kWaitSem, 8, 0}, {kHoldSem, 1, 0}});
    ExpectCallsTo(SyncObjInit_routine, {{kDoneSync}});
    ExpectCallsTo(PrioMutexInit_routine, {{kQueueLock}, {kStartLock}, {kRomLock}});
    // The report's message lock, the queue lock once its ceiling is set, the ROM device's, and the start lock
    // once the thread exists.
    ExpectCallsTo(PrioMutexUnlock_routine, {{kMsgLock}, {kQueueLock}, {kRomLock}, {kStartLock}});
    ExpectCallsTo(TaskCreate_routine, {{kTask, kParams, 0}});
    ExpectCallsTo(TaskStart_routine, {{kTask}});
    // The default path's and the date stamp's reports (their own tests compare them whole), then the
    // two formats the start-up reports by itself, before and after the devices.
    ExpectCallsTo(DebugFormat256_routine,
                  {{kStrings + 0x170}, {kStrings + 0x140}, {kStrings + 0x100}, {kStrings + 0x110}});
    // (size, kind): queue buffer, slot table, thread stack
    ExpectCallsTo(MemAlloc_routine, {{8 * 4, 1}, {0x800, 0x70D}, {0x2000, 0x0E}});
    const u32 table = SlotTable();
    EXPECT_EQ(table, kHeap + 32);
    EXPECT_EQ(Peek32(kParams + 4), table + 0x800) << "the stack block";
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(Peek32(table + 256 * i), 0u) << "slot " << i << " free";
    // Every slot, the last too, names no reply and holds the free path, empty.
    for (u32 i = 0; i < 8; i++) {
        EXPECT_EQ(Peek32(table + 256 * i + 4), 0u) << "slot " << i;
        EXPECT_EQ(String(table + 256 * i + 40), "") << "slot " << i;
    }
    // The start path "rom:" sets the default device, its directory empty.
    EXPECT_EQ(String(kStrings + 0x180), "rom");
    const auto create = doubles.Of(TaskCreate_routine.address);
    ASSERT_EQ(create.size(), 1u);
    EXPECT_EQ(create[0].r0, kTask);
    EXPECT_EQ(create[0].r1, kParams);
    EXPECT_EQ(create[0].r2, 0u);
    // The start lock is initialised held and given up only once the thread exists.
    std::vector<u32> tail;
    for (const Event& e : doubles.events)
        if ((e.address == PrioMutexUnlock_routine.address && e.r0 == kStartLock) ||
            e.address == TaskCreate_routine.address || e.address == TaskStart_routine.address)
            tail.push_back(e.address);
    EXPECT_EQ(tail, (std::vector<u32>{TaskCreate_routine.address, PrioMutexUnlock_routine.address,
                                      TaskStart_routine.address}));
    // The ROM device was started with the start argument of the default kind.
    ASSERT_FALSE(doubles.Of(PrioMutexInit_routine.address).empty());
    EXPECT_EQ(doubles.Of(PrioMutexInit_routine.address).back().r0, kRomLock);
    EXPECT_EQ(Peek32(kGlobals), 0u);
    EXPECT_EQ(Peek32(kGlobals + 4 + 36), 0u);
    EXPECT_EQ(Peek32(kGlobals + 44 + 20), 4u);
}

TEST_F(FileThreadTest, AWholeReadCrossesToTheFileThreadAndBack) {
    AddFile("data/map.bin", Pattern(5000, 3));
    // What the requester has written by the time its request goes out: the kind and
    // "queued", each a whole word over what an earlier use left there.
    u32 kindPosted = 0, statePosted = 0;
    const size_t before = callLog.calls.size();
    Through(MsgQueueSend_routine.address, &MsgQueueSend, [&](u32*) {
        kindPosted = Peek32(kReply + 32);
        statePosted = Peek32(kReply + 36);
    });
    AsRequester([&] {
        Build(8, "rom:data/map.bin", {{12, kDst}});
        CallIn(FileReplyInit_routine.address, {kReply});
        RecompWrite32(kReply + 32, 0xDDDDDDDD);
        RecompWrite32(kReply + 36, 0xDDDDDDDD); // not busy: neither queued nor running
        CallIn(FileRequestRun_routine.address, {kReq});
    });
    EXPECT_EQ(kindPosted, 8u);
    EXPECT_EQ(statePosted, kStateQueued);
    // (queue, message, wait): the slot the request was copied into, the first free one, goes out
    // blocking: a full queue makes the requester wait, not drop it.
    ExpectCallsTo(MsgQueueSend_routine, {{kQueue, SlotTable(), 1}}, before);
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Peek32(kReply + 16), 5000u);
    EXPECT_EQ(Peek32(kReply + 20), 5000u);
    EXPECT_EQ(Peek32(kReply + 28), 0u) << "the handle is no longer lent";
    EXPECT_EQ(Peek32(kReply + 32), 8u);
    EXPECT_EQ(Bytes(kDst, 5000), Pattern(5000, 3));
    EXPECT_GE(Sleeps(), 1u) << "the file thread waited on its queue";
    EXPECT_EQ(threads.tokens[kSlotSem], 8u) << "the slot's token came back";
    EXPECT_EQ(threads.tokens[kWaitSem], 0u);
    EXPECT_EQ(Peek32(SlotTable()), 0u);
    EXPECT_EQ(Peek32(SlotTable() + 4), 0u) << "the freed slot names no reply";
    ASSERT_EQ(doubles.Count(SyncObjPulse_routine.address), 1u);
    EXPECT_EQ(doubles.Of(SyncObjPulse_routine.address)[0].r0, kDoneSync) << "the done signal pulsed";
    // The requester's busy check, the thread's start lock taken once, the queue lock around taking the request
    // and around finishing it, the ROM device's around its read.
    ExpectCallsTo(PrioMutexLock_routine, {{kQueueLock}, {kStartLock}, {kQueueLock}, {kRomLock}, {kQueueLock}},
                  before);
    ExpectCallsTo(PrioMutexUnlock_routine, {{kQueueLock}, {kQueueLock}, {kQueueLock}, {kRomLock}, {kQueueLock}},
                  before);
}

TEST_F(FileThreadTest, KindsAndTheirFinalStates) {
    AddFile("a.bin", Pattern(300, 1));
    AddFile("e.bin", {});
    Log<kCallback>();
    Through(FileOpReadWhole_routine.address, &FileOpReadWhole);
    Through(FileOpReadMax_routine.address, &FileOpReadMax);
    Through(FileOpWrite_routine.address, &FileOpWrite);
    std::string callbackPath;
    struct Case {
        const char* name;
        u32 kind;
        const char* path;
        std::vector<std::pair<u32, u32>> params;
        u32 answer; // what the kind-3 routine and the device's other slots answer
        u32 state;
    } cases[] = {
        {"callback true", 3, "rom:a.bin", {{12, kCallback}, {16, 0x55AA0055}}, 1, 0},
        {"callback false", 3, "rom:a.bin", {{12, kCallback}, {16, 0x55AA0055}}, 0, 2},
        {"read at most", 7, "rom:a.bin", {{12, kDst}, {20, 100}}, 0, 0},
        {"read at most nothing", 7, "rom:a.bin", {{12, kDst}, {20, 0}}, 0, 0},
        {"whole read of an empty file", 8, "rom:e.bin", {{12, kDst}}, 0, 0}, // 0 bytes is a read that succeeded
        {"sliced read", 9, "rom:a.bin", {{12, kDst}, {24, 128}}, 0, 0},
        {"sliced read to an unaligned buffer", 9, "rom:a.bin", {{12, kDst + 1}, {24, 128}}, 0, 3},
        {"sliced read of an empty file", 9, "rom:e.bin", {{12, kDst}, {24, 128}}, 0, 0},
        {"path query", 5, "rom:a.bin", {{16, kInfo}}, 0x77, 0},
        {"parsed action", 13, "rom:a.bin", {}, 1, 0},
        {"parsed action answering 0", 13, "rom:a.bin", {}, 0, 2},
        {"write", 12, "rom:a.bin", {{16, kDst}, {20, 0x10004}}, 1, 0}, // a size past a halfword
        {"write answering 0", 12, "rom:a.bin", {{16, kDst}, {20, 0x10004}}, 0, 2},
        {"raw action answering 0", 14, "rom:a.bin", {}, 0, 2},
        // Kinds outside the table fail, the whole word counting: one whose low half is 1 is no freeing
        // request, one whose low half is 13 no parsed action.
        {"kind 0", 0, "rom:a.bin", {}, 1, 3},
        {"kind 15", 15, "rom:a.bin", {}, 1, 3},
        {"above 14, low half 1", 0x00010001, "rom:a.bin", {}, 1, 3},
        {"above 14, low half 13", 0x0001000D, "rom:a.bin", {}, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doubles.events.clear();
        doubles.actions[kCallback] = [&callbackPath, &c](u32* r) {
            callbackPath = GuestString(r[1]);
            r[0] = c.answer;
        };
        doubles.actions[kNoop] = [&c](u32* r) { r[0] = c.answer; };
        Fill(kDst, 400, 0xEE);
        Plant32(kInfo, 0xEEEEEEEE);
        MemoryWatch watch = WatchMemory();
        AsRequester([&] {
            Build(c.kind, c.path);
            for (auto [offset, value] : c.params) RecompWrite32(kReq + offset, value);
            CallIn(FileReplyInit_routine.address, {kReply});
            CallIn(FileRequestRun_routine.address, {kReq});
        });
        EXPECT_EQ(State(), c.state);
        // Each state, small over small, is a word: only the stores show it.
        watch.ExpectFieldWidths([](u32 a) -> u32 { return a == kReply + 36 ? 4 : 0; });
        EXPECT_EQ(doubles.Count(DiagnosticFormat_routine.address), c.state == 3 ? 1u : 0u);
        if (c.state == 3) {
            // (the source-location pair copied below the call's own words, format, the kind's name, path; state,
            // request kind, reply kind, reply, parameters A to C); a kind past the name table reads past it.
            const auto d = doubles.Of(DiagnosticFormat_routine.address);
            ASSERT_EQ(d.size(), 1u);
            ExpectCallsTo(DiagnosticFormat_routine,
                          {{d[0].sp + 28, kStrings + 0x340, Peek32(kKindNames + 4 * c.kind), kReq + 40, 3, c.kind,
                            c.kind, kReply, Peek32(kReq + 12), Peek32(kReq + 16), Peek32(kReq + 20)}});
            EXPECT_EQ(d[0].stack[7], 0x4C4F4331u) << "the location's first word";
        }
        if (c.kind == 3) {
            const auto e = doubles.Of(kCallback);
            ASSERT_EQ(e.size(), 1u);
            EXPECT_EQ(e[0].r0, kReply);
            EXPECT_EQ(callbackPath, c.path);
            EXPECT_EQ(e[0].r2, 0x55AA0055u);
            EXPECT_EQ(e[0].r3, kCallback);
        }
        if (c.kind == 5) {
            EXPECT_EQ(Peek32(kInfo), 0x77u) << "the query's answer, in the word of parameter B";
        }
        if (c.kind == 7) {
            // (handle, reply, destination, maximum, path): a read of 0 bytes is no failure either.
            const auto reads = doubles.Of(FileOpReadMax_routine.address);
            ASSERT_EQ(reads.size(), 1u);
            const u32 maximum = c.params[1].second;
            EXPECT_EQ((std::vector<u32>{reads[0].r0, reads[0].r1, reads[0].r2, reads[0].r3, reads[0].stack[0]}),
                      (std::vector<u32>{kHandle, kReply, kDst, maximum, SlotTable() + 40}));
            const std::vector<u8> file = Pattern(300, 1);
            EXPECT_EQ(Bytes(kDst, maximum), std::vector<u8>(file.begin(), file.begin() + maximum));
            EXPECT_EQ(Peek8(kDst + maximum), 0xEEu);
        }
        if (c.kind == 8) {
            // (handle, reply, destination, _, path): read once, not retried.
            const auto reads = doubles.Of(FileOpReadWhole_routine.address);
            ASSERT_EQ(reads.size(), 1u);
            EXPECT_EQ(reads[0].r0, kHandle);
            EXPECT_EQ(reads[0].r1, kReply);
            EXPECT_EQ(reads[0].r2, kDst);
            EXPECT_EQ(reads[0].stack[0], SlotTable() + 40) << "the slot's copy of the path";
            EXPECT_EQ(Peek32(kDst), 0xEEEEEEEEu) << "nothing to copy";
        }
        if (c.kind == 9 && c.state == 0) {
            const bool empty = std::string(c.path) == "rom:e.bin";
            EXPECT_EQ(Bytes(kDst, 300), empty ? std::vector<u8>(300, 0xEE) : Pattern(300, 1));
        }
        if (c.kind == 12) {
            // (handle, reply, path, data, size): the path the slot's copy.
            const auto op = doubles.Of(FileOpWrite_routine.address);
            ASSERT_EQ(op.size(), 1u);
            EXPECT_EQ((std::vector<u32>{op[0].r0, op[0].r1, op[0].r2, op[0].r3, op[0].stack[0]}),
                      (std::vector<u32>{kHandle, kReply, SlotTable() + 40, kDst, 0x10004}));
            const auto writes = doubles.Of(kNoop);
            ASSERT_FALSE(writes.empty());
            EXPECT_EQ(writes.back().r2, kDst);
            EXPECT_EQ(writes.back().r3, 0x10004u);
        }
        EXPECT_EQ(threads.tokens[kSlotSem], 8u);
    }
}

TEST_F(FileThreadTest, InformationOnFoundAndMissingFiles) {
    AddFile("e.bin", {});
    AddFile("f.bin", Pattern(77, 0));
    AddFile("g.bin", Pattern(0x10005, 0));
    struct Case {
        const char* path;
        std::vector<u32> info;
    } cases[] = {
        {"rom:f.bin", {0, 0xFFFFFFFF, 0, 77, 0xFFFFFFFF, 0}},
        {"rom:g.bin", {0, 0xFFFFFFFF, 0, 0x10005, 0xFFFFFFFF, 0}}, // a size past a halfword
        {"rom:e.bin", {0, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0}},
        {"rom:missing.bin", {0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Fill(kInfo, 24, 0xEE);
        MemoryWatch watch = WatchMemory();
        AsRequester([&] {
            Build(6, c.path, {{16, kInfo}});
            CallIn(FileInfoInit_routine.address, {kInfo});
            CallIn(FileReplyInit_routine.address, {kReply});
            CallIn(FileRequestRun_routine.address, {kReq});
        });
        for (u32 i = 0; i < 6; i++) EXPECT_EQ(Peek32(kInfo + 4 * i), c.info[i]) << i;
        // The information's state lands over the initialiser's small one: only the stores show its width.
        watch.ExpectFieldWidths([](u32 a) -> u32 { return a == kInfo + 20 ? 4 : 0; });
        EXPECT_EQ(State(), 0u);
        // A found file sets its three words whole over what the requester left; the others stay.
        if (c.info[5] != 0) continue;
        Fill(kInfo, 24, 0xEE);
        AsRequester([&] {
            Build(6, c.path, {{16, kInfo}});
            CallIn(FileReplyInit_routine.address, {kReply});
            CallIn(FileRequestRun_routine.address, {kReq});
        });
        const std::vector<u32> kept = {c.info[0], 0xEEEEEEEE, 0xEEEEEEEE, c.info[3], 0xEEEEEEEE, 0};
        for (u32 i = 0; i < 6; i++) EXPECT_EQ(Peek32(kInfo + 4 * i), kept[i]) << "over an uninitialised block: " << i;
    }
}

TEST_F(FileThreadTest, ACancelledTransferEndsCancelled) {
    AddFile("big.bin", Pattern(0x100000, 5));
    // The requester's side sets the cancel byte through the lent handle after the first slice.
    doubles.actions[SemaphorePostIfZero_routine.address] = [this](u32*) {
        if (const u32 handle = Peek32(kReply + 28)) nds->ARM9Write8(handle + 12, 1);
    };
    AsRequester([&] {
        Build(11, "rom:big.bin", {{16, kBuf}, {20, 0x40000}, {28, 0x02140500}, {36, 5}});
        CallIn(FileReplyInit_routine.address, {kReply});
        CallIn(FileRequestRun_routine.address, {kReq});
    });
    EXPECT_EQ(State(), 1u);
    EXPECT_EQ(Peek32(kBuf), 0u);
    EXPECT_EQ(Peek32(kBuf + 4), 0xFFFFFFFFu);
    EXPECT_EQ(doubles.Count(MemFree_routine.address), 1u);
    EXPECT_EQ(doubles.Count(DiagnosticFormat_routine.address), 0u);
}

// A sliced load ends done when the load answers non-zero, and as a reported
// failure when it answers 0.
TEST_F(FileThreadTest, ASlicedLoadEndsByWhatTheLoadAnswers) {
    AddFile("big.bin", Pattern(0x100000, 5));
    for (auto [answer, state] : {std::pair<u32, u32>{1, 0}, {0x80000000, 0}, {0, 3}}) {
        SCOPED_TRACE(testing::Message() << "answer " << answer);
        callLog.calls.clear();
        u32 lent = 0; // the working handle, as the reply lends it during the load
        Fake(FileOpLoadSliced_routine.address, [this, &lent, answer = answer](u32* r) {
            lent = Peek32(kReply + 28);
            r[0] = answer;
        });
        AsRequester([&] {
            // B the buffer, C the slice size, E the progress semaphore, F the heap, G the kind.
            Build(11, "rom:big.bin", {{16, kBuf}, {20, 0x40000}, {28, 0x02140500}, {32, 0x02140600}, {36, 5}});
            CallIn(FileReplyInit_routine.address, {kReply});
            CallIn(FileRequestRun_routine.address, {kReq});
        });
        EXPECT_EQ(State(), state);
        EXPECT_EQ(doubles.Count(DiagnosticFormat_routine.address), state == 3 ? 1u : 0u);
        EXPECT_NE(lent, 0u);
        ExpectCallsTo(FileOpLoadSliced_routine,
                      {{lent, kReply, kBuf, SlotTable() + 40, 0x02140600, 5, 0x02140500, 0x40000}});
        doubles.events.clear();
    }
}

// Each transfer kind hands its parameter words to its operation whole (every one past a
// halfword here), with the working handle, the reply and the slot's copy of the path.
TEST_F(FileThreadTest, TransferKindsHandTheirParameterWordsOnWhole) {
    constexpr u32 kSem = 0x02140500, kHeapArg = 0x02140600, kAllocKind = 0x0001070D;
    u32 lent = 0;
    auto op = [this, &lent](u32 answer) {
        return [this, &lent, answer](u32* r) {
            lent = Peek32(kReply + 28);
            r[0] = answer;
        };
    };
    Fake(FileOpReadMax_routine.address, op(0x10005));
    Fake(FileOpReadWholeSliced_routine.address, op(300));
    Fake(FileOpLoad_routine.address, op(1));
    Fake(FileOpLoadSliced_routine.address, op(1));
    struct Case {
        u32 kind;
        std::vector<std::pair<u32, u32>> params;
        const fen::Routine* routine;
        bool postsSemaphore;
    } cases[] = {
        {7, {{12, kDst}, {20, 0x10005}}, &FileOpReadMax_routine, false},
        {9, {{12, kDst}, {24, 0x10080}, {28, kSem}}, &FileOpReadWholeSliced_routine, true},
        {10, {{16, kBuf}, {32, kHeapArg}, {36, kAllocKind}}, &FileOpLoad_routine, false},
        {11,
         {{16, kBuf}, {20, 0x10400}, {28, kSem}, {32, kHeapArg}, {36, kAllocKind}},
         &FileOpLoadSliced_routine,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        callLog.calls.clear();
        lent = 0;
        AsRequester([&] {
            Build(c.kind, "rom:a.bin");
            for (auto [offset, value] : c.params) RecompWrite32(kReq + offset, value);
            CallIn(FileReplyInit_routine.address, {kReply});
            CallIn(FileRequestRun_routine.address, {kReq});
        });
        EXPECT_EQ(State(), 0u);
        EXPECT_NE(lent, 0u) << "the working handle is lent while the operation runs";
        // The done request posts the semaphore its parameter E names, when it names one.
        ExpectCallsTo(SemaphorePostIfZero_routine,
                      c.postsSemaphore ? std::vector<ArgList>{{kSem}} : std::vector<ArgList>{});
        const u32 path = SlotTable() + 40;
        const auto calls = CallsTo(c.routine->address);
        ASSERT_EQ(calls.size(), 1u);
        const Event& e = calls[0];
        switch (c.kind) {
        case 7: // (handle, reply, destination, maximum, path)
            ExpectCallsTo(*c.routine, {{lent, kReply, kDst, 0x10005, path}});
            break;
        case 9: // (handle, reply, destination, _, path, semaphore, slice)
            EXPECT_EQ((std::vector<u32>{e.r0, e.r1, e.r2, e.stack[0], e.stack[1], e.stack[2]}),
                      (std::vector<u32>{lent, kReply, kDst, path, kSem, 0x10080}));
            break;
        case 10: // (handle, reply, buffer, path, heap, kind)
            ExpectCallsTo(*c.routine, {{lent, kReply, kBuf, path, kHeapArg, kAllocKind}});
            break;
        default: // (handle, reply, buffer, path, heap, kind, semaphore, slice)
            ExpectCallsTo(*c.routine, {{lent, kReply, kBuf, path, kHeapArg, kAllocKind, kSem, 0x10400}});
            break;
        }
    }
    // A negative answer of a read is retried, with the same handle, destination and
    // maximum, until it is 0 or more; the answer itself is not kept in the reply, so the
    // state "succeeded" is what shows the loop ended on it.
    for (const fen::Routine* routine : {&FileOpReadMax_routine, &FileOpReadWhole_routine}) {
        SCOPED_TRACE(routine->address);
        const bool max = routine == &FileOpReadMax_routine;
        u32 answers = 0;
        std::vector<u32> lentEach;
        Fake(routine->address, [this, &answers, &lentEach](u32* r) {
            lentEach.push_back(Peek32(kReply + 28));
            r[0] = answers++ == 0 ? 0xFFFFFFFF : 4;
        });
        callLog.calls.clear();
        AsRequester([&] {
            Build(max ? 7 : 8, "rom:a.bin");
            RecompWrite32(kReq + 12, kDst), RecompWrite32(kReq + 20, 0x10005);
            CallIn(FileReplyInit_routine.address, {kReply});
            CallIn(FileRequestRun_routine.address, {kReq});
        });
        EXPECT_EQ(State(), 0u);
        EXPECT_EQ(lentEach, (std::vector<u32>{kHandle, kHandle})) << "the working handle lent to each try";
        const u32 path = SlotTable() + 40;
        if (max) {
            // (handle, reply, destination, maximum, path)
            ExpectCallsTo(*routine, std::vector<ArgList>(2, {kHandle, kReply, kDst, 0x10005, path}));
        } else {
            // (handle, reply, destination, _, path): r3 is no argument.
            std::vector<ArgList> seen;
            for (const Event& e : CallsTo(routine->address)) seen.push_back({e.r0, e.r1, e.r2, e.stack[0]});
            EXPECT_EQ(seen, std::vector<ArgList>(2, {kHandle, kReply, kDst, path}));
        }
    }
}

TEST_F(FileThreadTest, ACancelByteSetAfterALoadStillEndsItCancelled) {
    AddFile("small.bin", Pattern(0x100, 3));
    // Set while the file closes, after the load's own last check: the load succeeds.
    Spy(RomDevClose_routine.address, [this](u32* r) {
        nds->ARM9Write8(r[0] + 12, 1);
        r[0] = 1;
    });
    AsRequester([&] {
        Build(10, "rom:small.bin", {{16, kBuf}, {32, 0}, {36, 5}});
        CallIn(FileReplyInit_routine.address, {kReply});
        CallIn(FileRequestRun_routine.address, {kReq});
    });
    EXPECT_EQ(State(), 1u);
}

TEST_F(FileThreadTest, AFreeingRequestOnlyFreesItsSlot) {
    Fill(kReply, 40, 0xDD);
    AsRequester([&] {
        Build(1, "rom:x");
        const u32 slot = CallIn(FileRequestEnqueue_routine.address, {kReq});
        EXPECT_EQ(slot, SlotTable());
        EXPECT_EQ(threads.tokens[kSlotSem], 7u);
        CallIn(MsgQueueSend_routine.address, {kQueue, slot, 1});
        RunFileThread();
    });
    EXPECT_EQ(Bytes(kReply, 40), std::vector<u8>(40, 0xDD)) << "no reply is touched";
    EXPECT_EQ(threads.tokens[kWaitSem], 0u) << "nobody is woken";
    EXPECT_EQ(threads.tokens[kSlotSem], 8u);
    // The slot's head rebuilt empty: kind, reply, the two bytes, the parameters and the
    // path's first byte (the pool's empty string); the request's copied bytes between
    // them and the rest of its path stay.
    std::vector<u8> slot(46, 0);
    slot[10] = static_cast<u8>(Peek8(kReq + 10)), slot[11] = static_cast<u8>(Peek8(kReq + 11));
    const std::string rest = "om:x";
    std::copy(rest.begin(), rest.end(), slot.begin() + 41);
    EXPECT_EQ(Bytes(SlotTable(), 46), slot);
}

TEST_F(FileThreadTest, ABusyReplyOrAFailedRequestStopsTheGame) {
    struct Case {
        u32 kind, stateBefore, reported;
        bool queued;
    } cases[] = {
        {8, 4, 5, false}, {8, 5, 5, false},         {15, 0, 3, true},
        {0, 0, 3, true},  {0x00010002, 0, 3, true}, // a kind past a halfword, reported and named by the whole word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " state " << c.stateBefore);
        doubles.events.clear();
        Plant32(kKindNames + 4 * c.kind, kStrings + 0x200 + 8 * c.kind);
        AsRequester([&] {
            Build(c.kind, "rom:p", {{12, 0xA000000A}, {16, 0xB000000B}, {20, 0xC000000C}});
            CallIn(FileReplyInit_routine.address, {kReply});
            RecompWrite32(kReply + 36, c.stateBefore);
            CallIn(FileRequestRun_routine.address, {kReq});
        });
        const auto diag = doubles.Of(DiagnosticFormat_routine.address);
        ASSERT_EQ(diag.size(), 1u);
        EXPECT_EQ(Peek32(diag[0].r0), 0x4C4F4331u) << "the location pair, copied to the stack";
        EXPECT_EQ(Peek32(diag[0].r0 + 4), 0x4C4F4332u);
        EXPECT_EQ(diag[0].r1, kStrings + 0x340);
        EXPECT_EQ(diag[0].r2, kStrings + 0x200 + 8 * c.kind) << "the kind's name";
        EXPECT_EQ(GuestString(diag[0].r3), "rom:p");
        const u32 sp = diag[0].r0 - 28; // the stack words sit below the location
        const u32 words[7] = {c.reported, c.kind, c.queued ? c.kind : 0u, kReply, 0xA000000A, 0xB000000B, 0xC000000C};
        for (u32 i = 0; i < 7; i++) EXPECT_EQ(Peek32(sp + 4 * i), words[i]) << i;
        EXPECT_EQ(Sleeps() > 0, c.queued);
        EXPECT_EQ(threads.tokens[kSlotSem], 8u);
    }
}

TEST_F(FileThreadTest, AHoldLendsTheAccessLockUntilTheHolderPosts) {
    AddFile("h.bin", Pattern(10, 0));
    for (u32 kind : {2u, 4u}) {
        SCOPED_TRACE(kind);
        doubles.events.clear();
        const size_t before = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        AsRequester([&] {
            Build(kind, "rom:h.bin");
            CallIn(FileReplyInit_routine.address, {kReply});
            CallIn(FileRequestRun_routine.address, {kReq});
            // The hold is granted: the thread now waits on the hold semaphore.
            EXPECT_EQ(State(), 0u);
            if (kind == 2) {
                EXPECT_EQ(Peek32(kReply), 2u) << "the handle shows the lent lock";
            }
            if (kind == 4) {
                EXPECT_EQ(Peek32(Peek32(kReply + 28) + 16), 10u) << "the open file, through the handle";
            }
            EXPECT_EQ(doubles.Count(kind == 2 ? FileAccessBegin_routine.address : RomDevOpen_routine.address) +
                          (kind == 4 ? 1u : 0u),
                      1u);
            // The holder ends the hold, the file thread runs and acknowledges.
            CallIn(SemaphorePost_routine.address, {kHoldSem});
            RunFileThread();
            EXPECT_EQ(threads.tokens[kHoldSem], 1u);
            CallIn(SemaphoreWait_routine.address, {kHoldSem});
        });
        // The start lock goes back when the hold is granted; an open reads through the ROM device's lock first.
        std::vector<ArgList> unlocks = {{kQueueLock}, {kQueueLock}, {kQueueLock}, {kStartLock}};
        if (kind == 4) unlocks.push_back({kRomLock});
        unlocks.push_back({kQueueLock});
        ExpectCallsTo(PrioMutexUnlock_routine, unlocks, before);
        // The grant wakes the requester, the holder ends the hold and the thread acknowledges it, then the
        // slot goes back.
        ExpectCallsTo(SemaphorePost_routine, {{kWaitSem}, {kHoldSem}, {kHoldSem}, {kSlotSem}}, before);
        EXPECT_EQ(doubles.Count(FileAccessEnd_routine.address), kind == 2 ? 1u : 0u);
        EXPECT_EQ(State(), 0u);
        EXPECT_EQ(Peek32(kReply), 0u) << "the ended hold's handle, published to the reply";
        EXPECT_EQ(Peek32(kReply + 28), 0u);
        EXPECT_EQ(threads.tokens[kHoldSem], 0u);
        EXPECT_EQ(threads.tokens[kWaitSem], 0u) << "the end of the hold wakes nobody";
        EXPECT_EQ(threads.tokens[kSlotSem], 8u);
        // The hold's states, 0 over small values, are words: only the stores show it.
        watch.ExpectFieldWidths([](u32 a) -> u32 { return a == kReply + 36 || a == kReply + 28 ? 4 : 0; });
    }
}

TEST_F(FileThreadTest, ANinthRequestWaitsForAFreedSlot) {
    AsRequester([&] {
        Build(8, "rom:q");
        const u32 table = SlotTable();
        RecompWrite32(table, 8); // slot 0 in use
        EXPECT_EQ(CallIn(FileRequestEnqueue_routine.address, {kReq}), table + 256);
        EXPECT_EQ(Bytes(table + 256, 256), Bytes(kReq, 256));
        // Slots 0 to 6 in use: the last slot of the table takes the request.
        for (u32 i = 0; i < 7; i++) RecompWrite32(table + 256 * i, 1);
        RecompWrite32(table + 7 * 256, 0);
        EXPECT_EQ(CallIn(FileRequestEnqueue_routine.address, {kReq}), table + 7 * 256);
        EXPECT_EQ(Bytes(table + 7 * 256, 256), Bytes(kReq, 256));
        // Eight requests queued or running, no token left: the ninth waits until the
        // file thread has finished one (slot 3, a freeing request) and given its token back.
        for (u32 i = 0; i < 8; i++) RecompWrite32(table + 256 * i, 1);
        threads.tokens[kSlotSem] = 0;
        CallIn(MsgQueueSend_routine.address, {kQueue, table + 3 * 256, 1});
        EXPECT_EQ(CallIn(FileRequestEnqueue_routine.address, {kReq}), table + 3 * 256);
        EXPECT_EQ(Peek32(table + 3 * 256), 8u);
    });
    // (the queue lock, the free-slot semaphore): tried for each request, waited on for the ninth.
    ExpectCallsTo(PrioMutexTryWaitLock_routine,
                  {{kQueueLock, kSlotSem}, {kQueueLock, kSlotSem}, {kQueueLock, kSlotSem}});
    ExpectCallsTo(PrioMutexWaitLock_routine, {{kQueueLock, kSlotSem}});
    EXPECT_EQ(threads.tokens[kSlotSem], 0u);
}

TEST_F(FileThreadTest, RecordInitialisers) {
    Fill(kReply, 44, 0xEE);
    // Ten words but the low byte of +12, nothing past them.
    const u32 reply[10] = {0, 0xFFFFFFFF, 0, 0xEEEEEE00, 0xFFFFFFFF, 0, 0, 0, 0, 0};
    std::vector<ChangedBytes> words;
    for (u32 i = 0; i < 10; i++) words.push_back(At32(kReply + 4 * i, reply[i]));
    MemoryWatch init = WatchMemory();
    Call(FileReplyInit_routine, {kReply});
    init.ExpectChanges(words);
    Fill(kReq, 256, 0xEE);
    PlantString(kReq + 0x200, "rom:some/path.bin");
    // Kind, reply, a cleared halfword, seven zero words and the path copied whole.
    const std::string path = "rom:some/path.bin";
    std::vector<ChangedBytes> request = {At32(kReq, 10),
                                         At32(kReq + 4, kReply),
                                         At16(kReq + 8, 0),
                                         ZerosAt(kReq + 12, 28),
                                         {kReq + 40, std::vector<u8>(path.begin(), path.end())},
                                         At8(kReq + 40 + static_cast<u32>(path.size()), 0)};
    MemoryWatch build = WatchMemory();
    Call(FileRequestBuild_routine, {kReq, kReply, 10, kReq + 0x200});
    build.ExpectChanges(request);
    // The waiter byte and its cleared neighbour are bytes apiece, each stored alone.
    build.ExpectFieldWidths([](u32 a) -> u32 { return a == kReq + 8 || a == kReq + 9 ? 1 : 0; });
    MemoryWatch bare = WatchMemory();
    Call(FileRequestBuild_routine, {kReq, 0, 0, 0});
    // Without a path only its first byte is cleared.
    bare.ExpectChanges(
        {At32(kReq, 0), At32(kReq + 4, 0), At16(kReq + 8, 0), ZerosAt(kReq + 12, 28), At8(kReq + 40, 0)});

    // The layer's globals: its word cleared, its reply and information record through their initialisers.
    constexpr u32 kWord = 0x02140500, kGlobalReply = 0x02140600, kGlobalInfo = 0x02140700;
    Plant32(0x020073A8, kWord), Plant32(0x020073AC, kGlobalReply), Plant32(0x020073B0, kGlobalInfo);
    Fill(kWord, 4, 0xEE), Fill(kGlobalReply, 44, 0xEE), Fill(kGlobalInfo, 28, 0xEE);
    std::vector<ChangedBytes> globals = {At32(kWord, 0)};
    for (u32 i = 0; i < 10; i++) globals.push_back(At32(kGlobalReply + 4 * i, reply[i]));
    const u32 info[6] = {0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF, 4}; // the state queued
    for (u32 i = 0; i < 6; i++) globals.push_back(At32(kGlobalInfo + 4 * i, info[i]));
    MemoryWatch init2 = WatchMemory();
    Call(FileGlobalsInit_routine, {});
    init2.ExpectChanges(globals);

    // The start-up's empty step.
    CallDoingNothing(FileLayerStub_routine, {kReq, kReply});

    // The working handle's preparation: a tail jump to the routine its pool word names, the handle in r0.
    constexpr u32 kPrepare = 0x02190200;
    Plant32(0x020075F0, kPrepare);
    Log<kPrepare>();
    doubles.events.clear();
    MemoryWatch veneer = WatchMemory();
    Call(FileHandleInitVeneer_routine, {kBuf, 0x11, 0x22, 0x33});
    veneer.ExpectUnchanged();
    const auto prepared = doubles.Of(kPrepare);
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ((std::vector<u32>{prepared[0].r0, prepared[0].r1, prepared[0].r2, prepared[0].r3}),
              (std::vector<u32>{kBuf, 0x11, 0x22, 0x33}));
    EXPECT_EQ(prepared[0].lr, kTestReturn) << "a tail jump";
}

// Only a queued (4) or running (5) reply is busy, read under the queue lock; a
// slot wakes its requester only when one waits on it.
TEST_F(FileThreadTest, BusyRepliesAndWakingTheRequester) {
    const std::pair<u32, u32> states[] = {{0, 0}, {1, 0}, {3, 0},     {4, 1},
                                          {5, 1}, {6, 0}, {0x104, 0}, {0xFFFFFFFF, 0}};
    for (auto [state, busy] : states) {
        SCOPED_TRACE(testing::Message() << "state " << state);
        doubles.events.clear();
        Fill(kReply, 40, 0xEE);
        Plant32(kReply + 36, state);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FileReplyBusy_routine, {kReply}).r0, busy);
        watch.ExpectUnchanged();
        ExpectCallList(
            {{PrioMutexLock_routine.address, {kQueueLock}}, {PrioMutexUnlock_routine.address, {kQueueLock}}});
    }
    for (u32 waiter : {0u, 1u, 0x80u}) {
        SCOPED_TRACE(testing::Message() << "waiter " << waiter);
        doubles.events.clear();
        const u32 tokens = threads.tokens[kWaitSem];
        PlantDistinct(kReq, 16, waiter);
        Put8(kReq + 8, waiter);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FileRequestWake_routine, {kReq}).r0, waiter ? 1u : 0u);
        watch.ExpectChanges(waiter ? std::vector<ChangedBytes>{At8(kReq + 8, 0)} : std::vector<ChangedBytes>{});
        ExpectCallList(waiter ? std::vector<CallRow>{{SemaphorePost_routine.address, {kWaitSem}}}
                              : std::vector<CallRow>{});
        threads.tokens[kWaitSem] = tokens;
    }
}

// A token left by another request's wake-up wakes the requester while its own
// reply still reads queued: it hands the token on and waits again.
TEST_F(FileThreadTest, AWakeForAnotherRequestIsPassedOn) {
    AddFile("a.bin", Pattern(16, 2));
    threads.tokens[kWaitSem] = 1;
    bool handedOn = false;
    u32 stateThen = 0;
    Act(SemaphorePost_routine.address, [&](u32* r) {
        if (r[0] != kWaitSem || threads.current != 0 || handedOn) return;
        handedOn = true;
        stateThen = Peek32(kReply + 36);
        SwitchThread(); // the file thread takes the request only now
    });
    AsRequester([&] {
        Build(8, "rom:a.bin", {{12, kDst}});
        CallIn(FileReplyInit_routine.address, {kReply});
        CallIn(FileRequestRun_routine.address, {kReq});
    });
    EXPECT_TRUE(handedOn);
    EXPECT_EQ(stateThen, kStateQueued);
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(doubles.Count(DiagnosticFormat_routine.address), 0u);
    EXPECT_EQ(Bytes(kDst, 16), Pattern(16, 2));
    ExpectCallsTo(SemaphoreWait_routine, {{kWaitSem}, {kWaitSem}});
    ExpectCallsTo(SemaphorePost_routine, {{kWaitSem}, {kWaitSem}, {kSlotSem}}); // handed on, the wake, the slot
    EXPECT_EQ(threads.tokens[kWaitSem], 1u) << "the other request's token is still there";
}

TEST_F(FileThreadTest, DateStamp) {
    // The fixture's clock reads 26-12-16 23:59:07.
    PlantDistinct(kInfo, 28, 3);
    const u32 dt[7] = {0, 7, 59, 23, 16, 12, 2026};
    std::vector<ChangedBytes> fields;
    for (u32 i = 0; i < 7; i++) fields.push_back(At32(kInfo + 4 * i, dt[i]));
    MemoryWatch read = WatchMemory();
    const size_t before = callLog.calls.size();
    Call(FileDateTimeRead_routine, {kInfo});
    read.ExpectChanges(fields);
    // (date record, time record) in the reader's frame: below r4 and lr it takes 40 bytes, the date at +16
    // and the time at +28. A pointer a byte off reads the same words on the bus, so the addresses are checked.
    const u32 frame = kStackTop - 2 * 4 - 40;
    ExpectCallsTo(SysRtcGetDateTime_routine.address, {{frame + 16, frame + 28}}, before);
    // Set from year, month and day, then hour, minute and second on the stack.
    PlantDistinct(kBuf, 32, 5);
    MemoryWatch set = WatchMemory();
    Call(FileDateTimeSet_routine, {kBuf, 2027, 1, 31}, {13, 45, 9});
    set.ExpectChanges({At32(kBuf, 0), At32(kBuf + 4, 9), At32(kBuf + 8, 45), At32(kBuf + 12, 13), At32(kBuf + 16, 31),
                       At32(kBuf + 20, 1), At32(kBuf + 24, 2027)});
    const std::string stamp = "2026/12/16 23:59:7";
    std::vector<u8> text(stamp.begin(), stamp.end());
    text.push_back(0);
    PlantDistinct(kDst, 32, 4);
    MemoryWatch format = WatchMemory();
    Call(FileDateTimeFormat_routine, {kInfo, kDst});
    format.ExpectChanges({{kDst, text}});
    // Every field is a whole word.
    for (u32 i = 1; i < 7; i++) Plant32(kInfo + 4 * i, 0x10000 + 11 * i);
    const std::string wide = "65602/65591/65580 65569:65558:65547";
    std::vector<u8> wideText(wide.begin(), wide.end());
    wideText.push_back(0);
    PlantDistinct(kDst, 40, 6);
    MemoryWatch formatWide = WatchMemory();
    Call(FileDateTimeFormat_routine, {kInfo, kDst});
    formatWide.ExpectChanges({{kDst, wideText}});
    for (u32 i = 0; i < 7; i++) Plant32(kInfo + 4 * i, dt[i]);
    doubles.events.clear();
    MemoryWatch print = WatchMemory();
    Call(FileDateStampPrint_routine, {});
    print.ExpectUnchanged(); // the record and the text are on its stack
    EXPECT_EQ(doubles.Count(SysRtcInit_routine.address), 1u);
    const auto printed = doubles.Of(DebugFormat256_routine.address);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].r0, kStrings + 0x140);
    EXPECT_EQ(printed[0].r1, kStrings + 0x130);
    EXPECT_EQ(String(printed[0].r2), stamp);
}

} // namespace
} // namespace file_thread_test
