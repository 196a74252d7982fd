#pragma once
// Console output of the Windows GUI program: it has no console of its own, so diagnostics reach the
// console it was started from, or a new one when it runs under a debugger; otherwise they are lost.
// Plain Win32, no Qt: compile-checked with the mingw-w64 cross compiler by scripts/check-windows-host.

namespace koravel::win {

// Attaches to the parent process's console and points the standard streams at it; when there is
// no parent console and a debugger is present, opens a console instead (openConsole).
void attachConsole();

// Allocates a console and reopens the standard output and error streams on it. Does nothing more
// when no console can be allocated.
void openConsole();

}  // namespace koravel::win
