// Bad input at the entry points that read it: launch strings, data-set files, profile (INI)
// files, the program-level file, SUPPORT.INF and the settings file. Empty, huge, binary,
// invalid CP932 or UTF-8, lines without ends, keys inside values: each gives the documented
// result or a message naming the fault, never a crash or a wrong value.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/launch_param.h"
#include "app/startup_checks.h"
#include "dialog/env_file.h"
#include "kavjet/dataset_json.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "support/cp932.h"
#include "support/current_directory.h"
#include "support/temp_dir.h"
#include "xmlout/kavhjn_g_xml.h"

namespace {

using testing_support::Sjis;

// Parses each text into a fresh LaunchFields and compares the return value and all four fields, so
// a bad number must leave its neighbours right and the path untouched.
TEST(BadLaunchString, OddTextsSetTheDocumentedFields) {
    struct Case {
        const char* id;
        // A std::string, not a C string, because some texts hold a NUL. Those cases pass an
        // explicit length (9 bytes for "1,2,3,a\0b"); built from the bare literal, the text would
        // end at the NUL.
        std::string text;
        int launched;
        platform::Hwnd parent_wnd;
        std::uint32_t notify_msg;
        std::int16_t function_no;
        std::string out_path;
    };
    const std::string huge_path(1 << 20, 'p');
    // The first three commas end the three numbers and everything after them is the path, byte for
    // byte. So ",,,,,," gives three empty numbers, read as 0, and the path ",,,". Blanks without a
    // comma are no launch: the result is 0 and function_no is 1, not the 0 that an empty number
    // gives.
    const Case cases[] = {
        {"only commas", ",,,,,,", 1, 0, 0, 0, ",,,"},
        {"a NUL inside a number ends it",
         std::string("12\0"
                     "3,4,5,",
                     9),
         1, 12, 4, 5, ""},
        {"a NUL in the path is kept", std::string("1,2,3,a\0b", 9), 1, 1, 2, 3,
         std::string("a\0b", 3)},
        {"binary bytes read 0", "\xFF\xFE,\x80\x81,\x01,x", 1, 0, 0, 0, "x"},
        {"invalid CP932 in the path is kept", "1,2,3,\x81\xFF.xml", 1, 1, 2, 3, "\x81\xFF.xml"},
        {"line ends inside", "1\n,2\r,3\r\n,out\n.xml", 1, 1, 2, 3, "out\n.xml"},
        {"a hundred digits are held at the limit", std::string(100, '9') + ",1,1,", 1, 2147483647,
         1, 1, ""},
        {"minus alone reads 0", "-,-,-,", 1, 0, 0, 0, ""},
        {"huge path taken whole", "1,2,3," + huge_path, 1, 1, 2, 3, huge_path},
        {"only blanks", "   ", 0, 0, 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Made anew for each case, so that a field the parser leaves alone cannot keep a value
        // from the case before.
        app::LaunchFields fields;
        EXPECT_EQ(app::ParseLaunchString(c.text, fields), c.launched);
        EXPECT_EQ(fields.parent_wnd, c.parent_wnd);
        EXPECT_EQ(fields.notify_msg, c.notify_msg);
        EXPECT_EQ(fields.function_no, c.function_no);
        EXPECT_EQ(fields.out_path, c.out_path);
    }
}

TEST(BadDataSetFile, EveryFaultIsNamedAndNothingIsTaken) {
    // The one valid document. The faulty ones are mostly derived from it, so each differs from a
    // good file by its fault alone, and the last case proves that the base itself is accepted.
    const std::string good =
        R"({"data_id": "K9", "company_name": "株式会社テスト", "business_form": 1,
            "period_from": 20230401, "period_to": 20240331,
            "assets": [{"name": "機械", "kind_no": 10}]})";
    // Replaces the first occurrence of from in a copy of good. The text must occur in good exactly
    // as written, spaces included: otherwise find gives npos and replace throws std::out_of_range.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* id;
        std::string text;
        bool ok;
        // An empty phrase is found in any message, so the cases "null" and "an array" require that
        // there is a message but not what it says.
        const char* phrase;  // part of the first message, when not ok
    };
    const Case cases[] = {
        {"empty", "", false, "invalid JSON"},
        {"blanks only", " \n\t ", false, "invalid JSON"},
        {"null", "null", false, ""},
        {"an array", "[]", false, ""},
        {"binary", std::string(4096, '\xFF'), false, "invalid JSON"},
        {"invalid UTF-8 in a text", with("株式会社テスト", "\xE6\x97"), false, "invalid JSON"},
        {"a character CP932 lacks", with("株式会社テスト", "農園\xF0\x9F\x8C\xBE"), false,
         "company_name"},
        {"a NUL in a text", with("株式会社テスト", "a\\u0000b"), false, "company_name"},
        {"a company name of a megabyte", with("株式会社テスト", std::string(1 << 20, 'A')), false,
         "company_name"},
        {"nested a hundred thousand deep", std::string(100000, '['), false, "nested"},
        {"a number beyond a double", with("\"business_form\": 1", "\"business_form\": 1e400"),
         false, "business_form"},
        {"an integer beyond 64 bits",
         with("\"business_form\": 1", "\"business_form\": 123456789012345678901234567890"), false,
         "business_form"},
        {"assets not a list", with("[{\"name\": \"機械\", \"kind_no\": 10}]", "{}"), false,
         "assets"},
        {"an asset that is a number", with("[{\"name\": \"機械\", \"kind_no\": 10}]", "[7]"), false,
         "assets[0]"},
        {"text cut in the middle", good.substr(0, good.size() / 2), false, "invalid JSON"},
        {"trailing garbage", good + "}}", false, "invalid JSON"},
        {"a key inside a text value is text", with("株式会社テスト", "\\\"data_id\\\": \\\"X\\\""),
         true, ""},
        {"the good file", good, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const kavjet::ParseResult result = kavjet::ParseDataSetJson(c.text, "bad.json");
        EXPECT_EQ(result.ok(), c.ok);
        // The file is present exactly when the parse succeeded, so a caller never gets a partly
        // filled data set together with errors.
        EXPECT_EQ(result.file.has_value(), c.ok);
        if (c.ok) {
            continue;
        }
        // Stops the test here when there is no message, because errors[0] is read below.
        ASSERT_FALSE(result.errors.empty());
        // One line more than kMaxReportedErrors is allowed, so the list stays bounded however many
        // faults a file has.
        EXPECT_LE(result.errors.size(), kavjet::kMaxReportedErrors + 1);
        EXPECT_NE(result.errors[0].find(c.phrase), std::string::npos) << result.errors[0];
        for (const std::string& line : result.errors) {
            // rfind with position 0 can match only at the very start, which makes this a prefix
            // test: each message begins with the file name given to the parser.
            EXPECT_EQ(line.rfind("bad.json: ", 0), 0u) << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << "one line per message";
            // The limit matters for the company name of 1 << 20 bytes: its message has to name the
            // field without repeating the value.
            EXPECT_LT(line.size(), 1000u) << "a message quotes no megabyte";
        }
    }
}

TEST(BadProfileFile, LookupsGiveTheDocumentedValue) {
    struct Case {
        const char* id;
        std::string content;
        const char* expected;  // [S] K, default "dflt"
    };
    // A key is what stands before the first '=' of its line, so "X=K=no" is an entry of X and K is
    // found on the next line, while "K=a=b" gives "a=b". The search ends with the first section
    // [S]: K in a second [S] is not seen and the default comes back. Without any LF, "[S]\rK=v\r"
    // is a single line and holds no entry.
    const Case cases[] = {
        {"empty", "", "dflt"},
        {"binary", std::string(5000, '\xFF') + "\n\x00\x01[S]\x02", "dflt"},
        {"last line without an end", "[S]\nK=last", "last"},
        {"CR LF line ends", "[S]\r\nK=v\r\n", "v"},
        {"lone CR is no line end: one line", "[S]\rK=v\r", "dflt"},
        {"a key inside a value", "[S]\nX=K=no\nK=yes\n", "yes"},
        {"an equals sign inside the value", "[S]\nK=a=b\n", "a=b"},
        {"a section inside a value", "[T]\nK=[S]\n[S]\nK=s\n", "s"},
        {"a comment marker inside a value is kept", "[S]\nK=v ; note\n", "v ; note"},
        {"the key in a later section of the same name", "[S]\nA=1\n[S]\nK=2\n", "dflt"},
        {"a section header without its bracket", "[S\nK=open\n", "open"},
        {"invalid CP932 bytes pass as they are", "[S]\nK=\x81\xFF\x82\n", "\x81\xFF\x82"},
        {"a NUL inside the value is kept", std::string("[S]\nK=a\0b\n", 10),
         "a"},  // compared as a C string below
        {"a megabyte before the key", "[S]\n" + std::string(1 << 20, 'x') + "\nK=far\n", "far"},
        {"unbalanced quotes stay", "[S]\nK=\"half\n", "\"half"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_STREQ(platform::ProfileLookup(c.content, "S", "K", "dflt").c_str(), c.expected);
    }
}

// The program level of ValdoDef.ini: -1 missing or empty, 0 equal, 1 lower, 2 higher. A value
// is read as a number as C atoi reads it, but held at the ends of int instead of wrapping.
TEST(BadProfileFile, ProgramLevelOfOddLevelFiles) {
    struct Case {
        const char* id;
        std::string content;
        int level;
    };
    // Each level is compared with the 1 passed below. A file without the key counts as 1 and is
    // equal, but a key with nothing after '=' gives -1. The large numbers are chosen so that
    // wrapping to 32 bits would change the result: 4294967297 would become 1 and look equal, and
    // 999999999999999 would become -1530494977 and look lower.
    const Case cases[] = {
        {"empty file: the default 1", "", 0},
        {"binary file: the default 1", std::string(3000, '\x9F'), 0},
        {"no line end", "[ProgramLevel]\nVD19_G=1", 0},
        {"empty value", "[ProgramLevel]\nVD19_G=\n", -1},
        {"trailing text", "[ProgramLevel]\nVD19_G=1abc\n", 0},
        {"letters only read 0", "[ProgramLevel]\nVD19_G=abc\n", 1},
        {"negative", "[ProgramLevel]\nVD19_G=-5\n", 1},
        {"2 to the 32 plus 1 is higher, not 1", "[ProgramLevel]\nVD19_G=4294967297\n", 2},
        {"fifteen nines are higher", "[ProgramLevel]\nVD19_G=999999999999999\n", 2},
        {"a huge negative is lower", "[ProgramLevel]\nVD19_G=-999999999999999\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const testing_support::TempDir dir;
        dir.Write("ValdoDef.ini", c.content);
        EXPECT_EQ(app::GetProgramLevel(dir.path(), "VD19_G", 1), c.level);
    }
}

// SUPPORT.INF as the writer reads it (its first 30000 bytes, values ended by CR LF, Ctrl-Z or
// the end of the data, at most 255 bytes, never ending inside a character).
TEST(BadSupportFile, ValuesAsDocumented) {
    // The markers are converted to CP932 because the file is searched as bytes in that encoding.
    // In it this one is 10 bytes long, which the cases at the 30000-byte limit count on.
    const std::string name = Sjis("[=製品名=]");
    const std::string version = Sjis("[=製品ﾊﾞｰｼﾞｮﾝ=]");
    // Two bytes in CP932. After 254 letters its first byte is byte 255 of the value, so keeping
    // 255 bytes would leave half a character; the expected value therefore ends at 254.
    const std::string kanji = Sjis("表");
    struct Case {
        const char* id;
        std::string content;
        std::string product;
        std::string product_version;
    };
    // At the limit, 29995 bytes of filler leave room for only 5 of the marker's 10 bytes, so it is
    // not found. After 29980 the marker ends at 29990 and just ten bytes of its value are left,
    // "0123456789". Markers are looked for anywhere in the data, not only at line starts, so one
    // inside another value is found and also stays part of that value.
    const Case cases[] = {
        {"empty", "", "", ""},
        {"binary", std::string(30000, '\xFF'), "", ""},
        {"a marker without a value at the end", name, "", ""},
        {"a value of a thousand bytes gives 255", name + std::string(1000, 'A') + "\r\n",
         std::string(255, 'A'), ""},
        {"a character split at byte 255 is dropped", name + std::string(254, 'A') + kanji,
         std::string(254, 'A'), ""},
        {"LF alone does not end a value", name + "X\nY\r\n" + version + "2\r\n", "X\nY", "2"},
        {"a marker inside another value is still found first", version + "v" + name + "n\r\n", "n",
         "v" + name + "n"},
        {"NUL and Ctrl-Z end a value",
         name + std::string("a\0b", 3) + "\r\n" + version +
             "c\x1A"
             "d",
         "a", "c"},
        {"a marker beyond 30000 bytes is not found", std::string(29995, 'z') + name + "late\r\n",
         "", ""},
        {"a value cut by the 30000 bytes runs to the end of the data",
         std::string(29980, 'z') + name + "0123456789XYZ", "0123456789", ""},
        {"invalid CP932 passes to the writer's escaping", name + "\x81\x20\xFF\r\n", "\x81\x20\xFF",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const testing_support::TempDir dir;
        dir.Write("SUPPORT.INF", c.content);
        // GetSupportInfo is given no path, so the file has to be in the current directory.
        // Declared after dir, this object is destroyed first, before the folder's own clean-up.
        const testing_support::ScopedCurrentDirectory in_dir(dir.path());
        ASSERT_TRUE(in_dir.ok());
        CKavHjn_G_XML writer(platform::kNoWindow);
        EXPECT_EQ(writer.GetSupportInfo(0), c.product);
        EXPECT_EQ(writer.GetSupportInfo(1), c.product_version);
    }
}

TEST(BadSettingsFile, EntriesAreFoundOnlyAtTheStartOfALine) {
    struct Case {
        const char* id;
        std::string content;
        // nullopt means that there is no entry, which an empty string could not tell apart from an
        // entry with an empty value.
        std::optional<std::string> value;  // of key "K1"
    };
    // An entry needs the key at the start of a line with the colon directly after it, so neither
    // "K2:/x/K1:/y.xml" nor "K10:/x.xml" answers for K1. A value that is too long is not cut, as
    // one in SUPPORT.INF is, but makes the whole entry count as absent.
    const Case cases[] = {
        {"empty", "", std::nullopt},
        {"binary", std::string(4000, '\0') + "\xFF\xFE", std::nullopt},
        {"no line end", "K1:/out/a.xml", "/out/a.xml"},
        {"CR LF", "K1:/out/a.xml\r\n", "/out/a.xml"},
        {"the key inside another entry's value", "K2:/x/K1:/y.xml\n", std::nullopt},
        {"a longer key", "K10:/x.xml\n", std::nullopt},
        {"the first entry counts", "K1:/first.xml\nK1:/second.xml\n", "/first.xml"},
        {"a value over 255 characters is no entry", "K1:" + std::string(300, 'v') + "\n",
         std::nullopt},
        {"invalid UTF-8 in the value is kept", "K1:/\xFF\xFE.xml\n", "/\xFF\xFE.xml"},
        {"a megabyte line before", std::string(1 << 20, 'x') + "\nK1:/far.xml\n", "/far.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(dialog::FindEnvValue(c.content, "K1"), c.value);
    }
}

TEST(BadSettingsFile, RewritingKeepsEveryOtherLine) {
    // Lines that are no valid entry are included on purpose: rewriting must hand them back byte
    // for byte, not drop or repair them.
    const std::string others = std::string("\xFF\xFE binary\n") + "K2:/keep.xml\n" + "no colon\n";
    // The old K1 line goes and the new one is added at the end, not in its place. "last line" has
    // no line end, so it must get one first; otherwise the entry would run on from it and no
    // longer start a line, where FindEnvValue looks.
    const auto rewritten =
        dialog::RewriteEnvContent(others + "K1:/old.xml\nlast line", "K1", "/new.xml");
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(*rewritten, others + "last line\nK1:/new.xml\n");
    // Keys and values that cannot be stored change nothing.
    EXPECT_FALSE(dialog::RewriteEnvContent(others, "K:1", "/x.xml"));
    // A line end in the value would split the entry in two, and only "/x" would be read back.
    EXPECT_FALSE(dialog::RewriteEnvContent(others, "K1", "/x\n.xml"));
    // 300 characters are over the 255 that FindEnvValue accepts, so a stored entry could never be
    // found again.
    EXPECT_FALSE(dialog::RewriteEnvContent(others, "K1", std::string(300, 'v')));
}

}  // namespace
