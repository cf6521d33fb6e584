// A fresh temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() joined with name.
    std::string File(const std::string& name) const;
    // Writes bytes to path()/name and returns the full path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// The path of a file of the source tree, given relative to its top.
std::string SourcePath(const std::string& relative);
// Every golden interchange file of the source tree (tests/xmlout/golden/*.xml), in name order.
std::vector<std::string> GoldenFiles();

}  // namespace testing_support
