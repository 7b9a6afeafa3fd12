// Test seams of the host wiring.  Not for program code.
#pragma once

// The imaging library module "LEAD52" as the program finds it by name.
void HostRegisterImagingModule();
void HostUnregisterImagingModule();
// A module of that name whose L_InitLib refuses to start.
void HostRegisterFailingImagingModule();
