// Our writer against libxml2's xmlTextWriter on the same document. The document is read from
// an interchange file the export wrote (one element per line) into a list of events held in
// memory; both writers are then timed replaying exactly those elements, attributes and texts:
//   ours:            CXMLEdit over platform::OutputFile, handed the CP932 texts the records
//                    hold (Shift_JIS bytes, as the export writes; no conversion);
//   ours from utf8:  the same, handed the UTF-8 texts and converting each to CP932 first;
//   libxml2 sjis:    xmlTextWriter with encoding Shift_JIS, handed the UTF-8 texts (the same
//                    bytes, its own conversion): like with like against ours from utf8;
//   libxml2 utf8:    xmlTextWriter with UTF-8 output (no conversion, its fastest path): like
//                    with like against ours.
// The durable commit of our file (fsync, rename) is timed apart, as libxml2 does none. Each
// writer runs three times, in turn; the fastest run of each counts.
//
// Usage: bench_xml_peer INTERCHANGE_FILE WORK_FOLDER
// Prints one line per writer: writer=NAME seconds=S bytes=B mb_per_s=M.
// Errors: a message on stderr and exit status 1.
#include <libxml/xmlwriter.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host_setup.h"
#include "hostlib/xml_edit.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace {

// One element of the document as the export wrote it; texts are CP932 as in the records.
struct Event {
    enum class Kind { Open, Leaf, Close } kind;
    std::size_t tag;    // index into Document::tags
    std::string attr;   // attribute name, empty when none
    std::string value;  // attribute value
    std::string text;   // leaf text
};

struct Document {
    std::string declaration;
    std::vector<std::string> tags;
    std::vector<Event> events;

    std::size_t Tag(std::string_view name) {
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (tags[i] == name) {
                return i;
            }
        }
        tags.emplace_back(name);
        return tags.size() - 1;
    }
};

// The bytes the writer escaped, back as they were.
std::string Unescape(std::string_view s) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'},   {"&gt;", '>'},   {"&quot;", '"'},
        {"&#9;", '\t'}, {"&#10;", '\n'}, {"&#13;", '\r'},
    };
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        bool entity = false;
        if (s[i] == '&') {
            for (const auto& [name, c] : kEntities) {
                if (s.substr(i).starts_with(name)) {
                    out += c;
                    i += name.size();
                    entity = true;
                    break;
                }
            }
        }
        if (!entity) {
            out += s[i++];
        }
    }
    return out;
}

// Reads one line of the file into an event; false when it is none of the three shapes.
bool ParseLine(std::string_view line, Document* doc) {
    while (!line.empty() && line.front() == ' ') {
        line.remove_prefix(1);
    }
    if (line.size() < 3 || line.front() != '<' || line.back() != '>') {
        return false;
    }
    if (line[1] == '/') {
        doc->events.push_back(
            {Event::Kind::Close, doc->Tag(line.substr(2, line.size() - 3)), {}, {}, {}});
        return true;
    }
    const std::size_t head_end = line.find('>');
    std::string_view head = line.substr(1, head_end - 1);
    Event event{Event::Kind::Open, 0, {}, {}, {}};
    const std::size_t space = head.find(' ');
    if (space != std::string_view::npos) {
        const std::string_view attribute = head.substr(space + 1);
        const std::size_t eq = attribute.find("=\"");
        event.attr = attribute.substr(0, eq);
        event.value = Unescape(attribute.substr(eq + 2, attribute.size() - eq - 3));
        head = head.substr(0, space);
    }
    event.tag = doc->Tag(head);
    if (head_end + 1 < line.size()) {
        const std::size_t close = line.rfind("</");
        event.kind = Event::Kind::Leaf;
        event.text = Unescape(line.substr(head_end + 1, close - head_end - 1));
    }
    doc->events.push_back(std::move(event));
    return true;
}

bool ReadDocument(const std::string& path, Document* doc) {
    const auto bytes = platform::ReadFile(path, static_cast<std::size_t>(1) << 34);
    if (!bytes) {
        return false;
    }
    const std::string_view all(bytes->data(), bytes->size());
    std::size_t at = 0;
    bool first = true;
    while (at < all.size()) {
        std::size_t end = all.find("\r\n", at);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        const std::string_view line = all.substr(at, end - at);
        if (first) {
            doc->declaration = std::string(line) + "\r\n";
            first = false;
        } else if (!ParseLine(line, doc)) {
            std::fprintf(stderr, "bench_xml_peer: unexpected line: %.80s\n",
                         std::string(line).c_str());
            return false;
        }
        at = end + 2;
    }
    return !doc->events.empty();
}

long long FileBytes(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return -1;
    }
    std::fseek(file, 0, SEEK_END);
    const long long size = std::ftell(file);
    std::fclose(file);
    return size;
}

// The fastest of the runs of one writer.
struct Best {
    double seconds = 1e300;
    long long bytes = 0;
    void Take(double s, long long b) {
        if (s < seconds) {
            seconds = s;
            bytes = b;
        }
    }
};

void Report(const char* writer, double seconds, long long bytes) {
    std::printf("writer=%s seconds=%.3f bytes=%lld mb_per_s=%.1f\n", writer, seconds, bytes,
                static_cast<double>(bytes) / 1e6 / seconds);
}

// Our writer, from the CP932 texts, or (utf8_texts and utf8_values not null) from the UTF-8
// ones converted to CP932 one by one; the commit is timed apart. false on a failed call.
bool WriteOurs(const Document& doc, const std::vector<std::string>* utf8_texts,
               const std::vector<std::string>* utf8_values, const std::string& path, Best* writing,
               Best* commit) {
    platform::OutputFile file;
    CXMLEdit edit;
    char work[128] = {};
    const double start = bench::NowSeconds();
    if (edit.Init(&file, path.c_str()) != 0 || edit.FileWrite(doc.declaration.c_str()) != 1) {
        return false;
    }
    int level = 0;
    std::string text, value;
    for (std::size_t i = 0; i < doc.events.size(); ++i) {
        const Event& e = doc.events[i];
        const char* tag = doc.tags[e.tag].c_str();
        const char* attr = e.attr.empty() ? nullptr : e.attr.c_str();
        if (utf8_texts != nullptr) {
            text = platform::Utf8ToCp932((*utf8_texts)[i]).value_or("?");
            value = platform::Utf8ToCp932((*utf8_values)[i]).value_or("?");
        }
        const std::string& leaf_text = utf8_texts != nullptr ? text : e.text;
        const std::string& attr_value = utf8_texts != nullptr ? value : e.value;
        int ok = 0;
        switch (e.kind) {
            case Event::Kind::Open:
                ok = edit.TopMakeRoot(work, tag, level++, attr, attr_value.c_str(), nullptr,
                                      nullptr);
                break;
            case Event::Kind::Leaf:
                ok = edit.LineMakeTag(work, tag, leaf_text, level, attr, attr_value.c_str(),
                                      nullptr, nullptr);
                break;
            case Event::Kind::Close:
                ok = edit.EndMakeRoot(work, tag, --level);
                break;
        }
        if (ok != 1) {
            std::fprintf(stderr, "bench_xml_peer: ours: %s\n", edit.last_error().c_str());
            return false;
        }
    }
    const double written = bench::NowSeconds();
    if (edit.Finish() != 1) {
        return false;
    }
    const double committed = bench::NowSeconds();
    writing->Take(written - start, FileBytes(path));
    commit->Take(committed - written, FileBytes(path));
    std::remove(path.c_str());
    return true;
}

// libxml2's text writer; texts are handed over in UTF-8, as it takes them.
bool WriteLibxml2(const Document& doc, const std::vector<std::string>& utf8_texts,
                  const std::vector<std::string>& utf8_values, const char* encoding,
                  const std::string& path, Best* best) {
    const auto x = [](const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); };
    const double start = bench::NowSeconds();
    xmlTextWriterPtr writer = xmlNewTextWriterFilename(path.c_str(), 0);
    if (writer == nullptr) {
        return false;
    }
    bool ok = xmlTextWriterSetIndent(writer, 1) >= 0 &&
              xmlTextWriterSetIndentString(writer, reinterpret_cast<const xmlChar*>("  ")) >= 0 &&
              xmlTextWriterStartDocument(writer, "1.0", encoding, nullptr) >= 0;
    for (std::size_t i = 0; ok && i < doc.events.size(); ++i) {
        const Event& e = doc.events[i];
        const std::string& tag = doc.tags[e.tag];
        switch (e.kind) {
            case Event::Kind::Open:
                ok = xmlTextWriterStartElement(writer, x(tag)) >= 0 &&
                     (e.attr.empty() ||
                      xmlTextWriterWriteAttribute(writer, x(e.attr), x(utf8_values[i])) >= 0);
                break;
            case Event::Kind::Leaf:
                ok = xmlTextWriterWriteElement(writer, x(tag), x(utf8_texts[i])) >= 0;
                break;
            case Event::Kind::Close:
                ok = xmlTextWriterEndElement(writer) >= 0;
                break;
        }
    }
    ok = ok && xmlTextWriterEndDocument(writer) >= 0;
    xmlFreeTextWriter(writer);
    const double done = bench::NowSeconds();
    if (ok) {
        best->Take(done - start, FileBytes(path));
    }
    std::remove(path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_xml_peer INTERCHANGE_FILE WORK_FOLDER\n");
        return 1;
    }
    Document doc;
    if (!ReadDocument(argv[1], &doc)) {
        std::fprintf(stderr, "bench_xml_peer: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<std::string> texts(doc.events.size());
    std::vector<std::string> values(doc.events.size());
    for (std::size_t i = 0; i < doc.events.size(); ++i) {
        texts[i] = platform::Cp932ToUtf8Lossy(doc.events[i].text);
        values[i] = platform::Cp932ToUtf8Lossy(doc.events[i].value);
    }
    const std::string folder = argv[2];
    const std::string ours_path = platform::JoinPath(folder, "peer_ours.xml");
    const std::string sjis_path = platform::JoinPath(folder, "peer_libxml2_sjis.xml");
    const std::string utf8_path = platform::JoinPath(folder, "peer_libxml2_utf8.xml");
    Best ours, commit, ours_utf8, commit_utf8, sjis, utf8;
    for (int run = 0; run < 3; ++run) {
        if (!WriteOurs(doc, nullptr, nullptr, ours_path, &ours, &commit) ||
            !WriteOurs(doc, &texts, &values, ours_path, &ours_utf8, &commit_utf8) ||
            !WriteLibxml2(doc, texts, values, "Shift_JIS", sjis_path, &sjis) ||
            !WriteLibxml2(doc, texts, values, "UTF-8", utf8_path, &utf8)) {
            std::fprintf(stderr, "bench_xml_peer: a writer failed\n");
            return 1;
        }
    }
    Report("ours", ours.seconds, ours.bytes);
    Report("ours_commit", commit.seconds, commit.bytes);
    Report("ours_from_utf8", ours_utf8.seconds, ours_utf8.bytes);
    Report("libxml2_sjis", sjis.seconds, sjis.bytes);
    Report("libxml2_utf8", utf8.seconds, utf8.bytes);
    return 0;
}
