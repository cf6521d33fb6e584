// The user interface: transcript lines, the script and console backends, the choice of
// backend from the environment and the process-wide installed interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/display_width.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/transcript.h"
#include "platform/ui.h"
#include "platform/ui_console.h"
#include "platform/ui_script.h"
#include "support/fake_ui.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using platform::JsonLine;
using platform::MbAnswer;
using platform::MbButtons;
using platform::MbIcon;
using platform::MessageBoxRequest;
using platform::ProgressState;
using platform::ScriptAnswers;
using platform::ScriptUi;
using platform::Transcript;
using platform::UiScriptError;
using testing_support::SetTestEnv;
using testing_support::TempDir;

// Shared by Box and the expected transcript lines and errors, so a change here must be matched in
// the literals that spell it out.
const char kCaption[] = "法人税のヴァルド（減価償却）";

// Builds a request with an exclamation icon and a non-zero owner, so a test names just what it
// varies. The default owner shows up in transcripts as the string "263412".
MessageBoxRequest Box(std::string text, MbButtons buttons = MbButtons::Ok,
                      platform::Hwnd owner = 263412) {
    MessageBoxRequest request;
    request.owner = owner;
    request.caption = kCaption;
    request.text = std::move(text);
    request.icon = MbIcon::Exclamation;
    request.buttons = buttons;
    return request;
}

// The lines of a file, without their line ends.
std::vector<std::string> FileLines(const std::string& path) {
    std::vector<std::string> lines;
    // A file that cannot be read yields no lines, so callers see it as a wrong line count. getline
    // removes the newline but would keep a carriage return.
    std::istringstream in(platform::ReadFile(path).value_or(""));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// --- transcript -------------------------------------------------------------------------

TEST(JsonEscapeTest, EscapesWhatJsonNeedsAndKeepsUtf8) {
    struct Case {
        const char* id;
        std::string in;
        std::string out;
    };
    // Strings with control bytes or a NUL are given an explicit length, because building from a
    // plain literal would stop at the NUL. Invalid UTF-8 gives one replacement escape per byte,
    // not per sequence: the three bytes of an encoded surrogate become three escapes.
    const Case cases[] = {
        {"plain", "abc 123", "abc 123"},
        {"quote", "say \"hi\"", "say \\\"hi\\\""},
        {"backslash", "C:\\dir\\", "C:\\\\dir\\\\"},
        {"newline-cr-tab", "a\nb\r\tc", "a\\u000ab\\u000d\\u0009c"},
        {"control", std::string("x\x01y\x1fz", 5), "x\\u0001y\\u001fz"},
        {"nul", std::string("a\0b", 3), "a\\u0000b"},
        {"del-stays", "a\x7f", "a\x7f"},
        {"japanese", "ﾒﾓﾘが不足しています。", "ﾒﾓﾘが不足しています。"},
        {"four-byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"cp932-bytes", "\x83\x81\x83\x82", "\\ufffd\\ufffd\\ufffd\\ufffd"},
        {"overlong", "\xC0\xAF", "\\ufffd\\ufffd"},
        {"surrogate", "\xED\xA0\x80", "\\ufffd\\ufffd\\ufffd"},
        {"cut-sequence", "\xE6\xB3", "\\ufffd\\ufffd"},
    };
    for (const Case& c : cases) {
        // The function appends to its argument, so each case needs a fresh string.
        std::string out;
        platform::AppendJsonEscaped(out, c.in);
        EXPECT_EQ(out, c.out) << c.id;
    }
}

TEST(TranscriptRecordTest, MessageLinesWithAndWithoutOwner) {
    // MessageRecord returns a line that is still open: the caller adds the answer as the last
    // field, and Text supplies the closing brace. This lets the record be prepared before the
    // answer is known.
    JsonLine with_owner = platform::MessageRecord(Box("ﾒﾓﾘが不足しています。"));
    EXPECT_EQ(with_owner.String("answer", "ok").Text(),
              "{\"kind\":\"message\",\"caption\":\"法人税のヴァルド（減価償却）\","
              "\"text\":\"ﾒﾓﾘが不足しています。\",\"icon\":\"exclamation\",\"buttons\":\"ok\","
              "\"owner\":\"263412\",\"answer\":\"ok\"}");

    // kNoWindow must come out as a JSON null rather than a number in quotes. The text mixes a
    // newline, quotes and a backslash to show that escaping applies to message fields too.
    MessageBoxRequest request =
        Box("上書きしますか？\n\"a\\b\"", MbButtons::YesNo, platform::kNoWindow);
    request.icon = MbIcon::Information;
    JsonLine no_owner = platform::MessageRecord(request);
    EXPECT_EQ(no_owner.String("answer", platform::AnswerWord(MbAnswer::No)).Text(),
              "{\"kind\":\"message\",\"caption\":\"法人税のヴァルド（減価償却）\","
              "\"text\":\"上書きしますか？\\u000a\\\"a\\\\b\\\"\",\"icon\":\"information\","
              "\"buttons\":\"yesno\",\"owner\":null,\"answer\":\"no\"}");
}

TEST(TranscriptRecordTest, ProgressLineAndBuilderValues) {
    ProgressState state;
    state.event = ProgressState::Event::Scale;
    state.owner = 7;
    state.caption = "集計中";
    state.message = "集計中です。お待ちください....";
    state.percent = 40;
    // The owner is written as a string, while the percentage stays a bare number.
    EXPECT_EQ(platform::ProgressRecord(state).Text(),
              "{\"kind\":\"progress\",\"event\":\"scale\",\"owner\":\"7\",\"caption\":\"集計中\","
              "\"message\":\"集計中です。お待ちください....\",\"percent\":40}");

    // The field kinds later interactions need.
    const std::vector<std::string> items = {"K1 \"A\"", "K2"};
    // Each builder call returns the line, so calls can be chained, and fields appear in the order
    // of the calls. An empty list is written as [] and not left out.
    JsonLine line;
    line.String("kind", "select").Strings("items", items).Strings("none", {});
    line.Number("index", -2).Bool("enabled", true).Bool("checked", false).Null("answer");
    EXPECT_EQ(line.Text(),
              "{\"kind\":\"select\",\"items\":[\"K1 \\\"A\\\"\",\"K2\"],\"none\":[],"
              "\"index\":-2,\"enabled\":true,\"checked\":false,\"answer\":null}");
}

TEST(TranscriptFileTest, AppendsWholeLinesAfterWhatIsThere) {
    TempDir dir;
    const std::string path = dir.Write("transcript.jsonl", "{\"kind\":\"earlier\"}\n");
    {
        // Opening keeps the existing content, so the earlier record must remain first in the file.
        Transcript transcript = Transcript::Open(path);
        EXPECT_TRUE(transcript.enabled());
        JsonLine first;
        first.String("kind", "a");
        JsonLine second;
        second.String("kind", "b").String("text", "行1\n行2");
        EXPECT_TRUE(transcript.Append(first));
        // Written at once: visible before the transcript is closed.
        EXPECT_EQ(FileLines(path).size(), 2u);
        // The moved-to transcript must go on writing to the same file; its record is expected
        // after the one written through the original object.
        Transcript moved = std::move(transcript);
        EXPECT_TRUE(moved.Append(second));
    }
    EXPECT_EQ(FileLines(path),
              (std::vector<std::string>{"{\"kind\":\"earlier\"}", "{\"kind\":\"a\"}",
                                        "{\"kind\":\"b\",\"text\":\"行1\\u000a行2\"}"}));

    // A default-constructed transcript is switched off. Append still reports success, so callers
    // need not ask whether recording is enabled.
    Transcript off;
    EXPECT_FALSE(off.enabled());
    EXPECT_TRUE(off.Append(JsonLine{}));
    EXPECT_THROW(Transcript::Open(dir.File("missing/folder/t.jsonl")), UiScriptError);
}

// --- script backend ---------------------------------------------------------------------

TEST(ScriptAnswersTest, ReadsVerbsAndArgumentsSkippingCommentsAndBlankLines) {
    ScriptAnswers answers(
        "# answers for one run\r\n"
        "select #2\r\n"
        "\n"
        "edit /tmp/out dir/file.xml\n"
        " \t \n"
        "key shift+F8\n"
        "ok");
    // The interaction describes who is asking, for use in error texts; it plays no part in which
    // answer is taken.
    const platform::Interaction any{"test", "caption", ""};
    struct Expected {
        const char* verb;
        const char* argument;
        int line_no;
    };
    const Expected expected[] = {
        {"select", "#2", 2},
        {"edit", "/tmp/out dir/file.xml", 4},
        {"key", "shift+F8", 6},
        {"ok", "", 7},
    };
    // Counts answers, not lines: four of the seven lines remain after comments and blanks are
    // skipped.
    EXPECT_EQ(answers.remaining(), std::size(expected));
    // Next takes the answers in script order and checks each against the verbs allowed; true marks
    // a verb that needs an argument. The argument is the rest of the line, so the blank inside the
    // edit path survives.
    for (const Expected& e : expected) {
        const platform::ScriptAnswer answer =
            answers.Next(any, {{"select", true}, {"edit", true}, {"key", true}, {"ok"}});
        EXPECT_EQ(answer.verb, e.verb) << e.line_no;
        EXPECT_EQ(answer.argument, e.argument) << e.line_no;
        EXPECT_EQ(answer.line_no, e.line_no);
    }
    EXPECT_EQ(answers.remaining(), 0u);
}

TEST(ScriptAnswersTest, RejectsAMissingOrUnexpectedArgument) {
    struct Case {
        const char* id;
        const char* line;
    };
    // The first two use a permitted verb with the wrong shape: select needs an argument and cancel
    // takes none. The others fail on the verb itself, which is compared with its case.
    const Case cases[] = {
        {"argument-missing", "select"},
        {"argument-unexpected", "cancel now"},
        {"unknown-verb", "pick K1"},
        {"case-matters", "Cancel"},
    };
    const platform::Interaction select{"select", "データ選択", ""};
    for (const Case& c : cases) {
        ScriptAnswers answers(c.line);
        EXPECT_THROW(answers.Next(select, {{"select", true}, {"cancel"}}), UiScriptError) << c.id;
    }
}

// Gives each test its own folder and transcript file. MakeUi builds a backend from script text,
// and the file is read back through Transcript() to see what was recorded.
class ScriptUiTest : public ::testing::Test {
protected:
    // The transcript is opened for appending, so a second backend made in the same test adds to
    // the lines of the first.
    ScriptUi MakeUi(const std::string& script) {
        return ScriptUi(ScriptAnswers(script), Transcript::Open(transcript_path_));
    }
    // Within the fixture this method hides the class of the same name. Transcript::Open above
    // still finds the class, because lookup of a name before :: ignores functions.
    std::vector<std::string> Transcript() const { return FileLines(transcript_path_); }

    // The error text of the interaction, or "" when it did not throw.
    static std::string ErrorOf(ScriptUi& ui, const MessageBoxRequest& request) {
        try {
            ui.ShowMessageBox(request);
        } catch (const UiScriptError& error) {
            return error.what();
        }
        return "";
    }

    TempDir dir_;
    // Its initialiser uses dir_, so it has to stay declared after it.
    std::string transcript_path_ = dir_.File("transcript.jsonl");
};

TEST_F(ScriptUiTest, AnswersInOrderAndWritesEachInteraction) {
    // The comment line is skipped, which leaves three answers for the three boxes below.
    ScriptUi ui = MakeUi("ok\nyes\n# the overwrite question\nno\n");
    EXPECT_EQ(ui.ShowMessageBox(Box("一")), MbAnswer::Ok);
    ProgressState state;
    state.event = ProgressState::Event::Create;
    // If progress used up an answer, the yes would be gone and the next box would get no.
    ui.ShowProgress(state);  // takes no answer
    EXPECT_EQ(ui.ShowMessageBox(Box("二", MbButtons::YesNo)), MbAnswer::Yes);
    EXPECT_EQ(ui.ShowMessageBox(Box("三", MbButtons::YesNo)), MbAnswer::No);
    EXPECT_EQ(ui.remaining(), 0u);

    const std::vector<std::string> lines = Transcript();
    // Three boxes and one progress update; interactions without an answer are recorded as well, in
    // the order they happened.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("\"text\":\"一\""), std::string::npos);
    EXPECT_NE(lines[0].find("\"answer\":\"ok\"}"), std::string::npos);
    EXPECT_EQ(lines[1],
              "{\"kind\":\"progress\",\"event\":\"create\",\"owner\":null,\"caption\":\"\","
              "\"message\":\"\",\"percent\":0}");
    // The closing brace in the search text proves that the answer is the last field of the record.
    EXPECT_NE(lines[2].find("\"buttons\":\"yesno\",\"owner\":\"263412\",\"answer\":\"yes\"}"),
              std::string::npos);
    EXPECT_NE(lines[3].find("\"answer\":\"no\"}"), std::string::npos);
}

TEST_F(ScriptUiTest, WrongOrMissingAnswerNamesTheInteraction) {
    struct Case {
        const char* id;
        const char* script;
        MbButtons buttons;
        std::vector<std::string> in_error;
    };
    const Case cases[] = {
        {"yes-for-ok", "yes\n", MbButtons::Ok, {"line 1", "\"yes\"", "expected ok"}},
        {"ok-for-yesno", "\n\nok\n", MbButtons::YesNo, {"line 3", "\"ok\"", "yes or no"}},
        {"other-kind", "select K1\n", MbButtons::Ok, {"\"select K1\""}},
        {"none-left", "# nothing\n", MbButtons::Ok, {"no answer left", "expected ok"}},
    };
    for (const Case& c : cases) {
        // The transcript is appended to, so without this the records of earlier cases would break
        // the check for exactly one line.
        std::filesystem::remove(transcript_path_);
        ScriptUi ui = MakeUi(c.script);
        const std::string error = ErrorOf(ui, Box("ﾒﾓﾘが不足しています。", c.buttons));
        for (const std::string& part : c.in_error) {
            EXPECT_NE(error.find(part), std::string::npos) << c.id << ": " << error;
        }
        EXPECT_NE(error.find("[message]"), std::string::npos) << c.id;
        EXPECT_NE(error.find(kCaption), std::string::npos) << c.id;
        EXPECT_NE(error.find("ﾒﾓﾘが不足しています。"), std::string::npos) << c.id;

        // The failed interaction is in the transcript, with the error and no answer.
        const std::vector<std::string> lines = Transcript();
        ASSERT_EQ(lines.size(), 1u) << c.id;
        // The error itself contains quotes, so it is escaped in the same way as the transcript
        // does before the two are compared.
        std::string escaped;
        platform::AppendJsonEscaped(escaped, error);
        EXPECT_NE(lines[0].find("\"answer\":null,\"error\":\"" + escaped + "\"}"),
                  std::string::npos)
            << c.id << ": " << lines[0];
    }
}

// --- console backend --------------------------------------------------------------------

TEST(DisplayWidthTest, CountsTerminalColumns) {
    struct Case {
        const char* text;
        std::size_t width;
    };
    // Full-width characters take two columns and half-width kana one, so a half-width kana with
    // its separate voicing mark takes two. A combining mark adds nothing to its base, and an
    // invalid byte counts as one. The last case is 4 ASCII columns plus 8 characters of 2, which
    // makes 20.
    const Case cases[] = {
        {"", 0},         {"OK", 2},     {"集計中", 6},
        {"ﾒﾓﾘ", 3},      {"（）～", 6}, {"ｶﾞ", 2},
        {"か\u3099", 2}, {"\x83", 1},   {"(!) 法人税のヴァルド", 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::DisplayWidth(c.text), c.width) << c.text;
    }
}

struct ConsoleRun {
    std::string output;
    MbAnswer answer;
};

// Shows one box on string streams and returns what was printed along with the answer. The false
// tells ConsoleUi that the output is not a terminal.
ConsoleRun RunConsoleBox(const std::string& input, const MessageBoxRequest& request) {
    std::istringstream in(input);
    std::ostringstream out;
    platform::ConsoleUi ui(in, out, false);
    const MbAnswer answer = ui.ShowMessageBox(request);
    return {out.str(), answer};
}

TEST(ConsoleUiTest, DrawsAFramedBoxAlignedForFullWidthText) {
    MessageBoxRequest request = Box("ﾒﾓﾘが不足しています。\n再実行してください。");
    request.caption = "確認";
    const ConsoleRun run = RunConsoleBox("\n", request);
    EXPECT_EQ(run.answer, MbAnswer::Ok);
    // The widest line sets the frame: icon 4, three half-width kana 3 and nine full-width
    // characters 18 make 25 columns, plus a blank on each side for 27 dashes. The second line is
    // indented by the icon's width and padded by one. The button leaves 19 spare columns, split 9
    // and 10.
    EXPECT_EQ(run.output,
              "+---------------------------+\n"
              "| 確認                      |\n"
              "+---------------------------+\n"
              "| (!) ﾒﾓﾘが不足しています。 |\n"
              "|     再実行してください。  |\n"
              "|                           |\n"
              "|          [ OK ]           |\n"
              "+---------------------------+\n"
              "Enter キーで閉じます: ");
}

TEST(ConsoleUiTest, ReadsTheAnswerAndAsksAgain) {
    struct Case {
        const char* id;
        const char* input;
        MbButtons buttons;
        MbAnswer answer;
        int asked;  // prompts printed
    };
    // An OK box accepts whatever line arrives, and also the end of input. A yes/no box ignores
    // blanks and case and asks again after an empty or unknown line. The end of input means No
    // there, so a closed stdin can neither loop forever nor agree to something.
    const Case cases[] = {
        {"enter", "\n", MbButtons::Ok, MbAnswer::Ok, 1},
        {"ok-any-line", "whatever\n", MbButtons::Ok, MbAnswer::Ok, 1},
        {"ok-eof", "", MbButtons::Ok, MbAnswer::Ok, 1},
        {"y", "y\n", MbButtons::YesNo, MbAnswer::Yes, 1},
        {"YES-crlf", " YES \r\n", MbButtons::YesNo, MbAnswer::Yes, 1},
        {"hai", "はい\n", MbButtons::YesNo, MbAnswer::Yes, 1},
        {"n", "n\n", MbButtons::YesNo, MbAnswer::No, 1},
        {"iie", "いいえ\n", MbButtons::YesNo, MbAnswer::No, 1},
        {"reask", "\nmaybe\ny\n", MbButtons::YesNo, MbAnswer::Yes, 3},
        {"reask-then-eof", "x\n", MbButtons::YesNo, MbAnswer::No, 2},
        {"eof", "", MbButtons::YesNo, MbAnswer::No, 1},
    };
    for (const Case& c : cases) {
        const ConsoleRun run = RunConsoleBox(c.input, Box("上書きしますか？", c.buttons));
        EXPECT_EQ(run.answer, c.answer) << c.id;
        const std::string prompt =
            c.buttons == MbButtons::YesNo ? "はい(y) / いいえ(n): " : "Enter キーで閉じます: ";
        // The number of prompts shows how many lines were read: in reask the empty line, "maybe"
        // and "y" make three.
        int asked = 0;
        // Searching on from pos + 1 steps past the match just found; starting at pos would find it
        // again without end.
        for (std::size_t pos = run.output.find(prompt); pos != std::string::npos;
             pos = run.output.find(prompt, pos + 1)) {
            ++asked;
        }
        EXPECT_EQ(asked, c.asked) << c.id << "\n" << run.output;
    }
}

// The message defaults to empty, which lets a test follow a long bar with a shorter one. The owner
// stays at its default.
ProgressState Progress(ProgressState::Event event, int percent, std::string message = "") {
    ProgressState state;
    state.event = event;
    state.caption = "集計中";
    state.message = std::move(message);
    state.percent = percent;
    return state;
}

TEST(ConsoleUiTest, ProgressBarOneLinePerChangeWhenNotATerminal) {
    using Event = ProgressState::Event;
    std::istringstream in;
    std::ostringstream out;
    // Without a terminal the bar cannot be redrawn in place, so each visible change becomes a line
    // of its own.
    platform::ConsoleUi ui(in, out, false);
    ui.ShowProgress(Progress(Event::Create, 0));
    ui.ShowProgress(Progress(Event::Message, 0, "お待ちください"));
    ui.ShowProgress(Progress(Event::Foreground, 0, "お待ちください"));
    ui.ShowProgress(Progress(Event::Scale, 40, "お待ちください"));
    ui.ShowProgress(Progress(Event::Scale, 100, "お待ちください"));
    ui.ShowProgress(Progress(Event::Destroy, 100, "お待ちください"));
    // Six events give four lines: Foreground changes nothing visible, and Destroy has nothing to
    // finish since the last line is already ended. The bar has 20 cells of 5 percent, so 40
    // percent fills 8.
    EXPECT_EQ(out.str(),
              "集計中 [                    ]   0%\n"
              "集計中 [                    ]   0%  お待ちください\n"
              "集計中 [########            ]  40%  お待ちください\n"
              "集計中 [####################] 100%  お待ちください\n");
}

TEST(ConsoleUiTest, ProgressBarRedrawnInPlaceOnATerminal) {
    using Event = ProgressState::Event;
    // Holds a single line, which the first message box takes. The box shown by the second console
    // finds the end of input, and an OK box accepts that.
    std::istringstream in("\n");
    std::ostringstream out;
    platform::ConsoleUi ui(in, out, true);
    ui.ShowProgress(Progress(Event::Scale, 10, "長いメッセージ"));
    ui.ShowProgress(Progress(Event::Scale, 20));
    // A message box starts on its own line, and the bar after it on a fresh one.
    ui.ShowMessageBox(Box("x"));
    // Drops the output so far, leaving just the bar drawn after the box to compare.
    out.str("");
    ui.ShowProgress(Progress(Event::Scale, 30));
    ui.ShowProgress(Progress(Event::Destroy, 30));
    // A carriage return starts the redraw, and the newline comes from Destroy, which leaves the
    // cursor on a fresh line. The bar needs no padding here, because the box has ended the earlier
    // one.
    EXPECT_EQ(out.str(), "\r集計中 [######              ]  30%\n");

    std::ostringstream again;
    platform::ConsoleUi fresh(in, again, true);
    fresh.ShowProgress(Progress(Event::Scale, 10, "長いメッセージ"));
    fresh.ShowProgress(Progress(Event::Scale, 20));
    fresh.ShowMessageBox(Box("x"));
    // The first plus sign belongs to the box frame, so this is the output before the box. The
    // second bar has no message and must blank out the old one: two separating blanks and seven
    // full-width characters make 16 columns. The newline then moves the box off the bar's line.
    EXPECT_EQ(again.str().substr(0, again.str().find('+')),
              "\r集計中 [##                  ]  10%  長いメッセージ"
              "\r集計中 [####                ]  20%" +
                  std::string(16, ' ') + "\n");
}

// --- backend choice and the installed interface ------------------------------------------

// Sets the UI variables for one test and puts the previous values back afterwards.
class UiEnvironmentTest : public ::testing::Test {
protected:
    // The order matters: saved_ holds the previous values under the same indexes.
    static constexpr const char* kNames[] = {"KAVHJN_UI", "KAVHJN_SCRIPT", "KAVHJN_TRANSCRIPT"};

    void SetUp() override {
        for (const char* name : kNames) {
            // Each value is saved before it is cleared, so a test starts with none of the
            // variables set, whatever the developer's shell holds.
            saved_.push_back(platform::GetEnv(name));
            SetTestEnv(name, std::nullopt);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) {
                SetTestEnv(kNames[i], *saved_[i]);
            } else {
                // A variable that was not set before is removed again, not left behind as an empty
                // string.
                SetTestEnv(kNames[i], std::nullopt);
            }
        }
    }

    TempDir dir_;
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(UiEnvironmentTest, ChoosesTheBackend) {
#ifdef _WIN32
    // The real dialogs, unless another backend is asked for.
    for (const char* name : {"", "win32"}) {
        // An empty value counts as no choice and gives the same default as the variable being
        // unset.
        SetTestEnv("KAVHJN_UI", name);
        std::unique_ptr<platform::Ui> ui = platform::MakeUiFromEnvironment();
        EXPECT_EQ(dynamic_cast<platform::ConsoleUi*>(ui.get()), nullptr) << name;
        EXPECT_EQ(dynamic_cast<ScriptUi*>(ui.get()), nullptr) << name;
    }
#else
    // With the variables cleared by SetUp, the console is the default on other systems.
    EXPECT_NE(dynamic_cast<platform::ConsoleUi*>(platform::MakeUiFromEnvironment().get()), nullptr);
#endif
    SetTestEnv("KAVHJN_UI", "console");
    EXPECT_NE(dynamic_cast<platform::ConsoleUi*>(platform::MakeUiFromEnvironment().get()), nullptr);

    SetTestEnv("KAVHJN_UI", "script");
    // The script backend needs an answer file; the transcript is a separate, optional setting.
    SetTestEnv("KAVHJN_SCRIPT", dir_.Write("answers.txt", "yes\n").c_str());
    SetTestEnv("KAVHJN_TRANSCRIPT", dir_.File("t.jsonl").c_str());
    std::unique_ptr<platform::Ui> ui = platform::MakeUiFromEnvironment();
    // Later checks depend on the script backend, so the test stops here if another one was built,
    // instead of waiting on the console for an answer.
    ASSERT_NE(dynamic_cast<ScriptUi*>(ui.get()), nullptr);
    EXPECT_EQ(ui->ShowMessageBox(Box("上書きしますか？", MbButtons::YesNo)), MbAnswer::Yes);
    // The file is read while the backend is still alive, which works because each record is
    // written at once.
    const std::vector<std::string> lines = FileLines(dir_.File("t.jsonl"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"answer\":\"yes\""), std::string::npos);
}

TEST_F(UiEnvironmentTest, RefusesASetupItCannotHonour) {
    struct Case {
        const char* id;
        const char* ui;
        const char* script;  // null: unset
        const char* transcript;
    };
    // The table below keeps pointers into these three strings, so they must outlive it.
    const std::string missing = dir_.File("missing.txt");
    const std::string present = dir_.Write("answers.txt", "ok\n");
    const std::string bad_transcript = dir_.File("no/such/folder/t.jsonl");
    // Each row is meant to fail for one reason. The misspelt backend comes with a valid script, so
    // the name alone is at fault; the console row shows that a bad transcript path is refused
    // whichever backend is chosen.
    const Case cases[] = {
        {"unknown-backend", "scirpt", present.c_str(), nullptr},
        {"script-unset", "script", nullptr, nullptr},
        {"script-missing", "script", missing.c_str(), nullptr},
        {"transcript-unwritable", "console", nullptr, bad_transcript.c_str()},
    };
    for (const Case& c : cases) {
        SetTestEnv("KAVHJN_UI", c.ui);
        for (const auto& [name, value] :
             {std::pair{"KAVHJN_SCRIPT", c.script}, std::pair{"KAVHJN_TRANSCRIPT", c.transcript}}) {
            // A null pointer unsets the variable, which also clears what the previous row left
            // there.
            SetTestEnv(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        EXPECT_THROW(platform::MakeUiFromEnvironment(), UiScriptError) << c.id;
    }
}

TEST_F(UiEnvironmentTest, CurrentUiIsTheInstalledOneOrTheEnvironments) {
    {
        // Installs a fake for this block; the answer is queued before the call because MessageBox
        // returns it straight away.
        testing_support::ScopedFakeUi fake;
        fake->answers.push_back(MbAnswer::Yes);
        EXPECT_EQ(
            platform::MessageBox(42, "上書きしますか？", kCaption, platform::kMbYesNoExclamation),
            MbAnswer::Yes);
        ASSERT_EQ(fake->messages.size(), 1u);
        // The combined flag constant must arrive split into a separate icon and button set, with
        // owner and texts unchanged.
        const MessageBoxRequest& shown = fake->messages[0];
        EXPECT_EQ(shown.owner, 42);
        EXPECT_EQ(shown.caption, kCaption);
        EXPECT_EQ(shown.text, "上書きしますか？");
        EXPECT_EQ(shown.icon, MbIcon::Exclamation);
        EXPECT_EQ(shown.buttons, MbButtons::YesNo);
    }
    // With nothing installed, the first use builds the environment's backend.
    std::unique_ptr<platform::Ui> previous = platform::InstallUi(nullptr);
    SetTestEnv("KAVHJN_UI", "script");
    SetTestEnv("KAVHJN_SCRIPT", dir_.Write("answers.txt", "ok\n").c_str());
    // The variables have to be set before this line, since the first CurrentUi call builds the
    // backend. The message box after it uses that same backend and takes its one answer.
    EXPECT_NE(dynamic_cast<ScriptUi*>(&platform::CurrentUi()), nullptr);
    EXPECT_EQ(platform::MessageBox(0, "完了", kCaption, platform::kMbOkInformation), MbAnswer::Ok);
    // Puts the earlier interface back so that the script backend does not stay installed for later
    // tests. The EXPECT checks above do not leave the function, so a failed one still gets here.
    platform::InstallUi(std::move(previous));
}

}  // namespace
