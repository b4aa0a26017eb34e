// The wireless link control's fixture: the overlay fixture with the link
// anchor (a recording trace routine, the link record inside the connection
// sequence's work area inside the exchange block), the words that name them,
// the state-name table and every trace text word planted with its own address,
// the host sequence's work-area words, and driver event records.
#pragma once

#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/tests/fixture/wireless_driver.h"
#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace ov02test {

class Ov2WlTest : public Ov2Test {
protected:
    static constexpr u32 kAnchor = 0x02100200, kExchangeVar = 0x02100208, kStateNames = 0x02100240;
    static constexpr u32 kExchange = 0x02120000, kWork = kExchange + kXchWorkArea, kLink = kWork + kWorkLink;
    static constexpr u32 kTrace = 0x02101F00, kEvent = 0x02101E00;
    // Every trace text word of the link control: each holds its own address.
    static constexpr u32 kTextPools[] = {0x0234AC44, 0x0234AC48, 0x0234BCDC, 0x0234BCE0, 0x0234BAD0, 0x0234BAD4,
                                         0x0234BAD8, 0x0234AF80, 0x0234AF84, 0x0234AF88, 0x0234B148, 0x0234B14C,
                                         0x0234B23C, 0x0234B6AC, 0x0234B744, 0x0234BBB8, 0x0234BBBC};
    static u32 StateName(u32 s) { return 0x4E00 + s; }
    // The host sequence's words: the work-area pointer (its variable holds the work area inside
    // the exchange block) and the two tables of Ov2WlSeqCounterGet (one table here).
    static constexpr u32 kWorkVar = 0x02100210, kCounterTable = 0x02101A80;
    static constexpr u32 kWorkPools[] = {0x02349F38, 0x0234A054, 0x0234A174, 0x0234A4A4, 0x0234A50C, 0x0234A604,
                                         0x0234A648, 0x0234A980, 0x0234A994, 0x0234A9E4, 0x0234A214, 0x0234A2EC,
                                         0x0234A3C4, 0x0234A96C, 0x0234AAB4, 0x0234AAE8, 0x0234AB90};

    struct Trace {
        u32 text, value, extra;
        bool operator==(const Trace&) const = default;
    };

    void SetUp() override {
        Ov2Test::SetUp();
        Plant32(kWlAnchorPool, kAnchor);
        Plant32(kAnchor + kWlAnchorTrace, kTrace);
        Plant32(kAnchor + kWlAnchorLink, kLink);
        Plant32(kLinkRecordStepPool, kExchangeVar);
        Plant32(kExchangeVar, kExchange);
        // The exchange block and the link record hold bytes of their own: a field a routine should
        // clear or set shows when it is left out.
        Fill(kExchange, kXchWorkArea + 0x10, 0xA7);
        Fill(kLink, 0x2000, 0xA7);
        Plant32(0x0234AC40, kStateNames);
        for (u32 s = 0; s < 16; s++) Plant32(kStateNames + 4 * s, StateName(s));
        for (u32 pool : kTextPools) Plant32(pool, pool);
        for (u32 pool : kWorkPools) Plant32(pool, kWorkVar);
        Plant32(kWorkVar, kWork);
        Fill(kWork, 0x40, 0);
        Plant32(0x0234A9E8, kCounterTable), Plant32(0x0234A9EC, kCounterTable);
        // The driver's completion and event handlers as the overlay's words name them.
        Plant32(0x0234B910, Ov2WlDriverOpenDone_routine.address);
        Plant32(0x0234B960, Ov2WlDriverEvent_routine.address);
        Plant32(0x0234B3C8, Ov2WlResetDone_routine.address);
        Plant32(0x0234BD30, Ov2WlCloseDone_routine.address);
        Ov2Fake(kTrace, [this](u32* r) {
            EXPECT_EQ(r[0], kWlTraceTag);
            traces.push_back({r[1], r[2], r[3]});
        });
    }

    u32 State() { return Peek32(kLink + kWlState); }
    void SetState(u32 s) { Plant32(kLink + kWlState, s); }
    u32 Result() { return Peek32(kLink + kWlResult); }
    u32 Step() { return Peek8(kExchange + kSessionState); }
    void SetStep(u32 s) { Put8(kExchange + kSessionState, s); }
    // The host sequence's state and its six stage masks (+0x2 to +0xC).
    u32 SeqState() { return Peek16(kWork + kSeqState); }
    void SetSeqState(u32 s) { Put16(kWork + kSeqState, s); }
    u32 Mask(u32 offset) { return Peek16(kWork + offset); }
    void Masks(std::vector<u32> m) {
        for (u32 i = 0; i < 6; i++) Put16(kWork + 2 + 2 * i, i < m.size() ? m[i] : 0);
    }
    std::vector<u32> AllMasks() {
        std::vector<u32> out;
        for (u32 i = 0; i < 6; i++) out.push_back(Mask(2 + 2 * i));
        return out;
    }
    // The states the trace saw set, from the new-state texts.
    std::vector<u32> StatesSet() const {
        std::vector<u32> out;
        for (const Trace& t : traces)
            if (t.text == 0x0234AC48) out.push_back(t.value - 0x4E00);
        return out;
    }
    // The traces other than the state changes.
    std::vector<Trace> OtherTraces() const {
        std::vector<Trace> out;
        for (const Trace& t : traces)
            if (t.text != 0x0234AC44 && t.text != 0x0234AC48) out.push_back(t);
        return out;
    }
    // A driver event record: result code, event codes at +4 and +8, value, peer index; the bytes
    // between them hold values of their own, so a field read too wide shows.
    u32 Event(u32 result, u32 codeA = 0, u32 code = 0, u32 value = 0, u32 peer = 0) {
        PlantDistinct(kEvent, 20, 0x3B);
        Put16(kEvent + kWlEvResult, result);
        Put16(kEvent + kWlEvCodeA, codeA);
        Put16(kEvent + kWlEvCode, code);
        Put16(kEvent + kWlEvValue, value);
        Put16(kEvent + kWlEvPeer, peer);
        return kEvent;
    }

    std::vector<Trace> traces;
};

// Overlay 2's console with the core's IPC registers beside the divider, for
// fixtures that run overlay 0's real driver.
using Ov2IpcConsole = WithDivider<fentest::IpcConsole>;

// An overlay-2 fixture over overlay 0's real driver: the IPC console,
// overlay 0 loaded beside overlay 2, the driver started on the rig's staging
// block (unless the fixture lets the game open it) in a state the test sets,
// the forwarders' words naming their wrappers, and the ARM7's end played by
// the test: it reads the request blocks the ARM9 sends and answers them
// through the real FIFO receive interrupt, which hands each reply to the
// callback registered for its command.
template <class Base>
class Ov2DriverOn : public Base {
protected:
    using Rig = ov00test::Ov0DriverRig;

    void UseOv2Console() override { this->template UseConsole<Ov2IpcConsole>(); }
    void SetUp() override {
        Base::SetUp();
        this->PlantOverlaySignature(0);
        // Overlay 0's driver interface is a static record of its data, zero
        // as the overlay's load leaves it: the driver not started.
        this->PlantZero(Rig::kInterface, 0x100);
        Rig::Plant(*this->nds);
        // The exchange ring's words: its port routines and its send completion (a size of the
        // fixture's own for a send no peer took).
        ov00test::PlantSharedDataRing(*this->nds, 0x00AB);
        // The driver's start-up fills through the ITCM fill, which reads its literal words.
        ov00test::PlantDmaFillLiterals(*this->nds);
        this->Spy(HookDivS32_routine.address, fentest::SignedDivide);
        for (u32 pool : {0x022BFB20u, 0x022BFB38u}) this->Plant32(pool, DrvCmdSend0_routine.address);
        for (u32 pool : {0x022BF9ECu, 0x022BFDA8u}) this->Plant32(pool, DrvCmdSend3_routine.address);
        if (StartsDriver()) StartDriver();
    }
    virtual bool StartsDriver() const { return true; }
    void StartDriver() {
        ASSERT_EQ(this->Call(DrvInit_routine, {Rig::kStaging, 3}).r0, 0u);
        Rig::Arm7Received(*this->nds);
    }
    // The driver ends (state 0) and the interface is torn down.
    void StopDriver() {
        SetDriverState(0);
        ASSERT_EQ(this->Call(DrvFinish_routine, {}).r0, 0u);
    }
    // The staging block the driver runs on (0 while it is down) and its status block.
    u32 Staging() { return this->Peek32(Rig::kInterface + ov00::kDiStaging); }
    u32 StatusBlock() { return this->Peek32(Staging() + ov00::kDsStatus); }
    void SetDriverState(u32 s) { this->Put16(StatusBlock() + ov00::kDstState, s); }
    u32 CallbackOf(u32 command) { return this->Peek32(Staging() + ov00::kDsCallbacks + 4 * command); }
    // The request blocks the ARM9 has sent since the last look.
    std::vector<u32> Requests() {
        std::vector<u32> blocks;
        for (u32 word : Rig::Arm7Received(*this->nds)) {
            EXPECT_EQ(word & 0x1F, ov00::kDrvFifoTag);
            blocks.push_back(word >> 6);
        }
        return blocks;
    }
    // The real driver's own memory as a watched call left it (its interface, queue and request
    // blocks, the FIFO's words and registers, the staging block it runs on: the rig's, or `staging`
    // where the game opened it), to join to the call's own rows: the driver's tests check it.
    std::vector<fentest::ChangedBytes> DriverAsLeft(fentest::MemoryWatch& watch, u32 staging = Rig::kStaging) {
        return watch.AsLeftWithin({{ov00test::kDrvTestInterface, ov00test::kDrvTestInterface + 0x2000},
                                   {ov00test::kDrvTestFifoCallbacks, ov00test::kDrvTestFifoCallbacks + 0x200},
                                   {ov00test::kDrvTestFifoShared, ov00test::kDrvTestFifoShared + 0x1000},
                                   {staging, staging + ov00::kDrvStagingBytes},
                                   {0x04000000, 0x04001000}});
    }
    u32 Command(u32 block) { return this->Peek16(block + ov00::kDrCommand) & 0x7FFF; }
    u32 Param(u32 block, u32 i) { return this->Peek32(block + ov00::kDrParams + 4 * i); }
    // The ARM7 answers a request block with `result`; the handler runs.
    void Answer(u32 block, u32 result) {
        this->Put16(block + ov00::kDrResult, result);
        Rig::Arm7Post(*this->nds, block);
        this->Call(SysFifoReceiveIrq_routine, {});
    }
    // The requests of `command` sent since the last look, their first words in
    // `params`; the ARM7 answers every request sent (result 0).
    u32 SentAndAnswered(u32 command, std::vector<u32>* params = nullptr) {
        u32 n = 0;
        for (u32 block : Requests()) {
            if (Command(block) == command) {
                n++;
                if (params) params->push_back(Param(block, 0));
            }
            Answer(block, 0);
        }
        return n;
    }
};

// The link control over the real driver.
using Ov2WlDriverTest = Ov2DriverOn<Ov2WlTest>;

} // namespace ov02test
