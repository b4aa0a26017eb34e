// GBA slot and game paks: ROM with the GPIO port, SRAM and flash saves, and
// the solar sensor some games carry on the GPIO port.
#include "core/cart/gba_cart.h"

#include <algorithm>
#include <cstring>

#include "core/cart/nds_cart.h"
#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin::GBACart {

namespace {

// Game codes of the GBA games with a light sensor on the cartridge.
constexpr const char* kSolarSensorCodes[] = {"U3IJ", "U3IE", "U3IP", "U32J", "U32E", "U32P", "U33J"};

constexpr u8 kLightLevels[11] = {0, 5, 11, 18, 27, 42, 62, 84, 109, 139, 183};

bool IsSolarSensorCode(const u8* code) {
    if (code[0] == 0) return true;
    for (const char* c : kSolarSensorCodes)
        if (std::memcmp(code, c, 4) == 0) return true;
    return false;
}

} // namespace

void CartCommon::DoSavestate(Savestate* s) { SavestateSection(s, "GBCS"); }

CartGame::CartGame(std::unique_ptr<u8[]>&& romData, u32 length, std::unique_ptr<u8[]>&& saveData, u32 saveLen,
                   void* user, u32 type)
    : CartCommon(type), userData(user), rom(std::move(romData)), romLength(length), save(std::move(saveData)) {
    if (save && saveLen) {
        saveLength = saveLen;
        SetupSave(saveLen);
    } else {
        save.reset();
    }
}

CartGame::CartGame(const u8* romData, u32 length, const u8* saveData, u32 saveLen, void* user, u32 type)
    : CartGame(NDSCart::CopyBytes(romData, length), length, NDSCart::CopyBytes(saveData, saveLen), saveLen, user,
               type) {}

u32 CartGame::Checksum() const { return Crc32(rom.get(), std::min<u32>(192, romLength), 0); }

void CartGame::Reset() { gpioData = gpioDirection = gpioControl = 0; }

void CartGame::SetupSave(u32 length) {
    switch (length) {
    case 0: saveType = GbaSave_None; break;
    case 0x200: saveType = GbaSave_Eeprom512; break;
    case 0x2000: saveType = GbaSave_Eeprom8K; break;
    case 0x8000: saveType = GbaSave_Sram32K; break;
    case 0x10000: saveType = GbaSave_Flash64K; break;
    case 0x20000:
    case 0x20010: saveType = GbaSave_Flash128K; break;
    default: PlatformLog(LogWarn, "!! BAD GBA SAVE LENGTH %d\n", static_cast<int>(length)); break;
    }
    if (saveType == GbaSave_Flash64K) flashId = 0x321B;
    if (saveType == GbaSave_Flash128K) flashId = 0x6213;
}

u16 CartGame::RomRead(u32 addr) {
    u32 a = addr & 0x1FFFFFF;
    if (gpioControl & 1) {
        if (a == 0xC4) return gpioData;
        if (a == 0xC6) return gpioDirection;
        if (a == 0xC8) return gpioControl;
    }
    if (u64(a) + 1 < romLength) return u16(rom[a] | rom[a + 1] << 8);
    return 0;
}

void CartGame::RomWrite(u32 addr, u16 val) {
    u32 a = addr & 0x1FFFFFF;
    switch (a) {
    case 0xC4:
        gpioData = (gpioData & ~gpioDirection) | (val & gpioDirection);
        ProcessGpio();
        break;
    case 0xC6: gpioDirection = val; break;
    case 0xC8: gpioControl = val; break;
    default: PlatformLog(LogWarn, "Unknown GBA GPIO write 0x%02X @ 0x%04X\n", val, a); break;
    }
}

// Flash offsets are bank-relative, so they are checked against the memory
// actually present: a 64 KiB chip with bank 1 selected must not reach past it.
static bool InSave(u32 offset, u32 length) { return offset < length; }

u8 CartGame::FlashRead(u32 a) {
    switch (flashCommand) {
    case 0x00: {
        u32 offset = (u32(flashBank) << 16) + a;
        return InSave(offset, saveLength) ? save[offset] : 0xFF;
    }
    case 0xA0:
    case 0xB0: return 0xFF;
    case 0xF0: flashState = flashCommand = 0; return 0xFF;
    case 0x90:
        if (a == 0) return flashId >> 8;
        if (a == 1) return flashId & 0xFF;
        return 0xFF;
    default:
        PlatformLog(LogWarn, "GBACart_SRAM::Read_Flash: unknown command 0x%02X @ 0x%04X\n", flashCommand, a);
        return 0xFF;
    }
}

u8 CartGame::SramRead(u32 addr) {
    u32 a = addr & 0xFFFF;
    switch (saveType) {
    case GbaSave_Eeprom512:
    case GbaSave_Eeprom8K: return 0;
    case GbaSave_Sram32K: return a < saveLength ? save[a] : 0xFF;
    case GbaSave_Flash64K:
    case GbaSave_Flash128K: return FlashRead(a);
    default: return 0xFF;
    }
}

void CartGame::FlashWrite(u32 a, u8 v) {
    switch (flashState) {
    case 0x00:
        if (a == 0 && flashCommand == 0xB0) {
            flashBank = v;
            flashCommand = 0;
            return;
        }
        if (a == 0x5555 && v == 0xAA) {
            flashState = 1;
            return;
        }
        if (a == 0x5555 && v == 0xF0) {
            flashState = flashCommand = 0;
            return;
        }
        break;
    case 0x01:
        if (a == 0x2AAA && v == 0x55) {
            flashState = 2;
            return;
        }
        flashState = 0;
        break;
    case 0x02:
        if (a == 0x5555) {
            flashCommand = v;
            flashState = v == 0x80 ? 0x80 : v == 0x90 ? 0x90 : 0;
            return;
        }
        flashState = 0;
        break;
    case 0x80:
        if (a == 0x5555 && v == 0xAA) {
            flashState = 0x81;
            return;
        }
        flashState = 0;
        break;
    case 0x81:
        if (a == 0x2AAA && v == 0x55) {
            flashState = 0x82;
            return;
        }
        flashState = 0;
        break;
    case 0x82:
        if (v == 0x30) {
            u32 offset = (u32(flashBank) << 16) + a;
            if (offset < saveLength) {
                u32 n = std::min<u32>(4096, saveLength - offset);
                std::memset(save.get() + offset, 0xFF, n);
                PlatformWriteGbaSave(save.get(), saveLength, offset, 4096);
            }
        }
        flashState = flashCommand = 0;
        return;
    case 0x90:
        if (a == 0x5555 && v == 0xAA) {
            flashState = 0x91;
            return;
        }
        flashState = 0;
        break;
    case 0x91:
        if (a == 0x2AAA && v == 0x55) {
            flashState = 0x92;
            return;
        }
        flashState = 0;
        break;
    case 0x92: flashState = flashCommand = 0; return;
    default: flashState = 0; break;
    }

    if (flashCommand == 0xA0) {
        u32 offset = (u32(flashBank) << 16) + a;
        if (offset < saveLength && save[offset] != v) {
            save[offset] = v;
            PlatformWriteGbaSave(save.get(), saveLength, offset, 1);
        }
        flashState = flashCommand = 0;
        return;
    }
    PlatformLog(LogDebug, "GBACart_SRAM::Write_Flash: unknown write 0x%02X @ 0x%04X (state: 0x%02X)\n", v, a,
                flashState);
}

void CartGame::SramWrite(u32 addr, u8 val) {
    u32 a = addr & 0xFFFF;
    switch (saveType) {
    case GbaSave_Flash64K:
    case GbaSave_Flash128K: FlashWrite(a, val); break;
    case GbaSave_Sram32K:
        if (a < saveLength && save[a] != val) {
            save[a] = val;
            PlatformWriteGbaSave(save.get(), saveLength, a, 1);
        }
        break;
    default: break;
    }
}

void CartGame::SetSaveMemory(const u8* data, u32 length) {
    SetupSave(length);
    u32 n = std::min(length, saveLength);
    if (n && save) std::memcpy(save.get(), data, n);
    PlatformWriteGbaSave(data, n, 0, n);
}

void CartGame::DoSavestate(Savestate* s) {
    CartCommon::DoSavestate(s);
    s->Var(gpioControl);
    s->Var(gpioData);
    s->Var(gpioDirection);
    u32 length = saveLength;
    s->Var(length);
    if (!s->saving && !s->error && length != saveLength) {
        saveLength = length;
        save.reset(length ? new u8[length]() : nullptr);
    }
    if (saveLength == 0) {
        saveType = GbaSave_None;
        save.reset();
        return;
    }
    SavestateBytes(s, save.get(), saveLength);
    s->Var(flashBank);
    s->Var(flashCommand);
    u8 idLow = flashId & 0xFF, idHigh = flashId >> 8;
    s->Var(idLow);
    s->Var(idHigh);
    flashId = u16(idHigh << 8 | idLow);
    s->Var(flashState);
    u8 type = static_cast<u8>(saveType);
    s->Var(type);
    saveType = type;
    if (!s->saving && !s->error) PlatformWriteGbaSave(save.get(), saveLength, 0, saveLength);
}

CartGameSolarSensor::CartGameSolarSensor(std::unique_ptr<u8[]>&& romData, u32 length,
                                         std::unique_ptr<u8[]>&& saveData, u32 saveLen, void* user)
    : CartGame(std::move(romData), length, std::move(saveData), saveLen, user, GbaCart_GameSolarSensor) {}

void CartGameSolarSensor::Reset() {
    CartGame::Reset();
    lastClock = 0;
    counter = 0;
    threshold = 0xFF;
    lightLevel = 0;
}

void CartGameSolarSensor::DoSavestate(Savestate* s) {
    CartGame::DoSavestate(s);
    s->Var(lastClock);
    s->Var(counter);
    s->Var(threshold);
    s->Var(lightLevel);
    if (lightLevel > 10) lightLevel = 10;
}

int CartGameSolarSensor::SetInput(int key, bool pressed) {
    if (!pressed) return -1;
    if (key == 1) {
        if (lightLevel < 10) lightLevel++;
        return lightLevel;
    }
    if (key == 0) {
        if (lightLevel > 0) lightLevel--;
        return lightLevel;
    }
    return -1;
}

// The game counts clock pulses until the sensor's comparator trips: more light
// trips it sooner.
void CartGameSolarSensor::ProcessGpio() {
    if (gpioData & 4) return;
    if (gpioData & 2) {
        u8 old = threshold;
        counter = 0;
        threshold = static_cast<u8>(0xE9 - kLightLevels[lightLevel]);
        PlatformLog(LogDebug, "Solar sensor reset (sample: 0x%02X -> 0x%02X)\n", old, threshold);
    }
    if ((gpioData & 1) && lastClock) counter++;
    lastClock = !(gpioData & 1);
    if (gpioControl & 1) {
        u16 input = counter >= threshold ? 0x08 : 0;
        gpioData = (gpioData & gpioDirection) | (input & ~gpioDirection);
    }
}

CartSlot::CartSlot(NDS& console, std::unique_ptr<CartCommon>&& c) : nds(console), cart(std::move(c)) {}

void CartSlot::Reset() {
    if (cart) cart->Reset();
}

u32 CartSlot::RomRead(u32 addr) {
    if (cart) return cart->RomRead(addr);
    return ((addr >> 1) & 0xFFFF) | openBus;
}

void CartSlot::RomWrite(u32 addr, u16 val) {
    if (cart) cart->RomWrite(addr, val);
}

u8 CartSlot::SramRead(u32 addr) { return cart ? cart->SramRead(addr) : 0xFF; }

void CartSlot::SramWrite(u32 addr, u8 val) {
    if (cart) cart->SramWrite(addr, val);
}

void CartSlot::SetSaveMemory(const u8* data, u32 length) {
    if (cart) cart->SetSaveMemory(data, length);
}

int CartSlot::SetInput(int key, bool pressed) { return cart ? cart->SetInput(key, pressed) : -1; }

void CartSlot::InsertCart(std::unique_ptr<CartCommon>&& c) {
    cart = std::move(c);
    if (!cart)
        PlatformLog(LogInfo, "Ejected GBA cart\n");
    else if (!cart->GetRom() || cart->GetRomLength() < 0xB0)
        PlatformLog(LogInfo, "Inserted GBA cart with no game code (it's probably an accessory)\n");
    else
        PlatformLog(LogInfo, "Inserted GBA cart with game code: %.4s\n",
                    reinterpret_cast<const char*>(cart->GetRom() + 0xAC));
}

std::unique_ptr<CartCommon> CartSlot::EjectCart() { return std::move(cart); }

void CartSlot::DoSavestate(Savestate* s) {
    SavestateSection(s, "GBAC");
    if (!SavestateSameIdentity(s, cart ? cart->TypeCode() : 0, cart ? cart->Checksum() : 0)) return;
    if (cart) cart->DoSavestate(s);
}

std::unique_ptr<CartCommon> GbaSlotLoadRom(std::unique_ptr<u8[]>&& romIn, u32 romLength,
                                           std::unique_ptr<u8[]>&& saveData, u32 saveLength, void* userData) {
    if (!romIn) {
        PlatformLog(LogError, "GBACart: romdata is null\n");
        return nullptr;
    }
    if (romLength == 0) {
        PlatformLog(LogError, "GBACart: romlen is zero\n");
        return nullptr;
    }
    auto [rom, length] = NDSCart::PadRomToPowerOfTwo(std::move(romIn), romLength);
    std::unique_ptr<CartGame> cart;
    u8 code[4] = {};
    if (length >= 0xB0) std::memcpy(code, rom.get() + 0xAC, 4);
    if (IsSolarSensorCode(code)) {
        PlatformLog(LogInfo, "GBA solar sensor support detected!\n");
        cart =
            std::make_unique<CartGameSolarSensor>(std::move(rom), length, std::move(saveData), saveLength, userData);
    } else {
        cart = std::make_unique<CartGame>(std::move(rom), length, std::move(saveData), saveLength, userData);
    }
    cart->Reset();
    return cart;
}

std::unique_ptr<CartCommon> LoadRomCopy(const u8* rom, u32 romLength, void* userData) {
    return GbaSlotLoadRom(NDSCart::CopyBytes(rom, romLength), romLength, nullptr, 0, userData);
}

std::unique_ptr<CartCommon> LoadRomCopy(const u8* rom, u32 romLength, const u8* save, u32 saveLength,
                                        void* userData) {
    return GbaSlotLoadRom(NDSCart::CopyBytes(rom, romLength), romLength, NDSCart::CopyBytes(save, saveLength),
                          saveLength, userData);
}

std::unique_ptr<CartGameSolarSensor> CreateSolarSensorStub(const char* gameCode, const u8* logo, void* userData) {
    if (!gameCode) return nullptr;
    u8 code[4] = {};
    std::memcpy(code, gameCode, strnlen(gameCode, 4));
    if (!IsSolarSensorCode(code)) return nullptr;
    std::unique_ptr<u8[]> rom(new u8[256]());
    if (logo)
        std::memcpy(rom.get() + 4, logo, 156);
    else
        std::memset(rom.get() + 4, 0xFF, 156);
    std::memcpy(rom.get() + 0xA0, "SOLARSENSOR", 11);
    std::memcpy(rom.get() + 0xAC, code, 4);
    rom[0xB2] = 0x96;
    return std::make_unique<CartGameSolarSensor>(std::move(rom), 256, nullptr, 0, userData);
}

} // namespace Tessarin::GBACart
