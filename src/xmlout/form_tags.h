// The element names of the DATA element's forms as the section writers write them: the form,
// its line element and leaves in order, the page element and its leaves (straight-line and
// declining-balance forms) and the lump-sum totals block. Taken from the writer's own tables,
// so that the schema and the report built from them follow every change of the writer.
#pragma once

#include <vector>

namespace xmlout {

struct FormTags {
    const char* form = nullptr;       // VDK160119 ...
    const char* line = nullptr;       // the line element, attribute "line"
    std::vector<const char*> leaves;  // the line element's leaves, in order
    const char* page = nullptr;       // the page element (attribute "Page"), or null
    std::vector<const char*> page_leaves;
    const char* totals = nullptr;  // the totals block after the lines, or null
    std::vector<const char*> totals_leaves;
};

// The five forms in document order.
std::vector<FormTags> DocumentForms();

}  // namespace xmlout
