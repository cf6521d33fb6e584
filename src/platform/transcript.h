// The transcript: every interaction of the user interface appended to a file, one JSON object
// per line (UTF-8), so that automation can check what was shown and what was answered.
// A line is built whole (JsonLine), then written with one call and flushed at once, so a
// crash leaves only whole lines. Only what the user is shown goes in; nothing secret is ever
// shown, so nothing secret reaches the file — keep it so when adding interaction kinds.
//
// Errors: Transcript::Open throws UiScriptError when the file cannot be opened for appending,
// also at once for a pipe that nobody reads; Append answers false when a line could not be
// written whole (a pipe whose reader has gone too, once write signals are ignored).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "platform/ui.h"

namespace platform {

// Appends s to out as the inside of a JSON string literal: '"' and '\\' escaped, every byte
// below 0x20 as \u00XX (lower-case hex), valid UTF-8 unchanged, and each byte that is not
// part of a valid UTF-8 sequence as \ufffd, so that a line is always valid JSON.
void AppendJsonEscaped(std::string& out, std::string_view s);

// Builds one JSON object, fields in the order they are added. Each adder returns *this.
class JsonLine {
public:
    JsonLine& String(std::string_view name, std::string_view value);
    JsonLine& Number(std::string_view name, std::int64_t value);
    JsonLine& Bool(std::string_view name, bool value);
    JsonLine& Null(std::string_view name);
    JsonLine& Strings(std::string_view name, std::span<const std::string> values);
    // An array of objects, each one of values.
    JsonLine& Objects(std::string_view name, std::span<const JsonLine> values);

    // The object: "{...}" without a line end.
    std::string Text() const { return "{" + body_ + "}"; }

private:
    void Name(std::string_view name);
    std::string body_;
};

// The words of the transcript for the interface's values.
std::string_view IconWord(MbIcon icon);                  // "exclamation", "information", "none"
std::string_view ButtonsWord(MbButtons buttons);         // "ok", "yesno"
std::string_view AnswerWord(MbAnswer answer);            // "ok", "yes", "no", "cancel"
std::string_view EventWord(ProgressState::Event event);  // "create" ... "destroy"

// Adds "owner": the handle as a decimal string, or null when there is no window.
JsonLine& AddOwner(JsonLine& line, Hwnd owner);

// The message-box line up to its answer: kind, caption, text, icon, buttons, owner. The
// backend adds "answer" (and "error" when the script could not answer).
JsonLine MessageRecord(const MessageBoxRequest& request);
// The selection line up to its answer: kind "select", caption, owner, member (whether member
// codes are listed), rows (data_id, company_name, period, business_form, member_code), preset
// (the preset row's data_id, null when none). The backend adds "answer" (SelectAnswerWord).
JsonLine SelectRecord(const SelectRequest& request);
// "select DATA_ID" for a chosen row, "cancel", "other": the answer as the script gives it.
std::string SelectAnswerWord(const SelectRequest& request, const SelectAnswer& answer);
// The complete progress line: kind, event, owner, caption, message, percent.
JsonLine ProgressRecord(const ProgressState& state);

// "F8", "shift+F8", "ctrl+alt+F8", "enter", "esc": a key as the script writes it (modifiers
// in the order shift, ctrl, alt).
std::string KeyWord(DialogKey key, unsigned modifiers);
// The key of a word as KeyWord writes it; the modifiers in any order, the names in any case.
// False, leaving the outputs unchanged, for anything else.
bool ParseKeyWord(std::string_view word, DialogKey* key, unsigned* modifiers);
std::string_view ControlKindWord(ControlKind kind);  // "static", "group", "edit", "button", ...
// The dialog line up to its answer: kind (the view's), caption, owner, window, focus (the
// focused control's id, null when none) and controls (id, kind, text, enabled, each in tab
// order). The backend adds "answer" (DialogAnswerWord).
JsonLine DialogRecord(const DialogView& view);
// The event as the script gives it: "key F8", "edit TEXT", a clicked control's verb
// ("execute"), "click ID" for a control without one, "focus ID" (the control that took the
// focus), "close".
std::string DialogAnswerWord(const DialogView& view, const DialogEvent& event);
// The save-file dialog line up to its answer: kind "save_dialog", title, owner, filters
// (label, pattern), filter_index, file_name, folder (the folder shown), folder_label. The
// backend adds "answer":
// "save PATH" or "cancel" (SaveFileAnswerWord).
JsonLine SaveFileRecord(const SaveFileRequest& request);
std::string SaveFileAnswerWord(const SaveFileAnswer& answer);

// The transcript file, opened once for appending. A default-made Transcript is off and
// writes nothing. Move-only; closes the file when destroyed.
class Transcript {
public:
    Transcript() = default;
    // Opens (creating when missing) path for appending; throws UiScriptError on failure.
    static Transcript Open(const std::string& path);

    Transcript(Transcript&& other) noexcept;
    Transcript& operator=(Transcript&& other) noexcept;
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;
    ~Transcript();

    bool enabled() const { return fd_ >= 0; }
    // Writes line's text and a line end in one write. True when written whole, or when off.
    bool Append(const JsonLine& line);

private:
    explicit Transcript(int fd) : fd_(fd) {}
    void Close();
    int fd_ = -1;
};

}  // namespace platform
