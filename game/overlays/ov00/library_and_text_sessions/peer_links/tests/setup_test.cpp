// Making and finding links, opening one through the server, the extension
// block's connection events, and a link's wait list.
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/tests/ulink_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/ulink_layout.h"
#include "game/overlays/ov00/tests/last_stores.h"

namespace ulink_test {
namespace setup {

class DocLinkSetupTest : public ULinkTest {};

TEST_F(DocLinkSetupTest, CreateMakesANewLinkAtTheHeadOfTheList) {
    now = 0x81234309; // past a halfword: the deadline is stored whole
    const u32 first = NewLink(41, 1);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    constexpr u32 kPeer = 0x0001002A; // past a halfword: stored whole
    const u32 second = Call(DocLinkCreate_routine, {kHandle, kPeer, 0}).r0;
    ASSERT_NE(second, 0u);
    const u32 queue = Peek32(second + kDocLinkQueue);
    // The whole record: cleared, then state, side, peer, deadline, queue,
    // the old head; the session's list starts at it. The queue's own bytes
    // are its creation's.
    std::vector<u8> record(kDocLinkBytes, 0);
    const auto word = [&](u32 at, u32 v) {
        for (u32 i = 0; i < 4; i++) record[at + i] = static_cast<u8>(v >> (8 * i));
    };
    word(kDocLinkState, kDocLinkNew), word(kDocLinkPeerId, kPeer), word(kDocLinkDeadline, now + kDocLinkLifetime);
    word(kDocLinkQueue, queue), word(kDocLinkNext, first);
    const u32 elements = Peek32(queue + kUlaData);
    watch.ExpectChanges(
        std::vector<fentest::ChangedBytes>{{second, record}, fentest::At32(kSession + kDocSessionLinks, second)} +
        watch.AsLeftWithin(
            {{queue, queue + kULibArrayBytes}, {elements, elements + kUlaDefaultCapacity * kDocLinkMessageBytes}}));
    // Over the clear, only the widths tell the state and the wait list's words stored as halfwords.
    ov00test::ExpectLastStoresFit(watch, {{second + kDocLinkState, 4},
                                          {second + kDocLinkWaitWalk, 4},
                                          {second + kDocLinkWaitLast, 4},
                                          {second + kDocLinkWaitFirst, 4}});
    ExpectCallsTo(ULibClockRead_routine, {{0}});
    EXPECT_EQ(Links(), (std::vector<u32>{second, first}));
    EXPECT_EQ(Size(first), kDocLinkBytes);
    EXPECT_EQ(Peek32(first + kDocLinkOpenedByUs), 1u);
    // The queue holds 24-byte messages and frees their data when one goes.
    EXPECT_EQ(Peek32(queue + kUlaElementSize), kDocLinkMessageBytes);
    EXPECT_EQ(Peek32(queue + kUlaCapacity), kUlaDefaultCapacity);
    EXPECT_EQ(Peek32(queue + kUlaRelease), DocLinkMessageRelease_routine.address);
    const u32 element = kData, body = Heap("framed");
    Fill(element, kDocLinkMessageBytes, 0);
    Plant32(element + kDocTextData, body);
    Call(ULibArrayAppend_routine, {queue, element});
    Call(ULibArrayDeleteAt_routine, {queue, 0});
    EXPECT_EQ(live.count(body), 0u);
}

TEST_F(DocLinkSetupTest, CreateOutOfMemoryMakesNothing) {
    failAt = allocations + 1;
    fentest::callLog.calls.clear();
    EXPECT_EQ(CallChanging(DocLinkCreate_routine, {kHandle, 5, 1}, {}), 0u);
    EXPECT_TRUE(CallsTo(ULibClockRead_routine.address).empty());
}

TEST_F(DocLinkSetupTest, FindByIdAndByConnectionGiveTheFirstMatch) {
    const u32 a = NewLink(5, 1, 0x0100007F, 80);
    const u32 b = NewLink(0x80000006, 1, 0x0100007F, 0x8150); // id and port need every byte, unsigned
    const u32 c = NewLink(5, 0, 0, 0);
    const u32 d = NewLink(7, 1, 0x0100007F, 80);
    EXPECT_EQ(CallChanging(DocLinkFind_routine, {kHandle, 5}, {}), c) << "newest first";
    EXPECT_EQ(Call(DocLinkFind_routine, {kHandle, 0x80000006}).r0, b);
    EXPECT_EQ(Call(DocLinkFind_routine, {kHandle, 6}).r0, 0u);
    EXPECT_EQ(Call(DocLinkFind_routine, {kHandle, 8}).r0, 0u);
    EXPECT_EQ(CallChanging(DocLinkFindByAddress_routine, {kHandle, 0x0100007F, 80}, {}), d);
    EXPECT_EQ(Call(DocLinkFindByAddress_routine, {kHandle, 0x0100007F, 0x8150}).r0, b);
    EXPECT_EQ(Call(DocLinkFindByAddress_routine, {kHandle, 0x0200007F, 80}).r0, 0u);
    EXPECT_EQ(Call(DocLinkFindByAddress_routine, {kHandle, 0, 0}).r0, 0u) << "even with such a link";
    EXPECT_EQ(Links().back(), a);
}

TEST_F(DocLinkSetupTest, OpenViaServerAsksForTheLinkWithTheRequestsId) {
    // The peer's and the request's ids past a halfword: handed on whole.
    const u32 link = NewLink(0x00014711, 1);
    const u32 request = kData + 0x200;
    Plant32(request + kDocRequestId, 0x0002005D);
    // DocRequestCreate (handle, type, data, &request; blocking, callback, data).
    Fake(DocRequestCreate_routine.address, [&](u32* r) {
        Plant32(r[3], request);
        r[0] = 0;
    });
    Returns(DocComposeLinkRequest_routine.address, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocLinkOpenViaServer_routine, {kHandle, link}).r0, 0u);
        watch.ExpectChanges({fentest::At32(link + kDocLinkState, kDocLinkViaServer)});
        ov00test::ExpectLastStoresFit(watch, {{link + kDocLinkState, 4}});
    }
    // The request word is the caller's own slot above the three stack words.
    const auto create = CallsTo(DocRequestCreate_routine.address);
    ASSERT_EQ(create.size(), 1u);
    const u32 slot = create[0].sp + 12;
    ExpectCallsTo(DocRequestCreate_routine.address, {{kHandle, 2, 0, slot, 0, 0, 0}});
    ExpectCallsTo(DocComposeLinkRequest_routine.address, {{kHandle, 0x00014711, 0x0002005D}});
    EXPECT_EQ(Peek32(link + kDocLinkState), kDocLinkViaServer);
}

TEST_F(DocLinkSetupTest, OpenViaServerOutOfMemoryKeepsTheNewState) {
    const u32 link = NewLink(4711, 1);
    Returns(DocRequestCreate_routine.address, 1);
    Returns(DocComposeLinkRequest_routine.address, 0);
    EXPECT_EQ(CallChanging(DocLinkOpenViaServer_routine, {kHandle, link}, {}), 1u);
    const auto create = CallsTo(DocRequestCreate_routine.address);
    ASSERT_EQ(create.size(), 1u);
    ExpectCallsTo(DocRequestCreate_routine.address, {{kHandle, 2, 0, create[0].sp + 12, 0, 0, 0}});
    ExpectCallsTo(DocComposeLinkRequest_routine.address, {});
    EXPECT_EQ(Peek32(link + kDocLinkState), kDocLinkNew);
}

TEST_F(DocLinkSetupTest, ConnectionEventsFinishOnlyTheirOwnLink) {
    const u32 mine = NewLink(5, 1, 0x0100007F, 80);
    const u32 other = NewLink(6, 1, 0x0100007F, 90);
    auto changing = [this](const fen::Routine& routine, std::initializer_list<u32> args,
                           std::initializer_list<u32> stack, const std::vector<fentest::ChangedBytes>& rows) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(routine, args, stack);
        watch.ExpectChanges(rows);
        for (const fentest::ChangedBytes& row : rows) ov00test::ExpectLastStoresFit(watch, {{row.address, 4}});
    };
    changing(DocLinkOnResult_routine, {0x0100007F, 80, 0, 0}, {kHandle}, {}); // not refused
    changing(DocLinkOnRoundTrip_routine, {0x0100007F, 80, 12, kHandle}, {}, {});
    changing(DocLinkOnResult_routine, {0x0100007F, 80, 6, 1}, {kHandle},
             {fentest::At32(mine + kDocLinkState, kDocLinkFinished)});
    changing(DocLinkOnClosed_routine, {0x0100007F, 90, 2, kHandle}, {},
             {fentest::At32(other + kDocLinkState, kDocLinkFinished)});
    // Events of unknown connections change nothing.
    changing(DocLinkOnClosed_routine, {0x0200007F, 90, 2, kHandle}, {}, {});
    changing(DocLinkOnResult_routine, {0x0200007F, 80, 6, 1}, {kHandle}, {});
    EXPECT_EQ(Links().size(), 2u);
}

class DocLinkWaitTest : public ULinkTest {
protected:
    u32 link = 0;
    void SetUp() override {
        ULinkTest::SetUp();
        link = NewLink(3, 1);
    }
    // Each record in a 64 KiB page of its own: its links differ from the
    // old ones in their upper halves, so a link stored as a halfword shows.
    u32 Wait(u32 tag) {
        const u32 w = Allocate(24);
        Allocate(0x10000 - 32);
        Fill(w, 24, 0);
        Plant32(w + kDocWaitData, tag);
        return w;
    }
    std::vector<u32> Walk() {
        std::vector<u32> out;
        for (u32 w = Peek32(link + kDocLinkWaitWalk); w != 0 && out.size() < 16; w = Peek32(w + kDocWaitNext))
            out.push_back(w);
        return out;
    }
    void Append(u32 w) { Call(DocLinkWaitAppend_routine, {link, w}); }
    void Remove(u32 w) { Call(DocLinkWaitRemove_routine, {link, w}); }
    // The link's three list words as `first`, `walk`, `last`.
    std::vector<fentest::ChangedBytes> Words(u32 first, u32 walk, u32 last) const {
        return {fentest::At32(link + kDocLinkWaitFirst, first), fentest::At32(link + kDocLinkWaitWalk, walk),
                fentest::At32(link + kDocLinkWaitLast, last)};
    }
    void ExpectList(const std::vector<u32>& walk, u32 last) {
        EXPECT_EQ(Walk(), walk);
        EXPECT_EQ(Peek32(link + kDocLinkWaitFirst), walk.empty() ? 0 : walk.front());
        EXPECT_EQ(Peek32(link + kDocLinkWaitLast), last);
    }
};

TEST_F(DocLinkWaitTest, AppendKeepsFirstAndLast) {
    const u32 a = Wait(1), b = Wait(2), c = Wait(3);
    CallChanging(DocLinkWaitAppend_routine, {link, 0}, {});
    CallChanging(DocLinkWaitAppend_routine, {0, a}, {});
    CallChanging(DocLinkWaitAppend_routine, {link, a}, Words(a, a, a));
    // Behind the last, which moves on; the first and the walk stay.
    CallChanging(DocLinkWaitAppend_routine, {link, b},
                 {fentest::At32(a + kDocWaitNext, b), fentest::At32(link + kDocLinkWaitLast, b)});
    CallChanging(DocLinkWaitAppend_routine, {link, c},
                 {fentest::At32(b + kDocWaitNext, c), fentest::At32(link + kDocLinkWaitLast, c)});
    ExpectList({a, b, c}, c);
}

TEST_F(DocLinkWaitTest, RemoveUnlinksAndFreesFromAnyPlace) {
    struct Case {
        const char* what;
        int remove; // index among the three
        std::vector<int> left;
        int last;
    };
    const Case cases[] = {
        {"first", 0, {1, 2}, 2},
        {"middle", 1, {0, 2}, 2},
        {"last", 2, {0, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(link + kDocLinkWaitFirst, 12, 0);
        const u32 w[3] = {Wait(1), Wait(2), Wait(3)};
        for (u32 x : w) Append(x);
        // The first goes with the walk moved on; another unlinks behind its
        // predecessor, the last moving back to that one.
        std::vector<fentest::ChangedBytes> rows;
        if (c.remove == 0) {
            rows = {fentest::At32(link + kDocLinkWaitFirst, w[1]), fentest::At32(link + kDocLinkWaitWalk, w[1])};
        } else {
            rows = {fentest::At32(w[c.remove - 1] + kDocWaitNext, c.remove == 2 ? 0 : w[2])};
            if (c.remove == 2) rows.push_back(fentest::At32(link + kDocLinkWaitLast, w[1]));
        }
        CallChanging(DocLinkWaitRemove_routine, {link, w[c.remove]}, rows);
        EXPECT_EQ(live.count(w[c.remove]), 0u) << "freed";
        std::vector<u32> left;
        for (int i : c.left) left.push_back(w[i]);
        ExpectList(left, w[c.last]);
    }
}

TEST_F(DocLinkWaitTest, RemovingTheLastThenAppendingFollowsTheNewLast) {
    const u32 a = Wait(1), b = Wait(2), c = Wait(3), d = Wait(4);
    for (u32 x : {a, b, c}) Append(x);
    Remove(c);
    Append(d);
    ExpectList({a, b, d}, d);
}

TEST_F(DocLinkWaitTest, RemovingTheOnlyRecordEmptiesTheList) {
    const u32 a = Wait(1);
    Append(a);
    CallChanging(DocLinkWaitRemove_routine, {link, a}, Words(0, 0, 0));
    EXPECT_EQ(live.count(a), 0u);
}

TEST_F(DocLinkWaitTest, RecordsOutsideTheListAreNeitherUnlinkedNorFreed) {
    const u32 a = Wait(1), b = Wait(2), stranger = Wait(9);
    CallChanging(DocLinkWaitRemove_routine, {link, a}, {}); // empty list
    EXPECT_EQ(live.count(a), 1u);
    Append(a);
    Append(b);
    CallChanging(DocLinkWaitRemove_routine, {link, stranger}, {});
    CallChanging(DocLinkWaitRemove_routine, {0, a}, {});
    CallChanging(DocLinkWaitRemove_routine, {link, 0}, {});
    ExpectList({a, b}, b);
    EXPECT_EQ(live.count(stranger), 1u);
    EXPECT_EQ(live.count(a), 1u);
}

} // namespace setup
} // namespace ulink_test
