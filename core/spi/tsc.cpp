// Touch-screen controller on the SPI bus.
#include "core/mic.h"
#include "core/nds.h"
#include "core/spi/spi.h"

namespace Tessarin {

namespace {
constexpr u8 kControlStart = 1u << 7;
constexpr u8 kControl8Bit = 1u << 3;
enum : u32 { kChannelTouchY = 1, kChannelTouchX = 5, kChannelMic = 6 };
} // namespace

void TSC::Reset() {
    hold = false;
    data = 0;
    control = 0;
    convResult = 0;
}

void TSC::DoSavestate(Savestate* state) {
    SavestateSection(state, "SPTS");
    state->Var(dataPos);
    state->Var(control);
    state->Var(data);
    state->Var(convResult);
}

void TSC::Write(u8 byte) {
    // The result of the previous conversion leaves over the next two bytes,
    // most significant 7 bits first.
    switch (dataPos) {
    case 1: data = u8(convResult >> 5); break;
    case 2: data = u8(convResult << 3); break;
    default: data = 0; break;
    }

    if (!(byte & kControlStart)) {
        dataPos++;
        return;
    }

    control = byte;
    dataPos = 1;
    switch ((byte >> 4) & 7) {
    case kChannelMic:
        MicStart(nds.mic, kMicUserTsc);
        convResult = u16((u16(MicCurrentSample(nds.mic)) >> 4) ^ 0x800);
        break;
    case kChannelTouchX: convResult = touchX; break;
    case kChannelTouchY: convResult = touchY; break;
    default: convResult = 0xFFF; break;
    }
    if (byte & kControl8Bit) convResult &= 0x0FF0;
}

void TSC::SetTouchCoords(u16 x, u16 y) {
    touchX = x;
    touchY = y;
    if (y == kReleaseY) {
        nds.keyInput |= kKeyPenUp;
        return;
    }
    // Scaled to the converter's 12 bits with the identity calibration the
    // firmware reset installs.
    touchX = u16(x << 4);
    touchY = u16(y << 4);
    nds.keyInput &= ~kKeyPenUp;
}

} // namespace Tessarin
