/*
 * Gives a test a folder of its own and finds files of the source tree. The constructor either
 * makes a new folder or throws, so path_ names a real one for the object's whole life, and the
 * destructor removes it.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include "platform/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

TempDir::TempDir() {
#ifdef _WIN32
    // A fresh folder of a random name; create_directory refuses one that is there.
    std::random_device seed;
    std::mt19937 random(seed());
    // A name already taken only costs one attempt; the loop ends as soon as path_ is set.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const auto candidate =
            std::filesystem::temp_directory_path() / ("kavtest-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate.string();
        }
    }
    if (path_.empty()) {
        throw std::runtime_error("cannot make a temporary folder");
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "kavtest-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy of the
    // pattern.
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = buffer.data();
#endif
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const {
    return path_ + platform::kPathSeparator + name;
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    const std::string path = File(name);
    // Binary mode keeps CR LF and other bytes as given; the stream is closed before the caller
    // gets the path.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string SourcePath(const std::string& relative) {
    return std::string(KAV_SOURCE_DIR) + "/" + relative;
}

std::vector<std::string> GoldenFiles() {
    std::vector<std::string> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(SourcePath("tests/xmlout/golden"))) {
        if (entry.path().extension() == ".xml") {
            files.push_back(entry.path().string());
        }
    }
    // directory_iterator gives no fixed order, so sorting makes runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace testing_support
