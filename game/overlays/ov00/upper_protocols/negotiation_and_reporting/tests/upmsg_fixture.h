// The negotiation and reporting modules' tests' fixture for what needs no
// live socket: the upper library for real over the allocator model of
// ulib_fixture.h, the entry list behind its word and a test clock. What goes
// through sockets is tested over the real socket layer (upmsg_ip_fixture.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

namespace upmsg_test {
using namespace ulib_test;

// An 8-byte SockAddr: address bytes as on the wire, port in host order.
inline std::vector<u8> SockAddrBytes(const std::vector<u8>& address, u32 port) {
    return {8, 2, static_cast<u8>(port >> 8), static_cast<u8>(port), address[0], address[1], address[2], address[3]};
}

// Every store of the code under test into the entry at `e` starts one of its
// fields and has the field's width (the partner's SockAddr is copied byte by byte).
inline void ExpectEntryFieldWidths(fentest::MemoryWatch& watch, u32 e) {
    std::vector<std::pair<u32, u32>> fields = {
        {kUpMsgEntrySocket, 4},      {kUpMsgEntryGameSocket, 4},    {kUpMsgEntryCookie, 4},
        {kUpMsgEntryClient, 4},      {kUpMsgEntryState, 4},         {kUpMsgEntryAttempts, 4},
        {kUpMsgEntryLimit, 4},       {kUpMsgEntryDeadline, 4},      {kUpMsgEntryPartnerAddress, 4},
        {kUpMsgEntryPartnerPort, 2}, {kUpMsgEntryPartnerPinged, 1}, {kUpMsgEntryPartnerTold, 1},
        {kUpMsgEntryProgress, 4},    {kUpMsgEntryCompletion, 4},    {kUpMsgEntryUser, 4},
        {kUpMsgEntryResult, 4},      {kUpMsgEntryHandedSocket, 4}};
    for (u32 t = 0; t < kUpMsgPortTypes; t++) fields.push_back({kUpMsgEntryAcked + 4 * t, 4});
    for (u32 i = kUpMsgEntryPartner; i < kUpMsgEntryBytes; i++) fields.push_back({i, 1});
    for (const fentest::BusStore& st : watch.Stores()) {
        if (st.address - e >= kUpMsgEntryBytes) continue;
        u32 width = 0;
        for (const auto& [offset, w] : fields)
            if (e + offset == st.address) width = w;
        EXPECT_EQ(st.width, width) << "the store at entry +" << st.address - e;
    }
}

class UpMsgTest : public ULibTest {
protected:
    static constexpr u32 kListWord = 0x02130000, kSockState = 0x02130010;
    static constexpr u32 kCopy = 0x02131000, kSender = 0x02131100, kRecord = 0x02131200, kText = 0x02131300;
    // The starter's callbacks and user word.
    static constexpr u32 kProgress = 0x02180100, kCompletion = 0x02180110, kUser = 0x5EED0001;
    static constexpr u32 kNegSocket = 9, kNone = 0xFFFFFFFFu;
    u32 now = 0x9000C350; // past a halfword and the sign bit: times are used whole

    void SetUp() override {
        ULibTest::SetUp();
        Plant32(kUpMsgEntryListPool, kListWord);
        Plant32(kListWord, 0);
        Plant32(kULibSockStatePool, kSockState);
        Fake(ULibMilliseconds_routine.address, [this](u32*) { return now; });
        Spy(kProgress);
        Spy(kCompletion);
    }

    // A new entry through the real list routine, as a start leaves it.
    u32 AddEntry(u32 cookie, u32 state, u32 gameSocket = kNone) {
        const u32 e = Call(UpMsgEntryAdd_routine, {}).r0;
        EXPECT_NE(e, 0u);
        Plant32(e + kUpMsgEntrySocket, kNegSocket);
        Plant32(e + kUpMsgEntryGameSocket, gameSocket);
        Plant32(e + kUpMsgEntryCookie, cookie);
        Plant32(e + kUpMsgEntryClient, 3);
        Plant32(e + kUpMsgEntryState, state);
        Plant32(e + kUpMsgEntryResult, kUpMsgRunning);
        Plant32(e + kUpMsgEntryProgress, kProgress);
        Plant32(e + kUpMsgEntryCompletion, kCompletion);
        Plant32(e + kUpMsgEntryUser, kUser);
        return e;
    }
    u32 List() { return Peek32(kListWord); }
    u32 Count() { return List() == 0 ? 0 : Peek32(List() + kUlaCount); }

    void PlantSockAddr(u32 at, const std::vector<u8>& address, u32 port) {
        PlantBytes(at, SockAddrBytes(address, port));
    }
};

} // namespace upmsg_test
