// Overlay 0's fixture: the IPC console with overlay 0 loaded, the driver
// interface's statics behind the literal words that name them, the kernel's
// real FIFO, message-queue, cache, DMA and copy routines, and a scripted ARM7
// driver that reads the request blocks sent on tag 10 and answers them (or
// sends indications) through the real FIFO receive interrupt handler.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/driver/driver_layout.h"
#include "game/tests/fixture/ipc_test.h"
#include "runtime/registry.h"

namespace ov00test {
using namespace ov00;

// Overlay 0's counted start-up state (Ovl0State) behind the words of its
// start-up, release and heap, for callers' fixtures: `starts` starts counted
// and the work area at `workArea` (0: none), its heap over the whole area.
constexpr u32 kOvl0StateStarts = 8, kOvl0StateWorkArea = 16, kOvl0StateBytes = 40;
inline void PlantOvl0State(fentest::TestConsole& c, u32 state, u32 starts, u32 workArea) {
    for (u32 pool : {0x022BCB9Cu, 0x022BCC2Cu, 0x022BDF18u, 0x022BE004u}) c.Poke32(pool, state);
    for (u32 i = 0; i < kOvl0StateBytes; i += 4) c.Poke32(state + i, 0);
    c.Poke32(state + kOvl0StateStarts, starts);
    c.Poke32(state + kOvl0StateWorkArea, workArea);
    if (workArea != 0) {
        c.Poke32(state + 32, (workArea + 31) & ~31u);
        c.Poke32(state + 24, ((workArea + 31) & ~31u) + 32);
    }
}

// Overlay 0's entry block (the parameter record its start-up state holds at
// +12) behind the entry routines' words, for callers' fixtures: 16 slots of
// a 10-byte record, a 12-byte handle entry (in use while the system glue
// gives its handle a kind) and a byte, and the slot area the reset clears.
// The forwarder continues at `forwardTarget`; the reset's constant is
// `resetConstant`.
constexpr u32 kOvl0PrmRecords = 64, kOvl0PrmEntries = 224, kOvl0PrmSlotBytes = 416, kOvl0PrmArea = 432,
              kOvl0PrmConstA = 486, kOvl0PrmConstB = 488, kOvl0PrmFlags = 490, kOvl0PrmBytes = 496;
constexpr u32 kOvl0PrmRecordBytes = 10, kOvl0PrmEntryBytes = 12, kOvl0PrmAreaBytes = 54;
inline void PlantOvl0Params(fentest::TestConsole& c, u32 state, u32 params, u32 forwardTarget, u32 resetConstant) {
    for (u32 pool : {0x022BCC88u, 0x022BCDA0u, 0x022BCFCCu, 0x022BD0D0u, 0x022BD19Cu, 0x022BD2BCu, 0x022BD334u,
                     0x022BD3F0u, 0x022BD438u, 0x022BD570u, 0x022BD790u})
        c.Poke32(pool, state);
    c.Poke32(state + 12, params);
    c.Poke32(0x022BD794, forwardTarget);
    c.Poke32(0x022BD574, resetConstant);
    for (u32 i = 0; i < kOvl0PrmBytes; i += 4) c.Poke32(params + i, 0);
}

// The driver interface's statics as the literal words name them, the
// console's hardware address, the kernel FIFO library initialised with both
// ends enabled and the ARM7 driver's tag registered, and the forwarders'
// words (command 0's and command 3's wrappers): what every driver fixture
// below plants on its IPC console.
constexpr u32 kDrvTestInterface = 0x02180000, kDrvTestQueue = 0x02180400, kDrvTestQueueBuffer = 0x02180440;
constexpr u32 kDrvTestReplyFlag = 0x02180480, kDrvTestStatusWord = 0x02180484, kDrvTestRequests = 0x02181000;
constexpr u32 kDrvTestMacSource = 0x02180490, kDrvTestPoolConstant = 0x5A5A;
constexpr u32 kDrvTestFifoCallbacks = 0x02170000, kDrvTestFifoShared = 0x027FF000, kDrvTestFifoInitFlag = 0x02170100;
constexpr u32 kDrvTestFifoCnt = 0x04000184;
inline void PlantDriverStatics(fentest::TestConsole& c) {
    const OverlaySignatureRow& row = kOverlaySignatures[0];
    for (int i = 0; i < row.count; i++)
        c.Poke32(static_cast<u32>(row.pairs[2 * i]), static_cast<u32>(row.pairs[2 * i + 1]));
    for (u32 pool :
         {kDrvInitInterfacePool, kDrvStartupInterfacePool, kDrvFinishInterfacePool, kDrvSetCallbackInterfacePool,
          kDrvStagingInterfacePool, kDrvQueryInterfacePool, kDrvCheckActiveInterfacePool, kDrvBeginInterfacePool,
          kDrvReplyInterfacePool, kDrvStatusBlockInterfacePool, kDrvLinkWordInterfacePool, kDrvPeerMaskInterfacePool})
        c.Poke32(pool, kDrvTestInterface);
    for (u32 pool : {kDrvStartupQueuePool, kDrvFetchQueuePool, kDrvSubmitQueuePool, kDrvSubmitCopyQueuePool})
        c.Poke32(pool, kDrvTestQueue);
    c.Poke32(kDrvStartupQueueBufferPool, kDrvTestQueueBuffer);
    c.Poke32(kDrvStartupRequestsPool, kDrvTestRequests);
    c.Poke32(kDrvStartupHandlerPool, DrvReplyHandler_routine.address);
    c.Poke32(kDrvReplyIndicationPool, kDrvTestInterface + kDiIndication);
    c.Poke32(kDrvReplyIndAddressPool, kDrvTestInterface + kDiIndication + kDiAddress);
    c.Poke32(kDrvReplyIndBlockPool, kDrvTestInterface + kDiIndication + kDiBlock);
    c.Poke32(kDrvReplyConstantPool, kDrvTestPoolConstant);
    c.Poke32(kDrvPortConstantPool, kDrvTestPoolConstant);
    c.Poke32(kDrvReplyFlagPool, kDrvTestReplyFlag);
    c.Poke32(kDrvStatusWordPool, kDrvTestStatusWord);
    for (u32 pool : {0x022BFB20u, 0x022BFB38u}) c.Poke32(pool, DrvCmdSend0_routine.address);
    for (u32 pool : {0x022BF9ECu, 0x022BFDA8u}) c.Poke32(pool, DrvCmdSend3_routine.address);
    // The console's hardware address, behind the fixed-bytes copy's words.
    c.Poke32(0x0207BA04, kDrvTestMacSource);
    c.Poke32(0x0207BA00, SysByteCopy_routine.address);
    c.Load(kDrvTestMacSource, std::vector<u8>{0x00, 0x09, 0xBF, 0x12, 0x34, 0x56});
    c.Poke32(0x0207DA94, kDrvTestFifoInitFlag);
    c.Poke32(kDrvTestFifoInitFlag, 1);
    c.Poke32(0x0207D9AC, SysFifoInit_routine.address);
    for (u32 pool : {0x0207DAF4u, 0x0207DCBCu}) c.Poke32(pool, kDrvTestFifoCallbacks);
    for (u32 pool : {0x0207DAF8u, 0x0207DB1Cu}) c.Poke32(pool, kDrvTestFifoShared);
    for (u32 pool : {0x0207DBA4u, 0x0207DCB8u}) c.Poke32(pool, kDrvTestFifoCnt);
    // The bit counter's masks, from the main program's literal pool.
    c.Poke32(0x02084F6C, 0x55555555), c.Poke32(0x02084F70, 0x33333333), c.Poke32(0x02084F74, 0x0F0F0F0F);
    c.ARM9IOWrite16(kDrvTestFifoCnt, 0x8008);
    c.ARM7IOWrite16(kDrvTestFifoCnt, 0x8008);
    c.Poke32(kDrvTestFifoShared + 904 + 4, 1u << kDrvFifoTag); // the ARM7's tag-10 end is ready
}

// The shared-data ring's literal words: its two port routines, its send
// completion and the block size it records for a send no peer took
// (`noPeerSize`, the caller's value for the ROM's word).
inline void PlantSharedDataRing(fentest::TestConsole& c, u32 noPeerSize) {
    for (u32 pool : {0x022C0A54u, 0x022C0EC4u}) c.Poke32(pool, DrvSeqHostPortRoutine_routine.address);
    for (u32 pool : {0x022C0A60u, 0x022C0EC8u}) c.Poke32(pool, DrvSeqPeerPortRoutine_routine.address);
    for (u32 pool : {0x022C0A58u, 0x022C0DECu, 0x022C1304u}) c.Poke32(pool, DrvSeqSendDone_routine.address);
    for (u32 pool : {0x022C0A5Cu, 0x022C0DF0u, 0x022C1308u}) c.Poke32(pool, noPeerSize);
}

// The peer transfer service's statics for its callers' fixtures: the module
// block at `module` (its state at +332) behind every entry point's literal
// words, the 40-byte list-entry area, the sixteen 40-byte bitmap areas, the
// routines its forwarders continue at, and the ROM's packet tables at `types`
// (minimum length and class bits, 1 request 2 reply, of types 0 to 16) and
// `quickTypes` (the first pass's type list), the parent's masks every child.
constexpr u32 kIsoTestStateOffset = 332, kIsoTestModuleBytes = 332 + 784;
inline void PlantPeerTransfer(fentest::TestConsole& c, u32 module, u32 entryArea, u32 bitmapArea, u32 types,
                              u32 quickTypes) {
    const u32 state = module + kIsoTestStateOffset;
    for (u32 i = 0; i < kIsoTestModuleBytes; i += 4) c.Poke32(module + i, 0);
    for (u32 pool :
         {0x022C2E0Cu, 0x022C2EA0u, 0x022C2EE8u, 0x022C2D38u, 0x022C3064u, 0x022C3104u, 0x022C31CCu, 0x022C3244u})
        c.Poke32(pool, module);
    for (u32 pool :
         {0x022C2E10u, 0x022C2EA4u, 0x022C2EECu, 0x022C2F1Cu, 0x022C2F40u, 0x022C2F64u, 0x022C2F88u, 0x022C2FA8u,
          0x022C2FECu, 0x022C3004u, 0x022C3068u, 0x022C310Cu, 0x022C31D0u, 0x022C3248u, 0x022C326Cu})
        c.Poke32(pool, state);
    for (u32 pool : {0x022C2E14u, 0x022C2EA8u}) c.Poke32(pool, module + 4);
    c.Poke32(0x022C2E18, state + 692);
    c.Poke32(0x022C3108, bitmapArea);
    c.Poke32(0x022C18B8, entryArea);
    c.Poke32(0x022C3000, IsoRecordRemove_routine.address);
    for (u32 pool : {0x022C2F3Cu, 0x022C2F60u}) c.Poke32(pool, IsoComposePacket_routine.address);
    c.Poke32(0x022C2FA4, IsoReceive_routine.address);
    const u32 rows[17][2] = {{4, 0}, {4, 1},  {8, 1}, {10, 2}, {12, 1}, {12, 2}, {12, 1}, {12, 2}, {8, 1},
                             {8, 2}, {14, 1}, {4, 2}, {4, 0},  {4, 0},  {4, 0},  {4, 0},  {4, 0}};
    for (u32 t = 0; t < 17; t++) c.Poke32(types + 12 * t, rows[t][0]), c.Poke32(types + 12 * t + 8, rows[t][1]);
    c.Poke32(0x022C2940, types), c.Poke32(0x022C2944, types);
    const u32 quick[4] = {2, 8, 10, 0};
    for (u32 i = 0; i < 4; i++) c.Poke32(quickTypes + 4 * i, quick[i]);
    c.Poke32(0x022C243C, quickTypes);
    for (u32 pool : {0x022C2440u, 0x022C1ECCu, 0x022C1ED0u}) c.Poke32(pool, 0xFFFE);
}

// The same interface and scripted ARM7 under a caller's own fixture (a
// scene's, on the game heap): `Base` is a RegistryTest-based fixture whose
// console UseDriverPeer switches to the IPC console before planting, so it
// comes first in the caller's SetUp. The statics sit where Ov0DriverTest puts
// them; the caller supplies the staging block.
template <class Base>
class WithDriverPeer : public Base {
protected:
    static constexpr u32 kDrvInterface = kDrvTestInterface, kDrvRequests = kDrvTestRequests,
                         kDrvStatusWord = kDrvTestStatusWord, kDrvFifoCnt = kDrvTestFifoCnt;

    void UseDriverPeer() {
        this->template UseConsole<fentest::IpcConsole>();
        PlantDriverStatics(*this->nds);
    }

    // The request blocks the ARM9 has sent the ARM7 since the last look.
    std::vector<u32> Arm7Blocks() {
        std::vector<u32> blocks;
        fentest::TestConsole& c = *this->nds;
        while (!(c.ARM7IORead16(kDrvFifoCnt) & 0x100)) {
            const u32 word = c.ARM7IORead32(0x04100000);
            EXPECT_EQ(word & 31, kDrvFifoTag) << "a tag-10 message";
            blocks.push_back(word >> 6);
        }
        return blocks;
    }
    // The one block sent since the last look (0 and a failure otherwise).
    u32 Arm7Block() {
        const std::vector<u32> blocks = Arm7Blocks();
        EXPECT_EQ(blocks.size(), 1u) << "one request";
        return blocks.size() == 1 ? blocks[0] : 0;
    }
    // The ARM7 sends `record` back; the real receive interrupt takes it in.
    void Arm7Send(u32 record) {
        this->nds->ARM7IOWrite32(0x04000188, kDrvFifoTag | record << 6);
        EXPECT_TRUE(this->CallOnGame(SysFifoReceiveIrq_routine.address, {}).returned);
    }
    // The ARM7 answers a block with `result`, and any halfwords after the
    // parameters' first word (+8, +10, ...) the reply carries.
    void Arm7Reply(u32 block, u32 result, std::initializer_list<u32> halves = {}) {
        this->nds->ARM9Write16(block + kDrResult, static_cast<u16>(result));
        u32 at = block + 8;
        for (u32 h : halves) this->nds->ARM9Write16(at, static_cast<u16>(h)), at += 2;
        Arm7Send(block);
    }
    // The driver state the ARM7 reports in the status block of `staging`.
    void SetDriverStatus(u32 staging, u32 state) {
        this->nds->ARM9Write16(staging + kDrvStagingHeaderBytes + kDrvRegionABytes + kDstState,
                               static_cast<u16>(state));
    }
    u32 RequestWord(u32 block, u32 i) { return this->nds->Peek32(block + kDrParams + 4 * i); }
};

class Ov0DriverTest : public fentest::IpcTest {
protected:
    // Overlay 0's statics as the literal words name them, and the caller's block.
    static constexpr u32 kInterface = kDrvTestInterface, kQueue = kDrvTestQueue, kQueueBuffer = kDrvTestQueueBuffer;
    static constexpr u32 kReplyFlag = kDrvTestReplyFlag, kStatusWord = kDrvTestStatusWord,
                         kRequests = kDrvTestRequests;
    static constexpr u32 kStaging = 0x02200000, kStatus = kStaging + 1280, kIndBuf = kStaging + 3584;
    static constexpr u32 kMacSource = kDrvTestMacSource, kPoolConstant = kDrvTestPoolConstant;
    static constexpr u32 kFifoCallbacks = kDrvTestFifoCallbacks, kFifoShared = kDrvTestFifoShared,
                         kFifoInitFlag = kDrvTestFifoInitFlag, kFifoCnt = kDrvTestFifoCnt;

    void SetUp() override {
        fentest::IpcTest::SetUp();
        PlantDriverStatics(*nds);
        // The game's signed division, as the runtime's hook answers it.
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
    }

    void SetArm7Ready(bool ready) { Wr(kFifoShared + 904 + 4, ready ? 1u << kDrvFifoTag : 0); }

    // DrvInit on the fixture's staging block, DMA channel 3; the sent words
    // and the routine's own FIFO traffic are cleared after it.
    u32 Start() {
        const u32 result = Run(DrvInit_routine.address, {kStaging, 3});
        Arm7Received();
        return result;
    }
    void SetState(u32 state) { nds->ARM9Write16(kStatus + kDstState, static_cast<u16>(state)); }

    // The words the ARM9 has sent the ARM7 since the last look.
    std::vector<u32> Arm7Received() {
        std::vector<u32> words;
        while (!(nds->ARM7IORead16(kFifoCnt) & 0x100)) words.push_back(nds->ARM7IORead32(0x04100000));
        return words;
    }
    // The ARM7 answers with the address of `record` on tag 10; the ARM9's
    // receive interrupt handler takes it in.
    void Arm7Send(u32 record) {
        nds->ARM7IOWrite32(0x04000188, kDrvFifoTag | record << 6);
        Run(SysFifoReceiveIrq_routine.address, {});
    }
    // The ARM7 writes a result into an answered block and sends it back.
    void Arm7Reply(u32 block, u32 result) {
        nds->ARM9Write16(block + kDrResult, static_cast<u16>(result));
        Arm7Send(block);
    }
    static u32 Word(u32 block) { return kDrvFifoTag | block << 6; }
    static u32 Block(u32 i) { return kRequests + kDrvRequestBytes * i; }

    u16 Rd16(u32 a) { return nds->ARM9Read16(a); }
    void Fill(u32 a, u32 n, u8 v) {
        for (u32 i = 0; i < n; i++) nds->ARM9Write8(a + i, v);
    }
    std::vector<u8> Bytes(u32 a, u32 n) {
        std::vector<u8> out(n);
        for (u32 i = 0; i < n; i++) out[i] = nds->ARM9Read8(a + i);
        return out;
    }
    void Wr16(u32 a, u32 v) { nds->ARM9Write16(a, static_cast<u16>(v)); }
};

// The same driver interface and scripted ARM7 over another subsystem's
// fixture (a GameTest), for the callers of the driver: the IPC console,
// overlay 0's signature, the driver's statics and the FIFO library as above;
// the kernel's interrupt masking is the real one. Start() runs DrvInit on the
// staging block.
template <class Base>
class WithOv0Driver : public Base {
protected:
    static constexpr u32 kDrvInterface = kDrvTestInterface, kDrvRequests = kDrvTestRequests,
                         kDrvStatusWordCell = kDrvTestStatusWord, kDrvFifoCnt = kDrvTestFifoCnt;
    static constexpr u32 kDrvStaging = 0x02200000, kDrvStatus = kDrvStaging + 1280;

    // Replaces the console by the IPC one: call before anything is planted.
    void UseIpcConsole() {
        this->template UseConsole<fentest::IpcConsole>();
        AttachWithoutBinding(*this->nds);
    }
    void UseOv0Driver() {
        PlantDriverStatics(*this->nds);
        this->Spy(HookDivS32_routine.address, fentest::SignedDivide);
    }
    // DrvInit on the staging block, DMA channel 3, the driver then in `state`;
    // its own FIFO traffic is cleared.
    u32 StartDriver(u32 state) {
        const u32 result = DrvCall(DrvInit_routine.address, {kDrvStaging, 3});
        DriverState(state);
        Arm7Received();
        return result;
    }
    // The driver's state, in the status block of the staging block it runs on.
    void DriverState(u32 state) {
        const u32 staging = this->nds->Peek32(kDrvInterface + kDiStaging);
        this->nds->ARM9Write16(this->nds->Peek32(staging + kDsStatus) + kDstState, static_cast<u16>(state));
    }
    // The blocks the ARM9 has sent the ARM7 since the last look.
    std::vector<u32> Arm7Received() {
        std::vector<u32> blocks;
        while (!(this->nds->ARM7IORead16(kDrvFifoCnt) & 0x100))
            blocks.push_back(this->nds->ARM7IORead32(0x04100000) >> 6);
        return blocks;
    }
    // The command of each block sent since the last look.
    std::vector<u32> Arm7Commands() {
        std::vector<u32> out;
        for (u32 block : Arm7Received()) out.push_back(this->nds->ARM9Read16(block + kDrCommand));
        return out;
    }
    // The ARM7 answers a block with `result`; the ARM9's receive interrupt
    // handler takes it in and runs the command's completion routine.
    void Arm7Reply(u32 block, u32 result) {
        this->nds->ARM9Write16(block + kDrResult, static_cast<u16>(result));
        this->nds->ARM7IOWrite32(0x04000188, kDrvFifoTag | block << 6);
        DrvCall(SysFifoReceiveIrq_routine.address, {});
    }
    // The ARM7 sends a record it built (an indication) on tag 10.
    void Arm7Indicate(u32 record) {
        this->nds->ARM7IOWrite32(0x04000188, kDrvFifoTag | record << 6);
        DrvCall(SysFifoReceiveIrq_routine.address, {});
    }
    // The ARM7 answers a command-15 send's block, then reports the send done
    // with `result` through an indication (code 129, built at `indication`)
    // naming the completion routine and argument of the block's words 6 and 7.
    void Arm7SendDone(u32 block, u32 indication, u32 result) {
        Arm7Reply(block, 0);
        fentest::TestConsole& c = *this->nds;
        for (u32 i = 0; i < kDrvIndicationBytes; i += 4) c.Poke32(indication + i, 0);
        c.ARM9Write16(indication + kDiCode, kDrvIndCallback);
        c.ARM9Write16(indication + kDiResult, static_cast<u16>(result));
        c.ARM9Write16(indication + 10, static_cast<u16>(c.Peek32(block + kDrParams + 12)));
        c.Poke32(indication + kDiPortArg, c.Peek32(block + kDrParams + 20));
        c.Poke32(indication + kDiLinkWord, c.Peek32(block + kDrParams + 24));
        Arm7Indicate(indication);
    }
    // The completion routine registered for `command`.
    u32 DriverCallback(u32 command) { return this->nds->Peek32(kDrvStaging + kDsCallbacks + 4 * command); }
    // The parameter words of a request block.
    std::vector<u32> RequestWords(u32 block, u32 n) {
        std::vector<u32> out;
        for (u32 i = 0; i < n; i++) out.push_back(this->nds->Peek32(block + kDrParams + 4 * i));
        return out;
    }

private:
    u32 DrvCall(u32 address, std::initializer_list<u32> args) {
        this->nds->arm9.R[13] = 0x023F0000;
        return fentest::CallGuest(*this->nds, address, args, {}).r0;
    }
};

// The same driver statics, FIFO library and ARM7 end for the fixtures of
// other overlays that run the real driver under their own routines: on any
// console with the core's IPC registers (fentest::IpcConsole), with overlay
// 0's signature and the game's division hook planted by the fixture. The
// blocks lie clear of the overlay-2 fixtures' records and heap arena.
struct Ov0DriverRig {
    static constexpr u32 kInterface = kDrvTestInterface, kQueue = kDrvTestQueue, kQueueBuffer = kDrvTestQueueBuffer;
    static constexpr u32 kReplyFlag = kDrvTestReplyFlag, kStatusWord = kDrvTestStatusWord,
                         kRequests = kDrvTestRequests;
    static constexpr u32 kStaging = 0x02300000, kStatus = kStaging + 1280, kIndBuf = kStaging + 3584;
    static constexpr u32 kMacSource = kDrvTestMacSource, kPoolConstant = kDrvTestPoolConstant;
    static constexpr u32 kFifoCallbacks = kDrvTestFifoCallbacks, kFifoShared = kDrvTestFifoShared,
                         kFifoInitFlag = kDrvTestFifoInitFlag, kFifoCnt = kDrvTestFifoCnt;

    static void Plant(fentest::TestConsole& nds) { PlantDriverStatics(nds); }
    // The words the ARM9 has sent the ARM7 since the last look.
    static std::vector<u32> Arm7Received(fentest::TestConsole& nds) {
        std::vector<u32> words;
        while (!(nds.ARM7IORead16(kFifoCnt) & 0x100)) words.push_back(nds.ARM7IORead32(0x04100000));
        return words;
    }
    // The ARM7 sends the address of `record` on tag 10; the fixture then runs
    // the ARM9's receive interrupt handler (SysFifoReceiveIrq) to take it in.
    static void Arm7Post(fentest::TestConsole& nds, u32 record) {
        nds.ARM7IOWrite32(0x04000188, kDrvFifoTag | record << 6);
    }
    static u32 Block(u32 i) { return kRequests + kDrvRequestBytes * i; }
};

} // namespace ov00test
