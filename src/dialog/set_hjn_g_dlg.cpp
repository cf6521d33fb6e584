#include "dialog/set_hjn_g_dlg.h"

#include "hostlib/globals.h"
#include "hostlib/jet_access.h"
#include "hostlib/uty_file.h"
#include "platform/files.h"

namespace {
constexpr int kDocumentsFolder = 5;
constexpr int kPathSize = 260;
}  // namespace

CSetHjn_G_Dlg::CSetHjn_G_Dlg(platform::CWnd* parent) : parent_(parent) {}

std::string CSetHjn_G_Dlg::DefaultOutputPath(const std::string& data_id) {
    char folder[kPathSize] = {};
    const CUtyFile uty;
    const std::string base = uty.GetSpecialFolderPath(kDocumentsFolder, folder, kPathSize)
                                 ? std::string(folder)
                                 : platform::TempDirectory();
    return platform::JoinPath(base, "法人税(減価償却用)_" + data_id + ".xml");
}

int CSetHjn_G_Dlg::DoModal() {
    if (output_text_.empty()) {
        const std::string data_id = g_jet_access ? g_jet_access->OpenDataSetId() : std::string();
        output_text_ = DefaultOutputPath(data_id);
    }
    return kDlgOk;
}
