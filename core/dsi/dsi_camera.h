// The DSi's two cameras and the ARM9's camera interface. A camera is an I2C
// device with a few sensor registers, 32 KiB of microcontroller variables and
// one 640x480 frame in YUV 4:2:2. The interface copies the active camera's
// frame a line at a time (scaled, optionally cropped and converted to
// RGB555) into two 512-word line buffers that the ARM9 reads through a data
// register or the new DMA.
#pragma once

#include "core/dsi/dsi_i2c.h"
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

enum : int {
    Event_DSi_CamFrame = 15,
    Event_DSi_CamLine = 16,
};

constexpr u32 kCameraWidth = 640;
constexpr u32 kCameraHeight = 480;
constexpr u32 kCameraFrameWords = kCameraWidth / 2 * kCameraHeight;

class DSi_Camera : public DSi_I2CDevice {
public:
    DSi_Camera(DSi& console, DSi_I2CBus& bus, u32 number);

    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void Acquire() override { BytePos = 0; }
    u8 Read(bool last) override;
    void Write(u8 value, bool last) override;

    u16 ReadRegister(u32 addr) const;
    void WriteRegister(u32 addr, u16 value);
    u8 ReadVariableByte(u32 addr) const { return Variables[addr & 0x7FFF]; }
    void WriteVariableByte(u32 addr, u8 value);

    void Stop();
    void ReleaseReset() { InReset = false; }
    bool IsActive() const { return !(StandbyCnt & 0x4000) && (MiscCnt & 0x0200); }
    bool TransferDone() const { return OutputLine >= FrameHeight; }
    void StartTransfer();
    // Copies the next output line into `dest`; returns the words written and
    // the source lines consumed.
    u32 ReadScanline(u32* dest, u32 maxWords, u32* linesUsed);
    // A host camera's picture: YUV words (two pixels each) or 0x00RRGGBB pixels.
    void InputFrame(const u32* pixels, u32 width, u32 height, bool rgb);

    u32 Number;
    bool InReset = true;
    u32 BytePos = 0;
    u32 RegAddr = 0;
    u16 RegData = 0;
    u16 PllDiv = 0;
    u16 PllPDiv = 0;
    u16 PllCnt = 0;
    u16 ClocksCnt = 0;
    u16 StandbyCnt = 0;
    u16 MiscCnt = 0;
    u16 VarAddr = 0;
    u8 Variables[0x8000] = {};
    u16 FrameWidth = 0;
    u16 FrameHeight = 0;
    u16 FrameReadMode = 0;
    u16 FrameFormat = 0;
    u32 SourceLine = 0;
    u32 OutputLine = 0;
    u32 Frame[kCameraFrameWords] = {};

private:
    u16 Variable16(u32 addr) const { return u16(Variables[addr & 0x7FFF] | (Variables[(addr + 1) & 0x7FFF] << 8)); }
    void UpdateActive(bool wasActive);
};

class DSi_CameraInterface {
public:
    struct LineBuffer {
        u32 words[512] = {};
        u32 readPos = 0;
        u32 count = 0;
    };

    explicit DSi_CameraInterface(DSi& console);
    ~DSi_CameraInterface();
    DSi_CameraInterface(const DSi_CameraInterface&) = delete;
    DSi_CameraInterface& operator=(const DSi_CameraInterface&) = delete;

    void Reset();
    void Stop();
    void DoSavestate(Savestate* state);

    u8 Read8(u32 addr);
    u16 Read16(u32 addr);
    u32 Read32(u32 addr);
    void Write8(u32 addr, u8 value);
    void Write16(u32 addr, u16 value);
    void Write32(u32 addr, u32 value);

    bool RegistersLocked() const { return (TransferCnt & 0x8000) || TransferRunning; }
    void SwapBuffers();
    void FrameEvent();
    void TransferScanline(u32 line);
    u32 ReadData();

    static void FrameEventCallback(void* owner, u32 param);
    static void ScanlineEventCallback(void* owner, u32 param);

    DSi& Console;
    DSi_Camera* Cam0 = nullptr;
    DSi_Camera* Cam1 = nullptr;
    u16 ModuleCnt = 0;
    u16 TransferCnt = 0;
    u32 CropStart = 0;
    u32 CropEnd = 0;
    bool TransferRunning = false;
    LineBuffer Buffers[2];
    u8 FillIndex = 0;
    u32 LineCounter = 0;
    DSi_Camera* CurrentCam = nullptr;

private:
    DSi_Camera* ActiveCamera() const;
    void WriteCropHalf(u32& crop, u32 addr, u16 value);
};

// One YUV 4:2:2 word (Y0, U, Y1, V from the low byte up) as two RGB555
// pixels with the top bit set, Y0's in the low half.
u32 CameraYuvToRgb555(u32 yuv);

} // namespace Tessarin
