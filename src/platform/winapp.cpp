/*
 * Keeps one process-wide pointer to the application object and drives that object through start-up
 * and exit. The constructor and destructor set and clear the pointer, and AfxWinMain reads it, so
 * the object must be constructed before AfxWinMain is called.
 */
#include "platform/winapp.h"

namespace platform {

namespace {

// The one registration the framework keeps: the program's application object.
CWinApp*& RegisteredApp() {
    // A function-local static is ready at its first use, so a global application object can
    // register from its constructor whatever the order of static initialisation.
    static CWinApp* app = nullptr;
    return app;
}

}  // namespace

CWinApp::CWinApp() {
    if (RegisteredApp() == nullptr) {
        RegisteredApp() = this;
    }
}

CWinApp::~CWinApp() {
    if (RegisteredApp() == this) {
        RegisteredApp() = nullptr;
    }
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    return ExitInstance();
}

int CWinApp::ExitInstance() {
    return 0;
}

CWinApp* AfxGetApp() {
    return RegisteredApp();
}

std::string JoinCommandLine(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            text.push_back(' ');
        }
        text += argv[i] != nullptr ? argv[i] : "";
    }
    return text;
}

int AfxWinMain(int argc, char** argv) {
    CWinApp* const app = AfxGetApp();
    if (app == nullptr) {
        return -1;
    }
    app->command_line_ = JoinCommandLine(argc, argv);
    // Points into command_line_, so it is set after that string and before InitInstance can read
    // it.
    app->m_lpCmdLine = app->command_line_.c_str();
    if (!app->InitInstance()) {
        return app->ExitInstance();
    }
    return app->Run();
}

}  // namespace platform
