// kavhjn_g: the depreciation link component. For now it opens the configured accounting
// database and lists its data sets; the run sequence is built on top of this.
#include <cstdio>
#include <vector>

#include "hostlib/config.h"
#include "hostlib/jet_access.h"
#include "platform/message_box.h"

int main() {
    const hostlib::ProgramConfig config = hostlib::LoadProgramConfig();
    InitJetAccessDLL();
    CJetAccess jet;
    const char* caption = "法人税のヴァルド（減価償却）";
    if (jet.Init(config.access_word.c_str(), 0, 0, nullptr) != kJetOk) {
        platform::MessageBox(platform::kNoWindow, "ﾌｧｲﾙｱｸｾｽの初期化に失敗しました。\n", caption,
                             platform::kMbOkExclamation);
        return 0;
    }
    std::vector<JetDataSetInfo> sets;
    jet.ListDataSets(&sets);
    std::printf("%s: %zu data sets\n", config.database_path.c_str(), sets.size());
    for (const auto& set : sets) {
        std::printf("  %s  %s  %d  %d-%d\n", set.data_id.c_str(), set.company_name.c_str(),
                    set.business_form, set.period_from, set.period_to);
    }
    jet.Term();
    return 0;
}
