/*
 * Answers the start-up checks by passing each question to the platform when it is asked and
 * keeping nothing, so the drive kind is that of whatever directory is current at that moment.
 */
#include "app/environment.h"

#include "platform/files.h"

namespace app {
namespace {

class SystemEnvironment : public Environment {
public:
    std::optional<int> LocalYear() const override { return platform::LocalYearNow(); }
    std::optional<std::uint64_t> AvailableMemory() const override {
        return platform::AvailableMemoryBytes();
    }
    std::optional<platform::DriveKind> CurrentDriveKind() const override {
        return platform::GetDriveKind(platform::CurrentDirectory());
    }
    std::string ProgramFolder() const override { return platform::ExecutableFolder(); }
};

}  // namespace

std::unique_ptr<Environment> MakeSystemEnvironment() {
    return std::make_unique<SystemEnvironment>();
}

}  // namespace app
