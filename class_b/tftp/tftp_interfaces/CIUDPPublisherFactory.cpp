/*
 * Holds the factory's out-of-line virtual destructor; it releases no publisher itself.
 */
#include "tftp_interfaces/CIUDPPublisherFactory.h"

CIUDPPublisherFactory::~CIUDPPublisherFactory() = default;
