// The DS cartridge slot: both CPUs' register blocks, ROM transfers word by
// word on the scheduler, the save bus, the card interrupts and the reset line.
#include <cstring>

#include "core/cart/nds_cart.h"
#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin::NDSCart {

namespace {

constexpr u32 kRomcntStart = 1u << 31;
constexpr u32 kRomcntWrite = 1u << 30;
constexpr u32 kRomcntRelease = 1u << 29;
constexpr u32 kRomcntWordReady = 1u << 23;
constexpr u16 kSpicntBusy = 1u << 7;
constexpr u16 kSpicntHold = 1u << 6;
constexpr u16 kSpicntIrq = 1u << 14;

CartSlotRegisters& Block(void* owner) { return *static_cast<CartSlotRegisters*>(owner); }

u32 TransferLength(u32 romcnt) {
    u32 size = (romcnt >> 24) & 7;
    if (size == 0) return 0;
    if (size == 7) return 4;
    return 0x100u << size;
}

} // namespace

CartSlot::CartSlot(NDS& console, u8 index, std::unique_ptr<CartCommon>&& c)
    : nds(console), interfaceIndex(index), mapping(index) {
    SetSlotMapping(index);
    for (u32 cpu = 0; cpu < 2; cpu++) {
        CartSlotRegisters& r = regs[cpu];
        r = CartSlotRegisters{};
        r.slot = this;
        r.cpu = static_cast<u8>(cpu);
        r.romEvent = (index == 0 ? 5 : 19) + cpu * 2;
        r.saveEvent = r.romEvent + 1;
        nds.RegisterEventFuncs(r.romEvent, &r, {RomPrepareWord, RomWriteStep, RomTransferEnd});
        nds.RegisterEventFuncs(r.saveEvent, &r, {SpiTransferDone});
    }
    if (c) InsertCart(std::move(c));
}

CartSlot::~CartSlot() {
    cart.reset();
    for (CartSlotRegisters& r : regs) {
        nds.UnregisterEventFuncs(r.romEvent);
        nds.UnregisterEventFuncs(r.saveEvent);
    }
}

void CartSlot::SetSlotMapping(u8 index) {
    mapping = index;
    transferIrq = index == 0 ? 19 : 26;
    cardIrq = index == 0 ? 20 : 27;
}

void CartSlot::Reset() {
    SetSlotMapping(interfaceIndex);
    powerState = nds.consoleType == 1 ? 0 : 2;
    for (CartSlotRegisters& r : regs) {
        CartSlotRegisters fresh;
        fresh.slot = r.slot;
        fresh.cpu = r.cpu;
        fresh.romEvent = r.romEvent;
        fresh.saveEvent = r.saveEvent;
        r = fresh;
    }
    if (cart) cart->Reset();
}

void CartSlot::ApplyResetLine() {
    cartActive = powerState == 2;
    if (!cart) return;
    bool released = cartActive && (regs[accessCpu].ROMCNT & kRomcntRelease);
    cart->SetResetLine(!released);
}

void CartSlot::RaiseCardIrq() {
    nds.SetIrq(0, cardIrq);
    nds.SetIrq(1, cardIrq);
}

void CartSlot::InsertCart(std::unique_ptr<CartCommon>&& c) {
    if (cart) {
        RaiseCardIrq();
        cartActive = false;
        cart.reset();
    }
    cart = std::move(c);
    if (!cart) {
        cartActive = false;
        return;
    }
    cart->Reset();
    ApplyResetLine();
    PlatformLog(LogInfo, "Inserted cart with game code: %.4s\n",
                reinterpret_cast<const char*>(cart->Header() + 0x0C));
    PlatformLog(LogInfo, "Inserted cart with ID: %08X\n", cart->ChipId());
    PlatformLog(LogInfo, "ROM entry: %08X %08X\n", cart->ListEntry().romSize, cart->ListEntry().saveMemType);
}

std::unique_ptr<CartCommon> CartSlot::EjectCart() {
    if (!cart) return nullptr;
    RaiseCardIrq();
    cartActive = false;
    return std::move(cart);
}

void CartSlot::SetupDirectBoot(const std::string& romName) {
    powerState = 2;
    regs[0].ROMCNT = regs[1].ROMCNT = kRomcntRelease;
    if (!cart) return;
    cartActive = true;
    cart->SetResetLine(false);
    cart->SetupDirectBoot(romName, nds);
}

void CartSlot::SetAccessCpu(u8 cpu) {
    accessCpu = cpu & 1;
    if (((regs[0].ROMCNT ^ regs[1].ROMCNT) & kRomcntRelease) && cart) ApplyResetLine();
}

void CartSlot::SetPowerState(u8 state) {
    if (state == powerState) return;
    powerState = state;
    if (state == 0) {
        regs[0].ROMCNT &= ~kRomcntRelease;
        regs[1].ROMCNT &= ~kRomcntRelease;
        if (cart) {
            cartActive = false;
            cart->SetResetLine(true);
        }
    }
    cartActive = cart && powerState == 2;
}

void CartSlot::SetSaveMemory(const u8* data, u32 length) {
    if (cart) cart->SetSaveMemory(data, length);
}

void CartSlot::DmaCheck(CartSlotRegisters& r) {
    // A DSi's second interface starts only its new DMA channels.
    if (mapping == 1)
        DsiCheckNdmas(nds, r.cpu, r.cpu == 0 ? 0x05 : 0x25);
    else
        nds.DmaCheckStart(r.cpu, r.cpu == 0 ? 5 : 0x12);
}

void CartSlot::RetriggerDma(u32 cpu) {
    CartSlotRegisters& r = regs[cpu & 1];
    if (r.ROMCNT & kRomcntWordReady) DmaCheck(r);
}

u32 CartSlot::WordDelay(const CartSlotRegisters& r) const {
    u32 c = CyclesPerByte(r);
    u32 g2 = (r.ROMCNT >> 16) & 0x3F;
    return (r.transferPos & 0x1FF) == 0 ? c * (g2 + 4) : c * 4;
}

void CartSlot::WriteRomCnt(u32 cpu, u32 value, u32 mask) {
    CartSlotRegisters& r = regs[cpu & 1];
    u32 old = r.ROMCNT;
    value &= mask;
    u32 newlySet = value & ~old;
    r.ROMCNT = (value & 0xFF7F7FFF) | (old & (~mask | 0x20800000));

    if ((newlySet & kRomcntRelease) && r.cpu == accessCpu && cart) ApplyResetLine();
    if (!(newlySet & kRomcntStart)) return;
    if ((r.AUXSPICNT & 0xA000) != 0x8000) return;

    r.transferLen = TransferLength(r.ROMCNT);
    r.transferPos = 0;
    if (OwnsBus(r)) cart->RomCommandStart(r.command);
    r.cpuIndex = r.cartIndex = r.wordCount = 0;
    r.stepPending = false;

    const u32 c = CyclesPerByte(r);
    const u32 g1 = r.ROMCNT & 0x1FFF;
    const u32 g2 = (r.ROMCNT >> 16) & 0x3F;
    if (!(r.ROMCNT & kRomcntWrite)) {
        if (r.transferLen == 0)
            nds.ScheduleEvent(r.romEvent, false, c * (g1 + 8), 2, 0);
        else
            nds.ScheduleEvent(r.romEvent, false, c * (g1 + g2 + 12), 0, 0);
    } else {
        r.ROMCNT |= kRomcntWordReady;
        DmaCheck(r);
        if (r.transferLen == 0)
            nds.ScheduleEvent(r.romEvent, false, c * (g1 + 8), 2, 0);
        else
            nds.ScheduleEvent(r.romEvent, false, c * (g1 + g2 + 8), 1, 0);
    }
}

void CartSlot::RomPrepareWord(void* owner, u32) {
    CartSlotRegisters& r = Block(owner);
    CartSlot& slot = *r.slot;
    u32 word;
    if (slot.cartActive)
        word = r.cpu == slot.accessCpu ? slot.cart->RomCommandReadWord() : 0xFFFFFFFF;
    else
        word = slot.powerState == 1 ? 0xFFFFFFFF : 0;

    r.fifo[r.cartIndex] = word;
    r.cartIndex ^= 1;
    r.wordCount++;
    r.transferPos += 4;
    r.ROMCNT |= kRomcntWordReady;
    slot.DmaCheck(r);

    if (r.wordCount > 1) {
        r.stepPending = true;
    } else if (r.transferPos < r.transferLen) {
        slot.nds.ScheduleEvent(r.romEvent, false, slot.WordDelay(r), 0, 0);
    }
}

void CartSlot::EndTransfer(CartSlotRegisters& r) {
    r.ROMCNT &= ~(kRomcntStart | kRomcntWrite | kRomcntWordReady);
    r.transferPos = r.transferLen = 0;
    if (r.AUXSPICNT & kSpicntIrq) nds.SetIrq(r.cpu, transferIrq);
    if (OwnsBus(r)) cart->RomCommandEnd();
}

u32 CartSlot::ReadRomData(u32 cpu) {
    CartSlotRegisters& r = regs[cpu & 1];
    u32 result = r.fifo[r.cpuIndex];
    if (r.ROMCNT & kRomcntWrite) return result;

    r.cpuIndex ^= 1;
    if (r.wordCount) r.wordCount--;
    r.ROMCNT &= ~(kRomcntWordReady | kRomcntWrite);

    if (r.transferPos < r.transferLen) {
        if (r.stepPending) {
            r.stepPending = false;
            nds.ScheduleEvent(r.romEvent, false, WordDelay(r), 0, 0);
        }
        return result;
    }
    if (r.wordCount) {
        r.ROMCNT |= kRomcntWordReady;
        DmaCheck(r);
        return result;
    }
    EndTransfer(r);
    return result;
}

void CartSlot::WriteRomData(u32 cpu, u32 word, u32 mask) {
    CartSlotRegisters& r = regs[cpu & 1];
    if (!(r.ROMCNT & kRomcntWrite)) return;
    r.fifo[r.cpuIndex] = (word & mask) | (r.fifo[r.cpuIndex] & ~mask);
    if (!(mask & 0xFF000000)) return;
    r.cpuIndex ^= 1;
    if (r.wordCount < 2) r.wordCount++;
    r.ROMCNT &= ~kRomcntWordReady;
    if (r.stepPending) {
        r.stepPending = false;
        RomWriteStep(&r, 0);
    }
}

void CartSlot::RomWriteStep(void* owner, u32) {
    CartSlotRegisters& r = Block(owner);
    CartSlot& slot = *r.slot;
    if (r.wordCount == 0) {
        r.stepPending = true;
        return;
    }
    if (slot.OwnsBus(r)) slot.cart->RomCommandWriteWord(r.fifo[r.cartIndex]);
    r.cartIndex ^= 1;
    r.wordCount--;
    r.transferPos += 4;
    if (r.transferPos < r.transferLen) {
        r.ROMCNT |= kRomcntWordReady;
        slot.DmaCheck(r);
        slot.nds.ScheduleEvent(r.romEvent, false, slot.WordDelay(r), 1, 0);
    } else {
        slot.nds.ScheduleEvent(r.romEvent, false, slot.CyclesPerByte(r) * 4, 2, 0);
    }
}

void CartSlot::RomTransferEnd(void* owner, u32) {
    CartSlotRegisters& r = Block(owner);
    CartSlot& slot = *r.slot;
    r.ROMCNT &= ~kRomcntStart;
    r.transferPos = r.transferLen = 0;
    if (r.AUXSPICNT & kSpicntIrq) slot.nds.SetIrq(r.cpu, slot.transferIrq);
    if (slot.OwnsBus(r)) slot.cart->RomCommandEnd();
}

void CartSlot::WriteRomCommand(u32 cpu, u32 index, u8 byte) { regs[cpu & 1].command[index & 7] = byte; }

void CartSlot::WriteSpiCnt(u32 cpu, u16 value, u16 mask) {
    CartSlotRegisters& r = regs[cpu & 1];
    u16 old = r.AUXSPICNT;
    value &= mask;
    u16 updated = (value & 0xE043) | (old & (~mask | kSpicntBusy));
    // A held chip is released or selected by a real change of the save-bus
    // mode bit; a write of the other byte leaves it alone.
    if (r.saveChipHeld && OwnsBus(r)) {
        if ((old & 0x2000) && !(updated & 0x2000))
            cart->SpiRelease();
        else if (!(old & 0x2000) && (updated & 0x2000))
            cart->SpiSelect();
    }
    r.AUXSPICNT = updated;
    if (old & kSpicntBusy) PlatformLog(LogDebug, "!! CHANGING AUXSPICNT DURING TRANSFER: %04X\n", value);
}

u8 CartSlot::ReadSpiData(u32 cpu) {
    const CartSlotRegisters& r = regs[cpu & 1];
    return (r.AUXSPICNT & 0xA080) == 0xA000 ? r.AUXSPIDATA : 0;
}

void CartSlot::WriteSpiData(u32 cpu, u8 byte) {
    CartSlotRegisters& r = regs[cpu & 1];
    if ((r.AUXSPICNT & 0xA080) != 0xA000) return;
    r.AUXSPICNT |= kSpicntBusy;
    bool hold = r.AUXSPICNT & kSpicntHold;
    if (OwnsBus(r)) {
        if (!r.saveChipHeld) cart->SpiSelect();
        r.AUXSPIDATA = cart->SpiTransfer(byte);
        if (!hold) cart->SpiRelease();
    } else if (cartActive) {
        r.AUXSPIDATA = 0xFF;
    } else {
        r.AUXSPIDATA = powerState == 1 ? 0xFF : 0;
    }
    r.saveChipHeld = hold;
    nds.ScheduleEvent(r.saveEvent, false, 64 << (r.AUXSPICNT & 3), 0, 0);
}

void CartSlot::SpiTransferDone(void* owner, u32) { Block(owner).AUXSPICNT &= ~kSpicntBusy; }

void CartSlot::DoSavestateRegisters(Savestate* s, CartSlotRegisters& r) {
    s->Var(r.AUXSPICNT);
    s->Var(r.AUXSPIDATA);
    s->Var(r.ROMCNT);
    SavestateBytes(s, r.command, 8);
    s->Var(r.transferPos);
    s->Var(r.transferLen);
    SavestateBytes(s, r.fifo, 8);
    s->Var(r.cpuIndex);
    s->Var(r.cartIndex);
    s->Var(r.wordCount);
    SavestateBool8(s, r.stepPending);
    SavestateBool8(s, r.saveChipHeld);
    // Indices select one of two FIFO words whatever a loaded state says.
    r.cpuIndex &= 1;
    r.cartIndex &= 1;
}

void CartSlot::DoSavestate(Savestate* s) {
    SavestateSection(s, interfaceIndex == 0 ? "NDSC" : "NC2i");
    s->Var(mapping);
    s->Var(accessCpu);
    s->Var(powerState);
    SavestateBool8(s, cartActive);
    DoSavestateRegisters(s, regs[0]);
    DoSavestateRegisters(s, regs[1]);

    if (!SavestateSameIdentity(s, cart ? cart->TypeCode() : 0, cart ? cart->Checksum() : 0)) return;
    if (cart) cart->DoSavestate(s);
    if (!s->saving) {
        SetSlotMapping(mapping);
        accessCpu &= 1;
        if (!cart) cartActive = false;
    }
}

} // namespace Tessarin::NDSCart
