#include "dialog/env_file.h"

#include "hostlib/uty_file.h"
#include "hostlib/value_mgr.h"
#include "hostlib/xml_edit.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace dialog {
namespace {

constexpr int kCoopEdition = CValueMgr::kCoopEdition;
constexpr int kDocumentsFolder = 5;
constexpr int kLibraryFolder = 2;
constexpr int kFolderBuffer = 4096;  // a native path's limit

bool KeyStorable(std::string_view key) {
    return !key.empty() && key.size() <= kEnvKeyMaxBytes &&
           key.find_first_of(std::string_view(":\r\n\0", 4)) == std::string_view::npos;
}

bool ValueStorable(std::string_view value) {
    // The value is a native path: its characters are counted, not its bytes.
    return platform::Utf8Length(platform::NativeToUtf8(value)) <= kEnvValueMaxChars &&
           value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Position of the first line of content that starts with key and ':'; npos when none.
std::size_t FindEntry(std::string_view content, std::string_view key) {
    const std::string prefix = std::string(key) + ":";
    std::size_t line = 0;
    while (line < content.size()) {
        if (content.substr(line, prefix.size()) == prefix) {
            return line;
        }
        const std::size_t end = content.find('\n', line);
        if (end == std::string_view::npos) {
            break;
        }
        line = end + 1;
    }
    return std::string_view::npos;
}

}  // namespace

std::optional<std::string> FindEnvValue(std::string_view content, std::string_view key) {
    if (!KeyStorable(key)) {
        return std::nullopt;
    }
    const std::size_t entry = FindEntry(content, key);
    if (entry == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view value = content.substr(entry + key.size() + 1);
    value = value.substr(0, value.find('\n'));
    if (!value.empty() && value.back() == '\r') {
        value.remove_suffix(1);
    }
    if (!ValueStorable(value)) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> RewriteEnvContent(std::string_view content, std::string_view key,
                                             std::string_view value) {
    if (!KeyStorable(key) || !ValueStorable(value)) {
        return std::nullopt;
    }
    // Every line of the key goes, not only the first: a file edited by hand may hold two, and
    // an older one left before the new entry would hide it from the next lookup. One pass over
    // the lines, each kept one copied once.
    const std::string prefix = std::string(key) + ":";
    std::string result;
    result.reserve(content.size() + prefix.size() + value.size() + 2);
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        const std::size_t length = end == std::string_view::npos ? content.size() : end + 1;
        if (!content.starts_with(prefix)) {
            result.append(content.substr(0, length));
        }
        content.remove_prefix(length);
    }
    if (!result.empty() && result.back() != '\n') {
        result += '\n';
    }
    result.append(prefix).append(value).push_back('\n');
    return result;
}

std::string DefaultOutputFolder() {
    const CUtyFile uty;
    char folder[kFolderBuffer] = {};
    if (uty.GetSpecialFolderPath(kDocumentsFolder, folder, kFolderBuffer)) {
        return folder;
    }
    return platform::JoinPath(platform::HomeDirectory(), "");
}

std::string DefaultOutputName(const S_KANRI& kanri) {
    char name[260] = {};
    CXMLEdit::MakeInitFName(kXmlFileTitle, kanri.company_name, kanri.period_start_year, name);
    return name;
}

std::string EnvFilePath(int edition) {
    const CUtyFile uty;
    char folder[kFolderBuffer] = {};
    std::string path;
    if (edition >= kCoopEdition) {
        uty.GetSpFolderPath(kLibraryFolder, folder, kFolderBuffer);
        path = folder;
    } else if (uty.GetSpecialFolderPath(kDocumentsFolder, folder, kFolderBuffer)) {
        // Vorlane and DA12 must be folders of the user's: a link or another user's folder
        // there could send the settings (and the paths they hold) anywhere.
        std::string why;
        const std::optional<std::string> own = platform::OwnFolders(
            folder, std::string("Vorlane") + platform::kPathSeparator + "DA12", &why);
        if (!own) {
            platform::WriteDiagnostic("settings folder " + why +
                                      "; nothing is remembered or stored");
            return {};
        }
        path = platform::JoinPath(*own, "");
    } else if (const std::optional<std::string> own = platform::PrivateFolder("Vorlane")) {
        // No documents folder: a folder of the user's that no one else can plant files in.
        path = platform::JoinPath(*own, "DA12/");
    } else {
        return {};
    }
    if (!uty.CheckFolderExist(path.c_str())) {
        uty.CreateFolder(path.c_str(), 0, nullptr, 0);
    }
    return path + (edition >= kCoopEdition ? "VA12ToVD19_G.env" : "DA12ToVD19_G.env");
}

namespace {

// The settings file's content: nullopt when it cannot be read. Only a plain file of the user's
// is read (a link or a device planted in its place is not followed), within a bound; *missing
// tells a file that is not there from one that is but was not read.
std::optional<std::string> ReadSettings(const std::string& file, bool* missing) {
    platform::ReadError error = platform::ReadError::kNone;
    std::optional<std::string> content = platform::ReadOwnFile(file, kEnvFileMaxBytes, &error);
    *missing = error == platform::ReadError::kMissing;
    if (!content && !*missing) {
        platform::WriteDiagnostic("settings file " +
                                  platform::DescribeReadError(file, error, kEnvFileMaxBytes) +
                                  "; nothing is remembered or stored");
    }
    return content;
}

}  // namespace

int ReadEnvValue(const std::string& file, std::string* out, std::string_view key) {
    bool missing = false;
    const std::optional<std::string> content =
        file.empty() ? std::nullopt : ReadSettings(file, &missing);
    if (!content) {
        return 0;
    }
    const std::optional<std::string> value = FindEnvValue(*content, key);
    if (!value) {
        return 0;
    }
    *out = *value;
    return 1;
}

int WriteEnvValue(const std::string& file, std::string_view value, std::string_view key) {
    if (file.empty()) {
        return 0;
    }
    bool missing = false;
    std::optional<std::string> content = ReadSettings(file, &missing);
    if (!content) {
        if (!missing) {
            return 0;  // there but not read: rewriting it would lose the other entries
        }
        content.emplace();
    }
    const std::optional<std::string> rewritten = RewriteEnvContent(*content, key, value);
    if (!rewritten) {
        return 0;
    }
    platform::OutputFile out;
    if (!out.Open(file) || !out.Write(*rewritten)) {
        return 0;
    }
    return out.Commit() ? 1 : 0;
}

}  // namespace dialog
