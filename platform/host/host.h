// Wiring of the platform layers for a program: binds its resources and
// installs the imaging library module, the scanner devices, the printer
// device contexts and the printer ports as the platform configuration says.
#pragma once

struct PMRES_PROGRAM;

// Call once, first thing in the process, before the program's own main.
void HostInit(const PMRES_PROGRAM *pResources);
