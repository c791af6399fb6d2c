#pragma once

#include "kestrel_sqlite/CSQLitePathLogs.h"

class CLog;
class CMasterController;

// The report that logs what happened to the log files of database files moved or removed while the
// service ran, through the host's logger: a warning for each rename and for how the last session of
// such a file ended, an error for a rename that failed. Without a host or a logger it logs nothing.
// The host's logger is asked for at each event: a session's thread runs while the host stands.
CSQLiteLogReport logLinesOf(CMasterController* host);

// The same lines into a logger resolved beforehand, for the settler's thread, which must not call
// into a host whose destructor may be unloading the plug-ins.
CSQLiteLogReport logLinesInto(CLog* log);
