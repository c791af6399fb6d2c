/*
 * Turns an opcode into its log name, falling back to the number, so 9 gives "9".
 */
#include "tftp_interfaces/CTFTPOpcode.h"

std::string CTFTPOpcode::text() const {
    switch (m_code) {
    case rrq:
        return "rrq";
    case wrq:
        return "wrq";
    case data:
        return "data";
    case ack:
        return "ack";
    case error:
        return "error";
    case oack:
        return "oack";
    default:
        return std::to_string(m_code);
    }
}
