// The GBA slot: game paks (ROM, GPIO port, SRAM or flash save) and add-on
// devices, reached through the console's GBA-slot address range. This
// program leaves it empty; it then answers open-bus values.
#pragma once

#include <memory>

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

namespace GBACart {

enum GbaCartTypeCode : u32 {
    GbaCart_Game = 0x101,
    GbaCart_GameSolarSensor = 0x102,
    GbaCart_RAMExpansion = 0x201,
    GbaCart_RumblePak = 0x202,
    GbaCart_MotionPakHomebrew = 0x203,
    GbaCart_MotionPakRetail = 0x204,
    GbaCart_GuitarGrip = 0x205,
};

class CartCommon {
public:
    explicit CartCommon(u32 typeCode) : typeCode(typeCode) {}
    virtual ~CartCommon() = default;
    virtual u32 Checksum() const { return 0; }
    virtual void Reset() {}
    virtual void DoSavestate(Savestate* state);
    virtual int SetInput(int key, bool pressed) { return -1; }
    virtual u16 RomRead(u32 addr) { return 0; }
    virtual void RomWrite(u32 addr, u16 val) {}
    virtual u8 SramRead(u32 addr) { return 0; }
    virtual void SramWrite(u32 addr, u8 val) {}
    virtual const u8* GetRom() const { return nullptr; }
    virtual u32 GetRomLength() const { return 0; }
    virtual u8* GetSaveMemory() const { return nullptr; }
    virtual u32 GetSaveMemoryLength() const { return 0; }
    virtual void SetSaveMemory(const u8* data, u32 length) {}

    u32 TypeCode() const { return typeCode; }

private:
    u32 typeCode;
};

enum GbaSaveType : u32 {
    GbaSave_None = 0,
    GbaSave_Eeprom512 = 1,
    GbaSave_Eeprom8K = 2,
    GbaSave_Sram32K = 3,
    GbaSave_Flash64K = 4,
    GbaSave_Flash128K = 5,
};

class CartGame : public CartCommon {
public:
    CartGame(std::unique_ptr<u8[]>&& rom, u32 romLength, std::unique_ptr<u8[]>&& save, u32 saveLength, void* userData,
             u32 typeCode = GbaCart_Game);
    CartGame(const u8* rom, u32 romLength, const u8* save, u32 saveLength, void* userData,
             u32 typeCode = GbaCart_Game);

    u32 Checksum() const override;
    void Reset() override;
    void DoSavestate(Savestate* state) override;
    u16 RomRead(u32 addr) override;
    void RomWrite(u32 addr, u16 val) override;
    u8 SramRead(u32 addr) override;
    void SramWrite(u32 addr, u8 val) override;
    const u8* GetRom() const override { return rom.get(); }
    u32 GetRomLength() const override { return romLength; }
    u8* GetSaveMemory() const override { return save.get(); }
    u32 GetSaveMemoryLength() const override { return saveLength; }
    void SetSaveMemory(const u8* data, u32 length) override;
    virtual void ProcessGpio() {}

    void SetupSave(u32 length);
    u8 FlashRead(u32 addr);
    void FlashWrite(u32 addr, u8 val);
    u32 SaveType() const { return saveType; }

protected:
    void* userData;
    std::unique_ptr<u8[]> rom;
    u32 romLength;
    u16 gpioData = 0;
    u16 gpioDirection = 0;
    u16 gpioControl = 0;
    u8 flashState = 0;
    u8 flashCommand = 0;
    u16 flashId = 0;
    u8 flashBank = 0;
    std::unique_ptr<u8[]> save;
    u32 saveLength = 0;
    u32 saveType = GbaSave_None;
};

class CartGameSolarSensor : public CartGame {
public:
    CartGameSolarSensor(std::unique_ptr<u8[]>&& rom, u32 romLength, std::unique_ptr<u8[]>&& save, u32 saveLength,
                        void* userData);
    void Reset() override;
    void DoSavestate(Savestate* state) override;
    int SetInput(int key, bool pressed) override;
    void ProcessGpio() override;
    void SetLightLevel(u8 level) { lightLevel = level > 10 ? 10 : level; }
    u8 Threshold() const { return threshold; }

private:
    u8 lastClock = 0;
    u8 counter = 0;
    u8 threshold = 0xFF;
    u8 lightLevel = 0;
};

class CartRAMExpansion : public CartCommon {
public:
    CartRAMExpansion();
    void Reset() override;
    void DoSavestate(Savestate* state) override;
    u16 RomRead(u32 addr) override;
    void RomWrite(u32 addr, u16 val) override;

private:
    std::unique_ptr<u8[]> ram;
    u16 enable = 0;
};

class CartRumblePak : public CartCommon {
public:
    explicit CartRumblePak(void* userData) : CartCommon(GbaCart_RumblePak), userData(userData) {}
    void Reset() override { state = 0; }
    void DoSavestate(Savestate* s) override;
    u16 RomRead(u32) override { return 0xFFFD; }
    void RomWrite(u32 addr, u16 val) override;

private:
    void* userData;
    u16 state = 0;
};

class CartGuitarGrip : public CartCommon {
public:
    explicit CartGuitarGrip(void* userData) : CartCommon(GbaCart_GuitarGrip), userData(userData) {}
    u16 RomRead(u32) override { return 0xF9FF; }
    u8 SramRead(u32 addr) override;

private:
    void* userData;
};

class CartMotionPakHomebrew : public CartCommon {
public:
    explicit CartMotionPakHomebrew(void* userData) : CartCommon(GbaCart_MotionPakHomebrew), userData(userData) {}
    void Reset() override { latch = 0; }
    void DoSavestate(Savestate* s) override;
    u16 RomRead(u32) override { return 0xFCFF; }
    u8 SramRead(u32 addr) override;

private:
    void* userData;
    u16 latch = 0;
};

class CartMotionPakRetail : public CartCommon {
public:
    explicit CartMotionPakRetail(void* userData) : CartCommon(GbaCart_MotionPakRetail), userData(userData) {}
    void Reset() override {
        value = 0;
        step = 16;
    }
    void DoSavestate(Savestate* s) override;
    u16 RomRead(u32) override { return 0xFCFF; }
    u8 SramRead(u32 addr) override;

private:
    void* userData;
    u8 value = 0;
    u8 step = 16;
};

class CartSlot {
public:
    explicit CartSlot(NDS& nds, std::unique_ptr<CartCommon>&& cart = nullptr);
    void Reset();
    u32 RomRead(u32 addr);
    void RomWrite(u32 addr, u16 val);
    u8 SramRead(u32 addr);
    void SramWrite(u32 addr, u8 val);
    void SetSaveMemory(const u8* data, u32 length);
    int SetInput(int key, bool pressed);
    void InsertCart(std::unique_ptr<CartCommon>&& cart);
    std::unique_ptr<CartCommon> EjectCart();
    void DoSavestate(Savestate* state);

    NDS& nds;
    std::unique_ptr<CartCommon> cart;
    u16 openBus = 0;
};

std::unique_ptr<CartCommon> GbaSlotLoadRom(std::unique_ptr<u8[]>&& rom, u32 romLength, std::unique_ptr<u8[]>&& save,
                                           u32 saveLength, void* userData = nullptr);
std::unique_ptr<CartCommon> LoadRomCopy(const u8* rom, u32 romLength, void* userData = nullptr);
std::unique_ptr<CartCommon> LoadRomCopy(const u8* rom, u32 romLength, const u8* save, u32 saveLength,
                                        void* userData = nullptr);
std::unique_ptr<CartGameSolarSensor> CreateSolarSensorStub(const char* gameCode, const u8* logo,
                                                           void* userData = nullptr);
std::unique_ptr<CartCommon> CreateAddon(int type, void* userData = nullptr);

} // namespace GBACart
} // namespace Tessarin
