// The high-level graphics program: scales a rectangle of a 15-bit image in
// ARM memory (nearest-neighbour, bilinear, bicubic or a fixed one-third
// reduction) and converts packed YUV to RGB. A command word on command
// register 0 announces a job, its parameter block follows in pipe 7, and the
// finished job is reported as reply 1 = 1 (0 for a refused block).
//
// Source rows are held at DSP data word 0x4000 and the output row at 0xC000,
// as the DSP does, so the ARM can see them through DSP memory afterwards; the
// arithmetic works on host copies of the same rows.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "core/dsi/dsi.h"
#include "core/dsi/dsp_hle.h"

namespace Tessarin::DSP_HLE {

namespace {

enum : u16 { kCommandScale = 1, kCommandYuv = 2 };
enum : u16 { kMethodBilinear = 2, kMethodBicubic = 3, kMethodOneThird = 10 };
// Parameter words of a scale job.
enum : u32 {
    kSourceAddress = 0,
    kDestAddress = 2,
    kScaleMethod = 4,
    kSourceStride = 5,
    kRatioX = 7,
    kRatioY = 8,
    kSourceX = 9,
    kSourceY = 10,
    kSourceWidth = 11,
    kSourceHeight = 12,
};
constexpr u32 kScaleWords = 14;
constexpr u32 kYuvWords = 6;
constexpr u32 kSourceRowBuffer = 0x4000;
constexpr u32 kOutputRowBuffer = 0xC000;
constexpr u32 kJobStartCycles = 200;
constexpr u32 kOneThirdMaxWidth = 16384;

u16 Pack(u32 r, u32 g, u32 b) { return u16(0x8000 | (b << 10) | (g << 5) | r); }
u32 Channel(u16 pixel, u32 c) { return (pixel >> (5 * c)) & 31; }

} // namespace

s32 CubicWeight(u32 t) {
    if (t <= 1024) return s32(((((t * t) >> 2) * t) >> 12) - (((t * t) >> 3) & ~1u) + 0x10000);
    if (t <= 2048) return s32(((5 * t * t) >> 4) - ((t << 9) + ((((t * t) >> 2) * t) >> 12)) + 0x40000);
    return 0;
}

GraphicsUcode::GraphicsUcode(DSi& console, s32 version) : UcodeBase(console) {
    ProgramClass = 1;
    ProgramVersion = u32(version);
    PlatformLog(LogInfo, "DSP_HLE: initializing Graphics SDK ucode version %02X\n", ProgramVersion);
}

void GraphicsUcode::Reset() {
    UcodeBase::Reset();
    JobState = 0;
    JobCommand = 0;
    std::fill(std::begin(JobParams), std::end(JobParams), 0);
}

void GraphicsUcode::DoSavestate(Savestate* s) {
    UcodeBase::DoSavestate(s);
    s->Var(JobState);
    s->Var(JobCommand);
    SavestateBytes(s, JobParams, sizeof(JobParams));
}

void GraphicsUcode::SendData(u8 index, u16 value) {
    UcodeBase::SendData(index, value);
    index %= 3;
    if (index == 2) {
        if (value == kPipeProgramIn) GraphicsAdvance();
        CommandFull[2] = 0;
    } else if (index == 0) {
        GraphicsAdvance();
    }
}

void GraphicsUcode::JobEvent(u32) { GraphicsRunJob(); }

void GraphicsUcode::GraphicsAdvance() {
    if (JobState == 0) {
        if (!CommandFull[0]) return;
        JobCommand = CommandWord[0];
        CommandFull[0] = 0;
        JobState = 1;
    } else if (JobState == 2) {
        return;
    }
    const s32 available = PipeWordCount(kPipeProgramIn);
    u64 delay;
    if (JobCommand == kCommandYuv) {
        if (available < s32(kYuvWords)) return;
        PipeReadWords(kPipeProgramIn, JobParams, kYuvWords);
        const u64 bytes = JobParams[0] | (u32(JobParams[1]) << 16);
        delay = ((bytes * 4) & ~u64(7)) * 3;
    } else if (JobCommand == kCommandScale) {
        if (available < s32(kScaleWords)) return;
        PipeReadWords(kPipeProgramIn, JobParams, kScaleWords);
        const u64 w = JobParams[kSourceWidth], h = JobParams[kSourceHeight];
        if (JobParams[kScaleMethod] == kMethodOneThird) {
            if (w % 3 || h % 3) {
                PostReply(1, 0);
                JobState = 0;
                return;
            }
            delay = 30 * w * h;
        } else {
            const u64 ow = u32(w * JobParams[kRatioX]) / 1000, oh = u32(h * JobParams[kRatioY]) / 1000;
            const u64 k = JobParams[kScaleMethod] == kMethodBilinear  ? 58
                          : JobParams[kScaleMethod] == kMethodBicubic ? 605
                                                                      : 26;
            delay = k * ow * oh + 4 * w * h;
        }
    } else {
        PostReply(1, 0);
        JobState = 0;
        return;
    }
    JobState = 2;
    ScheduleJob(delay + kJobStartCycles, 0);
}

void GraphicsUcode::GraphicsRunJob() {
    if (JobState != 2) return;
    if (JobCommand == kCommandYuv) {
        ConvertYuvToRgb();
    } else {
        switch (JobParams[kScaleMethod]) {
        case kMethodOneThird: ScaleOneThird(); break;
        case kMethodBicubic: ScaleBicubic(); break;
        case kMethodBilinear: ScaleBilinear(); break;
        default: ScaleNearest(); break;
        }
    }
    PostReply(1, 1);
    JobState = 0;
    GraphicsAdvance();
}

namespace {

// The rows a scaler holds, loaded from the source rectangle and mirrored
// into the DSP's line buffer.
struct HeldRows {
    UcodeBase& program;
    const u16* params;
    u32 width;
    u32 count;
    std::vector<u16> pixels;

    HeldRows(UcodeBase& p, const u16* jobParams, u32 w, u32 rows)
        : program(p), params(jobParams), width(w), count(rows), pixels(size_t(w) * rows) {}

    // Source rows top + 0 .. top + count - 1 of the rectangle.
    void Load(u32 top) {
        const u32 source = params[kSourceAddress] | (u32(params[kSourceAddress + 1]) << 16);
        for (u32 r = 0; r < count; r++) {
            const u32 row = params[kSourceY] + top + r;
            const u32 address = source + (row * params[kSourceStride] + params[kSourceX]) * 2;
            u16* dest = &pixels[size_t(r) * width];
            program.ArmReadBlock(reinterpret_cast<u8*>(dest), address, width * 2);
            for (u32 i = 0; i < width; i++) program.SetDataWord(kSourceRowBuffer + r * width + i, dest[i]);
        }
    }

    // Pixel i of held row r; columns past the row read its last pixel.
    u16 At(u32 r, u32 i) const { return pixels[size_t(r) * width + std::min(i, width - 1)]; }
};

void WriteOutputRow(UcodeBase& program, const std::vector<u16>& row, u32 address) {
    for (u32 i = 0; i < row.size(); i++) program.SetDataWord(kOutputRowBuffer + i, row[i]);
    program.ArmWriteBlock(reinterpret_cast<const u8*>(row.data()), address, u32(row.size()) * 2);
}

} // namespace

// Positions are 22.10 fixed point. The step spans the source from the start
// position to `margin` short of the far edge, so every tap stays inside
// the held rows and the row.
template <typename Pixel>
void GraphicsUcode::ScaleByRatio(u32 maxWidth, u32 rowsHeld, u32 start, u32 margin, Pixel pixel) {
    const u32 w = JobParams[kSourceWidth], h = JobParams[kSourceHeight];
    const u32 ow = (w * JobParams[kRatioX]) / 1000, oh = (h * JobParams[kRatioY]) / 1000;
    // Below these sizes the step would divide by zero or reach outside the
    // held rows.
    const u32 minSource = margin / 1024;
    if (ow > maxWidth || w > maxWidth || w * JobParams[kRatioX] < 1000 || h * JobParams[kRatioY] < 1000 || ow < 2 ||
        oh < 2 || w < minSource || h < minSource) {
        const char* name = rowsHeld == 1 ? "nearest" : rowsHeld == 2 ? "bilinear" : "bicubic";
        std::printf("DSP_HLE: incorrect parameters for %s scaling", name);
        return;
    }
    const u32 stepX = (w * 1024 - margin) / (ow - 1);
    const u32 stepY = (h * 1024 - margin) / (oh - 1);
    const u32 dest = JobParams[kDestAddress] | (u32(JobParams[kDestAddress + 1]) << 16);

    HeldRows rows(*this, JobParams, w, rowsHeld);
    std::vector<u16> out(ow);
    u32 y = start;
    rows.Load(y >> 10);
    for (u32 row = 0; row < oh; row++) {
        u32 x = start;
        for (u32 c = 0; c < ow; c++, x += stepX) out[c] = pixel(rows, x, y);
        WriteOutputRow(*this, out, dest + row * ow * 2);
        const u32 k = y >> 10;
        y += stepY;
        if ((y >> 10) != k) rows.Load(y >> 10);
    }
}

void GraphicsUcode::ScaleNearest() {
    ScaleByRatio(16384, 1, 0x3FF, 2048, [](const HeldRows& rows, u32 x, u32) { return rows.At(0, x >> 10); });
}

void GraphicsUcode::ScaleBilinear() {
    ScaleByRatio(8192, 2, 0x200, 2048, [](const HeldRows& rows, u32 x, u32 y) {
        const u32 i = x >> 10, fx = x & 0x3FF, fy = y & 0x3FF;
        const u16 a0 = rows.At(0, i), a1 = rows.At(0, i + 1), b0 = rows.At(1, i), b1 = rows.At(1, i + 1);
        u32 v[3];
        for (u32 c = 0; c < 3; c++) {
            const u32 top = Channel(a0, c) * (1024 - fx) + Channel(a1, c) * fx;
            const u32 bottom = Channel(b0, c) * (1024 - fx) + Channel(b1, c) * fx;
            v[c] = (top * (1024 - fy) + bottom * fy) >> 20;
        }
        return Pack(v[0], v[1], v[2]);
    });
}

void GraphicsUcode::ScaleBicubic() {
    ScaleByRatio(4096, 4, 0x200, 4096, [](const HeldRows& rows, u32 x, u32 y) {
        auto weights = [](u32 f, s32* w) {
            w[0] = f ? CubicWeight(1024 + f) >> 1 : 0;
            w[1] = CubicWeight(f) >> 1;
            w[2] = CubicWeight(1024 - f) >> 1;
            w[3] = CubicWeight(2048 - f) >> 1;
        };
        s32 wx[4], wy[4];
        weights(x & 0x3FF, wx);
        weights(y & 0x3FF, wy);
        const u32 i = x >> 10;
        s64 sum[3] = {};
        for (u32 r = 0; r < 4; r++) {
            for (u32 j = 0; j < 4; j++) {
                const s64 tap = (wy[r] * wx[j]) >> 6;
                const u16 p = rows.At(r, i + j);
                for (u32 c = 0; c < 3; c++) sum[c] += tap * Channel(p, c);
            }
        }
        u32 v[3];
        for (u32 c = 0; c < 3; c++) v[c] = u32(std::clamp<s64>((sum[c] + 0x800000) >> 24, 0, 31));
        return Pack(v[0], v[1], v[2]);
    });
}

void GraphicsUcode::ScaleOneThird() {
    const u32 w = JobParams[kSourceWidth], h = JobParams[kSourceHeight];
    if (w > kOneThirdMaxWidth) {
        std::printf("DSP_HLE: incorrect parameters for one-third scaling");
        return;
    }
    if (h < 3) return;
    const u32 dest = JobParams[kDestAddress] | (u32(JobParams[kDestAddress + 1]) << 16);
    const u32 ow = w / 3;
    HeldRows rows(*this, JobParams, w, 3);
    std::vector<u16> out(ow);
    for (u32 j = 0; j < h / 3; j++) {
        rows.Load(3 * j);
        // The eight pixels around each 3 x 3 block's centre; the centre
        // itself does not count.
        for (u32 i = 0; i < ow; i++) {
            u32 sum[3] = {};
            for (u32 r = 0; r < 3; r++) {
                for (u32 col = 3 * i; col < 3 * i + 3; col++) {
                    if (r == 1 && col == 3 * i + 1) continue;
                    const u16 p = rows.At(r, col);
                    for (u32 c = 0; c < 3; c++) sum[c] += Channel(p, c);
                }
            }
            out[i] = Pack(sum[0] >> 3, sum[1] >> 3, sum[2] >> 3);
        }
        WriteOutputRow(*this, out, dest + j * ow * 2);
    }
}

void GraphicsUcode::ConvertYuvToRgb() {
    const u32 bytes = JobParams[0] | (u32(JobParams[1]) << 16);
    const u32 source = JobParams[2] | (u32(JobParams[3]) << 16);
    const u32 dest = JobParams[4] | (u32(JobParams[5]) << 16);
    for (u64 offset = 0; offset < bytes; offset += 4) {
        const u32 word = Console.ARM9Read32(source + u32(offset));
        const s32 u = s32((word >> 8) & 0xFF) - 128, v = s32(word >> 24) - 128;
        const s32 red = (v * 359) >> 8;
        const s32 green = (u * -352 + v * -731) >> 10;
        const s32 blue = (u * 1815) >> 10;
        auto pixel = [&](s32 luma) {
            auto clamp = [](s32 c) { return u32(std::clamp(c, 0, 255)) >> 3; };
            return Pack(clamp(luma + red), clamp(luma + green), clamp(luma + blue));
        };
        const u16 first = pixel(s32(word & 0xFF)), second = pixel(s32((word >> 16) & 0xFF));
        Console.ARM9Write32(dest + u32(offset), (u32(second) << 16) | first);
    }
}

} // namespace Tessarin::DSP_HLE
