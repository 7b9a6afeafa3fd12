// Inside the platform only: what a thread does before it blocks in one of
// the program's pauses (DosSleep).  The windowing layer puts its paint here,
// so that what the window thread set up is on the screen while it waits.
#pragma once

#include <functional>

namespace dos {

void SetBeforePause(std::function<void()> fn);
void BeforePause();

}  // namespace dos
