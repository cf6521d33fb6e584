/*
 * Turns the command line into Options, builds the launch string from them and maps the end
 * message's code to an exit status. ParseOptions comes first and keeps the defaults of what is not
 * given; LaunchString needs its result and the handle of a window already made. Parsing stops at
 * the first fault.
 */
#include "kavhost/host_options.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace kavhost {
namespace {

void Usage(const char* usage_name, const std::string& problem) {
    std::fprintf(stderr,
                 "kavhost: %s\nusage: %s [--msg N] [--fn F] [--path P] [--launch TEXT] "
                 "[--program PATH]\n",
                 problem.c_str(), usage_name);
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, const char* usage_name) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) {
            Usage(usage_name, "missing value after " + std::string(name));
            return std::nullopt;
        }
        const std::string value = argv[++i];
        // A value that is no number or does not fit the type falls through to the last branch:
        // "--msg -1" is refused because the type is unsigned, "--fn -1" is accepted.
        if (name == "--msg" && IsNumber<std::uint32_t>(value)) {
            options.msg = value;
        } else if (name == "--fn" && IsNumber<std::int32_t>(value)) {
            options.fn = value;
        } else if (name == "--path") {
            options.path = value;
        } else if (name == "--launch") {
            options.launch = value;
        } else if (name == "--program") {
            options.program = value;
        } else {
            Usage(usage_name, "wrong option or value: " + std::string(name) + " " + value);
            return std::nullopt;
        }
    }
    return options;
}

std::string LaunchString(const Options& options, unsigned long long handle) {
    // With the defaults and handle 4711 this gives "4711,33000,1,", ending in the comma because
    // the path is empty.
    return options.launch.value_or(std::to_string(handle) + "," + options.msg + "," + options.fn +
                                   "," + options.path);
}

int ExitStatus(const std::optional<long long>& end_code) {
    if (!end_code) {
        return kNoEndMessage;
    }
    if (*end_code < 0 || *end_code > 255) {
        std::fprintf(stderr, "kavhost: end message code %lld is no exit status\n", *end_code);
        return kCodeOutOfRange;
    }
    return static_cast<int>(*end_code);
}

}  // namespace kavhost
