/*
 * Defines the text of the TFTP configuration keys, describes them to the base class and gives
 * rules for the values they may hold. The constructor first adds the names with their
 * descriptions, then calls _addReaders, which binds keys to a kind of value and, where it matters,
 * a range. A single key is judged by its reader; the clash between the transfer port and the
 * listening ports needs three keys at once and is judged by transferPortIsFree, registered as a
 * relation. A new key needs its accessor here and in the header, an _add line and, if its value is
 * to be checked, a reader.
 */
#include "tftp_server/CTFTPConfigNames.h"

#include "extended/CUDPSocketSet.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <limits>
#include <set>

// The name sits in a function-local static, so it is built on the first call, once even when
// several threads arrive together, and is usable while other static objects are still being set
// up. The returned reference stays valid until the program exits, which the list of pointers in
// _addReaders relies on.
#define HLX_KEY_NAME(cls, accessor, text)                                                                              \
    const std::string& cls::accessor() {                                                                               \
        static const std::string name(text);                                                                           \
        return name;                                                                                                   \
    }

HLX_KEY_NAME(CTFTPConfigNames, tftpVirtualRoot, "tftp.virtual_root")
HLX_KEY_NAME(CTFTPConfigNames, tftpVirtualRootEnforce, "tftp.virtual_root.enforce")
HLX_KEY_NAME(CTFTPConfigNames, tftpPreprocessor, "tftp.preprocessor")
HLX_KEY_NAME(CTFTPConfigNames, tftpTransferPort, "tftp.transfer_port")
HLX_KEY_NAME(CTFTPConfigNames, tftpOverwriteAllow, "tftp.overwrite.allow")
HLX_KEY_NAME(CTFTPConfigNames, tftpAccessAllow, "tftp.access.allow")
HLX_KEY_NAME(CTFTPConfigNames, tftpUploadDeletePartial, "tftp.upload.delete_partial")
HLX_KEY_NAME(CTFTPConfigNames, tftpMaxConnections, "tftp.max_connections")
HLX_KEY_NAME(CTFTPConfigNames, systemLimitsMaxOpenFiles, "system.limits.max_open_files")
HLX_KEY_NAME(CTFTPConfigNames, tftpTimeout, "tftp.timeout")
HLX_KEY_NAME(CTFTPConfigNames, tftpMinTimeout, "tftp.min_timeout")
HLX_KEY_NAME(CTFTPConfigNames, tftpMaxTimeout, "tftp.max_timeout")
HLX_KEY_NAME(CTFTPConfigNames, tftpMinBlocksize, "tftp.min_blocksize")
HLX_KEY_NAME(CTFTPConfigNames, tftpMaxBlocksize, "tftp.max_blocksize")
HLX_KEY_NAME(CTFTPConfigNames, tftpMaxRetransmits, "tftp.max_retransmits")
HLX_KEY_NAME(CTFTPConfigNames, tftpAllowTimeoutOption, "tftp.allow_timeout_option")
HLX_KEY_NAME(CTFTPConfigNames, tftpAllowBlocksizeOption, "tftp.allow_blocksize_option")
HLX_KEY_NAME(CTFTPConfigNames, tftpAllowTsizeOption, "tftp.allow_tsize_option")
HLX_KEY_NAME(CTFTPConfigNames, tftpUploadCreatePaths, "tftp.upload.create_paths")
HLX_KEY_NAME(CTFTPConfigNames, tftpMassageFilenames, "tftp.massage_filenames")
HLX_KEY_NAME(CTFTPConfigNames, tftpUploadPermissions, "tftp.upload.permissions")
HLX_KEY_NAME(CTFTPConfigNames, tftpEngineListenOn, "tftp.engine.listen_on")
HLX_KEY_NAME(CTFTPConfigNames, tftpEnginePort, "tftp.engine.port")
HLX_KEY_NAME(CTFTPConfigNames, provisionerAccountName, "provisioner.account.name")
HLX_KEY_NAME(CTFTPConfigNames, tftpFdmDbDocsisDefs, "tftp.fdm.db.docsis_defs")
HLX_KEY_NAME(CTFTPConfigNames, tftpFdmDbTemplates, "tftp.fdm.db.templates")

CTFTPConfigNames::CTFTPConfigNames() {
    // The type word that opens a description is not the whole rule for the value. The reader in
    // _addReaders can be narrower or of another kind: tftp.timeout says int here and gets a
    // duration reader that starts at 1.
    _add(tftpVirtualRoot(), "string/expression - The virtual root directory.");
    _add(tftpVirtualRootEnforce(), "boolean - Deprecated; vroot is always enforced.");
    _add(tftpPreprocessor(), "string/expression - Expressions for modifying client requests at runtime.");
    _add(tftpTransferPort(), "int - The port on which to multiplex tftp file transfers.");
    _add(tftpOverwriteAllow(), "boolean/expression- Whether or not an upload may overwite an existing file.");
    _add(tftpAccessAllow(), "boolean/expression - Whether or not a given client is allowed access to this service.");
    _add(tftpUploadDeletePartial(), "boolean - Whether or not to delete partial files after a failed upload.");
    _add(tftpMaxConnections(), "int - The maximum number of simultaneous connections this server should accept.");
    _add(systemLimitsMaxOpenFiles(), "int - The maximum number of files that may be open at one time.");
    _add(tftpTimeout(), "int - The default timeout to use when transferring files.");
    _add(tftpMinTimeout(), "int - The minimum timeout a client is allowed to negotiate.");
    _add(tftpMaxTimeout(), "int - The maximum timeout a client is allowed to negotiate.");
    _add(tftpMinBlocksize(), "int - The minimum block size a client is allowed to negotiate.");
    _add(tftpMaxBlocksize(), "int - The maximum block size a client is allowed to negotiate.");
    _add(tftpMaxRetransmits(), "int - The maximum number of retransmits before aborting a transfer.");
    _add(tftpAllowTimeoutOption(), "boolean - Whether or not a client is allowed to negotiate for a timeout value.");
    _add(tftpAllowBlocksizeOption(),
         "boolean - Whether or not a client is allowed to negotiate for a block size value.");
    _add(tftpAllowTsizeOption(),
         "boolean - Whether or not a client is allowed to receive the file size before starting a download.");
    _add(tftpUploadCreatePaths(),
         "boolean - Whether or not the server will create any needed paths in order to accept an upload.");
    _add(tftpMassageFilenames(), "boolean - Whether or not the server should check for suspicious-looking file names.");
    _add(tftpUploadPermissions(), "int - The permissions to be set for an uploaded file.");
    _add(tftpEngineListenOn(), "string - A list of endpoints the daemon should listen on.");
    _add(tftpEnginePort(), "int - The default daemon port to use if one is not specified.");
    // This key and the two after it get no reader in _addReaders, so this class adds no rule for
    // their values.
    _add(provisionerAccountName(), "string - An expression that produces an account name for use by the provisioner.");
    _add(tftpFdmDbDocsisDefs(), "string - An alternate directory for locating docsis definition files.");
    _add(tftpFdmDbTemplates(), "string - An alternate directory for locating template files.");
    _addReaders();
}

namespace {

// The ports that the front end binds for these settings. Entries that are no endpoint are another
// key's refusal.
std::set<uint32_t> frontEndPorts(const hlx::CStringMap& settings) {
    std::set<uint32_t> ports;
    // The well-known TFTP port stands in both when the key is not set and when reading it throws,
    // so a bad default port does not stop the listen entries from being compared.
    uint32_t defaultPort = 69;
    try {
        defaultPort = settings.getULong(CTFTPConfigNames::tftpEnginePort(), 69);
    } catch (const hlx::CException&) {
    }
    // Without this test the cast below would wrap: 65605 would become 69 and be compared as a real
    // port. The empty set means no clash is reported here; the value itself lies outside the range
    // of the port reader.
    if (defaultPort > std::numeric_limits<uint16_t>::max())
        return ports;
    const std::string listen = settings.get(CTFTPConfigNames::tftpEngineListenOn(), std::string());
    // The default port is handed over for entries that name no port of their own. The result is a
    // set, so several addresses on one port count once.
    for (const CUDPSocketSet::CListenEntry& entry :
         CUDPSocketSet::listenEntries(listen, static_cast<uint16_t>(defaultPort)))
        if (entry.valid)
            ports.insert(entry.endpoint.port());
    return ports;
}

// Requests and transfers share a port only when it is 69: the front end then stays closed and requests
// arrive on the transfer socket. Any other shared port cannot be bound twice.
bool transferPortIsFree(const hlx::CStringMap& settings, hlx::CMessage& reason) {
    uint32_t port = 0;
    try {
        port = settings.getULong(CTFTPConfigNames::tftpTransferPort(), 0);
    } catch (const hlx::CException&) {
        // A transfer port that cannot be read is no clash. Its own reader deals with the value,
        // and the user is not given a second, misleading reason.
        return true;
    }
    // The cheap tests come first, so the listen list is parsed only for a port that could clash.
    // With transfer port 6900 and a valid listen entry on 6900, count gives 1 and the check fails;
    // with 69 on both sides it passes before the list is looked at.
    if (port == 0 || port == 69 || frontEndPorts(settings).count(port) == 0)
        return true;
    // The reason is written only on refusal; on the paths that return true the caller's message
    // stays as it was.
    reason = HLX_MSG("The transfer port %1 is a port that the requests are received on (tftp.engine.port or "
                     "tftp.engine.listen_on); only port 69 may be both.")
                 .push(port);
    return false;
}

} // namespace

void CTFTPConfigNames::_addReaders() {
    using R = hlx::CConfigReader;
    // The readers are held by reference, so the add calls below change the object's own set and
    // not a copy.
    hlx::CConfigReaders& readers = _readers();
    // Zero is inside the range on purpose of the checks: transferPortIsFree lets a transfer port
    // of 0 pass without comparing it. The upper end is 65535, which keeps the later narrowing to
    // 16 bits exact.
    const R port{R::number, 0, std::numeric_limits<uint16_t>::max()};
    // Counts and sizes have always been read as unsigned 32 bits.
    const R count{R::number, 0, std::numeric_limits<uint32_t>::max()};
    readers.add(tftpEnginePort(), port);
    readers.add(tftpTransferPort(), port);
    // The full signed range is accepted, so negative limits pass this reader, unlike the limit on
    // open files below.
    readers.add(tftpMaxConnections(),
                {R::number, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()});
    // Below 1 the start refuses the limit.
    readers.add(systemLimitsMaxOpenFiles(), {R::number, 1, std::numeric_limits<int32_t>::max()});
    readers.add(tftpMaxRetransmits(), count);
    readers.add(tftpMinBlocksize(), count);
    readers.add(tftpMaxBlocksize(), count);
    // A time-out of 0 would re-send without waiting.
    const R timeout{R::duration, 1, std::numeric_limits<uint32_t>::max()};
    readers.add(tftpTimeout(), timeout);
    readers.add(tftpMinTimeout(), timeout);
    readers.add(tftpMaxTimeout(), timeout);
    readers.add(tftpUploadPermissions(), {R::fileMode});
    // Access and overwrite may be decided per request by an expression, so they take a boolean
    // rule; the switches in the loop further down take a plain boolean.
    readers.add(tftpAccessAllow(), {R::booleanRule});
    readers.add(tftpOverwriteAllow(), {R::booleanRule});
    R root{R::rule};
    // Admission takes the root of a rule that gives a string only.
    root.needs = hlx::CVariantType::kString;
    readers.add(tftpVirtualRoot(), root);
    // Unlike the root above, this rule sets no required result type.
    readers.add(tftpPreprocessor(), {R::rule});
    // The list holds pointers because an initializer list cannot hold references, and copying the
    // strings is needless. The pointers stay good because the accessors return statics.
    for (const std::string* key : {&tftpVirtualRootEnforce(), &tftpUploadDeletePartial(), &tftpAllowTimeoutOption(),
                                   &tftpAllowBlocksizeOption(), &tftpAllowTsizeOption(), &tftpUploadCreatePaths(),
                                   &tftpMassageFilenames()})
        readers.add(*key, {R::boolean});
    R plugins{R::plugins};
    // The engine starts only with a descriptor manager; the local file plug-in offers one.
    plugins.interface = "CITFTPFDManagerFactory";
    // This key comes from the base class; the reader is added here because the required interface
    // is a need of this service.
    readers.add(systemPlugins(), plugins);
    R endpoints{R::endpoints};
    endpoints.resolveNames = true;
    readers.add(tftpEngineListenOn(), endpoints);
    // The relation lists the three keys that transferPortIsFree and frontEndPorts read. If the
    // check starts to read another key, that key belongs in this list too.
    readers.addRelation({{tftpTransferPort(), tftpEnginePort(), tftpEngineListenOn()}, transferPortIsFree});
}

CTFTPConfigNames::~CTFTPConfigNames() = default;

// The number is fixed in the code and does not depend on any setting.
int32_t CTFTPConfigNames::dbValueDefaultSchemaVersionNumber() const {
    return 23;
}
