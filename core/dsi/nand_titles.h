// Installed DSi titles on the mounted NAND: per title a directory with its
// metadata (title.tmd) and executable under "content", its save files (each a
// small FAT12 volume image) under "data", plus a ticket. Queries over the
// installed titles, installation, removal, and the transfer of save files.
// A title is named by its category (high word of the title ID) and low word.
#pragma once

#include <string>
#include <vector>

#include "core/dsi/nand.h"

namespace Tessarin::DSi_NAND {

constexpr u32 kTitleHeaderSize = 0x1000;
constexpr u32 kTitleBannerSize = 0x23C0;
constexpr u32 kTitleTmdSize = 0x208;
constexpr u32 kTicketSize = 0x2C4;
constexpr u32 kNoContentId = 0xFFFFFFFF;

enum TitleDataIndex : u32 { TitleData_PublicSav = 0, TitleData_PrivateSav = 1, TitleData_BannerSav = 2 };

u32 GetTitleContentId(NANDMount& mount, u32 category, u32 titleId);
void ListTitles(NANDMount& mount, u32 category, std::vector<u32>& titles);
bool TitleExists(NANDMount& mount, u32 category, u32 titleId);
// Fills what it can; the FAT library's result of the last step.
u32 GetTitleInfo(NANDMount& mount, u32 category, u32 titleId, u32& contentId, u8* header, u8* banner);
// Bit 0 public save, bit 1 private save, bit 2 banner save; 0 when unreadable.
u32 GetTitleSaveMask(NANDMount& mount, u32 category, u32 titleId);

// `tmd` holds at least the 520 bytes written as title.tmd.
bool ImportTitle(NANDMount& mount, const std::string& appPath, const u8* tmd, bool readOnly);
bool ImportTitleFromMemory(NANDMount& mount, const u8* app, u32 length, const u8* tmd, bool readOnly);
bool InitTitleFileStructure(NANDMount& mount, const u8* header, const u8* tmd, bool readOnly);
bool CreateSaveFile(const char* path, u32 length);
void DeleteTitle(NANDMount& mount, u32 category, u32 titleId);
bool ImportTitleData(NANDMount& mount, u32 category, u32 titleId, u32 index, const std::string& hostPath);
bool ExportTitleData(NANDMount& mount, u32 category, u32 titleId, u32 index, const std::string& hostPath);

} // namespace Tessarin::DSi_NAND
