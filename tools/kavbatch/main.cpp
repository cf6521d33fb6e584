// kavbatch: every corporate data set of an accounting database exported in one run; the
// batch lives in kavbatch_core.
#include <string>
#include <vector>

#include "kavbatch/batch.h"
#include "platform/console.h"
#include "platform/files.h"

int main(int argc, char** argv) {
    platform::IgnoreWriteSignals();
    // Japanese folder names arrive intact (on Windows from the wide command line), and the
    // summary reaches a console in its code page.
    const platform::ConsoleOutput console;
    return kavbatch::RunKavbatch(platform::CommandArguments(argc, argv));
}
