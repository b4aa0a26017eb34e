// Public-key block encryption: the padded block checked by raising the output
// back with the private exponent of a small-prime test key (the schoolbook
// model finds it), and the non-zero random bytes over doubles of the clock,
// the seeding and the generator that answer as their contracts have it.
#include <vector>

#include "game/overlays/ov00/ssl_layers/ssl/tests/bignum_model.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace ulib_pubkey_test {
namespace {
using namespace ulib_test;
using fentest::ArgList;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

class ULibPubKeyTest : public ULibTest {
protected:
    static constexpr u32 kKey = 0x02160000, kMessage = 0x02160400, kOut = 0x02160800, kTimers = 0x02162000;
    u32 state = 1, now = 5000;
    std::vector<u32> seeds;
    void SetUp() override {
        ULibTest::SetUp();
        Fill(kTimers, 16 * 9, 0);
        for (u32 pool : {kUbnTimeBeginActivePool, kUbnTimeEndActivePool}) Plant32(pool, kTimers);
        Plant32(kUbnTimeBeginCountPool, kTimers + 4);
        for (u32 pool : {kUbnTimeBeginStartPool, kUbnTimeEndStartPool}) Plant32(pool, kTimers + 8);
        Plant32(kUbnTimeEndTotalPool, kTimers + 12);
        Fake(ULibMicroseconds_routine.address, [](u32* r) {
            r[1] = 0;
            return 0u;
        });
        Fake(ULibMilliseconds_routine.address, [this](u32*) { return now; });
        // The generator: seed, then the Park-Miller steps (the contract's recurrence with A = 16807).
        Fake(ULibRandSeed_routine.address, [this](u32* r) {
            seeds.push_back(r[0]);
            state = (r[0] & 0x7FFFFFFF) == 0 ? 1 : r[0] & 0x7FFFFFFF;
        });
        Fake(ULibRandNext_routine.address,
             [this](u32*) { return state = static_cast<u32>(fen::u64{state} * 16807 % 0x7FFFFFFF); });
    }
};

TEST_F(ULibPubKeyTest, RandomBytesAreNonZeroAndReseededEachCall) {
    // The generator's steps from the whole clock word (its top bit set: the seeding keeps
    // the low 31 bits), each taken to 1..255.
    now = 0x87654321;
    std::vector<u8> expected;
    for (u32 i = 0, s = now & 0x7FFFFFFF; i < 250; i++) {
        s = static_cast<u32>(fen::u64{s} * 16807 % 0x7FFFFFFF);
        expected.push_back(static_cast<u8>(s % 255 + 1));
    }
    for (int pass = 0; pass < 2; pass++) { // the same millisecond, the same bytes
        SCOPED_TRACE(pass);
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(ULibRandNonZeroBytes_routine, {kOut, 250});
        watch.ExpectChanges({ChangedBytes{kOut, expected}}); // to the last byte and no further
        ExpectCallsTo(ULibMilliseconds_routine, {ArgList{}});
        ExpectCallsTo(ULibRandSeed_routine, {{now}});
        EXPECT_EQ(fentest::callLog.Count(ULibRandNext_routine.address), 250u);
        Fill(kOut, 250, 0);
    }
    fentest::callLog.calls.clear();
    MemoryWatch none = WatchMemory();
    Call(ULibRandNonZeroBytes_routine, {kOut + 260, 0});
    ExpectCallsTo(ULibRandSeed_routine, {{now}}); // a count of 0 still reseeds
    EXPECT_EQ(fentest::callLog.Count(ULibRandNext_routine.address), 0u);
    none.ExpectUnchanged();
}

TEST_F(ULibPubKeyTest, BlockOfTypeTwoRaisedToTheKey) {
    // A 1024-bit odd modulus with exponent 3; the expected output is the
    // model's power of the block rebuilt from the generator's bytes.
    std::vector<u32> m(32);
    u32 seed = 3;
    for (u32& d : m) d = seed = seed * 1664525 + 1013904223;
    m[0] |= 1, m[31] |= 0x80000000;
    Fill(kKey, 520, 0);
    Plant32(kKey, 32);
    for (u32 i = 0; i < 32; i++) Plant32(kKey + 4 + 4 * i, m[i]);
    Plant32(kKey + 260, 1);
    Plant32(kKey + 264, 3);
    const std::vector<u8> message{'s', 'e', 'c', 'r', 'e', 't'};
    for (u32 n : {0u, 6u, 117u}) {
        SCOPED_TRACE(n);
        std::vector<u8> msg(n);
        for (u32 i = 0; i < n; i++) msg[i] = message[i % message.size()];
        PlantBytes(kMessage, msg);
        ASSERT_EQ(CallLong(ULibPubKeyEncryptBlock_routine, {kKey, kMessage, n, kOut}).r0, 0u);
        // The block: 0, 2, the bytes the generator gave after seeding from the clock, 0, the message.
        std::vector<u8> block{0, 2};
        u32 s = now;
        for (u32 i = 0; i < 125 - n; i++) {
            s = static_cast<u32>(fen::u64{s} * 16807 % 0x7FFFFFFF);
            block.push_back(static_cast<u8>(s % 255 + 1));
        }
        block.push_back(0);
        block.insert(block.end(), msg.begin(), msg.end());
        ASSERT_EQ(block.size(), 128u);
        bnmodel::Num x(2 * 2 * 66, 0), mm(2 * 2 * 66, 0), e(2 * 2 * 66, 0);
        for (u32 i = 0; i < 128; i++) x[i / 2] |= u32{block[127 - i]} << (8 * (i % 2));
        for (u32 i = 0; i < 32; i++) mm[2 * i] = m[i] & 0xFFFF, mm[2 * i + 1] = m[i] >> 16;
        e[0] = 3;
        const bnmodel::Num c = bnmodel::PowMod(x, e, mm);
        std::vector<u8> expected(128);
        for (u32 i = 0; i < 128; i++) expected[127 - i] = static_cast<u8>(c[i / 2] >> (8 * (i % 2)));
        EXPECT_EQ(Bytes(kOut, 128), expected);
    }
}

TEST_F(ULibPubKeyTest, RefusesLongMessagesAndEvenModuli) {
    // One past the longest message, and lengths that are negative as signed.
    for (u32 n : {118u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(n);
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ULibPubKeyEncryptBlock_routine, {kKey, kMessage, n, kOut}).r0, 0xFFFFFFFFu);
        ExpectCallList({}); // no block built
        watch.ExpectUnchanged();
    }
    Fill(kOut, 16, 0xEE);
    Fill(kKey, 520, 0);
    Plant32(kKey, 1);
    Plant32(kKey + 4, 0x100);
    Plant32(kKey + 260, 1);
    Plant32(kKey + 264, 3);
    // a clock past the sign bit that moves 66128 microseconds over the run: the timer's words whole
    u32 clock = 0x80001000;
    Fake(ULibMicroseconds_routine.address, [&clock](u32* r) {
        r[1] = 0;
        const u32 t = clock;
        clock += 0x10250;
        return t;
    });
    MemoryWatch even = WatchMemory();
    EXPECT_EQ(CallLong(ULibPubKeyEncryptBlock_routine, {kKey, kMessage, 4, kOut}).r0, 0xFFFFFFFFu);
    EXPECT_EQ(seeds.size(), 1u) << "the block was built";
    // The block and its power stay on the stack; the timer of operation 8
    // counts its one run: its start, its time, active again 0.
    const u32 timer = kTimers + 16 * 8;
    even.ExpectChanges({even.Kept(timer, 4), fentest::At32(timer + 4, 1), fentest::At32(timer + 8, 0x80001000),
                        fentest::At32(timer + 12, 0x10250)});
}

} // namespace
} // namespace ulib_pubkey_test
