/*
 * Checks the files one after another against a single schema object and writes a verdict for each.
 * A refused or invalid file does not stop the run; it turns the result to kExitFailed, and later
 * valid files do not turn it back.
 */
#include "kavjet/check.h"

#include "kavjet/commands.h"
#include "kavschema/schema.h"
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
        // Read piece by piece: only a plain file within the bound, never whole.
        kavschema::FileSource source(path);
        if (!source.refusal().empty()) {
            err << "kavjet: " << file << ": " << source.refusal() << "\n";
            status = kExitFailed;
            continue;
        }
        const kavschema::CheckResult checked = schema.Check(source);
        if (checked.ok()) {
            out << file << ": valid\n";
            continue;
        }
        status = kExitFailed;
        const std::vector<kavschema::Problem>& problems = checked.problems;
        for (std::size_t i = 0; i < problems.size() && i < kMaxProblems; ++i) {
            err << file << ":";
            // A problem with no line above 0 is shown with the file name alone.
            if (problems[i].line > 0) {
                err << problems[i].line << ":";
            }
            err << " " << problems[i].message << "\n";
        }
        // The total is counted apart from the list: with 23 problems, at most 20 are shown above
        // and this line says 3 more.
        if (checked.total > kMaxProblems) {
            err << file << ": " << checked.total - kMaxProblems << " more problems\n";
        }
    }
    return status;
}

}  // namespace kavjet
