/*
 * Keeps a process-wide, mutex-guarded list of device providers and opens a device by asking them
 * in the order they were added, until one returns a device or an error code.
 */
#include "dos/device.h"

#include <mutex>
#include <vector>

namespace dos {
namespace {
std::mutex g_providerMutex;
std::vector<DeviceProvider> g_providers;
}  // namespace

void AddDeviceProvider(DeviceProvider provider)
{
    std::lock_guard<std::mutex> lock(g_providerMutex);
    g_providers.push_back(std::move(provider));
}

void ClearDeviceProviders()
{
    std::lock_guard<std::mutex> lock(g_providerMutex);
    g_providers.clear();
}

// Asks each provider in turn; *known tells whether one of them knew the name.
std::unique_ptr<Device> OpenDevice(const std::string &name, APIRET *rc, bool *known)
{
    // The providers run on a copy, outside the lock, so one that adds or clears providers cannot
    // deadlock.
    std::vector<DeviceProvider> providers;
    {
        std::lock_guard<std::mutex> lock(g_providerMutex);
        providers = g_providers;
    }
    *known = false;
    for (auto &p : providers) {
        APIRET err = 0;
        std::unique_ptr<Device> dev = p(name, &err);
        if (dev || err) {
            *known = true;
            *rc = dev ? 0 : err;
            return dev;
        }
    }
    return nullptr;
}

}  // namespace dos
