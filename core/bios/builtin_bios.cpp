// The built-in BIOS images, assembled from the sources beside this file.
#include <cstring>

#include "core/nds.h"

extern const unsigned char kBuiltin_arm9_bios[];
extern const std::size_t kBuiltin_arm9_bios_size;
extern const unsigned char kBuiltin_arm7_bios[];
extern const std::size_t kBuiltin_arm7_bios_size;

namespace Tessarin {

void BuiltinArm9Bios(u8* out) {
    std::memset(out, 0, kArm9BiosSize);
    std::memcpy(out, kBuiltin_arm9_bios,
                kBuiltin_arm9_bios_size < kArm9BiosSize ? kBuiltin_arm9_bios_size : kArm9BiosSize);
}

void BuiltinArm7Bios(u8* out) {
    std::memset(out, 0, kArm7BiosSize);
    std::memcpy(out, kBuiltin_arm7_bios,
                kBuiltin_arm7_bios_size < kArm7BiosSize ? kBuiltin_arm7_bios_size : kArm7BiosSize);
}

} // namespace Tessarin
