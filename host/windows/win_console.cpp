#include "win_console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace koravel::win {

namespace {

// Reopens stdout and stderr on the console output device. When reopening stdout fails, its
// descriptor is pointed at 1; when stderr fails, stdout's descriptor is duplicated onto 2.
void bindStandardStreams()
{
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    std::cout.clear();
    std::cerr.clear();
}

}  // namespace

void openConsole()
{
    if (!AllocConsole()) return;
    bindStandardStreams();
}

void attachConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        // A GUI program's C streams are not connected even after attaching: connect them.
        bindStandardStreams();
        return;
    }
    if (IsDebuggerPresent()) openConsole();
}

}  // namespace koravel::win
