// The launch string: which fields a string sets, when it counts as a launch, and that the
// output path is taken whole, commas and length included.
#include <gtest/gtest.h>

#include <string>

#include "app/launch_param.h"
#include "support/launch_strings.h"

namespace {

using app::LaunchFields;
using app::ParseLaunchString;

TEST(LaunchString, FieldsAndLaunchDecision) {
    struct Case {
        const char* id;
        std::string text;
        int launched;
        platform::Hwnd parent_wnd;
        std::uint32_t notify_msg;
        std::int16_t function_no;
        std::string out_path;
    };
    const Case cases[] = {
        {"no argument", "", 0, 0, 0, 1, ""},
        {"no comma", "123", 0, 0, 0, 1, ""},
        {"one comma: window only", "123,456", 0, 123, 0, 1, ""},
        {"two commas: no function", "123,456,7", 0, 123, 456, 1, ""},
        {"three commas, no path", "123,456,7,", 1, 123, 456, 7, ""},
        {"comma inside the path", "123,456,7,C:\\a,b\\x.xml", 1, 123, 456, 7, "C:\\a,b\\x.xml"},
        {"path with blanks kept", "1,2,3, D:\\my out.xml ", 1, 1, 2, 3, " D:\\my out.xml "},
        {"function 65535 is -1", "123,456,65535,", 1, 123, 456, -1, ""},
        {"function keeps low 16 bits", "123,456,65537,", 1, 123, 456, 1, ""},
        {"non-numeric fields read 0", "abc,def,ghi,", 1, 0, 0, 0, ""},
        {"atol: blanks, sign, trailing text", "  +263412x,33000abc, -2 ,", 1, 263412, 33000, -2,
         ""},
        {"negative message wraps unsigned", "5,-1,1,", 1, 5, 4294967295u, 1, ""},
        {"window beyond 32 bits is held", "99999999999,1,1,", 1, 2147483647, 1, 1, ""},
        {"empty fields", ",,,", 1, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        LaunchFields fields;
        EXPECT_EQ(ParseLaunchString(c.text, fields), c.launched);
        EXPECT_EQ(fields.parent_wnd, c.parent_wnd);
        EXPECT_EQ(fields.notify_msg, c.notify_msg);
        EXPECT_EQ(fields.function_no, c.function_no);
        EXPECT_EQ(fields.out_path, c.out_path);
    }
}

// A 260-byte working buffer (the system's path size) would cut a longer string; here the path is
// kept whole, and the launch is recognised as one.
TEST(LaunchString, LongerThanTheWorkingBufferKeepsTheWholePath) {
    const std::string path = "/home/user/" + std::string(300, 'd') + "/depreciation.xml";
    const std::string text = testing_support::launch::WithPath(1, path);
    ASSERT_GT(text.size(), 259u);
    LaunchFields fields;
    EXPECT_EQ(ParseLaunchString(text, fields), 1);
    EXPECT_EQ(fields.parent_wnd, testing_support::launch::kWindow);
    EXPECT_EQ(fields.out_path, path);
}

TEST(LaunchString, PathOfAnEarlierParseStaysWhenNoneIsGiven) {
    LaunchFields fields;
    fields.out_path = "/kept.xml";
    EXPECT_EQ(ParseLaunchString("1,2,3,", fields), 1);
    EXPECT_EQ(fields.out_path, "/kept.xml");
}

}  // namespace
