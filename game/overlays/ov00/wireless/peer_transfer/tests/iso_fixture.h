// Overlay 0's peer transfer service on its statics: the module block, the
// state and every routine's literal words planted, the packet type table,
// recording doubles for the event and completion callbacks.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "game/overlays/ov00/wireless/peer_transfer/iso.h"
#include "game/overlays/ov00/wireless/driver/tests/irq_paired.h"
#include "game/tests/fixture/wireless_driver.h"

namespace ov00test {
using namespace ov00::iso;

class IsoTest : public IrqPairedDriverTest {
protected:
    static constexpr u32 kModule = 0x02160000, kState = kModule + kMbState, kReq0 = kModule + 4,
                         kReq1 = kModule + 168;
    static constexpr u32 kEntryArea = 0x02161000, kBitmapArea = 0x02161100, kDone = 0x02300000, kOnEvent = 0x02300100;
    static constexpr u32 kDests = 0x02162000, kBitmaps = 0x02162100, kDesc = 0x02163000, kBits = 0x02163100;
    static constexpr u32 kBuffer = 0x02164000, kSource = 0x02165000, kNodeA = 0x02166000, kNodeB = 0x02166100;
    static constexpr u32 kTypes = 0x02167000, kQuickTypes = 0x02167100, kPacket = 0x02168000, kOut = 0x02169000;

    void SetUp() override {
        IrqPairedDriverTest::SetUp();
        // The module block and its list-entry and bitmap areas are overlay
        // data, zeroed by the overlay's load.
        PlantZero(kModule, kIsoTestModuleBytes);
        PlantZero(kEntryArea, 40);
        PlantZero(kBitmapArea, 16 * 40);
        PlantTypeTable();
        for (u32 pool :
             {0x022C2E0Cu, 0x022C2EA0u, 0x022C2EE8u, 0x022C2D38u, 0x022C3064u, 0x022C3104u, 0x022C31CCu, 0x022C3244u})
            Wr(pool, kModule);
        for (u32 pool :
             {0x022C2E10u, 0x022C2EA4u, 0x022C2EECu, 0x022C2F1Cu, 0x022C2F40u, 0x022C2F64u, 0x022C2F88u, 0x022C2FA8u,
              0x022C2FECu, 0x022C3004u, 0x022C3068u, 0x022C310Cu, 0x022C31D0u, 0x022C3248u, 0x022C326Cu})
            Wr(pool, kState);
        for (u32 pool : {0x022C2E14u, 0x022C2EA8u}) Wr(pool, kReq0);
        Wr(0x022C2E18, kState + 692);
        Wr(0x022C3108, kBitmapArea);
        Wr(0x022C18B8, kEntryArea);
        Wr(0x022C3000, IsoRecordRemove_routine.address);
        Fake(kDone, [this](u32* r) {
            const u32 request = r[0] - kQKind;
            completions.push_back(
                {request, Rd(request + kQResult), Rd16(request + kQDoneBit), Rd16(request + kQMask)});
            EXPECT_EQ(r[1], kDone);
        });
        Fake(kOnEvent, [this](u32* r) {
            EXPECT_EQ(r[0], kState + kSEvent);
            EXPECT_EQ(r[1], kOnEvent);
            events.push_back(
                {Rd(r[0] + kEvCode), Rd16(r[0] + kEvPeerBit), nds->ARM9Read8(r[0] + kEvSeq), Rd16(r[0] + kEvDetail)});
            EXPECT_EQ(Rd(r[0] + kEvTag), kEventTag);
        });
    }
    // Minimum lengths and class bits (1 request, 2 reply) of packet types 0 to 16.
    void PlantTypeTable() {
        const u32 rows[17][2] = {{4, 0}, {4, 1},  {8, 1}, {10, 2}, {12, 1}, {12, 2}, {12, 1}, {12, 2}, {8, 1},
                                 {8, 2}, {14, 1}, {4, 2}, {4, 0},  {4, 0},  {4, 0},  {4, 0},  {4, 0}};
        for (u32 t = 0; t < 17; t++) Wr(kTypes + 12 * t, rows[t][0]), Wr(kTypes + 12 * t + 8, rows[t][1]);
        Wr(0x022C2940, kTypes), Wr(0x022C2944, kTypes);
        const u32 quick[4] = {2, 8, 10, 0};
        for (u32 i = 0; i < 4; i++) Wr(kQuickTypes + 4 * i, quick[i]);
        Wr(0x022C243C, kQuickTypes);
        for (u32 pool : {0x022C2440u, 0x022C1ECCu, 0x022C1ED0u}) Wr(pool, 0xFFFE); // every child
        for (u32 pool : {0x022C2F3Cu, 0x022C2F60u}) Wr(pool, IsoComposePacket_routine.address);
        Wr(0x022C2FA4, IsoReceive_routine.address);
    }
    u32 S(u32 offset) { return Rd(kState + offset); }
    // The state's own fields and each peer's are stored at their widths: a peer bit or cursor over
    // zeros shows in the stores only.
    static void ExpectIsoWidths(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            for (u32 word :
                 {kSQueue, kSFree, kSOwnId, kSRecords, kSCursor, kSLastId, kSLastBlock, kSPrevBlock, kSPending})
                if (a == kState + word) return 4;
            if (a == kState + kSRecvBlock || a == kState + kSSendBlock) return 2;
            for (u32 n = 0; n < kPeerCount; n++) {
                const u32 p = Peer(kState, n);
                if (a == p + kPType || a == p + kPSeq || a == p + kPReported) return 1;
                if (a == p + kPWord1 || a == p + kPWord2 || a == p + kPRx + kRxLast) return 4;
            }
            return 0;
        });
    }
    void SetupParent() { Run(IsoBufferSetupA_routine.address, {256, 32, kOnEvent}); }
    u32 CallStack(u32 address, std::initializer_list<u32> args, std::initializer_list<u32> stack) {
        return CallStackWith(address, args, stack, nullptr);
    }
    // The same under a watch opened once the stack words are in place: the
    // call's whole effect is `changes`.
    u32 CallStackChanging(u32 address, std::initializer_list<u32> args, std::initializer_list<u32> stack,
                          const std::vector<fentest::ChangedBytes>& changes) {
        return CallStackWith(address, args, stack, &changes);
    }
    u32 CallStackWith(u32 address, std::initializer_list<u32> args, std::initializer_list<u32> stack,
                      const std::vector<fentest::ChangedBytes>* changes) {
        u32 out = 0;
        OnGame([&] {
            u32& sp = recomp.regs[13];
            sp -= 8;
            u32 i = 0;
            for (u32 w : stack) Wr(sp + 4 * i++, w);
            std::optional<fentest::MemoryWatch> watch;
            if (changes) watch.emplace(*nds);
            out = Call(address, args);
            if (changes) {
                watch->ExpectChanges(*changes);
                ExpectIsoWidths(*watch);
            }
            sp += 8;
        });
        return out;
    }
    // The ARM7-free way a reply reaches the queue: the peer's packet carried
    // the head's sequence number.
    void PeerDone(u32 peer, u32 result) {
        nds->ARM9Write8(Peer(kState, peer) + kPSeq, nds->ARM9Read8(S(kSQueue) + kQSeq));
        Run(IsoQueuePeerDone_routine.address, {kState, result, peer});
    }
    struct Completion {
        u32 request, result, bit, mask;
        bool operator==(const Completion&) const = default;
    };
    struct Event {
        u32 code, bit, seq, detail;
        bool operator==(const Event&) const = default;
    };
    std::vector<Completion> completions;
    std::vector<Event> events;
};

} // namespace ov00test
