/*
 * Lets the user settle the output path before the aggregation runs, and closes with OK only when
 * that path has passed its checks. OnInitDialog locates the settings file, then LoadDataInfo reads
 * the records and puts a path into the edit. OnExecute takes the edit's text over, tests it with
 * CheckOutputPath, asks through ConfirmOverwrite and then closes; a refusal at either step leaves
 * the dialog open. output_text_ is the text exchanged with the edit and with the caller, path_buf_
 * the working copy, and saved_path_ the remembered path as it was read. RememberPath relies on the
 * state OnExecute left, so it belongs after a confirmed run.
 */
#include "dialog/set_hjn_g_dlg.h"

#include <cstdio>
#include <new>

#include "dialog/dir_ope.h"
#include "dialog/env_file.h"
#include "dialog/output_chooser.h"
#include "hostlib/globals.h"
#include "hostlib/jet_access.h"
#include "hostlib/program_texts.h"
#include "hostlib/value_mgr.h"
#include "hostlib/xml_edit.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace {

using platform::ControlKind;

using hostlib::kCaption;
using hostlib::kMsgNoMemory;

// The refusal of a path whose file cannot be written there.
std::string TargetRefusal(const platform::FileResult& target) {
    using platform::FileError;
    switch (target.error) {
        case FileError::NotAFile:
            return "ﾌｫﾙﾀﾞｰやﾃﾞﾊﾞｲｽは出力先に指定できません。\nﾌｧｲﾙ名を指定してください。";
        case FileError::ReadOnlyFile:
            return "指定されたﾌｧｲﾙは読み取り専用のため上書きできません。\n"
                   "別のﾌｧｲﾙ名を指定してください。";
        case FileError::FolderNotWritable:
            return "指定されたﾌｫﾙﾀﾞｰには書き込めません。\n別のﾌｫﾙﾀﾞｰを指定してください。";
        case FileError::ReadOnlyFileSystem:
            return "指定された出力先は読み取り専用のﾃﾞｨｽｸにあるため書き込めません。\n"
                   "別のﾌｫﾙﾀﾞｰを指定してください。";
        default:
            // Errors without a wording of their own share this sentence and carry the reason
            // derived from the result, so that the user still learns the cause.
            return "指定された出力先には書き込めません。\n" + OutputFileReason(target);
    }
}

}  // namespace

platform::DialogTemplate ConditionsTemplate() {
    using platform::IDC_STATIC;
    constexpr unsigned kTab = platform::WS_TABSTOP;
    platform::DialogTemplate t;
    t.id = 1000;
    t.kind = "conditions";
    t.caption = "法人税（減価償却） - 集計条件";
    t.font = "ＭＳ ゴシック";
    t.point_size = 9;
    t.cx = 305;
    t.cy = 109;
    // The company and period statics start empty because LoadDataInfo writes their text.
    // kExecuteKey on the execute button must stay the key that PreTranslateMessage tests.
    t.controls = {
        {IDC_STATIC, ControlKind::Static, "事業所名", 7, 6, 40, 12, 0, ""},
        {IDC_STATIC, ControlKind::Static, "：", 51, 6, 11, 12, platform::SS_RIGHT, ""},
        {kIdcCompany, ControlKind::Static, "", 70, 6, 204, 13, 0, ""},
        {IDC_STATIC, ControlKind::Static, "会計期間", 7, 25, 40, 12, 0, ""},
        {IDC_STATIC, ControlKind::Static, "：", 51, 25, 11, 12, platform::SS_RIGHT, ""},
        {kIdcPeriod, ControlKind::Static, "", 70, 25, 204, 13, 0, ""},
        {kIdcOutputGroup, ControlKind::GroupBox, "出力先(&F)", 7, 47, 291, 34, 0, ""},
        {kIdcPath, ControlKind::Edit, "", 13, 60, 207, 14,
         platform::WS_BORDER | platform::ES_AUTOHSCROLL | kTab, "edit", "出力先"},
        {kIdcBrowse, ControlKind::Button, "参照(&D)...", 225, 60, 67, 14, kTab, "browse"},
        {kIdcExecute, ControlKind::DefaultButton, "実行(F8)", 159, 86, 67, 14, kTab, "execute", "",
         kExecuteKey},
        {platform::IDCANCEL, ControlKind::Button, "ｷｬﾝｾﾙ(ESC)", 231, 86, 67, 14, kTab, "cancel"},
    };
    return t;
}

CSetHjn_G_Dlg::CSetHjn_G_Dlg(platform::CWnd* parent) : CDialog(ConditionsTemplate(), parent) {}

CSetHjn_G_Dlg::~CSetHjn_G_Dlg() = default;

// Serves both directions of UpdateData. When loading, the converted text goes into the edit; when
// saving, DDX_Text replaces text with the edit's content before it is converted back into
// output_text_.
void CSetHjn_G_Dlg::DoDataExchange(platform::CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    // The path is native; the edit shows it as text.
    std::string text = platform::NativeToUtf8(output_text_);
    platform::DDX_Text(dx, kIdcPath, text);
    output_text_ = platform::Utf8ToNative(text);
}

platform::BOOL CSetHjn_G_Dlg::PreTranslateMessage(platform::MSG* msg) {
    // Only the bare key executes; with Shift, Ctrl or Alt held the message takes the base class's
    // normal way. Returning TRUE marks the key as handled, so it is not dispatched a second time.
    if (msg->message == platform::WM_KEYDOWN && msg->wParam == platform::VirtualKey(kExecuteKey) &&
        (msg->modifiers & (platform::kModShift | platform::kModCtrl | platform::kModAlt)) == 0) {
        OnExecute();
        return platform::TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

platform::BOOL CSetHjn_G_Dlg::OnInitDialog() {
    CDialog::OnInitDialog();
    GetDlgItem(kIdcPath)->LimitText(kPathLimit);
    // Must precede LoadDataInfo, which reads the remembered path from this file.
    env_file_ = dialog::EnvFilePath(CValueMgr::Instance()->GetNo());
    LoadDataInfo();
    CenterOnScreen();
    // LoadDataInfo does not write output_text_, so a non-empty text here is still the one the
    // caller set before DoModal. The execute button stays enabled; path_fixed_ later silences the
    // overwrite question and makes RememberPath write saved_path_.
    if (!output_text_.empty()) {
        GetDlgItem(kIdcOutputGroup)->EnableWindow(platform::FALSE);
        GetDlgItem(kIdcBrowse)->EnableWindow(platform::FALSE);
        GetDlgItem(kIdcPath)->EnableWindow(platform::FALSE);
        path_fixed_ = 1;
    }
    return platform::TRUE;
}

void CSetHjn_G_Dlg::OnCancel() {
    CDialog::OnCancel();
}

platform::BOOL CSetHjn_G_Dlg::OnCommand(int id) {
    switch (id) {
        case kIdcBrowse:
            OnBrowse();
            return platform::TRUE;
        case kIdcExecute:
            OnExecute();
            return platform::TRUE;
        case platform::IDCANCEL:
            OnCancel();
            return platform::TRUE;
        default:
            break;
    }
    return CDialog::OnCommand(id);
}

void CSetHjn_G_Dlg::OnFocusChange(int id, bool gained) {
    if (id != kIdcPath) {
        return;
    }
    if (gained) {
        OnPathSetFocus();
    } else {
        OnPathKillFocus();
    }
}

platform::BOOL CSetHjn_G_Dlg::OnHelpInfo() {
    return platform::TRUE;  // F1 opens no help
}

platform::MbAnswer CSetHjn_G_Dlg::ShowMessage(std::string_view text, platform::MbStyle style) {
    return platform::MessageBox(GetSafeHwnd(), text, kCaption, style);
}

std::string CSetHjn_G_Dlg::DefaultFolder() const {
    return dialog::DefaultOutputFolder();
}

std::string CSetHjn_G_Dlg::DefaultPath() const {
    return DefaultFolder() + default_name_;
}

// Each step needs the ones before it: the first record gives the default name, the third the key
// under which the remembered path is looked up. A failing step returns at once, so after a failed
// ReadEnv, for instance, default_name_ is set while the company, period and path controls have not
// been filled.
void CSetHjn_G_Dlg::LoadDataInfo() {
    const auto kanri = std::unique_ptr<S_KANRI>(new (std::nothrow) S_KANRI{});
    if (!kanri) {
        ShowMessage(kMsgNoMemory);
        return;
    }
    if (g_jet_access == nullptr || g_jet_access->ReadKanri(kanri.get()) != 0) {
        ShowMessage("管理ﾌｧｲﾙの読み込みに失敗しました。");
        return;
    }
    default_name_ = dialog::DefaultOutputName(*kanri);

    env_.reset(new (std::nothrow) S_ENV{});
    if (!env_) {
        ShowMessage(kMsgNoMemory);
        return;
    }
    if (g_jet_access->ReadEnv(env_.get()) != 0) {
        ShowMessage("環境ﾌｧｲﾙの読み込みに失敗しました。");
        return;
    }
    const auto kanri2 = std::unique_ptr<S_KANRI2>(new (std::nothrow) S_KANRI2{});
    if (!kanri2 || g_jet_access->ReadKanri2(kanri2.get()) != 0) {
        ShowMessage(kanri2 ? "管理２ﾌｧｲﾙの読み込みに失敗しました。" : kMsgNoMemory);
        return;
    }
    // The settings file is text of this system: the key is native like the paths it keeps.
    data_key_ = platform::Cp932ToNative(platform::FieldText(kanri2->data_id));

    // The value is kept twice: path_buf_ follows the user's edits from here on, while saved_path_
    // stays as read for RememberPath.
    if (dialog::ReadEnvValue(env_file_, &path_buf_, data_key_)) {
        saved_path_ = path_buf_;
    }
    GetDlgItem(kIdcCompany)
        ->SetWindowText(platform::Cp932ToUtf8Lossy(platform::FieldText(kanri->company_name)));
    // The usual text takes 10 + 3 + 10 bytes and a NUL, since the wave dash is three bytes in
    // UTF-8: start 2023, 4, 1 gives "2023/04/01" before it.
    char period[64];
    std::snprintf(period, sizeof period, "%04d/%02d/%02d～%04d/%02d/%02d", kanri->period_start_year,
                  kanri->period_start_month, kanri->period_start_day, kanri->period_end_year,
                  kanri->period_end_month, kanri->period_end_day);
    GetDlgItem(kIdcPeriod)->SetWindowText(period);
    // The order of preference is the caller's path, then the remembered one, then the default. In
    // the first case path_buf_ keeps the remembered path until the edit's text is next taken over.
    if (!output_text_.empty()) {
        SetPathText(output_text_);
    } else if (!path_buf_.empty()) {
        SetPathText(path_buf_);
    } else {
        path_buf_ = DefaultPath();
        SetPathText(path_buf_);
    }
}

std::string CSetHjn_G_Dlg::PathText() {
    return platform::Utf8ToNative(GetDlgItem(kIdcPath)->GetWindowText());
}

void CSetHjn_G_Dlg::SetPathText(std::string_view path) {
    GetDlgItem(kIdcPath)->SetWindowText(platform::NativeToUtf8(path));
}

void CSetHjn_G_Dlg::CenterOnScreen() {
    const platform::Rect rect = GetWindowRect();
    const platform::ScreenSize screen = platform::CurrentUi().GetScreenSize();
    const int width = rect.Width();
    const int height = rect.Height();
    // A 600 wide window on a 1920 wide screen starts at (1920 - 600) / 2 = 660; a window wider
    // than the screen gets a negative start and overhangs on both sides.
    MoveWindow((screen.width - width) / 2, (screen.height - height) / 2, width, height,
               platform::TRUE);
}

void CSetHjn_G_Dlg::OnPathSetFocus() {
    GetDlgItem(kIdcPath)->SetSel(0, -1);
}

void CSetHjn_G_Dlg::OnPathKillFocus() {
    // The first call reads the edit into output_text_, the second writes it back, so the edit
    // shows the text as it returns from the native form.
    UpdateData(platform::TRUE);
    UpdateData(platform::FALSE);
    path_buf_ = output_text_;
}

void CSetHjn_G_Dlg::OnBrowse() {
    UpdateData(platform::TRUE);
    path_buf_ = PathText();
    // A cancelled dialog leaves the edit alone. After a choice only the edit and path_buf_ hold
    // the new path; output_text_ follows at the next UpdateData(TRUE), with which OnExecute
    // begins.
    if (BrowseOutputFile(&path_buf_) == 0) {
        SetPathText(path_buf_);
    }
}

void CSetHjn_G_Dlg::OnExecute() {
    // Must come first: CheckOutputPath reads the edit itself, but ConfirmOverwrite looks at
    // output_text_, and both have to judge the same path.
    UpdateData(platform::TRUE);
    path_buf_ = output_text_;
    if (!CheckOutputPath() || !ConfirmOverwrite()) {
        return;
    }
    OnOK();
}

void CSetHjn_G_Dlg::RememberPath() {
    dialog::WriteEnvValue(env_file_, path_fixed_ == 1 ? saved_path_ : path_buf_, data_key_);
}

int CSetHjn_G_Dlg::BrowseOutputFile(std::string* path) {
    // A bare start name is shown in the folder of the default file, not the program's.
    return dialog::RunSaveFileDialog(GetSafeHwnd(), path, default_name_, DefaultFolder());
}

void CSetHjn_G_Dlg::FocusPath() {
    platform::CDlgItem* path = GetDlgItem(kIdcPath);
    path->SetFocus();
    path->SetSel(0, -1);
}

int CSetHjn_G_Dlg::Refuse(std::string_view text) {
    ShowMessage(text);
    FocusPath();
    return 0;
}

// The tests run from the entry's form to the state of the disk, and the first one that fails shows
// its message. For "/data/out.xml" the folder tests see "/data/", the later ones the whole entry;
// "/data/out" passes the folder tests but is refused for holding no '.'.
int CSetHjn_G_Dlg::CheckOutputPath() {
    const std::string entry = PathText();
    if (dialog::IsBlankEntry(entry)) {
        return Refuse("ﾌｧｲﾙ名を指定してください。");
    }
    const std::string folder = dialog::FolderPart(entry, dialog::kNativePaths);
    {
        dialog::DirOpe dir;
        const int drive = dir.CheckDrive(folder);
        if (drive == -1) {
            return Refuse("ﾌｫﾙﾀﾞｰの入力に誤りがあります。");
        }
        if (drive == 0) {
            return Refuse(
                "ﾄﾞﾗｲﾌﾞの準備ができていません。\nﾃﾞｨｽｸを挿入して処理をやり直してください。");
        }
        if (dir.change(folder) == 0) {
            return Refuse("存在しないﾌｫﾙﾀﾞｰが指定されました。");
        }
    }
    if (!dialog::FileNameAcceptable(entry, dialog::kNativePaths)) {
        return Refuse("ファイル名を指定して下さい。");
    }
    // What the writer would meet, asked now while the user can still choose another path.
    if (const platform::FileResult target = platform::CheckOutputTarget(entry); !target) {
        return Refuse(TargetRefusal(target));
    }
    return 1;
}

// Looks at output_text_, so UpdateData(TRUE) must have run. With a fixed path the question is
// skipped and an existing file counts as agreed. Any exception counts as a no, which keeps the
// dialog open and the file untouched.
int CSetHjn_G_Dlg::ConfirmOverwrite() {
    try {
        // Whatever is at the path counts, also a file this program could not open: it is
        // about to be replaced.
        const bool exists = platform::AnythingAt(output_text_);
        if (exists && path_fixed_ != 1 &&
            ShowMessage("同名のファイルが存在します。 上書きしてもよろしいですか？",
                        platform::kMbYesNoExclamation) != platform::MbAnswer::Yes) {
            FocusPath();
            return 0;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}
