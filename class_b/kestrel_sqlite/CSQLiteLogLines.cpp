/*
 * Turns the events about the write-ahead log of a moved or removed database file into lines of the
 * service's log. The two functions at the end return callbacks that differ only in how they find
 * the log; both hand the event to one function, which writes the renames first and then how
 * folding the log into the database ended. Nothing is kept between events, so each line is built
 * from its event alone.
 */
#include "kestrel_sqlite/CSQLiteLogLines.h"

#include "extended/CLog.h"
#include "extended/CMasterController.h"

namespace {
// 'LOG' and 'INDEX', or the one of them that has a name.
std::string keptNames(const CSQLiteLogEvent& event) {
    // With one name empty, joining the two gives just the other: a log name 'a' and no index give
    // 'a' in quotes. Both empty would give a bare pair of quotes, so logFold asks for this text
    // only when at least one is set.
    if (event.keptLog.empty() || event.keptIndex.empty())
        return "'" + event.keptLog + event.keptIndex + "'";
    return "'" + event.keptLog + "' and '" + event.keptIndex + "'";
}

void logMoves(CLog& log, const std::vector<CSQLiteLogMove>& moves) {
    // Successful renames aside are gathered rather than logged in the loop, so that a log and its
    // index share one warning. The pointers lead into the caller's vector, which does not change
    // during the call.
    std::vector<const CSQLiteLogMove*> aside;
    for (const CSQLiteLogMove& move : moves) {
        // Failures are tested before the direction of the move, so a rename back that failed is
        // logged as an error and not as done. An empty target means there is no new name to
        // report.
        if (!move.failure.empty() && move.to.empty())
            log.log(hlx::CException::error,
                    HLX_MSG("The log file '%1' of a database file that was moved or removed while the service ran "
                            "cannot be renamed aside: %2")
                        .push(move.from)
                        .push(move.failure),
                    0);
        else if (!move.failure.empty())
            log.log(hlx::CException::error,
                    HLX_MSG("The log file '%1' of a database file that was moved or removed while the service ran "
                            "cannot be renamed to '%2': %3")
                        .push(move.from)
                        .push(move.to)
                        .push(move.failure),
                    0);
        else if (move.back)
            log.log(hlx::CException::warning,
                    HLX_MSG("The log file '%1' was renamed back to '%2': its database file is back at its path.")
                        .push(move.from)
                        .push(move.to),
                    0);
        else
            aside.push_back(&move);
    }
    // The log comes before the index.
    if (aside.size() == 2)
        log.log(hlx::CException::warning,
                HLX_MSG("The write-ahead log '%1' and index '%2' of a database file that was moved or removed "
                        "while the service ran were renamed to '%3' and '%4'.")
                    .push(aside[0]->from)
                    .push(aside[1]->from)
                    .push(aside[0]->to)
                    .push(aside[1]->to),
                0);
    else if (aside.size() == 1)
        log.log(hlx::CException::warning,
                HLX_MSG("The log file '%1' of a database file that was moved or removed while the service ran "
                        "was renamed to '%2'.")
                    .push(aside[0]->from)
                    .push(aside[0]->to),
                0);
}

// The outcome decides the advice: after a fold the kept files may be deleted, but when the fold
// was held off or failed they must stay with the database file, as they may hold changes it lacks.
// In each pair of branches the one with names is tested first, so the second serves events without
// any. Another outcome writes no line.
void logFold(CLog& log, const CSQLiteLogEvent& event) {
    const bool named = !event.keptLog.empty() || !event.keptIndex.empty();
    if (event.fold == CSQLiteLogFold::folded && named)
        log.log(hlx::CException::warning,
                HLX_MSG("The last session of a database file that was moved or removed while the service ran "
                        "folded its write-ahead log into it, wherever the file lies now: it holds every change "
                        "that its sessions made, and %1 may be deleted.")
                    .push(keptNames(event)),
                0);
    else if (event.fold == CSQLiteLogFold::folded)
        log.log(hlx::CException::warning,
                HLX_MSG("The last session of a database file that was moved or removed while the service ran "
                        "folded its write-ahead log into it, wherever the file lies now: it holds every change "
                        "that its sessions made."),
                0);
    else if (event.fold == CSQLiteLogFold::held && named)
        log.log(hlx::CException::warning,
                HLX_MSG("The last session of a database file that was moved or removed while the service ran "
                        "could not fold its write-ahead log into it, since another program holds the file: keep "
                        "%1 with the file.")
                    .push(keptNames(event)),
                0);
    else if (event.fold == CSQLiteLogFold::held)
        log.log(hlx::CException::warning,
                HLX_MSG("The last session of a database file that was moved or removed while the service ran "
                        "could not fold its write-ahead log into it, since another program holds the file."),
                0);
    else if (event.fold == CSQLiteLogFold::failed && named)
        log.log(hlx::CException::warning,
                HLX_MSG("The last session of a database file that was moved or removed while the service ran "
                        "could not fold its write-ahead log into it (%1): keep %2 with the file.")
                    .push(event.foldFailure)
                    .push(keptNames(event)),
                0);
    else if (event.fold == CSQLiteLogFold::failed)
        log.log(hlx::CException::warning,
                HLX_MSG("The last session of a database file that was moved or removed while the service ran "
                        "could not fold its write-ahead log into it (%1).")
                    .push(event.foldFailure),
                0);
}
void logEvent(CLog* log, const CSQLiteLogEvent& event) {
    // Without a log the event is dropped, which lets both callbacks pass a null pointer on
    // unchecked.
    if (log == nullptr)
        return;
    logMoves(*log, event.moves);
    logFold(*log, event);
}
} // namespace

// The callback holds the bare pointer, so a log that is given must outlive every copy of the
// callback.
CSQLiteLogReport logLinesInto(CLog* log) {
    return [log](const CSQLiteLogEvent& event) { logEvent(log, event); };
}

CSQLiteLogReport logLinesOf(CMasterController* host) {
    // The logger is asked for at each event, not when the callback is made, so the host may gain
    // or change its logger in between. The host itself is held as a bare pointer and must outlive
    // the callback; a null host logs nothing.
    return [host](const CSQLiteLogEvent& event) { logEvent(host != nullptr ? host->logger() : nullptr, event); };
}
