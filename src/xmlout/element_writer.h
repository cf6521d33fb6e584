// Private to xmlout: the three element calls of CXMLEdit as the writer and its sections use
// them, with the writer's scratch buffer and without the unused attribute pairs.
#pragma once

#include <string_view>

#include "hostlib/xml_edit.h"

namespace xmlout {

class ElementWriter {
public:
    ElementWriter(CXMLEdit& edit, char* work) : edit_(edit), work_(work) {}

    // Opens tag at level, with one attribute when attr is not null. true = written.
    bool Open(const char* tag, int level, const char* attr = nullptr,
              const char* value = nullptr) const {
        return edit_.TopMakeRoot(work_, tag, level, attr, value, nullptr, nullptr) != 0;
    }
    // Writes the leaf <tag>text</tag> at level. true = written.
    bool Leaf(const char* tag, std::string_view text, int level) const {
        return edit_.LineMakeTag(work_, tag, text, level, nullptr, nullptr, nullptr, nullptr) != 0;
    }
    // Closes tag at level. true = written.
    bool Close(const char* tag, int level) const {
        return edit_.EndMakeRoot(work_, tag, level) != 0;
    }

private:
    CXMLEdit& edit_;
    char* work_;
};

}  // namespace xmlout
