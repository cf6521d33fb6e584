// The application class of the framework: a program has one global object of a class
// derived from CWinApp; its constructor registers it (AfxGetApp), and the program's main()
// returns AfxWinMain(argc, argv), which stores the command-line text, calls InitInstance
// and, as no message loop runs here, ExitInstance. The object's destructor runs at process
// end, after main() has returned, as the framework's does.
//
// Errors: AfxWinMain returns -1 when no application object is registered.
#pragma once

#include <string>

namespace platform {

using BOOL = int;
inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

class CWinApp {
public:
    // Registers this object as the program's application, unless one already is.
    CWinApp();
    // Unregisters it, when it is the registered one.
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Start-up work. TRUE goes on to Run, FALSE ends the program at once (after
    // ExitInstance). The base returns TRUE.
    virtual BOOL InitInstance();
    // What runs after a successful InitInstance; with no message loop it only calls
    // ExitInstance and returns its result.
    virtual int Run();
    // Clean-up before the program ends; its result is the process exit status. The base
    // returns 0.
    virtual int ExitInstance();

    // The command-line text: the arguments after the program's name, joined by single
    // blanks; empty when there are none. Valid for the object's lifetime.
    const char* m_lpCmdLine = "";

private:
    friend int AfxWinMain(int argc, char** argv);
    std::string command_line_;
};

// The registered application object; nullptr when there is none.
CWinApp* AfxGetApp();

// The arguments after argv[0] joined by single blanks ("" when argc is 1 or less).
std::string JoinCommandLine(int argc, const char* const* argv);

// The framework's program body: stores the command line in the registered application,
// calls InitInstance, then ExitInstance (on FALSE) or Run (on TRUE), and returns that
// result as the exit status. -1 when no application object exists.
int AfxWinMain(int argc, char** argv);

}  // namespace platform
