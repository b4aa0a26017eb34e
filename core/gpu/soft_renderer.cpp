// The software renderer front: line composition, display modes, master
// brightness, output conversion and the widescreen side strips.
#include "core/gpu/soft_renderer.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "core/gpu/gpu.h"
#include "core/nds.h"

namespace Tessarin {

namespace {

constexpr u32 kFramePixels = 256 * 192;
constexpr u32 k3dAlphaMask = 0x1F000000;

// Widens each 6-bit channel to 8 bits as (c << 2) | (c >> 4), four pixels at a
// time, and moves red to bits 16-23 and blue to bits 0-7.
void ConvertLine(u32* line) {
    const __m128i channels = _mm_set1_epi32(0x003F3F3F);
    const __m128i lowBits = _mm_set1_epi32(0x00030303);
    const __m128i byte0 = _mm_set1_epi32(0x000000FF);
    const __m128i byte1 = _mm_set1_epi32(0x0000FF00);
    const __m128i alpha = _mm_set1_epi32(s32(0xFF000000));
    for (u32 x = 0; x < 256; x += 4) {
        __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x)), channels);
        // Channels are at most 63, so shifting the whole word keeps them in their bytes.
        __m128i e = _mm_or_si128(_mm_slli_epi32(v, 2), _mm_and_si128(_mm_srli_epi32(v, 4), lowBits));
        __m128i out = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(e, byte0), 16), _mm_and_si128(e, byte1));
        out = _mm_or_si128(out, _mm_and_si128(_mm_srli_epi32(e, 16), byte0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x), _mm_or_si128(out, alpha));
    }
}

// MASTER_BRIGHT: mode 1 brightens towards white, mode 2 darkens towards black,
// by a factor of 0-16 sixteenths.
void ApplyMasterBrightness(u32* line, u16 masterBright) {
    u32 mode = masterBright >> 14;
    if (mode != 1 && mode != 2) return;
    u32 factor = std::min<u32>(masterBright & 0x1F, 16);
    const __m128i channels = _mm_set1_epi32(0x003F3F3F);
    const __m128i zero = _mm_setzero_si128();
    const __m128i f = _mm_set1_epi16(s16(factor));
    const __m128i max = _mm_set1_epi16(63);
    const __m128i round = _mm_set1_epi16(15);
    for (u32 x = 0; x < 256; x += 4) {
        __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x)), channels);
        __m128i lo = _mm_unpacklo_epi8(v, zero);
        __m128i hi = _mm_unpackhi_epi8(v, zero);
        if (mode == 1) {
            lo = _mm_add_epi16(lo, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(max, lo), f), 4));
            hi = _mm_add_epi16(hi, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(max, hi), f), 4));
        } else {
            lo = _mm_sub_epi16(lo, _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, f), round), 4));
            hi = _mm_sub_epi16(hi, _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, f), round), 4));
        }
        __m128i out = _mm_and_si128(_mm_packus_epi16(lo, hi), channels);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x), out);
    }
}

// A BGR555 colour as a line pixel; each 5-bit channel becomes c * 2.
inline u32 Bgr555ToLine(u16 c) { return ((c & 0x1F) << 1) | (((c >> 5) & 0x1F) << 9) | (((c >> 10) & 0x1F) << 17); }

} // namespace

// Sixteen pixels a step: the fuzz build checks every pointer step and store,
// and a pixel at a time made these fills a tenth of each frame there.
void FillLine(u32* line, u32 value) {
    const __m128i v = _mm_set1_epi32(s32(value));
    for (u32 x = 0; x < 256; x += 16) {
        __m128i* at = reinterpret_cast<__m128i*>(line + x);
        _mm_storeu_si128(at, v);
        _mm_storeu_si128(at + 1, v);
        _mm_storeu_si128(at + 2, v);
        _mm_storeu_si128(at + 3, v);
    }
}

SoftRenderer::SoftRenderer(NDS& nds) : gpu(nds.gpu) {
    for (auto& fb : framebuffers) fb = std::make_unique<u32[]>(kFramePixels);
    rend2dA = std::make_unique<SoftRenderer2D>(gpu.engineA, *this);
    rend2dB = std::make_unique<SoftRenderer2D>(gpu.engineB, *this);
    rend3d = std::make_unique<SoftRenderer3D>(gpu.gpu3d, *this);
}

SoftRenderer::~SoftRenderer() {
    for (auto& fb : framebuffers) fb.reset();
}

void SoftRenderer::Reset() {
    for (auto& fb : framebuffers) std::memset(fb.get(), 0, kFramePixels * sizeof(u32));
    rend2dA->Reset();
    rend2dB->Reset();
    rend3d->Reset();
}

void SoftRenderer::Stop() {
    for (auto& fb : framebuffers) std::memset(fb.get(), 0, kFramePixels * sizeof(u32));
}

void SoftRenderer::PreSavestate() {
    if (Soft3d().Threaded) Soft3d().SetupRenderThread();
}

void SoftRenderer::PostSavestate() {
    if (Soft3d().Threaded) SoftRender3dKickThread(Soft3d());
}

void SoftRenderer::SetRenderSettings(const RenderSettings& settings) { Soft3d().SetThreaded(settings.threaded3D); }

bool SoftRenderer::GetFramebuffers(const u32** top, const u32** bottom) {
    u32 shown = (backBuffer ^ 1) & 1;
    *top = framebuffers[shown * 2].get();
    *bottom = framebuffers[shown * 2 + 1].get();
    return true;
}

s32 SoftRenderer::MarginColumns() const { return std::clamp(extraColumns, 0, kMaxExtraColumns); }

void SoftRenderer::DrawScanline(u32 line) {
    if (line >= 192) return;
    u32 back = backBuffer & 1;
    u32* top = framebuffers[back * 2].get() + line * 256;
    u32* bottom = framebuffers[back * 2 + 1].get() + line * 256;
    u32* outA = gpu.screenSwap ? top : bottom;
    u32* outB = gpu.screenSwap ? bottom : top;

    u32 v = gpu.VCount;
    s32 margin = MarginColumns();
    if (v == 0) gpu.gpu3d.widen_columns = (margin >= 1 && margin <= 64) ? u32(margin) : 0;

    if (v >= 192) {
        // The engines only draw 192 lines; a VCOUNT write past them shows white.
        FillLine(outA, kLineWhite);
        FillLine(outB, kLineWhite);
    } else {
        current3DLine = SoftRender3dGetLine(*rend3d, v);
        rend2dA->DrawScanline(v);
        rend2dB->DrawScanline(v);
        DrawScanlineA(v, outA);
        DrawScanlineB(outB);
        if (gpu.captureRunning) DoCapture(v);
        if (margin > 0 && gpu.screensEnabled) DrawWidescreenMargins(v);
    }

    if (!gpu.screensEnabled) {
        FillLine(outA, kOutputBlack);
        FillLine(outB, kOutputBlack);
    } else {
        ConvertLine(outA);
        ConvertLine(outB);
    }
}

void SoftRenderer::DrawSprites(u32 line) {
    rend2dA->DrawSprites(line);
    rend2dB->DrawSprites(line);
}

void SoftRenderer::DrawScanlineA(u32 line, u32* out) {
    u32 dispcnt = gpu.engineA.DISPCNT;
    switch ((dispcnt >> 16) & 3) {
    case 0: FillLine(out, kLineWhite); return;
    case 1: std::memcpy(out, engineLine[0], sizeof(engineLine[0])); break;
    case 2: {
        u32 bank = (dispcnt >> 18) & 3;
        if (gpu.vramMapLcdc & (1u << bank)) {
            const u8* src = gpu.bankBase[bank] + ((line * 512) & gpu.bankMask[bank]);
            for (u32 x = 0; x < 256; x++) out[x] = Bgr555ToLine(u16(src[x * 2] | (src[x * 2 + 1] << 8)));
        } else {
            FillLine(out, 0);
        }
        break;
    }
    case 3:
        for (u32 x = 0; x < 256; x++) out[x] = Bgr555ToLine(gpu.dispFifoLine[x]);
        break;
    }
    ApplyMasterBrightness(out, gpu.MASTER_BRIGHT[0]);
}

void SoftRenderer::DrawScanlineB(u32* out) {
    if (!(gpu.engineB.DISPCNT & (1u << 16))) {
        FillLine(out, kLineWhite);
        return;
    }
    std::memcpy(out, engineLine[1], sizeof(engineLine[1]));
    ApplyMasterBrightness(out, gpu.MASTER_BRIGHT[1]);
}

void SoftRenderer::DrawWidescreenMargins(u32 line) {
    s32 margin = MarginColumns();
    if (margin <= 0 || line >= 192) return;
    u32 back = backBuffer & 1;
    const u32* normal3D = current3DLine;
    alignas(16) u32 scratchA[256];
    alignas(16) u32 scratchB[256];

    // Both engines' OAM, to put the sprite positions back after each pass.
    alignas(16) u8 savedOam[sizeof(gpu.OAM)];
    std::memcpy(savedOam, gpu.OAM, sizeof(savedOam));

    for (u32 side = 0; side < 2; side++) {
        s32 shift = side == 0 ? -margin : 256;
        u16 savedOffsets[2][4];

        for (u32 e = 0; e < 2; e++) {
            GPU2D& engine = e ? gpu.engineB : gpu.engineA;
            SoftRenderer2D& r2d = Soft2d(e);
            u32 skip = 0;
            for (u32 n = 0; n < 4; n++) {
                // An unscrolled layer is a fixed overlay (a HUD): keep it out of the margins.
                if (engine.BGXPos[n] == 0 && engine.BGYPos[n] == 0) skip |= 1u << n;
                savedOffsets[e][n] = engine.BGXPos[n];
                engine.BGXPos[n] = u16(engine.BGXPos[n] + shift);
            }
            r2d.SidePassBgSkip = skip;
            r2d.SidePassWindow = r2d.EdgeWindow[side];
        }
        for (u32 i = 0; i < 256; i++) {
            u16 attr1;
            std::memcpy(&attr1, gpu.OAM + i * 8 + 2, 2);
            attr1 = u16((attr1 & ~0x1FF) | ((attr1 - shift) & 0x1FF));
            std::memcpy(gpu.OAM + i * 8 + 2, &attr1, 2);
        }

        std::memset(margin3DLine, 0, sizeof(margin3DLine));
        SoftRenderer3D& r3d = Soft3d();
        if (margin <= 64 && gpu.gpu3d.widen_columns == u32(margin))
            std::memcpy(margin3DLine, r3d.SideStrips[side][line], margin * sizeof(u32));
        if (normal3D) {
            // A uniform 3D line (a sky or a fill) continues into the margin.
            u32 p0 = normal3D[0];
            bool uniform = normal3D[64] == p0 && normal3D[128] == p0 && normal3D[192] == p0 && normal3D[255] == p0;
            u32 edge = normal3D[side == 0 ? 0 : 255];
            if (uniform && (edge & k3dAlphaMask)) {
                for (s32 i = 0; i < margin; i++)
                    if (!(margin3DLine[i] & k3dAlphaMask)) margin3DLine[i] = edge;
            }
        }
        current3DLine = margin3DLine;

        rend2dA->DrawSprites(line);
        rend2dB->DrawSprites(line);
        rend2dA->DrawScanline(line);
        rend2dB->DrawScanline(line);
        DrawScanlineA(line, scratchA);
        DrawScanlineB(scratchB);
        ConvertLine(scratchA);
        ConvertLine(scratchB);

        u32 screenA = gpu.screenSwap ? 0 : 1;
        std::memcpy(SideStrip(back, screenA, side) + line * margin, scratchA, margin * sizeof(u32));
        std::memcpy(SideStrip(back, screenA ^ 1, side) + line * margin, scratchB, margin * sizeof(u32));

        for (u32 e = 0; e < 2; e++) {
            GPU2D& engine = e ? gpu.engineB : gpu.engineA;
            for (u32 n = 0; n < 4; n++) engine.BGXPos[n] = savedOffsets[e][n];
            Soft2d(e).SidePassWindow = -1;
        }
        std::memcpy(gpu.OAM, savedOam, sizeof(savedOam));
    }
    current3DLine = normal3D;
}

void SoftRendererGetSideStrips(SoftRenderer& r, u32 screen, const u32** left, const u32** right) {
    u32 shown = (r.backBuffer ^ 1) & 1;
    *left = r.SideStrip(shown, screen, 0);
    *right = r.SideStrip(shown, screen, 1);
}

} // namespace Tessarin
