// IPC between the two CPUs: the IPCSYNC doorbell and the two 16-word FIFOs,
// one per direction (each CPU sends into its own and receives from the other's).
#include "core/nds.h"

namespace Tessarin {

namespace {

constexpr u16 kSyncIrqSend = 1u << 13;
constexpr u16 kSyncIrqEnable = 1u << 14;
constexpr u16 kFifoSendEmptyIrq = 1u << 2;
constexpr u16 kFifoSendClear = 1u << 3;
constexpr u16 kFifoRecvIrq = 1u << 10;
constexpr u16 kFifoError = 1u << 14;
constexpr u16 kFifoEnable = 1u << 15;
constexpr u32 kFifoDepth = 16;

struct IpcView {
    u16& sync;
    u16& otherSync;
    u16& cnt;
    u16& otherCnt;
    IpcFifo& send;
    IpcFifo& recv;
};

IpcView View(NDS& n, u32 cpu) {
    if (cpu == 0) return {n.IPCSYNC9, n.IPCSYNC7, n.IPCFIFOCNT9, n.IPCFIFOCNT7, n.ipcFifo9, n.ipcFifo7};
    return {n.IPCSYNC7, n.IPCSYNC9, n.IPCFIFOCNT7, n.IPCFIFOCNT9, n.ipcFifo7, n.ipcFifo9};
}

} // namespace

void NDS::IpcSyncWrite(u32 cpu, u16 val) {
    IpcView v = View(*this, cpu);
    v.sync = u16((v.sync & 0xB0FF) | (val & 0x4F00));
    v.otherSync = u16((v.otherSync & 0xFFF0) | ((val >> 8) & 0xF));
    if ((val & kSyncIrqSend) && (v.otherSync & kSyncIrqEnable)) SetIrq(cpu ^ 1, IRQ_IPCSync);
}

u16 NDS::IpcFifoCntRead(u32 cpu) const {
    const IpcFifo& send = cpu == 0 ? ipcFifo9 : ipcFifo7;
    const IpcFifo& recv = cpu == 0 ? ipcFifo7 : ipcFifo9;
    u16 val = cpu == 0 ? IPCFIFOCNT9 : IPCFIFOCNT7;
    if (send.count == 0)
        val |= 0x001;
    else if (send.count == kFifoDepth)
        val |= 0x002;
    if (recv.count == 0)
        val |= 0x100;
    else if (recv.count == kFifoDepth)
        val |= 0x200;
    return val;
}

void NDS::IpcFifoCntWrite(u32 cpu, u16 val) {
    IpcView v = View(*this, cpu);
    if (val & kFifoSendClear) {
        // Entry 0 is cleared too, so the empty FIFO then reads 0.
        v.send.count = v.send.readPos = v.send.writePos = 0;
        v.send.entries[0] = 0;
    }
    if ((val & kFifoSendEmptyIrq) && !(v.cnt & kFifoSendEmptyIrq) && v.send.count == 0) SetIrq(cpu, IRQ_IPCSendDone);
    if ((val & kFifoRecvIrq) && !(v.cnt & kFifoRecvIrq) && v.recv.count != 0) SetIrq(cpu, IRQ_IPCRecv);
    u16 error = (val & kFifoError) ? 0 : (v.cnt & kFifoError);
    v.cnt = u16((val & 0x8404) | error);
}

void NDS::IpcFifoSend(u32 cpu, u32 val) {
    IpcView v = View(*this, cpu);
    if (!(v.cnt & kFifoEnable)) return;
    if (v.send.count >= kFifoDepth) {
        v.cnt |= kFifoError;
        return;
    }
    bool wasEmpty = v.send.count == 0;
    v.send.entries[v.send.writePos & 15] = val;
    v.send.writePos = (v.send.writePos + 1) & 15;
    v.send.count++;
    if (wasEmpty && (v.otherCnt & kFifoRecvIrq)) SetIrq(cpu ^ 1, IRQ_IPCRecv);
}

u32 NDS::IpcFifoRecv(u32 cpu) {
    IpcView v = View(*this, cpu);
    u32 val = v.recv.entries[v.recv.readPos & 15];
    if (!(v.cnt & kFifoEnable)) return val;
    if (v.recv.count == 0) {
        v.cnt |= kFifoError;
        return val;
    }
    v.recv.readPos = (v.recv.readPos + 1) & 15;
    v.recv.count--;
    // An empty FIFO shows the word last read: park it in the free slot at the
    // read position (the next send overwrites it).
    if (v.recv.count == 0) v.recv.entries[v.recv.readPos] = val;
    if (v.recv.count == 0 && (v.otherCnt & kFifoSendEmptyIrq)) SetIrq(cpu ^ 1, IRQ_IPCSendDone);
    return val;
}

} // namespace Tessarin
