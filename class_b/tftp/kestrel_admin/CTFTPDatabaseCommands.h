#pragma once

#include "standard/CException.h"
#include "standard/CStringMap.h"

#include <string>
#include <vector>

class CTFTPRConsoleHandler;

// The console commands that work on the database. None touches it itself: each hands its request to the
// session's connector task and answers what that returns, or a nak for what it throws.
namespace kestrel_admin::database {

using handler_function_t = void (*)(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);

void getPersistentObjectNames(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);
void setSession(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);
void getSession(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);
void getAliases(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);
void dump(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);

// The record classes and the operations on each.
enum class ERecord { domain, domainGroup, account, accessControl, capability, policy };
enum class EOperation { insert, remove, update, select, selectNext, count };

// One record command: the names that run it, long names first, and its handler.
struct CRecordCommand {
    ERecord record;
    EOperation operation;
    std::vector<std::string> names;
    handler_function_t function;
};

// The record commands in the order of registration: by class, then insert, delete, update, select,
// select-next and count.
const std::vector<CRecordCommand>& recordCommands();

// The stack-text answer to a failure: the exception goes onto the thread's exception stack, the nak
// carries the stack's summary, and the stack is emptied without being logged.
void answerFromStack(CTFTPRConsoleHandler& handler, hlx::CException& e);
// The own-text answer: the nak carries the exception's own text.
void answerOwnText(CTFTPRConsoleHandler& handler, hlx::CException& e);

} // namespace kestrel_admin::database
