#include "core/tests/console/test_rom.h"

#include <fstream>
#include <iterator>

#include "core/cart/nds_cart.h"
#include "core/gpu/soft_renderer.h"
#include "test_paths.h"

namespace Tessarin::console_test {

std::vector<u8> LoadRomImage(const std::string& name) {
    std::ifstream in(std::string(FEN_CONSOLE_ROM_DIR) + "/" + name + ".nds", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

std::unique_ptr<NDS> DefaultConsole(bool withRenderer) {
    NdsArgs args;
    auto nds = MakeDefaultNdsArgs(&args);
    if (withRenderer) nds->gpu.SetRenderer(std::make_unique<SoftRenderer>(*nds));
    return nds;
}

} // namespace

TestRom::TestRom(const std::string& name, bool withRenderer) : TestRom(name, DefaultConsole(withRenderer)) {}

TestRom::TestRom(const std::string& name, std::unique_ptr<NDS> console) : nds_(std::move(console)) {
    std::vector<u8> image = LoadRomImage(name);
    if (image.empty()) return;
    auto cart = NDSCart::ParseRomCopy(image.data(), u32(image.size()));
    if (!cart) return;
    nds_->SetNdsCart(std::move(cart));
    nds_->Reset();
    nds_->SetupDirectBoot(name + ".nds");
    nds_->Start();
    booted_ = true;
}

void TestRom::RunFrames(u32 frames) {
    for (u32 i = 0; i < frames; i++) nds_->RunFrame();
}

bool TestRom::Framebuffers(const u32** top, const u32** bottom) {
    return GpuGetFramebuffers(nds_->gpu, top, bottom) && *top && *bottom;
}

RomResults TestRom::Results(u32 base) const {
    RomResults r;
    auto word = [&](u32 offset) { return nds_->ARM9Read32(base + offset); };
    r.state = word(0);
    r.run = word(4);
    r.failed = word(8);
    for (u32 i = 0; i < 32; i++) {
        r.detail[i][0] = word(16 + 8 * i);
        r.detail[i][1] = word(20 + 8 * i);
    }
    for (u32 i = 0; i < 64; i++) r.values[i] = word(16 + 256 + 4 * i);
    return r;
}

void ExpectAllPassed(const RomResults& r, u32 expectedRun, const char* const* checkNames, u32 checkCount,
                     const char* side) {
    EXPECT_EQ(r.state, RomResults::kDone) << side << " program did not finish";
    EXPECT_EQ(r.run, expectedRun) << side << " checks that ran";
    for (u32 i = 0; i < checkCount; i++) {
        EXPECT_FALSE(r.failed & (1u << i)) << side << " check " << checkNames[i] << ": got 0x" << std::hex
                                           << r.detail[i][0] << ", expected 0x" << r.detail[i][1];
    }
}

} // namespace Tessarin::console_test
