// The session cache (the kernel's real tick behind a counter the test
// sets) and the hello messages of both roles.
#include <gtest/gtest.h>

#include <tuple>
#include <utility>

#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/tests/ssl_fixture.h"

namespace {
using namespace ssltest;

Bytes_ Id(u8 seed) {
    Bytes_ b(32);
    for (u32 i = 0; i < 32; i++) b[i] = static_cast<u8>(seed + 3 * i);
    return b;
}

class SslHelloTest : public SslTest {
protected:
    static constexpr u32 kCtx = 0x02110000, kCache = 0x02112000, kSuites = 0x02112200, kBody = 0x02112400,
                         kTimer = 0x02113000, kTickRecord = 0x02113400;

    // Empty entries; the pad byte after each in-use flag is not the flag's.
    void ClearCache() {
        Fill(kCache, 4 * kSslSessionEntryBytes, 0);
        for (u32 i = 0; i < 4; i++) Put8(kCache + kSslSessionEntryBytes * i + kSscInUse + 1, 0xB7);
    }
    void SetUp() override {
        SslTest::SetUp();
        Fill(kCtx, 0x830, 0);
        ClearCache();
        for (u32 pool : {kSslSessionCachePoolFindById, kSslSessionCachePoolFindByPeer, kSslSessionCachePoolStore,
                         kSslSessionCachePoolRemove})
            Plant32(pool, kCache);
        Put16(kSuites, 5), Put16(kSuites + 2, 4); // the layer's order of preference
        Plant32(kSslPreferredSuitesPool, kSuites);
        // The system tick: its bits 16 to 47 are the overflow count's low word.
        Fill(kTimer, 0x120, 0);
        Fill(kTickRecord, 16, 0);
        Plant32(0x0207AED8, kTimer);
        Plant32(0x0207AEE0, kTickRecord);
        Plant32(0x0207AEDC, 0x0000FFFF);
        // The cache's lock: the real restore, recorded, so that each look-up
        // is seen to give back the interrupt state the disable handed it.
        Spy(SysIrqRestore_routine.address, [](u32*) { fentest::RunReal(SysIrqRestore); });
    }
    // The restores since the last look, the state the disable gave (I set):
    // the tick's own lock for each of `ticks` readings, then the cache's.
    void ExpectLockReleased(u32 ticks = 0) {
        ExpectCallsTo(SysIrqRestore_routine, std::vector<fentest::ArgList>(ticks + 1, {0x80}));
        fentest::callLog.calls.clear();
    }
    void Now(u32 t) { Plant32(kTickRecord + 8, t); }
    u32 Entry(u32 k) { return kCache + kSslSessionEntryBytes * k; }
    // Stores into entry k: its id, secret, time, in-use byte, address and
    // port whole, and nothing else (the tick's own records apart).
    void Store(const Bytes_& id, u8 secretSeed, u32 address, u32 port, u32 k) {
        PlantBytes(kCtx + kSslKeyBlock, id);
        PlantBytes(kCtx + kSslSecret, Bytes_(48, secretSeed));
        const u32 now = Peek32(kTickRecord + 8);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslSessionStore_routine, {kCtx, address, port});
        ExpectLockReleased(1);
        const u32 e = Entry(k);
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{{e + kSscId, id},
                                                               {e + kSscSecret, Bytes_(48, secretSeed)},
                                                               fentest::At32(e + kSscTime, now),
                                                               fentest::At8(e + kSscInUse, 1),
                                                               fentest::At32(e + kSscAddress, address),
                                                               fentest::At16(e + kSscPort, port)} +
                            watch.AsLeftWithin({{kTimer, kTimer + 0x120}, {kTickRecord, kTickRecord + 16}}));
    }
};

TEST_F(SslHelloTest, OnlyMajorVersionThreeIsSupported) {
    // The minor version is not looked at; the major compared whole.
    const struct {
        u32 major, minor, result;
    } cases[] = {{3, 0, 1}, {3, 1, 1}, {3, 0xFF, 1}, {2, 0, 0}, {4, 3, 0}, {0x103, 0, 0}, {0, 3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CallChanging(SslVersionSupported_routine, {c.major, c.minor}, {}), c.result)
            << c.major << "." << c.minor;
}

TEST_F(SslHelloTest, CacheKeepsTheFourMostRecentlyUsedSessions) {
    const u32 servers[5] = {0x0A000001, 0x0A000002, 0x0A000003, 0x0A000004, 0x0A000005};
    for (u32 k = 0; k < 4; k++) Now(100 + k), Store(Id(static_cast<u8>(k)), static_cast<u8>(k), servers[k], 443, k);
    // A lookup refreshes the entry it finds: server 1 becomes the newest.
    Now(200);
    Fill(kCtx, 0x830, 0xA5);
    {
        // The id and secret into the context, the held flag, the entry's time: nothing else.
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslSessionFindByPeer_routine, {kCtx, servers[0], 443});
        ExpectLockReleased(1);
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{{kCtx + kSslKeyBlock, Id(0)},
                                                               {kCtx + kSslSecret, Bytes_(48, 0)},
                                                               fentest::At8(kCtx + kSslSessionHeld, 1),
                                                               fentest::At32(Entry(0) + kSscTime, 200)} +
                            watch.AsLeftWithin({{kTimer, kTimer + 0x120}, {kTickRecord, kTickRecord + 16}}));
    }
    // A fifth server replaces the least recently used: server 2's entry. Its port has
    // the top bit set, a plain halfword.
    Now(300);
    Store(Id(9), 9, servers[4], 0xC443, 1);
    EXPECT_EQ(Peek32(Entry(1) + kSscAddress), servers[4]);
    EXPECT_EQ(Read(Entry(1) + kSscId, 32), Id(9));
    // The same server again keeps its one entry, even with others older.
    Now(301);
    Store(Id(10), 10, servers[4], 0xC443, 1);
    EXPECT_EQ(Read(Entry(1) + kSscId, 32), Id(10));
    for (u32 k : {0u, 2u, 3u}) EXPECT_NE(Peek32(Entry(k) + kSscAddress), servers[4]);
    // The wrong port misses and clears the held flag.
    Put8(kCtx + kSslSessionHeld, 1);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Call(SslSessionFindByPeer_routine, {kCtx, servers[4], 0xC444});
    ExpectLockReleased();
    watch.ExpectChanges({fentest::At8(kCtx + kSslSessionHeld, 0)});
}

TEST_F(SslHelloTest, AgesWrapAndServerEntriesAreFoundById) {
    // Entry 0 used just before the counter wrapped is the oldest after it.
    Now(0xFFFFFFF0), Store(Id(1), 1, 0x0A000001, 443, 0);
    Now(5), Store(Id(2), 2, 0x0A000002, 443, 1);
    Now(6), Store(Id(3), 3, 0, 0, 2); // server role: found by id alone
    Now(7), Store(Id(4), 4, 0x0A000004, 443, 3);
    Now(8), Store(Id(5), 5, 0x0A000005, 443, 0);
    EXPECT_EQ(Read(Entry(0) + kSscId, 32), Id(5));
    Fill(kCtx, 0x830, 0);
    PlantBytes(kCtx + kSslKeyBlock, Id(3));
    {
        // The secret into the context and the held flag; the entry's time is not refreshed.
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslSessionFindById_routine, {kCtx});
        ExpectLockReleased();
        watch.ExpectChanges({{kCtx + kSslSecret, Bytes_(48, 3)}, fentest::At8(kCtx + kSslSessionHeld, 1)});
    }
    // By peer, address 0 and port 0 match the server-role entry too.
    Fill(kCtx, 0x830, 0);
    Call(SslSessionFindByPeer_routine, {kCtx, 0, 0});
    EXPECT_EQ(Read(kCtx + kSslKeyBlock, 32), Id(3));
    // A client entry is never found by id; a removed one not at all.
    PlantBytes(kCtx + kSslKeyBlock, Id(2));
    Put8(kCtx + kSslSessionHeld, 1);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslSessionFindById_routine, {kCtx});
        watch.ExpectChanges({fentest::At8(kCtx + kSslSessionHeld, 0)});
    }
    {
        // Only the in-use byte of the entry with the id (entry 1).
        fentest::MemoryWatch watch = WatchMemory();
        fentest::callLog.calls.clear();
        Call(SslSessionRemove_routine, {kCtx});
        ExpectLockReleased();
        watch.ExpectChanges({fentest::At8(Entry(1) + kSscInUse, 0)});
    }
    Call(SslSessionFindByPeer_routine, {kCtx, 0x0A000002, 443});
    EXPECT_EQ(Peek8(kCtx + kSslSessionHeld), 0u);
    // A matching record just past the last entry is no entry.
    const u32 past = Entry(kSslSessionEntries);
    Put8(past + kSscInUse, 1), Plant32(past + kSscAddress, 0x0A0000FE), Put16(past + kSscPort, 4443);
    Put8(kCtx + kSslSessionHeld, 1);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslSessionFindByPeer_routine, {kCtx, 0x0A0000FE, 4443});
        watch.ExpectChanges({fentest::At8(kCtx + kSslSessionHeld, 0)});
    }
    // Nor one with only its address or only its port 0.
    // The first goes to the removed entry 1; the second to the least recently
    // used, entry 3 (the look-up by peer above refreshed entry 2).
    for (auto [address, port, k] : {std::tuple{0x0A000009u, 0u, 1u}, std::tuple{0u, 443u, 3u}}) {
        Now(9), Store(Id(6), 6, address, port, k);
        Call(SslSessionFindById_routine, {kCtx});
        EXPECT_EQ(Peek8(kCtx + kSslSessionHeld), 0u) << std::hex << address << " " << port;
    }
    // Entries 0 and 2 are now the oldest, both used at 8: the tie keeps the earlier.
    Now(10), Store(Id(7), 7, 0x0A00000A, 443, 0);
}

TEST_F(SslHelloTest, SuitesAreChosenInTheLayersOrder) {
    struct Case {
        Bytes_ list;
        u32 count, size, chosen;
    };
    const Case cases[] = {
        {{0x00, 0x04}, 1, 2, 4},
        {{0x00, 0x04, 0x00, 0x05}, 2, 2, 5},
        {{0x00, 0x0A, 0x00, 0x2F}, 2, 2, 0},
        {{0x00, 0x00, 0x04, 0x01, 0x00, 0x80}, 2, 3, 4}, // 0x00 xx yy is SSL 3.0's xx yy
        {{0x01, 0x00, 0x05}, 1, 3, 0},
        {{0x00, 0x05}, 0, 2, 0},
        {{0x00, 0x05}, 0xFFFFFFFF, 2, 0},
    };
    for (const Case& c : cases) {
        PlantBytes(kBody, c.list);
        EXPECT_EQ(CallChanging(SslChooseCipherSuite_routine, {kBody, c.count, c.size}, {}), c.chosen);
    }
    // Codes are unsigned bytes end to end, whatever their top bits.
    struct Search {
        Bytes_ list;
        u32 size, value, found;
    };
    const Search searches[] = {
        {{0x00, 0x04, 0x81, 0x92}, 2, 0x8192, 1},
        {{0x00, 0x04, 0x81, 0x92}, 2, 0xFFFF8192, 0},
        {{0x00, 0x00, 0x04, 0x80, 0xC1, 0xD2}, 3, 0x80C1D2, 1},
        {{0x00, 0x00, 0x04, 0x80, 0xC1, 0xD2}, 3, 0xFF80C1D2, 0},
    };
    for (const Search& c : searches) {
        SCOPED_TRACE(c.value);
        PlantBytes(kBody, c.list);
        EXPECT_EQ(CallChanging(SslSuiteListContains_routine, {kBody, 2, c.size, c.value}, {}), c.found);
    }
    // The preferred suites are whole halfwords: a high byte of its own, one past the sign.
    Put16(kSuites, 0xC005), Put16(kSuites + 2, 0x0104);
    PlantBytes(kBody, {0x00, 0x05, 0x01, 0x04});
    EXPECT_EQ(CallChanging(SslChooseCipherSuite_routine, {kBody, 2, 2}, {}), 0x0104u);
    PlantBytes(kBody, {0x01, 0x04, 0xC0, 0x05});
    EXPECT_EQ(CallChanging(SslChooseCipherSuite_routine, {kBody, 2, 2}, {}), 0xC005u);
}

TEST_F(SslHelloTest, ServerHelloResumesOrReplacesTheOfferedSession) {
    struct Case {
        const char* what;
        Bytes_ id;
        u32 held, resumed;
        bool removed;
        u32 offered = 1;
    };
    const Case cases[] = {
        {"echo", Id(1), 1, 1, false},
        {"new id", Id(7), 1, 0, true},
        {"empty", {}, 0, 0, true},
        {"an id of 16 bytes, which the cache cannot hold", Bytes_(16, 0x3C), 0, 0, true},
        {"an id length past a byte's sign", Bytes_(0xA0, 0x3C), 0, 0, true},
        {"an id like the last one, none offered", Id(1), 1, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearCache();
        // Every context field the hello does not write holds a value of its own.
        PlantDistinct(kCtx, 0x830, 3);
        Store(Id(1), 0x55, 0x0A000001, 443, 0);
        Put8(kCtx + kSslSessionHeld, c.offered);
        if (c.offered == 0) PlantBytes(kCtx + kSslKeyBlock, Id(1)); // left from an earlier session
        Bytes_ body = {3, 0};
        const Bytes_ random = Id(0x80);
        body.insert(body.end(), random.begin(), random.end());
        body.push_back(static_cast<u8>(c.id.size()));
        body.insert(body.end(), c.id.begin(), c.id.end());
        body.insert(body.end(), {0x00, 0x05, 0x00});
        PlantBytes(kBody, body);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslProcessServerHello_routine, {kCtx, kBody});
        // The secret kept; the suite in host order; state 2.
        std::vector<fentest::ChangedBytes> changes{{kCtx + kSslServerRandom, random},
                                                   fentest::At8(kCtx + kSslSessionHeld, c.held),
                                                   fentest::At8(kCtx + kSslResumed, c.resumed),
                                                   fentest::At16(kCtx + kSslSuite, 5),
                                                   fentest::At8(kCtx + kSslState, 2)};
        if (c.id.size() == 32) changes.push_back({kCtx + kSslKeyBlock, c.id});
        if (c.removed) changes.push_back(fentest::At8(Entry(0) + kSscInUse, 0));
        watch.ExpectChanges(changes);
    }
}

TEST_F(SslHelloTest, ClientHelloOfEitherFormPicksASuite) {
    // SSL 3.0 form, version 3.1 with a cached session and both suites.
    Store(Id(2), 0x66, 0, 0, 0);
    PlantDistinct(kCtx, 0x830, 4);
    Bytes_ body = {3, 1};
    const Bytes_ random = Id(0x40), id = Id(2);
    body.insert(body.end(), random.begin(), random.end());
    body.push_back(32);
    body.insert(body.end(), id.begin(), id.end());
    body.insert(body.end(), {0x00, 0x04, 0x00, 0x04, 0x00, 0x05, 0x01, 0x00});
    PlantBytes(kBody, body);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslProcessClientHello_routine, {kCtx, kBody});
        // The cached session's secret restored with it.
        watch.ExpectChanges({{kCtx + kSslClientRandom, random},
                             {kCtx + kSslKeyBlock, id},
                             fentest::At8(kCtx + kSslSessionHeld, 1),
                             {kCtx + kSslSecret, Bytes_(48, 0x66)},
                             fentest::At16(kCtx + kSslSuite, 5),
                             fentest::At8(kCtx + kSslState, 1)});
    }
    // No common suite, and a session id of another length: 0 stored, the
    // state stays; major version 2: untouched.
    PlantDistinct(kCtx, 0x830, 5);
    body[34] = 31;                    // one byte short: the id's last byte counts as the list length's first
    body[69] = 0x0A, body[71] = 0x2F; // the suites' high bytes, after the 32-byte id and the list length
    body.erase(body.begin() + 35);
    PlantBytes(kBody, body);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslProcessClientHello_routine, {kCtx, kBody});
        watch.ExpectChanges({{kCtx + kSslClientRandom, random},
                             fentest::At8(kCtx + kSslSessionHeld, 0),
                             fentest::At16(kCtx + kSslSuite, 0)});
    }
    // A session id longer than a byte's sign: the list follows it, not bytes in front of the body.
    {
        Bytes_ longId = {3, 1};
        longId.insert(longId.end(), random.begin(), random.end());
        longId.push_back(0x85);
        longId.insert(longId.end(), 0x85, 0x85);
        longId.insert(longId.end(), {0x00, 0x02, 0x00, 0x04});
        PlantZero(kBody - 0x100, 0x100); // nothing to find in front of it
        PlantBytes(kBody, longId);
        PlantDistinct(kCtx, 0x830, 8);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslProcessClientHello_routine, {kCtx, kBody});
        watch.ExpectChanges({{kCtx + kSslClientRandom, random},
                             fentest::At8(kCtx + kSslSessionHeld, 0),
                             fentest::At16(kCtx + kSslSuite, 4),
                             fentest::At8(kCtx + kSslState, 1)});
        PlantBytes(kBody, body);
    }
    // Major version 2, 4 or one past a byte's sign: not SSL 3.x, the context untouched. The
    // version's bytes go to the check as they are, a minor one past the sign too.
    Through(SslVersionSupported_routine.address, &SslVersionSupported);
    for (u8 major : {2, 4, 0x83}) {
        SCOPED_TRACE(major);
        PlantDistinct(kCtx, 0x830, 6);
        Put8(kBody, major);
        Put8(kBody + 1, 0xF1);
        const size_t from = fentest::callLog.calls.size();
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslProcessClientHello_routine, {kCtx, kBody});
        watch.ExpectUnchanged();
        ExpectCallsTo(SslVersionSupported_routine, {{major, 0xF1}}, from);
    }

    // SSL 2.0 form: the challenge becomes the client random, right-aligned.
    for (u32 c : {16u, 40u}) {
        SCOPED_TRACE(c);
        PlantDistinct(kCtx, 0x830, static_cast<u8>(c));
        Put8(kCtx + kSslSessionHeld, 1);
        Bytes_ v2 = {3, 0, 0, 6, 0, 2, 0, static_cast<u8>(c), 0x01, 0x00, 0x80, 0x00, 0x00, 0x04, 0xEE, 0xEE};
        Bytes_ challenge(c);
        for (u32 i = 0; i < c; i++) challenge[i] = static_cast<u8>(0x90 + i);
        v2.insert(v2.end(), challenge.begin(), challenge.end());
        PlantBytes(kBody, v2);
        Bytes_ expected(32, 0);
        for (u32 i = 0; i < 32; i++)
            if (c < 32 ? i >= 32 - c : true) expected[i] = c < 32 ? challenge[i - (32 - c)] : challenge[i];
        // The random zero-padded in front, the suite, no session, on to state 1: nothing else.
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslProcessClientHelloV2_routine, {kCtx, kBody});
        watch.ExpectChanges({{kCtx + kSslClientRandom, expected},
                             fentest::At16(kCtx + kSslSuite, 4),
                             fentest::At8(kCtx + kSslSessionHeld, 0),
                             fentest::At8(kCtx + kSslState, 1)});
    }
    // No common suite, or a version it does not speak: the context stays as it was.
    for (const Bytes_& v2 : {Bytes_{3, 0, 0, 6, 0, 0, 0, 16, 0x01, 0x00, 0x80, 0x00, 0x00, 0x2F},
                             Bytes_{2, 0, 0, 6, 0, 0, 0, 16, 0x01, 0x00, 0x80, 0x00, 0x00, 0x04},
                             Bytes_{4, 0, 0, 6, 0, 0, 0, 16, 0x01, 0x00, 0x80, 0x00, 0x00, 0x04},
                             Bytes_{0x83, 0xF1, 0, 6, 0, 0, 0, 16, 0x01, 0x00, 0x80, 0x00, 0x00, 0x04}}) {
        PlantDistinct(kCtx, 0x830, 7);
        Put8(kCtx + kSslSessionHeld, 1);
        PlantBytes(kBody, v2);
        PlantBytes(kBody + v2.size(), Bytes_(16, 0x90));
        const size_t from = fentest::callLog.calls.size();
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslProcessClientHelloV2_routine, {kCtx, kBody});
        watch.ExpectUnchanged();
        ExpectCallsTo(SslVersionSupported_routine, {{v2[0], v2[1]}}, from);
    }
}

} // namespace
