// kavjet check FILE...: checks interchange files against the schema, one verdict per file.
//
// A valid file gives "FILE: valid" on out; every problem of an invalid one a line
// "FILE:LINE: the rule broken" on err (at most kMaxProblems per file, then how many more).
// Returns 0 when every file is valid, 1 when one is not or cannot be read, 2 for no FILE.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace kavjet {

inline constexpr std::size_t kMaxProblems = 20;

int RunCheck(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);

}  // namespace kavjet
