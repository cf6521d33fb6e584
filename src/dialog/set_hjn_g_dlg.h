// The conditions dialog, in its first, temporary form: it shows nothing and asks nothing yet,
// and only settles the output path the run writes to. The full dialog (company name, period,
// output path with browsing and checks, the remembered path per data set) replaces it with
// the same DoModal / output-text shape.
//
// The path: the fixed one set before DoModal (the launching program's), else the default
// "<documents folder>/法人税(減価償却用)_<data_id>.xml" in the user's documents folder, or
// in the system's temporary folder when there is no documents folder.
// Errors: none; DoModal always returns kDlgOk.
#pragma once

#include <string>
#include <utility>

#include "platform/window.h"

inline constexpr int kDlgOk = 1;
inline constexpr int kDlgCancel = 2;

class CSetHjn_G_Dlg {
public:
    explicit CSetHjn_G_Dlg(platform::CWnd* parent);

    // The output text: set before DoModal to fix the path; after DoModal, the path confirmed.
    void SetOutputText(std::string path) { output_text_ = std::move(path); }
    const std::string& OutputText() const { return output_text_; }

    // Settles the output text (the fixed path, else the default for the open data set) and
    // returns kDlgOk.
    int DoModal();

    // The default output path for data_id: in the documents folder, else the temporary one.
    static std::string DefaultOutputPath(const std::string& data_id);

private:
    platform::CWnd* parent_;
    std::string output_text_;
};
