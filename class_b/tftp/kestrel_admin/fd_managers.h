#pragma once

#include <vector>

class CITFTPController;
class CITFTPFDManager;

namespace kestrel_admin {

// The service's descriptor managers in the order of its table, each once although the table lists a
// manager under every scheme it serves.
std::vector<CITFTPFDManager*> distinctManagers(CITFTPController& controller);

} // namespace kestrel_admin
