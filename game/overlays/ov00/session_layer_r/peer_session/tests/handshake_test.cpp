// The handshake start on the shared layer-R context: flag x own endpoint x
// role x new host -> the timers, slot 0, the join target and the message the
// real sending puts out; and the link entry's values through the real text
// comparison and number conversion, the link module's real dictionary look-up
// over a planted dictionary and its real word-28 reader. The dictionary's
// hash and key compare (forwarders to the main program, not translated) and
// the entry lookup routine (game data behind the link entry reader's word)
// are doubles on their contracts.
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

#include <map>

namespace svcr_handshake_test {
namespace {
using namespace svcr_test;
using fentest::At16, fentest::At32, fentest::ChangedBytes, fentest::MemoryWatch;

class SvcrHandshakeTest : public SvcrTest {
protected:
    static constexpr u32 kLinkRecord = 0x0216F000, kEntry = 0x0216F200, kLookup = 0x0216F400, kKeys = 0x0216F500,
                         kDict = 0x0216F600, kLimit = 4000, kP = 0x4242, kWord28 = 0x2828;
    // Texts at kKeys: the peer id key, the special key, another key.
    static constexpr u32 kIdKey = kKeys, kSpecialKey = kKeys + 0x20, kOtherKey = kKeys + 0x40;
    std::map<std::string, std::string> dict_;

    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        CheckPeerSendPorts();
        PlantNumberConversion();
        PlantStringWordTest();
        dict_.clear();
        PlantString(kIdKey, "pid");
        PlantString(kSpecialKey, "ping");
        PlantString(kOtherKey, "other");
        Plant32(kSvcrHandshakeIdKeyPool, kIdKey);
        Plant32(kSvcrHandshakeLimitPool, kLimit);
        Plant32(kSvcrEntrySpecialKeyPool, kSpecialKey);
        Plant32(kSvcrEntryCharClassPool, kClassTable);
        Plant32(kSvcrLinkEntryLookupPool, kLookup);
        Fill(kEntry, 64, 0);
        Plant32(kEntry + kSvcrLinkEntryAddress, 0x0A0B0C0D);
        PlantBytes(kEntry + kSvcrLinkEntryPort, {0x12, 0x34});
        Plant32(kEntry + kSvcrLinkEntryWord28, kWord28);
        // Entry 0 of the link's list is kEntry.
        Fake(kLookup, [this](u32* r) {
            EXPECT_EQ(r[0], kLinkRecord + kSvcrLinkEntries);
            return r[1] == 0 ? kEntry : 0u;
        });
        // The entry's dictionary: one bucket.
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        Fake(UpLinkDictHashEntry_routine.address, [](u32*) { return 0u; });
        Fake(UpLinkDictCompareEntry_routine.address, [this](u32* r) {
            const u32 a = Peek32(r[0] + kUdeKey), b = Peek32(r[1] + kUdeKey);
            return a != 0 && b != 0 && String(a) == String(b) ? 0u : 1u;
        });
        Plant32(kEntry + kUsrDict, kDict);
        PlantDict();
        Plant32(kCtx + kSvcContextLinkRecord, kLinkRecord);
        Plant32(kCtx + kSvcContextJoinTarget, 0x516);
        Plant32(kCtx + kSvcContextTimerB, 7);
    }
    // dict_ as the entry's dictionary: a table of one bucket holding its
    // (key, value) pairs in order, the texts behind them.
    void PlantDict() {
        constexpr u32 kBuckets = kDict + 0x20, kBucket = kDict + 0x30, kPairs = kDict + 0x60, kTexts = kDict + 0x100;
        Fill(kDict, kULibHashBytes, 0);
        Plant32(kDict + kUlhBuckets, kBuckets);
        Plant32(kDict + kUlhBucketCount, 1);
        Plant32(kDict + kUlhHash, UpLinkDictHashEntry_routine.address);
        Plant32(kDict + kUlhCompare, UpLinkDictCompareEntry_routine.address);
        Plant32(kBuckets, kBucket);
        Fill(kBucket, kULibArrayBytes, 0);
        Plant32(kBucket + kUlaCount, static_cast<u32>(dict_.size()));
        Plant32(kBucket + kUlaCapacity, 8);
        Plant32(kBucket + kUlaElementSize, kUpLinkEntryBytes);
        Plant32(kBucket + kUlaData, kPairs);
        u32 pair = kPairs, text = kTexts;
        for (const auto& [key, value] : dict_) {
            PlantString(text, key);
            PlantString(text + 0x20, value);
            Plant32(pair + kUdeKey, text);
            Plant32(pair + kUdeValue, text + 0x20);
            pair += kUpLinkEntryBytes;
            text += 0x40;
        }
    }
    // The value read, nothing stored.
    u32 IntValue(u32 entry, u32 key, u32 fallback) {
        MemoryWatch watch = WatchMemory();
        const u32 value = Call(SvcrEntryIntValue_routine, {entry, key, fallback}).r0;
        watch.ExpectUnchanged();
        return value;
    }
};

TEST_F(SvcrHandshakeTest, NothingToAnnounceArmsTheSecondTimer) {
    struct Row {
        const char* what;
        u32 flag, address, port;
    };
    const Row rows[] = {
        {"flag set", 1, 0x11223344, 0xBEEF},
        {"no own endpoint", 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Set(3, 1);
        Plant32(kCtx + kSvcContextOwnAddress, row.address);
        Put16(kCtx + kSvcContextOwnPort, row.port);
        // Earlier stamps in both words of both timers; the first is left alone.
        PlantDistinct(kCtx + kSvcContextTimerATick, 8, 1);
        PlantDistinct(kCtx + kSvcContextTimerBTick, 8, 2);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrHandshakeStart_routine, {kP, row.flag}).r0, 0u);
        ExpectContextChanges(watch, {At32(kCtx + kSvcContextTimerB, 1), At32(kCtx + kSvcContextTimerBTick, kNow),
                                     At32(kCtx + kSvcContextTimerBTick + 4, 0), At32(kCtx + kSvcContextPeerId, kP),
                                     At32(kCtx + kSvcContextJoinTarget, 0)});
        EXPECT_TRUE(sent_.empty());
    }
    // Half an endpoint is something to announce.
    TearDown();
    SetUp();
    Set(3, 1);
    Plant32(kCtx + kSvcContextOwnAddress, 0);
    Call(SvcrHandshakeStart_routine, {kP, 0});
    EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(SvcrHandshakeTest, HandshakeByRole) {
    struct Row {
        const char* what;
        u32 role, newHost;
        u32 kind, peer0, target;
        std::vector<u32> words;
    };
    const Row rows[] = {
        {"role 1", 1, 0, 1, kP, kP, {1, 0x11223344, 0xBEEF}},
        {"role 1 towards a new host", 1, 0x520, 11, kP, kP, {1, 0x11223344, 0xBEEF}},
        {"role 2 keeps slot 0's id", 2, 0, 1, kHost, kP, {2, 0x11223344, 0xBEEF}},
        {"role 3", 3, 0, 1, kHost, kP, {3, 0x11223344, 0xBEEF}},
        // an id past a halfword: the target copied whole from slot 0
        {"role 0 takes slot 0 from the link entry", 0, 0, 1, 0x12345678, 0x12345678, {0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        dict_["pid"] = "305419896";
        PlantDict();
        Set(3, row.role);
        Plant32(kCtx + kSvcContextNewHost, row.newHost);
        PlantDistinct(kCtx + kSvcContextTimerATick, 8, 1);
        const bool fromEntry = row.role == 0;
        std::vector<ChangedBytes> changes{
            At32(kCtx + kSvcContextJoinTarget, row.target), At32(kCtx + kSvcContextTimerALimit, kLimit),
            At32(kCtx + kSvcContextTimerATick, kNow), At32(kCtx + kSvcContextTimerATick + 4, 0),
            At32(kCtx + kSvcContextTimerB, 0)};
        if (row.peer0 != kHost) changes.push_back(At32(kCtx + kSvcContextPeerId, row.peer0));
        if (fromEntry) {
            changes.push_back(At32(kCtx + kSvcContextPeerAddress, 0x0A0B0C0D));
            changes.push_back(At16(kCtx + kSvcContextPeerPort, 0x1234));
        }
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrHandshakeStart_routine, {kP, 0}).r0, 0u);
        ExpectContextChanges(watch, changes);
        // The binary path names no peer id; the text path goes to the id passed in.
        Message expect = ToSlot(0, row.kind, row.words);
        if (!fromEntry) expect.address = kP;
        EXPECT_EQ(sent_, (std::vector{expect}));
    }
}

TEST_F(SvcrHandshakeTest, EntryIntegerValues) {
    struct Row {
        const char* what;
        std::string text; // "" = the key is absent
        u32 value;
    };
    const Row rows[] = {
        {"digits", "123", 123},
        {"negative", "-45", static_cast<u32>(-45)},
        {"leading digits", "7z", 7},
        {"minus then a letter", "-x", 99},
        {"a lone minus", "-", 99},
        {"a letter", "abc", 99},
        {"a space first", " 5", 99},
        {"a byte above 127",
         "\xC8"
         "5",
         99},
        {"absent", "", 99},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        dict_.clear();
        if (!row.text.empty()) dict_["other"] = row.text;
        PlantDict();
        EXPECT_EQ(IntValue(kEntry, kOtherKey, 99), row.value);
    }
    dict_["ping"] = "5";
    PlantDict();
    EXPECT_EQ(IntValue(kEntry, kSpecialKey, 99), kWord28) << "the special key reads word +28, not the dictionary";
    EXPECT_EQ(IntValue(0, kOtherKey, 99), 99u) << "no entry";
}

TEST_F(SvcrHandshakeTest, EntryAddressAndPort) {
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcrEntryAddress_routine, {kEntry}).r0, 0x0A0B0C0Du);
    EXPECT_EQ(Call(SvcrEntryPort_routine, {kEntry}).r0, 0x1234u);
    EXPECT_EQ(Call(SvcrLinkEntryAt_at_02315D80_routine, {kLinkRecord, 0}).r0, kEntry);
    EXPECT_EQ(Call(SvcrLinkEntryAt_at_02315D80_routine, {kLinkRecord, 1}).r0, 0u);
    watch.ExpectUnchanged();
    // The port is the halfword alone, unsigned, whatever the bytes after it hold.
    PlantBytes(kEntry + kSvcrLinkEntryPort, {0xB4, 0x92, 0xA7, 0xC5});
    EXPECT_EQ(CallChanging(SvcrEntryPort_routine, {kEntry}, {}), 0x0000B492u);
}

} // namespace
} // namespace svcr_handshake_test
