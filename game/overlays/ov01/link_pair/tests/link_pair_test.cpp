// The pair answer sent through the real exchange message entry on a running
// exchange record and overlay 0's real copying send, read back from the
// block-transfer module's queue (what goes out, when the pair is adopted,
// when a refusal is noted), the block release on the real heap, and the
// larger pair value.
#include "game/overlays/ov00/wireless/peer_transfer/iso.h"
#include "game/overlays/ov01/tests/front_fixture.h"

namespace link_pair_test {
namespace {
using namespace ov01fronttest;

constexpr u32 kReceived = 0x02212000;
// The exchange's holder and its running work record; the send's completion routine.
constexpr u32 kHolder = 0x02362000, kWork = 0x02362100, kTargetMask = 0x0006;
// The block-transfer module (its state at +332) behind the copying send's
// literal words; a request already at the head of its queue, so that new
// ones wait behind it; four free requests.
constexpr u32 kIsoModule = 0x02215000, kIsoState = kIsoModule + ov00::iso::kMbState, kHead = 0x02216000,
              kFree = 0x02216100, kFreeCount = 4, kRequestStride = 0x100;

class Ov1LinkPairTest : public FrontLayerTest {
protected:
    void SetUp() override {
        FrontLayerTest::SetUp();
        UseGameHeap();
        Fill(kHolder, 8, 0);
        Fill(kWork, kXwBytes, 0);
        Plant32(kCreateHolderPool, kHolder);
        Plant32(kHolder + kHolderWork, kWork);
        Put8(kWork + kXwRunning, 1);
        Put16(kWork + kXwTargetMask, kTargetMask);
        Plant32(kMessageIsoPool, Ov1ExchangeOnIsoResult_routine.address);
        PlantOverlaySignature(0);
        Plant32(0x022C3244, kIsoModule);
        Plant32(0x022C3248, kIsoState);
        ResetQueue();
        RecompForgetLoadedOverlays();
    }
    // The head request alone in the queue; the free list full, or empty
    // when the module has no request to spare.
    void ResetQueue(bool spare = true) {
        using namespace ov00::iso;
        Fill(kIsoModule, 0x400, 0);
        Fill(kHead, 0x100 + kFreeCount * kRequestStride, 0);
        Plant32(kIsoState + kSQueue, kHead);
        for (u32 i = 0; i < kFreeCount; i++)
            Plant32(kFree + kRequestStride * i + kQLink, i + 1 < kFreeCount ? kFree + kRequestStride * (i + 1) : 0);
        Plant32(kIsoState + kSFree, spare ? kFree : 0);
    }
    // The messages queued behind the head: each a message request to the
    // exchange's peers with its completion routine, its payload the
    // message's kind byte (slot + 1), then the message.
    struct Queued {
        std::vector<u32> kinds;
        std::vector<std::vector<u8>> messages;
    };
    Queued Queue() {
        using namespace ov00::iso;
        Queued out;
        for (u32 q = Peek32(kHead + kQLink); q != 0 && out.kinds.size() < kFreeCount; q = Peek32(q + kQLink)) {
            EXPECT_EQ(Peek32(q + kQKind), kKindMessage);
            EXPECT_EQ(Peek16(q + kQMask), kTargetMask);
            EXPECT_EQ(Peek32(q + kQCallback), Ov1ExchangeOnIsoResult_routine.address);
            const u32 length = Peek8(q + kQPayloadLength);
            EXPECT_GE(length, 1u);
            EXPECT_LE(length, 9u);
            const std::vector<u8> bytes = Bytes(q + kQPayload, length >= 1 && length <= 9 ? length : 0);
            if (bytes.empty()) continue;
            out.kinds.push_back(bytes[0] - 1u);
            out.messages.push_back(std::vector<u8>(bytes.begin() + 1, bytes.end()));
        }
        return out;
    }
    std::vector<std::vector<u8>> Sent() { return Queue().messages; }
    // The pair's own bytes a call changed: `link` on the link record and the
    // handle, with the block-transfer module's queue and the heap as they
    // changed (Queue and LiveBlocks check them).
    void ExpectPairChanges(fentest::MemoryWatch& watch, std::vector<fentest::ChangedBytes> link) {
        using namespace ov29services;
        for (const fentest::ChangedBytes& c : watch.AsLeftWithin({{kIsoModule, kIsoModule + 0x400},
                                                                  {kHead, kFree + kFreeCount * kRequestStride},
                                                                  {kHeapRecord, kHeapEntries + 24 * kHeapCapacity}}))
            link.push_back(c);
        watch.ExpectChanges(link);
        // The blocks' addresses and sizes are words: a 0 over a small size shows its width only here.
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            for (u32 word : {kLwBlockA, kLwBlockASize, kLwBlockB, kLwBlockBSize})
                if (a == kLink + word) return 4;
            return 0;
        });
    }
    void Pair(u32 x, u32 y, u32 acknowledged) {
        Plant32(kLink + kLwPairX, x);
        Plant32(kLink + kLwPairY, y);
        Put8(kLink + kLwAcknowledged, acknowledged);
        Plant32(kLink + kLwRefusal, 0);
        Plant32(kLinkHandle + kHandleLinkWord8, 0x00AAAAAA); // past a halfword: cleared whole
    }
    // The answer to `record`, with its whole effect: `link` on the link
    // record and handle (and the queue's own bytes).
    void Answer(std::vector<u8> record, std::vector<fentest::ChangedBytes> link) {
        PlantBytes(kReceived, record);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1LinkPairSend_routine, {0xDEAD, kReceived});
        ExpectPairChanges(watch, link);
        // The record is built a byte at a time over r3's saved slot (its word the push's, first): a wider
        // store of the own value is written over by the next byte's and shows by its width only.
        const u32 frame = kStackTop - 16;
        std::vector<u32> widths;
        for (const fentest::BusStore& st : watch.StackStores())
            if (st.address >= frame && st.address < frame + 3) widths.push_back(st.width);
        ASSERT_GE(widths.size(), 4u);
        EXPECT_EQ(widths[0], 4u) << "the push";
        EXPECT_EQ(std::vector<u32>(widths.begin() + 1, widths.end()), std::vector<u32>(widths.size() - 1, 1u));
    }
};

TEST_F(Ov1LinkPairTest, AMirroredPairIsConfirmedOnce) {
    Pair(0x85, 0x99, 0); // values with the top bit set: the received bytes are unsigned
    // A confirmation keeps the pair and the handle word.
    Answer({0x99, 0x85, 0}, {fentest::At8(kLink + kLwAcknowledged, 1)});
    EXPECT_EQ(Sent(), (std::vector<std::vector<u8>>{{0x85, 0x99, 1}}));
    EXPECT_EQ(Queue().kinds, (std::vector<u32>{0}));
    Answer({0x99, 0x85, 0}, {});
    Answer({0x99, 0x85, 1}, {});
    EXPECT_EQ(Sent().size(), 1u) << "the confirmation goes out once";
}

TEST_F(Ov1LinkPairTest, AnotherPairIsAdoptedAndTheOldPairProposed) {
    struct Case {
        const char* name;
        u32 x, y;
        std::vector<u8> received;
        u32 newY;
        std::vector<u8> message;
    } cases[] = {
        {"other value", 5, 9, {7, 5, 0}, 7, {5, 9, 0}},
        {"own value differs", 5, 9, {9, 6, 1}, 9, {5, 9, 0}},
        {"a word above a byte never mirrors", 0x105, 9, {9, 5, 0}, 9, {5, 9, 0}},
        {"the other value's word", 5, 0x1FF, {0xFF, 5, 0}, 0xFF, {5, 0xFF, 0}},
        // Whole words: one past a halfword neither mirrors nor keeps its upper half.
        {"a word above a halfword never mirrors", 5, 0x10009, {9, 5, 0}, 9, {5, 9, 0}},
        {"an own word above a halfword never mirrors", 0x10005, 9, {9, 5, 0}, 9, {5, 9, 0}},
        {"the other value's word past a halfword", 5, 0x101FF, {0xFF, 5, 0}, 0xFF, {5, 0xFF, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetQueue();
        Pair(c.x, c.y, 0);
        // The other value is stored only when it is not the one held already.
        std::vector<fentest::ChangedBytes> link = {fentest::At32(kLinkHandle + kHandleLinkWord8, 0)};
        if (c.newY != c.y) link.push_back(fentest::At32(kLink + kLwPairY, c.newY));
        Answer(c.received, link);
        EXPECT_EQ(Sent(), (std::vector<std::vector<u8>>{c.message}));
    }
}

TEST_F(Ov1LinkPairTest, ARefusedMessageIsNotedExceptAfterAConfirmationOfAConfirmation) {
    struct Case {
        const char* name;
        u32 acknowledged;
        std::vector<u8> received;
        std::vector<fentest::ChangedBytes> link;
    } cases[] = {
        {"proposal",
         0,
         {7, 5, 0},
         {fentest::At32(kLinkHandle + kHandleLinkWord8, 0), fentest::At32(kLink + kLwPairY, 7),
          fentest::At32(kLink + kLwRefusal, 10)}},
        {"confirmation of a proposal",
         0,
         {9, 5, 0},
         {fentest::At8(kLink + kLwAcknowledged, 1), fentest::At32(kLink + kLwRefusal, 10)}},
        {"confirmation of a confirmation", 0, {9, 5, 1}, {fentest::At8(kLink + kLwAcknowledged, 1)}},
        {"already confirmed: nothing sent", 1, {9, 5, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetQueue(false); // no request to spare: the send is refused
        Pair(5, 9, c.acknowledged);
        Plant32(kLink + kLwRefusal, 0x5A5A5A5A);
        Answer(c.received, c.link);
        EXPECT_TRUE(Sent().empty());
    }
}

TEST_F(Ov1LinkPairTest, AnExchangeThatIsNotRunningRefusesTheProposal) {
    Put8(kWork + kXwRunning, 0);
    Pair(5, 9, 0);
    // The other pair is adopted all the same.
    Answer({7, 5, 0}, {fentest::At32(kLinkHandle + kHandleLinkWord8, 0), fentest::At32(kLink + kLwPairY, 7),
                       fentest::At32(kLink + kLwRefusal, 10)});
    EXPECT_TRUE(Sent().empty());
}

TEST_F(Ov1LinkPairTest, BlocksAreFreedOnceAndForgotten) {
    const u32 a = Call(MemAlloc_routine, {0x40, 8}).r0, b = Call(MemAlloc_routine, {0x80, 8}).r0;
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    Plant32(kLink + kLwBlockA, a);
    Plant32(kLink + kLwBlockASize, 0x40);
    Plant32(kLink + kLwBlockB, b);
    Plant32(kLink + kLwBlockBSize, 0x80);
    fentest::MemoryWatch freeA = WatchMemory();
    Call(Ov1LinkBufferAFree_routine, {});
    // Block B is left alone.
    ExpectPairChanges(freeA, {fentest::At32(kLink + kLwBlockA, 0), fentest::At32(kLink + kLwBlockASize, 0)});
    ASSERT_EQ(LiveBlocks().size(), 1u);
    EXPECT_EQ(LiveBlocks()[0].address, b);
    fentest::MemoryWatch freeB = WatchMemory();
    Call(Ov1LinkBufferBFree_routine, {});
    ExpectPairChanges(freeB, {fentest::At32(kLink + kLwBlockB, 0), fentest::At32(kLink + kLwBlockBSize, 0)});
    EXPECT_TRUE(LiveBlocks().empty());

    // Without a block nothing is freed and the size stays.
    Plant32(kLink + kLwBlockASize, 123);
    Plant32(kLink + kLwBlockBSize, 456);
    fentest::MemoryWatch none = WatchMemory();
    Call(Ov1LinkBufferAFree_routine, {});
    Call(Ov1LinkBufferBFree_routine, {});
    none.ExpectUnchanged();
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

TEST_F(Ov1LinkPairTest, PairMaxIsTheSignedLarger) {
    const struct {
        u32 x, y, max;
    } cases[] = {
        {static_cast<u32>(-1), 2, 2}, {3, 3, 3}, {5, static_cast<u32>(-7), 5}, {0x80000000, 0x7FFFFFFF, 0x7FFFFFFF}};
    for (auto c : cases) {
        Plant32(kLink + kLwPairX, c.x);
        Plant32(kLink + kLwPairY, c.y);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1LinkPairMax_routine, {}).r0, c.max) << c.x << " " << c.y;
        watch.ExpectUnchanged();
    }
}

} // namespace
} // namespace link_pair_test
