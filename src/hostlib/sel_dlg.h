// The selection library's data-set selection dialogs, over the user interface's selection
// interaction: CAccSelDlg lists the data sets of the open accounting database, CMembSelDlg
// (cooperative edition) lists them with their member codes and can be preset from an
// environment record. Choosing a row makes that data set the open one of the database object.
//
// The library works on the objects handed to it once with KavSel_InitClass, as the maker's
// library does.
// Errors: a database that cannot list its data sets shows one message box (caption
// "法人税のヴァルド（減価償却）", exclamation icon) and DoModal returns kSelFailed; a chosen
// data set that cannot be opened shows one and DoModal returns kSelOther, so that the caller
// offers the selection again.
#pragma once

#include <string>

#include "hostlib/records.h"
#include "platform/window.h"

class CJetAccess;
class CConv;
class CSemaFile;

// Results of DoModal.
inline constexpr int kSelChosen = 1;     // a data set was chosen and is now the open one
inline constexpr int kSelCancelled = 2;  // the user cancelled
inline constexpr int kSelOther = 0;      // closed without a choice in another way
inline constexpr int kSelFailed = -1;    // the dialog could not be shown (message shown)

// Hands the library the database object and the conversion object its dialogs work on (null
// pointers take them back). Returns 1.
int KavSel_InitClass(CJetAccess* jet, CConv* conv);

// "2023/04/01～2024/03/31" for the period 20230401 to 20240331 (the text the dialogs list).
std::string FormatSelectPeriod(long from, long to);

class CAccSelDlg {
public:
    explicit CAccSelDlg(platform::CWnd* parent);
    virtual ~CAccSelDlg() = default;

    // Shows the dialog modally: kSelChosen (the chosen data set is open in the database
    // object), kSelCancelled, kSelOther or kSelFailed.
    virtual int DoModal();

    // The key of the data set chosen by the last DoModal; empty when none.
    const std::string& SelectedDataId() const { return selected_id_; }

protected:
    // Shows the data sets under caption (with their member codes when member_codes), the row
    // of preset_id preset, and opens the one chosen. Results as DoModal.
    int RunSelect(const char* caption, bool member_codes, const std::string& preset_id);
    // Called after the chosen data set has been opened; 1 to accept the choice.
    virtual int OnChosen() { return 1; }

    platform::CWnd* parent_;
    std::string selected_id_;
};

class CMembSelDlg : public CAccSelDlg {
public:
    explicit CMembSelDlg(platform::CWnd* parent);

    // Presets the choice from env (its data_id); null presets nothing.
    void SetEnvInfo(const S_ENV* env);
    // Fills env with the environment record of the data set chosen by the last DoModal, as
    // read when it was chosen (so it stays valid after the database is closed). 1 when
    // filled, 0 when nothing has been chosen or env is null.
    int GetSelectedEnvInfo(S_ENV* env) const;

    // Shows the dialog modally; results as CAccSelDlg::DoModal. The semaphore object, when
    // set, records the chosen data set.
    int DoModal() override;

    CSemaFile* m_pSemaFile = nullptr;  // the application's semaphore object; not owned

private:
    int OnChosen() override;

    std::string preset_id_;
    S_ENV selected_env_{};
    bool has_env_ = false;
};
