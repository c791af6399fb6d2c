/*
 * Each accessor returns a reference to its own function-local static, so it can be used during
 * static initialization elsewhere.
 */
#include "tftp_database/CPrstTFTPNames.h"

const std::string& TFTP_POLICY_CLASS_NAME() {
    static const std::string text("CPrstTFTPPolicy");
    return text;
}

const std::string& POLICY_OBJECT_NAME() {
    static const std::string text("policy");
    return text;
}

const std::string& TFTP_POLICY_TABLE_NAME() {
    static const std::string text("tftp_policy");
    return text;
}
