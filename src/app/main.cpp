// kavhjn_g: the depreciation link component. The application object (app.cpp) does the run.
#include "platform/files.h"
#include "platform/winapp.h"

int main(int argc, char** argv) {
    platform::IgnoreWriteSignals();
    return platform::AfxWinMain(argc, argv);
}
