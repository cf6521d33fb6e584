#include "app/kavhjn_g_app.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "aggregate/kavhjn_g_kai.h"
#include "app/launch_param.h"
#include "app/schedule_report.h"
#include "app/startup_checks.h"
#include "dialog/set_hjn_g_dlg.h"
#include "hostlib/config.h"
#include "hostlib/conv.h"
#include "hostlib/globals.h"
#include "hostlib/kaikei.h"
#include "hostlib/kumisen.h"
#include "hostlib/library_objects.h"
#include "hostlib/records.h"
#include "hostlib/sel_dlg.h"
#include "hostlib/sema_file.h"
#include "hostlib/uty_file.h"
#include "hostlib/value_mgr.h"
#include "hostlib/ymd.h"
#include "platform/files.h"
#include "platform/host_window.h"
#include "platform/message_box.h"
#include "platform/shown_text.h"

namespace app {

// Record-limit tables of the database library, indices 0 to 91.
const MAXDATACOUNT kMaxDataCountFirst = {
    /*  0 */ 1,   1000, 1000, 1000, -2,  -2,  -2,  1,       1,      1,
    /* 10 */ 1,   1,    9,    99,   99,  400, 400, 1000,    1,      999,
    /* 20 */ 999, 99,   999,  999,  -2,  99,  600, 4000000, -2,     999,
    /* 30 */ 400, 99,   1,    -2,   99,  -2,  -2,  1,       1,      -2,
    /* 40 */ -2,  150,  1,    16,   1,   1,   1,   30,      30,     30,
    /* 50 */ 30,  30,   30,   30,   100, -2,  200, 30,      1,      1,
    /* 60 */ 50,  49,   1,    999,  1,   999, 1,   -2,      999,    -2,
    /* 70 */ 150, 150,  150,  999,  999, -2,  -2,  1,       999999, -2,
    /* 80 */ 1,   -2,   -2,   1,    1,   16,  1,   -2,      1,      -2,
    /* 90 */ 1,   -2,
};

// The first table with other limits at indices 24, 33, 35, 36, 39, 40, 55, 56 and 79.
const MAXDATACOUNT kMaxDataCountSecond = {
    /*  0 */ 1,   1000, 1000, 1000, -2,  -2,  -2,  1,       1,      1,
    /* 10 */ 1,   1,    9,    99,   99,  400, 400, 1000,    1,      999,
    /* 20 */ 999, 99,   999,  999,  75,  99,  600, 4000000, -2,     999,
    /* 30 */ 400, 99,   1,    5,    99,  5,   5,   1,       1,      5,
    /* 40 */ 5,   150,  1,    16,   1,   1,   1,   30,      30,     30,
    /* 50 */ 30,  30,   30,   30,   100, 3,   30,  30,      1,      1,
    /* 60 */ 50,  49,   1,    999,  1,   999, 1,   -2,      999,    -2,
    /* 70 */ 150, 150,  150,  999,  999, -2,  -2,  1,       999999, 5,
    /* 80 */ 1,   -2,   -2,   1,    1,   16,  1,   -2,      1,      -2,
    /* 90 */ 1,   -2,
};

namespace {

constexpr const char* kProductName = "ヨルミナ１２";
constexpr const char* kMsgStopped = "減価償却の集計を中止します。";
constexpr const char* kMsgWritten = "減価償却の集計結果を正常に出力しました。";
// The note of a run whose schedule report ([Output] Report=1) could not be made.
constexpr const char* kMsgNoReport = "（報告書（HTML）は作成できませんでした。）";
constexpr const char* kMsgInitFailed = "ﾌｧｲﾙｱｸｾｽの初期化に失敗しました。\n";
constexpr const char* kMsgNoSystemFile = "システムファイルが存在しません。\n";
constexpr const char* kMsgDatabaseFromEnvironment = "（環境変数 KAVHJN_DB の指定です）";
constexpr const char* kMsgDatabaseFromConfiguration =
    "（kavhjn_g.ini の [Database] Path の指定です。別のデータベースは環境変数 KAVHJN_DB でも"
    "指定できます）";
// A writer stopped in the middle of a change: the data are intact, and the tool's first open
// rolls the change back; the program itself only reads.
constexpr const char* kMsgInterrupted =
    "会計データベースは、更新の途中で中断されたままです（データは失われていません）。\n"
    "元に戻すには、データベースツールで一度 kavjet list ";
constexpr const char* kMsgInterruptedEnd = " を実行してください。";
// A journal or log beside the database that someone who may not write the database could have
// placed or changed: the program does not read it, and says whose file it is and where.
constexpr const char* kMsgForeignFile =
    "会計データベースの横にある次のファイルは、データベースに書き込めない人が置いたり"
    "書き換えたりできるため、使いません（データベースは変更していません）。";
constexpr const char* kMsgForeignFileAdvice =
    "データベースの所有者が内容を確かめてから、このファイルを取り除いてください。";
constexpr const char* kMsgIndividual =
    "選択されたデータは、経営形態が『個人』です。\n\n『個人』データは選択できません。";
constexpr int kPathBufferSize = 260;
constexpr int kManagementDb = 1;
constexpr short kBusinessFormIndividual = 2;

// Why the journal or log is not used, as the message says it.
std::string ForeignFileReason(const platform::CompanionCheck& file) {
    switch (file.trust()) {
        case platform::CompanionTrust::kNotPlainFile:
            return "普通のファイルではありません。";
        case platform::CompanionTrust::kOtherOwner:
            return "データベースの所有者（" + file.database_owner() +
                   "）のファイルではありません。";
        case platform::CompanionTrust::kWritableByOthers:
            return "データベースに書き込めない人も書き込めます。";
        case platform::CompanionTrust::kFolderOpen:
            return "フォルダーで、データベースに書き込めない人もこのファイルを置き換えられます。";
        case platform::CompanionTrust::kCannotRemove:
            return "このユーザーでは、元に戻したあとに取り除けません。";
        case platform::CompanionTrust::kAbsent:
        case platform::CompanionTrust::kAllowed:
            break;
    }
    return {};
}

// The message for a management database that is not there: the host's own text first, then
// where the program looked and where that path came from.
std::string NoDatabaseMessage(const std::string& db_path) {
    const bool from_environment = platform::GetEnvNonEmpty("KAVHJN_DB").has_value();
    return std::string(kMsgNoSystemFile) +
           "会計データベース: " + platform::ShownText(platform::NativeToUtf8(db_path), 200) + "\n" +
           (from_environment ? kMsgDatabaseFromEnvironment : kMsgDatabaseFromConfiguration);
}

// A database path given in KAVHJN_DB relative to the directory the program was started in
// keeps naming that file after the program moves to its own folder.
void AnchorDatabaseVariable() {
    const std::optional<std::string> db = platform::GetEnvNonEmpty("KAVHJN_DB");
    if (db && !platform::IsAbsolutePath(*db)) {
        const std::string absolute = platform::JoinPath(platform::CurrentDirectory(), *db);
        platform::SetEnv("KAVHJN_DB", absolute);
    }
}

}  // namespace

std::string InitFailedMessage(short result, const std::string& db_path) {
    // The journal or log the library did not use: whose it is, where, and why.
    if (result == kJetForeignFile && g_jet_access != nullptr &&
        g_jet_access->RefusedCompanion() != nullptr) {
        const platform::CompanionCheck& file = *g_jet_access->RefusedCompanion();
        return std::string(kMsgForeignFile) + "\nファイル：" +
               platform::ShownText(platform::NativeToUtf8(file.path()), 200) + "\n所有者：" +
               file.who() + "\n" + ForeignFileReason(file) + "\n" + kMsgForeignFileAdvice;
    }
    if (result != kJetInterrupted) {
        return kMsgInitFailed;
    }
    return kMsgInterrupted + platform::ShownText(platform::NativeToUtf8(db_path), 200) +
           kMsgInterruptedEnd;
}

CKavHjn_G_App::CKavHjn_G_App() : CKavHjn_G_App(MakeSystemEnvironment()) {}

CKavHjn_G_App::CKavHjn_G_App(std::unique_ptr<Environment> environment)
    : environment_(std::move(environment)) {}

CKavHjn_G_App::~CKavHjn_G_App() {
    if (launched_) {
        platform::SetForegroundWindow(parent_wnd_);
        platform::EnableWindow(parent_wnd_, platform::TRUE);
        platform::PostMessageA(parent_wnd_, notify_msg_, platform::WParam{function_no_},
                               platform::LParam{result_code_});
    }
    if (db_open_ == 1 && g_jet_access != nullptr) {
        g_jet_access->Term();
    }
    hostlib::DeleteLibraryObjects();
    CValueMgr::Instance()->Release();
}

int CKavHjn_G_App::ExitInstance() {
    run_marker_.Close();
    host_marker_.Close();
    // Run unlaunched (by a script, say), the exit status says what the closing message says:
    // 0 written, 1 stopped or cancelled, 2 failed. A launched run tells its window instead.
    return launched_ ? 0 : result_code_;
}

int CKavHjn_G_App::ParseLaunchParam(std::string_view command_line) {
    LaunchFields fields{parent_wnd_, notify_msg_, function_no_, out_path_};
    const int parsed = ParseLaunchString(command_line, fields);
    parent_wnd_ = fields.parent_wnd;
    notify_msg_ = fields.notify_msg;
    function_no_ = fields.function_no;
    out_path_ = std::move(fields.out_path);
    return parsed;
}

int CKavHjn_G_App::Stop(int code) {
    result_code_ = code;
    return 0;
}

void CKavHjn_G_App::Message(std::string_view text, bool information) const {
    platform::MessageBox(parent_wnd_, text, kCaption,
                         information ? platform::kMbOkInformation : platform::kMbOkExclamation);
}

platform::BOOL CKavHjn_G_App::InitInstance() {
    try {
        // The user interface the environment asks for, set up before the program moves to its
        // own folder, so that relative paths of the answers and transcript files keep working.
        platform::CurrentUi();
        if (RunStartSequence() && SelectDataSet()) {
            RunConditionsAndAggregation();
        }
    } catch (const std::exception& error) {
        // An answer script that does not fit the run, or a failure no step could report.
        std::fprintf(stderr, "kavhjn_g: %s\n", error.what());
        result_code_ = kResultFailed;
    }
    return platform::FALSE;
}

int CKavHjn_G_App::RunStartSequence() {
    // This framework ties no dialog behaviour to the system version, so a version setting
    // for current systems has no counterpart here.
    // The configuration, read once for the run: a KAVHJN_DB relative to the directory the
    // program was started in keeps naming that file after the move to the program folder.
    AnchorDatabaseVariable();
    config_.emplace(hostlib::LoadProgramConfig(environment_->ProgramFolder()));
    access_word_ = config_->config().access_word;
    CValueMgr* const values = CValueMgr::Instance();
    // The launching product's name, before the launch string is looked at.
    values->Set(kProductName, 0);
    // The launch string; a launching window is disabled for the whole run.
    if (ParseLaunchParam(m_lpCmdLine)) {
        launched_ = 1;
        parent_obj_ = std::make_unique<platform::CWnd>(parent_wnd_);
        platform::EnableWindow(parent_wnd_, platform::FALSE);
    }
    // The clock, then the single-run and the bookkeeping-family markers.
    if (!CheckSystemDate(environment_->LocalYear(), parent_wnd_)) {
        return Stop(kResultFailed);
    }
    if (!CheckMarker(kRunMarkerName, kMsgAlreadyRunning, run_marker_, parent_wnd_) ||
        !CheckMarker(kHostMarkerName, kMsgHostRunning, host_marker_, parent_wnd_)) {
        return Stop(kResultFailed);
    }
    // Every later relative name is resolved in the program's own folder.
    platform::SetCurrentDirectory(environment_->ProgramFolder());
    // Memory, the host program, the start drive and the program level.
    if (!CheckMemory(environment_->AvailableMemory(), parent_wnd_)) {
        return Stop(kResultFailed);
    }
    InitJetAccessDLL();
    InitWinLibDLL();
    const std::string current_dir = platform::CurrentDirectory();
    const int edition = values->GetNo();
    if (!CheckHostProgram(current_dir, edition, parent_wnd_) ||
        !CheckStartDrive(environment_->CurrentDriveKind(), parent_wnd_) ||
        !CheckProgramLevel(current_dir, parent_wnd_)) {
        return Stop(kResultFailed);
    }
    g_jet_access = new (std::nothrow) CJetAccess();
    if (g_jet_access == nullptr) {
        Message(kMsgNoMemoryCloseApps);
        return Stop(kResultFailed);
    }
    JET_VERSION version{};
    const short got_version = g_jet_access->GetVersion(&version);
    if (!CheckLibraryVersion(got_version, version, parent_wnd_)) {
        return Stop(kResultFailed);
    }
    g_jet_access->MasterInit(kMaxDataCountFirst, kMaxDataCountSecond);
    // The management database: its path, its file, then opening it.
    const CUtyFile uty;
    char db_path[platform::NativeBufferSize(kPathBufferSize)] = {};
    const int kind = (edition >= kCoopEdition || values->GetOSType() >= 3) ? 4 : 8;
    if (!uty.GetFilePath(kManagementDb, db_path, kPathBufferSize, kind)) {
        Message("管理DBファイルのパスが取得できませんでした。", true);
        return Stop(kResultFailed);
    }
    if (g_jet_access->CheckFile(db_path) != 0) {
        Message(NoDatabaseMessage(db_path));
        return Stop(kResultFailed);
    }
    if (const short init = g_jet_access->Init(access_word_.c_str(), 0, 0, nullptr); init != 0) {
        Message(InitFailedMessage(init, db_path));
        return Stop(kResultFailed);
    }
    db_open_ = 1;
    if (!CreateAccountingObjects()) {
        Message(kMsgNoMemoryCloseApps);
        return Stop(kResultFailed);
    }
    const auto check_file = [](const char* name) { return g_jet_access->CheckFile(name); };
    if (!CheckProgramFiles(check_file, edition, parent_wnd_)) {
        return Stop(kResultFailed);
    }
    KavSel_InitClass(g_jet_access, g_conv);
    sema_file_.reset(new (std::nothrow) CSemaFile());
    if (!sema_file_) {
        Message(kMsgNoMemoryCloseApps);
        return Stop(kResultFailed);
    }
    return 1;
}

int CKavHjn_G_App::CreateAccountingObjects() {
    return hostlib::MakeLibraryObjects();
}

int CKavHjn_G_App::CheckCompanyForm() const {
    const auto kanri = std::unique_ptr<S_KANRI>(new (std::nothrow) S_KANRI{});
    const auto kanri2 = std::unique_ptr<S_KANRI2>(new (std::nothrow) S_KANRI2{});
    if (!kanri || !kanri2) {
        Message("ﾒﾓﾘが不足しています。");
        return -1;
    }
    if (g_jet_access->ReadKanri(kanri.get()) != 0) {
        Message("管理ﾌｧｲﾙの読み込みに失敗しました。");
        return -1;
    }
    if (g_jet_access->ReadKanri2(kanri2.get()) != 0) {
        Message("管理２ﾌｧｲﾙの読み込みに失敗しました。");
        return -1;
    }
    return kanri->business_form == kBusinessFormIndividual ? 2 : 0;
}

int CKavHjn_G_App::SelectDataSet() {
    const bool coop = CValueMgr::Instance()->GetNo() == kCoopEdition;
    std::unique_ptr<S_ENV> saved_env;  // the rejected choice, to preset the next pass
    while (true) {
        CAccSelDlg account_dialog(parent_obj_.get());
        CMembSelDlg member_dialog(parent_obj_.get());
        int result = kSelOther;
        if (coop) {
            member_dialog.m_pSemaFile = sema_file_.get();
            member_dialog.SetEnvInfo(saved_env.get());
            result = member_dialog.DoModal();
        } else {
            result = account_dialog.DoModal();
        }
        if (result == kSelChosen) {
            // A read failure (-1) goes on too: the conditions dialog reads the same records
            // and reports the failure where the run ends.
            if (CheckCompanyForm() != 2) {
                return 1;
            }
            Message(kMsgIndividual);
            g_jet_access->Term();
            // Reopened without a look at the result, a database that does not open again
            // would only make every later pass fail, so the run stops here instead.
            if (g_jet_access->Init(access_word_.c_str(), 0, 0, nullptr) != 0) {
                db_open_ = 0;
                Message(kMsgInitFailed);
                return Stop(kResultFailed);
            }
            if (coop) {
                if (!saved_env) {
                    saved_env = std::make_unique<S_ENV>();
                }
                member_dialog.GetSelectedEnvInfo(saved_env.get());
            }
            continue;
        }
        if (result == kSelCancelled) {
            if (!launched_) {
                Message(kMsgStopped);
            }
            sema_file_.reset();
            return Stop(kResultStopped);
        }
        if (result == kSelFailed) {
            // The dialog could not list the data sets (its message shown).
            return Stop(kResultFailed);
        }
    }
}

void CKavHjn_G_App::RunConditionsAndAggregation() {
    CSetHjn_G_Dlg dialog(parent_obj_.get());
    dialog.SetOutputText(out_path_);
    if (dialog.DoModal() == kDlgCancel) {
        if (!launched_) {
            Message(kMsgStopped);
        }
        result_code_ = kResultStopped;
        return;
    }
    const std::string path = dialog.OutputText();
    if (!Aggregate(path)) {
        return;
    }
    // Remembered only now: a path that could not be written is not proposed again.
    dialog.RememberPath();
    // The report is made once the aggregator's lines are gone, apart from the run: whatever
    // becomes of it, the file is written and the launching program is told so.
    ReportOutcome report;
    try {
        report = WriteReportIfAsked(environment_->ProgramFolder(), path);
    } catch (const std::bad_alloc&) {
        report.asked = true;
        report.problem = "out of memory";
    }
    if (!launched_) {
        Message(report.asked && !report.written ? std::string(kMsgWritten) + "\n" + kMsgNoReport
                                                : std::string(kMsgWritten),
                true);
    }
}

bool CKavHjn_G_App::Aggregate(const std::string& path) {
    CKavHjn_G_Kai aggregator(parent_wnd_);
    if (!aggregator.SetCondition(path, function_no_)) {
        if (!launched_) {
            Message(kMsgStopped);
        }
        result_code_ = kResultFailed;
        return false;
    }
    if (!aggregator.Execute(parent_wnd_)) {
        if (!launched_) {
            Message(kMsgStopped);
        }
        // A file that could not be written is a failure (its message shown), not a stop.
        result_code_ = aggregator.output_failed() ? kResultFailed : kResultStopped;
        return false;
    }
    return true;
}

}  // namespace app
