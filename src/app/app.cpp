// The program's one application object, constructed before main() and destroyed at process
// end, when it reports the result to the launching window.
#include "app/kavhjn_g_app.h"

namespace {
app::CKavHjn_G_App the_app;
}  // namespace
