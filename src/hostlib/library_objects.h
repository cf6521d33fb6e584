// Making and deleting the global library objects of a run (hostlib/globals.h) over the
// database object g_jet_access: one place for the order the objects depend on each other in.
#pragma once

namespace hostlib {

// Makes, in this order and each only while null, g_conv, g_ymd, g_kumisen (over g_jet_access),
// g_kaikei and g_den_modify, and registers g_den_modify with g_kaikei. 1 when all exist; 0 at
// the first that cannot be made (the ones made so far stay, for DeleteLibraryObjects).
int MakeLibraryObjects();

// Deletes, in this order and each only when not null, g_jet_access, g_conv, g_ymd, g_kaikei,
// g_den_modify and g_kumisen, and clears the pointers.
void DeleteLibraryObjects();

}  // namespace hostlib
