// Firmware flash on the SPI bus: read, status, identification and page write.
#include <cstring>

#include "core/nds.h"
#include "core/platform.h"
#include "core/spi/spi.h"

namespace Tessarin {

FirmwareMem::FirmwareMem(NDS& nds, FirmwareImage&& firmware) : SPIDevice(nds), image(std::move(firmware)) {}

void FirmwareMem::Reset() {
    if (image.HasData()) {
        // The touch path hands over screen pixels already scaled by 16, so the
        // calibration the ARM7 reads back must be the identity mapping.
        if (u32 user = FirmwareUserSettingsOffset(image)) {
            for (u32 copy = user; copy < user + 2 * kFirmwareUserSize; copy += kFirmwareUserSize) {
                u8* calib = image.data.data() + copy + 0x58;
                std::memset(calib, 0, 12);
                calib[6] = 0xF0; // converter X2 = 0x0FF0
                calib[7] = 0x0F;
                calib[8] = 0xF0; // converter Y2 = 0x0BF0
                calib[9] = 0x0B;
                calib[10] = 0xFF; // screen X2 = 255
                calib[11] = 0xBF; // screen Y2 = 191
            }
        }
        FirmwareUpdateChecksums(image);

        const u8* mac = image.data.data() + kFirmwareMac;
        PlatformLog(LogInfo, "MAC: %02X:%02X:%02X:%02X:%02X:%02X\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
        verifyChecksums();
    }

    hold = false;
    command = 0;
    status = 0;
    data = 0;
}

void FirmwareMem::verifyChecksums() {
    const u8* base = image.data.data();
    auto verdict = [](bool good) { return good ? "GOOD" : "BAD"; };

    u32 wifiLength = image.Read16(kFirmwareWifiLength);
    if (wifiLength > kFirmwareHeaderSize - kFirmwareWifiLength)
        wifiLength = kFirmwareHeaderSize - kFirmwareWifiLength;
    PlatformLog(LogDebug, "FW: WIFI CRC16 = %s\n",
                verdict(FirmwareCrc16(base + kFirmwareWifiLength, wifiLength, 0) == image.Read16(kFirmwareWifiCrc)));

    static const char* const kApFormats[3] = {"FW: AP1 CRC16 = %s\n", "FW: AP2 CRC16 = %s\n", "FW: AP3 CRC16 = %s\n"};
    for (u32 i = 0; i < 3; i++) {
        u32 ap = (0x7FA00 + i * 0x100) & image.mask;
        PlatformLog(LogDebug, kApFormats[i],
                    verdict(FirmwareCrc16(base + ap, 0xFE, 0) == image.Read16(ap + kFirmwareApCrc)));
    }

    static const char* const kUserFormats[2] = {"FW: USER0 CRC16 = %s\n", "FW: USER1 CRC16 = %s\n"};
    for (u32 i = 0; i < 2; i++) {
        u32 user = (0x7FE00 + i * 0x100) & image.mask;
        PlatformLog(LogDebug, kUserFormats[i],
                    verdict(FirmwareCrc16(base + user, 0x70, 0xFFFF) == image.Read16(user + kFirmwareUserCrc)));
    }
}

void FirmwareMem::DoSavestate(Savestate* state) {
    SavestateSection(state, "SPFW");
    SavestateBool32(state, hold);
    state->Var(command);
    state->Var(dataPos);
    state->Var(data);
    state->Var(status);
    state->Var(address);
}

void FirmwareMem::Write(u8 byte) {
    if (!hold) {
        command = byte;
        hold = true;
        data = 0;
        dataPos = 1;
        address = 0;
        if (byte == kCmdWriteEnable) status |= kStatusWriteEnable;
        if (byte == kCmdWriteDisable) status &= ~kStatusWriteEnable;
        return;
    }

    switch (command) {
    case kCmdRead:
        if (dataPos <= 3) {
            address = (address << 8) | byte;
            data = 0;
        } else {
            data = image.HasData() ? image.data[address & image.mask] : 0xFF;
            address++;
        }
        dataPos++;
        break;

    case kCmdReadStatus: data = status; break;

    case kCmdPageWrite:
        if (dataPos <= 3) {
            address = (address << 8) | byte;
            data = 0;
        } else {
            if (image.HasData()) image.data[address & image.mask] = byte;
            address++;
            data = byte;
        }
        dataPos++;
        break;

    case kCmdReadId:
        switch (dataPos) {
        case 1: data = 0x20; break;
        case 2: data = 0x40; break;
        case 3: data = 0x12; break;
        default: data = 0; break;
        }
        dataPos++;
        break;

    default:
        PlatformLog(LogWarn, "unknown firmware SPI command %02X\n", command);
        data = 0xFF;
        break;
    }
}

void FirmwareMem::Release() {
    if ((command == kCmdPageProgram || command == kCmdPageWrite) && image.HasData()) {
        // Hand over everything from the access-point area to the end.
        u32 offset = (u32(image.Read16(kFirmwareUserSettingsPtr)) * 8 - 0x400) & image.mask;
        PlatformWriteFirmware(image.data.data(), offset, image.size - offset);
    }
    hold = false;
    dataPos = 0;
    command = 0;
}

void FirmwareMem::SetupDirectBoot() {
    if (!image.HasData()) return;

    u32 settingsBase;
    if (nds.consoleType == 1) {
        for (u32 i = 0; i < 6; i += 2) nds.ARM9Write16(0x02FFFCF4 + i, image.Read16(kFirmwareMac + i));
        nds.ARM9Write16(0x02FFFCFA, image.Read16(0x3C));
        settingsBase = 0x02FFFC80;
    } else {
        nds.ARM9Write32(0x027FF864, 0);
        nds.ARM9Write32(0x027FF868, u32(image.Read16(kFirmwareUserSettingsPtr)) << 3);
        nds.ARM9Write16(0x027FF874, image.Read16(0x26));
        nds.ARM9Write16(0x027FF876, image.Read16(0x04));
        settingsBase = 0x027FFC80;
    }

    const u8* user = FirmwareGetUserData(image);
    if (!user) return;
    for (u32 i = 0; i < 0x70; i += 4) {
        u32 word = u32(user[i]) | u32(user[i + 1]) << 8 | u32(user[i + 2]) << 16 | u32(user[i + 3]) << 24;
        nds.ARM9Write32(settingsBase + i, word);
    }
}

} // namespace Tessarin
