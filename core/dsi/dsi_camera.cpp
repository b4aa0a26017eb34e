// The DSi's cameras and camera interface.
#include "core/dsi/dsi_camera.h"

#include <algorithm>
#include <cstring>

#include "core/dsi/dsi.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

// System cycles between frames, from a frame's start to its first line, and
// per source line read.
constexpr s32 kFramePeriod = 2234248;
constexpr s32 kFirstLineDelay = 711208;
constexpr u32 kLinePeriod = 3173;

constexpr u32 kSeqCommand = 0x2103;
constexpr u32 kSeqState = 0x2104;

constexpr u16 kModuleReset = 1u << 5;
constexpr u16 kXferOverflow = 1u << 4;
constexpr u16 kXferClear = 1u << 5;
constexpr u16 kXferFrameIrq = 1u << 11;
constexpr u16 kXferRgb = 1u << 13;
constexpr u16 kXferCrop = 1u << 14;
constexpr u16 kXferEnable = 1u << 15;

inline s32 Clamp255(s32 v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

inline u32 Rgb555(s32 y, s32 rd, s32 gd, s32 bd) {
    u32 r = u32(Clamp255(y + rd)), g = u32(Clamp255(y - gd)), b = u32(Clamp255(y + bd));
    return (r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10) | 0x8000;
}

// Y, then U and V before they are centred, of one 0x00RRGGBB pixel.
struct Yuv {
    s32 y, u, v;
};

Yuv RgbToYuv(u32 pixel) {
    s32 r = s32((pixel >> 16) & 0xFF), g = s32((pixel >> 8) & 0xFF), b = s32(pixel & 0xFF);
    s32 y = (19595 * r + 38470 * g + 7471 * b) >> 16;
    s32 u = ((b - y) * 32244) >> 16;
    s32 v = ((r - y) * 57475) >> 16;
    v = v < -128 ? 0 : std::min(v, 127) + 128;
    return {y, u, v};
}

} // namespace

u32 CameraYuvToRgb555(u32 yuv) {
    s32 y0 = s32(yuv & 0xFF), y1 = s32((yuv >> 16) & 0xFF);
    s32 u = s32((yuv >> 8) & 0xFF) - 128, v = s32(yuv >> 24) - 128;
    s32 rd = (v * 91881) >> 16;
    s32 gd = ((u * 22544) >> 16) + ((v * 46793) >> 16);
    s32 bd = (u * 116129) >> 16;
    return Rgb555(y0, rd, gd, bd) | (Rgb555(y1, rd, gd, bd) << 16);
}

// ---------------------------------------------------------------------------
// Camera

DSi_Camera::DSi_Camera(DSi& console, DSi_I2CBus& bus, u32 number) : DSi_I2CDevice(console, bus), Number(number) {}

void DSi_Camera::Reset() {
    PlatformCameraStop(int(Number), Console.userData);
    InReset = true;
    BytePos = 0;
    RegAddr = 0;
    RegData = 0;
    PllDiv = 0x0366;
    PllPDiv = 0x00F5;
    PllCnt = 0x21F9;
    ClocksCnt = 0;
    StandbyCnt = 0x4029;
    MiscCnt = 0;
    VarAddr = 0;
    std::memset(Variables, 0, sizeof(Variables));
    Variables[kSeqState] = 3;
    SourceLine = 0;
    OutputLine = 0;
    std::memset(Frame, 0, sizeof(Frame));
}

void DSi_Camera::Stop() { PlatformCameraStop(int(Number), Console.userData); }

void DSi_Camera::DoSavestate(Savestate* s) {
    char tag[5] = {'C', 'A', 'M', char('0' + Number), 0};
    SavestateSection(s, tag);
    s->Var(BytePos);
    s->Var(RegAddr);
    s->Var(RegData);
    s->Var(PllDiv);
    s->Var(PllPDiv);
    s->Var(PllCnt);
    s->Var(ClocksCnt);
    s->Var(StandbyCnt);
    s->Var(MiscCnt);
    s->Var(VarAddr);
    SavestateBytes(s, Variables, sizeof(Variables));
}

u8 DSi_Camera::Read(bool last) {
    if (InReset) return 0xFF;
    u8 value;
    if (BytePos & 1) {
        value = u8(RegData);
        RegAddr += 2;
    } else {
        RegData = ReadRegister(RegAddr);
        value = u8(RegData >> 8);
    }
    BytePos = last ? 0 : BytePos + 1;
    return value;
}

void DSi_Camera::Write(u8 value, bool last) {
    if (InReset) return;
    if (BytePos == 0) {
        RegAddr = u32(value) << 8;
    } else if (BytePos == 1) {
        RegAddr |= value;
        if (RegAddr & 1) PlatformLog(LogWarn, "DSi_Camera: !! UNALIGNED REG ADDRESS %04X\n", RegAddr);
    } else if (!(BytePos & 1)) {
        RegData = u16(value << 8);
    } else {
        RegData |= value;
        WriteRegister(RegAddr, RegData);
        RegAddr += 2;
    }
    BytePos = last ? 0 : BytePos + 1;
}

u16 DSi_Camera::ReadRegister(u32 addr) const {
    switch (addr) {
    case 0x0000: return 0x2280;
    case 0x0010: return PllDiv;
    case 0x0012: return PllPDiv;
    case 0x0014: return PllCnt;
    case 0x0016: return ClocksCnt;
    case 0x0018: return StandbyCnt;
    case 0x001A: return MiscCnt;
    case 0x098C: return VarAddr;
    case 0x301A: return (StandbyCnt & 0x4000) ? 0 : 4;
    }
    if (addr >= 0x0990 && addr < 0x09A0) {
        u32 a = (VarAddr + (addr - 0x0990)) & 0x7FFF;
        if (VarAddr & 0x8000) return Variables[a];
        return Variable16(a);
    }
    if (Number == 1) PlatformLog(LogDebug, "DSi_Camera%d: unknown read %04X\n", int(Number), addr);
    return 0;
}

void DSi_Camera::WriteRegister(u32 addr, u16 value) {
    const bool wasActive = IsActive();
    switch (addr) {
    case 0x0010: PllDiv = value & 0x3FFF; return;
    case 0x0012: PllPDiv = value & 0xBFFF; return;
    case 0x0014: PllCnt = u16((value & 0x7FFF) | ((value & 2) << 14)); return;
    case 0x0016: ClocksCnt = value; return;
    case 0x0018:
        StandbyCnt = u16((value & 0x3F) | ((value & 1) << 14));
        UpdateActive(wasActive);
        return;
    case 0x001A:
        MiscCnt = value & 0x0B7B;
        UpdateActive(wasActive);
        return;
    case 0x098C: VarAddr = value; return;
    }
    if (addr >= 0x0990 && addr < 0x09A0) {
        u32 a = (VarAddr + (addr - 0x0990)) & 0x7FFF;
        if (VarAddr & 0x8000) {
            WriteVariableByte(a, u8(value));
        } else {
            WriteVariableByte(a, u8(value));
            WriteVariableByte(a + 1, u8(value >> 8));
        }
        return;
    }
    if (Number == 1) PlatformLog(LogDebug, "DSi_Camera%d: unknown write %04X %04X\n", int(Number), addr, value);
}

void DSi_Camera::UpdateActive(bool wasActive) {
    const bool active = IsActive();
    if (active && !wasActive)
        PlatformCameraStart(int(Number), Console.userData);
    else if (!active && wasActive)
        PlatformCameraStop(int(Number), Console.userData);
}

void DSi_Camera::WriteVariableByte(u32 addr, u8 value) {
    addr &= 0x7FFF;
    if (addr == kSeqState) return;
    if (addr != kSeqCommand) {
        Variables[addr] = value;
        return;
    }
    // The sequencer takes the command at once and clears it.
    Variables[kSeqCommand] = 0;
    switch (value) {
    case 1: Variables[kSeqState] = 3; break;
    case 2: Variables[kSeqState] = 7; break;
    case 5:
    case 6: break;
    default: PlatformLog(LogDebug, "CAM%d: atypical SEQ_CMD %04X\n", int(Number), value); break;
    }
}

void DSi_Camera::StartTransfer() {
    SourceLine = 0;
    OutputLine = 0;
    // The sequencer state picks one of two contexts of size and format.
    switch (Variables[kSeqState]) {
    case 3:
        FrameWidth = Variable16(0x2703);
        FrameHeight = Variable16(0x2705);
        FrameReadMode = Variable16(0x2717);
        FrameFormat = Variable16(0x2755);
        break;
    case 7:
        FrameWidth = Variable16(0x2707);
        FrameHeight = Variable16(0x2709);
        FrameReadMode = Variable16(0x272D);
        FrameFormat = Variable16(0x2757);
        break;
    default: FrameWidth = FrameHeight = FrameReadMode = FrameFormat = 0; break;
    }
    PlatformCameraCaptureFrame(int(Number), Frame, int(kCameraWidth), int(kCameraHeight), true, Console.userData);
}

u32 DSi_Camera::ReadScanline(u32* dest, u32 maxWords, u32* linesUsed) {
    *linesUsed = 0;
    if (OutputLine >= FrameHeight || SourceLine >= kCameraHeight) return 0;
    if (FrameHeight < 2 || FrameHeight > kCameraHeight || FrameWidth < 2 || FrameWidth > kCameraWidth ||
        (FrameWidth & 1)) {
        PlatformLog(LogWarn, "CAM%d: invalid resolution %dx%d\n", int(Number), FrameWidth, FrameHeight);
        // Nothing can be delivered: the frame counts as done, so the
        // interface stops instead of asking again at once.
        OutputLine = FrameHeight;
        return 0;
    }

    const u32 words = std::min<u32>(FrameWidth / 2, maxWords);
    const u32 line = (FrameReadMode & 2) ? kCameraHeight - 1 - SourceLine : SourceLine;
    const u32* src = &Frame[line * (kCameraWidth / 2)];
    for (u32 i = 0; i < words; i++) {
        u32 column = (i * kCameraWidth) / FrameWidth;
        if (FrameReadMode & 1) {
            dest[i] = src[column];
        } else {
            // Mirrored: the word from the other end, its two luma bytes swapped.
            u32 w = src[kCameraWidth / 2 - 1 - column];
            dest[i] = (w & 0xFF00FF00) | ((w >> 16) & 0xFF) | ((w & 0xFF) << 16);
        }
    }

    const u32 before = OutputLine;
    do {
        SourceLine++;
        OutputLine = FrameHeight * SourceLine / kCameraHeight;
        (*linesUsed)++;
    } while (OutputLine == before && SourceLine < kCameraHeight);
    return words;
}

void DSi_Camera::InputFrame(const u32* pixels, u32 width, u32 height, bool rgb) {
    if (!pixels || width == 0 || height == 0 || (!rgb && (width & 1))) {
        PlatformLog(LogWarn, "CAM%d: refused a %ux%u input frame\n", int(Number), width, height);
        return;
    }
    if (!rgb && width == kCameraWidth && height == kCameraHeight) {
        std::memcpy(Frame, pixels, sizeof(Frame));
        return;
    }
    for (u32 y = 0; y < kCameraHeight; y++) {
        const u32 row = ((height * y) / kCameraHeight) * width;
        for (u32 x = 0; x < kCameraWidth / 2; x++) {
            u32& out = Frame[y * (kCameraWidth / 2) + x];
            if (!rgb) {
                out = pixels[(row + (2 * x * width) / kCameraWidth) / 2];
                continue;
            }
            Yuv p0 = RgbToYuv(pixels[row + (2 * x * width) / kCameraWidth]);
            Yuv p1 = RgbToYuv(pixels[row + ((2 * x + 1) * width) / kCameraWidth]);
            u32 uPart = u32((((p0.u + p1.u) & ~1) << 7) + 0x8000);
            u32 vPart = u32((p0.v + p1.v) & ~1) << 23;
            out = u32(p0.y) | uPart | (u32(p1.y) << 16) | vPart;
        }
    }
}

// ---------------------------------------------------------------------------
// Interface

DSi_CameraInterface::DSi_CameraInterface(DSi& console)
    : Console(console), Cam0(&console.I2CBus.Camera0()), Cam1(&console.I2CBus.Camera1()) {
    Console.RegisterEventFuncs(Event_DSi_CamFrame, this, {FrameEventCallback});
    Console.RegisterEventFuncs(Event_DSi_CamLine, this, {ScanlineEventCallback});
}

DSi_CameraInterface::~DSi_CameraInterface() {
    Cam0 = Cam1 = CurrentCam = nullptr;
    Console.UnregisterEventFuncs(Event_DSi_CamFrame);
    Console.UnregisterEventFuncs(Event_DSi_CamLine);
}

void DSi_CameraInterface::FrameEventCallback(void* owner, u32) {
    static_cast<DSi_CameraInterface*>(owner)->FrameEvent();
}

void DSi_CameraInterface::ScanlineEventCallback(void* owner, u32 line) {
    static_cast<DSi_CameraInterface*>(owner)->TransferScanline(line);
}

void DSi_CameraInterface::Reset() {
    LineCounter = 0;
    CurrentCam = nullptr;
    ModuleCnt = 0;
    TransferCnt = 0;
    CropStart = CropEnd = 0;
    TransferRunning = false;
    for (LineBuffer& b : Buffers) b = LineBuffer{};
    FillIndex = 0;
    Console.ScheduleEvent(Event_DSi_CamFrame, false, kFramePeriod, 0, 0);
}

void DSi_CameraInterface::Stop() {
    Cam0->Stop();
    Cam1->Stop();
}

DSi_Camera* DSi_CameraInterface::ActiveCamera() const {
    if (Cam0->IsActive()) return Cam0;
    if (Cam1->IsActive()) return Cam1;
    return nullptr;
}

void DSi_CameraInterface::DoSavestate(Savestate* s) {
    SavestateSection(s, "CAMi");
    s->Var(ModuleCnt);
    s->Var(TransferCnt);
    s->Var(CropStart);
    s->Var(CropEnd);
    SavestateBool32(s, TransferRunning);
    for (LineBuffer& b : Buffers) {
        // The first 128 words of each buffer go into the state.
        SavestateBytes(s, b.words, 512);
        s->Var(b.readPos);
        s->Var(b.count);
    }
    s->Var(FillIndex);
    s->Var(LineCounter);
    if (!s->saving) {
        for (LineBuffer& b : Buffers) {
            b.count = std::min<u32>(b.count, 512);
            b.readPos = std::min<u32>(b.readPos, 512);
        }
        FillIndex &= 1;
        CurrentCam = ActiveCamera();
    }
}

void DSi_CameraInterface::FrameEvent() {
    if (DSi_Camera* cam = ActiveCamera()) {
        cam->StartTransfer();
        if (TransferCnt & kXferFrameIrq) Console.SetIrq(0, IRQ_DSi_Camera);
        CurrentCam = cam;
        Console.ScheduleEvent(Event_DSi_CamLine, false, kFirstLineDelay, 0, 0);
    }
    Console.ScheduleEvent(Event_DSi_CamFrame, true, kFramePeriod, 0, 0);
}

void DSi_CameraInterface::TransferScanline(u32 line) {
    if (TransferCnt & kXferOverflow) {
        TransferRunning = false;
        return;
    }
    if (line == 0) {
        if (!(TransferCnt & kXferEnable)) return;
        LineCounter = 0;
        TransferRunning = true;
    }
    if (!CurrentCam) {
        TransferRunning = false;
        return;
    }

    u32 lineWords[512];
    u32 linesUsed = 0;
    const u32 n = CurrentCam->ReadScanline(lineWords, 512, &linesUsed);

    u32 first = 0, end = n;
    bool taken = true, cropEndPassed = false;
    if (TransferCnt & kXferCrop) {
        const u32 startLine = (CropStart >> 16) & 0x1FF, endLine = (CropEnd >> 16) & 0x1FF;
        if (line < startLine || line > endLine) {
            taken = false;
            cropEndPassed = line == endLine + 1;
            end = 0;
        } else {
            first = (CropStart >> 1) & 0x1FF;
            end = std::min<u32>(((CropEnd >> 1) & 0x1FF) + 1, n);
            if (end < first) end = first;
        }
    }

    LineBuffer& fill = Buffers[FillIndex];
    const u32 room = 512 - fill.count;
    const u32 words = std::min(end - first, room);
    for (u32 i = 0; i < words; i++) {
        u32 w = lineWords[first + i];
        fill.words[fill.count + i] = (TransferCnt & kXferRgb) ? CameraYuvToRgb555(w) : w;
    }
    fill.count += words;

    if (taken) {
        if (LineCounter < (TransferCnt & 0xFu)) {
            LineCounter++;
        } else {
            LineCounter = 0;
            SwapBuffers();
        }
    }
    // A partly filled buffer goes to the ARM9 at the end of the picture.
    if ((cropEndPassed || CurrentCam->TransferDone()) && LineCounter != 0) {
        LineCounter = 0;
        SwapBuffers();
    }

    if (!CurrentCam->TransferDone())
        Console.ScheduleEvent(Event_DSi_CamLine, false, s32(linesUsed * kLinePeriod), 0, line + 1);
    else
        TransferRunning = false;
}

void DSi_CameraInterface::SwapBuffers() {
    LineBuffer& other = Buffers[FillIndex ^ 1];
    if (other.readPos < other.count) {
        TransferCnt |= kXferOverflow;
        TransferRunning = false;
        return;
    }
    Buffers[FillIndex].readPos = 0;
    other.count = 0;
    FillIndex ^= 1;
    Console.CheckNdmas(0, Ndma_Camera);
}

u32 DSi_CameraInterface::ReadData() {
    LineBuffer& b = Buffers[FillIndex ^ 1];
    if (b.readPos < b.count) return b.words[b.readPos++];
    return b.words[b.readPos ? b.readPos - 1 : 0];
}

u8 DSi_CameraInterface::Read8(u32 addr) {
    PlatformLog(LogDebug, "unknown DSi cam read8 %08X\n", addr);
    return 0;
}

u16 DSi_CameraInterface::Read16(u32 addr) {
    switch (addr) {
    case 0x04004200: return ModuleCnt | 0x80;
    case 0x04004202: return TransferCnt | (TransferRunning ? kXferEnable : 0);
    }
    PlatformLog(LogDebug, "unknown DSi cam read16 %08X\n", addr);
    return 0;
}

u32 DSi_CameraInterface::Read32(u32 addr) {
    switch (addr) {
    case 0x04004204: return ReadData();
    case 0x04004210: return CropStart;
    case 0x04004214: return CropEnd;
    }
    PlatformLog(LogDebug, "unknown DSi cam read32 %08X\n", addr);
    return 0;
}

void DSi_CameraInterface::Write8(u32 addr, u8 value) {
    PlatformLog(LogDebug, "unknown DSi cam write8 %08X %02X\n", addr, value);
}

void DSi_CameraInterface::WriteCropHalf(u32& crop, u32 addr, u16 value) {
    if (addr & 2)
        crop = (crop & 0x03FE) | (u32(value & 0x1FF) << 16);
    else
        crop = (crop & 0x01FF0000) | (value & 0x03FE);
}

void DSi_CameraInterface::Write16(u32 addr, u16 value) {
    switch (addr) {
    case 0x04004200: {
        if (RegistersLocked()) return;
        const u16 old = ModuleCnt;
        ModuleCnt = value;
        // Bit 5 is the cameras' reset line, active low.
        if ((old & kModuleReset) && !(value & kModuleReset)) {
            Cam0->Reset();
            Cam1->Reset();
        } else if (!(old & kModuleReset) && (value & kModuleReset)) {
            Cam0->ReleaseReset();
            Cam1->ReleaseReset();
        }
        return;
    }
    case 0x04004202:
        if (RegistersLocked())
            TransferCnt = u16((TransferCnt & 0x601F) | (value & 0x8F00));
        else
            TransferCnt = u16((TransferCnt & 0x0010) | (value & 0xEF0F));
        if (value & kXferClear) {
            TransferCnt &= 0xEF0F;
            for (LineBuffer& b : Buffers) b = LineBuffer{};
            FillIndex = 0;
        }
        return;
    case 0x04004210:
    case 0x04004212:
        if (!RegistersLocked()) WriteCropHalf(CropStart, addr, value);
        return;
    case 0x04004214:
    case 0x04004216:
        if (!RegistersLocked()) WriteCropHalf(CropEnd, addr, value);
        return;
    }
    PlatformLog(LogDebug, "unknown DSi cam write16 %08X %04X\n", addr, value);
}

void DSi_CameraInterface::Write32(u32 addr, u32 value) {
    switch (addr) {
    case 0x04004210:
        if (!RegistersLocked()) CropStart = value & 0x01FF03FE;
        return;
    case 0x04004214:
        if (!RegistersLocked()) CropEnd = value & 0x01FF03FE;
        return;
    }
    PlatformLog(LogDebug, "unknown DSi cam write32 %08X %08X\n", addr, value);
}

} // namespace Tessarin
