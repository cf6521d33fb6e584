/*
 * Lets the user pick a data set of the registered database object and opens it. KavSel_InitClass
 * has to be called first, since RunSelect fails without a database object. Both dialogs run
 * through RunSelect, which lists the data sets, shows them, opens the chosen one and then calls
 * the virtual OnChosen. CMembSelDlg uses that call to keep the environment record and to inform
 * the semaphore object.
 */
#include "hostlib/sel_dlg.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "hostlib/jet_access.h"
#include "hostlib/program_texts.h"
#include "hostlib/sema_file.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

using hostlib::kCaption;

// The objects handed over by KavSel_InitClass: the library's one registration per process,
// as the maker's library keeps it.
struct Library {
    CJetAccess* jet = nullptr;
    CConv* conv = nullptr;
};

Library& TheLibrary() {
    static Library library;
    return library;
}

platform::Hwnd OwnerOf(const platform::CWnd* parent) {
    return parent ? parent->GetSafeHwnd() : platform::kNoWindow;
}

}  // namespace

int KavSel_InitClass(CJetAccess* jet, CConv* conv) {
    TheLibrary() = {jet, conv};
    return 1;
}

std::string FormatSelectPeriod(long from, long to) {
    char text[64];
    // Splits yyyymmdd by division: 20230401 gives 2023, then 2304 % 100 = 4, then 1.
    std::snprintf(text, sizeof text, "%04ld/%02ld/%02ld～%04ld/%02ld/%02ld", from / 10000,
                  from / 100 % 100, from % 100, to / 10000, to / 100 % 100, to % 100);
    return text;
}

CAccSelDlg::CAccSelDlg(platform::CWnd* parent) : parent_(parent) {}

int CAccSelDlg::DoModal() {
    return RunSelect("データ選択", false, {});
}

int CAccSelDlg::RunSelect(const char* caption, bool member_codes, const std::string& preset_id) {
    // Cleared first, so that a cancelled or failed run does not leave the key of an earlier
    // choice.
    selected_id_.clear();
    const platform::Hwnd owner = OwnerOf(parent_);
    CJetAccess* jet = TheLibrary().jet;
    std::vector<JetDataSetInfo> sets;
    if (jet == nullptr || jet->ListDataSets(&sets) != kJetOk) {
        platform::MessageBox(owner, "データの一覧を取得できませんでした。", kCaption,
                             platform::kMbOkExclamation);
        return kSelFailed;
    }
    platform::SelectRequest request;
    request.owner = owner;
    request.caption = caption;
    request.show_member_code = member_codes;
    for (const JetDataSetInfo& set : sets) {
        if (!preset_id.empty() && set.data_id == preset_id) {
            // Taken before the row is appended, when the size equals the index this row is about
            // to get.
            request.preset = static_cast<int>(request.rows.size());
        }
        request.rows.push_back({set.data_id, set.company_name,
                                FormatSelectPeriod(set.period_from, set.period_to),
                                set.business_form, member_codes ? set.member_code : ""});
    }
    const platform::SelectAnswer answer = platform::CurrentUi().ShowSelect(request);
    switch (answer.kind) {
        case platform::SelectAnswer::Kind::Cancelled:
            return kSelCancelled;
        case platform::SelectAnswer::Kind::Other:
            return kSelOther;
        case platform::SelectAnswer::Kind::Chosen:
            break;
    }
    // The answer's row indexes request.rows, which is in the order of the list; at() throws for a
    // row outside it, a negative one included.
    const std::string& data_id = request.rows.at(static_cast<std::size_t>(answer.row)).data_id;
    if (jet->OpenDataSet(data_id) != kJetOk) {
        platform::MessageBox(owner, "選択されたデータを開けませんでした。", kCaption,
                             platform::kMbOkExclamation);
        return kSelOther;
    }
    // Must be set before OnChosen, whose override in CMembSelDlg reads it.
    selected_id_ = data_id;
    return OnChosen() ? kSelChosen : kSelOther;
}

CMembSelDlg::CMembSelDlg(platform::CWnd* parent) : CAccSelDlg(parent) {}

void CMembSelDlg::SetEnvInfo(const S_ENV* env) {
    preset_id_ = env ? std::string(platform::FieldText(env->data_id)) : std::string();
}

int CMembSelDlg::GetSelectedEnvInfo(S_ENV* env) const {
    if (env == nullptr || !has_env_) {
        return 0;
    }
    std::memcpy(env, &selected_env_, sizeof *env);
    return 1;
}

int CMembSelDlg::DoModal() {
    // Reset before the dialog runs, so that after a cancel GetSelectedEnvInfo returns 0 instead of
    // handing out the record of an earlier choice.
    has_env_ = false;
    return RunSelect("組合員選択", true, preset_id_);
}

int CMembSelDlg::OnChosen() {
    // Read now: the caller may close the database before it asks for the record.
    selected_env_ = S_ENV{};
    // The database object cannot be null here, because RunSelect has already opened the data set
    // through it.
    has_env_ = TheLibrary().jet->ReadEnv(&selected_env_) == kJetOk;
    if (!has_env_) {
        // An unreadable record does not undo the choice: the key is written into it, so
        // GetSelectedEnvInfo can still tell which data set was chosen.
        platform::SetField(selected_env_.data_id, selected_id_);
        has_env_ = true;
    }
    if (m_pSemaFile != nullptr) {
        m_pSemaFile->SetDataId(selected_id_);
    }
    return 1;
}
