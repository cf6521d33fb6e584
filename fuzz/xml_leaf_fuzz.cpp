// The XML leaf writer on any text and attribute value, and on fuzzed tag and attribute names
// now and then: a document of one leaf under the root is written, finished and parsed with
// libxml2 as code page 932 (its Shift_JIS table lacks the NEC and IBM extensions the writer
// keeps). A finished document must parse; for text that is valid CP932 without the bytes the
// writer replaces, the parser must give the text back exactly, in the leaf and in the
// attribute. A name the writer refuses must leave no document behind.
#include <fuzzer/FuzzedDataProvider.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_support.h"
#include "hostlib/xml_edit.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XmlFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// The UTF-8 text a parser must give back for cp932, when the writer keeps all of it: valid
// CP932 whose single bytes are no control bytes other than tab, LF and CR, nor 0x7F, 0x80,
// 0xA0 or 0xFD to 0xFF, which the writer replaces.
std::optional<std::string> Kept(std::string_view cp932) {
    for (std::size_t i = 0; i < cp932.size(); ++i) {
        const auto c = static_cast<unsigned char>(cp932[i]);
        if (platform::IsSjisLeadByte(c)) {
            ++i;  // a pair; whether it is a character is the conversion's to say
            continue;
        }
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F || c == 0x80 ||
            c == 0xA0 || c >= 0xFD) {
            return std::nullopt;
        }
    }
    return platform::Cp932ToUtf8(cp932);
}

std::string Text(const xmlChar* text) {
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool with_attribute = input.ConsumeBool();
    const bool fuzzed_names = input.ConsumeBool();
    const std::string tag = fuzzed_names ? input.ConsumeRandomLengthString(12) : "LEAF";
    const std::string attribute_name = fuzzed_names ? input.ConsumeRandomLengthString(12) : "line";
    const std::string value = input.ConsumeRandomLengthString(64);
    // A second attribute, under a fuzzed name or the first one's (which must be refused).
    const bool with_second = input.ConsumeBool();
    const std::string second_name = fuzzed_names ? input.ConsumeRandomLengthString(12) : "line";
    const std::string second_value = input.ConsumeRandomLengthString(32);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const std::string path = (fuzz::ScratchFolder() / "leaf.xml").string();
    std::filesystem::remove(path);
    char work[128] = {};
    bool leaf_written = false;
    {
        platform::OutputFile file;
        CXMLEdit edit;
        FUZZ_CHECK(edit.Init(&file, path.c_str()) == 0, "the document opens");
        FUZZ_CHECK(edit.FileWrite("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n") == 1,
                   "declaration");
        FUZZ_CHECK(edit.TopMakeRoot(work, "REPORT", 0, nullptr, nullptr, nullptr, nullptr) == 1,
                   "root");
        leaf_written = edit.LineMakeTag(work, tag.c_str(), text, 1,
                                        with_attribute ? attribute_name.c_str() : nullptr,
                                        value.c_str(), with_second ? second_name.c_str() : nullptr,
                                        second_value.c_str()) == 1;
        const bool repeated = with_attribute && with_second && attribute_name.c_str()[0] != '\0' &&
                              std::strcmp(attribute_name.c_str(), second_name.c_str()) == 0;
        FUZZ_CHECK(leaf_written == !repeated || fuzzed_names, "any text makes a leaf");
        const bool closed = edit.EndMakeRoot(work, "REPORT", 0) == 1;
        FUZZ_CHECK(closed == leaf_written, "the root closes unless a call failed");
        FUZZ_CHECK((edit.Finish() == 1) == leaf_written, "finished unless a call failed");
    }
    if (!leaf_written) {
        FUZZ_CHECK(!std::filesystem::exists(path), "a failed document leaves no file");
        return 0;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string document((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());

    const std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(
        document.data(), static_cast<int>(document.size()), "leaf.xml", "CP932",
        XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        std::fprintf(stderr, "document that does not parse:\n%s\n", document.c_str());
    }
    FUZZ_CHECK(doc != nullptr, "the document parses as XML");
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    FUZZ_CHECK(root != nullptr && Text(root->name) == "REPORT", "the root element");
    const xmlNode* leaf = xmlFirstElementChild(const_cast<xmlNode*>(root));
    FUZZ_CHECK(leaf != nullptr && Text(leaf->name) == tag.c_str() &&
                   xmlNextElementSibling(const_cast<xmlNode*>(leaf)) == nullptr,
               "one leaf under the root");
    const std::unique_ptr<xmlChar, XmlFree> content(xmlNodeGetContent(leaf));
    if (const auto expected = Kept(text)) {
        FUZZ_CHECK(Text(content.get()) == *expected, "the leaf gives its text back");
    }
    const std::pair<bool, const std::string*> attributes[] = {{with_attribute, &attribute_name},
                                                              {with_second, &second_name}};
    const std::string* values[] = {&value, &second_value};
    for (std::size_t k = 0; k < 2; ++k) {
        const char* name = attributes[k].second->c_str();
        if (!attributes[k].first || name[0] == '\0') {
            continue;  // no name: no attribute
        }
        const std::unique_ptr<xmlChar, XmlFree> attribute(
            xmlGetProp(leaf, reinterpret_cast<const xmlChar*>(name)));
        FUZZ_CHECK(attribute != nullptr, "the attribute is there");
        if (const auto expected = Kept(std::string(values[k]->c_str()))) {
            FUZZ_CHECK(Text(attribute.get()) == *expected, "the attribute gives its value back");
        }
    }
    return 0;
}
