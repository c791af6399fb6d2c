#include "tftp_connector/CConsoleRecordTypes.h"

// Every exception these instances raise carries the connector's module word.
HLX_CONNECTOR_INSTANCES()
