// The console object: construction, reset, start and stop (placeholder bodies).
#include "core/nds.h"

#include <cstring>

namespace Tessarin {

NDS::NDS(NdsArgs&& args, int type, void* user)
    : userData(user), consoleType(type), ramBlock(new u8[kRamBlockSize]()),
      arm9(*this), arm7(*this), spu(*this, args.soundOptionA, args.soundOptionB, args.outputSampleRate),
      mic(*this), spi(*this, std::move(args.firmware)), rtc(*this), wifi(*this),
      ndsCartSlot(*this), gbaCartSlot(*this), gpu(*this, std::move(args.renderer)), cheats(*this) {
    mainRam = ramBlock.get();
    arm7Wram = ramBlock.get() + 0x1000000;
    sharedWram = ramBlock.get() + 0x1010000;
    cartSlot = &ndsCartSlot;
    for (u32 i = 0; i < 8; i++) dmas[i].Init(this, i >> 2, i & 3);
}

NDS::~NDS() {}
void NDS::Reset() {}
void NDS::Stop(int reason) { running = false; }
void NDS::SetNdsCart(std::unique_ptr<NDSCart::CartCommon> cart) { ndsCartSlot.InsertCart(std::move(cart)); }
std::unique_ptr<NDSCart::CartCommon> NDS::EjectNdsCart() { return ndsCartSlot.EjectCart(); }
bool NDS::NeedsDirectBoot() { return true; }
u32 NDS::SavestateConfigWord() { return 0; }
void NDS::DoSavestateConsole(Savestate*) {}
void NDS::Start() { running = true; }
void NDS::Halt() { running = false; }
void NDS::ResetThroughSlot() { Reset(); }
u32 NDS::LoadArm9Bios(const u8* image) { std::memcpy(arm9Bios, image, kArm9BiosSize); return 0; }
u32 NDS::LoadArm7Bios(const u8* image) { std::memcpy(arm7Bios, image, kArm7BiosSize); return 0; }
void NDS::SetNdsSave(const u8* data, u32 length) {}
void NDS::SetGbaSave(const u8* data, u32 length) {}
u32 NDS::GetPc(u32 cpu) const { return cpu ? arm7.R[15] : arm9.R[15]; }
void NDS::PrintState() {}
void NDS::BootStarted(u32) {}
bool NDS::DoSavestate(Savestate*) { return true; }

NDS** CurrentNds() {
    thread_local NDS* current = nullptr;
    return &current;
}

u32 Crc32(const u8* data, u32 length, u32 initial) { return 0; }

std::unique_ptr<NDS> MakeDefaultNdsArgs(NdsArgs* args) { return nullptr; }

} // namespace Tessarin
