#include "runtime/settings_block.h"

Settings SettingsBlock;
Tessarin::u32 WidescreenColumns = 0;
