// Display capture: the GPU's capture marks on the 32 KiB quarters of banks
// A-D, and the software renderer's per-line capture into VRAM.
#include <algorithm>

#include "core/gpu/gpu.h"
#include "core/gpu/renderer.h"
#include "core/gpu/soft_renderer.h"

namespace Tessarin {

namespace {

constexpr u32 kCaptureEnable = 1u << 31;

u32 CaptureQuarterCount(u32 size) { return size == 0 ? 1 : size; }

// The quarters a capture starting at quarter q covers: q, q + 1, q + 2 (mod 4).
u32 CaptureQuarter(u32 start, u32 k) { return (start + k) & 3; }

} // namespace

void GPU::RemoveCapture(u32 index) {
    u32 bank = index >> 2;
    u32 start = captureMarks[index] & 3;
    u32 count = (captureMarks[bank * 4 + start] >> 4) & 3;
    for (u32 k = 0; k < count; k++) captureMarks[bank * 4 + CaptureQuarter(start, k)] = 0;
}

void GPU::StartCapture() {
    u32 bank = (DISPCAPCNT >> 16) & 3;
    u32 start = (DISPCAPCNT >> 18) & 3;
    u32 size = (DISPCAPCNT >> 20) & 3;
    // An unmapped destination leaves capture running; each line then writes nothing.
    if (!(vramMapLcdc & (1u << bank))) return;

    u32 count = CaptureQuarterCount(size);
    for (u32 k = 0; k < count; k++) {
        u32 index = bank * 4 + CaptureQuarter(start, k);
        u16 m = captureMarks[index];
        if ((m & kCaptureValid) && !((m & 3) == start && ((m >> 6) & 3) == size)) {
            renderer->SyncVramCapture(bank, m & 3, (m >> 6) & 3, m & kCaptureComplete);
            RemoveCapture(index);
        }
    }
    u16 mark = u16(kCaptureValid | (size << 6) | (count << 4) | (bank << 2) | start);
    for (u32 k = 0; k < count; k++) captureMarks[bank * 4 + CaptureQuarter(start, k)] = mark;
    renderer->StartCapture(bank, start, size);
}

void GPU::CompleteCapture() {
    u32 bank = (DISPCAPCNT >> 16) & 3;
    u32 start = (DISPCAPCNT >> 18) & 3;
    u32 size = (DISPCAPCNT >> 20) & 3;
    u16 m = captureMarks[bank * 4 + start];
    if (!(m & kCaptureValid) || (m & 3) != start || ((m >> 6) & 3) != size) return;
    u32 count = (m >> 4) & 3;
    for (u32 k = 0; k < count; k++) captureMarks[bank * 4 + CaptureQuarter(start, k)] |= kCaptureComplete;
}

void GPU::SyncVramCapture(u32 index, bool write) {
    index &= 15;
    u16 m = captureMarks[index];
    if (!(m & kCaptureValid)) return;
    u32 bank = index >> 2;
    u32 start = m & 3;
    if (m & kCaptureSynced) {
        if (write && ((captureMarks[bank * 4 + start] >> 4) & 3)) RemoveCapture(index);
        return;
    }
    renderer->SyncVramCapture(bank, start, (m >> 6) & 3, m & kCaptureComplete);
    if (write) {
        RemoveCapture(index);
        return;
    }
    u32 count = (captureMarks[bank * 4 + start] >> 4) & 3;
    for (u32 k = 0; k < count; k++) captureMarks[bank * 4 + CaptureQuarter(start, k)] |= kCaptureSynced;
}

void GPU::SyncAllCaptures() {
    for (u32 i = 0; i < 16; i++) {
        u16 m = captureMarks[i];
        if (!(m & kCaptureValid) || (m & kCaptureSynced)) continue;
        renderer->SyncVramCapture(i >> 2, m & 3, (m >> 6) & 3, m & kCaptureComplete);
        RemoveCapture(i);
    }
}

void SoftRenderer::DoCapture(u32 line) {
    u32 cnt = gpu.DISPCAPCNT;
    u32 size = (cnt >> 20) & 3;
    u32 width = size == 0 ? 128 : 256;
    u32 height = size == 0 ? 128 : 64 * size;
    if (line >= height) return;

    u32 dstBank = (cnt >> 16) & 3;
    if (!(gpu.vramMapLcdc & (1u << dstBank))) return;

    const u32* srcA = (cnt & (1u << 24)) ? current3DLine : engineLine[0];

    // Source B: the main-memory FIFO line, or a VRAM bank mapped to LCDC.
    const u16* fifoB = nullptr;
    const u8* vramB = nullptr;
    if (cnt & (1u << 25)) {
        fifoB = gpu.dispFifoLine;
    } else {
        u32 dispcnt = gpu.engineA.DISPCNT;
        u32 srcBank = (dispcnt >> 18) & 3;
        if (gpu.vramMapLcdc & (1u << srcBank)) {
            // The VRAM display mode reads from offset 0 whatever the read offset.
            u32 readOfs = ((dispcnt >> 16) & 3) == 2 ? 0 : (cnt >> 26) & 3;
            u32 start = (line * 256 + readOfs * 16384) & 0xFFFF;
            vramB = gpu.bankBase[srcBank] + start * 2;
        }
    }
    bool haveB = fifoB || vramB;
    auto pixelB = [&](u32 x) -> u16 {
        if (fifoB) return fifoB[x];
        return u16(vramB[x * 2] | (vramB[x * 2 + 1] << 8));
    };

    u32 d = ((cnt >> 18) & 3) * 16384 + line * width;
    u32 dstHalf = d & 0xFF80;
    u8* dst = gpu.bankBase[dstBank] + dstHalf * 2;

    u32 select = (cnt >> 29) & 3;
    u32 eva = cnt & 0x1F;
    u32 evb = (cnt >> 8) & 0x1F;
    u32 ea = std::min<u32>(eva, 16);
    u32 eb = std::min<u32>(evb, 16);

    for (u32 x = 0; x < width; x++) {
        u16 out;
        if (select == 1) {
            out = haveB ? pixelB(x) : 0;
        } else {
            u32 a = srcA ? srcA[x] : 0;
            bool aOpaque = a >> 24;
            u32 ar = aOpaque ? (a >> 1) & 0x1F : 0;
            u32 ag = aOpaque ? (a >> 9) & 0x1F : 0;
            u32 ab = aOpaque ? (a >> 17) & 0x1F : 0;
            if (select == 0) {
                out = u16(ar | (ag << 5) | (ab << 10) | (aOpaque ? 0x8000 : 0));
            } else if (haveB) {
                u16 b = pixelB(x);
                u32 bAlpha = b >> 15;
                u32 wb = eb * bAlpha;
                u32 r = std::min<u32>(31, (ar * ea + (b & 0x1F) * wb + 8) >> 4);
                u32 g = std::min<u32>(31, (ag * ea + ((b >> 5) & 0x1F) * wb + 8) >> 4);
                u32 bl = std::min<u32>(31, (ab * ea + ((b >> 10) & 0x1F) * wb + 8) >> 4);
                bool alpha = (eva && aOpaque) || (evb && bAlpha);
                out = u16(r | (g << 5) | (bl << 10) | (alpha ? 0x8000 : 0));
            } else {
                u32 r = (ar * ea + 8) >> 4;
                u32 g = (ag * ea + 8) >> 4;
                u32 bl = (ab * ea + 8) >> 4;
                out = u16(r | (g << 5) | (bl << 10) | ((eva && aOpaque) ? 0x8000 : 0));
            }
        }
        dst[x * 2] = u8(out);
        dst[x * 2 + 1] = u8(out >> 8);
    }
    gpu.MarkVramDirty(dstBank, dstHalf * 2);
}

} // namespace Tessarin
