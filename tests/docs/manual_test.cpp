// The Japanese guide against the program: every message the code can show (each sentence of
// it, gathered from the string literals of the sources, not from a list kept by hand) stands in
// the guide's table of messages, with when it appears and what to do; every picture the guide
// shows is in its folder, and no picture there is left unshown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::SourcePath;

std::string Read(const std::string& path) {
    const auto text = platform::ReadFile(path);
    EXPECT_TRUE(text.has_value()) << path;
    return text.value_or("");
}

// The value of the escape sequence at s[i] (just after the backslash); i moves past it.
std::string Unescape(std::string_view s, std::size_t* i) {
    const char c = s[(*i)++];
    switch (c) {
        case 'n':
            return "\n";
        case 't':
            return "\t";
        case 'r':
            return "\r";
        case '0':
            return std::string(1, '\0');
        case 'x': {
            int value = 0;
            while (*i < s.size() && std::isxdigit(static_cast<unsigned char>(s[*i]))) {
                value = value * 16 + std::stoi(std::string(1, s[(*i)++]), nullptr, 16);
            }
            return std::string(1, static_cast<char>(value));
        }
        default:
            return std::string(1, c);  // \" \\ \' \?
    }
}

// The string literals of a C++ source as the compiler sees them: comments skipped, escapes
// decoded, raw strings whole, adjacent literals joined into one.
std::vector<std::string> StringLiterals(std::string_view s) {
    std::vector<std::string> literals;
    bool joinable = false;  // the last token was a string literal
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (s.substr(i, 2) == "//") {
            i = std::min(s.find('\n', i), s.size());
        } else if (s.substr(i, 2) == "/*") {
            i = std::min(s.find("*/", i + 2), s.size()) + 2;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == 'R' && i + 1 < s.size() && s[i + 1] == '"' &&
                   (i == 0 || !std::isalnum(static_cast<unsigned char>(s[i - 1])) ||
                    s.substr(i - 2, 2) == "u8")) {
            const std::size_t open = s.find('(', i);
            const std::string end = ")" + std::string(s.substr(i + 2, open - i - 2)) + "\"";
            const std::size_t close = s.find(end, open);
            std::string text(s.substr(open + 1, close - open - 1));
            if (joinable) {
                literals.back() += text;
            } else {
                literals.push_back(text);
            }
            joinable = true;
            i = close + end.size();
        } else if (c == '"') {
            std::string text;
            for (++i; i < s.size() && s[i] != '"';) {
                if (s[i] == '\\') {
                    ++i;
                    text += Unescape(s, &i);
                } else {
                    text += s[i++];
                }
            }
            ++i;
            if (joinable) {
                literals.back() += text;
            } else {
                literals.push_back(text);
            }
            joinable = true;
        } else if (c == '\'' && (i == 0 || !std::isalnum(static_cast<unsigned char>(s[i - 1])))) {
            // A character literal ('"' among them); a quote after a digit separates digits.
            for (++i; i < s.size() && s[i] != '\''; ++i) {
                if (s[i] == '\\') {
                    ++i;
                }
            }
            ++i;
            joinable = false;
        } else {
            ++i;
            joinable = false;
        }
    }
    return literals;
}

// What a user is shown as a message is sentences: a literal (or a piece of one joined at
// run time) that ends a sentence, with "。" or "？".
bool IsMessageText(std::string_view text) {
    return text.find("。") != std::string_view::npos || text.find("？") != std::string_view::npos;
}

// Line breaks of a message, which the guide's table writes as <br>, do not count.
std::string WithoutBreaks(std::string text, std::string_view line_break) {
    for (std::size_t at; (at = text.find(line_break)) != std::string::npos;) {
        text.erase(at, line_break.size());
    }
    return text;
}

struct MessageSite {
    std::string file;  // relative to the source tree
    std::string text;
};

// Every message text of the sources that show messages: the component and its libraries
// (src/; not the console backend's own prompts, which are the terminal's stand-in for the
// window system's controls) and kavbatch's texts (tools/kavbatch/texts.h).
std::vector<MessageSite> ProgramMessages() {
    std::vector<std::string> files = {"tools/kavbatch/texts.h"};
    for (const auto& entry : fs::recursive_directory_iterator(SourcePath("src"))) {
        const std::string ext = entry.path().extension().string();
        const std::string name = entry.path().filename().string();
        if ((ext == ".cpp" || ext == ".h") && name != "ui_console.cpp") {
            files.push_back(fs::relative(entry.path(), SourcePath("")).generic_string());
        }
    }
    std::vector<MessageSite> sites;
    for (const std::string& file : files) {
        for (const std::string& literal : StringLiterals(Read(SourcePath(file)))) {
            if (IsMessageText(literal)) {
                sites.push_back({file, literal});
            }
        }
    }
    return sites;
}

// The rows of the guide's table of messages: its cells, split at " | ".
std::vector<std::vector<std::string>> MessageTable(const std::string& manual) {
    std::vector<std::vector<std::string>> rows;
    const std::size_t section = manual.find("\n## メッセージ一覧");
    if (section == std::string::npos) {
        return rows;
    }
    const std::size_t end = manual.find("\n## ", section + 1);
    std::string_view text(manual);
    text = text.substr(section, end == std::string::npos ? std::string::npos : end - section);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t line_end = text.find('\n', pos);
        line_end = line_end == std::string_view::npos ? text.size() : line_end;
        std::string_view line = text.substr(pos, line_end - pos);
        pos = line_end + 1;
        if (!line.starts_with("| ") || line.starts_with("|---") ||
            line.starts_with("| メッセージ |")) {
            continue;
        }
        std::vector<std::string> cells;
        line.remove_prefix(2);
        while (!line.empty()) {
            const std::size_t bar = line.find(" |");
            cells.emplace_back(line.substr(0, bar));
            line.remove_prefix(std::min(line.size(), bar + 2));
            while (line.starts_with(" ")) {
                line.remove_prefix(1);
            }
        }
        rows.push_back(cells);
    }
    return rows;
}

TEST(StringLiterals, AreReadAsTheCompilerReadsThem) {
    const std::vector<std::string> literals = StringLiterals(
        "// \"a comment\"\n"
        "f(\"one\", 'x', '\"', 1'000, \"two \"\n"
        "  /* \"not this\" */ \"joined\\n\");\n"
        "g(R\"x(raw \"text\")x\" \"and more\", \"\\x41\\\\\");\n");
    EXPECT_EQ(literals,
              (std::vector<std::string>{"one", "two joined\n", "raw \"text\"and more", "A\\"}));
}

TEST(Manual, TableHoldsEveryMessageTheProgramShows) {
    const std::string manual = Read(SourcePath("docs/manual-ja.md"));
    const auto rows = MessageTable(manual);
    ASSERT_FALSE(rows.empty()) << "no table under ## メッセージ一覧";
    std::string table;  // the messages of every row, one after the other
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u) << "row: " << (row.empty() ? "" : row[0]);
        for (const std::string& cell : row) {
            EXPECT_FALSE(cell.empty()) << "a row with an empty cell: " << row[0];
        }
        table += WithoutBreaks(row[0], "<br>") + "\x01";
    }
    const std::vector<MessageSite> sites = ProgramMessages();
    EXPECT_GT(sites.size(), 50u) << "the sources' messages were not found";
    std::set<std::string> missing;
    for (const MessageSite& site : sites) {
        if (table.find(WithoutBreaks(site.text, "\n")) == std::string::npos) {
            missing.insert(site.file + ": " + site.text);
        }
    }
    std::string listed;
    for (const std::string& message : missing) {
        listed += "\n  " + WithoutBreaks(message, "\n");
    }
    EXPECT_TRUE(missing.empty()) << missing.size()
                                 << " messages of the program that the table of "
                                    "docs/manual-ja.md lacks:"
                                 << listed;
}

TEST(Manual, ShowsThePicturesOfItsFolderAndIsLinkedFromTheReadme) {
    const std::string manual = Read(SourcePath("docs/manual-ja.md"));
    std::set<std::string> shown;
    for (std::size_t at = manual.find("](manual-ja/"); at != std::string::npos;
         at = manual.find("](manual-ja/", at + 1)) {
        const std::size_t start = at + 2;
        shown.insert(manual.substr(start, manual.find(')', start) - start));
    }
    EXPECT_FALSE(shown.empty());
    std::set<std::string> kept;
    for (const auto& entry : fs::directory_iterator(SourcePath("docs/manual-ja"))) {
        kept.insert("manual-ja/" + entry.path().filename().string());
    }
    EXPECT_EQ(shown, kept) << "pictures the guide shows against the ones its folder holds";
    for (const std::string& picture : shown) {
        EXPECT_TRUE(Read(SourcePath("docs/" + picture)).starts_with("\x89PNG\r\n\x1a\n"))
            << picture << " is no PNG picture";
    }
    EXPECT_THAT(Read(SourcePath("README.md")), testing::HasSubstr("(docs/manual-ja.md)"));
}

}  // namespace
