/*
 * Holds the out-of-line virtual destructor; the subscriber's task is not touched.
 */
#include "tftp_interfaces/CITFTPEventSubscriber.h"

CITFTPEventSubscriber::~CITFTPEventSubscriber() = default;
