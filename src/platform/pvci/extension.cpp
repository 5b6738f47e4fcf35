// The collation "PVCI" as a loadable SQLite extension, so that the standard
// sqlite3 shell can read, check, change and back up a region database:
//
//   sqlite> .load build-release/src/pvci
//
// The shell looks for the entry point named after the file
// (sqlite3_pvci_init); sqlite3_extension_init serves a loader that asks
// for the default name. The comparison is the program's own (pvci.h).
#include "../table/pvci.h"
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

namespace {
int collate(void *, int la, const void *a, int lb, const void *b)
{
    return Pvci::compareUtf8(a, std::size_t(la), b, std::size_t(lb));
}
}

extern "C" {
#ifdef __GNUC__
__attribute__((visibility("default")))
#endif
int sqlite3_pvci_init(sqlite3 *db, char **, const sqlite3_api_routines *api)
{
    SQLITE_EXTENSION_INIT2(api);
    return sqlite3_create_collation(db, "PVCI", SQLITE_UTF8, nullptr, collate);
}

#ifdef __GNUC__
__attribute__((visibility("default")))
#endif
int sqlite3_extension_init(sqlite3 *db, char **error, const sqlite3_api_routines *api)
{
    return sqlite3_pvci_init(db, error, api);
}
}
