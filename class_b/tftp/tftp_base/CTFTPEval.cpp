/*
 * Provides the rule functions that expose a transfer request to the access rules. The constructor
 * registers a static table of handlers; the evaluator passes itself to a handler, which casts it
 * back to reach the request, policies, account or provider. Handlers append their answer to the
 * result and take arguments from the back of the list. Those that need the request throw unless
 * setState() has set one; the name, binary and ascii handlers can also change it, so later
 * functions in the rule may see the change.
 */
#include "tftp_base/CTFTPEval.h"

#include "extended/CMasterController.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "tftp_base/CIKeyValueProvider.h"

#include <algorithm>
#include <cstdint>
#include <limits>

using hlx::CMultiVariant;
using hlx::CVariant;
using hlx::CVariantType;

namespace {

// Does not return, so callers may use a pointer or argument right after the check that calls this.
[[noreturn]] void fail(const char* where, const char* message, const char* reason) {
    HLX_THROW_STATIC(where, HLX_MSG(message), HLX_MSG(reason));
}

// Checks the count before any argument is taken, so a call with too many changes nothing in the
// request.
void expectAtMostOne(const CMultiVariant& arguments, const char* where, const char* message) {
    if (arguments.size() > 1)
        fail(where, message, "Too many arguments.");
}

void expectNone(const CMultiVariant& arguments, const char* where, const char* message) {
    if (!arguments.empty())
        fail(where, message, "Too many arguments.");
}

CVariant text(const std::string& value) {
    return CVariant(CVariantType::kString, value);
}

// Rules count in signed 64-bit integers. A larger value is capped instead of turning negative:
// 2^63 becomes 2^63 - 1.
CVariant number(uint64_t value) {
    return CVariant(static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max())));
}

// The first argument left, converted to text.
std::string takeText(CMultiVariant& arguments) {
    // The list holds the arguments in reverse, so the rule's first one is at the back and repeated
    // calls yield them in written order. The list must not be empty; callers check that first.
    std::string value = arguments.back().string();
    arguments.pop_back();
    return value;
}

constexpr const char* kFileName = "Cannot execute function $FILE.NAME().";
constexpr const char* kFileFQPN = "Cannot execute function $FILE.FQPN().";
constexpr const char* kFileSize = "Cannot execute function $FILE.SIZE()($TSIZE().";
constexpr const char* kBlkSize = "Cannot execute function $BLKSIZE().";
constexpr const char* kTimeout = "Cannot execute function $TIMEOUT().";
constexpr const char* kBinary = "Cannot execute function $BINARY().";
constexpr const char* kAscii = "Cannot execute function $ASCII().";
constexpr const char* kUpload = "Cannot execute function $UPLOAD().";
constexpr const char* kDownload = "Cannot execute function $DOWNLOAD().";
constexpr const char* kPolicy = "Cannot execute function $PROV.POLICY().";
constexpr const char* kAccount = "Cannot execute function $PROV.ACCOUNT().";
constexpr const char* kDBValue = "Cannot execute function $DB.VALUE().";

} // namespace

CTFTPEval::CTFTPEval(CMasterController* owner) : hlx::CExpEval(owner) {
    // The lambda keeps the plain owner pointer and asks for the facade at each call, so the owner
    // must live as long as the source can be called.
    if (owner != nullptr)
        setExceptionFacadeSource([owner] { return owner->exceptionFacade(); });
    for (const CBuiltin& function : ruleFunctions())
        registerFunction(function.name, function.handler);
}

CTFTPEval::~CTFTPEval() = default;

// Built once on first use and shared by all evaluators. Some handlers appear under two names, such
// as FILE.SIZE and TSIZE, and so behave the same under both. A new function needs a row here and a
// static handler.
const std::vector<hlx::CExpEval::CBuiltin>& CTFTPEval::ruleFunctions() {
    static const std::vector<CBuiltin> table = {
        {"SRC.HOSTNAME", &_srcHostName},
        {"SRC.FQDN", &_srcFQDN},
        {"SRC.IP", &_srcIP},
        {"SRC.PORT", &_srcPort},
        {"DST.IP", &_dstIP},
        {"SERVER.IP", &_dstIP},
        {"DST.PORT", &_dstPort},
        {"SERVER.PORT", &_dstPort},
        {"FILE.NAME", &_fileName},
        {"FILE.FQPN", &_fileFQPN},
        {"FILE.SIZE", &_fileSize},
        {"TSIZE", &_fileSize},
        {"BLKSIZE", &_blkSize},
        {"TIMEOUT", &_timeout},
        {"BINARY", &_binary},
        {"ASCII", &_ascii},
        {"UPLOAD", &_upload},
        {"DOWNLOAD", &_download},
        {"PROV.POLICY", &_policies},
        {"PROV.ACCOUNT", &_account},
        {"DB.KEYVALUE", &_dbvalue},
    };
    return table;
}

// Holds the request until the next call, so passing null after an evaluation makes request
// functions throw instead of reading an old request.
void CTFTPEval::setState(const CStatePtr& state) {
    m_state = state;
}

hlx::CIPAddress CTFTPEval::ruleAddress(const hlx::CEndpoint& endpoint) {
    hlx::CIPAddress address = endpoint.ip_address();
    // A dual-stack socket reports IPv4 clients as mapped IPv6 addresses. Without the mapping, a
    // rule that compares with an IPv4 address would see another address family.
    if (address.isV4Mapped())
        address.mapTo(hlx::CIPAddress::kIPv4);
    return address;
}

// The cast is unchecked: handlers must be run by a CTFTPEval. The reference refers to the request
// held in m_state, so changes made through it reach the transfer's own state.
CState& CTFTPEval::_request(CExpEval* evaluator) {
    CTFTPEval* self = static_cast<CTFTPEval*>(evaluator);
    if (self->m_state.isNull())
        HLX_THROW_STATIC("CTFTPEval::_request", HLX_MSG("Cannot execute rule function."),
                         HLX_MSG("No transfer request is being decided."));
    return *self->m_state.get();
}

// Can block the engine thread for up to the lookup limit. Mapping the address first gives both
// forms of an IPv4 client the same cache key, and a rule that asks for both host name and full
// name normally resolves only once.
CReverseLookup::CNames CTFTPEval::_peerNames(CExpEval* evaluator) {
    const hlx::CIPAddress address = ruleAddress(_request(evaluator).peer());
    return static_cast<CTFTPEval*>(evaluator)->m_lookup.lookup(address);
}

// An empty text stands for no name, be it a failed lookup, a full queue or a timeout; the rule
// cannot tell these apart.
void CTFTPEval::_srcHostName(CExpEval* evaluator, CMultiVariant& result, CMultiVariant&) {
    result.push_back(text(_peerNames(evaluator).hostName));
}

void CTFTPEval::_srcFQDN(CExpEval* evaluator, CMultiVariant& result, CMultiVariant&) {
    result.push_back(text(_peerNames(evaluator).fullName));
}

void CTFTPEval::_srcIP(CExpEval* evaluator, CMultiVariant& result, CMultiVariant&) {
    result.push_back(CVariant(ruleAddress(_request(evaluator).peer())));
}

void CTFTPEval::_srcPort(CExpEval* evaluator, CMultiVariant& result, CMultiVariant&) {
    result.push_back(CVariant(static_cast<int64_t>(_request(evaluator).peer().port())));
}

void CTFTPEval::_dstIP(CExpEval* evaluator, CMultiVariant& result, CMultiVariant&) {
    result.push_back(CVariant(ruleAddress(_request(evaluator).local())));
}

void CTFTPEval::_dstPort(CExpEval* evaluator, CMultiVariant& result, CMultiVariant&) {
    result.push_back(CVariant(static_cast<int64_t>(_request(evaluator).local().port())));
}

// Two forms: without an argument it gives the requested name, with one it replaces that name and
// gives true, not the new name. The request is fetched before the argument is taken, so a missing
// request throws first.
void CTFTPEval::_fileName(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    expectAtMostOne(arguments, "CTFTPEval::_fileName", kFileName);
    CState& request = _request(evaluator);
    if (arguments.empty()) {
        result.push_back(text(request.reqFile()));
        return;
    }
    request.setReqFile(takeText(arguments));
    result.push_back(CVariant(true));
}

// Reads file(), whereas $FILE.NAME() reads and changes reqFile().
void CTFTPEval::_fileFQPN(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    expectNone(arguments, "CTFTPEval::_fileFQPN", kFileFQPN);
    result.push_back(text(_request(evaluator).file()));
}

void CTFTPEval::_fileSize(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    expectNone(arguments, "CTFTPEval::_fileSize", kFileSize);
    result.push_back(number(_request(evaluator).tsize()));
}

void CTFTPEval::_blkSize(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    expectNone(arguments, "CTFTPEval::_blkSize", kBlkSize);
    result.push_back(number(_request(evaluator).blksize()));
}

void CTFTPEval::_timeout(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    expectNone(arguments, "CTFTPEval::_timeout", kTimeout);
    result.push_back(number(_request(evaluator).timeoutSeconds()));
}

// Reads or sets the mode. The answer is read back from the request after the change, so both forms
// report the mode now in force.
void CTFTPEval::_binary(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    expectAtMostOne(arguments, "CTFTPEval::_binary", kBinary);
    CState& request = _request(evaluator);
    if (!arguments.empty()) {
        const bool binary = arguments.back().boolean();
        arguments.pop_back();
        request.setBinary(binary);
    }
    result.push_back(CVariant(request.binary()));
}

void CTFTPEval::_ascii(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    expectAtMostOne(arguments, "CTFTPEval::_ascii", kAscii);
    CState& request = _request(evaluator);
    if (!arguments.empty()) {
        const bool ascii = arguments.back().boolean();
        arguments.pop_back();
        // Ascii is stored as the negation of the one binary flag: $ASCII(true) calls
        // setBinary(false). $BINARY() and $ASCII() therefore always give opposite answers for the
        // same request.
        request.setBinary(!ascii);
    }
    result.push_back(CVariant(!request.binary()));
}

// The direction is seen from the server: transmit() means that it sends the file, so an upload is
// its negation.
void CTFTPEval::_upload(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    expectNone(arguments, "CTFTPEval::_upload", kUpload);
    result.push_back(CVariant(!_request(evaluator).transmit()));
}

void CTFTPEval::_download(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    expectNone(arguments, "CTFTPEval::_download", kDownload);
    result.push_back(CVariant(_request(evaluator).transmit()));
}

// Looks up one policy by name and needs no request. A missing policy map is reported before the
// argument count is checked.
void CTFTPEval::_policies(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    const hlx::CStringMap* policies = static_cast<CTFTPEval*>(evaluator)->m_policies;
    if (policies == nullptr)
        fail("CTFTPEval::_policies", kPolicy, "No policies are available.");
    expectAtMostOne(arguments, "CTFTPEval::_policies", kPolicy);
    if (arguments.empty())
        fail("CTFTPEval::_policies", kPolicy, "Not enough arguments.");
    const std::string name = takeText(arguments);
    // An unknown name gives an empty variant rather than an error, which keeps it apart from a
    // policy whose value is an empty text.
    if (!policies->exists(name)) {
        result.push_back(CVariant());
        return;
    }
    result.push_back(text(policies->get(name)));
}

// Gives the text from the last setAccount(), empty if there was none; no request is needed.
void CTFTPEval::_account(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    expectNone(arguments, "CTFTPEval::_account", kAccount);
    result.push_back(text(static_cast<CTFTPEval*>(evaluator)->m_account));
}

void CTFTPEval::_dbvalue(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    // Checked before the three takes below, since taking from an empty list is undefined.
    if (arguments.size() < 3)
        fail("CTFTPEval::_dbvalue", kDBValue, "Not enough arguments.");
    const std::string first = takeText(arguments);
    const std::string second = takeText(arguments);
    const std::string third = takeText(arguments);
    // Three are gone by now, so anything left means that the rule passed four or more.
    expectNone(arguments, "CTFTPEval::_dbvalue", kDBValue);
    CIKeyValueProvider* provider = static_cast<CTFTPEval*>(evaluator)->m_keyValueProvider;
    if (provider == nullptr)
        fail("CTFTPEval::_dbvalue", kDBValue, "No database provider is loaded.");
    // The provider appends to the result itself, so it decides how many values the rule gets.
    provider->keyValue(first, second, third, result);
}
