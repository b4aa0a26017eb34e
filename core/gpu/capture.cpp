// Display capture: the GPU's capture marks on the 32 KiB quarters of banks
// A-D, and the software renderer's per-line capture into VRAM.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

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

    static const u32 kNoPixels[256] = {};
    const u32* srcA = (cnt & (1u << 24)) ? current3DLine : engineLine[0];
    if (!srcA) srcA = kNoPixels;

    // Source B: the main-memory FIFO line, or a VRAM bank mapped to LCDC.
    const u8* srcB = nullptr;
    if (cnt & (1u << 25)) {
        srcB = reinterpret_cast<const u8*>(gpu.dispFifoLine);
    } else {
        u32 dispcnt = gpu.engineA.DISPCNT;
        u32 srcBank = (dispcnt >> 18) & 3;
        if (gpu.vramMapLcdc & (1u << srcBank)) {
            // The VRAM display mode reads from offset 0 whatever the read offset.
            u32 readOfs = ((dispcnt >> 16) & 3) == 2 ? 0 : (cnt >> 26) & 3;
            u32 start = (line * 256 + readOfs * 16384) & 0xFFFF;
            srcB = gpu.bankBase[srcBank] + start * 2;
        }
    }

    u32 d = ((cnt >> 18) & 3) * 16384 + line * width;
    u32 dstHalf = d & 0xFF80;
    u8* dst = gpu.bankBase[dstBank] + dstHalf * 2;

    u32 select = (cnt >> 29) & 3;
    if (select == 1) {
        if (srcB)
            std::memmove(dst, srcB, width * 2); // source and destination may be one bank
        else
            std::memset(dst, 0, width * 2);
        gpu.MarkVramDirty(dstBank, dstHalf * 2);
        return;
    }

    u32 eva = cnt & 0x1F;
    u32 evb = (cnt >> 8) & 0x1F;
    // Eight pixels at a time in 16-bit lanes. An absent source B blends as
    // zeros with its alpha clear, which leaves source A alone.
    const __m128i chan5 = _mm_set1_epi32(0x1F);
    const __m128i flags = _mm_set1_epi32(s32(0xFF000000));
    const __m128i zero = _mm_setzero_si128();
    const __m128i mask5 = _mm_set1_epi16(0x1F);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i bit15 = _mm_set1_epi16(s16(0x8000));
    const __m128i max5 = _mm_set1_epi16(31);
    const __m128i round = _mm_set1_epi16(8);
    const __m128i ea = _mm_set1_epi16(s16(std::min<u32>(eva, 16)));
    const __m128i eb = _mm_set1_epi16(s16(std::min<u32>(evb, 16)));
    const __m128i evaOn = _mm_set1_epi16(eva ? -1 : 0);
    const __m128i evbOn = _mm_set1_epi16(evb ? -1 : 0);
    auto channel = [&](__m128i lo, __m128i hi, int shift) {
        return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, shift), chan5),
                               _mm_and_si128(_mm_srli_epi32(hi, shift), chan5));
    };
    for (u32 x = 0; x < width; x += 8) {
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcA + x));
        __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcA + x + 4));
        // A transparent A pixel (flag byte 0) counts as black.
        __m128i opaque =
            _mm_packs_epi32(_mm_xor_si128(_mm_cmpeq_epi32(_mm_and_si128(lo, flags), zero), _mm_set1_epi32(-1)),
                            _mm_xor_si128(_mm_cmpeq_epi32(_mm_and_si128(hi, flags), zero), _mm_set1_epi32(-1)));
        __m128i ar = _mm_and_si128(channel(lo, hi, 1), opaque);
        __m128i ag = _mm_and_si128(channel(lo, hi, 9), opaque);
        __m128i ab = _mm_and_si128(channel(lo, hi, 17), opaque);
        __m128i out;
        if (select == 0) {
            out = _mm_or_si128(_mm_or_si128(ar, _mm_slli_epi16(ag, 5)), _mm_slli_epi16(ab, 10));
            out = _mm_or_si128(out, _mm_and_si128(opaque, bit15));
        } else {
            __m128i b = srcB ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcB + x * 2)) : zero;
            __m128i bAlpha = _mm_srli_epi16(b, 15);
            __m128i wb = _mm_mullo_epi16(eb, bAlpha);
            auto mix = [&](__m128i a5, __m128i b5) {
                __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a5, ea), _mm_mullo_epi16(b5, wb)), round);
                return _mm_min_epi16(_mm_srli_epi16(v, 4), max5);
            };
            __m128i r = mix(ar, _mm_and_si128(b, mask5));
            __m128i g = mix(ag, _mm_and_si128(_mm_srli_epi16(b, 5), mask5));
            __m128i bl = mix(ab, _mm_and_si128(_mm_srli_epi16(b, 10), mask5));
            __m128i alpha =
                _mm_or_si128(_mm_and_si128(opaque, evaOn), _mm_and_si128(_mm_cmpeq_epi16(bAlpha, one), evbOn));
            out = _mm_or_si128(_mm_or_si128(r, _mm_slli_epi16(g, 5)), _mm_slli_epi16(bl, 10));
            out = _mm_or_si128(out, _mm_and_si128(alpha, bit15));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 2), out);
    }
    gpu.MarkVramDirty(dstBank, dstHalf * 2);
}

} // namespace Tessarin
