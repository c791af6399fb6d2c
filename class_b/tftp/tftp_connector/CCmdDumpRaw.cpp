/*
 * Runs one raw dump as a queued command and streams its text through the reply proxy while the
 * records are read. The dump type picks the sections, and the outcome, success or an exception, is
 * stored in the result object. Storing and announcing are separate steps: execution fills the
 * result, completion signals it.
 */
#include "tftp_connector/CCmdDumpRaw.h"

#include "extended/CExceptionFacade.h"
#include "extended/CLog.h"
#include "prst_generic/CPrstAccount.h"
#include "prst_generic/CPrstDeviceAccount.h"
#include "prst_generic/CPrstDomain.h"
#include "prst_generic/CPrstDomainGroup.h"
#include "prst_generic/CPrstKeyValue.h"
#include "rconsole_base/CIDirectReplyProxy.h"
#include "tftp_connector/CDumpHelper.h"
#include "tftp_database/CPrstTFTPContext.h"
#include "tftp_database/CPrstTFTPPolicy.h"
#include "tftp_interfaces/CITFTPController.h"

// The context and the reply proxy are kept as plain pointers and used during execution, so both
// must outlive the command.
CCmdDumpRaw::CCmdDumpRaw(CIDirectReplyProxy* replyProxy, CPrstTFTPContext* context, const CUserAccessToken& token,
                         const hlx::CStringMap& arguments, result_t result, int32_t dumpType)
    : CAsyncCommand("dump-raw-cmd"), m_context(context), m_token(token), m_arguments(arguments), m_result(result),
      m_replyProxy(replyProxy), m_dumpType(dumpType) {}

CCmdDumpRaw::~CCmdDumpRaw() = default;

void CCmdDumpRaw::execute(uint32_t) {
    try {
        switch (m_dumpType) {
        case kPolicies:
            _dumpPolicies();
            break;
        case kGeneric:
            _dumpGeneric();
            break;
        default:
            // An unknown type is logged only if there is a logger, and the result fails without an
            // exception attached.
            if (CLog* log = m_context->hostController()->logger())
                log->log(hlx::CException::error,
                         HLX_MSG("Unknown raw dump type. Please contact technical support."), 0);
            m_result.setSucceeded(false);
            return;
        }
        // Reached only when the whole dump returned without throwing.
        m_result.setSucceeded(true);
    } catch (hlx::CException& e) {
        _fail(e);
    }
}

void CCmdDumpRaw::complete() {
    m_result.signal();
}

void CCmdDumpRaw::_dumpPolicies() {
    m_replyProxy->sendText("# policies \n", false);
    CDumpHelper<CPrstTFTPPolicy, CPrstTFTPPolicy>(m_replyProxy, m_context).dump("insert_policy");
    requiredPrototype<CPrstTFTPPolicy>(m_context->session(), HLX_SITE("CCmdDumpRaw::_dumpPolicies"))
        ._setWriteAccess();
}

// The sections go out one after another, so an exception ends the dump where it occurs: if the
// device accounts fail, groups and domains have been sent and the key-values heading never
// appears.
void CCmdDumpRaw::_dumpGeneric() {
    m_replyProxy->sendText("# domain groups\n", false);
    CDumpHelper<CPrstDomainGroup, CPrstDomainGroup>(m_replyProxy, m_context).dump("insert_domain_group");
    m_replyProxy->sendText("# domains\n", false);
    CDumpHelper<CPrstDomain, CPrstDomain>(m_replyProxy, m_context).dump("insert_domain");
    m_replyProxy->sendText("# device accounts\n", false);
    CDumpHelper<CPrstAccount, CPrstDeviceAccount>(m_replyProxy, m_context).dump("insert_device_account");
    m_replyProxy->sendText("# key-values\n", false);
    CDumpHelper<CPrstKeyValue, CPrstKeyValue>(m_replyProxy, m_context).dump("insert_keyvalue");
    requiredPrototype<CPrstDomain>(m_context->session(), HLX_SITE("CCmdDumpRaw::_dumpGeneric"))._setWriteAccess();
}

// The exception stack is obtained from the host controller, not created here. It is cleared last,
// because the result has to receive the chain first, and so that these entries do not turn up in
// the next failure reported through it.
void CCmdDumpRaw::_fail(hlx::CException& e) {
    CExceptionFacade* stack = m_context->hostController()->exceptionFacade();
    e.addToStack(stack);
    m_result.setSucceeded(false);
    m_result.setException(*stack);
    stack->clear();
}
