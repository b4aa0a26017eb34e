// Peer messages and peer information the server forwards: hand-written
// messages in, entries, peer records and queued calls out.
#include <functional>

#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/tests/ulink_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

namespace ulink_test {
namespace peer_messages {

constexpr u32 kMessage = 0x02118000, kFixed = 0x02116000;
constexpr u32 kCallbackBase = 0x02345000; // slot k's callback: base + 0x10 k
constexpr u32 kSerial = 0x0100FFFF;       // the session's next serial: above 16 bits, its next one carries into them

class DocPeerMessageTest : public ULinkTest {
protected:
    void SetUp() override {
        ULinkTest::SetUp();
        // Message keys end at a backslash; the body's own keys at a slash.
        const std::vector<std::pair<u32, std::string>> words = {
            {0x023011B8, "\\c\\"},
            {0x023011BC, "peer message: bad"},
            {0x023011C0, "\\s\\"},
            {0x023011C4, "\\d\\"},
            {0x023011C8, "peer message: no memory"},
            {0x023011CC, "\\b\\"},
            {0x023011D0, "~~tok~~:"},
            {0x023011DC, "/A/"},
            {0x023011E0, "/B/"},
            {0x023011E4, "/C/"},
            {0x023011E8, "/D/"},
            {0x023011EC, "/E/"},
            {0x023011F0, "/F/"},
            {0x023011F4, "/T/"},
            {0x023011F8, "pong"},
            {0x02301A08, "\\s\\"},
            {0x02301A0C, "peer info: bad"},
            {0x02301A10, "peer info: no memory"},
        };
        u32 at = PlantPoolTexts(kFixed, words);
        Plant32(0x023011D4, 8 + 40); // the token message's payload: sender, date, text
        Plant32(0x023011D8, 40);
        Plant32(0x02301A14, DocPairRelease_routine.address);
        for (char k = 'B'; k <= 'O'; k++) {
            PlantString(at, std::string("\\") + k + "\\");
            Plant32(0x02301A18 + 4 * static_cast<u32>(k - 'B'), at);
            at += 8;
        }
        for (u32 slot = 0; slot < 9; slot++) {
            Plant32(kSession + kDocSessionSlots + 8 * slot, kCallbackBase + 0x10 * slot);
            Plant32(kSession + kDocSessionSlots + 8 * slot + 4, 0x100 + slot);
        }
        Plant32(kSession + kDocSessionSerial, kSerial);
        // DocRelayMessage (handle, peer id, code, text) -> 0.
        Fake(DocRelayMessage_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHandle);
            relayed.push_back({r[1], r[2], String(r[3])});
            return 0u;
        });
    }
    struct Relay {
        u32 peer, code;
        std::string text;
        bool operator==(const Relay&) const = default;
    };
    std::vector<Relay> relayed;
    u32 Handle(const std::string& message) {
        PlantString(kMessage, message);
        return Call(DocHandlePeerMessage_routine, {kHandle, kMessage}).r0;
    }
    u32 HandleInfo(const std::string& message) {
        PlantString(kMessage, message);
        return Call(DocHandlePeerInfo_routine, {kHandle, kMessage}).r0;
    }
    void EmptySlot(u32 slot) { Plant32(kSession + kDocSessionSlots + 8 * slot, 0); }
    static std::string Msg(int code, int sender, const std::string& rest = "", const std::string& date = "\\d\\77") {
        return "\\pm\\\\c\\" + std::to_string(code) + "\\s\\" + std::to_string(sender) + date + rest;
    }
    // The last queued call: its slot (by callback), payload and kind.
    struct Queued {
        u32 slot, data, payload, kind;
    };
    Queued Last() {
        const u32 n = Queue().back();
        return {(Peek32(n + kDocCallCallback) - kCallbackBase) / 0x10, Peek32(n + kDocCallData),
                Peek32(n + kDocCallPayload), Peek32(n + kDocCallKind)};
    }
    u32 EntryOf(u32 id) {
        const u32 probe = kData + 0x600;
        Plant32(probe, id);
        return Call(ULibHashGet_routine, {Peek32(kSession + kDocSessionHash), probe}).r0;
    }
    void ExpectMalformed(const std::string& text) {
        EXPECT_EQ(String(kSession), text);
        EXPECT_EQ(Peek32(kSession + kDocSessionErrorCode), 1u);
        EXPECT_EQ(Last().slot, 0u);
        EXPECT_EQ(Peek32(Last().payload + kDocResultValue), 3u);
        EXPECT_EQ(Peek32(Last().payload + kDocResultCode), 1u);
    }
};

TEST_F(DocPeerMessageTest, TextMessagesQueueACopyOfTheBody) {
    struct Case {
        int code;
        u32 slot, kind;
    };
    for (const Case& c : {Case{1, 3, 2}, Case{5, 4, 11}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Handle(Msg(c.code, 42, "\\b\\hello there\\x\\1")), 0u);
        const Queued q = Last();
        EXPECT_EQ(q.slot, c.slot);
        EXPECT_EQ(q.data, 0x100 + c.slot);
        EXPECT_EQ(q.kind, c.kind);
        EXPECT_EQ(Size(q.payload), 12u);
        EXPECT_EQ(Peek32(q.payload), 42u);
        EXPECT_EQ(Peek32(q.payload + 4), 77u);
        EXPECT_EQ(String(Peek32(q.payload + 8)), "hello there");
        EXPECT_EQ(Size(Peek32(q.payload + 8)), 12u);
    }
    now = 0x8001E240;
    EXPECT_EQ(Handle(Msg(1, 42, "\\b\\x", "")), 0u);
    EXPECT_EQ(Peek32(Last().payload + 4), 0x8001E240u) << "no date: the current time";
}

TEST_F(DocPeerMessageTest, TextMessageFailuresQueueNothingAndKeepNoPayload) {
    const size_t blocks = live.size();
    EXPECT_EQ(Handle(Msg(1, 42, "\\x\\no body")), 3u);
    ExpectMalformed("peer message: bad");
    EXPECT_EQ(live.size(), blocks + 2) << "only the result report and its queue node";
    EmptySlot(3);
    const int before = allocations;
    EXPECT_EQ(Handle(Msg(1, 42, "\\b\\text")), 0u);
    EXPECT_EQ(allocations, before) << "an empty slot builds nothing";
    const size_t queued = Queue().size();
    for (int nth : {1, 2}) { // the note, then the body's copy
        SCOPED_TRACE(nth);
        PlantString(kSession, "before");
        failAt = allocations + nth;
        EXPECT_EQ(Handle(Msg(5, 42, "\\b\\text")), 1u);
        EXPECT_EQ(String(kSession), "peer message: no memory");
        EXPECT_EQ(Queue().size(), queued);
        EXPECT_EQ(live.size(), blocks + 2);
    }
}

TEST_F(DocPeerMessageTest, OtherCodesAreIgnoredAndCommonKeysAreNeeded) {
    for (int code : {0, 3, 7, 99, 103, -1}) {
        EXPECT_EQ(Handle(Msg(code, 42, "\\b\\x")), 0u) << code;
    }
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(Handle("\\pm\\\\s\\42\\b\\x"), 3u) << "no code";
    ExpectMalformed("peer message: bad");
    EXPECT_EQ(Handle("\\pm\\\\c\\1\\b\\x"), 3u) << "no sender";
}

TEST_F(DocPeerMessageTest, PlainMessagesCarrySenderAndDate) {
    struct Case {
        int code;
        u32 slot, kind;
    };
    for (const Case& c : {Case{4, 7, 10}, Case{6, 8, 12}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Handle(Msg(c.code, 9)), 0u);
        EXPECT_EQ(Last().slot, c.slot);
        EXPECT_EQ(Last().kind, c.kind);
        EXPECT_EQ(Size(Last().payload), 8u);
        EXPECT_EQ((std::vector<u32>{Peek32(Last().payload), Peek32(Last().payload + 4)}), (std::vector<u32>{9, 77}));
    }
    EmptySlot(7);
    const int before = allocations;
    EXPECT_EQ(Handle(Msg(4, 9)), 0u);
    EXPECT_EQ(allocations, before);
}

TEST_F(DocPeerMessageTest, TokenMessagesKeepTheTokenAndSendTheTextBeforeIt) {
    const std::string token(32, 'T');
    EXPECT_EQ(Handle(Msg(2, 42, "\\b\\come play~~tok~~:" + token + "\\x")), 0u);
    const u32 entry = EntryOf(42);
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(String(Peek32(entry + kDocEntryBuffer)), token);
    EXPECT_EQ(Peek32(entry + kDocEntryRefs), 1u);
    EXPECT_EQ(Last().slot, 1u);
    EXPECT_EQ(Last().kind, 6u);
    EXPECT_EQ(Size(Last().payload), 48u);
    EXPECT_EQ(String(Last().payload + 8), "come play");

    // A token under another key than the body's is no body at all; a 31- or 33-character token is
    // malformed. Either leaves the entry.
    const u32 kept = Peek32(entry + kDocEntryBuffer);
    EXPECT_EQ(Handle(Msg(2, 42, "\\x\\t~~tok~~:" + std::string(32, 'W'))), 3u);
    EXPECT_EQ(Peek32(entry + kDocEntryBuffer), kept);
    EXPECT_EQ(Peek32(entry + kDocEntryRefs), 1u);
    for (u32 n : {31u, 33u}) {
        EXPECT_EQ(Handle(Msg(2, 42, "\\b\\t~~tok~~:" + std::string(n, 'U'))), 3u) << n;
        EXPECT_EQ(Peek32(entry + kDocEntryBuffer), kept);
        EXPECT_EQ(Peek32(entry + kDocEntryRefs), 1u);
    }
    EXPECT_EQ(Handle(Msg(2, 42, "\\b\\no separator")), 3u);
    // No entry for id 0: out of memory, nothing queued.
    const size_t before = Queue().size();
    PlantString(kSession, "before");
    EXPECT_EQ(Handle(Msg(2, 0, "\\b\\t~~tok~~:" + token)), 1u);
    EXPECT_EQ(String(kSession), "peer message: no memory");
    EXPECT_EQ(Queue().size(), before);

    // With slot 1 empty the token and the count still change.
    EmptySlot(1);
    const size_t queued = Queue().size();
    EXPECT_EQ(Handle(Msg(2, 42, "\\b\\~~tok~~:" + std::string(32, 'V'))), 0u);
    EXPECT_EQ(String(Peek32(entry + kDocEntryBuffer)), std::string(32, 'V'));
    EXPECT_EQ(live.count(kept), 0u) << "the old token is freed";
    EXPECT_EQ(Peek32(entry + kDocEntryRefs), 2u);
    EXPECT_EQ(Queue().size(), queued);
    // The count is a whole word: one more than 0xFFFF carries into its upper half.
    Plant32(entry + kDocEntryRefs, 0x0000FFFF);
    EXPECT_EQ(Handle(Msg(2, 42, "\\b\\~~tok~~:" + std::string(32, 'Z'))), 0u);
    EXPECT_EQ(Peek32(entry + kDocEntryRefs), 0x00010000u);
}

TEST_F(DocPeerMessageTest, TokenTextIsCutToTheLimit) {
    EXPECT_EQ(Handle(Msg(2, 42, "\\b\\" + std::string(60, 'x') + "~~tok~~:" + std::string(32, 'T'))), 0u);
    EXPECT_EQ(String(Last().payload + 8), std::string(39, 'x'));
}

TEST_F(DocPeerMessageTest, StatusMessagesFillTheSendersStatusRecord) {
    // Number A past a halfword: the update below stores its 8 over both halves.
    EXPECT_EQ(Handle(Msg(100, 42, "\\b\\/A/70001/B/ready/C/lobby 2/D/16909060/E/258/F/-5")), 0u);
    const u32 entry = EntryOf(42), status = Peek32(entry + kDocEntryDetailA);
    ASSERT_NE(status, 0u);
    EXPECT_EQ(Peek32(status + kDocPeerSerial), kSerial) << "the session's next serial";
    EXPECT_EQ(Peek32(kSession + kDocSessionSerial), kSerial + 1);
    EXPECT_EQ(Peek32(status + kDocPeerStatusNumber), 70001u);
    EXPECT_EQ(String(Peek32(status + kDocPeerStatusBlockA)), "ready");
    EXPECT_EQ(String(Peek32(status + kDocPeerStatusBlockB)), "lobby 2");
    EXPECT_EQ(Bytes(status + kDocPeerStatusWord, 4), (std::vector<u8>{1, 2, 3, 4}));
    EXPECT_EQ(Peek16(status + kDocPeerStatusHalf), 0x0201u);
    EXPECT_EQ(Peek32(status + kDocPeerStatusFurther), static_cast<u32>(-5));
    EXPECT_EQ(Last().slot, 2u);
    EXPECT_EQ(Last().kind, 5u);
    EXPECT_EQ((std::vector<u32>{Peek32(Last().payload), Peek32(Last().payload + 4), Peek32(Last().payload + 8)}),
              (std::vector<u32>{42, 77, kSerial}));

    // An update in place: absent texts become empty, absent numbers 0.
    const u32 oldText = Peek32(status + kDocPeerStatusBlockA);
    PlantString(kMessage, Msg(100, 42, "\\b\\/A/8"));
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(DocHandlePeerMessage_routine, {kHandle, kMessage}).r0, 0u);
    // Every field of the record rewritten but its serial, and nothing next to
    // it nor of the entry.
    const u32 textA = Peek32(status + kDocPeerStatusBlockA), textB = Peek32(status + kDocPeerStatusBlockB);
    watch.ExpectChangesWithin(
        {{status - 8, status + kDocPeerStatusBytes + 8}, {entry, entry + kDocEntryBytes}},
        {fentest::At32(status + kDocPeerStatusNumber, 8), fentest::At32(status + kDocPeerStatusBlockA, textA),
         fentest::At32(status + kDocPeerStatusBlockB, textB), fentest::At32(status + kDocPeerStatusWord, 0),
         fentest::At16(status + kDocPeerStatusHalf, 0), fentest::At32(status + kDocPeerStatusFurther, 0)});
    EXPECT_EQ(live.count(oldText), 0u);
    EXPECT_EQ(String(textA), "");
    EXPECT_EQ(String(textB), "");

    EXPECT_EQ(Handle(Msg(100, 42, "\\b\\/B/no number")), 3u) << "sub-key A is needed";
    EXPECT_EQ(Handle(Msg(100, 0, "\\b\\/A/1")), 1u) << "no entry for id 0";
    EXPECT_EQ(String(kSession), "peer message: no memory");

    // Without a callback in the status slot the record is still kept up to
    // date, and no note is made or queued.
    EmptySlot(2);
    const size_t queued = Queue().size();
    EXPECT_EQ(Handle(Msg(100, 42, "\\b\\/A/9")), 0u);
    EXPECT_EQ(Peek32(status + kDocPeerStatusNumber), 9u);
    EXPECT_EQ(Queue().size(), queued);
}

TEST_F(DocPeerMessageTest, StatusTakesOverAnInformationRecordsSerial) {
    const u32 entry = Entry(42);
    const u32 info = Allocate(60);
    Fill(info, 60, 0);
    Plant32(info + kDocPeerSerial, 0x12345607);
    Plant32(info + kDocPeerInfoPairs, Call(ULibArrayCreate_routine, {8, 1, DocPairRelease_routine.address}).r0);
    Plant32(entry + kDocEntryDetailB, info);
    EXPECT_EQ(Handle(Msg(100, 42, "\\b\\/A/1")), 0u);
    EXPECT_EQ(Peek32(Peek32(entry + kDocEntryDetailA) + kDocPeerSerial), 0x12345607u);
    EXPECT_EQ(Peek32(entry + kDocEntryDetailB), 0u);
    EXPECT_EQ(live.count(info), 0u);
    EXPECT_EQ(Peek32(kSession + kDocSessionSerial), kSerial) << "no new serial";
}

TEST_F(DocPeerMessageTest, NumberMessagesCarryTheNumberAndTheText) {
    EXPECT_EQ(Handle(Msg(101, 42, "\\b\\/E/31337/T/see you")), 0u);
    EXPECT_EQ(Last().slot, 5u);
    EXPECT_EQ(Last().kind, 0u);
    EXPECT_EQ(Size(Last().payload), 264u);
    EXPECT_EQ(Peek32(Last().payload + 4), 31337u) << "in the date's place";
    EXPECT_EQ(String(Last().payload + 8), "see you");
    EXPECT_EQ(Handle(Msg(101, 42, "\\b\\/E/5")), 0u);
    EXPECT_EQ(String(Last().payload + 8), "") << "no second marker";
    EXPECT_EQ(Handle(Msg(101, 42, "\\b\\/E/")), 3u) << "nothing after the marker";
    EXPECT_EQ(Handle(Msg(101, 42, "\\b\\5")), 3u) << "no marker";
    // Without a callback in its slot: nothing allocated, nothing queued.
    EmptySlot(5);
    const size_t queued = Queue().size();
    const int before = allocations;
    EXPECT_EQ(Handle(Msg(101, 42, "\\b\\/E/7/T/x")), 0u);
    EXPECT_EQ(allocations, before);
    EXPECT_EQ(Queue().size(), queued);
}

TEST_F(DocPeerMessageTest, Code102IsAnsweredWithCode103) {
    // The sender has no link: the answer goes as a relay line.
    EXPECT_EQ(Handle(Msg(102, 42, "\\b\\ping")), 0u);
    EXPECT_EQ(relayed, (std::vector<Relay>{{42, 103, "pong"}}));
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(Handle(Msg(102, 42)), 3u) << "the body is needed";
}

class DocPeerInfoTest : public DocPeerMessageTest {
protected:
    // Keys B to O with the values given (by key letter); a key left out is absent.
    static std::string Info(int sender, const std::map<char, std::string>& values) {
        std::string s = "\\pi\\\\s\\" + std::to_string(sender);
        for (const auto& [k, v] : values) s += std::string("\\") + k + "\\" + v;
        return s;
    }
    static std::map<char, std::string> Full() {
        return {{'B', "11"},    {'C', "16909060"}, {'D', "70000"}, {'E', "1"},    {'F', "2"},
                {'G', "65535"}, {'H', "4660"},     {'I', "-3"},    {'J', "name"}, {'K', "rank"},
                {'L', "area"},  {'M', "note"},     {'N', "52"},    {'O', "48"}};
    }
    // The whole record as Full() (with `b` for key B) leaves it: numbers,
    // byte-reversed words, halfwords with their neighbours' zeros, the text
    // and pair array words as the record holds them (their contents are
    // checked by the tests).
    std::vector<u8> FullRecord(u32 info, u32 serial, u32 b) {
        std::vector<u8> out(60, 0);
        const auto word = [&](u32 at, u32 v) {
            for (u32 i = 0; i < 4; i++) out[at + i] = static_cast<u8>(v >> (8 * i));
        };
        const auto half = [&](u32 at, u32 v) { out[at] = static_cast<u8>(v), out[at + 1] = static_cast<u8>(v >> 8); };
        word(kDocPeerSerial, serial), word(4, b), word(24, static_cast<u32>(-3));
        word(28, 0x04030201), half(32, 70000 & 0xFFFF), word(36, 0x01000000), word(40, 0x02000000);
        half(44, 65535), half(46, 4660), word(48, 48), word(52, 52);
        for (u32 at : {8u, 12u, 16u, 20u, kDocPeerInfoPairs}) word(at, Peek32(info + at));
        return out;
    }
    // Runs the handler under a watch: the session changes by `session` rows
    // and the call queue's ends (the queue model's); the message stays; the
    // peer's record holds `record`.
    u32 HandleInfoWatched(const std::string& message, const std::vector<fentest::ChangedBytes>& session,
                          std::function<std::vector<fentest::ChangedBytes>(u32 info)> record) {
        PlantString(kMessage, message);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(DocHandlePeerInfo_routine, {kHandle, kMessage}).r0;
        const u32 info = Peek32(EntryOf(42) + kDocEntryDetailB);
        const std::vector<fentest::ChangedBytes> rows =
            session + record(info) +
            watch.AsLeftWithin({{kSession + kDocSessionQueueHead, kSession + kDocSessionQueueTail + 4}});
        watch.ExpectChangesWithin({{kSession, kSession + 1600}, {kMessage, kMessage + 0x200}, {info, info + 60}},
                                  rows);
        return result;
    }
};

TEST_F(DocPeerInfoTest, AFirstMessageMakesTheRecordAndQueuesANote) {
    now = 0x81232328; // a clock past a halfword: the note carries it whole
    // The record is new: every byte of it is the message's or the clear's.
    // The session numbers the record and counts the new entry.
    EXPECT_EQ(HandleInfoWatched(Info(42, Full()),
                                {fentest::At32(kSession + kDocSessionSerial, kSerial + 1),
                                 fentest::At32(kSession + kDocSessionEntryCount, 1)},
                                [&](u32 info) {
                                    return std::vector<fentest::ChangedBytes>{{info, FullRecord(info, kSerial, 11)}};
                                }),
              0u);
    const u32 info = Peek32(EntryOf(42) + kDocEntryDetailB);
    ASSERT_NE(info, 0u);
    EXPECT_EQ(Size(info), 60u);
    EXPECT_EQ((std::vector<std::string>{String(Peek32(info + 8)), String(Peek32(info + 12)),
                                        String(Peek32(info + 16)), String(Peek32(info + 20))}),
              (std::vector<std::string>{"name", "rank", "area", "note"}));
    EXPECT_EQ(Peek32(info + 52), 52u);
    EXPECT_EQ(Peek32(info + 48), 48u);
    const u32 pairs = Peek32(info + kDocPeerInfoPairs);
    EXPECT_EQ(Peek32(pairs + kUlaCount), 0u);
    EXPECT_EQ(Peek32(pairs + kUlaElementSize), 8u);
    EXPECT_EQ(Peek32(pairs + kUlaRelease), DocPairRelease_routine.address);
    const u32 note = Last().payload;
    ExpectCallsTo(DocQueueCall_routine, {{kHandle, kCallbackBase + 0x20, 0x102, note, 0, kDocPayloadPlain}});
    EXPECT_EQ(Size(note), 12u);
    EXPECT_EQ((std::vector<u32>{Peek32(note), Peek32(note + 4), Peek32(note + 8)}),
              (std::vector<u32>{42, 0x81232328, kSerial}));
}

TEST_F(DocPeerInfoTest, ASecondMessageReplacesTheFieldsAndKeepsSerialAndPairs) {
    EXPECT_EQ(HandleInfo(Info(42, Full())), 0u);
    const u32 info = Peek32(EntryOf(42) + kDocEntryDetailB), pairs = Peek32(info + kDocPeerInfoPairs),
              oldName = Peek32(info + 8);
    auto values = Full();
    values['J'] = "renamed";
    values['B'] = "12";
    // Every field is written again; only B and the new name's word differ.
    EXPECT_EQ(HandleInfoWatched(Info(42, values), {},
                                [&](u32 at) {
                                    return std::vector<fentest::ChangedBytes>{{at, FullRecord(at, kSerial, 12)}};
                                }),
              0u);
    EXPECT_EQ(Peek32(EntryOf(42) + kDocEntryDetailB), info);
    EXPECT_EQ(Peek32(info + kDocPeerSerial), kSerial);
    EXPECT_EQ(Peek32(info + kDocPeerInfoPairs), pairs);
    EXPECT_EQ(String(Peek32(info + 8)), "renamed");
    EXPECT_EQ(live.count(oldName), 0u);
    EXPECT_EQ(Peek32(info + 4), 12u);
    EXPECT_EQ(Peek32(kSession + kDocSessionSerial), kSerial + 1);
}

TEST_F(DocPeerInfoTest, ARecordTakesOverAStatusRecordsSerial) {
    const u32 entry = Entry(42), status = Allocate(28);
    Fill(status, 28, 0);
    Plant32(status + kDocPeerSerial, 0x81000003);
    Plant32(entry + kDocEntryDetailA, status);
    EXPECT_EQ(HandleInfo(Info(42, Full())), 0u);
    EXPECT_EQ(Peek32(Peek32(entry + kDocEntryDetailB) + kDocPeerSerial), 0x81000003u);
    EXPECT_EQ(Peek32(entry + kDocEntryDetailA), 0u);
    EXPECT_EQ(live.count(status), 0u);
}

TEST_F(DocPeerInfoTest, AMissingKeyIsMalformedAfterTheFieldsBeforeIt) {
    auto values = Full();
    values.erase('O');
    EXPECT_EQ(HandleInfo(Info(42, values)), 3u);
    ExpectMalformed("peer info: bad");
    const u32 info = Peek32(EntryOf(42) + kDocEntryDetailB);
    EXPECT_EQ(Peek32(info + 52), 52u) << "N came before O";
    values = Full();
    values.erase('K');
    values['J'] = "other";
    EXPECT_EQ(HandleInfo(Info(42, values)), 3u);
    EXPECT_EQ(String(Peek32(info + 8)), "other");
    EXPECT_EQ(Peek32(info + 12), 0u) << "the missing key's text is already freed";
}

TEST_F(DocPeerInfoTest, NoEntryNoSlotAndNoMemory) {
    EXPECT_EQ(HandleInfo(Info(0, Full())), 1u) << "no entry for id 0";
    EXPECT_EQ(String(kSession), "peer info: no memory");
    EXPECT_EQ(HandleInfo("\\pi\\\\B\\1"), 3u) << "no sender";
    // The note for the callback is the last block a new record takes before
    // the queue's: when it cannot be had, no memory, with the record kept and
    // nothing queued.
    int before = allocations;
    EXPECT_EQ(HandleInfo(Info(44, Full())), 0u);
    const int perRecord = allocations - before;
    size_t queued = Queue().size();
    PlantString(kSession, "");
    failAt = allocations + perRecord - 1;
    EXPECT_EQ(HandleInfo(Info(45, Full())), 1u);
    failAt = 0;
    EXPECT_EQ(String(kSession), "peer info: no memory");
    EXPECT_NE(Peek32(EntryOf(45) + kDocEntryDetailB), 0u);
    EXPECT_EQ(Queue().size(), queued);
    EmptySlot(2);
    queued = Queue().size();
    EXPECT_EQ(HandleInfo(Info(43, Full())), 0u);
    EXPECT_NE(Peek32(EntryOf(43) + kDocEntryDetailB), 0u);
    EXPECT_EQ(Queue().size(), queued);
}

} // namespace peer_messages
} // namespace ulink_test
