// The conditions dialog (template 1000): shows the chosen data set's company name and fiscal
// period and lets the user confirm or change the output path — typed, or chosen in the
// save-file dialog — before the aggregation runs. Executing checks the path (a folder the
// user cannot write to, or a target that is no plain writable file, is refused) and asks
// before an existing file is replaced; once the file has been written the application has
// the path remembered per data set in the settings file. A path fixed by the launching
// program locks the output controls, asks nothing and writes the remembered path back
// unchanged.
//
// Paths are native strings (UTF-8 on Linux, CP932 on Windows): the default name, the documents
// folder, the remembered path and the save dialog's answer alike; they become text only where
// the edit shows them. The 255-character limit of the edit is the limit of what the user
// types. Every message is a modal box owned by the dialog, caption "法人税のヴァルド（減価償却）",
// exclamation icon.
// Errors: read failures at start show their message and leave the dialog partly filled;
// refused paths show their message and keep the dialog open.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "hostlib/records.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/ui.h"
#include "platform/window.h"

inline constexpr int kDlgOk = platform::IDOK;
inline constexpr int kDlgCancel = platform::IDCANCEL;

// Control ids of template 1000.
inline constexpr int kIdcCompany = 1001;
inline constexpr int kIdcPeriod = 1002;
inline constexpr int kIdcOutputGroup = 1014;
inline constexpr int kIdcPath = 1008;
inline constexpr int kIdcBrowse = 1009;
inline constexpr int kIdcExecute = 1000;
inline constexpr int kPathLimit = 255;
// The key that executes, unmodified, as the execute button's text says.
inline constexpr platform::DialogKey kExecuteKey = platform::DialogKey::F8;

// The template: caption, font, size and the controls in tab order.
platform::DialogTemplate ConditionsTemplate();

class CSetHjn_G_Dlg : public platform::CDialog {
public:
    explicit CSetHjn_G_Dlg(platform::CWnd* parent);
    ~CSetHjn_G_Dlg() override;

    // The output text: set before DoModal (a non-empty text fixes the path); after DoModal
    // with kDlgOk, the path the user confirmed.
    void SetOutputText(std::string path) { output_text_ = std::move(path); }
    const std::string& OutputText() const { return output_text_; }

    // Fills the dialog from the open data set of g_jet_access: company, period, the
    // remembered path or the default one. A failing step shows its message and ends it.
    void LoadDataInfo();
    // Centres the window on the primary screen (signed division, rounded toward zero).
    void CenterOnScreen();
    // Modal box owned by the dialog; returns the button chosen.
    platform::MbAnswer ShowMessage(std::string_view text,
                                   platform::MbStyle style = platform::kMbOkExclamation);

    void OnPathSetFocus();   // selects the whole path
    void OnPathKillFocus();  // the edit's text into output_text and path_buf
    void OnBrowse();         // the save-file dialog; a chosen file goes into the edit
    void OnExecute();        // checks, overwrite question, closes with OK

    // Remembers the confirmed path for the data set in the settings file (a fixed path writes
    // the remembered one back unchanged). Called once the file has been written.
    void RememberPath();

    // 0 and *path = the chosen file; -1 when cancelled (path unchanged).
    int BrowseOutputFile(std::string* path);
    // 1 when the edit's path is acceptable; 0 after showing why not (focus in the edit).
    int CheckOutputPath();
    // 1 to go on; 0 when the user refused to replace the existing file (focus in the edit).
    int ConfirmOverwrite();

    const std::string& path_buf() const { return path_buf_; }
    const std::string& saved_path() const { return saved_path_; }
    const std::string& env_file() const { return env_file_; }
    const std::string& data_key() const { return data_key_; }
    const std::string& default_name() const { return default_name_; }
    int path_fixed() const { return path_fixed_; }
    const S_ENV* env() const { return env_.get(); }

protected:
    void DoDataExchange(platform::CDataExchange* dx) override;
    platform::BOOL PreTranslateMessage(platform::MSG* msg) override;
    platform::BOOL OnInitDialog() override;
    void OnCancel() override;
    platform::BOOL OnCommand(int id) override;
    void OnFocusChange(int id, bool gained) override;
    platform::BOOL OnHelpInfo() override;

private:
    // The folder of the default file (documents folder, else the temporary one), ending in a
    // separator; the default path is it and default_name.
    std::string DefaultFolder() const;
    std::string DefaultPath() const;
    // The focus into the edit with the whole path selected, to be typed over.
    void FocusPath();
    // Shows text, puts the focus into the edit (FocusPath) and returns 0.
    int Refuse(std::string_view text);
    // The edit's text as a native path, and a native path put into the edit.
    std::string PathText();
    void SetPathText(std::string_view path);

    std::string path_buf_;
    std::string saved_path_;
    std::string env_file_;
    std::string output_text_;
    std::string data_key_;
    std::unique_ptr<S_ENV> env_;
    int path_fixed_ = 0;
    std::string default_name_;
};
