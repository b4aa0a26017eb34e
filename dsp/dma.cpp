// DMA transfers and the DMA section.
#include "dsp/dma.h"

#include <cstdio>

#include "core/savestate.h"
#include "dsp/ahbm.h"
#include "dsp/memory_interface.h"

namespace DspCore {

namespace {
enum : u16 { kSpaceData = 0, kSpaceMmio = 1, kSpaceBus = 7 };
}

void Dma::EnableChannels(u16 value) {
    u16 rising = value & static_cast<u16>(~channel_enable);
    for (u16 c = 0; c < kChannels; ++c)
        if (rising >> c & 1) RunChannel(c);
    channel_enable = value;
}

void Dma::SetControl(u16 value) {
    Channel* ch = Selected();
    if (!ch) return;
    ch->control = value;
    if (value == kStartControl) RunChannel(selected_channel);
}

u16 Dma::DataRead(u32 byte_address) { return memory_.read16(byte_address); }
void Dma::DataWrite(u32 byte_address, u16 value) {
    memory_.write16(byte_address, value);
    if (byte_address < kDataByteBase) memory_.ProgramWritten(byte_address);
}

void Dma::RunChannel(u16 c) {
    Channel& ch = channel[c];
    ch.current_source = static_cast<u32>(ch.source_high) << 16 | ch.source_low;
    ch.current_dest = static_cast<u32>(ch.dest_high) << 16 | ch.dest_low;
    ch.counter0 = ch.counter1 = ch.counter2 = 0;
    ch.running = 1;
    ch.bus_channel = ahbm_.ChannelForDma(c);
    while (ch.running) TransferUnit(ch);
    interrupt_handler_();
}

void Dma::TransferUnit(Channel& ch) {
    auto unknownSource = [&] {
        if (ch.source_space == kSpaceMmio)
            std::printf("Unimplemented MMIO space");
        else
            std::printf("Unknown SrcSpace %04X\n", ch.source_space);
    };
    auto unknownDest = [&] {
        if (ch.dest_space == kSpaceMmio)
            std::printf("Unimplemented MMIO space");
        else
            std::printf("Unknown DstSpace %04X\n", ch.dest_space);
    };

    // Counted in 32 bits: a wide run of length 0xFFFF would otherwise step its
    // 16-bit counter from 0xFFFE past the length to 0 and never end.
    u32 run_position = ch.counter0;
    if (ch.wide) {
        u32 value = 0;
        if (ch.source_space == kSpaceData) {
            u32 w = ch.current_source;
            value = DataRead(kDataByteBase + ((2 * w) & ~3u));
            value |= static_cast<u32>(DataRead(kDataByteBase + ((2 * w) | 2))) << 16;
        } else if (ch.source_space == kSpaceBus) {
            value = ahbm_.Read32(ch.bus_channel, ch.current_source);
        } else {
            unknownSource();
        }
        if (ch.dest_space == kSpaceData) {
            u32 w = ch.current_dest;
            DataWrite(kDataByteBase + ((2 * w) & ~3u), static_cast<u16>(value));
            DataWrite(kDataByteBase + ((2 * w) | 2), static_cast<u16>(value >> 16));
        } else if (ch.dest_space == kSpaceBus) {
            ahbm_.Write32(ch.bus_channel, ch.current_dest, value);
        } else {
            unknownDest();
        }
        run_position += 2;
    } else {
        u16 value = 0;
        if (ch.source_space == kSpaceData)
            value = DataRead(kDataByteBase + 2 * ch.current_source);
        else if (ch.source_space == kSpaceBus)
            value = ahbm_.Read16(ch.bus_channel, ch.current_source);
        else
            unknownSource();
        if (ch.dest_space == kSpaceData)
            DataWrite(kDataByteBase + 2 * ch.current_dest, value);
        else if (ch.dest_space == kSpaceBus)
            ahbm_.Write16(ch.bus_channel, ch.current_dest, value);
        else
            unknownDest();
        run_position += 1;
    }

    // Each compare follows its increment, so a length of 0 acts as 1.
    if (run_position < ch.length0) {
        ch.counter0 = static_cast<u16>(run_position);
        ch.current_source += ch.source_step0;
        ch.current_dest += ch.dest_step0;
        return;
    }
    ch.counter0 = 0;
    ++ch.counter1;
    if (ch.counter1 < ch.length1) {
        ch.current_source += ch.source_step1;
        ch.current_dest += ch.dest_step1;
        return;
    }
    ch.counter1 = 0;
    ++ch.counter2;
    if (ch.counter2 < ch.length2) {
        ch.current_source += ch.source_step2;
        ch.current_dest += ch.dest_step2;
        return;
    }
    ch.running = 0;
}

void Dma::Reset() {
    channel_enable = 0;
    selected_channel = 0;
    for (Channel& ch : channel) ch = Channel{};
}

void Dma::DoSavestate(Tessarin::Savestate* state) {
    SavestateSection(state, "TKdm");
    state->Var(channel_enable);
    state->Var(selected_channel);
    for (Channel& ch : channel) {
        for (u16* f :
             {&ch.source_low, &ch.source_high, &ch.dest_low, &ch.dest_high, &ch.length0, &ch.length1, &ch.length2,
              &ch.source_step0, &ch.dest_step0, &ch.source_step1, &ch.dest_step1, &ch.source_step2, &ch.dest_step2,
              &ch.source_space, &ch.dest_space, &ch.wide, &ch.spare_word, &ch.control})
            state->Var(*f);
        state->Var(ch.current_source);
        state->Var(ch.current_dest);
        for (u16* f : {&ch.counter0, &ch.counter1, &ch.counter2, &ch.running, &ch.bus_channel}) state->Var(*f);
    }
}

} // namespace DspCore
