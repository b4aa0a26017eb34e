// The firmware image record.
#pragma once

#include <vector>
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

struct FirmwareImage {
    std::vector<u8> data;
};

// A generated image (identifier "TESS" at 0x08) and a 0x20000-byte image do
// not boot by themselves.
inline bool FirmwareIsBootable(const FirmwareImage& image) {
    if (image.data.size() == 0x20000) return false;
    return !(image.data.size() >= 0x0C && image.data[8] == 'T' && image.data[9] == 'E' &&
             image.data[10] == 'S' && image.data[11] == 'S');
}

inline void FirmwareGenerateDefault(FirmwareImage* image, int consoleType) {
    image->data.assign(0x40000, 0xFF);
    image->data[8] = 'T'; image->data[9] = 'E'; image->data[10] = 'S'; image->data[11] = 'S';
}

} // namespace Tessarin
