// kavhjn_g: the depreciation link component. The application object (app.cpp) does the run.
#include "platform/winapp.h"

int main(int argc, char** argv) {
    return platform::AfxWinMain(argc, argv);
}
