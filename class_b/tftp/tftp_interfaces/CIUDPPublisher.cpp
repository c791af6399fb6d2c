/*
 * Holds the publisher interface's out-of-line virtual destructor, run after derived ones.
 */
#include "tftp_interfaces/CIUDPPublisher.h"

CIUDPPublisher::~CIUDPPublisher() = default;
