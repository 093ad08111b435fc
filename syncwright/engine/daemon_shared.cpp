/*
 * Guards the fixed-size device name and gives up the privilege token at the end.
 */
#include "daemon_shared.h"

#include <cstring>

namespace syncwright {

bool fitsDeviceName(std::string_view name) {
    return name.size() < DaemonShared::kDeviceNameSize && name.find('\0') == std::string_view::npos;
}

bool setDeviceName(DaemonShared &shared, std::string_view name) {
    if (!fitsDeviceName(name)) return false;
    std::memset(shared.deviceName, 0, sizeof shared.deviceName);
    // At most 31 bytes are copied into the 32 zeroed above, so a terminating NUL remains.
    std::memcpy(shared.deviceName, name.data(), name.size());
    return true;
}

int releasePrivilege(DaemonShared &shared, ClockPrivilege &privilege) {
    if (!shared.privilegeToken) return 0;
    const int error = privilege.clearEffective(shared.privilegeToken.get());
    // Freed even when clearing failed, so a second call returns 0.
    shared.privilegeToken.reset();
    return error;
}

}  // namespace syncwright
