// Streams over a scripted device: reads through the buffer, end of data,
// position queries and seeks inside and outside the buffer, close, orientation
// and the lock slots around the public entries.
#include <optional>
#include <string>
#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace stream_test {
namespace {

using namespace fentest;

// The buffer straddles a 64K boundary and the destination lies in another 64K, so a pointer or base stored
// or read as a halfword shows.
constexpr u32 kStream = 0x02100000, kBuffer = 0x0210FFFC, kDevice = 0x02100200, kFile = 0x02100300;
constexpr u32 kDest = 0x02121000, kStdStreams = 0x02102000, kErrorWord = 0x02103000;
constexpr u32 kMutexes = 0x02104000, kOwners = 0x02104100, kCounts = 0x02104200, kKernel = 0x02104300,
              kThread = 0x02104400, kThreadIdValue = 7;
constexpr u32 kProcPosition = 0x02300000, kProcRead = 0x02300010, kProcWrite = 0x02300020, kProcClose = 0x02300030,
              kProcPositionFails = 0x02300040, kProcReadFails = 0x02300050, kProcWriteFails = 0x02300060,
              kProcReadEnds = 0x02300070, kProcWriteFailsFar = 0x02300080, kProcReadFar = 0x02300090;
constexpr u32 kLockTry = SysMutexTryLock_routine.address, kLock = SysMutexLock_routine.address,
              kUnlock = SysMutexUnlock_routine.address;
constexpr u32 kBufferSize = 8;
// The error word before a call: every byte set, so only a whole-word store of the error shows as it.
constexpr u32 kErrorPoison = 0xC3B2A190;

// The device record: +0 position, +4 file size, +8 position calls, +12 close calls. The reads log their
// calls: a handle off by a byte reads the same record.
void DeviceRead() {
    fentest::LogCall(kProcRead);
    u32* r = recomp.regs;
    const u32 pos = RecompRead32(r[0]), size = RecompRead32(r[0] + 4);
    const u32 want = RecompRead32(r[2]);
    const u32 n = size - pos < want ? size - pos : want;
    for (u32 i = 0; i < n; i++) RecompWrite8(r[1] + i, RecompRead8(kFile + pos + i));
    RecompWrite32(r[0], pos + n);
    RecompWrite32(r[2], n);
    r[0] = n == 0 ? 2 : 0;
    fen::ReturnToLr();
}
// Position calls: (handle, offset address, origin, user word, offset found there).
std::vector<std::vector<u32>> positions;
void DevicePosition() {
    u32* r = recomp.regs;
    u32 off = RecompRead32(r[1]);
    positions.push_back({r[0], r[1], r[2], r[3], off});
    if (r[2] == 2) off += RecompRead32(r[0] + 4);
    RecompWrite32(r[0], off);
    RecompWrite32(r[1], off);
    RecompWrite32(r[0] + 8, RecompRead32(r[0] + 8) + 1);
    r[0] = 0;
    fen::ReturnToLr();
}
// A read that fails part-way: three bytes counted, none delivered, the device moved on by them.
void DeviceReadFails() {
    fentest::LogCall(kProcReadFails);
    u32* r = recomp.regs;
    RecompWrite32(r[0], RecompRead32(r[0]) + 3);
    RecompWrite32(r[2], 3);
    r[0] = 1;
    fen::ReturnToLr();
}
// Writes: every call's (handle, buffer, count address, user word, count asked); the bytes land in the file.
std::vector<std::vector<u32>> writes;
void DeviceWrite() {
    u32* r = recomp.regs;
    const u32 pos = RecompRead32(r[0]), n = RecompRead32(r[2]);
    writes.push_back({r[0], r[1], r[2], r[3], n});
    for (u32 i = 0; i < n; i++) RecompWrite8(kFile + pos + i, RecompRead8(r[1] + i));
    RecompWrite32(r[0], pos + n);
    r[0] = 0;
    fen::ReturnToLr();
}
// A write that fails after two bytes; the far one leaves a count past 64K.
template <u32 Left>
void DeviceWriteFailing() {
    u32* r = recomp.regs;
    writes.push_back({r[0], r[1], r[2], r[3], RecompRead32(r[2])});
    RecompWrite32(r[2], Left);
    r[0] = 1;
    fen::ReturnToLr();
}
// The end of data, with a count past 64K left in the count word: the fill drops it whole.
void DeviceReadEnds() {
    fentest::LogCall(kProcReadEnds);
    RecompWrite32(recomp.regs[2], 0x00010003);
    recomp.regs[0] = 2;
    fen::ReturnToLr();
}
// A read that counts past 64K (the bytes themselves not written): the count is a whole word everywhere it goes.
void DeviceReadFar() {
    fentest::LogCall(kProcReadFar);
    RecompWrite32(recomp.regs[2], 0x00010003);
    recomp.regs[0] = 0;
    fen::ReturnToLr();
}
void DevicePositionFails() {
    recomp.regs[0] = 1;
    fen::ReturnToLr();
}
void DeviceClose() {
    u32* r = recomp.regs;
    RecompWrite32(r[0] + 12, RecompRead32(r[0] + 12) + 1);
    r[0] = 0;
    fen::ReturnToLr();
}
constexpr u32 kDivHook = 0x020900B0;
void DivU32(u32* r) {
    fentest::SetsResults(1u << 0 | 1u << 1);
    u32 rem = 0;
    r[0] = fen::DivU32(r[0], r[1], &rem);
    r[1] = rem;
}
u32 tries = 0, unlocks = 0;
void MutexTryLock() { tries++, recomp.regs[0] = 1, fen::ReturnToLr(); }
void MutexUnlock() { unlocks++, fen::ReturnToLr(); }

class StreamTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Double(kProcRead, DeviceRead);
        Double(kProcPosition, DevicePosition);
        Double(kProcClose, DeviceClose);
        Double(kProcPositionFails, DevicePositionFails);
        Double(kProcReadFails, DeviceReadFails);
        Double(kProcReadEnds, DeviceReadEnds);
        Double(kProcReadFar, DeviceReadFar);
        Double(kProcWrite, DeviceWrite);
        Double(kProcWriteFails, DeviceWriteFailing<2>);
        Double(kProcWriteFailsFar, DeviceWriteFailing<0x00010002>);
        writes.clear();
        positions.clear();
        Double(kLockTry, MutexTryLock);
        Fake(kDivHook, DivU32);
        Double(kUnlock, MutexUnlock);
        tries = unlocks = 0;
        for (u32 pool : {0x020867ACu, 0x02086E68u, 0x02086E6Cu, 0x02086E70u, 0x0208717Cu, 0x02087180u, 0x02087184u})
            Plant32(pool, kStdStreams);
        for (u32 pool : {0x020864F0u, 0x02086558u}) Plant32(pool, kStdStreams);
        PlantZero(kStdStreams, 3 * 76); // the three standard streams, none open
        for (u32 pool : {0x02086D64u, 0x02087068u}) Plant32(pool, kErrorWord);
        for (u32 base : {0x020867B0u, 0x02086E74u, 0x02087188u}) {
            Plant32(base, kMutexes);
            Plant32(base + 4, kKernel);
            Plant32(base + 8, kOwners);
            Plant32(base + 12, kCounts);
        }
        Plant32(kKernel + 4, kThread);
        Plant32(kThread + 108, kThreadIdValue);
        OpenFile("0123456789ABCDEFGHIJ");
    }
    void OpenFile(const std::string& content, u32 mode = 0x84) {
        PlantBytes(kStream, std::vector<u8>(76, 0));
        PlantString(kFile, content);
        Plant32(kDevice, 0);
        Plant32(kDevice + 4, static_cast<u32>(content.size()));
        Plant32(kDevice + 8, 0);
        Plant32(kDevice + 12, 0);
        Plant32(kStream + 0x00, kDevice);
        Plant32(kStream + 0x04, mode);
        Plant32(kStream + 0x1C, kBuffer);
        Plant32(kStream + 0x20, kBufferSize);
        Plant32(kStream + 0x38, kProcPosition);
        Plant32(kStream + 0x3C, kProcRead);
        Plant32(kStream + 0x40, kProcWrite);
        Plant32(kStream + 0x44, kProcClose);
    }
    // The record's words are stored whole and its two flag bytes alone: a halfword store to the mode or the
    // state drops its upper half, one to the end flag clears the error flag beside it.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a < kStream || a >= kStream + 76) return 0;
            const u32 at = a - kStream;
            if (at == 0x0C || at == 0x0D) return 1;
            return at < 0x0C || (at >= 0x18 && at % 4 == 0) ? 4 : 0;
        });
    }
    // Each entry point under a watch: the body's effect on the record, its buffer and the device (the
    // bodies' tests check them) and, for a read, on the destination up to the size asked for; the
    // stream's lock slot left to this thread with no count; `more` beside them, nothing else.
    u32 Watched(const fen::Routine& routine, std::initializer_list<u32> args, u32 destBytes,
                const std::vector<ChangedBytes>& more) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, args).r0;
        watch.ExpectChanges(watch.AsLeftWithin({{kStream, kStream + 76},
                                                {kBuffer, kBuffer + kBufferSize},
                                                {kDevice, kDevice + 16},
                                                {kDest, kDest + destBytes}}) +
                            std::vector{At32(kOwners + 4 * 5, kThreadIdValue), At32(kCounts + 4 * 5, 0)} + more);
        CheckStoreWidths(watch);
        return result;
    }
    // A read that gets anywhere counts its whole objects by dividing the bytes it got by the size:
    // `divisions` are the divider's calls (dividend, divisor), all of size x count by default.
    u32 Read(u32 size, u32 count, std::optional<std::vector<fentest::ArgList>> divisions = std::nullopt) {
        const size_t from = fentest::callLog.calls.size();
        const u32 result = Watched(StreamRead_routine, {kDest, size, count, kStream}, size * count, {});
        ExpectCallsTo(kDivHook, divisions.value_or(std::vector<fentest::ArgList>{{size * count, size}}), from);
        return result;
    }
    s32 Tell(const std::vector<ChangedBytes>& more = {}) {
        return static_cast<s32>(Watched(StreamTell_routine, {kStream}, 0, more));
    }
    // r3 is not an argument: here it holds another address whatever the seek does.
    s32 Seek(s32 off, u32 origin, const std::vector<ChangedBytes>& more = {}) {
        return static_cast<s32>(
            Watched(StreamSeek_routine, {kStream, static_cast<u32>(off), origin, kDest}, 0, more));
    }
    u32 State() { return Peek32(kStream + 8) & 7; }
};

TEST_F(StreamTest, ReadsThroughTheBufferAndSeeks) {
    PlantBytes(kDest, std::vector<u8>(16, 0x55)); // what the destination held before
    Through(StreamOrient_routine.address, &StreamOrient);
    fentest::callLog.calls.clear();
    EXPECT_EQ(Read(5, 3), 3u);
    // The orientation asked (mode 0), then, none being set, made byte-wise (mode -1).
    ExpectCallsTo(StreamOrient_routine, {{kStream, 0}, {kStream, 0xFFFFFFFF}});
    EXPECT_EQ(String(kDest, 15), "0123456789ABCDE");
    EXPECT_EQ(Peek32(kStream + 4) >> 10 & 3, 1u) << "the read made the stream byte-oriented";
    EXPECT_EQ(Tell(), 15);
    EXPECT_EQ(Seek(0, 1), 0);
    EXPECT_EQ(Tell(), 15);
    EXPECT_EQ(Seek(-3, 1), 0) << "inside the buffer window";
    EXPECT_EQ(Peek32(kDevice + 8), 0u) << "no position call for a seek inside the buffer";
    EXPECT_EQ(Read(1, 2), 2u);
    EXPECT_EQ(String(kDest, 2), "CD");
    Put8(kStream + 0x0C, 1); // end of file, cleared by a seek through the device
    EXPECT_EQ(Seek(0, 2), 0);
    EXPECT_EQ(Peek32(kDevice + 8), 1u);
    EXPECT_EQ(Peek32(kStream + 0x28), 0u) << "nothing left in the buffer";
    EXPECT_EQ(Peek8(kStream + 0x0C), 0u);
    EXPECT_EQ(Tell(), 20);
    Put8(kStream + 0x0D, 1); // an error the rewind clears
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(StreamRewind_routine, {kStream}).r0, 0u);
    // The seek's own effect on the record and the device (its tests check them), the lock's slot as it
    // was, the error byte cleared; nothing else.
    watch.ExpectChanges(
        watch.AsLeftWithin({{kStream, kStream + 0x50}, {kDevice, kDevice + 0x100}}) +
        std::vector{watch.Kept(kOwners + 4 * 5, 4), watch.Kept(kCounts + 4 * 5, 4), fentest::At8(kStream + 0x0D, 0)});
    CheckStoreWidths(watch);
    EXPECT_EQ(Tell(), 0);
    EXPECT_EQ(Read(1, 4), 4u);
    EXPECT_EQ(String(kDest, 4), "0123");
    EXPECT_EQ(tries, unlocks) << "every lock slot entry is left again";
    EXPECT_EQ(Peek32(kOwners + 4 * 5), kThreadIdValue);
    EXPECT_EQ(Peek32(kCounts + 4 * 5), 0u);
}

TEST_F(StreamTest, AConvertingStreamReadsStraightIntoTheDestinationAndGetsItsBufferBack) {
    OpenFile("0123456789ABCDEFGHIJ", 0x1084);
    Plant32(kStream + 0x20, 0x20000); // 128K: its size is saved and put back whole
    Through(ClibEmptyHookA_routine.address, &ClibEmptyHookA);
    fentest::callLog.calls.clear();
    EXPECT_EQ(Read(5, 3), 3u);
    // The one fill's conversion step runs over the destination, the buffer of the moment, and the count.
    ExpectCallsTo(ClibEmptyHookA_routine, {{kDest, kStream + 0x28}});
    EXPECT_EQ(String(kDest, 15), "0123456789ABCDE");
    EXPECT_EQ(Peek32(kStream + 0x18), 15u);
    EXPECT_EQ(Peek32(kStream + 0x1C), kBuffer);
    EXPECT_EQ(Peek32(kStream + 0x20), 0x20000u);
    EXPECT_EQ(Peek32(kStream + 0x24), kBuffer) << "a new, empty window at the position";
    EXPECT_EQ(Peek32(kStream + 0x28), 0u);
    EXPECT_EQ(Peek32(kStream + 0x34), 15u);
    // A straight read the device answers with a count past 64K: the whole count word is what was read.
    OpenFile("0123456789ABCDEFGHIJ", 0x1084);
    Plant32(kStream + 0x3C, kProcReadFar);
    EXPECT_EQ(Read(1, 0x10003, {{{0x10003, 1}}}), 0x10003u);
}

// Pushed-back characters come first, the latest (highest state) first: halfwords for a wide stream, bytes
// otherwise; once the last is taken the saved count is back. A read they satisfy whole touches the buffer
// and the device not at all, in the direct refill mode too.
TEST_F(StreamTest, PushedBackCharactersComeFirst) {
    struct Case {
        const char* what;
        u32 mode, size;
        std::vector<u8> delivered;
    } cases[] = {
        {"bytes", 0x484, 1, {0xC5, 0xC4}},
        {"halfwords of a wide stream", 0x884, 2, {0xC8, 0xC9, 0xC6, 0xC7}},
        {"bytes, converting (direct refill)", 0x1484, 1, {0xC5, 0xC4}},
    };
    Through(StreamOrient_routine.address, &StreamOrient);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantDistinct(kStream, 76, c.mode);
        Plant32(kStream + 0x00, kDevice);
        Plant32(kStream + 0x04, c.mode);
        Plant32(kStream + 0x08, 0x7A6B5C04); // two characters pushed back; the word's other bits stay
        Put8(kStream + 0x0C, 0), Put8(kStream + 0x0D, 0);
        for (u32 i = 0; i < 10; i++) Put8(kStream + 0x0E + i, static_cast<u8>(0xC0 + i)); // the push-back area
        Plant32(kStream + 0x1C, kBuffer);
        Plant32(kStream + 0x20, kBufferSize);
        Plant32(kStream + 0x24, kBuffer + 2);
        Plant32(kStream + 0x28, 5);
        Plant32(kStream + 0x30, 0x01020304); // the saved count
        Plant32(kStream + 0x38, kProcPosition);
        Plant32(kStream + 0x3C, kProcRead);
        Plant32(kStream + 0x40, kProcWrite);
        Plant32(kStream + 0x44, kProcClose);
        PlantBytes(kDest, std::vector<u8>(8, 0x55));
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(StreamRead_routine, {kDest, c.size, 2, kStream}).r0, 2u);
        // The orientation asked (mode 0, never changed) for the read and again for each character taken back.
        ExpectCallsTo(StreamOrient_routine, {{kStream, 0}, {kStream, 0}, {kStream, 0}});
        watch.ExpectChanges({At32(kStream + 0x08, 0x7A6B5C02),
                             At32(kStream + 0x28, 0x01020304),
                             {kDest, c.delivered},
                             At32(kOwners + 4 * 5, kThreadIdValue),
                             At32(kCounts + 4 * 5, 0)});
        CheckStoreWidths(watch);
    }
}

// A new window: the pointer at the base, the count the buffer's room past the position's place in the
// alignment, the window at the position; every other field as it was.
TEST_F(StreamTest, BufferResetStartsAWindowAtThePosition) {
    struct Case {
        u32 position, mask, size, count;
    } cases[] = {
        {0x13, 7, 8, 5},
        {0x10, 7, 8, 8},
        {0x13, 0, 8, 8},
        {0x1FFFB, 0x1FFFF, 0x20000, 5},        // a 128K buffer: every field a whole word
        {0x12345678, 0xFFFF, 0x10000, 0xA988}, // a position past 64K masked to its place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.position << " " << c.mask << " " << c.size);
        PlantDistinct(kStream, 76, c.position);
        Plant32(kStream + 0x18, c.position);
        Plant32(kStream + 0x1C, kBuffer);
        Plant32(kStream + 0x20, c.size);
        Plant32(kStream + 0x2C, c.mask);
        MemoryWatch watch = WatchMemory();
        Call(StreamBufferReset_routine, {kStream});
        watch.ExpectChanges(
            {At32(kStream + 0x24, kBuffer), At32(kStream + 0x28, c.count), At32(kStream + 0x34, c.position)});
        CheckStoreWidths(watch);
    }
}

// The conversion steps of converting streams do nothing, at both their addresses.
TEST_F(StreamTest, TheConversionStepsDoNothing) {
    CallDoingNothing(ClibEmptyHookA_routine, {kBuffer, kStream + 0x28});
    MemoryWatch watch = WatchMemory();
    CallAt(0x0208656C, {kBuffer, kStream + 0x28});
    watch.ExpectUnchanged();
}

TEST_F(StreamTest, FillAsksForTheRestOfTheWindowOrTheWholeBuffer) {
    struct Case {
        u32 position, mask, whole, countTo, devicePosition;
        u32 count, result; // bytes the device gave, the read procedure's result
        u32 size = kBufferSize;
        bool deviceLeavesCount = false, deviceGivesFar = false;
    } cases[] = {
        {0x13, 7, 0, kDest, 0, 5, 0},
        {0x13, 7, 1, kDest, 0, 8, 0},
        {0x10, 7, 0, kDest, 0, 8, 0},
        {0x13, 0, 0, kDest, 0, 8, 0},
        {0x13, 7, 0, 0, 0, 5, 0},
        {0x13, 7, 0, kDest, 20, 0, 2},   // end of data
        {0x13, 7, 0, kDest, 4, 3, 1},    // a read error keeps the count the device gave
        {0x1FFFB, 7, 0, kDest, 0, 5, 0}, // a position past 64K, and one that carries into the next 64K
        // A 128K buffer: the room left is 5 only when the size, the position and the mask are whole words.
        {0x1FFFB, 0x1FFFF, 0, kDest, 0, 5, 0, 0x20000},
        {0x1FFFB, 0x1FFFF, 1, kDest, 0, 20, 0, 0x20000}, // the whole buffer asked for: the file's 20 bytes
        {0x13, 7, 0, kDest, 4, 0, 2, kBufferSize, true}, // the end of data drops the count the device left
        {0x12345, 7, 0, kDest, 0, 0x00010003, 0, kBufferSize, false, true}, // a count past 64K, stored and added
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.position << " " << c.mask << " " << c.whole << " " << c.countTo << " " << c.devicePosition);
        OpenFile("0123456789ABCDEFGHIJ");
        // Every field the fill does not read is distinct, so a store to its neighbour shows.
        PlantDistinct(kStream, 76, c.position + c.whole);
        Plant32(kStream + 0x00, kDevice);
        Plant32(kStream + 0x04, 0x84);
        Plant32(kStream + 0x18, c.position);
        Plant32(kStream + 0x1C, kBuffer);
        Plant32(kStream + 0x20, c.size);
        Plant32(kStream + 0x2C, c.mask);
        Plant32(kStream + 0x48, 0x5A5A0F0F); // the user word, handed to the device
        const u32 proc = c.deviceGivesFar      ? kProcReadFar
                         : c.deviceLeavesCount ? kProcReadEnds
                         : c.result == 1       ? kProcReadFails
                                               : kProcRead;
        Plant32(kStream + 0x3C, proc);
        Plant32(kDevice, c.devicePosition);
        Plant32(kDest, 0xA5A5A5A5); // every byte set: a count stored as a halfword shows
        std::vector<ChangedBytes> changes = {At32(kStream + 0x24, kBuffer), At32(kStream + 0x28, c.count),
                                             At32(kStream + 0x34, c.position)};
        if (c.countTo != 0) changes.push_back(At32(c.countTo, c.count));
        if (!c.deviceGivesFar)
            changes.push_back(At32(kDevice, c.devicePosition + c.count)); // moves on by what it gave
        if (c.deviceGivesFar) {
            changes.push_back(At32(kStream + 0x18, c.position + c.count));
        } else if (c.result == 0) {
            const std::string read = std::string("0123456789ABCDEFGHIJ").substr(c.devicePosition, c.count);
            changes.push_back(At32(kStream + 0x18, c.position + c.count));
            changes.push_back({kBuffer, std::vector<u8>(read.begin(), read.end())});
        }
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(StreamFillBuffer_routine, {kStream, c.countTo, c.whole}).r0, c.result);
        watch.ExpectChanges(changes);
        CheckStoreWidths(watch);
        // (device handle, buffer, the stream's count field, the user word)
        fentest::ExpectCallsTo(proc, {{kDevice, kBuffer, kStream + 0x28, 0x5A5A0F0Fu}});
    }
}

// Writing out the buffer: the pending bytes go to the device with the count, the position moves on by what it
// took and the window starts again there; a failed write leaves the buffer as it is; nothing pending only resets.
TEST_F(StreamTest, WriteBufferHandsThePendingBytesToTheDevice) {
    struct Case {
        const char* what;
        u32 pending, proc, countTo, mode, result;
        u32 position = 0x13;
    } cases[] = {
        {"nothing pending", 0, kProcWrite, kDest, 0x84, 0},
        {"five bytes", 5, kProcWrite, kDest, 0x84, 0},
        {"five bytes, converting, no count word", 5, kProcWrite, 0, 0x1084, 0},
        {"the device fails", 5, kProcWriteFails, kDest, 0x84, 1},
        {"the device fails, a count past 64K left", 5, kProcWriteFailsFar, kDest, 0x84, 1},
        {"nothing pending, past 64K", 0, kProcWrite, kDest, 0x84, 0, 0x1FFFB},
        {"five bytes, into the next 64K", 5, kProcWrite, kDest, 0x84, 0, 0x1FFFB},
    };
    // The second address is the same empty routine.
    Through(ClibEmptyHookA_at_0208656C_routine.address, &ClibEmptyHookA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writes.clear();
        fentest::callLog.calls.clear();
        PlantDistinct(kStream, 76, c.pending + c.result + c.mode);
        Plant32(kStream + 0x00, kDevice);
        Plant32(kStream + 0x04, c.mode);
        Plant32(kStream + 0x18, c.position);
        Plant32(kStream + 0x1C, kBuffer);
        Plant32(kStream + 0x20, kBufferSize);
        Plant32(kStream + 0x24, kBuffer + c.pending);
        Plant32(kStream + 0x2C, 7);
        Plant32(kStream + 0x40, c.proc);
        const u32 user = Peek32(kStream + 0x48);
        PlantBytes(kBuffer, {'v', 'w', 'x', 'y', 'z', 'V', 'W', 'X'});
        Plant32(kDevice, 4);
        Plant32(kDest, 0xA5A5A5A5);
        std::vector<ChangedBytes> rows;
        if (c.pending == 0) { // the reset alone: the window at the position, its room left in the count
            rows = {At32(kStream + 0x24, kBuffer), At32(kStream + 0x28, 8 - 3), At32(kStream + 0x34, c.position)};
        } else if (c.result == 0) {
            rows = {At32(kStream + 0x18, c.position + 5),
                    At32(kStream + 0x24, kBuffer),
                    At32(kStream + 0x28, 8),
                    At32(kStream + 0x34, c.position + 5),
                    At32(kDevice, 9),
                    {kFile + 4, {'v', 'w', 'x', 'y', 'z'}}};
            if (c.countTo) rows.push_back(At32(kDest, 5));
        } else {
            const u32 left = c.proc == kProcWriteFailsFar ? 0x00010002 : 2; // what the device left in the count
            rows = {At32(kStream + 0x28, left), At32(kDest, left)};
        }
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(StreamWriteBuffer_routine, {kStream, c.countTo}).r0, c.result);
        watch.ExpectChanges(rows);
        CheckStoreWidths(watch);
        std::vector<std::vector<u32>> expected;
        if (c.pending) expected.push_back({kDevice, kBuffer, kStream + 0x28, user, c.pending});
        EXPECT_EQ(writes, expected);
        // A converting stream's conversion step runs over the buffer and its count before the write.
        std::vector<fentest::ArgList> steps;
        if (c.mode & 0x1000) steps.push_back({kBuffer, kStream + 0x28});
        ExpectCallsTo(ClibEmptyHookA_at_0208656C_routine, steps);
    }
}

TEST_F(StreamTest, EndOfDataAndRefusedReads) {
    // The flags are bytes: the push-back bytes beside them keep their values.
    const std::vector<u8> pushBack = {0x9E, 0x8F, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x87, 0x98};
    const auto flags = [&](u8 endOfFile, u8 error) {
        std::vector<u8> v = {endOfFile, error};
        v.insert(v.end(), pushBack.begin(), pushBack.end());
        return v;
    };
    OpenFile("abcdef");
    PlantBytes(kStream + 0x0E, pushBack);
    EXPECT_EQ(Read(4, 10, {{{6, 4}}}), 1u); // the six bytes there were
    EXPECT_EQ(Bytes(kStream + 0x0C, 12), flags(1, 0)) << "end of file";
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(String(kDest, 6), "abcdef");
    // Straight into the destination: the read at the end of the file finds the end of data.
    OpenFile("abcdef", 0x1084);
    PlantBytes(kStream + 0x0E, pushBack);
    EXPECT_EQ(Read(1, 6), 6u);
    EXPECT_EQ(String(kDest, 6), "abcdef");
    EXPECT_EQ(Bytes(kStream + 0x0C, 12), flags(0, 0));
    EXPECT_EQ(Read(1, 4, {{{0, 1}}}), 0u);
    EXPECT_EQ(Bytes(kStream + 0x0C, 12), flags(1, 0)) << "end of file";
    EXPECT_EQ(State(), 0u);

    OpenFile("abcdef");
    EXPECT_EQ(Read(0, 4, {{}}), 0u);
    EXPECT_EQ(Read(4, 0, {{}}), 0u);
    EXPECT_EQ(State(), 0u) << "a zero-sized read touches nothing";
    Plant32(kStream + 8, 1);             // writing
    Plant32(kStream + 0x28, 0x01020304); // a count of the writes: the refusal clears it whole
    PlantBytes(kStream + 0x0E, pushBack);
    EXPECT_EQ(Read(1, 1, {{}}), 0u);
    EXPECT_EQ(Bytes(kStream + 0x0C, 12), flags(0, 1)) << "error flag";
    EXPECT_EQ(Peek32(kStream + 0x28), 0u);
    EXPECT_EQ(Read(1, 1, {{}}), 0u);
    // A readable stream with its error flag already set is refused before anything moves: the record as it
    // was, the device never asked.
    OpenFile("abcdef", 0x484); // already byte-oriented: the read's orientation changes nothing
    Put8(kStream + 0x0D, 1);
    PlantZero(kDest, 4);
    const std::vector<u8> before = Bytes(kStream, 76);
    callLog.calls.clear();
    EXPECT_EQ(Read(1, 4, {{}}), 0u);
    EXPECT_EQ(Bytes(kStream, 76), before);
    EXPECT_EQ(Peek32(kDest), 0u);
    ExpectCallsTo(kProcRead, {});
}

TEST_F(StreamTest, PositionQueryAndSeekFailures) {
    // The state is the word's low three bits; each pushed-back character (states 3 and 4) is one back.
    Plant32(kStream + 8, 0x52);
    Plant32(kStream + 0x34, 0x12345678);
    Plant32(kStream + 0x24, kBuffer + 3);
    EXPECT_EQ(Tell(), 0x1234567B);
    Plant32(kStream + 8, 0x53);
    EXPECT_EQ(Tell(), 0x1234567A);
    Plant32(kStream + 8, 0x54);
    EXPECT_EQ(Tell(), 0x12345679);

    OpenFile("abc", 0x104); // position query only
    Plant32(kErrorWord, kErrorPoison);
    EXPECT_EQ(Seek(0, 0, {At32(kErrorWord, 40)}), -1);
    EXPECT_EQ(Tell(), 0);
    OpenFile("abc", 0x04); // closed
    Plant32(kErrorWord, kErrorPoison);
    EXPECT_EQ(Tell({At32(kErrorWord, 40)}), -1);

    // The device refuses the position: the stream keeps its error and drops what it had read ahead.
    OpenFile("abcdef");
    EXPECT_EQ(Read(1, 2), 2u);
    ASSERT_NE(Peek32(kStream + 0x28), 0u);
    Plant32(kStream + 0x38, kProcPositionFails);
    Plant32(kErrorWord, kErrorPoison);
    EXPECT_EQ(Seek(0, 2, {At32(kErrorWord, 40)}), -1);
    EXPECT_EQ(Peek8(kStream + 0x0D), 1) << "error flag";
    EXPECT_EQ(Peek32(kStream + 0x28), 0u);
}

// Positions past 64K, every field a whole word: a query in the neutral state gives the position field; one in
// a read window the window's start plus what was taken; a seek inside the window sets the pointer and count
// from them and keeps the end-of-file flag; one past it hands the position procedure the handle, the address
// of the offset, the origin and the user word, and takes the offset as the procedure left it.
TEST_F(StreamTest, PositionsPast64K) {
    constexpr u32 kFar = 0x12340000;
    const std::vector<ChangedBytes> slot = {At32(kOwners + 4 * 5, kThreadIdValue), At32(kCounts + 4 * 5, 0)};
    PlantDistinct(kStream, 76, 21);
    Plant32(kStream + 0x00, kDevice);
    Plant32(kStream + 0x04, 0x5A5A0084);
    Plant32(kStream + 0x08, 0x7A6B5C50);              // neutral
    Put8(kStream + 0x0C, 1), Put8(kStream + 0x0D, 0); // at the end of the file, no error
    Plant32(kStream + 0x18, kFar + 0x18);
    Plant32(kStream + 0x1C, kBuffer);
    Plant32(kStream + 0x20, kBufferSize);
    Plant32(kStream + 0x24, kBuffer + 2);
    Plant32(kStream + 0x34, kFar + 0x10);
    Plant32(kStream + 0x38, kProcPosition);
    const u32 user = Peek32(kStream + 0x48);
    MemoryWatch query = WatchMemory();
    EXPECT_EQ(Call(StreamTell_routine, {kStream}).r0, kFar + 0x18);
    query.ExpectChanges(slot);
    CheckStoreWidths(query);

    Plant32(kStream + 0x08, 0x7A6B5C52); // reading, two bytes taken from the window
    MemoryWatch window = WatchMemory();
    EXPECT_EQ(Call(StreamTell_routine, {kStream}).r0, kFar + 0x12);
    window.ExpectChanges(slot);
    CheckStoreWidths(window);

    MemoryWatch inside = WatchMemory();
    EXPECT_EQ(Call(StreamSeek_routine, {kStream, kFar + 0x14, 0}).r0, 0u); // the pointer into the next 64K
    inside.ExpectChanges(slot + std::vector{At32(kStream + 0x08, 0x7A6B5C52), At32(kStream + 0x24, kBuffer + 4),
                                            At32(kStream + 0x28, 4)});
    CheckStoreWidths(inside);
    EXPECT_TRUE(positions.empty()) << "no position call inside the window";

    constexpr u32 kTo = 0x00056789; // another 64K than the position before
    Plant32(kDevice + 8, 0);
    Plant32(kStream + 0x28, 0x01020304); // a count with every byte set, dropped whole
    MemoryWatch outside = WatchMemory();
    EXPECT_EQ(Call(StreamSeek_routine, {kStream, kTo, 0}).r0, 0u);
    outside.ExpectChanges(slot + std::vector{At32(kStream + 0x08, 0x7A6B5C50), At8(kStream + 0x0C, 0),
                                             At32(kStream + 0x18, kTo), At32(kStream + 0x28, 0), At32(kDevice, kTo),
                                             At32(kDevice + 8, 1)});
    CheckStoreWidths(outside);
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0][0], kDevice);
    EXPECT_EQ(positions[0][2], 0u) << "the origin";
    EXPECT_EQ(positions[0][3], user);
    EXPECT_EQ(positions[0][4], kTo) << "the offset the procedure finds at its address";

    // A rewind into the window at 0 clears the error flag and keeps the end-of-file flag.
    Plant32(kStream + 0x08, 0x7A6B5C52);
    Put8(kStream + 0x0C, 1), Put8(kStream + 0x0D, 1);
    Plant32(kStream + 0x18, 0x18);
    Plant32(kStream + 0x34, 0);
    MemoryWatch rewind = WatchMemory();
    EXPECT_EQ(Call(StreamRewind_routine, {kStream}).r0, 0u);
    rewind.ExpectChanges(slot + std::vector{At32(kStream + 0x08, 0x7A6B5C52), At8(kStream + 0x0D, 0),
                                            At32(kStream + 0x24, kBuffer), At32(kStream + 0x28, 0x18)});
    CheckStoreWidths(rewind);
    EXPECT_EQ(positions.size(), 1u) << "no position call inside the window";

    // A buffered count is a whole word: 64K left in a large window is no empty buffer, and what is
    // taken comes off all of it.
    OpenFile("0123456789ABCDEFGHIJ");
    Plant32(kStream + 0x08, 2); // reading
    Plant32(kStream + 0x20, 0x20000);
    Plant32(kStream + 0x24, kBuffer);
    Plant32(kStream + 0x28, 0x00010000);
    PlantString(kBuffer, "xyz");
    const u32 device = Peek32(kDevice), devicePosition = Peek32(kDevice + 8);
    EXPECT_EQ(Read(1, 3), 3u);
    EXPECT_EQ(String(kDest, 3), "xyz");
    EXPECT_EQ(Peek32(kStream + 0x24), kBuffer + 3);
    EXPECT_EQ(Peek32(kStream + 0x28), 0xFFFDu);
    EXPECT_EQ(Peek32(kDevice), device) << "the device is not read";
    EXPECT_EQ(Peek32(kDevice + 8), devicePosition);
}

TEST_F(StreamTest, CloseAndOrientation) {
    struct Case {
        u32 mode;
        s32 argument, result;
        u32 modeAfter;
    } cases[] = {
        {0x84, 0, 0, 0x84},    // none: a query
        {0x84, -1, -1, 0x484}, // none: a negative mode makes it byte-oriented
        {0x84, 1, 1, 0x884},   // none: a positive one wide
        {0x484, 0, -1, 0x484}, {0x884, 5, 1, 0x884}, {0xC84, 7, 7, 0xC84}, {0x404, 5, 0, 0x404}, // closed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.mode << " " << c.argument);
        Plant32(kStream + 4, 0x5A5A0000 | c.mode); // bits above the fields, kept through a change
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(StreamOrient_routine, {kStream, static_cast<u32>(c.argument)}).r0), c.result);
        watch.ExpectChanges({At32(kStream + 4, 0x5A5A0000 | c.modeAfter)});
        CheckStoreWidths(watch);
    }
    EXPECT_EQ(Call(StreamOrient_routine, {0, 5}).r0, 0u);

    // Reading with bytes read ahead: the flush drops them and ends the state, the device closes, the
    // handle and open kind go; every other field stays as it was.
    PlantDistinct(kStream, 76, 11);
    Plant32(kStream + 0x00, kDevice);
    Plant32(kStream + 0x04, 0x5A5A048C); // access 3: the flush has something to do; bits above the fields
    Plant32(kStream + 0x08, 0x7A6B5C52);
    Put8(kStream + 0x0D, 0);
    Plant32(kStream + 0x44, kProcClose);
    MemoryWatch close = WatchMemory();
    EXPECT_EQ(Call(StreamClose_routine, {kStream}).r0, 0u);
    close.ExpectChanges({At32(kStream, 0), At32(kStream + 4, 0x5A5A040C), At32(kStream + 8, 0x7A6B5C50),
                         At32(kStream + 0x28, 0), At32(kDevice + 12, 1)});
    CheckStoreWidths(close);
    MemoryWatch again = WatchMemory();
    EXPECT_EQ(Call(StreamClose_routine, {kStream}).r0, 0u) << "already closed";
    again.ExpectUnchanged();
    EXPECT_EQ(Call(StreamClose_routine, {0}).r0, static_cast<u32>(-1));
    OpenFile("x");
    Plant32(kStream + 8, 8); // closing reports failure
    EXPECT_EQ(Call(StreamClose_routine, {kStream}).r0, static_cast<u32>(-1));
    // A read-only stream has nothing to flush: its read-ahead stays, its state too, and nothing is called.
    OpenFile("abcdef");
    Plant32(kStream + 0x08, 0x7A6B5C52);
    Plant32(kStream + 0x28, 5);
    EXPECT_EQ(CallDoingNothing(StreamFlushBody_routine, {kStream}).r0, 0u);
    // A failed flush or close procedure alone, the state clean, fails the close too.
    u32 flushResult = 0, closeResult = 0;
    Fake(StreamFlushBody_routine.address, [&](u32*) { return flushResult; });
    Fake(kProcClose, [&](u32*) { return closeResult; });
    for (const auto& [flush, close] : {std::pair<u32, u32>{1, 0}, {0, 1}}) {
        SCOPED_TRACE(::testing::Message() << "flush " << flush << ", close " << close);
        OpenFile("x");
        Plant32(kStream + 8, 0);
        flushResult = flush, closeResult = close;
        fentest::callLog.calls.clear();
        EXPECT_EQ(Call(StreamClose_routine, {kStream}).r0, static_cast<u32>(-1));
        ExpectCallList({{StreamFlushBody_routine.address, {kStream}}, {kProcClose, {kDevice}}});
    }
    EXPECT_EQ(CallChanging(StreamFlushAll_routine, {}, {}), 0u) << "no standard stream is open";
}

// The lock slots: a standard stream takes slot 2 to 4 by its place (the read knows only the
// first), any other slot 5; the owner's nested entry only counts; a busy mutex is waited for.
TEST_F(StreamTest, EachEntryTakesItsStreamsLockSlot) {
    u32 tryResult = 1;
    Fake(kLockTry, [&](u32*) { return tryResult; });
    Spy(kLock);
    Spy(kUnlock);
    for (u32 pool : {0x02086E6Cu, 0x02087180u}) Plant32(pool, kStdStreams + 76);
    for (u32 pool : {0x02086E70u, 0x02087184u}) Plant32(pool, kStdStreams + 152);
    struct Case {
        const char* what;
        const fen::Routine& routine;
        u32 stream, slot, owner, count, tryResult;
        bool nested;
    } cases[] = {
        {"tell, first", StreamTell_routine, kStdStreams, 2, 0, 0, 1, false},
        {"tell, second", StreamTell_routine, kStdStreams + 76, 3, 0, 0, 1, false},
        {"seek, third", StreamSeek_routine, kStdStreams + 152, 4, 0, 0, 1, false},
        {"read, second", StreamRead_routine, kStdStreams + 76, 5, 0, 0, 1, false},
        {"tell, other", StreamTell_routine, kStream, 5, 0, 0, 1, false},
        {"tell, busy", StreamTell_routine, kStream, 5, 3, 0, 0, false},
        {"tell, nested", StreamTell_routine, kStream, 5, kThreadIdValue, 2, 1, true},
        {"tell, another owner's count", StreamTell_routine, kStream, 5, 3, 2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantDistinct(kOwners, 32, 3);
        PlantDistinct(kCounts, 32, 4);
        Plant32(kOwners + 4 * c.slot, c.owner);
        Plant32(kCounts + 4 * c.slot, c.count);
        tryResult = c.tryResult;
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        if (&c.routine == &StreamRead_routine)
            Call(c.routine, {kDest, 1, 0, c.stream});
        else if (&c.routine == &StreamSeek_routine)
            Call(c.routine, {c.stream, 0, 0});
        else
            Call(c.routine, {c.stream});
        // The slot's owner and count as the entry leaves them; no other slot touched.
        watch.ExpectChangesWithin({{kOwners, kOwners + 32}, {kCounts, kCounts + 32}},
                                  {At32(kOwners + 4 * c.slot, c.nested ? c.owner : kThreadIdValue),
                                   At32(kCounts + 4 * c.slot, c.nested ? c.count : 0)});
        const u32 mutex = kMutexes + 24 * c.slot;
        std::vector<fentest::CallRow> calls;
        if (!c.nested) calls.push_back({kLockTry, {mutex}});
        if (!c.nested && c.tryResult == 0) calls.push_back({kLock, {mutex}});
        if (!c.nested) calls.push_back({kUnlock, {mutex}});
        ExpectCallList(calls);
    }
}

// Flushing the standard streams: the open ones (line-buffered only, for the line flush) that are
// writing with nothing pending start their window again and go neutral; a reading one drops its
// read-ahead; one with its error flag fails the whole flush and is left alone.
TEST_F(StreamTest, StandardStreamFlushesTakeTheirOwnStreams) {
    struct Case {
        const char* what;
        const fen::Routine& routine;
        u32 mode[3], state[3], error[3];
        u32 result;
    } cases[] = {
        {"line: full-buffered skipped", StreamFlushLineBuffered_routine, {0xAC, 0x8C, 0xAC}, {1, 1, 1}, {0, 0, 0}, 0},
        {"line: reading or closed skipped",
         StreamFlushLineBuffered_routine,
         {0xAC, 0xAC, 0x2C},
         {2, 1, 1},
         {0, 0, 0},
         0},
        {"all: closed skipped", StreamFlushAll_routine, {0x8C, 0x0C, 0xAC}, {2, 1, 1}, {0, 0, 0}, 0},
        {"all: an error flag fails", StreamFlushAll_routine, {0x8C, 0xAC, 0xAC}, {1, 1, 1}, {0, 0, 1}, 0xFFFFFFFF},
        {"line: an error flag fails",
         StreamFlushLineBuffered_routine,
         {0xAC, 0x8C, 0xAC},
         {1, 1, 1},
         {1, 0, 0},
         0xFFFFFFFF},
        {"body of stream 0: all", StreamFlushBody_routine, {0x8C, 0x0C, 0xAC}, {2, 1, 1}, {0, 0, 0}, 0},
        // Pushed-back characters (states 3 and 4) are read-ahead too: dropped, nothing written.
        {"all: pushed-back characters dropped", StreamFlushAll_routine, {0x8C, 0xAC, 0x8C}, {3, 4, 2}, {0, 0, 0}, 0},
        {"body of stream 0: an error flag fails",
         StreamFlushBody_routine,
         {0x8C, 0xAC, 0xAC},
         {1, 1, 1},
         {0, 1, 0},
         0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool line = &c.routine == &StreamFlushLineBuffered_routine;
        std::vector<ChangedBytes> rows;
        // A fourth record past the three standard streams, open, line-buffered and writing: never flushed.
        for (u32 i = 0; i < 4; i++) {
            const u32 st = kStdStreams + 76 * i, base = kBuffer + 16 * i, pos = 0x21 + 0x10 * i;
            PlantDistinct(st, 76, 40 + i);
            Plant32(st + 0x04, i < 3 ? c.mode[i] : 0xAC);
            Plant32(st + 0x08, 0x7A6B5C50 | (i < 3 ? c.state[i] : 1)); // the state word's other bits stay
            Put8(st + 0x0D, i < 3 ? c.error[i] : 0);
            Plant32(st + 0x18, pos);
            Plant32(st + 0x1C, base);
            Plant32(st + 0x20, 0x20000); // 128K: the window's room, cleared after the write, is past 64K
            Plant32(st + 0x24, base);    // nothing pending
            Plant32(st + 0x2C, 7);
            if (i == 3) continue;
            const bool open = (c.mode[i] >> 7 & 7) != 0;
            const bool flushed = open && c.error[i] == 0 && (!line || ((c.mode[i] & 0x20) && c.state[i] == 1));
            if (!flushed) continue;
            rows = rows + std::vector{At32(st + 0x08, 0x7A6B5C50), At32(st + 0x28, 0)};
            if (c.state[i] == 1) rows = rows + std::vector{At32(st + 0x24, base), At32(st + 0x34, pos)};
        }
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(c.routine, {0}).r0, c.result); // the stream argument of the body: 0, all
        watch.ExpectChanges(rows);
        CheckStoreWidths(watch);
    }
}

// A procedure that fails under a read, a flush or a seek: the stream's error flag is set and its count
// dropped. A failed refill ends a read with the whole objects delivered by then (a direct read counts what
// the device says it read); a line-buffered read is refused when flushing the line-buffered standard
// streams fails; a flush or seek whose buffered writes do not go out fails.
TEST_F(StreamTest, AFailingProcedureSetsTheErrorFlag) {
    constexpr u32 kLineStream = kStdStreams + 76, kLineDevice = kDevice + 0x40;
    struct Case {
        const char* what;
        const fen::Routine& routine;
        std::vector<u32> args;
        u32 mode, state, pending, result;
        bool lineFails;
        std::vector<ChangedBytes> rows;
        u32 writeProc = kProcWriteFails;
    } cases[] = {
        {"read: the refill fails",
         StreamReadBody_routine,
         {kDest, 1, 4, kStream},
         0x84,
         0,
         0,
         0,
         false,
         {At32(kStream + 0x04, 0x484), At32(kStream + 0x08, 0x52), At8(kStream + 0x0D, 1),
          At32(kStream + 0x24, kBuffer), At32(kStream + 0x28, 0), At32(kStream + 0x34, 0x13), At32(kDevice, 3)}},
        {"read, direct: the fill of the destination fails",
         StreamReadBody_routine,
         {kDest, 2, 2, kStream},
         0x1084,
         0,
         0,
         1, // three bytes said read: one whole object of two
         false,
         {At32(kStream + 0x04, 0x1484), At32(kStream + 0x08, 0x52), At8(kStream + 0x0D, 1),
          At32(kStream + 0x1C, kBuffer), At32(kStream + 0x20, kBufferSize), // lent to the fill and given back
          At32(kStream + 0x24, kBuffer), At32(kStream + 0x28, 0), At32(kStream + 0x34, 0x13), At32(kDevice, 3)}},
        {"read, line-buffered: the line flush fails",
         StreamReadBody_routine,
         {kDest, 1, 4, kStream},
         0xA4,
         0,
         0,
         0,
         true,
         {At32(kStream + 0x04, 0x4A4), At32(kStream + 0x08, 0x52), At8(kStream + 0x0D, 1), At32(kStream + 0x28, 0),
          At8(kLineStream + 0x0D, 1), At32(kLineStream + 0x28, 0)}},
        {"flush: the write fails",
         StreamFlushBody_routine,
         {kStream},
         0x88, // writable: something to flush
         1,
         5,
         0xFFFFFFFF,
         false,
         {At8(kStream + 0x0D, 1), At32(kStream + 0x28, 0)},
         kProcWriteFailsFar}, // the count the device left is dropped whole
        {"seek: the write fails",
         StreamSeekBody_routine,
         {kStream, 3, 0},
         0x84,
         1,
         5,
         0xFFFFFFFF,
         false,
         {At8(kStream + 0x0D, 1), At32(kStream + 0x28, 0), At32(kErrorWord, 40)},
         kProcWriteFailsFar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writes.clear();
        PlantDistinct(kStream, 76, c.mode + c.state);
        Plant32(kStream + 0x00, kDevice);
        Plant32(kStream + 0x04, c.mode);
        Plant32(kStream + 0x08, 0x50 | c.state);
        Put8(kStream + 0x0C, 0), Put8(kStream + 0x0D, 0);
        Plant32(kStream + 0x18, 0x13);
        Plant32(kStream + 0x1C, kBuffer);
        Plant32(kStream + 0x20, kBufferSize);
        Plant32(kStream + 0x24, kBuffer + c.pending);
        Plant32(kStream + 0x28, 0x01020304);
        Plant32(kStream + 0x2C, 0);
        Plant32(kStream + 0x38, kProcPosition);
        Plant32(kStream + 0x3C, kProcReadFails);
        Plant32(kStream + 0x40, c.writeProc);
        Plant32(kStream + 0x44, kProcClose);
        const u32 user = Peek32(kStream + 0x48);
        Plant32(kDevice, 0);
        Plant32(kErrorWord, kErrorPoison);
        PlantZero(kStdStreams, 3 * 76);
        if (c.lineFails) { // the second standard stream: line-buffered, writing, four bytes pending
            PlantDistinct(kLineStream, 76, 9);
            Plant32(kLineStream + 0x00, kLineDevice);
            Plant32(kLineStream + 0x04, 0xAC);
            Plant32(kLineStream + 0x08, 0x51);
            Put8(kLineStream + 0x0D, 0);
            Plant32(kLineStream + 0x1C, kBuffer + 0x10);
            Plant32(kLineStream + 0x24, kBuffer + 0x14);
            Plant32(kLineStream + 0x40, kProcWriteFails);
        }
        const u32 lineUser = Peek32(kLineStream + 0x48);
        MemoryWatch watch = WatchMemory();
        const std::vector<u32>& a = c.args;
        const u32 result = a.size() == 4   ? Call(c.routine, {a[0], a[1], a[2], a[3]}).r0
                           : a.size() == 3 ? Call(c.routine, {a[0], a[1], a[2]}).r0
                                           : Call(c.routine, {a[0]}).r0;
        EXPECT_EQ(result, c.result);
        watch.ExpectChanges(c.rows);
        CheckStoreWidths(watch);
        std::vector<std::vector<u32>> wrote;
        if (c.pending) wrote.push_back({kDevice, kBuffer, kStream + 0x28, user, c.pending});
        if (c.lineFails) wrote.push_back({kLineDevice, kBuffer + 0x10, kLineStream + 0x28, lineUser, 4});
        EXPECT_EQ(writes, wrote);
    }
}

} // namespace
} // namespace stream_test
