// The update messages after the list: the loop's length checks, and each
// type's handler on hand-made payloads, well-formed and cut short. The loop's
// echoes on a stream are in messages_ip_test.cpp.
#include <map>
#include <string>
#include <vector>

#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/tests/srvlist_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace srvlist_messages_test {
namespace {
using namespace srvlist_test;

class SrvListMessagesTest : public SrvListTest {
protected:
    static constexpr u32 kSocket = 21, kPayload = kData + 0x400;
    static constexpr u32 kInfo = 0x02180300, kPeer = 0x02180310;
    std::vector<u32> fresh; // records the creator hands out
    u32 buf = 0;

    void SetUp() override {
        SrvListTest::SetUp();
        Plant32(kConn + kUlcSocket, kSocket);
        Plant32(kConn + kUlcState, kUlcMessages);
        Put16(kConn + kUlcDefaultPort, 0x4E61);
        buf = Allocate(kUlcRecvBytes);
        Plant32(kConn + kUlcRecvBuffer, buf);
        Spy(UpLinkFail_routine.address);
        Fake(UpLinkDictPutNumber_routine.address, [](u32*) {});
        // A new record with its address and port, or 0 when none is left.
        Fake(UpLinkServerCreate_routine.address, [this](u32* r) {
            if (fresh.empty()) return 0u;
            const u32 rec = fresh.front();
            fresh.erase(fresh.begin());
            Plant32(rec + kUsrAddress, r[1]);
            Put16(rec + kUsrPort, r[2]);
            return rec;
        });
        Fake(UpLinkServerIsNone_routine.address, [](u32* r) { return r[0] == 0 ? 1u : 0u; });
    }
    void Buffered(const std::vector<u8>& bytes) {
        PlantBytes(buf, bytes);
        Plant32(kConn + kUlcRecvCount, static_cast<u32>(bytes.size()));
    }
    u32 Handle(const fen::Routine& routine, const std::vector<u8>& payload) {
        PlantBytes(kPayload, payload);
        return Call(routine, {kConn, kPayload, static_cast<u32>(payload.size())}).r0;
    }
    // The same, its whole effect `changes`.
    u32 HandleChanging(const fen::Routine& routine, const std::vector<u8>& payload,
                       const std::vector<fentest::ChangedBytes>& changes) {
        PlantBytes(kPayload, payload);
        return CallChanging(routine, {kConn, kPayload, static_cast<u32>(payload.size())}, changes);
    }
    u32 Listed(u32 address, u32 port) {
        const u32 rec = Record(address, port);
        Call(UpLinkServerAdd_routine, {kConn, rec});
        return rec;
    }
    std::vector<u32> Events() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(kEvent)) out.push_back(c.r1);
        return out;
    }
};

TEST_F(SrvListMessagesTest, LoopEndsTheConnectionOnBadLengthsAndHandlerErrors) {
    struct Case {
        const char* name;
        std::vector<u8> head; // the buffer's first bytes
        u32 count;            // bytes buffered
        u32 result, fails, left;
        bool handled; // a handler ran: its own bytes are its tests'
    };
    const Case cases[] = {
        {"4096 bytes", {0x10, 0x00, 9}, 4096, 0, 0, 0, false},
        {"4097 bytes", {0x10, 0x01, 9}, 4096, 4, 1, 4096, false},
        {"too short for its header", {0x00, 0x02, 9}, 8, 4, 1, 8, false},
        {"incomplete", {0x00, 0x09, 3}, 8, 0, 0, 8, false},
        {"a low length byte past a signed one", {0x00, 0x85, 9}, 0x85, 0, 0, 0, false},
        {"cut-short field list", {0x00, 0x05, 1, 2, 0}, 5, 4, 1, 0, true},
    };
    for (const Case& c : cases) {
        ClearCalls();
        Fill(buf, kUlcRecvBytes, 0);
        Buffered(c.head);
        Plant32(kConn + kUlcRecvCount, c.count);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpLinkMsgLoop_routine, {kConn}).r0, c.result) << c.name;
        // The count of what is left; a message taken leaves its bytes behind in the buffer.
        if (!c.handled)
            watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At32(kConn + kUlcRecvCount, c.left)} +
                                watch.AsLeftWithin({{buf, buf + kUlcRecvBytes}}));
        ExpectCallsTo(UpLinkFail_routine, std::vector<fentest::ArgList>(c.fails, {kConn})); // (connection)
        EXPECT_EQ(Peek32(kConn + kUlcRecvCount), c.left) << c.name;
    }
}

// Each type reaches its handler with the payload after the header and its
// length; the messages behind a handled one follow, and a handler's error
// ends the loop and the connection after its message is taken.
TEST_F(SrvListMessagesTest, LoopHandsEachTypeItsPayload) {
    const fen::Routine* handlers[] = {&UpLinkMsgFieldList_routine, &UpLinkMsgUpdate_routine, &UpLinkMsgRemove_routine,
                                      &UpLinkMsgInfo_routine, &UpLinkMsgPeers_routine};
    const u8 types[] = {1, 2, 4, 5, 6};
    for (size_t i = 0; i < std::size(types); i++) {
        SCOPED_TRACE(testing::Message() << "type " << int{types[i]});
        ClearCalls();
        for (const fen::Routine* h : handlers) Returns(h->address, 0);
        // Two messages of the type (the second's payload one byte longer), then one
        // of a type no handler takes.
        Buffered({0, 5, types[i], 'a', 'b', 0, 6, types[i], 'c', 'd', 'e', 0, 4, 7, 'f'});
        {
            // Of the connection, the count; the buffer is the loop's own.
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(UpLinkMsgLoop_routine, {kConn}).r0, 0u);
            watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At32(kConn + kUlcRecvCount, 0)} +
                                watch.AsLeftWithin({{buf, buf + kUlcRecvBytes}}));
        }
        std::vector<fentest::CallRow> calls;
        for (u32 at : {buf + 3, buf + 3}) calls.push_back({handlers[i]->address, {kConn, at, 0}});
        calls[0].args[2] = 2, calls[1].args[2] = 3;
        ExpectCallList(calls);
        EXPECT_EQ(Peek32(kConn + kUlcRecvCount), 0u);
        // A handler's 4: its message taken, the one behind it left, the connection ended.
        ClearCalls();
        Returns(handlers[i]->address, 4);
        Spy(UpLinkFail_routine.address);
        Buffered({0, 4, types[i], 'x', 0, 4, types[i], 'y'});
        EXPECT_EQ(Call(UpLinkMsgLoop_routine, {kConn}).r0, 4u);
        ExpectCallList({{handlers[i]->address, {kConn, buf + 3, 1}}, {UpLinkFail_routine.address, {kConn}}});
        EXPECT_EQ(Peek32(kConn + kUlcRecvCount), 4u);
        EXPECT_EQ(Peek8(buf + 3), 'y') << "the message behind moved to the start";
    }
}

class SrvListMessagesSendDoubledTest : public SrvListMessagesTest {
protected:
    void SetUp() override {
        SrvListMessagesTest::SetUp();
        DoubleSockets();
    }
};

// An echo the stream takes no byte of stays doubled: a live stream fails a
// send only once reset, and then with a negative result (link_ip_test.cpp).
TEST_F(SrvListMessagesSendDoubledTest, AnEchoSendOfNoByteStopsTheLoopWithTheMessageKept) {
    Buffered({0, 4, 3, 'z', 0, 4, 3, 'y'});
    sendResults.push_back(0);
    EXPECT_EQ(Call(UpLinkMsgLoop_routine, {kConn}).r0, 3u) << "a failed echo";
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].socket, kSocket);
    EXPECT_EQ(Peek32(kConn + kUlcRecvCount), 8u) << "the message stays";
    EXPECT_TRUE(CallsTo(UpLinkFail_routine.address).empty());
}

TEST_F(SrvListMessagesTest, FieldListReplacesTheOldOneAndItsNames) {
    // Names are interned on the connection the list is for.
    Fake(UpLinkInternText_routine.address, [this](u32* r) {
        EXPECT_EQ(r[0], kConn);
        return Intern(String(r[1]));
    });
    // Three names: an odd count, so each index is released once and no pair just trades places.
    Handle(UpLinkMsgFieldList_routine, {3, 0, 'h', 'o', 's', 't', 0, 1, 'n', 0, 0, 'm', 0});
    const u32 first = Peek32(kConn + kUlcFields);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(Count("host"), 1u);
    const std::pair<u32, u32> conn{kConn, kConn + kUlcContext + 4};
    u32 list = 0;
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(UpLinkMsgFieldList_routine, {3, 0x82, 'p', 'o', 'r', 't', 0, 0, 'h', 'o', 's', 't', 0}), 4u)
            << "the third descriptor is missing";
        list = Peek32(kConn + kUlcFields);
        // Of the connection, the new list and its two slots: the list, its count, each descriptor's
        // interned name and kind (the list's other header words are the array's own tests').
        const u32 slots = Peek32(list + kUlaData);
        watch.ExpectChangesWithin({conn, {list, list + kUlaData + 4}, {slots, slots + 2 * kUfdBytes}},
                                  watch.AsLeftWithin({{list + kUlaCapacity, list + kUlaData + 4}}) +
                                      std::vector<fentest::ChangedBytes>{
                                          fentest::At32(kConn + kUlcFields, list), fentest::At32(list + kUlaCount, 2),
                                          fentest::At32(slots + kUfdName, interned["port"].copy),
                                          fentest::At32(slots + kUfdKind, 0x82),
                                          fentest::At32(slots + kUfdBytes + kUfdName, interned["host"].copy),
                                          fentest::At32(slots + kUfdBytes + kUfdKind, 0)});
    }
    EXPECT_EQ(live.count(first), 0u);
    EXPECT_EQ(Count("n"), 0u);
    EXPECT_EQ(Count("m"), 0u);
    EXPECT_EQ(Count("host"), 1u) << "the old list's reference went, the new one's came";
    ASSERT_EQ(Peek32(list + kUlaCount), 2u) << "the descriptors read so far stay";
    const u32 data = Peek32(list + kUlaData);
    EXPECT_EQ(String(Peek32(data + kUfdName)), "port");
    EXPECT_EQ(Peek32(data + kUfdKind), 0x82u);
    EXPECT_EQ(Peek32(data + kUfdName), interned["port"].copy);
    EXPECT_EQ(String(Peek32(data + kUfdBytes + kUfdName)), "host");
    EXPECT_EQ(Handle(UpLinkMsgFieldList_routine, {1, 0, 'x', 'y'}), 4u) << "a name without its zero";
    // A message of its header alone: the count byte after it is read, but no name past the end.
    PlantBytes(kPayload, {1, 0, 'x', 0});
    Through(UpLinkTextSpan_routine.address, &UpLinkTextSpan);
    const size_t from = fentest::callLog.calls.size();
    EXPECT_EQ(Call(UpLinkMsgFieldList_routine, {kConn, kPayload, 0}).r0, 4u);
    EXPECT_EQ(Peek32(Peek32(kConn + kUlcFields) + kUlaCount), 0u);
    ExpectCallsTo(UpLinkTextSpan_routine, {}, from);
    // A count past a signed byte: the names there are read before the payload runs out.
    EXPECT_EQ(Handle(UpLinkMsgFieldList_routine, {0x81, 0, 'x', 0}), 4u) << "129 fields announced, one sent";
    EXPECT_EQ(Peek32(Peek32(kConn + kUlcFields) + kUlaCount), 1u);
    failAt = allocations + 1;
    fentest::MemoryWatch failed = WatchMemory();
    EXPECT_EQ(Handle(UpLinkMsgFieldList_routine, {0}), 5u);
    failed.ExpectChangesWithin({conn}, {fentest::ZerosAt(kConn + kUlcFields, 4)});
    // No fields, the array made: done, not the array's address.
    failAt = 0;
    EXPECT_EQ(Handle(UpLinkMsgFieldList_routine, {0}), 0u);
    const u32 empty = Peek32(kConn + kUlcFields);
    ASSERT_NE(empty, 0u);
    EXPECT_EQ(Peek32(empty + kUlaCount), 0u);
}

TEST_F(SrvListMessagesTest, UpdateChangesAListedServerOrAddsANewOne) {
    const u32 listed = Listed(0x04030201, 0x901F);
    ClearCalls();
    EXPECT_EQ(Handle(UpLinkMsgUpdate_routine, {0x90, 1, 2, 3, 4, 0x1F, 0x90, 'g', 't', 0, 'c', 't', 'f', 0, 0}), 0u);
    ExpectCallsTo(kEvent, {{kConn, kUlcEventUpdated, listed, kUser}}); // (connection, event, record, user word)
    EXPECT_EQ(Pairs(listed), (std::map<std::string, std::string>{{"gt", "ctf"}}));
    EXPECT_EQ(Peek8(listed + kUsrFlags), 0x90u);
    EXPECT_EQ(Records(), 1u);

    ClearCalls();
    fresh.push_back(Record(0, 0));
    EXPECT_EQ(Handle(UpLinkMsgUpdate_routine, {0x00, 5, 6, 7, 8}), 0u);
    EXPECT_EQ(Events(), (std::vector<u32>{kUlcEventAdded, kUlcEventUpdated}));
    ASSERT_EQ(Records(), 2u);
    EXPECT_EQ(Peek32(RecordAt(1) + kUsrAddress), 0x08070605u);
    EXPECT_EQ(Peek16(RecordAt(1) + kUsrPort), 0x4E61u) << "the default port";

    ClearCalls();
    // Refused before anything is stored.
    EXPECT_EQ(HandleChanging(UpLinkMsgUpdate_routine, {0x00, 9, 9, 9, 9}, {}), 5u) << "no record could be made";
    EXPECT_EQ(HandleChanging(UpLinkMsgUpdate_routine, {0x00, 9, 9, 9}, {}), 4u);
    EXPECT_EQ(HandleChanging(UpLinkMsgUpdate_routine, {0x10, 9, 9, 9, 9, 1}, {}), 4u) << "its port does not fit";
    EXPECT_EQ(HandleChanging(UpLinkMsgUpdate_routine, {0x02, 9, 9, 9, 9, 1, 2, 3}, {}), 4u)
        << "its private address does not fit";
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Records(), 2u);

    // Each optional address part at the length it needs is taken, a byte short refused.
    const std::vector<u8> listedAddress{1, 2, 3, 4, 0x1F, 0x90};
    for (const std::vector<u8>& parts : std::vector<std::vector<u8>>{
             {0x30, 0x81, 0x92}, {0x18, 0xA1, 0xB2, 0xC3, 0xD4}, {0x12, 0xA5, 0xB6, 0xC7, 0xD8}}) {
        std::vector<u8> payload{parts[0]};
        payload.insert(payload.end(), listedAddress.begin(), listedAddress.end());
        payload.insert(payload.end(), parts.begin() + 1, parts.end());
        SCOPED_TRACE(payload[0]);
        ClearCalls();
        EXPECT_EQ(HandleChanging(UpLinkMsgUpdate_routine, {payload.begin(), payload.end() - 1}, {}), 4u);
        EXPECT_EQ(Handle(UpLinkMsgUpdate_routine, payload), 0u);
        EXPECT_EQ(Events(), (std::vector<u32>{kUlcEventUpdated}));
        EXPECT_EQ(Peek8(listed + kUsrFlags), payload[0]);
    }
    EXPECT_EQ(Records(), 2u);

    // A new server's own port past 0x7FFF reaches the creator as a halfword.
    ClearCalls();
    fresh.push_back(Record(0, 0));
    EXPECT_EQ(Handle(UpLinkMsgUpdate_routine, {0x10, 5, 6, 7, 9, 0x1F, 0xA0}), 0u);
    const auto created = CallsTo(UpLinkServerCreate_routine.address);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].r1, 0x09070605u);
    EXPECT_EQ(created[0].r2, 0xA01Fu);
}

TEST_F(SrvListMessagesTest, RemoveRetiresAListedServerOnly) {
    Listed(0x04030201, 0x901F);
    const u32 b = Listed(0x04030201, 0x911F);
    ClearCalls();
    EXPECT_EQ(HandleChanging(UpLinkMsgRemove_routine, {1, 2, 3, 4, 0x1F, 0x92}, {}), 0u);
    EXPECT_TRUE(Events().empty()) << "not listed: no event";
    Plant32(b + kUsrNext, 0xDEAF0001);
    PlantBytes(kPayload, {1, 2, 3, 4, 0x1F, 0x91});
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpLinkMsgRemove_routine, {kConn, kPayload, 6}).r0, 0u);
    // Retired at the chain's head (the list's array moves its own elements).
    watch.ExpectChangesWithin({{kConn + kUlcRetired, kConn + kUlcRetired + 4}, {b, b + kUpServerRecordBytes}},
                              {fentest::At32(kConn + kUlcRetired, b), fentest::At32(b + kUsrNext, 0)});
    EXPECT_EQ(Events(), (std::vector<u32>{kUlcEventRemoved}));
    EXPECT_EQ(Records(), 1u);
    EXPECT_EQ(HandleChanging(UpLinkMsgRemove_routine, {1, 2, 3, 4, 0x1F}, {}), 4u);
}

TEST_F(SrvListMessagesTest, InfoHandsAtMostSixteenTextsToTheRecordInfoRoutine) {
    const u32 rec = Listed(0x04030201, 0x901F);
    Plant32(kConn + kUlcRecordInfo, kInfo);
    std::vector<std::string> texts;
    Spy(kInfo, [&](u32* r) {
        texts.clear();
        for (u32 i = 0; i < r[3]; i++) texts.push_back(String(Peek32(fen::StackArg(0) + 4 * i)));
    });
    // A value with its top bit set; a count of 148 (top bit set too) announces more than sixteen.
    std::vector<u8> payload{1, 2, 3, 4, 0x1F, 0x90, 0x92, 0x34, 0x56, 0x78, 0x94};
    for (u32 i = 0; i < 20; i++) {
        payload.push_back(static_cast<u8>('a' + i));
        payload.push_back(0);
    }
    EXPECT_EQ(HandleChanging(UpLinkMsgInfo_routine, payload, {}), 0u); // the texts' table is on the stack
    auto calls = CallsTo(kInfo);
    ASSERT_EQ(calls.size(), 1u);
    // (connection, record, value, count; the texts' table in the frame above the two stack words, the user word).
    // The frame: seven saved registers, then the two words and sixteen text addresses.
    constexpr u32 kTextTable = kStackTop - 28 - (8 + 64) + 8;
    ExpectCallsTo(kInfo, {{kConn, rec, 0x92345678u, 16, kTextTable, kUser}});
    ASSERT_EQ(texts.size(), 16u);
    EXPECT_EQ(texts[0], "a");
    EXPECT_EQ(texts[15], "p");

    struct Case {
        const char* name;
        std::vector<u8> payload;
        u32 result, calls;
    };
    const Case cases[] = {
        {"not listed", {9, 9, 9, 9, 0x1F, 0x90, 0, 0, 0, 1, 1, 'a', 0}, 0, 0},
        {"fewer texts than announced", {1, 2, 3, 4, 0x1F, 0x90, 0, 0, 0, 1, 3, 'a', 0}, 0, 1},
        {"a text without its zero", {1, 2, 3, 4, 0x1F, 0x90, 0, 0, 0, 1, 2, 'a', 0, 'b'}, 4, 0},
        {"too short", {1, 2, 3, 4, 0x1F, 0x90, 0, 0, 0, 1}, 4, 0},
    };
    for (const Case& c : cases) {
        ClearCalls();
        EXPECT_EQ(HandleChanging(UpLinkMsgInfo_routine, c.payload, {}), c.result) << c.name;
        EXPECT_EQ(CallsTo(kInfo).size(), c.calls) << c.name;
    }
    Plant32(kConn + kUlcRecordInfo, 0);
    EXPECT_EQ(Handle(UpLinkMsgInfo_routine, payload), 0u) << "no routine";
}

TEST_F(SrvListMessagesTest, PeersGoToThePeerRoutineWithAnEndCallWhenMarked) {
    Plant32(kConn + kUlcPeer, kPeer);
    std::vector<std::string> names, texts;
    Spy(kPeer, [&](u32* r) {
        names.push_back(r[1] == 0 ? "" : String(r[1]));
        texts.push_back(fen::StackArg(1) == 0 ? "" : String(fen::StackArg(1)));
    });
    EXPECT_EQ(HandleChanging(UpLinkMsgPeers_routine, {1,   2, 'a', 'l', 0, 1, 2, 3, 4,    0x1F, 0x90, 0, 0, 1, 0,
                                                      'x', 0, 'b', 0,   5, 6, 7, 8, 0x20, 0x90, 0xFF, 0, 0, 0, 0},
                             {}),
              0u);
    const auto calls = CallsTo(kPeer);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(names, (std::vector<std::string>{"al", "b", ""}));
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "", ""}));
    EXPECT_EQ(calls[0].r0, kConn);
    EXPECT_EQ(calls[0].r2, 0x04030201u);
    EXPECT_EQ(calls[0].r3, 0x901Fu);
    EXPECT_EQ(calls[0].stack[0], 0x100u);
    EXPECT_EQ(calls[1].stack[0], 0xFF000000u);
    for (const auto& c : calls) {
        EXPECT_EQ(c.stack[2], kUser);
    }
    EXPECT_EQ(calls[2].r1 | calls[2].r2 | calls[2].r3 | calls[2].stack[0] | calls[2].stack[1], 0u) << "the end call";

    struct Case {
        const char* name;
        std::vector<u8> payload;
        u32 result, calls;
    };
    const Case cases[] = {
        {"only the end", {1, 0}, 0, 1},
        {"neither peers nor end", {0, 0}, 0, 0},
        {"address record cut short", {0, 1, 'a', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 4, 0},
        {"text without its zero", {1, 1, 'a', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 'x'}, 4, 0},
        {"a name without its zero to the end", {0, 1, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'}, 4, 0},
        {"too short", {1}, 4, 0},
    };
    for (const Case& c : cases) {
        ClearCalls();
        EXPECT_EQ(HandleChanging(UpLinkMsgPeers_routine, c.payload, {}), c.result) << c.name;
        EXPECT_EQ(CallsTo(kPeer).size(), c.calls) << c.name;
    }
}

} // namespace
} // namespace srvlist_messages_test
