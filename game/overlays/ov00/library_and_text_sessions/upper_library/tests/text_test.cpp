// The range draw, the base64 pieces (RFC 4648's vectors, decoded by the
// decoder and encoded by the overlay's encoder over the group splitter) and
// the MD5 hex text.
#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace ulib_text_test {
namespace {
using namespace ulib_test;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

// `bytes` at `at`, as rows of a watch.
std::vector<ChangedBytes> BytesAt(u32 at, const std::vector<u8>& bytes) {
    std::vector<ChangedBytes> out;
    for (u32 i = 0; i < bytes.size(); i++) out.push_back(At8(at + i, bytes[i]));
    return out;
}

class ULibTextTest : public ULibTest {
protected:
    static constexpr u32 kTables = 0x02150000, kText = 0x02150100, kOut = 0x02150400, kLength = 0x02150800;
    void SetUp() override {
        ULibTest::SetUp();
        // variant 1: URL-safe with '*' padding; variant 2: '.', '_', '-'; others: standard
        PlantBytes(kTables, {'-', '_', '*', 0, '.', '_', '-', 0, '+', '/', '='});
        Plant32(kB64VariantChars1Pool, kTables);
        Plant32(kB64VariantChars2Pool, kTables + 4);
        Plant32(kB64VariantCharsOtherPool, kTables + 8);
    }
    // Decodes `text` given `length`; returns the bytes the length word counts.
    // Under a watch: only those bytes and the length word change, and a
    // failure's 0 at the output (`written`: the output as a failure leaves it).
    std::vector<u8> Decode(const std::string& text, u32 length, u32 variant = 0, bool fails = false,
                           std::vector<u8> written = {}) {
        PlantString(kText, text);
        Fill(kOut, 64, 0xAA);
        Plant32(kLength, 0x55555555);
        MemoryWatch watch = WatchMemory();
        Call(ULibBase64Decode_routine, {kText, kOut, length, kLength}, {variant});
        const u32 n = Peek32(kLength);
        const std::vector<u8> out = Bytes(kOut, n < 64 ? n : 0);
        if (fails && written.empty()) written = {0};
        std::vector<ChangedBytes> rows = {fentest::At32(kLength, fails ? 0 : n)};
        if (!out.empty()) rows.push_back({kOut, out});
        if (fails) rows.push_back({kOut, written});
        watch.ExpectChanges(rows);
        return out;
    }
    static std::vector<u8> B(const std::string& s) { return {s.begin(), s.end()}; }
};

TEST_F(ULibTextTest, DecodesTheRfc4648Vectors) {
    struct Case {
        std::string text, bytes;
    } cases[] = {{"Zg==", "f"},        {"Zm8=", "fo"},        {"Zm9v", "foo"},
                 {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.text, static_cast<u32>(c.text.size())), B(c.bytes)) << c.text;
        EXPECT_EQ(Bytes(kOut + c.bytes.size(), 1)[0], 0xAA) << "the output is not terminated";
    }
    // The alphabet's ranges at both ends; the characters just outside each are no value.
    EXPECT_EQ(Decode("AZaz", 4), (std::vector<u8>{0x01, 0x96, 0xB3}));
    EXPECT_EQ(Decode("09+/", 4), (std::vector<u8>{0xD3, 0xDF, 0xBF}));
    for (const char* text : {"@AAA", "[AAA", "`AAA", "{AAA", ":AAA",
                             "\xFF"
                             "AAA"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Decode(text, 4, 0, true).empty());
    }
    // Unpadded tails decode as padded ones.
    EXPECT_EQ(Decode("Zm9vYg", 6), B("foob"));
    EXPECT_EQ(Decode("Zm9vYmE", 7), B("fooba"));
}

TEST_F(ULibTextTest, DecoderEndsAndFails) {
    EXPECT_EQ(Decode("TWFu", 4), (std::vector<u8>{0x4D, 0x61, 0x6E}));
    EXPECT_EQ(Decode("TWE=", 4), (std::vector<u8>{0x4D, 0x61}));
    PlantBytes(kText, {'T', 'W', 'F', 'u', 0, 'Q', 'Q', 'Q', 'Q', 'Q'});
    Fill(kOut, 8, 0xAA);
    Plant32(kLength, 0);
    {
        // Stops at the 0 byte.
        MemoryWatch watch = WatchMemory();
        Call(ULibBase64Decode_routine, {kText, kOut, 10, kLength}, {0});
        watch.ExpectChanges({{kOut, {0x4D, 0x61, 0x6E}}, fentest::At32(kLength, 3)});
    }

    // Variants: the two characters of 62 and 63 and the padding differ.
    EXPECT_EQ(Decode("-_-_", 4, 1), (std::vector<u8>{0xFB, 0xFF, 0xBF}));
    EXPECT_EQ(Decode("._._", 4, 2), (std::vector<u8>{0xFB, 0xFF, 0xBF}));
    EXPECT_EQ(Decode("+/+/", 4, 7), (std::vector<u8>{0xFB, 0xFF, 0xBF}));
    EXPECT_EQ(Decode("Zg**", 4, 1), B("f"));
    EXPECT_EQ(Decode("Zm8-", 4, 2), B("fo")) << "variant 2 pads with '-'";
    {
        // Characters past a byte's sign match the table's as the same signed byte.
        PlantBytes(kTables + 12, {0xAB, 0xCD, 0xEF, 0});
        Plant32(kB64VariantChars1Pool, kTables + 12);
        EXPECT_EQ(Decode("\xAB\xCD\xAB\xCD", 4, 1), (std::vector<u8>{0xFB, 0xFF, 0xBF}));
        EXPECT_EQ(Decode("Zg\xEF\xEF", 4, 1), B("f"));
        EXPECT_EQ(Decode("Zm8\xEF", 4, 1), B("fo"));
        Plant32(kB64VariantChars1Pool, kTables);
    }

    // Failures: length 0 and a character of no alphabet; earlier groups stay.
    for (auto [text, length, variant] : std::vector<std::tuple<std::string, u32, u32>>{
             {"TW!u", 4, 0}, {"TWFu", 0, 0}, {"TWFu", 0xFFFFFFFF, 0}, {"-_-_", 4, 0}, {"+/+/", 4, 1}}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Decode(text, length, variant, true).empty());
    }
    // The first group's later bytes stay.
    Decode("TWFuTW!u", 8, 0, true, {0, 0x61, 0x6E});
    Plant32(kText, 0x21212121);
    Fill(kOut, 8, 0xAA);
    MemoryWatch watch = WatchMemory();
    Call(ULibBase64Decode_routine, {kText, kOut, 4, 0}, {0});
    watch.ExpectChanges({At8(kOut, 0)}); // no length word is needed
}

TEST_F(ULibTextTest, LoneTrailingValueCountsNoByte) {
    // Five values: one group and a single 6-bit value that makes no whole byte.
    EXPECT_EQ(Decode("TWFuT", 5), (std::vector<u8>{0x4D, 0x61, 0x6E}));
    EXPECT_EQ(Decode("T", 1), (std::vector<u8>{}));
    // A tail of n values is padded to a group in the frame: 4 - n padding
    // characters after the n values, before the join.
    MarkPassThrough(MemSet_routine.address);
    Spy(MemSet_routine.address, [](u32*) { MemSet(); });
    for (const auto& [text, bytes] :
         std::vector<std::pair<std::string, std::vector<u8>>>{{"TWFuT", {0x4D, 0x61, 0x6E}},
                                                              {"TWFuTW", {0x4D, 0x61, 0x6E, 0x4D}},
                                                              {"TWFuTWE", {0x4D, 0x61, 0x6E, 0x4D, 0x61}}}) {
        SCOPED_TRACE(text);
        const size_t from = fentest::callLog.calls.size();
        EXPECT_EQ(Decode(text, static_cast<u32>(text.size())), bytes);
        const std::vector<fentest::Call> sets = CallsTo(MemSet_routine.address, from);
        ASSERT_EQ(sets.size(), 1u);
        // (destination after the tail's values in the frame, the padding character, the rest of the group)
        const u32 n = static_cast<u32>(text.size()) - 4;
        ExpectCallsTo(MemSet_routine, {{sets[0].sp + n, '=', 4 - n}}, from);
    }
}

TEST_F(ULibTextTest, GroupPieces) {
    struct Split {
        std::vector<u8> in;
        u32 n;
        std::vector<u8> group;
    } splits[] = {{{0x4D, 0x61, 0x6E}, 3, {19, 22, 5, 46}},
                  {{0x4D, 0x61, 0x6E}, 1, {19, 16, 0, 0}},
                  {{0x4D, 0x61, 0x6E}, 2, {19, 22, 4, 0}},
                  {{0xFF, 0xFF, 0xFF}, 3, {63, 63, 63, 63}}};
    for (const Split& c : splits) {
        PlantBytes(kText, c.in);
        SCOPED_TRACE(c.n);
        Fill(kOut, 8, 0xAA);
        MemoryWatch watch = WatchMemory();
        Call(Base64SplitGroup_routine, {kText, kOut, c.n});
        watch.ExpectChanges(BytesAt(kOut, c.group)); // four values whatever n, the input as it was
    }
    struct Join {
        u32 n;
        std::vector<u8> out;
    } joins[] = {{4, {0x4D, 0x61, 0x6E, 0xAA}},
                 {3, {0x4D, 0x61, 0xAA, 0xAA}},
                 {2, {0x4D, 0xAA, 0xAA, 0xAA}},
                 {1, {0xAA, 0xAA, 0xAA, 0xAA}}};
    for (const Join& c : joins) {
        PlantBytes(kText, {19, 22, 5, 46});
        SCOPED_TRACE(c.n);
        Fill(kOut, 8, 0xAA);
        MemoryWatch watch = WatchMemory();
        Call(Base64JoinGroup_routine, {kText, kOut, c.n});
        watch.ExpectChanges(BytesAt(kOut, c.out)); // the bytes past n - 1 not written
    }
    {
        // Values past a byte's sign are signed and shift in ones: -58 >> 4 = -4, -59 >> 2 = -15.
        PlantBytes(kText, {19, 0xC6, 0xC5, 46});
        Fill(kOut, 8, 0xAA);
        MemoryWatch watch = WatchMemory();
        Call(Base64JoinGroup_routine, {kText, kOut, 4});
        watch.ExpectChanges(BytesAt(kOut, {0xFC, 0xF1, 0x6E, 0xAA}));
    }

    // The overlay's encoder over the splitter gives RFC 4648's texts.
    for (auto [bytes, text] : std::vector<std::pair<std::string, std::string>>{
             {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}}) {
        PlantString(kText, bytes);
        Call(Base64Encode_routine, {kText, kOut, static_cast<u32>(bytes.size()), 0});
        EXPECT_EQ(String(kOut), text);
    }
}

TEST_F(ULibTextTest, RangeDrawsOnceUnlessTheBoundsMeet) {
    std::deque<u32> draws{100, 7, 0xFFFFFFFF};
    Fake(ULibRandNext_routine.address, [&](u32*) { return fentest::PopFront(draws); });
    fentest::callLog.calls.clear();
    EXPECT_EQ(CallChanging(ULibRandRange_routine, {10, 10}, {}), 10u);
    EXPECT_TRUE(CallsTo(ULibRandNext_routine.address).empty()) << "no draw";
    EXPECT_EQ(CallChanging(ULibRandRange_routine, {0, 6}, {}), 4u);       // 100 mod 6
    EXPECT_EQ(CallChanging(ULibRandRange_routine, {250, 256}, {}), 251u); // 250 + 7 mod 6
    EXPECT_EQ(CallChanging(ULibRandRange_routine, {5, 2}, {}), 5u + 0xFFFFFFFFu % 0xFFFFFFFDu)
        << "high below low wraps";
    // Each draw divided by the span, unsigned.
    ExpectCallsTo(HookDivU32_routine, {{100, 6}, {7, 6}, {0xFFFFFFFF, 0xFFFFFFFD}});
}

TEST_F(ULibTextTest, Md5HexHashesIntoAStackContextAndWritesTheText) {
    constexpr u32 kInit = 0x02180200, kUpdate = 0x02180210, kFinal = 0x02180220, kData = 0x02150900;
    Plant32(kMd5InitForwardTarget, kInit);
    Plant32(kMd5UpdateForwardTarget, kUpdate);
    Plant32(kMd5FinalForwardTarget, kFinal);
    Spy(kInit);
    Spy(kUpdate);
    Fake(kFinal, [this](u32* r) {
        for (u32 i = 0; i < 16; i++) Put8(r[0] + i, 0x10 + i);
    });
    std::vector<u8> digest;
    Fake(ULibHexDigest16_routine.address, [&](u32* r) {
        digest = Bytes(r[0], 16);
        EXPECT_EQ(r[1], kOut);
    });
    fentest::callLog.calls.clear();
    // All of it on the stack: nothing else is stored (the text is the hex step's).
    CallChanging(ULibMd5Hex_routine, {kData, 57, kOut}, {});
    ASSERT_EQ(CallsTo(kInit).size(), 1u);
    ASSERT_EQ(CallsTo(kFinal).size(), 1u);
    const u32 context = CallsTo(kInit)[0].r0, out = CallsTo(kFinal)[0].r0;
    ExpectCallList({{kInit, {context}},
                    {kUpdate, {context, kData, 57}},
                    {kFinal, {out, context}},
                    {ULibHexDigest16_routine.address, {out, kOut}}});
    EXPECT_TRUE(out + 16 <= context || context + 88 <= out) << "the digest and the 88-byte context apart";
    EXPECT_LT(context, kStackTop);
    EXPECT_EQ(digest, (std::vector<u8>{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C,
                                       0x1D, 0x1E, 0x1F}))
        << "the digest the final step wrote";
}


TEST_F(ULibTextTest, EmptyRoutineReturnsAtOnce) {
    for (const fen::Routine* routine : {&ULibNop_routine})
        EXPECT_EQ(CallDoingNothing(*routine, {0x02345678, 0x5A5B5C5D, 3, 4}).r0, 0x02345678u) << "r0 as it came";
}

} // namespace
} // namespace ulib_text_test
