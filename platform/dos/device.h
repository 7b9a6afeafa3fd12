// Character devices reached by DosOpen on a bare device name ("HPDEMO",
// "LPT1", ...).  The dos layer owns the handle table; the layer that knows
// the device (scanner, printer ports) supplies the object behind a handle.
#pragma once

#include "base/os2def.h"

#include <functional>
#include <memory>
#include <string>

namespace dos {

class Device {
public:
    virtual ~Device() = default;
    // Each returns an OS/2 return code (0 = NO_ERROR) and the bytes moved.
    virtual APIRET Read(void *buffer, ULONG cb, ULONG *pcbActual) = 0;
    virtual APIRET Write(const void *buffer, ULONG cb, ULONG *pcbActual) = 0;
    // Called once by DosClose; the object is destroyed afterwards.
    virtual APIRET Close() = 0;
};

// Opens the device of that name (already upper-cased, no trailing ':').
// Returns nullptr and sets *rc when the name is known but cannot be opened;
// returns nullptr with *rc == 0 when the provider does not know the name.
using DeviceProvider =
    std::function<std::unique_ptr<Device>(const std::string &name, APIRET *rc)>;

// Providers are asked in the order they were added.  Tests may add their own.
void AddDeviceProvider(DeviceProvider provider);
void ClearDeviceProviders();

}  // namespace dos
