// The global library objects of the run. The application makes them at start and deletes
// them at the end; every other part uses them through these pointers and never deletes them.
// Each is null before it is made and after it is deleted.
#pragma once

class CJetAccess;
class CConv;
class CYmd;
class CKumiSen;
class CKaikei;
class CDenModify;

extern CJetAccess* g_jet_access;  // every database operation
extern CConv* g_conv;             // text and number conversion
extern CYmd* g_ymd;               // era-date conversion
extern CKumiSen* g_kumisen;       // passed to CKaikei only
extern CKaikei* g_kaikei;         // accounting calculations
extern CDenModify* g_den_modify;  // registered with g_kaikei only
