#include "com_apartment.h"

#include <objbase.h>
#include <windows.h>

namespace koravel::win {

ComApartment::ComApartment()
{
    // S_FALSE (already initialised on this thread) still needs its matching CoUninitialize.
    _initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

ComApartment::~ComApartment()
{
    if (_initialised) CoUninitialize();
}

}  // namespace koravel::win
