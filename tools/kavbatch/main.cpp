// kavbatch: every corporate data set of an accounting database exported in one run; the
// batch lives in kavbatch_core.
#include "kavbatch/batch.h"
#include "platform/files.h"

int main(int argc, char** argv) {
    platform::IgnoreWriteSignals();
    return kavbatch::RunKavbatch(argc, argv);
}
