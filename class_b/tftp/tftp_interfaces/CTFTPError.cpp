/*
 * Gives error codes their log names and reduces errno values to the few codes a client can be
 * sent.
 */
#include "tftp_interfaces/CTFTPError.h"

#include <cerrno>

std::string CTFTPError::text() const {
    switch (m_code) {
    case undefined:
        return "undefined";
    case fileNotFound:
        return "file not found";
    case accessDenied:
        return "access_denied";
    case diskFull:
        return "disk full";
    case illegalOpcode:
        return "illegal opcode";
    case unknownTid:
        return "unknown tid";
    case fileExists:
        return "file exists";
    case noSuchUser:
        return "no such user";
    case optionNegotiation:
        return "option negotiation error";
    case noError:
        return "no error";
    default:
        return std::to_string(m_code);
    }
}

// The returned enumerator becomes an object through the converting constructor. EISDIR, for
// example, gives accessDenied, whose text is "access_denied". Values without a case, EIO and also
// 0, give undefined and not noError, so call this only after a failure.
CTFTPError CTFTPError::fromSystemError(uint32_t systemError) {
    switch (systemError) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return fileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
    case EXDEV:
        return accessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    case EEXIST:
        return fileExists;
    default:
        return undefined;
    }
}
