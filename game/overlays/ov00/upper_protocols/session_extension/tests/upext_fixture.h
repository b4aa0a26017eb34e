// The session extension block's tests' fixture: the upper library's real
// arrays over the allocator fixture of its own tests, the block's context
// behind a double of its getter, peer entries in guest memory, and recording
// handlers at guest addresses.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"

namespace upext_test {
using namespace ov00;

// The block's context at `kAt` and its lists, read on either rig's console,
// and the two name and tag compare routines (their byte compare is a word of
// the overlay's data) standing in with their contract: 0 when the 16 bytes
// at +0, or at +16, of key and element are equal.
template <class Rig, u32 kAt>
class WithExtContext : public Rig {
protected:
    static constexpr u32 kContext = kAt;

    void StandInCompares() {
        this->Fake(DocExtCompareName_routine.address, [this](u32* r) { return Differ16(r[0], r[1]) ? 1u : 0u; });
        this->Fake(DocExtCompareTag_routine.address,
                   [this](u32* r) { return Differ16(r[0] + kDesTag, r[1] + kDesTag) ? 1u : 0u; });
    }
    bool Differ16(u32 a, u32 b) {
        for (u32 i = 0; i < kDocExtNameBytes; i++) {
            if (this->nds->ARM9Read8(a + i) != this->nds->ARM9Read8(b + i)) return true;
        }
        return false;
    }
    u32 Conns() { return this->nds->Peek32(kContext + kDocExtConns); }
    u32 Services() { return this->nds->Peek32(kContext + kDocExtServices); }
    u32 Service(u32 i) { return this->nds->Peek32(Services() + kUlaData) + i * kDocExtServiceBytes; }
    u32 Count(u32 array) { return this->nds->Peek32(array + kUlaCount); }
    struct Conn {
        u32 address, port, entry;
        bool operator==(const Conn&) const = default;
    };
    // The 12-byte records of a connection or pending list.
    std::vector<Conn> Records(u32 array) {
        std::vector<Conn> out;
        const u32 data = this->nds->Peek32(array + kUlaData);
        for (u32 i = 0; i < Count(array); i++) {
            const u32 e = data + i * kDocExtConnRecordBytes;
            out.push_back({this->nds->Peek32(e + kDecAddress), this->nds->ARM9Read16(e + kDecPort),
                           this->nds->Peek32(e + kDecEntry)});
        }
        return out;
    }
};

class ExtBlockTest : public WithExtContext<ulib_test::ULibTest, 0x02120000> {
protected:
    static constexpr u32 kManager = 0x02120100, kTexts = 0x02121000, kEntries = 0x02122000;
    // Handlers: context ones from kContextHandlers, service n's from kServiceHandlers + 0x100 * n.
    static constexpr u32 kContextHandlers = 0x02190000, kServiceHandlers = 0x02191000;
    static constexpr u32 kContextUser = 0xC0C0C0C0;
    // Handler slots, 16 bytes apart.
    enum Slot : u32 { kSlotResult, kSlotClosed, kSlotRoundTrip, kSlotData, kSlotRequest, kSlotFailure, kSlotUnknown };

    void SetUp() override {
        ULibTest::SetUp();
        Fill(kContext, 64, 0);
        Fill(kManager, 76, 0);
        Returns(DocExtContextGet_routine.address, kContext);
        StandInCompares();
    }

    // A started block as DocExtStart leaves it: both lists fresh, the manager,
    // the local address and port.
    void Start() {
        const u32 conns = Call(ULibArrayCreate_routine, {kDocExtConnRecordBytes, 1, 0}).r0;
        const u32 services =
            Call(ULibArrayCreate_routine, {kDocExtServiceBytes, 1, DocExtServiceRelease_routine.address}).r0;
        ASSERT_NE(conns, 0u);
        ASSERT_NE(services, 0u);
        Plant32(kContext + kDocExtManager, kManager);
        Plant32(kContext + kDocExtConns, conns);
        Plant32(kContext + kDocExtServices, services);
        Plant32(kContext + kDocExtStarted, 1);
        Plant32(kContext + kDocExtUser, kContextUser);
        Plant32(kContext + kDocExtLocalAddress, 0x0A00000A);
        Put16(kContext + kDocExtLocalPort, 0xC123);
    }

    // The latest call to a recording double; a failure, and no call, when there was none.
    static fentest::Call Last(u32 address) {
        const std::vector<fentest::Call> calls = CallsTo(address);
        if (calls.empty()) {
            ADD_FAILURE() << "no call to " << std::hex << address;
            return fentest::Call{};
        }
        return calls.back();
    }

    static u32 ContextHandler(Slot s) { return kContextHandlers + 16 * s; }
    static u32 ServiceHandler(u32 n, Slot s) { return kServiceHandlers + 0x100 * n + 16 * s; }
    static u32 ServiceUser(u32 n) { return 0x5E000000 + n; }
    // Every context handler set and recording.
    void SetContextHandlers() {
        const std::pair<Slot, u32> words[] = {{kSlotResult, kDocExtOnResult},       {kSlotClosed, kDocExtOnClosed},
                                              {kSlotRoundTrip, kDocExtOnRoundTrip}, {kSlotData, kDocExtOnData},
                                              {kSlotRequest, kDocExtOnRequest},     {kSlotFailure, kDocExtOnFailure},
                                              {kSlotUnknown, kDocExtOnUnknown}};
        for (const auto& [slot, word] : words) {
            Plant32(kContext + word, ContextHandler(slot));
            Spy(ContextHandler(slot));
        }
    }

    // A zero-padded 16-byte service text at a slot of kTexts.
    u32 Text(u32 slot, const std::string& s) {
        const u32 a = kTexts + 32 * slot;
        Fill(a, 32, 0);
        PlantString(a, s);
        return a;
    }
    // Registers service n through the real routine with name = tag = `name`,
    // recording handlers where `handlers` says (bits by Slot), and user word n.
    void Register(u32 n, const std::string& name, u32 handlers = ~0u) {
        const u32 text = Text(n, name);
        auto h = [&](Slot s) {
            if (!(handlers & (1u << s))) return 0u;
            Spy(ServiceHandler(n, s));
            return ServiceHandler(n, s);
        };
        const u32 failure = h(kSlotFailure), result = h(kSlotResult), closed = h(kSlotClosed),
                  roundTrip = h(kSlotRoundTrip), data = h(kSlotData);
        ASSERT_EQ(
            Call(DocExtRegister_routine, {text, text, failure, result}, {closed, roundTrip, data, ServiceUser(n)}).r0,
            kDocExtOk);
    }

    // A peer entry (index i) of the manager with the given address, port and state.
    u32 Entry(u32 i, u32 address, u32 port, u32 state) {
        const u32 e = kEntries + kUpPeerEntryBytes * i;
        Fill(e, kUpPeerEntryBytes, 0);
        Plant32(e + kUpPeerEntryAddress, address);
        Put16(e + kUpPeerEntryPort, port);
        Plant32(e + kUpPeerEntryState, state);
        Plant32(e + kUpPeerEntryManager, kManager);
        return e;
    }
    // Appends a connection record through the real array routine.
    void AddRecord(u32 array, Conn c) {
        const u32 rec = kTexts + 0x800;
        Plant32(rec + kDecAddress, c.address);
        Put16(rec + kDecPort, c.port);
        Put16(rec + kDecPort + 2, 0);
        Plant32(rec + kDecEntry, c.entry);
        Call(ULibArrayAppend_routine, {array, rec});
    }
};

} // namespace upext_test
