#pragma once

#include <string>

// The names of the TFTP policy class, built once on the first call of each accessor (also when
// several threads call it first together); every call returns the same object.
const std::string& TFTP_POLICY_CLASS_NAME();  // "CPrstTFTPPolicy"
const std::string& POLICY_OBJECT_NAME();      // "policy"
const std::string& TFTP_POLICY_TABLE_NAME();  // "tftp_policy"
