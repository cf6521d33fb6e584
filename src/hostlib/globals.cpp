/*
 * Defines the per-thread library pointers, constant-initialized to null so that reading one needs
 * no run-time initialization.
 */
#include "hostlib/globals.h"

thread_local constinit CJetAccess* g_jet_access = nullptr;
thread_local constinit CConv* g_conv = nullptr;
thread_local constinit CYmd* g_ymd = nullptr;
thread_local constinit CKumiSen* g_kumisen = nullptr;
thread_local constinit CKaikei* g_kaikei = nullptr;
thread_local constinit CDenModify* g_den_modify = nullptr;
