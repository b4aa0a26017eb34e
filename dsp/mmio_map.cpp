// The register map of the DSP's memory-mapped window: chip identification,
// timers, paging, interrupt controller, ARM-DSP ports, bus master, DMA and
// the audio serial ports. Offsets are word offsets inside the window.
#include "dsp/ahbm.h"
#include "dsp/apbp.h"
#include "dsp/btdmp.h"
#include "dsp/dma.h"
#include "dsp/icu.h"
#include "dsp/memory_interface.h"
#include "dsp/mmio.h"
#include "dsp/timer.h"

namespace DspCore {

namespace {

constexpr u16 kChipId = 0xC902;

// A read-only status bit computed at every read.
BitFieldSlot Status(u32 pos, std::function<u16()> get) { return BitFieldSlot{pos, 1, nullptr, std::move(get)}; }

BitFieldSlot Slot(u32 pos, u32 length, std::function<void(u16)> set, std::function<u16()> get) {
    return BitFieldSlot{pos, length, std::move(set), std::move(get)};
}

} // namespace

void MMIORegion::InstallMap(MemoryInterfaceUnit& miu, ICU& icu, Apbp& arm_to_dsp, Apbp& dsp_to_arm, Timer (&timer)[2],
                            Dma& dma, Ahbm& ahbm, Btdmp (&btdmp)[2]) {
    Cell* cell = cells_.get();
    auto ignore = [](u16) {};

    cell[0x01A].MakeConst(kChipId);

    for (unsigned n = 0; n < 2; ++n) {
        Timer& t = timer[n];
        u16 base = static_cast<u16>(0x020 + 0x10 * n);
        // The slots apply in this order, so one write that changes the mode
        // and sets the reload bit reloads under the new mode.
        cell[base].MakeBitField({
            BitFieldSlot::RefSlot(0, 2, t.scale),
            BitFieldSlot::RefSlot(2, 3, t.count_mode),
            BitFieldSlot::Plain(6, 1),
            BitFieldSlot::Plain(7, 1),
            BitFieldSlot::RefSlot(8, 1, t.pause),
            BitFieldSlot::RefSlot(9, 1, t.mirror_enable),
            Slot(
                10, 1,
                [&t](u16 v) {
                    if (v) t.Reload();
                },
                [] { return u16(0); }),
            BitFieldSlot::Plain(11, 1),
            BitFieldSlot::Plain(12, 1),
            BitFieldSlot::Plain(13, 1),
            BitFieldSlot::Plain(14, 2),
        });
        cell[base + 0x2].set = [&t](u16 v) {
            if (v) t.CountEvent();
        };
        cell[base + 0x2].get = [] { return u16(0); };
        cell[base + 0x4].MakeRef(t.reload_low);
        cell[base + 0x6].MakeRef(t.reload_high);
        cell[base + 0x8].MakeRef(t.counter_mirror_low);
        cell[base + 0xA].MakeRef(t.counter_mirror_high);
    }

    cell[0x10E].MakeRef(miu.x_page);
    cell[0x110].MakeRef(miu.y_page);
    cell[0x112].MakeRef(miu.z_page);
    for (unsigned k = 0; k < 2; ++k)
        cell[0x114 + 2 * k].MakeBitField(
            {BitFieldSlot::RefSlot(0, 6, miu.x_size[k]), BitFieldSlot::RefSlot(8, 6, miu.y_size[k])});
    cell[0x11A].MakeBitField({BitFieldSlot::Plain(0, 1), BitFieldSlot::Plain(1, 1), BitFieldSlot::Plain(2, 1),
                              BitFieldSlot::Plain(4, 1), BitFieldSlot::RefSlot(6, 1, miu.page_mode)});
    cell[0x11E].MakeRef(miu.mmio_base);

    cell[0x200].get = [&icu] { return icu.GetRequest(); };
    cell[0x200].set = NoSet("ICU::GetRequest");
    cell[0x202].get = [&icu] { return icu.GetAcknowledge(); };
    cell[0x202].set = [&icu](u16 v) { icu.Acknowledge(v); };
    cell[0x204].get = [&icu] { return icu.GetTrigger(); };
    cell[0x204].set = [&icu](u16 v) { icu.Trigger(v); };
    for (u32 input = 0; input < 3; ++input) {
        cell[0x206 + 2 * input].get = [&icu, input] { return icu.GetEnable(input); };
        cell[0x206 + 2 * input].set = [&icu, input](u16 v) { icu.SetEnable(input, v); };
    }
    cell[0x20C].get = [&icu] { return icu.GetEnableVectored(); };
    cell[0x20C].set = [&icu](u16 v) { icu.SetEnableVectored(v); };
    for (unsigned k = 0; k < 16; ++k) {
        cell[0x212 + 4 * k].MakeBitField({BitFieldSlot::RefSlot(0, 2, icu.vector_address_high[k]),
                                          BitFieldSlot::RefSlot(15, 1, icu.vector_context_flag[k])});
        cell[0x214 + 4 * k].MakeRef(icu.vector_address_low[k]);
    }

    for (u32 i = 0; i < 3; ++i) {
        Cell& reply = cell[0x0C0 + 4 * i];
        reply.get = [&dsp_to_arm, i] { return dsp_to_arm.PeekData(i); };
        reply.set = [&dsp_to_arm, i](u16 v) { dsp_to_arm.SendData(i, v); };
        Cell& command = cell[0x0C2 + 4 * i];
        command.get = [&arm_to_dsp, i] { return arm_to_dsp.RecvData(i); };
        command.set = ignore;
    }
    cell[0x0CC].get = [&dsp_to_arm] { return dsp_to_arm.GetSemaphore(); };
    cell[0x0CC].set = [&dsp_to_arm](u16 v) { dsp_to_arm.SetSemaphore(v); };
    cell[0x0CE].get = [&arm_to_dsp] { return arm_to_dsp.GetSemaphoreMask(); };
    cell[0x0CE].set = [&arm_to_dsp](u16 v) { arm_to_dsp.MaskSemaphore(v); };
    cell[0x0D0].get = [] { return u16(0); };
    cell[0x0D0].set = [&arm_to_dsp](u16 v) { arm_to_dsp.ClearSemaphore(v); };
    cell[0x0D2].get = [&arm_to_dsp] { return arm_to_dsp.GetSemaphore(); };
    cell[0x0D2].set = ignore;
    auto disable = [&arm_to_dsp](u32 pos, u32 i) {
        return Slot(
            pos, 1, [&arm_to_dsp, i](u16 v) { arm_to_dsp.SetInterruptDisable(i, v); },
            [&arm_to_dsp, i] { return arm_to_dsp.GetInterruptDisable(i); });
    };
    cell[0x0D4].MakeBitField({BitFieldSlot::Plain(2, 1), disable(8, 0), disable(12, 1), disable(13, 2)});
    auto ready = [](Apbp& unit, u32 i) { return [&unit, i] { return u16(unit.IsDataReady(i)); }; };
    auto signal = [&arm_to_dsp] { return u16(arm_to_dsp.GetSemaphoreSignal()); };
    cell[0x0D6].MakeBitField({Status(5, ready(dsp_to_arm, 0)), Status(6, ready(dsp_to_arm, 1)),
                              Status(7, ready(dsp_to_arm, 2)), Status(8, ready(arm_to_dsp, 0)), Status(9, signal),
                              Status(12, ready(arm_to_dsp, 1)), Status(13, ready(arm_to_dsp, 2))});
    cell[0x0D8].MakeBitField({Status(9, signal), Status(10, ready(dsp_to_arm, 0)), Status(11, ready(dsp_to_arm, 1)),
                              Status(12, ready(dsp_to_arm, 2)), Status(13, ready(arm_to_dsp, 0)),
                              Status(14, ready(arm_to_dsp, 1)), Status(15, ready(arm_to_dsp, 2))});

    cell[0x0E0].get = [&ahbm] { return ahbm.GetBusyFlag(); };
    cell[0x0E0].set = NoSet("AHBM::BusyFlag");
    for (u16 c = 0; c < 3; ++c) {
        u16 base = static_cast<u16>(0x0E2 + 6 * c);
        cell[base].MakeBitField({
            Slot(
                1, 2, [&ahbm, c](u16 v) { ahbm.SetBurstSize(c, v); }, [&ahbm, c] { return ahbm.GetBurstSize(c); }),
            Slot(
                4, 2, [&ahbm, c](u16 v) { ahbm.SetUnitSize(c, v); }, [&ahbm, c] { return ahbm.GetUnitSize(c); }),
        });
        cell[base + 2].MakeBitField({
            Slot(
                8, 1, [&ahbm, c](u16 v) { ahbm.SetDirection(c, v); }, [&ahbm, c] { return ahbm.GetDirection(c); }),
        });
        cell[base + 4].get = [&ahbm, c] { return ahbm.GetDmaChannelMask(c); };
        cell[base + 4].set = [&ahbm, c](u16 v) { ahbm.SetDmaChannelMask(c, v); };
    }

    cell[0x184].get = [&dma] { return dma.GetChannelEnable(); };
    cell[0x184].set = [&dma](u16 v) { dma.EnableChannels(v); };
    cell[0x18C].get = [] { return u16(0xFFFF); };
    cell[0x1BE].get = [&dma] { return dma.GetSelectedChannel(); };
    cell[0x1BE].set = [&dma](u16 v) { dma.SelectChannel(v); };
    using Ch = Dma::Channel;
    auto field = [&dma](u16 Ch::*f) {
        return std::pair{std::function<void(u16)>([&dma, f](u16 v) { dma.SetField(f, v); }),
                         std::function<u16()>([&dma, f] { return dma.GetField(f); })};
    };
    const std::pair<u16, u16 Ch::*> kChannelRegisters[] = {
        {0x1C0, &Ch::source_low}, {0x1C2, &Ch::source_high},  {0x1C4, &Ch::dest_low},   {0x1C6, &Ch::dest_high},
        {0x1C8, &Ch::length0},    {0x1CA, &Ch::length1},      {0x1CC, &Ch::length2},    {0x1CE, &Ch::source_step0},
        {0x1D0, &Ch::dest_step0}, {0x1D2, &Ch::source_step1}, {0x1D4, &Ch::dest_step1}, {0x1D6, &Ch::source_step2},
        {0x1D8, &Ch::dest_step2}, {0x1DC, &Ch::spare_word},
    };
    for (const auto& [offset, f] : kChannelRegisters) {
        auto [set, get] = field(f);
        cell[offset].set = std::move(set);
        cell[offset].get = std::move(get);
    }
    auto slot = [&field](u32 pos, u32 length, u16 Ch::*f) {
        auto [set, get] = field(f);
        return Slot(pos, length, std::move(set), std::move(get));
    };
    cell[0x1DA].MakeBitField({slot(0, 4, &Ch::source_space), slot(4, 4, &Ch::dest_space), slot(10, 1, &Ch::wide)});
    cell[0x1DE].get = [&dma] { return dma.GetControl(); };
    cell[0x1DE].set = [&dma](u16 v) { dma.SetControl(v); };

    for (unsigned n = 0; n < 2; ++n) {
        Btdmp& port = btdmp[n];
        u16 base = static_cast<u16>(0x280 + 0x80 * n);
        cell[base + 0x02].get = [&port] { return port.GetReceiveSetup(); };
        cell[base + 0x02].set = [&port](u16 v) { port.SetReceiveSetup(v); };
        cell[base + 0x1E].get = [&port] { return port.GetReceiveEnable(); };
        cell[base + 0x1E].set = [&port](u16 v) { port.SetReceiveEnable(v); };
        cell[base + 0x22].get = [&port] { return port.GetTransmitSetup(); };
        cell[base + 0x22].set = [&port](u16 v) { port.SetTransmitSetup(v); };
        cell[base + 0x3E].get = [&port] { return port.GetTransmitEnable(); };
        cell[base + 0x3E].set = [&port](u16 v) { port.SetTransmitEnable(v); };
        // Bit 4 reads "not empty" for receive but "empty" for transmit.
        cell[base + 0x40].MakeBitField({Status(3, [&port] { return port.GetReceiveFull(); }),
                                        Status(4, [&port] { return port.GetReceiveNotEmpty(); })});
        cell[base + 0x42].MakeBitField({Status(3, [&port] { return port.GetTransmitFull(); }),
                                        Status(4, [&port] { return port.GetTransmitEmpty(); })});
        cell[base + 0x44].get = [&port] { return port.Receive(); };
        cell[base + 0x46].set = [&port](u16 v) { port.Send(v); };
        cell[base + 0x48].get = [&port] { return port.ReadReceiveFlush(); };
        cell[base + 0x48].set = [&port](u16 v) { port.FlushReceive(v); };
        cell[base + 0x4A].get = [&port] { return port.ReadTransmitFlush(); };
        cell[base + 0x4A].set = [&port](u16 v) { port.FlushTransmit(v); };
    }
}

} // namespace DspCore
