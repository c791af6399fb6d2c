/*
 * Walks the controller's table in order and keeps the non-null managers, dropping pointers already
 * met.
 */
#include "kestrel_admin/fd_managers.h"

#include "tftp_interfaces/CITFTPController.h"

#include <set>

namespace kestrel_admin {

std::vector<CITFTPFDManager*> distinctManagers(CITFTPController& controller) {
    std::vector<CITFTPFDManager*> managers;
    std::set<CITFTPFDManager*> seen;
    for (auto& entry : controller.fdManagers()) {
        CITFTPFDManager* manager = entry.second.get();
        // A failed insert means that an earlier scheme gave this manager.
        if (manager != nullptr && seen.insert(manager).second)
            managers.push_back(manager);
    }
    return managers;
}

} // namespace kestrel_admin
