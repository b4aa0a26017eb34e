// The acceptance of the peer's datagrams on a real console, with the real
// scramble, cipher and byte services; replies are built in guest memory the
// way a peer sends them (identities scrambled with the library's routine).
// The settings and item record parsers (their case code is interpreted game
// data) are doubles on their contracts. Two library instances, each with its
// own state and identity blocks behind the image's words, exchange a hello
// and a ciphered mask request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"

namespace peer_replies_test {
namespace {
using namespace peertest;
using Bytes_ = std::vector<u8>;

class TlibRepliesTest : public PeerTest {
protected:
    static constexpr u32 kMsg = 0x02160000, kGlobalId = 0x02161000, kKeyText = 0x02161020, kCrcTable = 0x02162000,
                         kCipherKeys = 0x02163000, kTable = 0x02163100, kScratch = 0x02164000, kSettings = 0x02165000,
                         kFlag = 0x02165200, kItems = 0x02166000, kExtra = 0x02167000;
    static constexpr u32 kPeerIdPool = 0x0232F068;

    void SetUp() override {
        PeerTest::SetUp();
        PlantString(kKeyText, "Gloam!");
        for (u32 pool : {0x0232F064u, 0x0232F0F8u}) Plant32(pool, kKeyText);
        for (u32 pool : {0x0232F068u, 0x0232F0ACu}) Plant32(pool, kGlobalId);
        Fill(kGlobalId, 8, 0);
        Plant32(0x0232FBB0, kCrcTable), Plant32(0x0232FC20, 0xEDB88320), Plant32(0x0232FB48, 0);
        Plant32(0x0232FA2C, kCipherKeys), Plant32(0x0232FA30, kCipherKeys + 2);
        Plant32(0x0232FAB4, kCipherKeys + 0x10), Plant32(0x0232FAB8, kCipherKeys + 0x12);
        Plant32(0x0232EDF4, kSettings), Plant32(0x0232EDF8, kFlag), Plant32(0x0232EEC8, kItems);
        Plant32(0x0232EECC, kExtra), Plant32(0x0232EED0, kCore);
        Plant32(kRandom + kRandomSeeded, 1), Plant32(kRandom + kRandomMultiplier, 0x41C64E6D);
        Plant32(kRandom + kRandomIncrement, 0x3039), Plant32(kRandomScalePool, 0xFFFF);
        // The console's three table entries.
        for (u32 k = 0; k < 3; k++)
            PlantBytes(kTable + 8 * k, {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56, 0x01, static_cast<u8>(0x10 * k)});
    }
    // A peer's datagram in the receive buffer: the header with the scrambled
    // identity (`id`, 8 bytes), then the body; the received length kept swapped.
    void PlantDatagram(u32 type, const Bytes_& id, const Bytes_& body, u32 flags = 0, u32 check = 0) {
        Fill(kMsg, 0x200, 0);
        PlantBytes(kScratch, id);
        Call(TlibIdentityScramble_routine, {kScratch, 8, kKeyText, 6});
        const u32 n = static_cast<u32>(body.size());
        Bytes_ h = {0,
                    1,
                    0,
                    0,
                    0,
                    0,
                    static_cast<u8>(type >> 8),
                    static_cast<u8>(type),
                    0,
                    0,
                    static_cast<u8>(n >> 8),
                    static_cast<u8>(n),
                    static_cast<u8>(flags >> 8),
                    static_cast<u8>(flags),
                    static_cast<u8>(check),
                    17};
        const Bytes_ scrambled = Bytes(kScratch, 8);
        h.insert(h.end(), scrambled.begin(), scrambled.end());
        h.insert(h.end(), body.begin(), body.end());
        PlantBytes(kMsg + kRecvDatagram, h);
        const u32 length = 24 + n;
        Plant32(kMsg + kRecvLength, (length & 0xFF) << 8 | length >> 8);
    }
    // The identity a reply to entry k carries: the entry's identifier, its sequence + `step`.
    Bytes_ ReplyId(u32 k, u32 step = 1) {
        Bytes_ id = Bytes(kTable + 8 * k, 8);
        const u32 seq = (id[6] << 8 | id[7]) + step;
        id[6] = static_cast<u8>(seq >> 8), id[7] = static_cast<u8>(seq);
        return id;
    }
    static Bytes_ ResultRecord(s32 code) {
        const u32 c = static_cast<u32>(code);
        return {
            7,
            0x5A, // the type a byte: the one after it set
            0,    4, static_cast<u8>(c >> 24), static_cast<u8>(c >> 16), static_cast<u8>(c >> 8), static_cast<u8>(c)};
    }
    // A reply handler's call under a watch: `own` its whole effect besides the blocks the
    // scramble and cipher work in (the application's) and the cipher's CRC table and keys (their
    // own tests check them); the caller's counter starts at 3 above a halfword (the dispatcher
    // never resets it), so a clear or a count stored narrow shows.
    u32 Reply(u32 handler, u32 step, const std::vector<ChangedBytes>& own) {
        Plant32(kCounter, kCounterStart);
        MemoryWatch watch = WatchMemory();
        const u32 next = Call(fen::Routine{handler, 2}, {step, kMsg, kCounter, kTable}).r0;
        watch.ExpectChanges(WorkAsLeft(watch) + own);
        return next;
    }
    std::vector<ChangedBytes> WorkAsLeft(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kArenaStart, next_},
                                   {0x02170000, 0x02180000},
                                   {kCrcTable, kCrcTable + 0x400},
                                   {kCipherKeys, kCipherKeys + 0x100}});
    }
    // The datagram's identity as a check leaves it: unscrambled in place.
    ChangedBytes Unscrambled(const Bytes_& id) { return {kMsg + kRecvDatagram + kPeerIdentity, id}; }
    // The counter as Reply left it: v counted from its 3, or 0 when cleared.
    ChangedBytes Counter(u32 v) { return At32(kCounter, v == 0 ? 0 : kCounterStart - 3 + v); }
    static constexpr u32 kCounterStart = 0x10003;
    ChangedBytes LastError(u32 v) { return At32(kCore + kCoreLastError, v); }
    static constexpr u32 kCounter = 0x02168000;
};

TEST_F(TlibRepliesTest, TheGateLearnsThePeerFromItsHelloOnly) {
    const Bytes_ peer = {0x00, 0x1F, 0x32, 0xAA, 0xBB, 0xCC, 0x12, 0x34};
    Bytes_ other = peer;
    other[5] ^= 1;
    // The identity is unscrambled on the frame: only a learned peer's is written.
    const struct {
        const char* what;
        u32 type;
        Bytes_ sender;
        u32 result;
        bool learns;
    } cases[] = {
        {"no hello seen yet", 0x2000, peer, 2, false},
        {"the hello's sender is the known peer", 0x1000, peer, 0, true},
        {"the known peer", 0x2000, peer, 0, false},
        {"another peer", 0x2000, other, 1, false},
        {"a second hello is not learned", 0x1000, other, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlantDatagram(c.type, c.sender, {});
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibPacketCheck_routine, {kMsg + kRecvDatagram}).r0, c.result);
        watch.ExpectChanges(WorkAsLeft(watch) +
                            (c.learns ? std::vector{ChangedBytes{kGlobalId, peer}} : std::vector<ChangedBytes>{}));
    }
    EXPECT_EQ(Bytes(kGlobalId, 8), peer);
    // Only the first six bytes of the block tell a learned peer: its last two alone are none.
    Fill(kGlobalId, 8, 0);
    PlantBytes(kGlobalId + 6, {0x12, 0x34});
    PlantDatagram(0x2000, peer, {});
    EXPECT_EQ(Call(TlibPacketCheck_routine, {kMsg + kRecvDatagram}).r0, 2u);
    Returns(kAllocFn, 0);
    Plant32(kCore + kCoreLastError, 1);
    EXPECT_EQ(CallChanging(TlibPacketCheck_routine, {kMsg + kRecvDatagram}, {LastError(2)}), static_cast<u32>(-100));
}

TEST_F(TlibRepliesTest, CipheredBodiesAreDecipheredInPlaceOrRefused) {
    const Bytes_ peer = {0x00, 0x1F, 0x32, 0xAA, 0xBB, 0xCC, 0x12, 0x34}, plain = {7, 0, 0, 4, 0, 0, 0, 0};
    PlantBytes(kGlobalId, peer);
    // The peer's body: length, prefix, ciphertext made with the library's own encipher.
    PlantBytes(kScratch + 0x100, plain);
    Call(TlibBodyEncrypt_routine, {kScratch + 0x100, kScratch + 0x204, 8, kScratch + 0x300},
         {kScratch + 0x202, kGlobalId, 8});
    Bytes_ body = {0, 8};
    const Bytes_ rest = Bytes(kScratch + 0x202, 10);
    body.insert(body.end(), rest.begin(), rest.end());
    const u32 check = Peek8(kScratch + 0x300);
    struct Case {
        const char* what;
        u32 check, receivedCut;
        bool noMemory;
        u32 result, error;
        std::vector<u32> sizes; // the blocks asked for
    };
    // The identity's two scramble blocks (4 and 8 bytes) come first; then the plaintext's block of
    // the body's length and the decipher's permutation of as many entries.
    for (const Case& c : {Case{"good", check, 0, false, 0, 1, {4, 8, 8, 8}},
                          Case{"wrong check byte", check ^ 0x40, 0, false, 200, 18, {4, 8, 8, 8}},
                          Case{"no permutation block", check, 0, true, 100, 2, {4, 8, 8}},
                          Case{"length beyond the datagram", check, 1, false, 200, 1, {4, 8}}}) {
        SCOPED_TRACE(c.what);
        Plant32(kCore + kCoreLastError, 1);
        Fake(kAllocFn, [next = 0x02178000u](u32*) mutable { return next += 0x400; });
        PlantDatagram(0x2000, peer, body, 1, c.check);
        std::vector<u32> sizes;
        Fake(kAllocFn, [&sizes, c, n = 0u, next = 0x02170000u](u32* r) mutable {
            sizes.push_back(r[0]);
            next += 0x400;
            return c.noMemory && ++n > 2 ? 0u : next;
        });
        if (c.receivedCut != 0) {
            const u32 length = 24 + 12 - c.receivedCut;
            Plant32(kMsg + kRecvLength, (length & 0xFF) << 8 | length >> 8);
        }
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibPacketCheck_routine, {kMsg + kRecvDatagram}).r0, c.result);
        // Deciphered: the plaintext over the body's start and its length (big-endian) in the
        // header; otherwise the ciphertext stays. The last error as the decipher left it.
        std::vector<ChangedBytes> rows{LastError(c.error)};
        if (c.result == 0)
            rows = rows + std::vector{ChangedBytes{kMsg + kRecvDatagram + 24, plain},
                                      ChangedBytes{kMsg + kRecvDatagram + 10, {0, 8}}};
        watch.ExpectChanges(WorkAsLeft(watch) + rows);
        EXPECT_EQ(sizes, c.sizes);
    }
}

TEST_F(TlibRepliesTest, ReplyIdentityMustMatchTheEntryAndItsNextSequence) {
    struct Case {
        const char* what;
        Bytes_ id;
        u32 result;
    };
    Bytes_ wrongId = ReplyId(0);
    wrongId[0] ^= 1;
    for (const Case& c :
         {Case{"next sequence", ReplyId(0), 0}, Case{"same sequence", ReplyId(0, 0), static_cast<u32>(-2)},
          Case{"two ahead", ReplyId(0, 2), static_cast<u32>(-2)}, Case{"other identifier", wrongId, ~0u}}) {
        SCOPED_TRACE(c.what);
        PlantBytes(kScratch, c.id);
        Call(TlibIdentityScramble_routine, {kScratch, 8, kKeyText, 6});
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibReplyIdentityCheck_routine, {kTable, kScratch}).r0, c.result);
        watch.ExpectChanges(WorkAsLeft(watch) + std::vector{ChangedBytes{kScratch, c.id}}); // unscrambled in place
    }
    // Sequence 65535: the reply would need 65536, which 16 bits cannot carry.
    Put8(kTable + 6, 0xFF), Put8(kTable + 7, 0xFF);
    for (u32 seq : {0u, 0xFFFFu}) {
        Bytes_ id = Bytes(kTable, 8);
        id[6] = static_cast<u8>(seq >> 8), id[7] = static_cast<u8>(seq);
        PlantBytes(kScratch, id);
        Call(TlibIdentityScramble_routine, {kScratch, 8, kKeyText, 6});
        EXPECT_EQ(Call(TlibReplyIdentityCheck_routine, {kTable, kScratch}).r0, static_cast<u32>(-2)) << seq;
    }
}

TEST_F(TlibRepliesTest, ReplyHandlersMoveOnRejectOrEndTheExchange) {
    const u32 h0 = TlibReplyState0_routine.address, h1 = TlibReplyState1_routine.address,
              h2 = TlibReplyState2_routine.address;
    // Each record's type a byte, the one after it set.
    const Bytes_ settings = {1, 0x5A, 0, 4, 2, 0, 0, 1}, items = {9, 0x5A, 0, 4, 1, 0, 0, 0};
    struct Case {
        const char* what;
        u32 handler, step, entry, seqStep;
        Bytes_ body;
        u32 flags;
        u32 next, counter, error;
    };
    const u32 kept = 3;
    for (const Case& c : {
             Case{"state 0 settings", h0, 0, 0, 1, settings, 0x10, 1, 0, 1},
             Case{"state 0 in step 1", h0, 1, 0, 1, settings, 0, 1, kept + 1, 1},
             Case{"state 0 wrong sequence", h0, 0, 0, 0, settings, 0, 0, kept + 1, 1},
             Case{"state 0 empty value", h0, 0, 0, 1, {1, 0, 0, 0}, 0, 0, kept + 1, 1},
             Case{"state 0 result 0 fails", h0, 0, 0, 1, ResultRecord(0), 0, ~0u, kept, 24},
             Case{"state 0 result -2", h0, 0, 0, 1, ResultRecord(-2), 0, ~0u, kept, 20},
             Case{"state 0 other record", h0, 0, 0, 1, {3, 0, 0, 1, 0}, 0, 0, kept + 1, 1},
             Case{"state 1 items meet the request", h1, 1, 1, 1, items, 0, 2, 0, 1},
             Case{"state 1 result -3", h1, 1, 1, 1, ResultRecord(-3), 0, ~0u, kept, 21},
             Case{"state 1 entry 0's identity", h1, 1, 0, 1, items, 0, 1, kept + 1, 1},
             Case{"state 1 empty value", h1, 1, 1, 1, {9, 0, 0, 0}, 0, 1, kept + 1, 1},
             Case{"state 2 empty result", h2, 2, 2, 1, {7, 0, 0, 0}, 0, 2, kept + 1, 1},
             Case{"state 2 result 0", h2, 2, 2, 1, ResultRecord(0), 0, 100, kept, 1},
             Case{"state 2 result 5", h2, 2, 2, 1, ResultRecord(5), 0, ~0u, kept, 24},
             Case{"state 2 not a result", h2, 2, 2, 1, settings, 0, 2, kept + 1, 1},
             Case{"state 2 entry 0's identity", h2, 2, 0, 1, ResultRecord(0), 0, 2, kept + 1, 1},
             Case{"state 2 in step 0", h2, 0, 2, 1, ResultRecord(0), 0, 0, kept + 1, 1},
         }) {
        SCOPED_TRACE(c.what);
        Plant32(kCore + kCoreLastError, 1);
        Plant32(kCore + kCoreRequested, 1), Plant32(kCore + kCoreOffered, 0);
        Plant32(kFlag, 7);
        Ov2Fake(TlibSettingsRecordParse_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], kMsg + 40);
            EXPECT_EQ(r[1], kSettings);
            return 0u;
        });
        Ov2Fake(TlibItemRecordParse_routine.address, [](u32* r) {
            EXPECT_EQ(std::vector<u32>({r[0], r[1], r[2], r[3], fen::StackArg(0)}),
                      (std::vector<u32>{0, kMsg + 36, 8, kItems, kExtra}));
            RecompWrite32(kCore + kCoreOffered, 5);
            return 0u;
        });
        PlantDatagram(0x0101, ReplyId(c.entry, c.seqStep), c.body, c.flags);
        // A handler in its own state unscrambles the identity; state 0's settings set the flag
        // (bit 4 of the reply's flags); state 1's items clear the item table before the parse.
        const u32 state = c.handler == h0 ? 0 : c.handler == h1 ? 1 : 2;
        std::vector<ChangedBytes> rows{Counter(c.counter), LastError(c.error)};
        if (c.step == state) rows.push_back(Unscrambled(ReplyId(c.entry, c.seqStep)));
        if (state == 0 && c.step == 0 && c.next == 1) rows.push_back(At32(kFlag, 1));
        if (state == 1 && c.step == 1 && c.body == items && c.entry == 1)
            rows = rows + std::vector{ZerosAt(kItems, 1696), At32(kCore + kCoreOffered, 5)};
        EXPECT_EQ(Reply(c.handler, c.step, rows), c.next);
    }
}

TEST_F(TlibRepliesTest, StateOneKeepsItsCounterWhenNoOfferedKindIsRequested) {
    Ov2Fake(TlibItemRecordParse_routine.address, [](u32* r) {
        RecompWrite32(kCore + kCoreOffered, 2);
        return 0u;
    });
    Plant32(kCore + kCoreRequested, 1);
    Plant32(kCore + kCoreOffered, 0x5A5A5A5A);
    PlantDatagram(0x0101, ReplyId(1), {9, 0, 0, 4, 1, 0, 0, 0});
    // The counter stays as it was: stored by nothing.
    EXPECT_EQ(Reply(TlibReplyState1_routine.address, 1,
                    {Unscrambled(ReplyId(1)), ZerosAt(kItems, 1696), At32(kCore + kCoreOffered, 2)}),
              1u);
    // A refused record list, and one longer than the datagram, are rejections.
    Returns(TlibItemRecordParse_routine.address, static_cast<u32>(-4));
    PlantDatagram(0x0101, ReplyId(1), {9, 0, 0, 4, 1, 0, 0, 0});
    EXPECT_EQ(Reply(TlibReplyState1_routine.address, 1, {Unscrambled(ReplyId(1)), ZerosAt(kItems, 1696), Counter(4)}),
              1u);
    Ov2Double(TlibItemRecordParse_routine.address, fentest::ReturnsValue(0));
    ForgetCalls();
    PlantDatagram(0x0101, ReplyId(1), {9, 0, 0, 4, 1, 0, 0, 0});
    Put8(kMsg + kRecvDatagram + 11, 9);
    EXPECT_EQ(Reply(TlibReplyState1_routine.address, 1, {Unscrambled(ReplyId(1)), Counter(4)}), 1u);
    EXPECT_EQ(Count(TlibItemRecordParse_routine.address), 0u);
}

TEST_F(TlibRepliesTest, StateZeroReportsASettingsFailure) {
    for (auto [parse, next, error, counter] :
         std::vector<std::tuple<u32, u32, u32, u32>>{{static_cast<u32>(-2), ~0u, 22, 3}, {~0u, 0, 1, 4}}) {
        Plant32(kCore + kCoreLastError, 1);
        Ov2Double(TlibSettingsRecordParse_routine.address, fentest::ReturnsValue(parse));
        PlantDatagram(0x0101, ReplyId(0), {1, 0, 0, 4, 2, 0, 0, 1});
        EXPECT_EQ(
            Reply(TlibReplyState0_routine.address, 0, {Unscrambled(ReplyId(0)), LastError(error), Counter(counter)}),
            next);
    }
}

// The dispatcher's acceptance over the real check and reply handlers: the
// reply type picks the handler, the identity gate and the handler's own
// checks decide; a move to the next state clears the caller's counter, a
// rejection counts in it.
TEST_F(TlibRepliesTest, PacketAcceptRunsTheCheckAndTheHandlerOfTheReplyType) {
    Plant32(kAcceptType0Pool, 0x0101), Plant32(kAcceptType1Pool, 0x0102), Plant32(kAcceptType2Pool, 0x0103);
    // Each record's type a byte, the one after it set.
    const Bytes_ settings = {1, 0x5A, 0, 4, 2, 0, 0, 1}, items = {9, 0x5A, 0, 4, 1, 0, 0, 0};
    Bytes_ stranger = ReplyId(0);
    stranger[2] ^= 0x40;
    struct Case {
        const char* what;
        u32 state, type;
        Bytes_ id, body;
        u32 next, counter, error;
    };
    const u32 kept = 3;
    for (const Case& c : {
             Case{"the settings reply", 0, 0x0101, ReplyId(0), settings, 1, 0, 1},
             Case{"a stranger's settings reply", 0, 0x0101, stranger, settings, 0, kept + 1, 1},
             Case{"the item reply", 1, 0x0102, ReplyId(1), items, 2, 0, 1},
             Case{"the item reply in state 0", 0, 0x0102, ReplyId(1), items, 0, kept + 1, 1},
             Case{"the result reply", 2, 0x0103, ReplyId(2), ResultRecord(0), 100, kept, 1},
             Case{"a failed result", 2, 0x0103, ReplyId(2), ResultRecord(5), ~0u, kept, 24},
             Case{"a type no state has", 2, 0x0104, ReplyId(2), ResultRecord(0), 2, kept, 1},
         }) {
        SCOPED_TRACE(c.what);
        // The known peer, learned from its hello: the console's own identifier here.
        PlantBytes(kGlobalId, Bytes(kTable, 8));
        Plant32(kCore + kCoreLastError, 1);
        Plant32(kCore + kCoreRequested, 1), Plant32(kCore + kCoreOffered, 0);
        Ov2Double(TlibSettingsRecordParse_routine.address, fentest::ReturnsValue(0));
        Ov2Fake(TlibItemRecordParse_routine.address, [](u32*) {
            RecompWrite32(kCore + kCoreOffered, 1);
            return 0u;
        });
        PlantDatagram(c.type, c.id, c.body);
        Plant32(kCounter, kept);
        EXPECT_EQ(Call(TlibPacketAccept_routine, {c.state, kMsg, kCounter, kTable}, {3}).r0, c.next);
        EXPECT_EQ(Peek32(kCounter), c.counter);
        EXPECT_EQ(Peek32(kCore + kCoreLastError), c.error);
    }
}

TEST_F(TlibRepliesTest, ElementReadersCopyBoundedValues) {
    const u32 c = kScratch, out = kScratch + 0x400;
    // List B: a 64-byte value, then a text; then a value too long, a bad text, an unknown type.
    struct Case {
        const char* what;
        Bytes_ list;
        u32 result, length;
    };
    Bytes_ value64(64, 0x5A);
    Bytes_ first = {48, 1, 0, 64, 0, 70};
    first.insert(first.end(), value64.begin(), value64.end());
    Bytes_ good = first;
    good.insert(good.end(), {53, 0, 0, 3, 0, 0, 'a', 'b', 0});
    Bytes_ tooLong = {64, 0, 0, 65, 0, 0};
    // A call whose whole effect is `rows`; the copy stores an odd last byte with its neighbour,
    // which it puts back (the bytes at `kept`).
    auto parse = [&](const fen::Routine& routine, const std::vector<ChangedBytes>& rows, std::vector<u32> kept) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, {c, out}).r0;
        std::vector<ChangedBytes> all = rows;
        for (u32 k : kept) all.push_back(watch.Kept(k, 1));
        watch.ExpectChanges(all);
        return result;
    };
    for (const Case& k : {Case{"value and text", good, 0, 64}, Case{"65 bytes", tooLong, ~0u, 0},
                          Case{"text without its zero", {69, 0, 0, 2, 0, 0, 'a', 'b'}, ~0u, 0},
                          Case{"empty text", {69, 0, 0, 0, 0, 0}, 0, 0},
                          Case{"type 32 is list A's", {32, 0, 0, 1, 0, 0, 1}, ~0u, 0}}) {
        SCOPED_TRACE(k.what);
        Fill(c, 0x300, 0), Fill(out, 120, 0xEE);
        PlantBytes(c + 6, k.list);
        // The value's length as a word, the value at +48, the text at +8; nothing for what is refused.
        std::vector<ChangedBytes> rows;
        if (k.length == 64)
            rows = {At32(out + 4, 64), ChangedBytes{out + 48, value64}, ChangedBytes{out + 8, {'a', 'b', 0}}};
        EXPECT_EQ(
            parse(TlibElementsParseB_routine, rows, k.length == 64 ? std::vector{out + 11} : std::vector<u32>{}),
            k.result);
    }
    // A text of 33 bytes, its zero the last, is the longest taken; one of 34 is refused.
    for (u32 n : {33u, 34u}) {
        SCOPED_TRACE(n);
        Bytes_ text(n, 't');
        text.back() = 0;
        Bytes_ list = {53, 0, 0, static_cast<u8>(n), 0, 0};
        list.insert(list.end(), text.begin(), text.end());
        Fill(c, 0x300, 0), Fill(out, 120, 0xEE);
        PlantBytes(c + 6, list);
        EXPECT_EQ(n == 33 ? parse(TlibElementsParseB_routine, {ChangedBytes{out + 8, text}}, {out + 8 + n})
                          : parse(TlibElementsParseB_routine, {}, {}),
                  n == 33 ? 0u : ~0u);
    }
    // An element whose next offset points at itself is refused rather than walked for ever.
    Fill(c, 0x40, 0), Fill(out, 120, 0xEE);
    PlantBytes(c + 6, {48, 1, 0, 1, 0, 8, 7, 0, 48, 0, 0, 1, 0, 8, 7, 0});
    EXPECT_EQ(parse(TlibElementsParseB_routine, {At32(out + 4, 1), At8(out + 48, 7)}, {out + 49}), ~0u);
    PlantBytes(c + 6, {48, 1, 0, 1, 0, 8, 7, 0, 53, 0, 0, 0, 0, 0});
    EXPECT_EQ(parse(TlibElementsParseB_routine, {At32(out + 4, 1), At8(out + 48, 7)}, {out + 49}), 0u)
        << "a forward offset is followed";
    // The single type-112 element: its value's bytes, no more (the type a byte: the one after it set).
    PlantBytes(c + 6, {112, 0x5A, 0, 2, 0, 0, 0x9C, 0x9D, 0x9E});
    Fill(out, 4, 0xEE);
    EXPECT_EQ(CallChanging(TlibElementValue112_routine, {c, out}, {ChangedBytes{out, {0x9C, 0x9D}}}), 0u);
    PlantBytes(c + 6, {112, 0, 0, 0});
    EXPECT_EQ(CallChanging(TlibElementValue112_routine, {c, out}, {}), ~0u);
    for (u32 type : {111u, 113u}) {
        PlantBytes(c + 6, {static_cast<u8>(type), 0, 0, 1});
        EXPECT_EQ(CallChanging(TlibElementValue112_routine, {c, out}, {}), ~0u) << type;
    }
    PlantBytes(c, {1, 2, 3, 4, 5});
    for (auto [n, v] : std::vector<std::pair<u32, u32>>{{3, 0x030201}, {0, 0}, {~0u, 0}, {5, 0x04030201}, {1, 1}})
        EXPECT_EQ(CallChanging(TlibLeUintRead_routine, {c, n}, {}), v) << n;
}

// Two library instances, A (the console) and B (its peer), each with its own
// state block and identity block behind the image's words: A's hello makes A
// B's known peer, and A's ciphered mask request is deciphered by B.
TEST_F(TlibRepliesTest, TwoInstancesExchangeAHelloAndACipheredMaskRequest) {
    const u32 kCoreA = 0x02169000, kCoreB = 0x0216A000, kIdA = 0x0216B000, kIdB = 0x0216B010, kDatagramA = 0x0216C000,
              kFlagsA = 0x0216D000;
    auto instance = [&](u32 core, u32 id) {
        for (u32 pool : {kStepCorePool, kReleaseCorePool, kInitCorePool, kErrorSetCorePool, kErrorGetCorePool,
                         0x0232F6C0u, 0x0232F7A0u, 0x0232F80Cu, 0x0232F8A0u, 0x0232F9B0u})
            Plant32(pool, core);
        for (u32 pool : {0x0232F6C8u, 0x0232F8F4u, 0x0232F068u, 0x0232F0ACu}) Plant32(pool, id);
    };
    Fill(kCoreA, 0x40, 0), Fill(kCoreB, 0x40, 0), Fill(kIdA, 32, 0);
    Plant32(kCoreA + kCoreBuffer, kDatagramA), Plant32(kCoreA + kCoreBodyMode, 1);
    Plant32(kCoreA + kCoreRequested, 0xB), Plant32(kCoreA + kCorePayload, kKeyText);
    Plant32(kCoreA + kCorePayloadLength, 3);
    for (u32 pool : {0x0232F6C4u, 0x0232F7A4u}) Plant32(pool, kBufferBytes);
    for (u32 pool : {0x0232F6CCu, 0x0232F7A8u}) Plant32(pool, kKeyText);
    for (u32 pool : {0x0232F89Cu, 0x0232F9B4u}) Plant32(pool, kFlagsA);
    Plant32(kStage + kStageWord, ~0u);
    Plant32(kRandom + kRandomSeeded, 1), Plant32(kRandom + kRandomMultiplier, 0x41C64E6D);
    Plant32(kRandom + kRandomIncrement, 0x3039), Plant32(kRandomScalePool, 0xFFFF);
    // What A sends arrives in B's receive buffer as overlay 0 would deliver it.
    Fake(SockSendTo_routine.address, [&](u32* r) {
        Fill(kMsg, 0x200, 0);
        for (u32 i = 0; i < r[2]; i++) RecompWrite8(kMsg + kRecvDatagram + i, RecompRead8(r[1] + i));
        RecompWrite32(kMsg + kRecvLength, (r[2] & 0xFF) << 8 | r[2] >> 8);
        return r[2];
    });
    instance(kCoreA, kIdA);
    EXPECT_EQ(Call(TlibStateMessageSend_routine, {0, 0, kTable, 3}).r0, 0u);
    instance(kCoreB, kIdB);
    EXPECT_EQ(Call(TlibPacketCheck_routine, {kMsg + kRecvDatagram}).r0, 0u);
    EXPECT_EQ(Bytes(kIdB, 8), Bytes(kTable, 8)) << "B knows A by A's entry 0";
    instance(kCoreA, kIdA);
    EXPECT_EQ(Call(TlibStateMessageSend_routine, {1, 0, kTable, 3}).r0, 0u);
    EXPECT_EQ(Peek8(kMsg + kRecvDatagram + 13), 1u) << "ciphered";
    instance(kCoreB, kIdB);
    EXPECT_EQ(Call(TlibPacketCheck_routine, {kMsg + kRecvDatagram}).r0, 0u);
    EXPECT_EQ(Bytes(kMsg + kRecvDatagram + 10, 2), (Bytes_{0, 8}));
    EXPECT_EQ(Bytes(kMsg + kRecvDatagram + 24, 8), (Bytes_{2, 0, 0, 4, 0, 0, 0, 0xB})) << "A's requested kinds";
    // B unscrambles the identity A put on its mask request: entry 1.
    EXPECT_EQ(Call(TlibReplyIdentityCheck_routine, {kScratch + 0x800, kMsg + kRecvDatagram + 16}).r0, ~0u);
    EXPECT_EQ(Bytes(kMsg + kRecvDatagram + 16, 8), Bytes(kTable + 8, 8));
}

} // namespace
} // namespace peer_replies_test
