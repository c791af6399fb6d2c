/*
 * Answers the console's database commands. A table built once ties the command names to functions
 * stamped out from recordCommand, one for each pair of record type and operation, which call
 * recordReply or streamRecords on the session's connector task. Separate functions serve object
 * names, the numeric flag, aliases and the policy dump. A failure raised as hlx::CException
 * becomes a nak, either through answerFromStack with the collected summary or through
 * answerOwnText with the exception's own text; other exception types pass on to the caller.
 */
#include "kestrel_admin/CTFTPDatabaseCommands.h"

#include "extended/CExceptionFacade.h"
#include "extended/CTextCommand.h"
#include "kestrel_admin/CTFTPConnectorCalls.h"
#include "kestrel_admin/CTFTPRConsoleHandler.h"

namespace kestrel_admin::database {

namespace {

bool streams(EOperation operation) {
    // Must agree with what streamRecords accepts: an operation that is true here but unknown there
    // would be refused, and count belongs on the single-reply path.
    return operation == EOperation::select || operation == EOperation::selectNext;
}

// One shape for every record command: a copy of the session's rights, the connector task, its call and
// the reply; a streamed reply is written by the connector task itself.
template <ERecord R, EOperation O>
void recordCommand(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments) {
    // Fetching the token and the task lies inside the try as well, so a connector task that cannot
    // start is answered with a nak like a failed call.
    try {
        const CUserAccessToken token = handler.sessionToken();
        CConnectorProxyTask& task = handler.proxyTask();
        // The handler itself serves as the reply channel. Nothing is sent after the streamed call,
        // since a second ack would follow the task's own.
        if (streams(O))
            streamRecords(task, R, O, handler, token, arguments);
        else
            handler.reply(recordReply(task, R, O, token, arguments), true);
    } catch (hlx::CException& e) {
        answerFromStack(handler, e);
    }
}

template <ERecord R>
std::vector<CRecordCommand> commandsOf(const std::vector<std::vector<std::string>>& names) {
    // Names are taken by position, so the caller must pass six lists in the order insert, delete,
    // update, select, select-next, count. For policy, names[4] holds "select_next_policy" and
    // "snxp", which both run selectNext. Record and operation are template arguments, so each
    // entry can hold a plain function pointer.
    return {
        {R, EOperation::insert, names[0], &recordCommand<R, EOperation::insert>},
        {R, EOperation::remove, names[1], &recordCommand<R, EOperation::remove>},
        {R, EOperation::update, names[2], &recordCommand<R, EOperation::update>},
        {R, EOperation::select, names[3], &recordCommand<R, EOperation::select>},
        {R, EOperation::selectNext, names[4], &recordCommand<R, EOperation::selectNext>},
        {R, EOperation::count, names[5], &recordCommand<R, EOperation::count>},
    };
}

std::vector<CRecordCommand> buildRecordCommands() {
    // Six record types with six operations each give 36 entries.
    std::vector<CRecordCommand> all;
    const auto append = [&all](std::vector<CRecordCommand> commands) {
        all.insert(all.end(), commands.begin(), commands.end());
    };
    append(commandsOf<ERecord::domain>({{"insert_domain", "id"},
                                        {"delete_domain", "dd"},
                                        {"update_domain", "ud"},
                                        {"select_domain", "sd"},
                                        {"select_next_domain", "snxd"},
                                        {"count_domain", "cd"}}));
    append(commandsOf<ERecord::domainGroup>({{"insert_domain_group", "idg"},
                                             {"delete_domain_group", "ddg"},
                                             {"update_domain_group", "udg"},
                                             {"select_domain_group", "sdg"},
                                             {"select_next_domain_group", "snxdg"},
                                             {"count_domain_group", "cdg"}}));
    // Accounts have a second pair of names with "device" in them, bound to the same function: "ia"
    // and "ida" both end in insertAccount.
    append(commandsOf<ERecord::account>({{"insert_account", "insert_device_account", "ia", "ida"},
                                         {"delete_account", "delete_device_account", "da", "dda"},
                                         {"update_account", "update_device_account", "ua", "uda"},
                                         {"select_account", "select_device_account", "sa", "sda"},
                                         {"select_next_account", "select_next_device_account", "snxa", "snxda"},
                                         {"count_account", "count_device_account", "ca", "cda"}}));
    append(commandsOf<ERecord::accessControl>({{"insert_access_control", "iac"},
                                               {"delete_access_control", "dac"},
                                               {"update_access_control", "uac"},
                                               {"select_access_control", "sac"},
                                               {"select_next_access_control", "snxac"},
                                               {"count_access_control", "cac"}}));
    append(commandsOf<ERecord::capability>({{"insert_capability", "ic"},
                                            {"delete_capability", "dc"},
                                            {"update_capability", "uc"},
                                            {"select_capability", "sc"},
                                            {"select_next_capability", "snxc"},
                                            {"count_capability", "cc"}}));
    append(commandsOf<ERecord::policy>({{"insert_policy", "ip"},
                                        {"delete_policy", "dp"},
                                        {"update_policy", "up"},
                                        {"select_policy", "sp"},
                                        {"select_next_policy", "snxp"},
                                        {"count_policy", "cp"}}));
    return all;
}

} // namespace

const std::vector<CRecordCommand>& recordCommands() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; the language makes this initialisation safe when threads race for it.
    static const std::vector<CRecordCommand> commands = buildRecordCommands();
    return commands;
}

namespace {
// The nak of the text; a task that could not start adds what failed first as "cause".
CTextCommand nakOf(const hlx::CException& e, const std::string& text) {
    CTextCommand nak(CTextCommand::kNak);
    nak.errorMsg(text);
    // Only this exception type carries a cause; for other failures, or an empty cause, the field
    // is left out of the nak.
    if (const auto* start = dynamic_cast<const CProxyTaskStartFailure*>(&e);
        start != nullptr && !start->cause().empty())
        nak.set("cause", start->cause());
    return nak;
}
} // namespace

void answerFromStack(CTFTPRConsoleHandler& handler, hlx::CException& e) {
    CExceptionFacade* stack = handler.controller()->exceptionFacade();
    e.addToStack(stack);
    std::string text;
    // The summary has to be read before the clear, and the clear keeps this failure out of the
    // next command's answer.
    stack->summary(text);
    stack->clear();
    handler.reply(nakOf(e, text), true);
}

void answerOwnText(CTFTPRConsoleHandler& handler, hlx::CException& e) {
    CExceptionFacade* stack = handler.controller()->exceptionFacade();
    // Added and cleared without being read: the stack ends up empty, and the reply shows only this
    // exception's text.
    e.addToStack(stack);
    stack->clear();
    handler.reply(nakOf(e, e.text()), true);
}

void getPersistentObjectNames(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    try {
        CTextCommand ack(CTextCommand::kAck);
        // The names are merged before anything is sent, so a failure here yields a nak alone and
        // never an ack first.
        persistentObjectNames(handler.proxyTask(), ack);
        handler.reply(ack, true);
    } catch (hlx::CException& e) {
        answerOwnText(handler, e);
    }
}

void setSession(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments) {
    try {
        // Without "numeric" nothing changes, and no connector task is started for it.
        if (arguments.exists("numeric"))
            setNumeric(handler.proxyTask(), arguments.getBool("numeric", false));
        // Comes after the change, so the ack also tells that the flag was set if one was given.
        handler.sendReply(CTextCommand(CTextCommand::kAck));
    } catch (hlx::CException& e) {
        answerFromStack(handler, e);
    }
}

void getSession(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    try {
        // Unlike setSession without "numeric", this always asks for the connector task, so reading
        // the flag may start it.
        CConnectorProxyTask& task = handler.proxyTask();
        CTextCommand ack(CTextCommand::kAck);
        ack.set("numeric", numeric(task) ? "true" : "false");
        handler.sendReply(ack);
    } catch (hlx::CException& e) {
        answerFromStack(handler, e);
    }
}

void getAliases(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    try {
        // The task's record is the whole answer and goes out unchanged.
        handler.reply(aliases(handler.proxyTask()), true);
    } catch (hlx::CException& e) {
        answerOwnText(handler, e);
    }
}

void dump(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments) {
    try {
        // The script opens with a "set_session" request of its own.
        handler.reply(std::string("set_session\n-\n"), false);
        const CUserAccessToken token = handler.sessionToken();
        dumpPolicies(handler.proxyTask(), handler, token, arguments);
        // Sent here because dumpPolicies leaves the ack to this command, unlike a streamed select.
        // If the dump throws, this line is skipped and a nak follows what was already written.
        handler.sendReply(CTextCommand(CTextCommand::kAck));
    } catch (hlx::CException& e) {
        answerFromStack(handler, e);
    }
}

} // namespace kestrel_admin::database
