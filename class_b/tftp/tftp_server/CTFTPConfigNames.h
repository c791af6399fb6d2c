/*
 * Gives the TFTP service one place for its key names, so that code asks for a setting through a
 * static accessor instead of repeating its text. Reading a name needs no object; constructing one
 * is what registers descriptions and value rules with the base class, which is how a configuration
 * can be checked.
 */
#pragma once

#include "extended/CConfigNames.h"

#include <cstdint>
#include <string>

// The configuration keys of the TFTP service: the framework's keys and those of the engine.
class CTFTPConfigNames : public hlx::CConfigNames {
public:
    // Adds the names and then the readers, so a constructed object is complete and needs no
    // further setup call.
    CTFTPConfigNames();
    CTFTPConfigNames(const CTFTPConfigNames& other) = default;
    CTFTPConfigNames& operator=(const CTFTPConfigNames& other) = default;
    ~CTFTPConfigNames() override;

    int32_t dbValueDefaultSchemaVersionNumber() const override;

    // The accessors return references to strings that live until exit, so callers may keep the
    // reference or its address.
    static const std::string& tftpVirtualRoot();
    static const std::string& tftpVirtualRootEnforce();
    static const std::string& tftpPreprocessor();
    static const std::string& tftpTransferPort();
    static const std::string& tftpOverwriteAllow();
    static const std::string& tftpAccessAllow();
    static const std::string& tftpUploadDeletePartial();
    static const std::string& tftpMaxConnections();
    static const std::string& systemLimitsMaxOpenFiles();
    static const std::string& tftpTimeout();
    static const std::string& tftpMinTimeout();
    static const std::string& tftpMaxTimeout();
    static const std::string& tftpMinBlocksize();
    static const std::string& tftpMaxBlocksize();
    static const std::string& tftpMaxRetransmits();
    static const std::string& tftpAllowTimeoutOption();
    static const std::string& tftpAllowBlocksizeOption();
    static const std::string& tftpAllowTsizeOption();
    static const std::string& tftpUploadCreatePaths();
    static const std::string& tftpMassageFilenames();
    static const std::string& tftpUploadPermissions();
    static const std::string& tftpEngineListenOn();
    static const std::string& tftpEnginePort();
    static const std::string& provisionerAccountName();
    static const std::string& tftpFdmDbDocsisDefs();
    static const std::string& tftpFdmDbTemplates();

private:
    // Called once, from the constructor; copies take over the base class state instead of running
    // it again.
    void _addReaders();
};
