#pragma once

#include "kestrel_sqlite/CSQLitePathLogs.h"

class CMasterController;

// The report that logs what happened to the log files of database files moved or removed while the
// service ran, through the host's logger: a warning for each rename and for how the last session of
// such a file ended, an error for a rename that failed. Without a host or a logger it logs nothing;
// the host outlives every connection and the settler.
CSQLiteLogReport logLinesOf(CMasterController* host);
