#pragma once
// COM for the UI thread as a single-threaded apartment, for the life of the program: the system's
// file dialogs, sharing and URL launching run on it. Plain Win32, no Qt.

namespace koravel::win {

class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    bool initialised() const { return _initialised; }

private:
    bool _initialised = false;
};

}  // namespace koravel::win
