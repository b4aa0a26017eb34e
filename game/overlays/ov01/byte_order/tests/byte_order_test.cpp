// The byte-order routines against hand-worked values, and the member record
// codec against a host model of its 468-bit layout, written and read back
// over the main program's real bit stream, character table and texts.
#include "game/overlays/ov01/tests/exchange_fixture.h"

namespace byte_order_test {
namespace {
using namespace ov01exchange;

constexpr u32 kBuf = 0x02367800;

class Ov1ByteOrderTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        UseRealDriver(2);
    }
};

TEST_F(Ov1ByteOrderTest, BigEndianReadersAtAnyAlignment) {
    // Every byte with its top bit set: each one is taken unsigned into its place.
    PlantBytes(kBuf,
               {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90});
    fentest::MemoryWatch watch = WatchMemory();
    for (u32 off = 0; off < 4; off++) {
        const u32 b = 0x81 + off;
        const u32 want = b << 24 | (b + 1) << 16 | (b + 2) << 8 | (b + 3);
        EXPECT_EQ(Call(Ov1ReadBe32_routine, {kBuf + off}).r0, want) << off;
        const u32 at8 = (b + 8) << 24 | (b + 9) << 16 | (b + 10) << 8 | (b + 11);
        EXPECT_EQ(Call(Ov1ReadBe32At8A_routine, {kBuf + off}).r0, at8) << off;
        EXPECT_EQ(CallAt(0x0232DCCC, {kBuf + off}).r0, at8) << "the second copy, " << off;
    }
    watch.ExpectUnchanged();
    PlantBytes(kBuf, {0, 0, 0, 0, 0, 0, 1, 0});
    fentest::MemoryWatch counted = WatchMemory();
    EXPECT_EQ(Call(Ov1CountedBody_routine, {kBuf}).r0, 0u) << "a count of 0";
    EXPECT_EQ(Call(Ov1CountedBody_routine, {kBuf + 4}).r0, kBuf + 8) << "a count of 256";
    counted.ExpectUnchanged();
}

TEST_F(Ov1ByteOrderTest, SwapsReverseTheWholeValue) {
    {
        fentest::MemoryWatch swap = WatchMemory();
        const auto out = Call(Ov1Swap64_routine, {0x05060708, 0x01020304});
        swap.ExpectUnchanged();
        EXPECT_EQ(out.r0, 0x04030201u);
        EXPECT_EQ(out.r1, 0x08070605u) << "0x0102030405060708 becomes 0x0807060504030201";
    }
    // Overlay 0's routine takes nothing and returns a word.
    Fake(0x022BCCC8, [](u32*) { return 0xA1B2C3D4u; });
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov1HostValueBe_routine, {}).r0, 0xD4C3B2A1u);
    watch.ExpectUnchanged();
    ExpectCallList({{0x022BCCC8, {}}});
}

TEST_F(Ov1ByteOrderTest, StringSwapCopiesStopAtAZeroCodeOrTheMaximum) {
    const std::vector<u8> source = {0x41, 0x30, 0x42, 0x31, 0x43, 0x32, 0, 0, 0x44, 0x33};
    struct Case {
        u32 max;
        std::vector<u8> out; // 10 bytes of the destination, 0xEE untouched
    } cases[] = {
        {8, {0x30, 0x41, 0x31, 0x42, 0x32, 0x43, 0, 0, 0xEE, 0xEE}},
        {3, {0x30, 0x41, 0x31, 0x42, 0x32, 0x43, 0xEE, 0xEE, 0xEE, 0xEE}}, // the maximum: no zero code
        {2, {0x30, 0x41, 0x31, 0x42, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {0xFFFFFFFF, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}}, // signed: below zero
    };
    for (const Case& c : cases) {
        for (u32 address : {Ov1Utf16SwapCopyA_routine.address, 0x0232E2D8u}) {
            SCOPED_TRACE(testing::Message() << c.max << " at " << std::hex << address);
            PlantBytes(kBuf, source);
            Fill(kBuf + 0x40, 10, 0xEE);
            fentest::MemoryWatch watch = WatchMemory();
            CallAt(address, {kBuf + 0x40, kBuf, c.max});
            std::vector<fentest::ChangedBytes> changes;
            for (u32 i = 0; i < 10; i++)
                if (c.out[i] != 0xEE) changes.push_back(fentest::At8(kBuf + 0x40 + i, c.out[i]));
            watch.ExpectChanges(changes); // the source too stays as it was
        }
    }
}

// The codec's layout, field by field: (offset, bits); offset ~0 for the
// three zero bits, ~1 and ~2 for the sender pair's halfwords, ~3 for the name.
struct Field {
    u32 offset, bits;
};
constexpr u32 kZero = ~0u, kPair0 = ~1u, kPair1 = ~2u, kName = ~3u;
std::vector<Field> Layout() {
    std::vector<Field> l = {{0, 4},   {4, 7},   {5, 8},     {6, 8},       {8, 11},     {10, 7}, {11, 7},
                            {12, 10}, {14, 10}, {16, 8},    {17, 8},      {18, 8},     {19, 8}, {20, 24},
                            {24, 69}, {36, 4},  {kZero, 3}, {kPair0, 10}, {kPair1, 10}};
    for (u32 e = 0; e < 4; e++) {
        l.push_back({42 + 6 * e, 4});
        l.push_back({44 + 6 * e, 10});
        l.push_back({46 + 6 * e, 7});
    }
    l.push_back({kName, 160});
    return l;
}

class Ov1MemberCodecTest : public Ov1ByteOrderTest {
protected:
    static constexpr u32 kRecord = 0x02367000, kRecordB = 0x02367100, kStream = 0x02367200, kStreamBuf = 0x02367300,
                         kPair = 0x02367280, kGlyphs = 0x02368000, kTextRecord = 0x02367290;
    static constexpr u32 kLocalCode = 1, kKind = 610; // kind mod 600 = 10
    void SetUp() override {
        Ov1ByteOrderTest::SetUp();
        UseGameHeap();
        UseTextsById();
        Double(HookDivS32_routine.address, [] {
            fentest::SignedDivide(recomp.regs);
            fen::ReturnToLr();
        });
        ov29services::texts[0x221F + 10] = "Defaultname";
        // The character table: 220 sorted keys 0x20.., each paired with 0x3000 | key.
        for (u32 i = 0; i < 220; i++) {
            Put16(kGlyphs + 4 * i, 0x20 + i);
            Put16(kGlyphs + 4 * i + 2, 0x3000 | (0x20 + i));
        }
        Plant32(0x020254F0, kGlyphs);
        Plant32(0x020254F4, kGlyphs + 2);
        Plant32(0x02025548, kGlyphs);
        Plant32(0x020205AC, kTextRecord);
        Put8(kTextRecord + 1, kLocalCode);
        Plant32(0x02059AF4, BitStreamReadBits_routine.address);
        Plant32(0x02059B04, BitStreamWriteBits_routine.address);
        Plant32(0x0232E588, kPair);
        Put16(kPair, 0xFD55);
        // The name's conversions run for real, their arguments recorded.
        Through(TextCharsToWide_routine.address, &TextCharsToWide);
        Through(TextWideToCharsUnescaped_routine.address, &TextWideToCharsUnescaped);
        Through(TextCopyUnescapeBounded_routine.address, &TextCopyUnescapeBounded);
        // So is the name's 20-byte work block.
        Through(MemAlloc_routine.address, &MemAlloc);
        Through(MemFree_routine.address, &MemFree);
        Put16(kPair + 2, 0x02AA);
        for (u32 i = 0; i < 76; i++) Put8(kRecord + i, (i * 37 + 11) & 0xFF);
        Put16(kRecord + 8, kKind);
    }
    void Stream() {
        Plant32(kStream, kStreamBuf);
        Plant32(kStream + 4, kStreamBuf + 64);
        Plant32(kStream + 8, 0);
        Plant32(kStream + 12, 0);
        Fill(kStreamBuf, 64, 0);
    }
    // The services' own bytes a call changed (the heap's 20-byte work buffer
    // taken and given back, a default name loaded into the text ring): the
    // heap is checked with LiveBlocks, the watch sees everything else.
    static std::vector<fentest::ChangedBytes> ServiceBytes(fentest::MemoryWatch& watch) {
        using namespace ov29services;
        std::vector<fentest::ChangedBytes> out;
        for (const fentest::ChangedBytes& c : watch.AsLeftWithin({{kHeapRecord, kHeapEntries + 24 * kHeapCapacity},
                                                                  {kHeapRegion, kHeapRegion + kHeapBytes},
                                                                  {kTextRing, kTextRing + 8},
                                                                  {kTextScratch, kTextScratch + 8 * kTextSlotBytes}}))
            out.push_back(c);
        return out;
    }
    // The stream record after `bits` bits from its start.
    static std::vector<fentest::ChangedBytes> StreamAt(u32 bits) {
        return {fentest::At32(kStream, kStreamBuf + bits / 8), fentest::At32(kStream + 8, bits % 8),
                fentest::At32(kStream + 12, bits)};
    }
    void Name(const std::string& s) {
        Fill(kRecord + 66, 10, 0);
        for (size_t i = 0; i < s.size() && i < 10; i++) Put8(kRecord + 66 + static_cast<u32>(i), s[i]);
    }
    // The stream the model expects for the record and a name of `name`.
    std::vector<u8> Model(const std::string& name) {
        std::vector<u8> nameBytes(20, 0);
        for (size_t i = 0; i < name.size() && i < 10; i++) {
            nameBytes[2 * i] = 0x30;
            nameBytes[2 * i + 1] = static_cast<u8>(name[i]);
        }
        std::vector<bool> bits;
        for (const Field& fd : Layout()) {
            for (u32 i = 0; i < fd.bits; i++) {
                u32 byte = 0;
                if (fd.offset == kZero)
                    byte = 0;
                else if (fd.offset == kPair0)
                    byte = Peek8(kPair + i / 8);
                else if (fd.offset == kPair1)
                    byte = Peek8(kPair + 2 + i / 8);
                else if (fd.offset == kName)
                    byte = nameBytes[i / 8];
                else
                    byte = Peek8(kRecord + fd.offset + i / 8);
                bits.push_back((byte >> (i % 8)) & 1);
            }
        }
        std::vector<u8> out(64, 0);
        for (size_t i = 0; i < bits.size(); i++)
            if (bits[i]) out[i / 8] |= static_cast<u8>(1u << (i % 8));
        return out;
    }
};

TEST_F(Ov1MemberCodecTest, WriteFollowsTheLayoutWithTheOwnOrTheDefaultName) {
    struct Case {
        const char* name;
        u32 choice;
        std::string sent;
        u32 kind = kKind;
        u32 terminator = 10; // the code the closing zero is stored at, 10 for none
    } cases[] = {
        {"ABC", 1, "ABC", kKind, 4},     // the record's own name: its zero code copied, one more behind
        {"ABCDEFGHIJ", 1, "ABCDEFGHIJ"}, // ten characters: no zero code
        {"ABC", 0, "Defaultnam"},        // the kind's name, cut at ten codes
        {"ABC", 0, "Kin", 611, 3},       // a shorter kind's name ends in zero codes
        {"ABC", 0, "Minus", 0xFFF6, 5},  // the kind is signed: -10 names text 0x221F - 10
    };
    // The name is built in the frame below the five saved registers.
    constexpr u32 kFrameName = kStackTop - 20 - 36 + 12;
    ov29services::texts[0x221F + 11] = "Kin";
    ov29services::texts[0x221F - 10] = "Minus";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.choice << " kind " << c.kind);
        Stream();
        Name(c.name);
        Put16(kRecord + 8, c.kind);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1MemberWrite_routine, {kStream, kRecord, c.choice});
        std::vector<fentest::ChangedBytes> changes = StreamAt(468);
        changes.push_back({kStreamBuf, Model(c.sent)});
        for (const fentest::ChangedBytes& h : ServiceBytes(watch)) changes.push_back(h);
        watch.ExpectChanges(changes); // the record as it was
        // The frame is cleared first, so the closing zero shows by its width alone.
        if (c.terminator < 10) {
            fentest::BusStore last{};
            for (const fentest::BusStore& st : watch.StackStores())
                if (st.address == kFrameName + 2 * c.terminator) last = st;
            EXPECT_EQ(last, (fentest::BusStore{kFrameName + 2 * c.terminator, 2, 0}));
        }
        // The own name: its ten characters widened into the 20-byte block (the block the heap gave).
        const std::vector<fentest::Call> widened = CallsTo(TextCharsToWide_routine.address);
        using Rows = std::vector<fentest::ArgList>;
        if (c.choice == 0) {
            EXPECT_TRUE(widened.empty());
            ExpectCallsTo(MemAlloc_routine, Rows{});
            ExpectCallsTo(MemFree_routine, Rows{});
        } else {
            ASSERT_EQ(widened.size(), 1u);
            EXPECT_GE(widened[0].r0, ov29services::kHeapRegion);
            ExpectCallsTo(TextCharsToWide_routine, {{widened[0].r0, kRecord + 66, 10}});
            ExpectCallsTo(MemAlloc_routine, {{20, 0}}); // (size, heap kind)
            ExpectCallsTo(MemFree_routine, {{widened[0].r0}});
        }
    }
    EXPECT_TRUE(LiveBlocks().empty()) << "the 20-byte buffer is given back";
}

TEST_F(Ov1MemberCodecTest, ReadKeepsTheFieldsClearsTheSenderPairAndTakesTheNameByTextCode) {
    for (u32 code : {kLocalCode, kLocalCode + 1}) {
        SCOPED_TRACE(code);
        Stream();
        Name("ABC");
        Call(Ov1MemberWrite_routine, {kStream, kRecord, 1});
        Fill(kRecordB, 80, 0xCC);
        Plant32(kStream, kStreamBuf);
        Plant32(kStream + 8, 0);
        Plant32(kStream + 12, 0);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1MemberRead_routine, {kStream, kRecordB, code});
        // Ten codes at most into the record's name: from the 20-byte block under the local text code,
        // else the kind's default name.
        using Rows = std::vector<fentest::ArgList>;
        const std::vector<fentest::Call> narrowed = CallsTo(TextWideToCharsUnescaped_routine.address),
                                         copied = CallsTo(TextCopyUnescapeBounded_routine.address);
        if (code == kLocalCode) {
            // (The conversion unescapes through the bounded copy itself.)
            ASSERT_EQ(narrowed.size(), 1u);
            EXPECT_GE(narrowed[0].r1, ov29services::kHeapRegion);
            ExpectCallsTo(TextWideToCharsUnescaped_routine, {{kRecordB + 66, narrowed[0].r1, 10}});
            ExpectCallsTo(MemAlloc_routine, {{20, 0}}); // (size, heap kind)
            ExpectCallsTo(MemFree_routine, {{narrowed[0].r1}});
            // Into the block the three codes and the zero that ends them, swapped back, and nothing behind.
            const u32 block = narrowed[0].r1;
            std::vector<fentest::BusStore> inBlock;
            for (const fentest::BusStore& st : watch.Stores())
                if (st.address >= block && st.address < block + 20) inBlock.push_back(st);
            EXPECT_EQ(inBlock,
                      (std::vector<fentest::BusStore>{
                          {block, 2, 0x3041}, {block + 2, 2, 0x3042}, {block + 4, 2, 0x3043}, {block + 6, 2, 0}}));
        } else {
            ASSERT_EQ(copied.size(), 1u);
            EXPECT_EQ(String(copied[0].r1), "Defaultname");
            ExpectCallsTo(TextCopyUnescapeBounded_routine, {{kRecordB + 66, copied[0].r1, 10}});
            ExpectCallsTo(TextWideToCharsUnescaped_routine, Rows{});
            ExpectCallsTo(MemAlloc_routine, Rows{});
            ExpectCallsTo(MemFree_routine, Rows{});
        }
        // Each field's bytes as sent, masked to its width; the bytes between
        // the fields keep the 0xCC they had.
        std::vector<fentest::ChangedBytes> changes = StreamAt(468);
        auto field = [&](u32 off, u32 bits) {
            for (u32 i = 0; 8 * i < bits; i++) {
                const u32 left = bits - 8 * i;
                changes.push_back(fentest::At8(kRecordB + off + i,
                                               Peek8(kRecord + off + i) & (left >= 8 ? 0xFF : (1u << left) - 1)));
            }
        };
        changes.push_back(fentest::At16(kRecordB, Peek8(kRecord) & 1u)); // only bit 0 of the flags
        const Field kept[] = {{4, 7},   {5, 8},   {6, 8},   {8, 11},  {10, 7},  {11, 7},
                              {12, 10}, {14, 10}, {16, 32}, {20, 24}, {24, 69}, {36, 4}};
        for (const Field& fd : kept) field(fd.offset, fd.bits);
        changes.push_back(fentest::ZerosAt(kRecordB + 37, 5)); // the zero bits, then the cleared pair
        for (u32 e = 0; e < 4; e++) {
            field(42 + 6 * e, 4);
            field(44 + 6 * e, 10);
            field(46 + 6 * e, 7);
        }
        // Three characters and their terminator, or the default cut at ten.
        const std::string name = code == kLocalCode ? std::string("ABC", 4) : "Defaultnam";
        for (u32 i = 0; i < name.size(); i++) changes.push_back(fentest::At8(kRecordB + 66 + i, name[i]));
        for (const fentest::ChangedBytes& h : ServiceBytes(watch)) changes.push_back(h);
        watch.ExpectChanges(changes);
        EXPECT_TRUE(LiveBlocks().empty());
    }
}

} // namespace
} // namespace byte_order_test
