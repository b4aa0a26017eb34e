// The HTTP client's session record: coded texts set, swept and freed, text
// copies, the shut-down's last step; the session hooks are recording doubles.
#include <gtest/gtest.h>

#include <string>

#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"
#include "game/overlays/ov00/session_layer_r/http_client/tests/httpc_fixture.h"

namespace ov0_httpc_state_test {
namespace {
using namespace ov0_httpc_fixture;
using fentest::At32;
using fentest::ZerosAt;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kText = 0x02108000, kOldText = 0x02109000;

class HttpStateTest : public HttpClientTest {};

TEST_F(HttpStateTest, CodedTextsByLength) {
    struct Case {
        std::string text;
        u32 result, error, blockSize; // blockSize 0: nothing allocated
    } cases[] = {
        {"", 1, 0, 0},
        {"a", 1, 0, 5},
        {"abc", 1, 0, 5},
        {"0123456789", 1, 0, 17},
        {"0123456789A", 0, kHttpSessionTooLong, 0},
    };
    // The three words and the error word start distinct, so that a store to the wrong one shows.
    constexpr u32 kOld[3] = {0x02150000, 0x02150100, 0x02150200}, kOldError = 0x5A5A5A5A;
    for (u32 index = 0; index < 3; index++)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << index << " " << c.text);
            allocated.clear();
            for (u32 i = 0; i < 3; i++) Plant32(kGlobal + kHglobCodedTexts + 4 * i, kOld[i]);
            Plant32(kGlobal + kHglobSessionError, kOldError);
            PlantString(kText, c.text);
            const size_t from = fentest::callLog.calls.size();
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(HttpLibSetCodedText_routine, {index, kText}).r0, c.result);
            // An empty text is seen at its first byte; any other is measured.
            ExpectCallsTo(HttpStrLen_routine,
                          c.text.empty() ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{kText}},
                          from);
            const u32 word = kGlobal + kHglobCodedTexts + 4 * index;
            if (c.blockSize == 0) {
                EXPECT_TRUE(allocated.empty());
                // An empty text changes nothing; a long one only the error word.
                watch.ExpectChanges(c.error ? std::vector<ChangedBytes>{At32(kGlobal + kHglobSessionError, c.error)}
                                            : std::vector<ChangedBytes>{});
                continue;
            }
            ASSERT_EQ(allocated.size(), 1u);
            EXPECT_EQ(allocated[0].size, c.blockSize);
            EXPECT_EQ(allocated[0].alignment, 4u);
            const u32 block = allocated[0].address;
            // (destination, source, n): the text's own length, the encoder stopping at its zero either way.
            ExpectCallsTo(HttpBase64Encode_routine, {{block, kText, static_cast<u32>(c.text.size())}}, from);
            const std::string coded = HostEncode(c.text);
            std::vector<ChangedBytes> changes{At32(word, block)};
            for (u32 i = 0; i <= coded.size(); i++)
                changes.push_back(At8(block + i, i < coded.size() ? coded[i] : 0));
            watch.ExpectChanges(changes); // the other words and the error word as they were
        }
}

TEST_F(HttpStateTest, CodedTextWithoutMemoryStoresTheEmptyBlock) {
    Plant32(kGlobal + kHglobCodedTexts + 4, kOldText);
    allocFails = true;
    PlantString(kText, "abc");
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(HttpLibSetCodedText_routine, {1, kText}).r0, 0u);
    watch.ExpectChanges(
        {At32(kGlobal + kHglobSessionError, kHttpSessionNoMemory), At32(kGlobal + kHglobCodedTexts + 4, 0)});
    EXPECT_TRUE(freed.empty()) << "the old text is the sweep's to free";
}

TEST_F(HttpStateTest, SweepFreesTheTextsThatAreSet) {
    Plant32(kGlobal + kHglobCodedTexts, 0x02150000);
    Plant32(kGlobal + kHglobCodedTexts + 4, 0);
    Plant32(kGlobal + kHglobCodedTexts + 8, 0x02150100); // the last word is swept too
    MemoryWatch watch = WatchMemory();
    Call(HttpHandleTableSweep_routine, {});
    EXPECT_EQ(freed, (std::vector<u32>{0x02150000, 0x02150100}));
    // every slot stored 0, the free one as well
    watch.ExpectChanges({ZerosAt(kGlobal + kHglobCodedTexts, 12)});
    freed.clear();
    MemoryWatch again = WatchMemory();
    Call(HttpHandleTableSweep_routine, {});
    EXPECT_TRUE(freed.empty());
    again.ExpectChanges({ZerosAt(kGlobal + kHglobCodedTexts, 12)});
}

TEST_F(HttpStateTest, TextCopies) {
    for (const std::string text : {"http://example.com/a", ""}) {
        allocated.clear();
        PlantString(kText, text);
        const size_t from = fentest::callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        const u32 copy = Call(HttpStrDup_routine, {kText}).r0;
        ASSERT_EQ(allocated.size(), 1u);
        // (destination, source, count): the characters; the terminator is stored apart.
        ExpectCallsTo(HttpMemCopy_routine, {{copy, kText, static_cast<u32>(text.size())}}, from);
        EXPECT_EQ(copy, allocated[0].address);
        EXPECT_EQ(allocated[0].size, text.size() + 1);
        EXPECT_EQ(allocated[0].alignment, 4u);
        // The characters and the terminator into the new block, nothing else.
        ChangedBytes row{copy, std::vector<u8>(text.begin(), text.end())};
        row.bytes.push_back(0);
        watch.ExpectChanges({row});
    }
    allocFails = true;
    const size_t copies = CallsTo(HttpMemCopy_routine.address).size();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(HttpStrDup_routine, {kText}).r0, 0u);
    watch.ExpectUnchanged();
    EXPECT_EQ(CallsTo(HttpMemCopy_routine.address).size(), copies) << "nothing copied without a block";
    EXPECT_EQ(Global(kHglobSessionError), 0u) << "a failed copy sets no error";
}

TEST_F(HttpStateTest, FinishFreesEverythingThenCallsTheStopRoutine) {
    Plant32(kGlobal + kHglobCodedTexts + 4, 0x02150000);
    Plant32(kGlobal + kHglobValueText, 0x02150200);
    Plant32(kGlobal + kHglobServerUrl, 0x02150300);
    Plant32(kGlobal + kHglobStopRoutine, kStopRoutine);
    std::vector<u32> freedAtStop;
    Fake(kStopRoutine, [&](u32*) { freedAtStop = freed; });
    MemoryWatch watch = WatchMemory();
    Call(HttpLibFinish_routine, {});
    watch.ExpectChanges({ZerosAt(kGlobal + kHglobCodedTexts, 12)}); // the sweep's; the texts' words stay
    EXPECT_EQ(freed, (std::vector<u32>{0x02150000, 0x02150200, 0x02150300}));
    EXPECT_EQ(freedAtStop.size(), 3u) << "the stop routine runs last";
    EXPECT_EQ(Global(kHglobCodedTexts + 4), 0u);
}

TEST_F(HttpStateTest, EmptyRoutinesReturn) {
    MemoryWatch watch = WatchMemory();
    for (const fen::Routine* routine : {&HttpLibNop_routine, &HttpNoOp_routine}) {
        const auto out = Call(*routine, {0x1234});
        EXPECT_EQ(out.r0, 0x1234u);
    }
    watch.ExpectUnchanged();
}

} // namespace
} // namespace ov0_httpc_state_test
