/*
 * Connects the platform layers at start-up by handing them the callbacks, providers and settings
 * they need from one another. The imaging module is registered twice, with dos by its export table
 * and with pm by a resolver that asks dos, so a lookup through pm ends at the functions dos holds.
 * Spooler settings are read once, in HostInit, while the scanners follow a later change of
 * configuration.
 */
#include "host/host.h"
#include "host/host_test.h"

#include "dos/config.h"
#include "dos/device.h"
#include "dos/dos.h"
#include "dos/path.h"
#include "dos/pause.h"
#include "gpi/devicecontext.h"
#include "imaging/imaging_host.h"
#include "imaging/l_lib.h"
#include "pm/pm_platform.h"
#include "pm/resource.h"
#include "scanner/scanner.h"
#include "spooler/host.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// Stands in for L_InitLib and returns 0 whatever handle it is given.
LONG FailingInitLib(HAB)
{
    return 0;
}

// WinLoadLibrary finds modules through pm; they live in the dos registry.
PMPROC ResolveLead(PCSZ pszProcName)
{
    HMODULE hmod = NULLHANDLE;
    CHAR szFail[16];
    // The module is looked up on each call and not remembered, so the answer comes from whatever
    // is registered under the name at that moment. A failure here or below gives nullptr.
    if (DosLoadModule(szFail, sizeof(szFail), "LEAD52", &hmod) != 0)
        return nullptr;
    PFN pfn = nullptr;
    if (DosQueryProcAddr(hmod, 0, pszProcName, &pfn) != 0)
        return nullptr;
    return reinterpret_cast<PMPROC>(pfn);
}

spooler::Config SpoolerConfig(const dos::PlatformConfig &cfg)
{
    spooler::Config sc;
    std::string backend = cfg.Get("spooler", "backend", "directory");
    // Just these two spellings choose Cups; another value, "Cups" included, falls back to the
    // directory backend.
    sc.backend = (backend == "cups" || backend == "CUPS") ? spooler::Config::Backend::Cups
                                                          : spooler::Config::Backend::Directory;
    sc.directory = cfg.Get("spooler", "directory", "spool");
    sc.cupsServer = cfg.Get("spooler", "server");
    for (const auto &entry : cfg.Section("ports"))
        sc.ports.push_back({entry.first, entry.second});
    return sc;
}

// The scanners of the configuration in effect.  They are built again when
// another configuration is put in effect (dos::LoadConfigFrom), so that a
// name the configuration no longer lists stops opening.
dos::DeviceProvider ConfiguredScanners()
{
    struct Built {
        std::mutex mutex;
        const dos::PlatformConfig *pcfg = nullptr;
        dos::DeviceProvider provider;
    };
    // Shared ownership keeps this state alive after the function returns, and copies of the
    // returned provider use the same one.
    auto built = std::make_shared<Built>();
    auto current = [built] {
        const dos::PlatformConfig &cfg = dos::Config();
        std::lock_guard<std::mutex> lock(built->mutex);
        // Configurations are told apart by address, so entries changed inside the same object
        // would not cause a rebuild.
        if (built->pcfg != &cfg) {
            built->provider = scanner::MakeScannerProvider(
                scanner::ScannersFromConfig(cfg.Section("scanners"), cfg.Section("simulator")));
            built->pcfg = &cfg;
        }
        // The provider is returned by copy and called after the lock is released, so a slow open
        // does not hold up other threads.
        return built->provider;
    };
    // Builds the scanners now, at start-up, instead of at the first open.
    current();
    return [current](const std::string &name, APIRET *rc) { return current()(name, rc); };
}

void ReportConfigProblems(const dos::PlatformConfig &cfg)
{
    // The platform's own file: a damaged line is skipped, and said once on
    // stderr, since the program has no window yet.
    for (const auto &p : cfg.Problems())
        fprintf(stderr, "platform configuration %s, line %d: %s\n", cfg.Source().c_str(), p.line,
                p.message.c_str());
}

}  // namespace

void HostRegisterImagingModule()
{
    dos::RegisterModule("LEAD52", imaging::ExportTable());
    PmRegisterLibrary("LEAD52", &ResolveLead);
}

void HostUnregisterImagingModule()
{
    dos::UnregisterModule("LEAD52");
    PmRegisterLibrary("LEAD52", nullptr);
}

void HostRegisterFailingImagingModule()
{
    dos::RegisterModule("LEAD52", {{"L_InitLib", reinterpret_cast<void (*)()>(&FailingInitLib)}});
    // The resolver is the same as for the real module; only the table in dos differs, and with it
    // what L_InitLib does.
    PmRegisterLibrary("LEAD52", &ResolveLead);
}

void HostInit(const PMRES_PROGRAM *pResources)
{
    const dos::PlatformConfig &cfg = dos::Config();
    ReportConfigProblems(cfg);

    PmSetProgramResources(pResources);
    HostRegisterImagingModule();
    imaging::SetPathResolver([](const std::string &programPath, std::string *hostPath) {
        APIRET rc = 0;
        return dos::ToHostPath(programPath.c_str(), hostPath, &rc);
    });

    pm::SetPathMappers(
        [](const std::string &os2) {
            std::string host;
            APIRET rc = 0;
            // A path that cannot be mapped becomes an empty string, since this callback has no
            // other way to report failure.
            return dos::ToHostPath(os2.c_str(), &host, &rc) ? host : std::string();
        },
        [](const std::string &host) { return dos::FromHostPath(host); });
    // The window thread paints what it set up before it pauses.
    dos::SetBeforePause([] { pm::PaintPending(); });

    // Settings go in before the factory and port provider are installed, so that no printer or
    // port is opened through them ahead of the configuration.
    spooler::Configure(SpoolerConfig(cfg));
    gpi::SetPrinterDcFactory(spooler::MakePrinterDcFactory());
    dos::AddDeviceProvider(spooler::MakePortProvider());
    dos::AddDeviceProvider(ConfiguredScanners());
}
