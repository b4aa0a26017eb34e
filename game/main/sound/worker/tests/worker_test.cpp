// The worker thread's loop, start and stop, the sample file's registration
// and the chunked reads, over file-system doubles serving a synthetic sample
// file; the header check every sound format shares.
#include "game/main/sound/tests/sample_fixture.h"

namespace worker_test {
namespace {

using namespace soundtest;

constexpr u32 kThreadObject = kData + 0x9000, kStackTag = 0x574F524B, kFile = kData + 0x9100, kDest = kData + 0x20000,
              kRecordP = kData + 0x9200;

class SndWorkerTest : public SampleTest {
protected:
    void SetUp() override {
        SampleTest::SetUp();
        Started();
        Wr(0x0206CE1C, kStackTag), Wr(0x0206CE20, kThreadObject), Wr(0x0206CE24, SndWorkerMain_routine.address);
        Wr(0x0206CE64, kThreadObject), Wr(0x0206D3D4, kThreadObject);
    }
};

TEST_F(SndWorkerTest, HeaderCheckAndByteSwap) {
    // Bit 31 set and bit 15 clear: the bytes move unsigned.
    for (const auto& [word, swapped] : std::vector<std::pair<u32, u32>>{
             {0x11223344, 0x44332211}, {0x8100007E, 0x7E000081}, {0x80E050C0, 0xC050E080}})
        EXPECT_EQ(RunChanging(SndByteSwap32_routine.address, {word}, {}), swapped) << std::hex << word;
    SoundData d;
    d.Header(0x41424344, 5, 0x1234);
    Bytes(kFile, d.bytes);
    // Version and id halfwords past 0x7FFF, and a version whose low byte is the one asked for.
    constexpr u32 kHigh = kFile + 0x100, kLowByte = kFile + 0x200;
    SoundData high, lowByte;
    high.Header(0x41424344, 0x8105, 0x9234), lowByte.Header(0x41424344, 0x0105, 0x1234);
    Bytes(kHigh, high.bytes), Bytes(kLowByte, lowByte.bytes);
    struct Case {
        const char* what;
        u32 data, magic, version, result;
    } cases[] = {
        {"match", kFile, 0x41424344, 5, 0x1234},
        {"any version", kFile, 0x41424344, 0, 0x1234},
        {"wrong version", kFile, 0x41424344, 6, err::kBadVersion},
        {"wrong magic", kFile, 0x44434241, 5, err::kBadMagic},
        {"no data", 0, 0x41424344, 5, err::kBadArgument},
        {"unsigned version and id", kHigh, 0x41424344, 0x8105, 0x9234},
        {"the version's high byte counts", kLowByte, 0x41424344, 5, err::kBadVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        callLog.calls.clear();
        EXPECT_EQ(RunChanging(SndDataHeaderCheck_routine.address, {c.data, c.magic, c.version}, {}), c.result);
        if (static_cast<s32>(c.result) < 0) {
            EXPECT_EQ(Errors(), (std::vector<std::vector<u32>>{{c.result, c.data, 0}}));
        } else {
            EXPECT_TRUE(Errors().empty());
        }
    }
    Wr8(kState + mgr::kStarted, 0);
    EXPECT_EQ(RunChanging(SndDataHeaderCheck_routine.address, {kFile, 0x41424344, 0}, {}), err::kNotStarted);
}

TEST_F(SndWorkerTest, ReadsGoInChunksWhileTheLineCounterIsLow) {
    std::vector<u8> bytes(0xA000);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<u8>(i * 7 + (i >> 8));
    files["f"] = bytes;
    Wr(kFile, 1), Wr(kFile + 4, 0);
    Wr(kThreadPart + mgr::kChunkSize, 0x4000);
    Wr(kThreadPart + mgr::kProgressRoutine, kProgress);
    // The argument past a halfword and a count so far that carries out of its low half: both pass on whole.
    Wr(kThreadPart + mgr::kProgressArgument, 0x80AA00AA);
    Zero(kRecordP, 24);
    Wr(kRecordP + progress::kDone, 0x0000F100);
    Wr16(kLine, 200);
    u32 sleeps = 0;
    Fake(SysThreadSleep_routine.address, [&](u32* r) {
        EXPECT_EQ(r[0], 2u);
        sleeps++;
        Wr16(kLine, Rd16(kLine) - 10);
    });
    {
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunStack(SndFileRead_routine.address, {kFile, kDest, 0x9000, 0x800}, {kRecordP}), 0u);
        // The seek from the start, each chunk read on from the last and waited for, the progress routine
        // with the record and its argument after each.
        ExpectCallsTo(FsFileSeek_routine.address, {{kFile, 0x800, 0}});
        ExpectCallsTo(FsFileReadAsync_routine.address,
                      {{kFile, kDest, 0x4000}, {kFile, kDest + 0x4000, 0x4000}, {kFile, kDest + 0x8000, 0x1000}});
        ExpectCallsTo(FsFileWaitAsync_routine.address, {{kFile}, {kFile}, {kFile}});
        ExpectCallsTo(kProgress, {{kRecordP, 0x80AA00AA}, {kRecordP, 0x80AA00AA}, {kRecordP, 0x80AA00AA}});
        // The data at the destination and the progress record's count, request and request done; the
        // file's position and the line counter are the doubles', the record's word the call's argument.
        watch.ExpectChanges(
            watch.AsLeftWithin({{kFile, kFile + 8}, {kLine, kLine + 2}, {kStackTop - 16, kStackTop}}) +
            std::vector<ChangedBytes>{{kDest, std::vector<u8>(bytes.begin() + 0x800, bytes.begin() + 0x9800)},
                                      At32(kRecordP + progress::kDone, 0x00018100),
                                      At32(kRecordP + progress::kRequest, 0x9000),
                                      At32(kRecordP + progress::kRequestDone, 0x9000)});
    }
    EXPECT_EQ(sleeps, 3u) << "200, 190 and 180 wait; 170 reads";
    EXPECT_EQ(reads, (std::vector<std::pair<u32, u32>>{{0x800, 0x4000}, {0x4800, 0x4000}, {0x8800, 0x1000}}));
    ASSERT_EQ(progress.size(), 3u);
    for (u32 i = 0; i < 3; i++) {
        const u32 done = std::min(0x4000u * (i + 1), 0x9000u);
        EXPECT_EQ(progress[i][2], 0x9000u);
        EXPECT_EQ(progress[i][3], done);
        EXPECT_EQ(progress[i][1], 0x0000F100 + done);
        EXPECT_EQ(progress[i][6], 0x80AA00AAu);
    }
    for (u32 i = 0; i < 0x9000; i += 0x3FF) ASSERT_EQ(Rd8(kDest + i), bytes[0x800 + i]) << i;
    // A chunk size past a halfword is taken whole: the request fits one read.
    reads.clear(), progress.clear();
    Wr(kFile + 4, 0);
    Wr(kThreadPart + mgr::kChunkSize, 0x00014000);
    Wr16(kLine, 0);
    EXPECT_EQ(RunStack(SndFileRead_routine.address, {kFile, kDest, 0x9000, 0x800}, {kRecordP}), 0u);
    EXPECT_EQ(reads, (std::vector<std::pair<u32, u32>>{{0x800, 0x9000}}));
    // A request past a halfword in two chunks, from line 260 (past a byte): waited for down to 170, the
    // request's count so far carried whole from one chunk to the next.
    reads.clear(), progress.clear(), sleeps = 0;
    Wr(kFile + 4, 0);
    Wr(kThreadPart + mgr::kChunkSize, 0x10000);
    Wr16(kLine, 0x104);
    EXPECT_EQ(RunStack(SndFileRead_routine.address, {kFile, kDest, 0x14000, 0x800}, {kRecordP}), 0u);
    EXPECT_EQ(sleeps, 9u) << "260 down to 180 wait";
    EXPECT_EQ(reads, (std::vector<std::pair<u32, u32>>{{0x800, 0x10000}, {0x10800, 0x4000}}));
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0][3], 0x10000u);
    EXPECT_EQ(progress[1][3], 0x14000u);
    EXPECT_EQ(Rd(kRecordP + progress::kRequestDone), 0x14000u);
    Wr16(kLine, 0);
    Wr(kThreadPart + mgr::kChunkSize, 0x4000);
    // Nothing to read: a seek and the request words only.
    reads.clear(), progress.clear();
    Wr(kFile + 4, 0);
    Wr(kRecordP + progress::kRequest, 0x80070007), Wr(kRecordP + progress::kRequestDone, 0x81070007);
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(RunStack(SndFileRead_routine.address, {kFile, kDest, 0, 0x1234}, {kRecordP}), 0u);
    none.ExpectChanges(none.AsLeftWithin({{kStackTop - 16, kStackTop}}) +
                       std::vector<ChangedBytes>{At32(kFile + 4, 0x1234), At32(kRecordP + progress::kRequest, 0),
                                                 At32(kRecordP + progress::kRequestDone, 0)});
    EXPECT_EQ(Rd(kFile + 4), 0x1234u);
    EXPECT_TRUE(reads.empty());
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(Rd(kRecordP + progress::kRequest), 0u);
    EXPECT_EQ(Rd(kRecordP + progress::kRequestDone), 0u);
}

TEST_F(SndWorkerTest, SampleFileRegistrationKeepsTheIndexAndTheFileOpen) {
    SampleFile file;
    file.sampleOffsets = {0, ~0u, 0x40};
    file.region.assign(0x100, 0x5A);
    const u32 n = file.IndexSize();
    Wr(kThreadPart + mgr::kProgressArgument, 0x5A5A0077); // past a halfword: the argument is stored whole
    Wr(kThreadPart + mgr::kChunkSize, 0x5A5A5A5A), Wr(kThreadPart + mgr::kProgressRoutine, 0x5A5A5A5A);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(OpenSamples(file), 3u);
    const u32 rec = Rd(kThreadPart + mgr::kSampleFiles);
    ASSERT_NE(rec, 0u);
    // The record in the heap (its fields below); chunk size 0 as the default, the default progress
    // routine without argument, the record listed.
    watch.ExpectChanges(watch.AsLeftWithin({{kHeapBuffer, kHeapBuffer + kHeapBytes}}) +
                        std::vector<ChangedBytes>{watch.Kept(kIme, 2), At32(kThreadPart + mgr::kChunkSize, 0x4000),
                                                  At32(kThreadPart + mgr::kProgressRoutine, kProgress),
                                                  At32(kThreadPart + mgr::kProgressArgument, 0),
                                                  At32(kThreadPart + mgr::kSampleFiles, rec)});
    EXPECT_EQ(Rd(rec - 16 + heap::kTag), kSampleTag);
    EXPECT_EQ(Rd(rec - 16 + heap::kDataEnd), rec + 112 + n);
    EXPECT_EQ(Rd16(rec + sample::kId), 3u);
    EXPECT_EQ(Rd16(rec + sample::kHalf2), 0xFFFEu);
    EXPECT_EQ(Rd(rec + sample::kRegion), n + 112);
    EXPECT_EQ(Rd(rec + sample::kIndex), rec + 112);
    EXPECT_EQ(Rd(rec + sample::kNext), 0u);
    // The record's id and second halfword stored alone, its region whole (the heap's zero fill, a word at a
    // time, apart: over it a store too wide or too narrow leaves the same bytes). The stack progress record's
    // total and done are words: the index size goes over the header's 80 there, whose upper half is 0 already.
    const u32 stackProgress = kStackTop - 28 - 184 + 4;
    for (const BusStore& st : watch.Stores()) {
        // The end of the list is a 0 over the fill's 0: only its width tells a halfword from the word.
        if (st.address == rec + sample::kNext) {
            EXPECT_EQ(st.width, 4u) << "the record's next link";
        }
        if (st.value == 0) continue;
        if (st.address == rec + sample::kId || st.address == rec + sample::kHalf2) {
            EXPECT_EQ(st.width, 2u);
        }
        if (st.address == rec + sample::kRegion) {
            EXPECT_EQ(st.width, 4u);
        }
    }
    u32 progressStores = 0;
    for (const BusStore& st : watch.StackStores()) {
        if (st.address != stackProgress + progress::kTotal && st.address != stackProgress + progress::kDone) continue;
        EXPECT_EQ(st.width, 4u) << std::hex << st.address << " " << st.value;
        progressStores++;
    }
    EXPECT_EQ(progressStores, 6u)
        << "the header's size, then the index's, each as total and done, and each read's done";
    const std::vector<u8> bytes = file.Bytes();
    for (u32 i = 0; i < 16 + n; i++) ASSERT_EQ(Rd8(rec + 96 + i), bytes[80 + i]) << i;
    EXPECT_NE(Rd(rec + sample::kFile), 0u) << "the record's file stays open";
    EXPECT_EQ(reads, (std::vector<std::pair<u32, u32>>{{0, 80}, {80, n + 16}}));
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0], (std::vector<u32>{80, 160, 80, 80, 1, 1, 0}));
    EXPECT_EQ(progress[1], (std::vector<u32>{n, 2 * n + 16, n + 16, n + 16, 1, 1, 0}));
    EXPECT_EQ(RunLocked(SndSampleFileById_routine.address, {3}), rec);
    EXPECT_EQ(RunLocked(SndSampleFileById_routine.address, {4}), 0u);
    // One file object on the stack for the header and index, closed; the record's own one opened after.
    ASSERT_EQ(CallsTo(FsFileOpen_routine.address).size(), 2u);
    // Seven saved registers, then a 184-byte frame whose file object sits at +28.
    const u32 header = kStackTop - 28 - 184 + 28;
    ExpectCallsTo(FsFileInit_routine.address, {{header}, {rec + sample::kFile}});
    ExpectCallsTo(FsFileOpen_routine.address, {{header, kSamplePath}, {rec + sample::kFile, kSamplePath}});
    ExpectCallsTo(FsFileClose_routine.address, {{header}});
    for (u32 fs : {FsFileSeek_routine.address, FsFileReadAsync_routine.address}) {
        ASSERT_EQ(CallsTo(fs).size(), 2u);
        for (const fentest::Call& call : CallsTo(fs))
            EXPECT_EQ(call.r0, header) << "both reads from the header's file";
    }
    EXPECT_EQ(CallsTo(FsFileReadAsync_routine.address)[1].r1, rec + sample::kChunkHead);
    const u32 closes = static_cast<u32>(CallsTo(FsFileClose_routine.address).size());

    // The same file again: -72, and that second file is closed.
    Fake(0x02310400, [](u32*) {});
    EXPECT_EQ(Run(SndSampleFileOpen_routine.address, {kSamplePath, 0x1000, 0x02310400, 9}), err::kIdRegistered);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(), (std::vector<u32>{err::kIdRegistered, 3, 0}));
    EXPECT_EQ(CallsTo(FsFileClose_routine.address).size(), closes + 1);
    EXPECT_EQ(CallsTo(FsFileClose_routine.address).back().r0, CallsTo(FsFileOpen_routine.address).back().r0)
        << "the file it opened";
    EXPECT_EQ(Rd(kThreadPart + mgr::kChunkSize), 0x1000u);
    EXPECT_EQ(Rd(kThreadPart + mgr::kProgressRoutine), 0x02310400u);
    // A second file is appended: its u16 id has the top bit set and is no error.
    file.id = 0x8004;
    EXPECT_EQ(OpenSamples(file, 0x20), 0x8004u);
    const u32 second = RunLocked(SndSampleFileById_routine.address, {0x8004});
    ASSERT_NE(second, 0u);
    EXPECT_EQ(Rd(rec + sample::kNext), second);
    EXPECT_EQ(Rd16(second + sample::kId), 0x8004u);
    // Id 0 is a file like any other: listed third, its file kept open.
    file.id = 0;
    const u32 closesBefore = static_cast<u32>(CallsTo(FsFileClose_routine.address).size());
    EXPECT_EQ(OpenSamples(file, 0x20), 0u);
    const u32 third = RunLocked(SndSampleFileById_routine.address, {0});
    ASSERT_NE(third, 0u);
    EXPECT_EQ(Rd(second + sample::kNext), third);
    EXPECT_EQ(Rd16(third + sample::kId), 0u);
    EXPECT_NE(Rd(third + sample::kFile), 0u) << "the record's file stays open";
    EXPECT_EQ(CallsTo(FsFileClose_routine.address).size(), closesBefore + 1) << "only the header's file object";
    EXPECT_EQ(Rd16(kIme), 1u);
}

TEST_F(SndWorkerTest, SampleFileRefusals) {
    SampleFile file;
    file.sampleOffsets = {0};
    struct Case {
        const char* what;
        u32 path, result;
        std::function<void()> plant;
        bool reported, closed;
    } cases[] = {
        {"no path", 0, err::kBadArgument, [] {}, true, false},
        {"no such file", kSamplePath, err::kOpenFailed, [&] { files.clear(); }, true, false},
        {"wrong magic", kSamplePath, err::kBadMagic, [&] { files["snd/samples.bin"][0] ^= 1; }, true, true},
        {"wrong index magic", kSamplePath, static_cast<u32>(-1), [&] { files["snd/samples.bin"][80] ^= 1; }, false,
         true},
        {"no memory", kSamplePath, err::kNoMemory,
         [&] {
             Run(SndHeapAlloc_routine.address, {kHeapBytes - 0x40, 0, 0});
         },
         true, true},
        {"an index size past a halfword, more than the heap holds", kSamplePath, err::kNoMemory,
         [&] {
             std::vector<u8>& bytes = files["snd/samples.bin"];
             const u32 n = 0x00010000 + file.IndexSize();
             for (u32 i = 0; i < 4; i++) bytes[76 + i] = static_cast<u8>(n >> (8 * i));
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Started();
        files["snd/samples.bin"] = file.Bytes();
        c.plant();
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndSampleFileOpen_routine.address, {c.path, 0, 0, 0}), c.result);
        // A refusal lists no record (a record made before the refusal is back in the heap, whose bytes
        // are its own); the loader settings are taken as given.
        watch.ExpectChanges(
            watch.AsLeftWithin({{kHeapBuffer, kHeapBuffer + kHeapBytes},
                                {kThreadPart + mgr::kChunkSize, kThreadPart + mgr::kChunkSize + 4},
                                {kThreadPart + mgr::kProgressRoutine, kThreadPart + mgr::kProgressRoutine + 4},
                                {kThreadPart + mgr::kProgressArgument, kThreadPart + mgr::kProgressArgument + 4}}) +
            std::vector<ChangedBytes>{watch.Kept(kIme, 2)});
        using Reports = std::vector<std::vector<u32>>; // (code, detail, detail)
        Reports seen = Errors();
        if (c.result == err::kBadMagic && seen.size() == 1) {
            // The header check reports the header buffer, on the routine's stack.
            EXPECT_LT(kStackTop - seen[0][1] - 1, 0x400u) << std::hex << seen[0][1];
            seen[0][1] = 0;
        }
        const Reports want = c.reported ? Reports{{c.result, 0, 0}} : Reports{};
        EXPECT_EQ(seen, want);
        ASSERT_EQ(CallsTo(FsFileClose_routine.address).size(), c.closed ? 1u : 0u);
        if (c.closed) {
            ASSERT_EQ(CallsTo(FsFileOpen_routine.address).size(), 1u);
            EXPECT_EQ(CallsTo(FsFileClose_routine.address)[0].r0, CallsTo(FsFileOpen_routine.address)[0].r0)
                << "the file it opened";
        }
        EXPECT_EQ(Rd(kThreadPart + mgr::kSampleFiles), 0u);
        Fresh();
    }
}

TEST_F(SndWorkerTest, TheWorkerLoadsWhatIsPostedAndEndsWhenTold) {
    Fake(SysThreadCreate_routine.address, [](u32*) {});
    Fake(SysThreadWakeupDirect_routine.address, [](u32*) {});
    Fake(SysThreadJoin_routine.address, [](u32*) {});
    // Stale worker words and bytes: every store of the start shows with its
    // width, and the words beside the stack word stay.
    PlantDistinct(kThreadPart + mgr::kChunkSize, 16, 11);
    PlantDistinct(kThreadPart + mgr::kWorkerStack - 4, 12, 12);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Run(SndWorkerStart_routine.address, {20});
    // The stack is the heap's top block of 2 KiB, tagged and zero-filled.
    const u32 stack = kHeapBuffer + kHeapBytes - 0x800, header = stack - 16;
    // The heap's own head record as the allocation left it (the heap's tests check it); the rows after decide.
    watch.ExpectChanges(
        watch.AsLeftWithin({{kHeapBuffer, kHeapBuffer + 16}}) +
        std::vector<ChangedBytes>{
            watch.Kept(kIme, 2), At32(kThreadPart + mgr::kChunkSize, 0x4000),
            At32(kThreadPart + mgr::kProgressRoutine, 0), At32(kThreadPart + mgr::kProgressArgument, 0),
            At8(kThreadPart + mgr::kWorkerPriority, 20), At8(kThreadPart + mgr::kWorker3565, 0),
            At8(kThreadPart + mgr::kWorkerQuit, 0), At8(kThreadPart + mgr::kWorkerSleeping, 0),
            At32(kThreadPart + mgr::kWorkerStack, stack), At32(kHeapBuffer + heap::kNext, header),
            At32(header + heap::kTag, kStackTag), At8(header + heap::kKind, heap::kTopKind),
            At8(header + heap::kByte5, 0), At8(header + heap::kByte6, 0), At8(header + heap::kAlign, 16),
            At32(header + heap::kDataEnd, stack + 0x800), At32(header + heap::kNext, 0), ZerosAt(stack, 0x800)});
    // The four worker bytes side by side, each stored alone; the loader's words whole.
    watch.ExpectFieldWidths([](u32 a) -> u32 {
        const u32 at = a - kThreadPart;
        if (at >= mgr::kWorkerPriority && at <= mgr::kWorkerSleeping) return 1;
        return at == mgr::kChunkSize || at == mgr::kProgressRoutine || at == mgr::kProgressArgument ||
                       at == mgr::kWorkerStack
                   ? 4
                   : 0;
    });
    // (thread, entry, argument, stack top; stack size, priority), then woken.
    ExpectCallList({{SysThreadCreate_routine.address,
                     {kThreadObject, SndWorkerMain_routine.address, 0, stack + 0x800, 0x800, 20}},
                    {SysThreadWakeupDirect_routine.address, {kThreadObject}}});

    // The loop: a posted bank (whose sample file is not registered, so the
    // load reports -76), a wake-up with nothing posted, then the quit.
    const u32 bank = kData + 0x8000;
    Zero(bank, 40);
    Wr16(bank + inst::kSampleFile, 9);
    std::vector<u32> sleepingFlags, busy;
    int wakes = 0;
    Fake(SysThreadSleepOn_routine.address, [&](u32* r) {
        EXPECT_EQ(r[0], 0u);
        sleepingFlags.push_back(Rd8(kThreadPart + mgr::kWorkerSleeping));
        if (wakes == 0) Wr(kThreadPart + mgr::kPostedBank, bank), Wr(kThreadPart + mgr::kPostedDest, kDest);
        if (wakes == 2) Wr8(kThreadPart + mgr::kWorkerQuit, 1);
        wakes++;
    });
    Fake(SndInstBankLoadParts_routine.address, [&](u32* r) {
        EXPECT_EQ(r[0], bank);
        EXPECT_EQ(r[1], kDest);
        busy.push_back(Rd(kThreadPart + mgr::kPostedBank) != 0);
    });
    Wr8(kThreadPart + mgr::kWorkerSleeping, 0x5A);
    MemoryWatch worker = WatchMemory();
    Run(SndWorkerMain_routine.address, {0});
    // The sleeping flag down, the posted load taken; the quit request is the waker's.
    worker.ExpectChanges({At8(kThreadPart + mgr::kWorkerSleeping, 0), At32(kThreadPart + mgr::kPostedBank, 0),
                          At32(kThreadPart + mgr::kPostedDest, 0), At8(kThreadPart + mgr::kWorkerQuit, 1)});
    EXPECT_EQ(wakes, 3);
    EXPECT_EQ(sleepingFlags, (std::vector<u32>{1, 1, 1}));
    EXPECT_EQ(Rd8(kThreadPart + mgr::kWorkerSleeping), 0u);
    EXPECT_EQ(busy, (std::vector<u32>{1})) << "busy for the whole load";
    EXPECT_EQ(Rd(kThreadPart + mgr::kPostedBank), 0u);
    EXPECT_EQ(Rd(kThreadPart + mgr::kPostedDest), 0u);
    EXPECT_EQ(RunChanging(SndWorkerBusy_routine.address, {}, {}), 0u);
    Wr(kThreadPart + mgr::kPostedBank, bank);
    EXPECT_EQ(RunChanging(SndWorkerBusy_routine.address, {}, {}), 1u);

    Wr8(kThreadPart + mgr::kWorkerQuit, 0);
    Wr8(kThreadPart + mgr::kWorker3565, 0x5C);
    callLog.calls.clear();
    MemoryWatch stop = WatchMemory();
    Run(SndWorkerStop_routine.address, {});
    // Told to quit, woken, joined, and its stack freed (unlinked from the head).
    stop.ExpectChanges({stop.Kept(kIme, 2), At8(kThreadPart + mgr::kWorker3565, 0),
                        At8(kThreadPart + mgr::kWorkerQuit, 1), At32(kHeapBuffer + heap::kNext, 0)});
    ExpectCallList(
        {{SysThreadWakeupDirect_routine.address, {kThreadObject}}, {SysThreadJoin_routine.address, {kThreadObject}}});
}

} // namespace
} // namespace worker_test
