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

// The same driver interface and scripted ARM7 over another subsystem's
// fixture (a GameTest), for the callers of the driver: the IPC console,
// overlay 0's signature, the driver's statics and the FIFO library as above;
// the kernel's interrupt masking is the real one. Start() runs DrvInit on the
// staging block.
template <class Base>
class WithOv0Driver : public Base {
protected:
    static constexpr u32 kDrvInterface = 0x02180000, kDrvQueue = 0x02180400, kDrvQueueBuffer = 0x02180440;
    static constexpr u32 kDrvReplyFlag = 0x02180480, kDrvStatusWordCell = 0x02180484, kDrvRequests = 0x02181000;
    static constexpr u32 kDrvStaging = 0x02200000, kDrvStatus = kDrvStaging + 1280;
    static constexpr u32 kDrvMacSource = 0x02180490, kDrvPoolConstant = 0x5A5A;
    static constexpr u32 kDrvFifoCallbacks = 0x02170000, kDrvFifoShared = 0x027FF000, kDrvFifoInitFlag = 0x02170100;
    static constexpr u32 kDrvFifoCnt = 0x04000184;

    // Replaces the console by the IPC one: call before anything is planted.
    void UseIpcConsole() {
        this->template UseConsole<fentest::IpcConsole>();
        AttachWithoutBinding(*this->nds);
    }
    void UseOv0Driver() {
        auto wr = [this](u32 a, u32 v) { this->nds->Poke32(a, v); };
        const OverlaySignatureRow& row = kOverlaySignatures[0];
        for (int i = 0; i < row.count; i++)
            wr(static_cast<u32>(row.pairs[2 * i]), static_cast<u32>(row.pairs[2 * i + 1]));
        for (u32 pool : {kDrvInitInterfacePool, kDrvStartupInterfacePool, kDrvFinishInterfacePool,
                         kDrvSetCallbackInterfacePool, kDrvStagingInterfacePool, kDrvQueryInterfacePool,
                         kDrvCheckActiveInterfacePool, kDrvBeginInterfacePool, kDrvReplyInterfacePool,
                         kDrvStatusBlockInterfacePool, kDrvLinkWordInterfacePool, kDrvPeerMaskInterfacePool})
            wr(pool, kDrvInterface);
        for (u32 pool : {kDrvStartupQueuePool, kDrvFetchQueuePool, kDrvSubmitQueuePool, kDrvSubmitCopyQueuePool})
            wr(pool, kDrvQueue);
        wr(kDrvStartupQueueBufferPool, kDrvQueueBuffer);
        wr(kDrvStartupRequestsPool, kDrvRequests);
        wr(kDrvStartupHandlerPool, DrvReplyHandler_routine.address);
        wr(kDrvReplyIndicationPool, kDrvInterface + kDiIndication);
        wr(kDrvReplyIndAddressPool, kDrvInterface + kDiIndication + kDiAddress);
        wr(kDrvReplyIndBlockPool, kDrvInterface + kDiIndication + kDiBlock);
        wr(kDrvReplyConstantPool, kDrvPoolConstant);
        wr(kDrvPortConstantPool, kDrvPoolConstant);
        wr(kDrvReplyFlagPool, kDrvReplyFlag);
        wr(kDrvStatusWordPool, kDrvStatusWordCell);
        wr(0x0207BA04, kDrvMacSource);
        wr(0x0207BA00, SysByteCopy_routine.address);
        this->nds->Load(kDrvMacSource, std::vector<u8>{0x00, 0x09, 0xBF, 0x12, 0x34, 0x56});
        wr(0x0207DA94, kDrvFifoInitFlag);
        wr(kDrvFifoInitFlag, 1);
        wr(0x0207D9AC, SysFifoInit_routine.address);
        for (u32 pool : {0x0207DAF4u, 0x0207DCBCu}) wr(pool, kDrvFifoCallbacks);
        for (u32 pool : {0x0207DAF8u, 0x0207DB1Cu}) wr(pool, kDrvFifoShared);
        for (u32 pool : {0x0207DBA4u, 0x0207DCB8u}) wr(pool, kDrvFifoCnt);
        this->Spy(HookDivS32_routine.address, fentest::SignedDivide);
        wr(0x02084F6C, 0x55555555), wr(0x02084F70, 0x33333333), wr(0x02084F74, 0x0F0F0F0F);
        this->nds->ARM9IOWrite16(kDrvFifoCnt, 0x8008);
        this->nds->ARM7IOWrite16(kDrvFifoCnt, 0x8008);
        wr(kDrvFifoShared + 904 + 4, 1u << kDrvFifoTag);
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

} // namespace ov00test
