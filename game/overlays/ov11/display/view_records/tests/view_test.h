// The fixture of the view records: overlay 11 loaded and every routine's pool
// word naming one table of two records in guest memory, both at rest.
#pragma once

#include "game/overlays/ov11/tests/ov11_test.h"
#include "game/overlays/ov11/display/view_records/view_layout.h"

namespace viewtest {
using namespace ov11test;
using namespace ov11view;

class ViewRecordTest : public Ov11Test {
protected:
    static constexpr u32 kViews = 0x02150000, kInitial = 0x02150100, kPoint = 0x02150200;

    void SetUp() override {
        Ov11Test::SetUp();
        for (u32 pool :
             {0x022EB07Cu, 0x022EB0BCu, 0x022EB0E0u, 0x022EB124u, 0x022EB14Cu, 0x022EB198u, 0x022EB1C8u, 0x022EB204u,
              0x022EB234u, 0x022EB270u, 0x022EB2A0u, 0x022EB2C8u, 0x022EB2F0u, 0x022EB3ECu, 0x022EB844u})
            Plant32(pool, kViews);
        Plant32(0x022EB080, kInitial);
        // Both views at rest on (0, 0): target mode 0, snapping, no shake, no
        // origin yet; their other fields poisoned.
        Poison(kViews, 2 * kViewSize);
        for (u32 v = 0; v < 2; v++) {
            for (u32 field : {kVTargetMode, kVMotion, kVShake, kVCentreX, kVCentreY, kVTargetX, kVTargetY})
                Plant32(View(v) + field, 0);
            Put8(View(v) + kVOriginValid, 0);
        }
    }
    static u32 View(u32 v) { return kViews + v * kViewSize; }
    s32 Field(u32 v, u32 field) { return static_cast<s32>(Peek32(View(v) + field)); }
    void Set(u32 v, u32 field, s32 value) { Plant32(View(v) + field, static_cast<u32>(value)); }
    // Every store of the call to a view field is a word but the origin flag's byte: a small mode or count
    // over a small one shows no other way.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) {
            if (a < kViews || a >= kViews + 2 * kViewSize) return 0u;
            return (a - kViews) % kViewSize == kVOriginValid ? 1u : 4u;
        });
    }
};

} // namespace viewtest
