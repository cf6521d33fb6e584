// The start-up checks: each decides whether the machine and the installation are fit for a
// run and, when not, shows its one message box (owned by the launching window, caption
// "法人税のヴァルド（減価償却）", exclamation icon unless said otherwise) and answers 0. The
// inputs the machine gives (clock, memory, drive kind) are passed in, so tests need no real
// machine state; the file-based checks look at the folders they are given.
//
// Errors: every check returns 1 (passed) or 0 (failed, its message shown).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "hostlib/jet_access.h"
#include "hostlib/program_texts.h"
#include "hostlib/value_mgr.h"
#include "platform/files.h"
#include "platform/named_marker.h"
#include "platform/system_info.h"
#include "platform/window.h"

namespace app {

using hostlib::kCaption;
using hostlib::kMsgNoMemoryCloseApps;
inline constexpr int kCoopEdition = CValueMgr::kCoopEdition;

inline constexpr int kLatestSystemYear = 2035;
inline constexpr std::uint64_t kLeastFreeMemory = 5242880;  // 5 MiB
inline constexpr const char* kRunMarkerName = "OfficeCheckKav";
inline constexpr const char* kHostMarkerName = "VorlaneYM10";
inline constexpr const char* kHostProgram = "DA12.EXE";
inline constexpr const char* kCoopHostProgram = "VA12.EXE";
inline constexpr const char* kSupportFile = "SUPPORT.INF";
inline constexpr const char* kLevelFile = "ValdoDef.ini";
inline constexpr const char* kLevelSection = "ProgramLevel";
inline constexpr const char* kLevelKey = "VD19_G";
inline constexpr int kRequiredProgramLevel = 1;

inline constexpr const char* kMsgAlreadyRunning = "２重起動はできません。";
inline constexpr const char* kMsgHostRunning = "ヨルミナを終了させてから再起動してください。";

// System date: fails when the local year is unknown or after 2035 (information icon).
int CheckSystemDate(std::optional<int> local_year, platform::Hwnd owner);

// A marker step: fails with running_message when a marker of that name is held already
// (by anyone, this process included); otherwise takes it into slot, unless slot already
// holds one. Fails with running_message too when another program takes it first (two started
// at the same moment), and with the shared-memory message when it cannot be had otherwise.
int CheckMarker(std::string_view name, std::string_view running_message,
                platform::NamedMarker& slot, platform::Hwnd owner);
// The creation half alone: takes the marker into slot when slot is null. 1 when slot holds
// a marker afterwards; 0 after the shared-memory message.
int CreateMarker(std::string_view name, platform::NamedMarker& slot, platform::Hwnd owner);

// Free memory: fails when the figure is unknown or below 5,242,880 bytes.
int CheckMemory(std::optional<std::uint64_t> available, platform::Hwnd owner);

// The host program file: DA12.EXE, or VA12.EXE for editions 10 and above, must open for
// reading in current_dir (a folder of at most 255 characters).
int CheckHostProgram(const std::string& current_dir, int edition, platform::Hwnd owner);

// Start drive: removable (1), network (3) and unusable (4) drives fail with their messages;
// an unknown kind (the query object could not be made) fails with the memory message.
int CheckStartDrive(std::optional<platform::DriveKind> kind, platform::Hwnd owner);

// The level check's name for platform::AppendSeparator (the double-byte rule included).
inline int AppendBackslash(char* path, int size, char separator = platform::kPathSeparator) {
    return platform::AppendSeparator(path, size, separator);
}

// The level that ValdoDef.ini in folder gives for key (section ProgramLevel, default "1"),
// compared with required: -1 file missing or value empty, 0 equal, 1 lower, 2 higher. The value
// is read like C atoi, held at the ends of the 32-bit range rather than wrapped.
int GetProgramLevel(const std::string& folder, const char* key, int required);

// Program level of ValdoDef.ini in current_dir against level 1; each result but 0 fails
// with its message.
int CheckProgramLevel(const std::string& current_dir, platform::Hwnd owner);

// The database library's version: get_result is GetVersion's result, version what it filled.
// Only 6, 15, 'N' passes.
int CheckLibraryVersion(short get_result, const JET_VERSION& version, platform::Hwnd owner);

// The program files the database library must know: DA12.EXE (VA12.EXE when the edition is
// exactly 10), then SUPPORT.INF, each through check_file (0 = present); the first missing one
// fails and the second is then not asked for.
int CheckProgramFiles(const std::function<short(const char*)>& check_file, int edition,
                      platform::Hwnd owner);

}  // namespace app
