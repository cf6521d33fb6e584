// The interchange schema against the documents the program writes and documents broken in
// the ways a hand-edited or foreign file is: a leaf missing or out of place, a malformed
// figure, forms out of order, line numbers repeated, bytes that are not CP932.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "kavjet/check.h"
#include "kavjet/commands.h"
#include "kavschema/leaf_forms.h"
#include "kavschema/schema.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kavschema::InterchangeSchema;
using kavschema::Problem;

// A failed read is recorded without ending the test, and an empty string comes back. Callers that
// would otherwise go on with no content assert it themselves, as RejectsBrokenDocuments does. The
// bytes are returned as stored, so a golden document read here is still CP932.
std::string Read(const std::string& path) {
    const auto bytes = platform::ReadFile(path);
    EXPECT_TRUE(bytes.has_value()) << path;
    return bytes.value_or("");
}

// Valid documents give an empty string. Comparing with "" therefore also prints every problem
// found when the comparison fails.
std::string Joined(const std::vector<Problem>& problems) {
    std::string out;
    for (const Problem& p : problems) {
        out += kavschema::Describe(p) + "\n";
    }
    return out;
}

// The 1-based line of the first occurrence of needle.
int LineOf(const std::string& text, const std::string& needle) {
    const std::size_t at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// Edits in place and returns void because ASSERT_NE can only be used in a void function. A failed
// assertion leaves this helper, not the calling test, which goes on with unchanged text.
void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The whole line (with its CR LF) holding needle.
std::string LineHolding(const std::string& text, const std::string& needle) {
    const std::size_t at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    // On the first line rfind gives npos, and adding 1 wraps it to 0, the start of the text.
    const std::size_t from = text.rfind('\n', at) + 1;
    return text.substr(from, text.find('\n', at) + 1 - from);
}

TEST(Schema, CommittedCopyAndProgramFolderCopyAreTheGeneratedSchema) {
    EXPECT_TRUE(kavschema::UnknownLeafRules().empty());
    const std::string schema = kavschema::SchemaText();
    // Each copy is compared with the generated text rather than with the other copy, so a failure
    // tells which one is out of date.
    EXPECT_EQ(Read(testing_support::SourcePath("docs/kavhjn_g.xsd")), schema)
        << "docs/kavhjn_g.xsd differs from the writer's tables: "
           "cmake --build build --target update_schema";
    EXPECT_EQ(Read(std::string(KAV_PROG_DIR) + "/kavhjn_g.xsd"), schema);
}

TEST(Schema, EveryGoldenFileIsValid) {
    const InterchangeSchema schema;
    const std::vector<std::string> files = testing_support::GoldenFiles();
    // An empty list would let the loop below pass without checking a document.
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        EXPECT_EQ(Joined(schema.Check(Read(file))), "") << file;
    }
}

TEST(Schema, RejectsBrokenDocuments) {
    // Converted to UTF-8 so that the Japanese needles of this source can be found and replaced;
    // each edited text goes back to CP932 before the check. Line numbers survive the conversion,
    // as no byte of a two-byte CP932 character is a line feed.
    const std::string golden =
        platform::Cp932ToUtf8(
            Read(testing_support::SourcePath("tests/xmlout/golden/sample_K1.xml")))
            .value_or("");
    ASSERT_FALSE(golden.empty());
    struct Case {
        const char* id;
        std::function<void(std::string&)> edit;
        // Looked up in the edited text, so it must first occur there on the reported line, which
        // is often the element after the gap and not the place of the edit.
        std::string at;       // text on the line the problem is reported at
        std::string message;  // part of the rule broken
    };
    // Whole lines with their CR LF: removing one leaves no blank line behind, and the next leaf
    // moves up to its number. Swapping cost and compression works only because the two lines are
    // adjacent in the golden document.
    const std::string life = LineHolding(golden, "<TEIGAKU_MEISAI_19_0600>");
    const std::string cost = LineHolding(golden, "<TEIGAKU_MEISAI_19_0700>");
    const std::string compression = LineHolding(golden, "<TEIGAKU_MEISAI_19_0800>");
    const Case cases[] = {
        {"missing leaf", [&](std::string& t) { ReplaceFirst(t, life, ""); },
         "<TEIGAKU_MEISAI_19_0700>", "Expected is ( TEIGAKU_MEISAI_19_0600 )"},
        {"leaves swapped",
         [&](std::string& t) { ReplaceFirst(t, cost + compression, compression + cost); },
         "<TEIGAKU_MEISAI_19_0800>", "Expected is ( TEIGAKU_MEISAI_19_0700 )"},
        {"leaf of another form",
         [](std::string& t) {
             ReplaceFirst(t, "<TEIGAKU_MEISAI_19_0300></TEIGAKU_MEISAI_19_0300>",
                          "<TEIRITU_MEISAI_19_0300></TEIRITU_MEISAI_19_0300>");
         },
         "TEIRITU_MEISAI_19_0300", "not expected"},
        {"amount with separators",
         [](std::string& t) { ReplaceFirst(t, ">18000000<", ">18,000,000<"); }, "18,000,000",
         "pattern"},
        {"amount wider than its field",
         [](std::string& t) { ReplaceFirst(t, ">18000000<", ">1800000000000<"); }, "1800000000000",
         "pattern"},
        {"amount with a plus sign",
         [](std::string& t) { ReplaceFirst(t, ">18000000<", ">+18000000<"); }, "+18000000",
         "pattern"},
        {"rate with two decimals",
         [](std::string& t) { ReplaceFirst(t, ">0.033</TEIGAKU", ">0.03</TEIGAKU"); }, ">0.03<",
         "pattern"},
        {"guarantee rate with three decimals",
         [](std::string& t) { ReplaceFirst(t, ">0.03389<", ">0.034<"); }, ">0.034<", "pattern"},
        {"one-digit era year", [](std::string& t) { ReplaceFirst(t, "_0420>17<", "_0420>7<"); },
         "_0420>7<", "pattern"},
        {"month 13", [](std::string& t) { ReplaceFirst(t, "_0430>06<", "_0430>13<"); }, "_0430>13<",
         "pattern"},
        {"day 32", [](std::string& t) { ReplaceFirst(t, "_0440>10<", "_0440>32<"); }, "_0440>32<",
         "pattern"},
        {"unknown era name", [](std::string& t) { ReplaceFirst(t, "_0410>平成<", "_0410>西暦<"); },
         "西暦", "enumeration"},
        {"month count with a letter",
         [](std::string& t) { ReplaceFirst(t, "_0540>12<", "_0540>12m<"); }, "12m", "pattern"},
        {"period not yyyymmdd",
         [](std::string& t) { ReplaceFirst(t, ">20230401<", ">2023-04-01<"); }, "2023-04-01",
         "pattern"},
        {"line number repeated",
         [](std::string& t) {
             // Both start tags now read line="1", so the tag alone would locate the first. The
             // needle runs on to the 農機具 leaf to single out the second, where the duplicate is
             // reported.
             ReplaceFirst(t, "<TEIGAKU_MEISAI_19 line=\"2\">", "<TEIGAKU_MEISAI_19 line=\"1\">");
         },
         "<TEIGAKU_MEISAI_19 line=\"1\">\r\n        "
         "<TEIGAKU_MEISAI_19_ZOKUSEI>1</TEIGAKU_MEISAI_19_ZOKUSEI>\r\n        "
         "<TEIGAKU_MEISAI_19_0100>建物</TEIGAKU_MEISAI_19_0100>\r\n        "
         "<TEIGAKU_MEISAI_19_0200>農機具",
         "Duplicate"},
        {"line without its number",
         [](std::string& t) {
             ReplaceFirst(t, "<TEIGAKU_MEISAI_19 line=\"1\">", "<TEIGAKU_MEISAI_19>");
         },
         "<TEIGAKU_MEISAI_19>", "line"},
        {"line number 0",
         [](std::string& t) {
             ReplaceFirst(t, "<TEIGAKU_MEISAI_19 line=\"1\">", "<TEIGAKU_MEISAI_19 line=\"0\">");
         },
         "line=\"0\"", "pattern"},
        {"six lines before the first page",
         [](std::string& t) {
             const std::size_t from = t.find("      <TEIGAKU_OTHER_19 Page=\"1\">");
             const std::size_t to = t.find("</TEIGAKU_OTHER_19>", from);
             t.erase(from, t.find('\n', to) + 1 - from);
         },
         "<TEIGAKU_MEISAI_19 line=\"6\">", "Expected is ( TEIGAKU_OTHER_19 )"},
        {"forms out of order",
         [](std::string& t) {
             const std::size_t from = t.find("    <VDK160219>");
             // 18 is the length of the searched text: 4 spaces, 12 characters of end tag and CR
             // LF. The end therefore lies just past the form's last line, and the form moves as
             // whole lines.
             const std::size_t end = t.find("    </VDK160219>\r\n") + 18;
             const std::string form = t.substr(from, end - from);
             t.erase(from, end - from);
             t.insert(t.find("    <VDK160119>"), form);
         },
         "    <VDK160119>", "not expected"},
        {"empty small-amount form",
         [](std::string& t) {
             const std::size_t from = t.find("    <VDK160719>");
             const std::size_t end = t.find("    </VDK160719>");
             // 17 is 4 spaces, the 11 characters of the start tag and CR LF. Both tags stay on
             // their own lines with nothing between them, and the problem is reported at the start
             // tag.
             t.erase(from + 17, end - from - 17);
         },
         "<VDK160719>", "Missing child element"},
    };
    const InterchangeSchema schema;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string text = golden;
        c.edit(text);
        const auto cp932 = platform::Utf8ToCp932(text);
        ASSERT_TRUE(cp932.has_value());
        const std::vector<Problem> problems = schema.Check(*cp932);
        ASSERT_FALSE(problems.empty());
        // Only the first problem is compared, since one edit may lead to further ones.
        EXPECT_EQ(problems.front().line, LineOf(text, c.at)) << Joined(problems);
        EXPECT_NE(problems.front().message.find(c.message), std::string::npos) << Joined(problems);
    }
}

TEST(Schema, NamesTheLineOfBytesThatAreNotCp932OrNotXml) {
    const InterchangeSchema schema;
    const std::string golden =
        Read(testing_support::SourcePath("tests/xmlout/golden/sample_K1.xml"));
    struct Case {
        const char* id;
        std::string bytes;
        // 0 leaves the line unchecked.
        int line;
        // An empty message matches whatever is reported, so the empty file only has to give some
        // problem.
        std::string message;
    };
    std::string bad_byte = golden;
    bad_byte.insert(bad_byte.find("<KOMONSAKINAME>") + 15, "\xA0");
    const std::string cut = golden.substr(0, golden.find("</REPORT>"));
    // A fault of form inside a line: the check stops with elements open (the validator is
    // walked out of them; the sanitizer suite finds what it would leak otherwise).
    std::string mismatch = golden;
    const std::size_t tag = mismatch.find("</TEIGAKU_MEISAI_19_0700>");
    // 25 is the length of the end tag replaced. The text before it is untouched, so tag still
    // serves below to count the line.
    mismatch.replace(tag, 25, "</TEIGAKU_MEISAI_19_07>");
    const Case cases[] = {
        {"an end tag that does not match", mismatch,
         1 + static_cast<int>(std::count(mismatch.begin(), mismatch.begin() + tag, '\n')),
         "Opening and ending tag mismatch"},
        {"undefined byte", bad_byte, 12, "not CP932"},
        {"cut short", cut, 1 + static_cast<int>(std::count(cut.begin(), cut.end(), '\n')),
         "Premature end of data"},
        {"empty file", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::vector<Problem> problems = schema.Check(c.bytes);
        ASSERT_FALSE(problems.empty());
        if (c.line != 0) {
            EXPECT_EQ(problems.front().line, c.line) << Joined(problems);
        }
        EXPECT_NE(problems.front().message.find(c.message), std::string::npos) << Joined(problems);
    }
}

TEST(KavjetCheck, ValidInvalidUnreadableAndNoFile) {
    testing_support::TempDir dir;
    const std::string valid = testing_support::SourcePath("tests/xmlout/golden/sample_K2.xml");
    std::string broken = Read(valid);
    // With VERSION gone, FUNCTIONID is the element met in its place, which gives the message
    // expected below.
    ReplaceFirst(broken, "<VERSION>1</VERSION>\r\n", "");
    const std::string invalid = dir.Write("broken.xml", broken);
    const std::string missing = dir.File("missing.xml");

    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(kavjet::RunKavjet({"check", valid}, out, err), kavjet::kExitOk);
    EXPECT_EQ(out.str(), valid + ": valid\n");
    EXPECT_EQ(err.str(), "");

    out.str("");
    // A bad file does not stop the run: the later ones are still handled, and one failure decides
    // the exit code. Valid files go to out, and the rest to err in the order of the arguments.
    EXPECT_EQ(kavjet::RunKavjet({"check", valid, invalid, missing}, out, err), kavjet::kExitFailed);
    EXPECT_EQ(out.str(), valid + ": valid\n");
    EXPECT_EQ(err.str(), invalid +
                             ":5: Element 'FUNCTIONID': This element is not expected. Expected "
                             "is ( VERSION ).\nkavjet: " +
                             missing + ": cannot be read\n");

    err.str("");
    EXPECT_EQ(kavjet::RunKavjet({"check"}, out, err), kavjet::kExitUsage);
    EXPECT_NE(err.str().find("check takes one or more FILEs"), std::string::npos);
}

TEST(KavjetCheck, ManyProblemsAreCappedWithTheirCount) {
    testing_support::TempDir dir;
    std::string text = Read(testing_support::SourcePath("tests/xmlout/golden/sample_K1.xml"));
    std::size_t edits = 0;
    for (const std::string leaf : {"_ZOKUSEI>1<", "_0550>12<"}) {
        for (std::size_t at = 0; (at = text.find(leaf, at)) != std::string::npos; ++at) {
            // Replaces all but the closing "<", keeping the length: "_ZOKUSEI>1<" becomes
            // "_ZOKUSEI>x<", and "_0550>12<" becomes "_0550>1x<". The result no longer matches
            // leaf, so no place is counted twice.
            text.replace(at, leaf.size() - 1, leaf.substr(0, leaf.size() - 2) + "x");
            ++edits;
        }
    }
    // Needed for a remainder line to appear, and for the unsigned subtraction below not to wrap.
    ASSERT_GT(edits, kavjet::kMaxProblems);
    const std::string file = dir.Write("many.xml", text);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(kavjet::RunCheck({file}, out, err), kavjet::kExitFailed);
    const std::string report = err.str();
    // One line for each problem up to the cap, and one for the remainder. Were the cap 20 and the
    // edits 30, there would be 21 lines, the last telling of 10 more. This holds only if each edit
    // gives exactly one problem.
    EXPECT_EQ(static_cast<std::size_t>(std::count(report.begin(), report.end(), '\n')),
              kavjet::kMaxProblems + 1);
    EXPECT_NE(report.find(file + ": " + std::to_string(edits - kavjet::kMaxProblems) +
                          " more problems\n"),
              std::string::npos);
}

}  // namespace
