// What the fuzz targets share: a failed property stops the run like a sanitizer report does
// (a message and abort, so libFuzzer saves the input), and a private scratch folder.
// Errors: FUZZ_CHECK aborts; ScratchFolder aborts when no folder can be made.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

// Stops the run with the failed property and its place when cond is false.
#define FUZZ_CHECK(cond, what)                                                                \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "FUZZ CHECK FAILED at %s:%d: %s (%s)\n", __FILE__, __LINE__, \
                         what, #cond);                                                        \
            std::abort();                                                                     \
        }                                                                                     \
    } while (false)

namespace fuzz {

// A folder of its own for the process (made once, under /dev/shm when there is one, so the
// files written for each input cost no disk work), removed at exit.
inline const std::filesystem::path& ScratchFolder() {
    struct Folder {
        std::filesystem::path path;
        Folder() {
            std::error_code ec;
            const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                                   ? std::filesystem::path("/dev/shm")
                                                   : std::filesystem::temp_directory_path();
            std::string name = (base / "kav_fuzz_XXXXXX").string();
            if (mkdtemp(name.data()) == nullptr) {
                std::perror("mkdtemp");
                std::abort();
            }
            path = name;
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Writes bytes to path, replacing what was there; aborts when it cannot.
inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    FUZZ_CHECK(out.good(), "the scratch file can be written");
}

}  // namespace fuzz
