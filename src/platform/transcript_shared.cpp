// The transcript's lines, the words of its values, and the writing of a line, the same on
// every system; the file's system calls are in transcript_os.
#include "platform/transcript.h"

#include <utility>
#include <vector>

#include "platform/transcript_os.h"

namespace platform {

// Every branch moves pos on by at least one byte, so the loop ends for any input. Quotes,
// backslashes and control bytes are tested first because they are valid UTF-8 too and would
// otherwise be copied raw.
void AppendJsonEscaped(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t pos = 0;
    while (pos < s.size()) {
        // The unsigned type matters where char is signed: a byte from 0x80 up would be negative,
        // pass the test for control bytes and index kHex out of range.
        const auto c = static_cast<unsigned char>(s[pos]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++pos;
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
            ++pos;
        } else if (const Utf8Char ch = DecodeUtf8(s, pos); ch.length > 0) {
            // Copies the sequence whole, so its later bytes are never looked at on their own.
            out.append(s.substr(pos, ch.length));
            pos += ch.length;
        } else {
            // Only one byte is given up, so a valid character right after a stray byte is still
            // decoded and kept.
            out += "\\ufffd";
            ++pos;
        }
    }
}

// Each adder calls this before it writes its value. An empty body_ marks the first field, the only
// one without a comma in front. A name added twice is written twice, as nothing checks for it.
void JsonLine::Name(std::string_view name) {
    if (!body_.empty()) {
        body_ += ',';
    }
    body_ += '"';
    AppendJsonEscaped(body_, name);
    body_ += "\":";
}

JsonLine& JsonLine::String(std::string_view name, std::string_view value) {
    Name(name);
    body_ += '"';
    AppendJsonEscaped(body_, value);
    body_ += '"';
    return *this;
}

JsonLine& JsonLine::Number(std::string_view name, std::int64_t value) {
    Name(name);
    body_ += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::Bool(std::string_view name, bool value) {
    Name(name);
    body_ += value ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::Null(std::string_view name) {
    Name(name);
    body_ += "null";
    return *this;
}

JsonLine& JsonLine::Strings(std::string_view name, std::span<const std::string> values) {
    Name(name);
    body_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The comma and the opening quote go in together: the values a and b give ["a","b"], and
        // an empty span leaves [].
        body_ += i == 0 ? "\"" : ",\"";
        AppendJsonEscaped(body_, values[i]);
        body_ += '"';
    }
    body_ += ']';
    return *this;
}

JsonLine& JsonLine::Objects(std::string_view name, std::span<const JsonLine> values) {
    Name(name);
    body_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            body_ += ',';
        }
        // Text() is already JSON, so it goes in unescaped; escaping it again would turn the nested
        // object's quotes into text. A value without fields becomes {}.
        body_ += values[i].Text();
    }
    body_ += ']';
    return *this;
}

std::string_view IconWord(MbIcon icon) {
    switch (icon) {
        case MbIcon::Exclamation:
            return "exclamation";
        case MbIcon::Information:
            return "information";
        case MbIcon::None:
            // None leaves the switch to reach the return below it, which also gives any value
            // outside the enumeration a word. The other word functions with a switch handle their
            // last case in the same way.
            break;
    }
    return "none";
}

std::string_view ButtonsWord(MbButtons buttons) {
    return buttons == MbButtons::YesNo ? "yesno" : "ok";
}

std::string_view AnswerWord(MbAnswer answer) {
    switch (answer) {
        case MbAnswer::Ok:
            return "ok";
        case MbAnswer::Yes:
            return "yes";
        case MbAnswer::No:
            return "no";
        case MbAnswer::Cancel:
            break;
    }
    return "cancel";
}

std::string_view EventWord(ProgressState::Event event) {
    using Event = ProgressState::Event;
    switch (event) {
        case Event::Create:
            return "create";
        case Event::Caption:
            return "caption";
        case Event::Message:
            return "message";
        case Event::Scale:
            return "scale";
        case Event::Foreground:
            return "foreground";
        case Event::Destroy:
            break;
    }
    return "destroy";
}

// Returns the line it was given, so a chain of adders can go on from the call. The handle
// 0x40000001 is written as "1073741825", in quotes.
JsonLine& AddOwner(JsonLine& line, Hwnd owner) {
    return owner == kNoWindow ? line.Null("owner") : line.String("owner", std::to_string(owner));
}

JsonLine MessageRecord(const MessageBoxRequest& request) {
    JsonLine line;
    line.String("kind", "message")
        .String("caption", request.caption)
        .String("text", request.text)
        .String("icon", IconWord(request.icon))
        .String("buttons", ButtonsWord(request.buttons));
    AddOwner(line, request.owner);
    return line;
}

JsonLine SelectRecord(const SelectRequest& request) {
    JsonLine line;
    line.String("kind", "select").String("caption", request.caption);
    AddOwner(line, request.owner).Bool("member", request.show_member_code);
    std::vector<JsonLine> rows;
    rows.reserve(request.rows.size());
    for (const SelectRow& row : request.rows) {
        // The reference serves only this round. The reserve above also keeps the rows from being
        // moved as the vector grows.
        JsonLine& entry = rows.emplace_back();
        entry.String("data_id", row.data_id)
            .String("company_name", row.company_name)
            .String("period", row.period)
            .Number("business_form", row.business_form)
            .String("member_code", row.member_code);
    }
    line.Objects("rows", rows);
    // The index counts only when it names a row: with three rows 0 to 2 do, while -1 or 3 gives
    // null. The sign is tested before the cast to an unsigned type.
    const bool has_preset =
        request.preset >= 0 && static_cast<std::size_t>(request.preset) < request.rows.size();
    if (has_preset) {
        line.String("preset", request.rows[static_cast<std::size_t>(request.preset)].data_id);
    } else {
        line.Null("preset");
    }
    return line;
}

std::string SelectAnswerWord(const SelectRequest& request, const SelectAnswer& answer) {
    switch (answer.kind) {
        case SelectAnswer::Kind::Chosen:
            if (answer.row >= 0 && static_cast<std::size_t>(answer.row) < request.rows.size()) {
                // The answer holds a row index, but the word carries that row's data_id, so it
                // doesn't depend on the order of the rows.
                return "select " + request.rows[static_cast<std::size_t>(answer.row)].data_id;
            }
            return "select";
        case SelectAnswer::Kind::Other:
            return "other";
        case SelectAnswer::Kind::Cancelled:
            break;
    }
    return "cancel";
}

// Every event writes the full state, not just the part that changed, and percent goes in as given,
// without clamping.
JsonLine ProgressRecord(const ProgressState& state) {
    JsonLine line;
    line.String("kind", "progress").String("event", EventWord(state.event));
    AddOwner(line, state.owner)
        .String("caption", state.caption)
        .String("message", state.message)
        .Number("percent", state.percent);
    return line;
}

namespace {

// The order must match DialogKey: KeyWord uses the key's value as index and ParseKeyWord casts the
// index back. F8, for example, is 9 in both. A key added to one must be added at the same place in
// the other.
constexpr std::string_view kKeyNames[] = {"enter", "esc", "F1", "F2", "F3",  "F4",  "F5",
                                          "F6",    "F7",  "F8", "F9", "F10", "F11", "F12"};

// Folds only A to Z, independent of the locale; any other byte must match exactly.
bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// key must be one of the enumerators, since it indexes the table unchecked. Modifiers 5 (shift 1,
// alt 4) with F8 give "shift+alt+F8".
std::string KeyWord(DialogKey key, unsigned modifiers) {
    std::string word;
    if (modifiers & kModShift) {
        word += "shift+";
    }
    if (modifiers & kModCtrl) {
        word += "ctrl+";
    }
    if (modifiers & kModAlt) {
        word += "alt+";
    }
    return word + std::string(kKeyNames[static_cast<std::size_t>(key)]);
}

// Strips one modifier per round from the front, then looks up what is left. "Alt+Shift+f8"
// collects 4 and 1, leaves "f8" and finds index 9. A repeated modifier changes nothing, and the
// outputs are set only on a match.
bool ParseKeyWord(std::string_view word, DialogKey* key, unsigned* modifiers) {
    unsigned mods = 0;
    while (true) {
        const std::size_t plus = word.find('+');
        // A '+' at the very end separates nothing, so the loop stops there; "shift+" is then
        // looked up whole, matches no key and is refused.
        if (plus == std::string_view::npos || plus + 1 == word.size()) {
            break;
        }
        const std::string_view name = word.substr(0, plus);
        if (SameLetters(name, "shift")) {
            mods |= kModShift;
        } else if (SameLetters(name, "ctrl")) {
            mods |= kModCtrl;
        } else if (SameLetters(name, "alt")) {
            mods |= kModAlt;
        } else {
            return false;
        }
        word.remove_prefix(plus + 1);
    }
    for (std::size_t i = 0; i < std::size(kKeyNames); ++i) {
        // Index 1 is "esc", which may also be spelled "escape"; KeyWord writes only the short
        // form.
        if (SameLetters(word, kKeyNames[i]) || (i == 1 && SameLetters(word, "escape"))) {
            *key = static_cast<DialogKey>(i);
            *modifiers = mods;
            return true;
        }
    }
    return false;
}

std::string_view ControlKindWord(ControlKind kind) {
    switch (kind) {
        case ControlKind::GroupBox:
            return "group";
        case ControlKind::Edit:
            return "edit";
        case ControlKind::Button:
            return "button";
        case ControlKind::DefaultButton:
            return "default_button";
        case ControlKind::Static:
            break;
    }
    return "static";
}

JsonLine DialogRecord(const DialogView& view) {
    JsonLine line;
    line.String("kind", view.kind).String("caption", view.caption);
    AddOwner(line, view.owner).String("window", std::to_string(view.window));
    // Here 0 stands for no focus, whereas a control without an id has -1.
    if (view.focus_id == 0) {
        line.Null("focus");
    } else {
        line.Number("focus", view.focus_id);
    }
    std::vector<JsonLine> controls;
    controls.reserve(view.controls.size());
    for (const ControlView& control : view.controls) {
        controls.emplace_back()
            .Number("id", control.id)
            .String("kind", ControlKindWord(control.kind))
            .String("text", control.text)
            .Bool("enabled", control.enabled);
    }
    // Objects returns a reference to the local line, but the function returns by value, so the
    // caller gets a copy made before line is destroyed.
    return line.Objects("controls", controls);
}

std::string DialogAnswerWord(const DialogView& view, const DialogEvent& event) {
    using Kind = DialogEvent::Kind;
    switch (event.kind) {
        case Kind::Key:
            return "key " + KeyWord(event.key, event.modifiers);
        case Kind::EditText:
            // An edit emptied by the user gives the bare word, without a trailing space.
            return event.text.empty() ? std::string("edit") : "edit " + event.text;
        case Kind::Click:
            for (const ControlView& control : view.controls) {
                // The id alone isn't enough: a control with an empty verb is passed over, and if
                // none fits, the id is written instead.
                if (control.id == event.control_id && !control.verb.empty()) {
                    return control.verb;
                }
            }
            return "click " + std::to_string(event.control_id);
        case Kind::Focus:
            return "focus " + std::to_string(event.control_id);
        case Kind::Close:
            break;
    }
    return "close";
}

// The request's flags and max_file aren't recorded.
JsonLine SaveFileRecord(const SaveFileRequest& request) {
    JsonLine line;
    line.String("kind", "save_dialog").String("title", request.title);
    AddOwner(line, request.owner);
    std::vector<JsonLine> filters;
    filters.reserve(request.filters.size());
    for (const FileFilter& filter : request.filters) {
        filters.emplace_back().String("label", filter.label).String("pattern", filter.pattern);
    }
    return line.Objects("filters", filters)
        .Number("filter_index", request.filter_index)
        .String("file_name", request.file_name)
        .String("folder", request.folder)
        .String("folder_label", request.folder_label);
}

std::string SaveFileAnswerWord(const SaveFileAnswer& answer) {
    return answer.chosen ? "save " + answer.path : "cancel";
}

// The source is left at -1, so its destructor doesn't close the descriptor that now belongs here.
Transcript::Transcript(Transcript&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Transcript& Transcript::operator=(Transcript&& other) noexcept {
    // Without this test a self-move would close the file and end up switched off.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Transcript::~Transcript() {
    Close();
}

void Transcript::Close() {
    if (fd_ >= 0) {
        transcript_os::CloseFile(fd_);
        // Makes a second Close do nothing, so the descriptor is closed once.
        fd_ = -1;
    }
}

bool Transcript::Append(const JsonLine& line) {
    if (fd_ < 0) {
        return true;
    }
    // The line end joins the text before writing, so both go out in one call. Line feeds inside
    // values are escaped, so this is the only one in the record.
    const std::string text = line.Text() + '\n';
    // The file is opened for appending: one write puts the whole line at its end. The loop
    // only covers the rare short write (a full disk reports itself as an error on the next
    // round).
    std::size_t done = 0;
    while (done < text.size()) {
        const long n = transcript_os::WriteSome(fd_, text.data() + done, text.size() - done);
        // Zero counts as failure too; otherwise a write that makes no progress would repeat
        // forever.
        if (n <= 0) {
            return false;
        }
        // n is positive here, so the cast keeps its value. If 60 of 100 bytes were taken, the next
        // round offers the last 40.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace platform
