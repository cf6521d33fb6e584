#include "hostlib/globals.h"

CJetAccess* g_jet_access = nullptr;
CConv* g_conv = nullptr;
CYmd* g_ymd = nullptr;
CKumiSen* g_kumisen = nullptr;
CKaikei* g_kaikei = nullptr;
CDenModify* g_den_modify = nullptr;
