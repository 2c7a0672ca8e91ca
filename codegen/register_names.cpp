/*
 * Finds a register's name by device and full address in the generated table.
 */
#include "codegen/register_names.h"

#include <algorithm>
#include <cstring>

#include "codegen/devices.h"

namespace tarvek {

const char* register_name(const DeviceInfo& device, int address) {
    const DeviceRegisterNames* end = register_name_table + register_name_table_size;
    const DeviceRegisterNames* found = std::find_if(register_name_table, end, [&](const DeviceRegisterNames& d) {
        return std::strcmp(d.device, device.name) == 0;
    });
    if (found == end) return nullptr;
    const RegisterName* last = found->names + found->count;
    // Binary search over the ascending names: the first entry not below `address`, a name only on
    // an exact match, else null.
    const RegisterName* at =
        std::lower_bound(found->names, last, address, [](const RegisterName& r, int a) { return r.address < a; });
    return at != last && at->address == address ? at->name : nullptr;
}

}  // namespace tarvek
