// kavhjn_g: the depreciation link component. The application object (app.cpp) does the run.
#include "kav_version.h"
#include "platform/files.h"
#include "platform/winapp.h"

int main(int argc, char** argv) {
    // No launch string is "--version" (it has no commas): the version alone, nothing run.
    if (kav::PrintVersionIfAsked(argc, argv, "kavhjn_g")) {
        return 0;
    }
    platform::IgnoreWriteSignals();
    return platform::AfxWinMain(argc, argv);
}
