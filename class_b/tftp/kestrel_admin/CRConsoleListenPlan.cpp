/*
 * Joins the wildcard or loopback endpoints of the available address families into one
 * comma-separated listen text.
 */
#include "kestrel_admin/CRConsoleListenPlan.h"

namespace kestrel_admin {

std::string defaultListenText(uint16_t port, bool hasIPv6, bool hasIPv4, bool loopbackOnly) {
    const std::string portText = std::to_string(port);
    std::string text;
    if (hasIPv6)
        text = (loopbackOnly ? "[::1]:" : "[::]:") + portText;
    if (hasIPv4) {
        if (!text.empty())
            text += ",";
        text += (loopbackOnly ? "127.0.0.1:" : "0.0.0.0:") + portText;
    }
    return text;
}

} // namespace kestrel_admin
