// The global library objects of the run. The application makes them at start and deletes
// them at the end; every other part uses them through these pointers and never deletes them.
// Each is null before it is made and after it is deleted.
//
// Each thread has a set of its own: the component makes and uses them on its one thread;
// the batch tool gives every worker thread its own database connection and objects, so that
// exports run side by side without sharing a cursor or a cache. A thread that made none sees
// null pointers.
#pragma once

class CJetAccess;
class CConv;
class CYmd;
class CKumiSen;
class CKaikei;
class CDenModify;

extern thread_local constinit CJetAccess* g_jet_access;  // every database operation
extern thread_local constinit CConv* g_conv;             // text and number conversion
extern thread_local constinit CYmd* g_ymd;               // era-date conversion
extern thread_local constinit CKumiSen* g_kumisen;       // passed to CKaikei only
extern thread_local constinit CKaikei* g_kaikei;         // accounting calculations
extern thread_local constinit CDenModify* g_den_modify;  // registered with g_kaikei only
