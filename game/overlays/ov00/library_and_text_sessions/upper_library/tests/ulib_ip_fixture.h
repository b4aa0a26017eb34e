// The upper library's socket wrappers over the real socket layer and IP
// stack (sock_ip_fixture.h): the last-error word behind its pool word, the
// kind templates behind the socket call's words, the forwarders' targets, the
// allocator hooks of ulib_heap.h on a heap of their own, and the three socket
// routines that are not translated (the create, the connect core, the
// datagram arrival) played as their contracts have them.
#pragma once

#include <string>

#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ip_stack/socket/tests/sock_ip_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_heap.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace ulib_test {
using namespace ov00;

using socktest::Bytes_;
using socktest::KindTemplate;
using socktest::kOwnAddr;
using socktest::kPeerAddr;

constexpr u32 kStale = 0xCAFE0000; // a last error no call leaves

// What the heap model asks of its base, in the guest-thread rig's terms.
class SockIpWithPlanting : public socktest::SockIpTest {
protected:
    void Plant32(u32 a, u32 v) { Wr(a, v); }
    void Fill(u32 a, u32 n, u8 v) {
        for (u32 i = 0; i < n; i++) nds->ARM9Write8(a + i, v);
    }
    void Put8(u32 a, u32 v) { nds->ARM9Write8(a, static_cast<u8>(v)); }
    u32 Peek8(u32 a) { return Rd8(a); }
};

class ULibIpTest : public WithULibHeap<SockIpWithPlanting> {
protected:
    // Clear of the socket rig's records (0x0212xxxx, its heap at 0x0214xxxx)
    // and of the guest-thread fixture's routines at 0x0220xxxx.
    static constexpr u32 kULibState = 0x021D0000, kHookTable = 0x021D0100, kAllocHook = 0x021D0200,
                         kFreeHook = 0x021D0210, kReallocHook = 0x021D0220, kULibHeap = 0x021D1000,
                         kULibHeapEnd = 0x021D8000, kStreamTemplate = kTemplates,
                         kDatagramTemplate = kTemplates + 0x40, kIfAddress = 0x021D0300, kIfFirst = 0x021D0304,
                         kIfState = 0x021D0308;

    // The stream kind: 256-byte receive buffer released in 100-byte batches,
    // 200-byte send buffer, 256-byte ring; the datagram kind on worker 1
    // only, 256 bytes queued at most, its sends through the default record's
    // worker 2, whose send buffer frames datagrams of up to `defaultSend`
    // less the 42 bytes of the Ethernet, IPv4 and UDP headers.
    KindTemplate stream{kSockKindStream, 1, 256, 100, 200, 0, 0, 256, 0, {1024, 5, 4}, {1024, 5, 4}};
    KindTemplate datagram{kSockKindDatagram, 1, 64, 0, 0, 0, 0, 0, 256, {1024, 5, 4}, {0, 0, 0}};
    u32 defaultSend = 1024;
    u32 createResult = 0; // nonzero: what the create gives instead of a record
    u32 defaultRecord = 0;

    void SetUp() override {
        SockIpWithPlanting::SetUp();
        // The link's send-failed byte as the console starts it: no frame has
        // failed (LinkOutput sets it after each frame, and TcpOutput is a double).
        nds->ARM9Write8(kSendFailed, 0);
        PlantULibHeap(kHookTable, kAllocHook, kFreeHook, kReallocHook, kULibHeap, kULibHeapEnd);
        Wr(kULibSockStatePool, kULibState);
        Wr(kULibState + kUssLastError, kStale);
        Wr(kSockStreamTemplatePool, kStreamTemplate);
        Wr(kSockDatagramTemplatePool, kDatagramTemplate);
        Wr(kSockBindCorePool, SockBindCore_routine.address);
        // The forwarders' callers use them as the close and the shutdown.
        Wr(kSockCloseTargetPool, SockClose_routine.address);
        Wr(kSockShutdownTargetPool, SockShutdown_routine.address);
        // The commands those post run on the socket's worker.
        Wr(kSockCloseHandlerPool, SockCloseHandler_routine.address);
        Wr(kSockShutdownHandlerPool, SockShutdownHandler_routine.address);
        Wr(kSockSegmentRecordPool, 0x021D0400);
        Wr(0x021D0400 + kSockDefaultSegment, 1460);
        Wr(kSockIfAddressPool, kIfAddress);
        Wr(kSockIfFirstPool, kIfFirst);
        Wr(kSockIfStatePool, kIfState);
        Wr(kIfAddress, kOwnAddr);
        Wr(kIfFirst, kOwnAddr);
        Wr(kIfState, 0);

        // SockRecordCreate is not translated: (kind template) -> the new
        // record or -49; the record as the create command leaves it, a
        // datagram socket with its arrival routine.
        Fake(SockRecordCreate_routine.address, [this](u32* r) {
            EXPECT_TRUE(r[0] == kStreamTemplate || r[0] == kDatagramTemplate) << std::hex << r[0];
            if (createResult != 0) return createResult;
            return Nested([&] {
                const u32 s = Call(SockRecordNew_routine.address, {r[0]});
                Created(s);
                if (Rd8(s + kSockKind) == kSockKindDatagram)
                    Wr(s + kIcRxCallback, SockDatagramArrive_routine.address);
                return s;
            });
        });
        PlayDatagramArrival();
        // SockConnectCore is not translated: (socket, host-order port,
        // host-order address); a datagram socket keeps them as its default
        // peer; a stream socket already connected gives -30 (blocking) or 0,
        // one whose open failed the open's result, a created one posts the
        // open (blocking: its result; non-blocking: -26). The pending code of
        // an open still under way is a word of the ROM data: never asked here.
        Fake(SockConnectCore_routine.address, [this](u32* r) {
            const u32 s = r[0], flags = Rd16(s + kSockFlags);
            const bool blocking = Rd8(s + kSockBlocking) == 1;
            if ((flags & kSockFlagCreated) == 0) return static_cast<u32>(-39);
            if (Rd8(s + kSockKind) != kSockKindDatagram) {
                if ((flags & kSockFlagConnected) != 0) return blocking ? static_cast<u32>(-30) : 0u;
                if ((flags & kSockFlagOpening) != 0) {
                    EXPECT_NE(flags & kSockFlagOpenFailed, 0u) << "a connect while the open is under way";
                    return Rd(s + kSockResult);
                }
            }
            nds->ARM9Write16(s + kSockRemotePort, static_cast<u16>(r[1]));
            Wr(s + kSockRemoteAddr, r[2]);
            if (Rd8(s + kSockKind) == kSockKindDatagram) return 0u;
            const u32 result = Nested([&] { return Call(SockOpenPost_routine.address, {s}); });
            return blocking ? result : static_cast<u32>(-26);
        });
    }

    // SockDatagramArrive is not translated: (payload, length, connection) ->
    // 1, from UDP input with the connection's receive buffer and count; the
    // datagram queued in worker 1 from the stack's allocation routine with
    // the sender as the connection saw it, the configured peer restored,
    // receivers woken. Nothing here fills the queue to its limit.
    void PlayDatagramArrival() {
        Fake(SockDatagramArrive_routine.address, [this](u32* r) {
            const u32 payload = r[0], length = r[1], c = r[2];
            EXPECT_EQ(payload, Rd(c + kIcRxBuffer));
            EXPECT_EQ(length, Rd(c + kIcRxCount));
            const u32 w = Rd(c + kSockWorkerBlock1);
            const u32 queued = Rd16(w + kSw1DatagramBytes);
            EXPECT_GE(Rd16(w + kSw1DatagramLimit), queued + length) << "the queue's limit";
            Nested([&] {
                const u32 d = Call(Rd(Rd(kSockStackConfigPool) + kStcAlloc), {length + 12});
                EXPECT_NE(d, 0u);
                nds->ARM9Write16(w + kSw1DatagramBytes, static_cast<u16>(queued + length));
                Wr(d + kSdNext, 0);
                nds->ARM9Write16(d + kSdLength, static_cast<u16>(length));
                nds->ARM9Write16(d + kSdPort, static_cast<u16>(Rd16(c + kIcRemotePort)));
                Wr(d + kSdAddress, Rd(c + kIcRemoteAddr));
                for (u32 i = 0; i < length; i++) nds->ARM9Write8(d + kSdPayload + i, Rd8(payload + i));
                if (Rd(w + kSw1DatagramTail) != 0) Wr(Rd(w + kSw1DatagramTail) + kSdNext, d);
                Wr(w + kSw1DatagramTail, d);
                if (Rd(w + kSw1DatagramHead) == 0) Wr(w + kSw1DatagramHead, d);
                if (Rd16(c + kSockLocalPort) == 0)
                    nds->ARM9Write16(c + kSockLocalPort, static_cast<u16>(Rd16(c + kIcLocalPort)));
                nds->ARM9Write16(c + kIcRemotePort, static_cast<u16>(Rd16(c + kIcRemotePortSet)));
                Wr(c + kIcRemoteAddr, Rd(c + kIcRemoteAddrSet));
                Call(SysThreadWakeupQueue_routine.address, {w + kSw1DatagramWaiters});
                return 0u;
            });
            return 1u;
        });
    }

    // Inside Start's body: the receive thread, the command pool, the kinds
    // and the default record whose worker 2 carries datagram sends.
    void StartLayer() {
        StartReceiveThread();
        MakePool(8);
        PlantTemplate(kStreamTemplate, stream);
        PlantTemplate(kDatagramTemplate, datagram);
        PlantTemplate(kTemplates + 0x80, {2, 1, 0, 0, defaultSend, 0, 0, 128, 0, {0, 0, 0}, {512, 5, 4}});
        defaultRecord = Call(SockRecordNew_routine.address, {kTemplates + 0x80});
        Created(defaultRecord);
        Wr(kLayerState + kSockLayerDefaultRecord, defaultRecord);
    }
    u32 LastError() { return Rd(kULibState + kUssLastError); }
    void Plant(u32 at, const Bytes_& bytes) {
        for (u32 i = 0; i < bytes.size(); i++) nds->ARM9Write8(at + i, bytes[i]);
    }
    // A call with two stack arguments, as the game makes it.
    u32 Call6(u32 address, std::initializer_list<u32> args, u32 s0, u32 s1) {
        recomp.regs[13] -= 8;
        RecompWrite32(recomp.regs[13], s0);
        RecompWrite32(recomp.regs[13] + 4, s1);
        const u32 out = Call(address, args);
        recomp.regs[13] += 8;
        return out;
    }
};

} // namespace ulib_test
