// Private to xmlout: the element calls of CXMLEdit as the writer and its sections use them,
// with names fixed when the program is built (XmlName), so that none is checked again.
#pragma once

#include <span>
#include <string_view>

#include "hostlib/xml_edit.h"

namespace xmlout {

class ElementWriter {
public:
    ElementWriter(CXMLEdit& edit, char* /*work*/) : edit_(edit) {}

    // Opens tag at level, with one attribute when attr is not the empty name. true = written.
    bool Open(XmlName tag, int level, XmlName attr = {}, std::string_view value = {}) const {
        return edit_.Open(tag, level, attr, value) != 0;
    }
    // Writes the leaf <tag>text</tag> at level. true = written.
    bool Leaf(XmlName tag, std::string_view text, int level) const {
        return edit_.Leaf(tag, text, level) != 0;
    }
    // Writes the leaf of a record field (its text up to its NUL) at level. true = written.
    bool Field(XmlName tag, std::span<const char> field, int level) const {
        return edit_.Field(tag, field, level) != 0;
    }
    // Closes tag at level. true = written.
    bool Close(XmlName tag, int level) const { return edit_.Close(tag, level) != 0; }

private:
    CXMLEdit& edit_;
};

}  // namespace xmlout
