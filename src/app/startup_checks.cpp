#include "app/startup_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/launch_param.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/shown_text.h"
#include "platform/text.h"

namespace app {
namespace {

int Fail(platform::Hwnd owner, std::string_view text,
         platform::MbStyle style = platform::kMbOkExclamation) {
    platform::MessageBox(owner, text, kCaption, style);
    return 0;
}

constexpr const char* kMsgSharedMemory = "共有メモリ確保失敗。\nWindowsを再起動してください。";
constexpr std::size_t kCurrentDirLimit = 255;  // characters the host-program check takes
constexpr std::size_t kLevelPathSize = 517;
constexpr std::size_t kLevelValueSize = 16;

}  // namespace

int CheckSystemDate(std::optional<int> local_year, platform::Hwnd owner) {
    if (local_year && *local_year <= kLatestSystemYear) {
        return 1;
    }
    return Fail(owner,
                "お使いのパソコンのシステム日付が正しく設定されていません。\n"
                "｢ｺﾝﾄﾛｰﾙﾊﾟﾈﾙ｣から｢日付と時刻｣を開いて、今日の年月日を正しく設定してから、"
                "再起動してください。",
                platform::kMbOkInformation);
}

namespace {

// Why no marker can be made, when the reason is the private folder markers live in: each place
// tried and what was wrong there (another user may have taken one to stop every start).
std::string FolderMessage(const std::vector<platform::FolderProblem>& problems) {
    std::string text = "起動に必要な作業用フォルダーを安全に用意できません。";
    for (const platform::FolderProblem& problem : problems) {
        text += "\n" + platform::ShownText(platform::NativeToUtf8(problem.path), 200) + "\n　";
        switch (problem.fault) {
            case platform::FolderFault::kNotFolder:
                text += "フォルダーではありません（リンクなど）。";
                break;
            case platform::FolderFault::kOtherOwner:
                text += "別のユーザー（" + problem.owner + "）のフォルダーです。";
                break;
            case platform::FolderFault::kOpenToOthers: {
                char mode[16];
                std::snprintf(mode, sizeof mode, "%04o", problem.mode);
                text += std::string("他のユーザーも使えるフォルダーです（") + mode + "）。";
                break;
            }
            case platform::FolderFault::kCannotMake:
                text += "作れません（" + problem.error + "）。";
                break;
        }
    }
    return text;
}

// Takes the marker into slot when slot is null; fails with held_message when another holder
// has it, with the shared-memory message when it cannot be made (naming the folder when that
// is why).
int TakeMarker(std::string_view name, std::string_view held_message, platform::NamedMarker& slot,
               platform::Hwnd owner) {
    platform::MarkerRefusal refusal = platform::MarkerRefusal::None;
    if (!slot) {
        slot = platform::NamedMarker::Create(name, &refusal);
    }
    if (slot) {
        return 1;
    }
    if (refusal == platform::MarkerRefusal::HeldAlready) {
        return Fail(owner, held_message);
    }
    const std::vector<platform::FolderProblem> problems = platform::RuntimeFolderProblems();
    return Fail(owner, problems.empty() ? std::string(kMsgSharedMemory) : FolderMessage(problems));
}

}  // namespace

int CreateMarker(std::string_view name, platform::NamedMarker& slot, platform::Hwnd owner) {
    return TakeMarker(name, kMsgSharedMemory, slot, owner);
}

int CheckMarker(std::string_view name, std::string_view running_message,
                platform::NamedMarker& slot, platform::Hwnd owner) {
    if (platform::NamedMarker::Open(name)) {
        return Fail(owner, running_message);
    }
    // Taking the marker is the real test: a program that took it since the look above is
    // running as surely as one seen there.
    return TakeMarker(name, running_message, slot, owner);
}

int CheckMemory(std::optional<std::uint64_t> available, platform::Hwnd owner) {
    if (available && *available >= kLeastFreeMemory) {
        return 1;
    }
    return Fail(owner,
                "ﾒﾓﾘが不足しています。\n連動ﾌﾟﾛｸﾞﾗﾑを起動できません。\n\n"
                "他のｿﾌﾄを終了させるかｽﾜｯﾌﾟﾌｧｲﾙを増やしてください。\n"
                "ｽﾜｯﾌﾟﾌｧｲﾙを増やしてもだめな場合\nｽﾜｯﾌﾟﾄﾞﾗｲﾌﾞの空き領域を増やして\n"
                "ください。");
}

int CheckHostProgram(const std::string& current_dir, int edition, platform::Hwnd owner) {
    const char* name = edition >= kCoopEdition ? kCoopHostProgram : kHostProgram;
    if (platform::Utf8Length(current_dir) <= kCurrentDirLimit) {
        if (std::FILE* file = std::fopen(platform::JoinPath(current_dir, name).c_str(), "rb")) {
            std::fclose(file);
            return 1;
        }
    }
    return Fail(owner, "ヨルミナ１２アプリケーションが存在しません。\n動作環境が不正です。");
}

int CheckStartDrive(std::optional<platform::DriveKind> kind, platform::Hwnd owner) {
    if (!kind) {
        return Fail(owner, kMsgNoMemoryCloseApps);
    }
    switch (*kind) {
        case platform::DriveKind::Removable:
            return Fail(owner, "交換可能なﾒﾃﾞｨｱからは起動できません。");
        case platform::DriveKind::Network:
            return Fail(owner, "LANﾄﾞﾗｲﾌﾞからは起動できません。");
        case platform::DriveKind::Unusable:
            return Fail(owner, "起動ﾄﾞﾗｲﾌﾞが不正です。確認してください。");
        case platform::DriveKind::Fixed:
            break;
    }
    return 1;
}

int GetProgramLevel(const std::string& folder, const char* key, int required) {
    // The folder, a separator and the file name must fit the 517-byte path buffer of the
    // Windows program, measured as it holds them (CP932); the native buffer is sized to hold
    // any such path.
    const std::size_t name_length = std::strlen(kLevelFile);
    if (!platform::FitsCp932Buffer(folder, kLevelPathSize - name_length - 1)) {
        return -1;
    }
    char path[platform::NativeBufferSize(kLevelPathSize)] = {};
    std::memcpy(path, folder.data(), std::min(folder.size(), sizeof path - 1));
    AppendBackslash(path, static_cast<int>(sizeof path));
    const std::size_t length = std::strlen(path);
    if (length + name_length >= sizeof path) {
        return -1;
    }
    std::memcpy(path + length, kLevelFile, name_length + 1);
    if (!platform::FileExists(path)) {
        return -1;
    }
    char value[kLevelValueSize] = {};
    platform::GetPrivateProfileString(kLevelSection, key, "1", value, sizeof value, path);
    if (value[0] == '\0') {
        return -1;
    }
    // Read as atoi reads it, but a value beyond int is held at its end: wrapped, a level of
    // 4294967297 would pass as 1.
    const std::int32_t level = AtolText(value);
    return level == required ? 0 : level > required ? 2 : 1;
}

int CheckProgramLevel(const std::string& current_dir, platform::Hwnd owner) {
    switch (GetProgramLevel(current_dir, kLevelKey, kRequiredProgramLevel)) {
        case 0:
            return 1;
        case 1:
            return Fail(owner,
                        "ご利用の連動コンポーネントは、インストールされているヨルミナ１２では使用"
                        "できません。\nヨルミナ１２の最新版を入手してインストールしてからご利用"
                        "ください。");
        case 2:
            return Fail(owner,
                        "ご利用の連動コンポーネントは、インストールされているヨルミナ１２では使用"
                        "できません。\n連動コンポーネントの最新版を入手してインストールしてから"
                        "ご利用ください。");
        default:
            break;
    }
    return Fail(owner,
                "動作環境が不正です。\nヨルミナ１２が正しくインストールされているか確認して"
                "ください。");
}

int CheckLibraryVersion(short get_result, const JET_VERSION& version, platform::Hwnd owner) {
    if (get_result != 0) {
        return Fail(owner, "ヨルミナで使用している DLL のﾊﾞｰｼﾞｮﾝの取得に失敗しました。\n");
    }
    if (version.major != 6 || version.minor != 15 || version.letter != 'N') {
        return Fail(owner, "現在のﾊﾟｿｺﾝの設定では起動できません。\n");
    }
    return 1;
}

int CheckProgramFiles(const std::function<short(const char*)>& check_file, int edition,
                      platform::Hwnd owner) {
    const char* const names[] = {edition == kCoopEdition ? kCoopHostProgram : kHostProgram,
                                 kSupportFile};
    for (const char* name : names) {
        if (check_file(name) != 0) {
            return Fail(owner, "起動に必要なﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙが存在しません。");
        }
    }
    return 1;
}

}  // namespace app
