/*
 * Checks the INI reader in two forms: ProfileLookup works on text in memory, while
 * GetPrivateProfileString opens a file and copies the value into a caller's buffer. The first test
 * runs one shared text through a table of section and key pairs, with "dflt" marking a lookup that
 * found nothing. The second covers a short buffer, an absent file and a zero size.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace platform {
namespace {

TEST(Profile, ReadsLikeGetPrivateProfileString) {
    const std::string ini =
        "; comment\r\n"
        "[Other]\r\n"
        "VD19_G=9\r\n"
        "  [ ProgramLevel ]  \r\n"
        "  vd19_g  =  2  \r\n"
        "Empty=\r\n"
        "Quoted=\" spaced \"\r\n"
        ";VD19_X=3\r\n"
        "NoEquals\r\n"
        "Dup=first\r\n"
        "Dup=second\r\n"
        "[programlevel]\r\n"
        "Later=x\r\n";
    struct Case {
        const char* id;
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"profile-1 key case and blanks", "PROGRAMLEVEL", "VD19_G", "2"},
        {"profile-2 empty value", "ProgramLevel", "Empty", ""},
        {"profile-3 quotes removed", "ProgramLevel", "Quoted", " spaced "},
        {"profile-4 comment line", "ProgramLevel", ";VD19_X", "dflt"},
        {"profile-5 missing key", "ProgramLevel", "Missing", "dflt"},
        {"profile-6 missing section", "Nowhere", "VD19_G", "dflt"},
        {"profile-7 first key wins", "ProgramLevel", "Dup", "first"},
        {"profile-8 other section", "Other", "vd19_G", "9"},
        {"profile-9 second section of a name ignored", "ProgramLevel", "Later", "dflt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProfileLookup(ini, c.section, c.key, "dflt"), c.expected) << c.id;
    }
    // With no section to search, the default is the result, and it loses its outer blanks just as
    // a stored value does.
    EXPECT_EQ(ProfileLookup("", "S", "K", "  1  "), "1") << "default trimmed";
}

TEST(Profile, FileFormCopiesIntoTheBuffer) {
    testing_support::TempDir dir;
    const std::string path = dir.Write("ValdoDef.ini", "[ProgramLevel]\nVD19_G=12345\n");
    // Four bytes leave room for three characters and the NUL, so "12345" arrives as "123" and the
    // returned length 3 leaves out the NUL.
    char out[4];
    EXPECT_EQ(GetPrivateProfileString("ProgramLevel", "VD19_G", "1", out, sizeof out, path.c_str()),
              3u);
    EXPECT_STREQ(out, "123");
    char big[16];
    EXPECT_EQ(GetPrivateProfileString("ProgramLevel", "VD19_G", "1", big, sizeof big,
                                      dir.File("missing.ini").c_str()),
              1u);
    EXPECT_STREQ(big, "1");
    EXPECT_EQ(GetPrivateProfileString("a", "b", "c", big, 0, path.c_str()), 0u);
}

}  // namespace
}  // namespace platform
