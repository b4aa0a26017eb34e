// The byte buffers: growth in steps, fixed caller storage, sealed views, the
// owner's error codes, header lines, decimal text and the encrypting append.
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

namespace upclient_test {
namespace {
using fentest::At32;
using fentest::ChangedBytes;
using fentest::MemoryWatch;
using fentest::ZerosAt;

class UpBufTest : public UpClientTest {
protected:
    static constexpr u32 kOwner = 0x02120000, kBuf = 0x02121000, kStorage = 0x02122000, kSrc = 0x02124000;

    void SetUp() override {
        UpClientTest::SetUp();
        Fill(kOwner, kUpHttpsRequestBytes, 0);
        Fill(kBuf, kUpBufBytes, 0);
        std::string src;
        for (int i = 0; i < 5000; i++) src += static_cast<char>('a' + i % 26);
        PlantString(kSrc, src);
    }
    u32 Init(u32 initial, u32 step) { return Call(UpBufInit_routine, {kOwner, kBuf, initial, step}).r0; }
    u32 Append(u32 src, u32 n) { return Call(UpBufAppend_routine, {kBuf, src, n}).r0; }
    u32 F(u32 off) { return Peek32(kBuf + off); }
    u32 OwnerError() { return Peek32(kOwner + kUhrError); }
    u32 OwnerFinished() { return Peek32(kOwner + kUhrFinished); }
};

TEST_F(UpBufTest, OwnStorageGrowsByItsStepAndKeepsOneByteForTheTerminator) {
    struct Case {
        const char* what;
        u32 n, capacity;
    } cases[] = {
        {"2047 bytes fit", 2047, 2048}, {"2048 bytes grow once", 2048, 3072}, {"4097 grow three times", 4097, 5120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Init(2048, 1024), 1u);
        EXPECT_EQ(Peek8(F(kUbData)), 0) << "an empty text";
        EXPECT_EQ(Append(kSrc, c.n), 1u);
        EXPECT_EQ(F(kUbCapacity), c.capacity);
        EXPECT_EQ(Size(F(kUbData)), c.capacity) << "the block is as large as the capacity says";
        EXPECT_EQ(F(kUbLength), c.n);
        EXPECT_EQ(Bytes(F(kUbData), c.n), Bytes(kSrc, c.n));
        EXPECT_EQ(Peek8(F(kUbData) + c.n), 0) << "terminated";
        EXPECT_EQ(OwnerError(), 0u);
        Call(UpBufRelease_routine, {kBuf});
    }
    EXPECT_TRUE(live.empty()) << "every own block freed";
}

TEST_F(UpBufTest, AppendsAfterWhatIsHeldAndTakesTheTextLengthForZero) {
    ASSERT_EQ(Init(16, 16), 1u);
    PlantString(kData, "Host");
    PlantString(kData + 16, "");
    EXPECT_EQ(Append(kData, 0), 1u);
    EXPECT_EQ(Append(kSrc, 3), 1u);
    EXPECT_EQ(Append(kData + 16, 0), 1u) << "an empty text appends nothing";
    EXPECT_EQ(F(kUbLength), 7u);
    EXPECT_EQ(String(F(kUbData)), "Hostabc");
}

TEST_F(UpBufTest, AFullFixedBufferFailsWithOwnerErrorTwoAndKeepsItsBytes) {
    ASSERT_EQ(Call(UpBufInitFixed_routine, {kOwner, kBuf, kStorage, 16}).r0, 1u);
    ASSERT_EQ(Append(kSrc, 10), 1u);
    EXPECT_EQ(Append(kSrc + 10, 5), 1u) << "15 bytes and the terminator fill 16";
    EXPECT_EQ(OwnerError(), 0u);
    // Cleared: length and read position, and the first byte of its own storage.
    CallChanging(UpBufClear_routine, {kBuf},
                 {At32(kBuf + kUbLength, 0), At32(kBuf + kUbReadPos, 0), fentest::At8(kStorage, 0)});
    ASSERT_EQ(Append(kSrc, 10), 1u);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Append(kSrc + 10, 6), 0u);
    // The owner's error and finished words alone: the length and the ten bytes kept.
    watch.ExpectChanges({At32(kOwner + kUhrError, kUpBufErrorFull), At32(kOwner + kUhrFinished, 1)});
    EXPECT_EQ(String(kStorage), "abcdefghij");
    EXPECT_EQ(CallsTo(kReallocHook).size(), 0u) << "fixed storage never grows";
}

TEST_F(UpBufTest, AFailedGrowthIsOwnerErrorOneWithTheContentsKept) {
    ASSERT_EQ(Init(8, 8), 1u);
    ASSERT_EQ(Append(kSrc, 5), 1u);
    const u32 data = F(kUbData);
    failAt = allocations + 1;
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Append(kSrc, 5), 0u);
    // The owner's error and finished words alone: block, capacity, length and bytes kept.
    watch.ExpectChanges({At32(kOwner + kUhrError, kUpBufErrorNoMemory), At32(kOwner + kUhrFinished, 1)});
    EXPECT_EQ(String(data), "abcde");
    // A character that needs the growth fails the same way.
    Plant32(kOwner + kUhrError, 0), Plant32(kOwner + kUhrFinished, 0);
    for (char c : std::string("fg")) ASSERT_EQ(Call(UpBufAppendChar_routine, {kBuf, static_cast<u32>(c)}).r0, 1u);
    failAt = allocations + 1;
    MemoryWatch charWatch = WatchMemory();
    EXPECT_EQ(Call(UpBufAppendChar_routine, {kBuf, 'h'}).r0, 0u);
    charWatch.ExpectChanges({At32(kOwner + kUhrError, kUpBufErrorNoMemory), At32(kOwner + kUhrFinished, 1)});
    EXPECT_EQ(F(kUbLength), 7u);
}

TEST_F(UpBufTest, RefusedArgumentsGiveZeroWithoutAnOwnerError) {
    ASSERT_EQ(Init(16, 16), 1u);
    // Null records: a store through one would land in the ITCM the watch covers.
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpBufAppend_routine, {0, kSrc, 1}).r0, 0u);
    EXPECT_EQ(Append(0, 1), 0u);
    EXPECT_EQ(Append(kSrc, ~0u), 0u) << "a negative count";
    EXPECT_EQ(Call(UpBufAppendChar_routine, {0, 'x'}).r0, 0u);
    EXPECT_EQ(Call(UpBufAppendEncrypted_routine, {kBuf, kSrc, ~0u}).r0, 0u);
    // The initialisers refuse null records and sizes that are not positive.
    struct Case {
        const fen::Routine& routine;
        u32 owner, buf, a, b;
    } cases[] = {
        {UpBufInit_routine, 0, kBuf, 16, 16},
        {UpBufInit_routine, kOwner, 0, 16, 16},
        {UpBufInit_routine, kOwner, kBuf, 0, 16},
        {UpBufInit_routine, kOwner, kBuf, 16, ~0u},
        {UpBufInitFixed_routine, kOwner, kBuf, 0, 16},
        {UpBufInitFixed_routine, kOwner, kBuf, kStorage, 0},
        {UpBufView_routine, 0, kBuf, kStorage, 16},
        {UpBufView_routine, kOwner, kBuf, kStorage, ~0u},
        // Each refusal on its own, the other arguments good.
        {UpBufInit_routine, kOwner, kBuf, 0x80000000u, 16},
        {UpBufInit_routine, kOwner, kBuf, 16, 0},
        {UpBufInitFixed_routine, 0, kBuf, kStorage, 16},
        {UpBufInitFixed_routine, kOwner, 0, kStorage, 16},
        {UpBufInitFixed_routine, kOwner, kBuf, kStorage, 0x80000000u},
        {UpBufView_routine, kOwner, 0, kStorage, 16},
        {UpBufView_routine, kOwner, kBuf, 0, 16},
        {UpBufView_routine, kOwner, kBuf, kStorage, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.routine, {c.owner, c.buf, c.a, c.b}).r0, 0u);
    for (const u32 n : {0u, 0x80000000u}) EXPECT_EQ(Call(UpBufGrow_routine, {kBuf, n}).r0, 0u) << n;
    EXPECT_EQ(Call(UpBufGrow_routine, {0, 16}).r0, 0u);
    watch.ExpectUnchanged(); // no owner error, no record, no block
}

TEST_F(UpBufTest, AViewIsSealedAndReadsFromItsReadPosition) {
    PlantString(kStorage, "0123456789");
    ASSERT_EQ(Call(UpBufView_routine, {kOwner, kBuf, kStorage, 10}).r0, 1u);
    EXPECT_EQ(F(kUbLength), 10u);
    EXPECT_EQ(Append(kSrc, 1), 0u);
    EXPECT_EQ(Call(UpBufAppendChar_routine, {kBuf, 'x'}).r0, 0u);
    EXPECT_EQ(OwnerError(), 0u);
    Fill(kData, 8, 0xEE);
    EXPECT_EQ(Call(UpBufRead_routine, {kBuf, kData, 3}).r0, 1u);
    EXPECT_EQ(String(kData, 3), "012");
    EXPECT_EQ(Call(UpBufRead_routine, {kBuf, kData, 5}).r0, 1u);
    EXPECT_EQ(F(kUbReadPos), 8u);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpBufRead_routine, {kBuf, kData, 4}).r0, 0u) << "two bytes left";
        watch.ExpectUnchanged(); // neither bytes nor the read position
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpBufRead_routine, {kBuf, kData, 0}).r0, 1u);
        watch.ExpectUnchanged(); // no copy, no store of the read position
    }
    EXPECT_EQ(Call(UpBufRead_routine, {kBuf, kData, 2}).r0, 1u);
    EXPECT_EQ(String(kData, 2), "89");
    // A view's bytes are not the buffer's to clear: only its two words.
    CallChanging(UpBufClear_routine, {kBuf}, {At32(kBuf + kUbLength, 0), At32(kBuf + kUbReadPos, 0)});
}

TEST_F(UpBufTest, SetUpsWriteEveryWordOfAStaleRecord) {
    // Records on the stack are not cleared first: every word is written whole.
    const struct {
        const char* what;
        const fen::Routine& routine;
        u32 length, sealed;
        bool terminated;
    } cases[] = {
        {"fixed", UpBufInitFixed_routine, 0, 0, true},
        {"view", UpBufView_routine, 0x1234, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlantDistinct(kBuf, kUpBufBytes + 4, 0x51);
        PlantDistinct(kStorage, 4, 0x52);
        std::vector<fentest::ChangedBytes> rows = {
            At32(kBuf + kUbOwner, kOwner),    At32(kBuf + kUbData, kStorage), At32(kBuf + kUbCapacity, 0x1234),
            At32(kBuf + kUbLength, c.length), At32(kBuf + kUbReadPos, 0),     At32(kBuf + kUbGrowStep, 0),
            At32(kBuf + kUbFixed, 1),         At32(kBuf + kUbBorrowed, 1),    At32(kBuf + kUbSealed, c.sealed)};
        if (c.terminated) rows.push_back(fentest::At8(kStorage, 0));
        EXPECT_EQ(CallChanging(c.routine, {kOwner, kBuf, kStorage, 0x1234}, rows), 1u);
    }
    // Own storage as well: the record whole (the new block's bytes are the allocator's).
    PlantDistinct(kBuf, kUpBufBytes + 4, 0x53);
    MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Init(0x30, 0x81), 1u);
    const u32 data = F(kUbData);
    watch.ExpectChangesWithin({{kBuf, kBuf + kUpBufBytes + 4}},
                              {At32(kBuf + kUbOwner, kOwner), At32(kBuf + kUbData, data),
                               At32(kBuf + kUbCapacity, 0x30), At32(kBuf + kUbLength, 0), At32(kBuf + kUbReadPos, 0),
                               At32(kBuf + kUbGrowStep, 0x81), At32(kBuf + kUbFixed, 0), At32(kBuf + kUbBorrowed, 0),
                               At32(kBuf + kUbSealed, 0)});
    EXPECT_EQ(Peek8(data), 0) << "an empty text";
    Call(UpBufRelease_routine, {kBuf});
}

TEST_F(UpBufTest, ReleaseFreesOnlyOwnStorageAndClearsTheRecord) {
    ASSERT_EQ(Call(UpBufInitFixed_routine, {kOwner, kBuf, kStorage, 64}).r0, 1u);
    PlantDistinct(kBuf + kUpBufBytes, 8, 5); // the record's neighbour
    {
        MemoryWatch watch = WatchMemory();
        Call(UpBufRelease_routine, {kBuf});
        EXPECT_EQ(CallsTo(kFreeHook).size(), 0u) << "caller storage stays the caller's";
        watch.ExpectChanges({ZerosAt(kBuf, kUpBufBytes)}); // the record to its last byte, the storage kept
    }
    ASSERT_EQ(Init(32, 32), 1u);
    const u32 data = F(kUbData);
    Call(UpBufRelease_routine, {kBuf});
    ASSERT_EQ(CallsTo(kFreeHook).size(), 1u);
    EXPECT_EQ(CallsTo(kFreeHook)[0].r0, data);
    EXPECT_EQ(Bytes(kBuf, kUpBufBytes), std::vector<u8>(kUpBufBytes, 0));
    Call(UpBufRelease_routine, {kBuf});
    EXPECT_EQ(CallsTo(kFreeHook).size(), 1u) << "a released buffer has nothing to free";
    // Without storage, or without a record: nothing freed or cleared, whatever the record holds.
    PlantDistinct(kBuf, kUpBufBytes, 9);
    Plant32(kBuf + kUbData, 0);
    for (const u32 buf : {kBuf, 0u}) {
        SCOPED_TRACE(buf);
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(UpBufRelease_routine, {buf});
        watch.ExpectChanges({});
        ExpectCallList({});
    }
}

// Capacities, lengths and read positions are whole words: a buffer past
// 64 KiB appends, reads, clears and grows at its true position.
TEST_F(UpBufTest, BuffersPastSixteenBitsWorkAtTheirWholeCounts) {
    constexpr u32 kLarge = 0x02130000; // caller storage of 0x20100 bytes, below the allocator's hooks
    // A fixed buffer over it, 0x10010 bytes held of 0x10100.
    const auto plantFixed = [&](u32 length, u32 readPos) {
        PlantDistinct(kBuf, kUpBufBytes, 0x61);
        for (auto [at, v] : std::initializer_list<std::pair<u32, u32>>{{kUbOwner, kOwner},
                                                                       {kUbData, kLarge},
                                                                       {kUbCapacity, 0x10100},
                                                                       {kUbLength, length},
                                                                       {kUbReadPos, readPos},
                                                                       {kUbGrowStep, 0},
                                                                       {kUbFixed, 1},
                                                                       {kUbBorrowed, 1},
                                                                       {kUbSealed, 0}})
            Plant32(kBuf + at, v);
    };
    plantFixed(0x10010, 0x10000);
    PlantDistinct(kLarge, 0x20, 0x62);
    PlantDistinct(kLarge + 0x10000, 0x20, 0x63);
    EXPECT_EQ(CallChanging(UpBufAppend_routine, {kBuf, kSrc, 5},
                           {{kLarge + 0x10010, {'a', 'b', 'c', 'd', 'e', 0}}, At32(kBuf + kUbLength, 0x10015)}),
              1u);
    EXPECT_EQ(CallChanging(UpBufAppendChar_routine, {kBuf, 'Z'},
                           {{kLarge + 0x10015, {'Z', 0}}, At32(kBuf + kUbLength, 0x10016)}),
              1u);
    // Full at its whole capacity: the owner's stale words take the error whole.
    plantFixed(0x100FC, 0);
    PlantDistinct(kOwner + kUhrError, 4, 0x64);
    PlantDistinct(kOwner + kUhrFinished, 4, 0x65);
    EXPECT_EQ(CallChanging(UpBufAppend_routine, {kBuf, kSrc, 4},
                           {At32(kOwner + kUhrError, kUpBufErrorFull), At32(kOwner + kUhrFinished, 1)}),
              0u);
    // Reads from the read position, which carries past 16 bits, and from past them.
    struct Case {
        u32 readPos, length, next;
    } reads[] = {{0xFFFE, 0x10008, 0x10002}, {0x1FFFE, 0x20004, 0x20002}};
    for (const Case& c : reads) {
        SCOPED_TRACE(c.readPos);
        plantFixed(c.length, c.readPos);
        PlantBytes(kLarge + c.readPos, {0x91, 0xA2, 0xB3, 0xC4});
        PlantDistinct(kData, 8, 0x66);
        EXPECT_EQ(CallChanging(UpBufRead_routine, {kBuf, kData, 4},
                               {{kData, {0x91, 0xA2, 0xB3, 0xC4}}, At32(kBuf + kUbReadPos, c.next)}),
                  1u);
    }
    plantFixed(0x10003, 0x10000);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpBufRead_routine, {kBuf, kData, 4}).r0, 0u) << "three bytes left";
        watch.ExpectUnchanged();
    }
    // Cleared whole: both words past 16 bits go to 0.
    plantFixed(0x12345, 0x10003);
    CallChanging(UpBufClear_routine, {kBuf},
                 {At32(kBuf + kUbLength, 0), At32(kBuf + kUbReadPos, 0), fentest::At8(kLarge, 0)});
    // Own storage of 0x10010 bytes grows to 0x10030.
    ASSERT_EQ(Init(0x10010, 0x20), 1u);
    EXPECT_EQ(Call(UpBufGrow_routine, {kBuf, 0x20}).r0, 1u);
    EXPECT_EQ(F(kUbCapacity), 0x10030u);
    EXPECT_EQ(Size(F(kUbData)), 0x10030u) << "reallocated to the whole new capacity";
    Call(UpBufRelease_routine, {kBuf});
    // A step past 16 bits: an append and a character grow by all of it.
    Plant32(kOwner + kUhrError, 0);
    ASSERT_EQ(Init(16, 0x10010), 1u);
    EXPECT_EQ(Append(kSrc, 20), 1u);
    EXPECT_EQ(F(kUbCapacity), 0x10020u);
    Call(UpBufRelease_routine, {kBuf});
    ASSERT_EQ(Init(1, 0x10010), 1u);
    EXPECT_EQ(Call(UpBufAppendChar_routine, {kBuf, 'q'}).r0, 1u);
    EXPECT_EQ(F(kUbCapacity), 0x10011u);
    EXPECT_EQ(String(F(kUbData)), "q");
    Call(UpBufRelease_routine, {kBuf});
    EXPECT_EQ(OwnerError(), 0u);
}

TEST_F(UpBufTest, CharactersGrowOwnStorageAndFillFixedStorage) {
    ASSERT_EQ(Init(2, 4), 1u);
    for (char c : std::string("GET")) EXPECT_EQ(Call(UpBufAppendChar_routine, {kBuf, static_cast<u32>(c)}).r0, 1u);
    EXPECT_EQ(String(F(kUbData)), "GET");
    EXPECT_EQ(F(kUbCapacity), 6u);
    ASSERT_EQ(Call(UpBufInitFixed_routine, {kOwner, kBuf, kStorage, 3}).r0, 1u);
    EXPECT_EQ(Call(UpBufAppendChar_routine, {kBuf, 'a'}).r0, 1u);
    EXPECT_EQ(Call(UpBufAppendChar_routine, {kBuf, 'b'}).r0, 1u);
    EXPECT_EQ(Call(UpBufAppendChar_routine, {kBuf, 'c'}).r0, 0u);
    EXPECT_EQ(OwnerError(), kUpBufErrorFull);
    EXPECT_EQ(String(kStorage), "ab");
}

TEST_F(UpBufTest, HeaderLinesAndDecimalsAreAppendedAsText) {
    ASSERT_EQ(Init(8, 8), 1u);
    PlantString(kData, "Content-Length");
    PlantString(kData + 32, "1234");
    // The separator and the line end are taken two bytes each, whatever follows them.
    PlantString(kSeparator, ": |"), PlantString(kLineEnd, "\r\n|");
    EXPECT_EQ(Call(UpBufAppendHeader_routine, {kBuf, kData, kData + 32}).r0, 1u);
    // The game's formatter behind the forwarder's word, for the one format planted.
    constexpr u32 kFormatter = 0x02050000;
    Plant32(0x02079118, kFormatter);
    Fake(kFormatter, [this](u32* r) {
        EXPECT_EQ(String(r[2]), "%d");
        const std::string text = std::to_string(static_cast<s32>(RecompRead32(r[3])));
        PlantString(r[0], text);
        return static_cast<u32>(text.size());
    });
    {
        // A negative value: its sign, its digits and the end after the line;
        // the buffer's growth is its own.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpBufAppendDecimal_routine, {kBuf, static_cast<u32>(-407)}).r0, 1u);
        const u32 data = F(kUbData);
        watch.ExpectChangesWithin(
            {{kBuf, kBuf + kUpBufBytes}, {data, data + F(kUbCapacity)}, {kOwner, kOwner + 0x100}},
            watch.AsLeftWithin({{kBuf, kBuf + kUpBufBytes}, {data, data + 22}}) +
                std::vector<fentest::ChangedBytes>{{data + 22, {'-', '4', '0', '7', 0}},
                                                   fentest::At32(kBuf + kUbLength, 26)});
    }
    EXPECT_EQ(String(F(kUbData)), "Content-Length: 1234\r\n-407");
    // A fixed buffer that holds the name but not the line fails at the first append that does not fit.
    ASSERT_EQ(Call(UpBufInitFixed_routine, {kOwner, kBuf, kStorage, 16}).r0, 1u);
    PlantDistinct(kStorage, 16, 0x51);
    Plant32(kOwner + kUhrError, 0xA5A5A5A5);
    const std::vector<u8> name = {'C', 'o', 'n', 't', 'e', 'n', 't', '-', 'L', 'e', 'n', 'g', 't', 'h', 0};
    EXPECT_EQ(CallChanging(UpBufAppendHeader_routine, {kBuf, kData, kData + 32},
                           {{kStorage, name},
                            fentest::At32(kBuf + kUbLength, 14),
                            fentest::At32(kOwner + kUhrError, kUpBufErrorFull),
                            fentest::At32(kOwner + kUhrFinished, 1)}),
              0u)
        << "the separator did not fit";
    // The first append that does not fit ends the line: (capacity, the appends made).
    Through(UpBufAppend_routine.address, &UpBufAppend);
    const std::vector<fentest::ArgList> appends = {{kBuf, kData, 0}, {kBuf, kSeparator, 2}, {kBuf, kData + 32, 0}};
    const struct {
        u32 capacity;
        size_t made;
    } fits[] = {{12, 1}, {16, 2}, {18, 3}};
    for (const auto& c : fits) {
        SCOPED_TRACE(c.capacity);
        ASSERT_EQ(Call(UpBufInitFixed_routine, {kOwner, kBuf, kStorage, c.capacity}).r0, 1u);
        const size_t from = fentest::callLog.calls.size();
        EXPECT_EQ(Call(UpBufAppendHeader_routine, {kBuf, kData, kData + 32}).r0, 0u);
        ExpectCallsTo(UpBufAppend_routine, {appends.begin(), appends.begin() + c.made}, from);
    }
}

// The SSL write hook as its contract has it: one record (a 5-byte header and
// the chunk) at the output address, free lowered by its size; 2 without room.
class UpBufEncryptTest : public UpBufTest {
protected:
    static constexpr u32 kHook = 0x02060000, kLimit = 100;
    std::vector<u32> chunks;
    u32 answer = 1;
    void SetUp() override {
        UpBufTest::SetUp();
        Plant32(kUpBufRecordLimitPool, kLimit);
        Plant32(kOwner + kUhrSslWriteHook, kHook);
        Plant32(kOwner + kUhrSslMode, 1);
        Plant32(kOwner + kUhrSslCipherOn, 1);
        Fake(kHook, [this](u32* r) {
            EXPECT_EQ(r[0], kOwner);
            EXPECT_EQ(r[1], kOwner + kUhrSslSlot);
            const u32 out = fen::StackArg(0), freeCell = fen::StackArg(1);
            const u32 room = RecompRead32(freeCell);
            if (answer != 1) return answer;
            if (room < r[3] + 5) return 2u;
            chunks.push_back(r[3]);
            PlantBytes(out, {23, 3, 0, static_cast<u8>(r[3] >> 8), static_cast<u8>(r[3])});
            for (u32 i = 0; i < r[3]; i++) Put8(out + 5 + i, Peek8(r[2] + i) ^ 0x55);
            nds->Poke32(freeCell, room - r[3] - 5);
            return 1u;
        });
    }
};

TEST_F(UpBufEncryptTest, TheCipherSplitsTheDataIntoRecordsAndGrowsForRoom) {
    ASSERT_EQ(Init(64, 256), 1u);
    EXPECT_EQ(Call(UpBufAppendEncrypted_routine, {kBuf, kSrc, 250}).r0, 1u);
    EXPECT_EQ(chunks, (std::vector<u32>{100, 100, 50}));
    EXPECT_EQ(F(kUbLength), 265u);
    EXPECT_EQ(F(kUbCapacity), 320u) << "grown once by its step when the first record had no room";
    std::vector<u8> expected;
    for (u32 start : {0u, 100u, 200u}) {
        const u32 n = start == 200 ? 50 : 100;
        expected.insert(expected.end(), {23, 3, 0, 0, static_cast<u8>(n)});
        for (u32 i = 0; i < n; i++) expected.push_back(Peek8(kSrc + start + i) ^ 0x55);
    }
    EXPECT_EQ(Bytes(F(kUbData), 265), expected);
}

TEST_F(UpBufEncryptTest, RecordsGoAfterAWholeLengthPastSixteenBits) {
    // Caller storage of 0x10200 bytes, 0x10000 of them held: 0x200 free.
    constexpr u32 kLarge = 0x02130000;
    PlantDistinct(kBuf, kUpBufBytes, 0x67);
    for (auto [at, v] : std::initializer_list<std::pair<u32, u32>>{{kUbOwner, kOwner},
                                                                   {kUbData, kLarge},
                                                                   {kUbCapacity, 0x10200},
                                                                   {kUbLength, 0x10000},
                                                                   {kUbReadPos, 0},
                                                                   {kUbGrowStep, 0},
                                                                   {kUbFixed, 1},
                                                                   {kUbBorrowed, 1},
                                                                   {kUbSealed, 0}})
        Plant32(kBuf + at, v);
    EXPECT_EQ(Call(UpBufAppendEncrypted_routine, {kBuf, kSrc, 250}).r0, 1u);
    EXPECT_EQ(chunks, (std::vector<u32>{100, 100, 50}));
    EXPECT_EQ(F(kUbLength), 0x10000u + 265);
    EXPECT_EQ(F(kUbCapacity), 0x10200u);
    EXPECT_EQ(Bytes(kLarge + 0x10000, 5), (std::vector<u8>{23, 3, 0, 0, 100})) << "the first record at the length";
    EXPECT_EQ(Bytes(kLarge + 0x10000 + 210, 5), (std::vector<u8>{23, 3, 0, 0, 50}));
    // Own storage with a step past 16 bits: no room for the record, one growth by the whole step.
    chunks.clear();
    ASSERT_EQ(Init(8, 0x10010), 1u);
    EXPECT_EQ(Call(UpBufAppendEncrypted_routine, {kBuf, kSrc, 50}).r0, 1u);
    EXPECT_EQ(chunks, std::vector<u32>{50});
    EXPECT_EQ(F(kUbCapacity), 0x10018u);
    EXPECT_EQ(F(kUbLength), 55u);
    Call(UpBufRelease_routine, {kBuf});
}

TEST_F(UpBufEncryptTest, ANegativeCountIsRefusedBeforeAnyRecord) {
    ASSERT_EQ(Init(64, 64), 1u);
    failAt = allocations + 2; // a count taken as huge would grow until the heap refuses
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpBufAppendEncrypted_routine, {kBuf, kSrc, 0x80000000u}).r0, 0u);
    watch.ExpectUnchanged();
    EXPECT_TRUE(chunks.empty());
}

TEST_F(UpBufEncryptTest, WithoutTheCipherTheBytesGoInPlainAndAFailingHookGivesZero) {
    ASSERT_EQ(Init(64, 64), 1u);
    PlantString(kData, "plain");
    Plant32(kOwner + kUhrSslCipherOn, 0);
    EXPECT_EQ(Call(UpBufAppendEncrypted_routine, {kBuf, kData, 0}).r0, 1u);
    EXPECT_EQ(String(F(kUbData)), "plain");
    EXPECT_TRUE(chunks.empty());
    Plant32(kOwner + kUhrSslCipherOn, 1);
    PlantString(kData + 16, "");
    EXPECT_EQ(Call(UpBufAppendEncrypted_routine, {kBuf, kData + 16, 0}).r0, 1u) << "an empty text";
    answer = 3;
    EXPECT_EQ(Call(UpBufAppendEncrypted_routine, {kBuf, kData, 5}).r0, 0u);
    EXPECT_EQ(F(kUbLength), 5u);
    answer = 1;
    failAt = allocations + 1;
    Call(UpBufClear_routine, {kBuf});
    EXPECT_EQ(Call(UpBufAppendEncrypted_routine, {kBuf, kSrc, 100}).r0, 0u) << "no room and no growth";
    EXPECT_EQ(OwnerError(), 0u) << "the encrypting append reports by its result alone";
}

} // namespace
} // namespace upclient_test
