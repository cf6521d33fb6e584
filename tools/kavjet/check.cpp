#include "kavjet/check.h"

#include "kavjet/commands.h"
#include "kavschema/schema.h"
#include "platform/files.h"
#include "platform/text.h"

namespace kavjet {

int RunCheck(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    if (files.empty()) {
        err << "kavjet: check takes one or more FILEs\n";
        return kExitUsage;
    }
    const kavschema::InterchangeSchema schema;
    int status = kExitOk;
    for (const std::string& path : files) {
        const std::string file = platform::NativeToUtf8(path);  // as the messages show it
        const auto bytes = platform::ReadFile(path);
        if (!bytes) {
            err << "kavjet: " << file << ": cannot be read\n";
            status = kExitFailed;
            continue;
        }
        const std::vector<kavschema::Problem> problems = schema.Check(*bytes);
        if (problems.empty()) {
            out << file << ": valid\n";
            continue;
        }
        status = kExitFailed;
        for (std::size_t i = 0; i < problems.size() && i < kMaxProblems; ++i) {
            err << file << ":";
            if (problems[i].line > 0) {
                err << problems[i].line << ":";
            }
            err << " " << problems[i].message << "\n";
        }
        if (problems.size() > kMaxProblems) {
            err << file << ": " << problems.size() - kMaxProblems << " more problems\n";
        }
    }
    return status;
}

}  // namespace kavjet
