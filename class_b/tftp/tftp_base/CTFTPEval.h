#pragma once

#include "exp_eval/CExpEval.h"
#include "tftp_base/CReverseLookup.h"
#include "tftp_interfaces/CState.h"

#include <string>
#include <vector>

class CIKeyValueProvider;
class CMasterController;

namespace hlx {
class CStringMap;
}

// The evaluator of the server's access rules: the language's evaluator plus the functions that read, and
// in three cases change, the transfer request being decided ($SRC.IP(), $FILE.NAME('x'), ...). The
// request is set for one evaluation at a time (CTFTPExpression does it); the evaluator belongs to the
// engine thread.
class CTFTPEval : public hlx::CExpEval {
public:
    // The owner (may be null) also receives the exceptions that compiled rules wrap.
    explicit CTFTPEval(CMasterController* owner);
    ~CTFTPEval() override;

    // A null pointer releases the request held.
    void setState(const CStatePtr& state);
    const CStatePtr& state() const { return m_state; }
    // Not owned; null leaves $PROV.POLICY() and $DB.KEYVALUE() without a source.
    void setPolicies(hlx::CStringMap* policies) { m_policies = policies; }
    void setKeyValueProvider(CIKeyValueProvider* provider) { m_keyValueProvider = provider; }
    void setAccount(const std::string& account) { m_account = account; }

    // The lookups of $SRC.HOSTNAME() and $SRC.FQDN().
    CReverseLookup& reverseLookup() { return m_lookup; }

    // The rule functions in the order in which the constructor registers them.
    static const std::vector<CBuiltin>& ruleFunctions();

    // The client and server addresses as the rules see them: an IPv4-mapped IPv6 address as IPv4.
    static hlx::CIPAddress ruleAddress(const hlx::CEndpoint& endpoint);

protected:
    static void _srcHostName(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _srcFQDN(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _srcIP(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _srcPort(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _dstIP(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _dstPort(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _fileName(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _fileFQPN(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _fileSize(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _blkSize(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _timeout(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _binary(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _ascii(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _upload(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _download(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _policies(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _account(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);
    static void _dbvalue(CExpEval* evaluator, hlx::CMultiVariant& result, hlx::CMultiVariant& arguments);

private:
    // The request under evaluation; a missing one throws.
    static CState& _request(CExpEval* evaluator);
    static CReverseLookup::CNames _peerNames(CExpEval* evaluator);

    CStatePtr m_state;
    hlx::CStringMap* m_policies = nullptr;
    CIKeyValueProvider* m_keyValueProvider = nullptr;
    std::string m_account;
    CReverseLookup m_lookup;
};
