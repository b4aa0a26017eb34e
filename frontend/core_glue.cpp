// Stand-ins for operations whose owners have not landed yet. Each logs once
// what is missing and keeps the program running.
#include "frontend/core_glue.h"

#include "core/platform.h"

namespace {

void NotAvailableYet(const char* what) {
    Tessarin::PlatformLog(Tessarin::LogWarn, "[frontend] %s not available yet\n", what);
}

} // namespace

Tessarin::Renderer* InstallSoftRenderer(Tessarin::NDS& nds) {
    NotAvailableYet("software renderer");
    return nullptr;
}

void SetRendererWidescreenColumns(Tessarin::Renderer* renderer, u32 columns) {}

void BindRuntime(Tessarin::NDS& nds) { NotAvailableYet("recompilation runtime"); }

namespace {

const u32* NoRegisters() { return nullptr; }
const u32* NoRing() { return nullptr; }
s32 NoIndex() { return 0; }
s32 NoPostResetLines() { return 0; }
void NoStatus(std::FILE*) {}

constexpr RuntimeView kRuntimeNotBuilt{NoRegisters, NoRing, NoIndex, NoPostResetLines, NoStatus, NoStatus};

} // namespace

const RuntimeView& LiveRuntimeView() { return kRuntimeNotBuilt; }
