#include "tftp_server/CTFTPConfigNames.h"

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
    _add(provisionerAccountName(), "string - An expression that produces an account name for use by the provisioner.");
    _add(tftpFdmDbDocsisDefs(), "string - An alternate directory for locating docsis definition files.");
    _add(tftpFdmDbTemplates(), "string - An alternate directory for locating template files.");
}

CTFTPConfigNames::~CTFTPConfigNames() = default;

int32_t CTFTPConfigNames::dbValueDefaultSchemaVersionNumber() const {
    return 23;
}
