// A request's writes (sent at once, queued behind waiting bytes, through the
// record layer once the cipher is on) and received SSL records turned into
// response text, with the received bytes compacted only once they pile up.
#include "game/overlays/ov00/upclient/tests/upclient_fixture.h"

namespace upclient_test {
namespace {

class UpTransferTest : public UpClientTest {
protected:
    static constexpr u32 kWriteHook = 0x02070008, kReadHook = 0x0207000C, kSrc = 0x02124000, kSocket = 0x02150000;
    u32 req = 0;
    u32 taken = 60;   // bytes the socket takes per send, ~0u: the send fails
    u32 writable = 0; // polls that find the socket writable
    u32 pollFails = 0;
    void SetUp() override {
        UpClientTest::SetUp();
        req = Create();
        Plant32(req + kUhrSocket, kSocket);
        std::string src;
        for (int i = 0; i < 4000; i++) src += static_cast<char>('a' + i % 26);
        PlantString(kSrc, src);
        // The socket wrappers: sends of up to `taken` bytes, polls, the last error.
        Fake(ULibSockSend_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            return taken == ~0u ? ~0u : std::min(taken, r[2]);
        });
        Fake(ULibSockPoll_routine.address, [this](u32* r) {
            if (pollFails) return ~0u;
            const u32 ready = writable > 0 ? 1 : 0;
            if (writable) writable--;
            if (r[2]) Plant32(r[2], ready);
            if (r[3]) Plant32(r[3], 0);
            return ready;
        });
        SetSocketError(static_cast<u32>(-40));
    }
    u32 Write(u32 data, u32 n) { return Call(UpHttpsWrite_routine, {req, data, n}).r0; }
    std::vector<u8> Queued() {
        const u32 pos = Buf(req, kUhrSendBuf, kUbReadPos);
        return Bytes(Buf(req, kUhrSendBuf, kUbData) + pos, Buf(req, kUhrSendBuf, kUbLength) - pos);
    }
};

TEST_F(UpTransferTest, PlainWritesSendAtOnceAndQueueWhatTheSocketDidNotTake) {
    EXPECT_EQ(Write(kSrc, 100), 2u);
    ASSERT_EQ(CallsTo(ULibSockSend_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(ULibSockSend_routine.address)[0].r1, kSrc);
    EXPECT_EQ(CallsTo(ULibSockSend_routine.address)[0].r2, 100u);
    EXPECT_EQ(Queued(), Bytes(kSrc + 60, 40));
    EXPECT_EQ(Write(kSrc + 100, 10), 2u) << "behind the queued bytes, without a send";
    EXPECT_EQ(CallsTo(ULibSockSend_routine.address).size(), 1u);
    EXPECT_EQ(Queued(), Bytes(kSrc + 60, 50));
    // With the queue sent, a write the socket takes whole queues nothing.
    Plant32(req + kUhrSendBuf + kUbReadPos, Buf(req, kUhrSendBuf, kUbLength));
    taken = 1000;
    EXPECT_EQ(Write(kSrc, 30), 1u);
    EXPECT_TRUE(Queued().empty());
    taken = ~0u;
    EXPECT_EQ(Write(kSrc, 30), 0u);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(Peek32(req + kUhrError), kUpHttpsErrorSocket);
}

TEST_F(UpTransferTest, OnceTheCipherIsOnWritesGoThroughTheRecordLayerAndTheQueue) {
    Plant32(kUpBufRecordLimitPool, 16384);
    Plant32(req + kUhrSslMode, 1);
    Plant32(req + kUhrSslCipherOn, 1);
    Plant32(req + kUhrSslWriteHook, kWriteHook);
    // The write hook's contract: one record at the output address, free lowered by its size.
    Fake(kWriteHook, [this](u32* r) {
        const u32 out = fen::StackArg(0), freeCell = fen::StackArg(1);
        for (u32 i = 0; i < r[3]; i++) Put8(out + i, Peek8(r[2] + i) ^ 0xFF);
        nds->Poke32(freeCell, RecompRead32(freeCell) - r[3]);
        return 1u;
    });
    struct Case {
        const char* what;
        u32 writable, pollFails, result, queued;
    } cases[] = {{"all sent", 1, 0, 1, 0}, {"part waits", 0, 0, 2, 20}, {"the flush fails", 0, 1, 0, 40}};
    taken = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writable = c.writable, pollFails = c.pollFails;
        EXPECT_EQ(Write(kSrc, 20), c.result);
        EXPECT_EQ(Buf(req, kUhrSendBuf, kUbLength), c.queued);
    }
    EXPECT_EQ(Bytes(Buf(req, kUhrSendBuf, kUbData), 1), std::vector<u8>{static_cast<u8>('a' ^ 0xFF)});
    // Only records reached the socket.
    ASSERT_EQ(CallsTo(ULibSockSend_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(ULibSockSend_routine.address)[0].r2, 20u);
    EXPECT_EQ(Peek32(req + kUhrError), kUpHttpsErrorSocket) << "the failed poll";
}

// The read hook's contract over a record layer of 100-byte records: whole
// records consumed (avail out), their plaintext produced (free out); 2 when
// the output has no room for a record.
class UpSslReceiveTest : public UpTransferTest {
protected:
    u32 answer = 1, overConsume = 0;
    void SetUp() override {
        UpTransferTest::SetUp();
        Plant32(req + kUhrSslReadHook, kReadHook);
        Fake(kReadHook, [this](u32* r) {
            EXPECT_EQ(r[0], req);
            EXPECT_EQ(r[1], req + kUhrSslSlot);
            const u32 out = fen::StackArg(0), freeCell = fen::StackArg(1);
            const u32 avail = RecompRead32(r[3]), room = RecompRead32(freeCell);
            if (answer != 1) return answer;
            if (avail < 100) {
                nds->Poke32(r[3], 0), nds->Poke32(freeCell, 0);
                return 1u;
            }
            if (room < 100) {
                nds->Poke32(r[3], 0), nds->Poke32(freeCell, 0);
                return 2u;
            }
            for (u32 i = 0; i < 100; i++) Put8(out + i, Peek8(r[2] + i) - 32);
            nds->Poke32(r[3], 100 + overConsume), nds->Poke32(freeCell, 100);
            return 1u;
        });
    }
    void Received(u32 n) {
        Call(UpBufClear_routine, {req + kUhrSslRecvBuf});
        ASSERT_EQ(Call(UpBufAppend_routine, {req + kUhrSslRecvBuf, kSrc, n}).r0, 1u);
    }
    u32 Receive() { return Call(UpHttpsSslReceive_routine, {req}).r0; }
};

TEST_F(UpSslReceiveTest, WholeRecordsBecomeTextAndConsumedBytesAreCompactedPast255) {
    struct Case {
        u32 received, readPos, length;
        u32 leftFrom; // where the unread bytes came from in the source
    } cases[] = {{320, 0, 20, 300}, {220, 200, 220, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received);
        Call(UpBufClear_routine, {req + kUhrRecvBuf});
        Received(c.received);
        EXPECT_EQ(Receive(), 1u);
        const u32 records = c.received / 100 * 100;
        EXPECT_EQ(Buf(req, kUhrRecvBuf, kUbLength), records);
        std::string text;
        for (u32 i = 0; i < records; i++) text += static_cast<char>('A' + i % 26);
        EXPECT_EQ(String(Buf(req, kUhrRecvBuf, kUbData), records), text);
        EXPECT_EQ(Buf(req, kUhrSslRecvBuf, kUbReadPos), c.readPos);
        EXPECT_EQ(Buf(req, kUhrSslRecvBuf, kUbLength), c.length);
        const u32 ssl = Buf(req, kUhrSslRecvBuf, kUbData);
        EXPECT_EQ(Bytes(ssl + c.readPos, 20), Bytes(kSrc + c.leftFrom, 20));
    }
    // All of it consumed past 255: the buffer is emptied.
    Received(300);
    EXPECT_EQ(Receive(), 1u);
    EXPECT_EQ(Buf(req, kUhrSslRecvBuf, kUbLength), 0u);
    EXPECT_EQ(Buf(req, kUhrSslRecvBuf, kUbReadPos), 0u);
}

TEST_F(UpSslReceiveTest, AFullOutputGrowsTheResponseTextAndFailuresGiveZero) {
    ASSERT_EQ(Call(UpBufAppend_routine, {req + kUhrRecvBuf, kSrc, 2000}).r0, 1u);
    Received(100);
    EXPECT_EQ(Receive(), 1u);
    EXPECT_EQ(Buf(req, kUhrRecvBuf, kUbCapacity), 4096u) << "grown by its step";
    EXPECT_EQ(Buf(req, kUhrRecvBuf, kUbLength), 2100u);
    struct Case {
        const char* what;
        u32 answer, overConsume, failGrowth;
    } cases[] = {{"the hook fails", 3, 0, 0}, {"more consumed than available", 1, 1, 0}, {"no growth", 1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answer = c.answer, overConsume = c.overConsume;
        req = Create();
        Plant32(req + kUhrSslReadHook, kReadHook);
        Call(UpBufAppend_routine, {req + kUhrRecvBuf, kSrc, 2000}); // 47 bytes of room
        Received(100);
        if (c.failGrowth) failAt = allocations + 1;
        EXPECT_EQ(Receive(), 0u);
        EXPECT_EQ(Buf(req, kUhrSslRecvBuf, kUbReadPos), 0u) << "nothing taken";
        EXPECT_EQ(Buf(req, kUhrRecvBuf, kUbLength), 2000u);
        EXPECT_EQ(Peek32(req + kUhrError), 0u) << "the calling state sets the error";
        failAt = 0;
    }
}

} // namespace
} // namespace upclient_test
