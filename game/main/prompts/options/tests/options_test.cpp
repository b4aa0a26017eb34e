// The options and link records: defaults, copies, and their save sections
// against a host bit packer written from the field tables.
#include <random>

#include "game/main/prompts/tests/save_fixture.h"

namespace options_test {
namespace {

using namespace promptstest;

constexpr u32 kStream = 0x02210000, kSection = 0x02220000, kCopy = 0x02230000;
constexpr u32 kOptions = 0x02240000, kLink = 0x02241000, kLinkPtr = 0x02242000;

class OptionsTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        for (u32 pool : {0x0204AB74u, 0x0204AB94u, 0x0204ABB4u, 0x0204AE5Cu, 0x0204ACC0u}) Plant32(pool, kOptions);
        Plant32(0x0204ACC4, kOptions + 2), Plant32(0x0204ACC8, kOptions + 1), Plant32(0x0204ACCC, kOptions + 3);
        Plant32(0x0204ACD8, kOptions + 9);
        Plant32(0x0204A1C4, kLink);
        for (u32 pool : {0x0204A1C8u, 0x0204A1D8u, 0x0204A3E0u, 0x0204A5CCu}) Plant32(pool, kLinkPtr);
    }
    // A stream record over the 4-byte section, three bits into its first byte: the options go on after
    // them, so a stream the routine reset or skipped shows in the bits and the count.
    static constexpr u32 kStartBit = 3;
    void PlantStream() {
        Plant32(kStream, kSection), Plant32(kStream + 4, kSection + 4);
        Plant32(kStream + 8, kStartBit), Plant32(kStream + 12, kStartBit);
    }
    // The stream record after the options' 16 bits: two bytes on, at the bit it started from, 16 more counted.
    std::vector<ChangedBytes> StreamAfter16() {
        return {At32(kStream, kSection + 2), At32(kStream + 8, kStartBit), At32(kStream + 12, kStartBit + 16)};
    }
};

TEST_F(OptionsTest, DefaultsAndCopies) {
    Fill(kOptions, 12, 0xEE);
    auto effectOf = [this](auto&& call, std::vector<ChangedBytes> want) {
        MemoryWatch watch = WatchMemory();
        call();
        watch.ExpectChanges(want);
    };
    // Ten bytes each, nothing past them.
    effectOf([&] { Call(ModuleDefaults4ab24_routine, {}); }, {{kOptions, {2, 1, 0, 1, 0, 1, 1, 0, 0, 0}}});
    const std::vector<u8> mine = {5, 9, 6, 1, 0, 7, 0, 2, 0, 15};
    PlantBytes(kCopy, mine);
    effectOf([&] { Call(OptionsCopyIn_routine, {kCopy}); }, {{kOptions, mine}});
    Fill(kCopy, 11, 0xEE);
    effectOf([&] { Call(OptionsCopyOut_routine, {kCopy}); }, {{kCopy, mine}});
}

TEST_F(OptionsTest, OptionBitsPackAndComeBackMasked) {
    PlantBytes(kOptions, {5, 9, 6, 1, 0, 7, 0, 2, 0, 15});
    PlantStream();
    Fill(kSection, 4, 0);
    Put8(kSection, 0b101); // the stream's first three bits, already written
    BitPacker want;
    want.Put(0b101, kStartBit);
    want.Put(5, 2), want.Put(6, 3), want.Put(9, 2);
    for (u32 flag : {1u, 0u, 1u, 0u, 1u, 0u}) want.Put(flag, 1);
    want.Put(15, 3);
    EXPECT_EQ(want.Size(), kStartBit + 16u);
    // The flags of bytes 3 to 8 go through a scratch byte on the stack: the options stay as they were.
    callLog.calls.clear();
    CallChanging(OptionsBitsWrite_routine, {kStream},
                 StreamAfter16() + std::vector<ChangedBytes>{{kSection, want.Bytes(3)}});
    // Each field from its own byte at its own width; the flags from the frame's byte below the four saved
    // words.
    const u32 scratch = kStackTop - 4 * 4 - 8;
    std::vector<ArgList> writes = {{kStream, kOptions, 2}, {kStream, kOptions + 2, 3}, {kStream, kOptions + 1, 2}};
    for (u32 i = 0; i < 6; i++) writes.push_back({kStream, scratch, 1});
    writes.push_back({kStream, kOptions + 9, 3});
    ExpectCallsTo(BitStreamWriteBits_routine, writes);
    Fill(kOptions, 10, 0xCC);
    PlantStream();
    CallChanging(OptionsBitsRead_routine, {kStream},
                 StreamAfter16() + std::vector<ChangedBytes>{{kOptions, {1, 1, 6, 1, 0, 1, 0, 1, 0, 7}}});
    // The defaults survive a round trip unchanged.
    Call(ModuleDefaults4ab24_routine, {});
    PlantStream();
    Fill(kSection, 4, 0);
    Call(OptionsBitsWrite_routine, {kStream});
    Fill(kOptions, 10, 0xCC);
    PlantStream();
    Call(OptionsBitsRead_routine, {kStream});
    EXPECT_EQ(Bytes(kOptions, 10), (std::vector<u8>{2, 1, 0, 1, 0, 1, 1, 0, 0, 0}));
}

// The start-up forwarder continues in the routine its literal word names, every argument and the result
// as they are.
TEST_F(OptionsTest, ForwarderContinuesInTheNamedRoutine) {
    constexpr u32 kTarget = 0x02250000;
    Plant32(0x0204AB20, kTarget);
    Returns(kTarget, 0x66);
    EXPECT_EQ(CallChanging(ForwardLit4ab20_routine, {0x11, 0x22, 0x33, 0x44}, {}), 0x66u);
    ExpectCallList({{kTarget, {0x11, 0x22, 0x33, 0x44}}});
}

TEST_F(OptionsTest, LinkRecordInitAndPointer) {
    Fill(kLink, 500, 0x5A);
    Plant32(kLinkPtr, 0x1234);
    {
        MemoryWatch watch = WatchMemory();
        Call(LinkRecordInit_routine, {});
        watch.ExpectChanges({ZerosAt(kLink, 496), At32(kLinkPtr, kLink)}); // 496 bytes and the pointer
    }
    EXPECT_EQ(CallChanging(GlobalWord0Get_routine, {}, {}), kLink);
}

TEST_F(OptionsTest, LinkSectionFills476BytesAndComesBackMasked) {
    Plant32(kLinkPtr, kLink);
    std::mt19937 rng(5);
    for (u32 i = 0; i < 496; i++) Put8(kLink + i, rng());
    Put8(kLink + 420, 0), Put8(kLink + 491, 0);
    Put8(kLink + 487, 0xE5), Put8(kLink + 489, 0xD7); // bits 14 and 15 set: only 14 bits of each are saved
    const std::vector<u8> before = Bytes(kLink, 496);
    auto byte = [&](u32 i) { return static_cast<u32>(before[i]); };
    BitPacker want;
    for (u32 i = 0; i < 64; i++) want.Put(byte(i), 8);
    for (u32 i = 64; i < 416; i++) want.Put(byte(i), 8);
    for (u32 i = 416; i < 432; i++) want.Put(byte(i) != 0, 1);
    for (u32 i = 432; i < 486; i++) want.Put(byte(i), 8);
    want.Put(byte(486) | byte(487) << 8, 14);
    want.Put(byte(488) | byte(489) << 8, 14);
    for (u32 i = 490; i < 494; i++) want.Put(byte(i) != 0, 1);
    ASSERT_EQ(want.Size(), 3808u);
    Fill(kSection, 480, 0xEE);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SaveSecLinkWrite_routine, {kSection, 476}).r0, 0u);
        watch.ExpectChanges({{kSection, want.Bytes(476)}}); // only the size bytes; the record as it was
    }

    Fill(kLink, 496, 0x77);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SaveSecLinkRead_routine, {kSection, 476}).r0, 0u);
    std::vector<u8> expect = before;
    for (u32 i = 416; i < 432; i++) expect[i] = before[i] != 0;
    for (u32 i = 490; i < 494; i++) expect[i] = before[i] != 0;
    expect[487] &= 0x3F, expect[489] &= 0x3F;
    expect[494] = expect[495] = 0x77;       // not saved
    watch.ExpectChanges({{kLink, expect}}); // the record alone
}

} // namespace
} // namespace options_test
