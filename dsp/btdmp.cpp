// Audio port FIFOs, the sample clock and the port sections.
#include "dsp/btdmp.h"

#include <cstdio>

#include "core/savestate.h"
#include "dsp/queue_savestate.h"

namespace DspCore {

void Btdmp::SetReceiveEnable(u16 v) {
    receive_enable = v;
    if (mic_enable_handler_) mic_enable_handler_(v != 0);
}

void Btdmp::Send(u16 value) {
    if (transmit_fifo.size() >= kFifoWords) {
        std::printf("BTDMP: transmit buffer overrun\n");
        return;
    }
    transmit_fifo.push_back(value);
    transmit_empty = false;
    transmit_full = transmit_fifo.size() == kFifoWords;
}

u16 Btdmp::Receive() {
    if (receive_fifo.empty()) {
        std::printf("BTDMP: receive buffer underrun\n");
        return 0;
    }
    u16 word = receive_fifo.front();
    receive_fifo.pop_front();
    receive_empty = receive_fifo.empty();
    receive_full = false;
    return word;
}

void Btdmp::FlushTransmit(u16) {
    transmit_fifo.clear();
    transmit_empty = true;
    transmit_full = false;
}

void Btdmp::FlushReceive(u16) {
    receive_fifo.clear();
    receive_empty = true;
    receive_full = false;
}

void Btdmp::SampleClock(s16 out[2], u16 input) {
    out[0] = out[1] = 0;
    if (transmit_enable != 0 && !transmit_fifo.empty()) {
        out[0] = static_cast<s16>(transmit_fifo.front());
        transmit_fifo.pop_front();
        if (!transmit_fifo.empty()) {
            out[1] = static_cast<s16>(transmit_fifo.front());
            transmit_fifo.pop_front();
        }
        transmit_empty = transmit_fifo.empty();
        transmit_full = false;
        if (transmit_empty) interrupt_handler_();
    }
    if (receive_enable != 0) {
        // One input sample fills both halves of a stereo pair.
        for (int half = 0; half < 2; ++half)
            if (receive_fifo.size() < kFifoWords) receive_fifo.push_back(input);
        receive_empty = false;
        receive_full = receive_fifo.size() == kFifoWords;
        if (receive_full) interrupt_handler_();
    }
}

void Btdmp::Reset() {
    transmit_setup = 0;
    transmit_spare_a = 0x1000;
    transmit_spare_b = 0;
    transmit_enable = 0;
    FlushTransmit(0);
    receive_setup = 0;
    receive_spare_a = 0x1000;
    receive_spare_b = 0;
    receive_enable = 0;
    FlushReceive(0);
}

void Btdmp::DoSavestate(Tessarin::Savestate* state) {
    SavestateSection(state, index_ == 0 ? "TKb0" : "TKb1");
    for (u16* f : {&transmit_setup, &transmit_spare_a, &transmit_spare_b, &transmit_enable}) state->Var(*f);
    QueueSavestate(state, transmit_fifo, kFifoWords, "DSP audio transmit FIFO length");
    for (u16* f : {&receive_setup, &receive_spare_a, &receive_spare_b, &receive_enable}) state->Var(*f);
    QueueSavestate(state, receive_fifo, kFifoWords, "DSP audio receive FIFO length");
    if (!state->saving) {
        transmit_empty = transmit_fifo.empty();
        transmit_full = transmit_fifo.size() == kFifoWords;
        receive_empty = receive_fifo.empty();
        receive_full = receive_fifo.size() == kFifoWords;
    }
}

} // namespace DspCore
