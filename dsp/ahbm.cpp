// Bus-master bursts and the bus-master section.
#include "dsp/ahbm.h"

#include <cstdio>

#include "core/savestate.h"
#include "dsp/queue_savestate.h"

namespace DspCore {

u32 Ahbm::BurstUnits(u16 c) const {
    switch (channel[c].burst_size) {
    case 0: return 1;
    case 1: return 4;
    case 2: return 8;
    default: std::printf("Unknown burst size %04X\n", channel[c].burst_size); return 1;
    }
}

u32 Ahbm::Read32(u16 c, u32 address) {
    Channel& ch = channel[c];
    if (ch.direction != 0) std::printf("Wrong direction!\n");
    if (ch.burst_queue.empty()) {
        u32 units = BurstUnits(c);
        u32 a = address;
        for (u32 i = 0; i < units; ++i) {
            u32 v = 0;
            switch (ch.unit_size) {
            case 0:
                v = bus.read8(a);
                if (a & 1) v <<= 8;
                a += 1;
                break;
            case 1:
                v = bus.read16(a & ~1u);
                a += 2;
                break;
            case 2:
                v = bus.read32(a & ~3u);
                a += 4;
                break;
            default: std::printf("Unknown unit size %04X\n", ch.unit_size); break;
            }
            ch.burst_queue.push_back(v);
        }
    }
    u32 v = ch.burst_queue.front();
    ch.burst_queue.pop_front();
    return v;
}

void Ahbm::QueueWrite(u16 c, u32 address, u32 value) {
    Channel& ch = channel[c];
    if (ch.direction != 1) std::printf("Wrong direction!\n");
    if (ch.burst_queue.empty()) ch.burst_address = address;
    ch.burst_queue.push_back(value);
    if (ch.burst_queue.size() < BurstUnits(c)) return;

    u32 a = ch.burst_address;
    while (!ch.burst_queue.empty()) {
        u32 v = ch.burst_queue.front();
        ch.burst_queue.pop_front();
        switch (ch.unit_size) {
        case 0:
            bus.write8(a, static_cast<u8>(a & 1 ? v >> 8 : v));
            a += 1;
            break;
        case 1:
            if (a & 1)
                bus.write8(a, static_cast<u8>(v >> 8));
            else
                bus.write16(a, static_cast<u16>(v));
            a += 2;
            break;
        case 2:
            // A misaligned unit writes only the lanes up to the end of its word.
            switch (a & 3) {
            case 0: bus.write32(a, v); break;
            case 1:
                bus.write8(a, static_cast<u8>(v >> 8));
                bus.write16(a + 1, static_cast<u16>(v >> 16));
                break;
            case 2: bus.write16(a, static_cast<u16>(v >> 16)); break;
            case 3: bus.write8(a, static_cast<u8>(v >> 24)); break;
            }
            a += 4;
            break;
        default: std::printf("Unknown unit size %04X\n", ch.unit_size); break;
        }
    }
}

u16 Ahbm::ChannelForDma(u16 dma_channel) const {
    for (u16 c = 0; c < 3; ++c)
        if (dma_channel < 16 && (channel[c].dma_channel_mask >> dma_channel & 1)) return c;
    std::printf("Could not find AHBM channel for DMA channel %04X\n", dma_channel);
    return 0;
}

void Ahbm::Reset() {
    busy_flag = 0;
    for (Channel& ch : channel) {
        ch.unit_size = ch.burst_size = ch.direction = ch.dma_channel_mask = 0;
        ch.burst_queue.clear();
        ch.burst_address = 0;
    }
}

void Ahbm::DoSavestate(Tessarin::Savestate* state) {
    SavestateSection(state, "TKah");
    state->Var(busy_flag);
    for (Channel& ch : channel) {
        state->Var(ch.unit_size);
        state->Var(ch.burst_size);
        state->Var(ch.direction);
        state->Var(ch.dma_channel_mask);
        QueueSavestate(state, ch.burst_queue, kMaxBurstUnits, "DSP bus-master burst length");
        state->Var(ch.burst_address);
    }
}

} // namespace DspCore
