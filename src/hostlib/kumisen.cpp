#include "hostlib/kumisen.h"

CKumiSen::CKumiSen(CJetAccess* /*jet*/, int /*mode*/) {}

CDenModify::CDenModify(CJetAccess* /*jet*/, CKaikei* /*kaikei*/) {}
