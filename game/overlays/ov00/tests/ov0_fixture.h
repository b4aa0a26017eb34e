// Overlay 0's fixture: the IPC console with overlay 0 loaded, the driver
// interface's statics behind the literal words that name them, the kernel's
// real FIFO, message-queue, cache, DMA and copy routines, and a scripted ARM7
// driver that reads the request blocks sent on tag 10 and answers them (or
// sends indications) through the real FIFO receive interrupt handler.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/ipc_test.h"
#include "runtime/registry.h"

namespace ov00test {
using namespace ov00;

class Ov0DriverTest : public fentest::IpcTest {
protected:
    // Overlay 0's statics as the literal words name them, and the caller's block.
    static constexpr u32 kInterface = 0x02180000, kQueue = 0x02180400, kQueueBuffer = 0x02180440;
    static constexpr u32 kReplyFlag = 0x02180480, kStatusWord = 0x02180484, kRequests = 0x02181000;
    static constexpr u32 kStaging = 0x02200000, kStatus = kStaging + 1280, kIndBuf = kStaging + 3584;
    static constexpr u32 kMacSource = 0x02180490, kPoolConstant = 0x5A5A;
    // The kernel FIFO library's statics.
    static constexpr u32 kFifoCallbacks = 0x02170000, kFifoShared = 0x027FF000, kFifoInitFlag = 0x02170100;
    static constexpr u32 kFifoCnt = 0x04000184;

    void SetUp() override {
        fentest::IpcTest::SetUp();
        const OverlaySignatureRow& row = kOverlaySignatures[0];
        for (int i = 0; i < row.count; i++)
            Wr(static_cast<u32>(row.pairs[2 * i]), static_cast<u32>(row.pairs[2 * i + 1]));
        for (u32 pool : {kDrvInitInterfacePool, kDrvStartupInterfacePool, kDrvFinishInterfacePool,
                         kDrvSetCallbackInterfacePool, kDrvStagingInterfacePool, kDrvQueryInterfacePool,
                         kDrvCheckActiveInterfacePool, kDrvBeginInterfacePool, kDrvReplyInterfacePool,
                         kDrvStatusBlockInterfacePool, kDrvLinkWordInterfacePool, kDrvPeerMaskInterfacePool})
            Wr(pool, kInterface);
        for (u32 pool : {kDrvStartupQueuePool, kDrvFetchQueuePool, kDrvSubmitQueuePool, kDrvSubmitCopyQueuePool})
            Wr(pool, kQueue);
        Wr(kDrvStartupQueueBufferPool, kQueueBuffer);
        Wr(kDrvStartupRequestsPool, kRequests);
        Wr(kDrvStartupHandlerPool, DrvReplyHandler_routine.address);
        Wr(kDrvReplyIndicationPool, kInterface + kDiIndication);
        Wr(kDrvReplyIndAddressPool, kInterface + kDiIndication + kDiAddress);
        Wr(kDrvReplyIndBlockPool, kInterface + kDiIndication + kDiBlock);
        Wr(kDrvReplyConstantPool, kPoolConstant);
        Wr(kDrvPortConstantPool, kPoolConstant);
        Wr(kDrvReplyFlagPool, kReplyFlag);
        Wr(kDrvStatusWordPool, kStatusWord);
        // The console's hardware address, behind the fixed-bytes copy's words.
        Wr(0x0207BA04, kMacSource);
        Wr(0x0207BA00, SysByteCopy_routine.address);
        nds->Load(kMacSource, std::vector<u8>{0x00, 0x09, 0xBF, 0x12, 0x34, 0x56});
        // The FIFO library, initialised already, with both ends enabled and
        // the ARM7 driver's tag registered.
        Wr(0x0207DA94, kFifoInitFlag);
        nds->Poke32(kFifoInitFlag, 1);
        Wr(0x0207D9AC, SysFifoInit_routine.address);
        for (u32 pool : {0x0207DAF4u, 0x0207DCBCu}) Wr(pool, kFifoCallbacks);
        for (u32 pool : {0x0207DAF8u, 0x0207DB1Cu}) Wr(pool, kFifoShared);
        for (u32 pool : {0x0207DBA4u, 0x0207DCB8u}) Wr(pool, kFifoCnt);
        // The game's signed division, as the runtime's hook answers it.
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        // The bit counter's masks, from the main program's literal pool.
        Wr(0x02084F6C, 0x55555555), Wr(0x02084F70, 0x33333333), Wr(0x02084F74, 0x0F0F0F0F);
        nds->ARM9IOWrite16(kFifoCnt, 0x8008);
        nds->ARM7IOWrite16(kFifoCnt, 0x8008);
        SetArm7Ready(true);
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

// The same driver statics, FIFO library and ARM7 end for the fixtures of
// other overlays that run the real driver under their own routines: on any
// console with the core's IPC registers (fentest::IpcConsole), with overlay
// 0's signature and the game's division hook planted by the fixture. The
// blocks lie clear of the overlay-2 fixtures' records and heap arena.
struct Ov0DriverRig {
    static constexpr u32 kInterface = 0x02180000, kQueue = 0x02180400, kQueueBuffer = 0x02180440;
    static constexpr u32 kReplyFlag = 0x02180480, kStatusWord = 0x02180484, kRequests = 0x02181000;
    static constexpr u32 kStaging = 0x02300000, kStatus = kStaging + 1280, kIndBuf = kStaging + 3584;
    static constexpr u32 kMacSource = 0x02180490, kPoolConstant = 0x5A5A;
    static constexpr u32 kFifoCallbacks = 0x02170000, kFifoShared = 0x027FF000, kFifoInitFlag = 0x02170100;
    static constexpr u32 kFifoCnt = 0x04000184;

    static void Plant(fentest::TestConsole& nds) {
        const auto wr = [&](u32 a, u32 v) { nds.Poke32(a, v); };
        for (u32 pool : {kDrvInitInterfacePool, kDrvStartupInterfacePool, kDrvFinishInterfacePool,
                         kDrvSetCallbackInterfacePool, kDrvStagingInterfacePool, kDrvQueryInterfacePool,
                         kDrvCheckActiveInterfacePool, kDrvBeginInterfacePool, kDrvReplyInterfacePool,
                         kDrvStatusBlockInterfacePool, kDrvLinkWordInterfacePool, kDrvPeerMaskInterfacePool})
            wr(pool, kInterface);
        for (u32 pool : {kDrvStartupQueuePool, kDrvFetchQueuePool, kDrvSubmitQueuePool, kDrvSubmitCopyQueuePool})
            wr(pool, kQueue);
        wr(kDrvStartupQueueBufferPool, kQueueBuffer);
        wr(kDrvStartupRequestsPool, kRequests);
        wr(kDrvStartupHandlerPool, DrvReplyHandler_routine.address);
        wr(kDrvReplyIndicationPool, kInterface + kDiIndication);
        wr(kDrvReplyIndAddressPool, kInterface + kDiIndication + kDiAddress);
        wr(kDrvReplyIndBlockPool, kInterface + kDiIndication + kDiBlock);
        wr(kDrvReplyConstantPool, kPoolConstant);
        wr(kDrvPortConstantPool, kPoolConstant);
        wr(kDrvReplyFlagPool, kReplyFlag);
        wr(kDrvStatusWordPool, kStatusWord);
        wr(0x0207BA04, kMacSource);
        wr(0x0207BA00, SysByteCopy_routine.address);
        nds.Load(kMacSource, std::vector<u8>{0x00, 0x09, 0xBF, 0x12, 0x34, 0x56});
        wr(0x0207DA94, kFifoInitFlag);
        nds.Poke32(kFifoInitFlag, 1);
        wr(0x0207D9AC, SysFifoInit_routine.address);
        for (u32 pool : {0x0207DAF4u, 0x0207DCBCu}) wr(pool, kFifoCallbacks);
        for (u32 pool : {0x0207DAF8u, 0x0207DB1Cu}) wr(pool, kFifoShared);
        for (u32 pool : {0x0207DBA4u, 0x0207DCB8u}) wr(pool, kFifoCnt);
        wr(0x02084F6C, 0x55555555), wr(0x02084F70, 0x33333333), wr(0x02084F74, 0x0F0F0F0F);
        nds.ARM9IOWrite16(kFifoCnt, 0x8008);
        nds.ARM7IOWrite16(kFifoCnt, 0x8008);
        wr(kFifoShared + 904 + 4, 1u << kDrvFifoTag);
    }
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
