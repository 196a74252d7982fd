#pragma once
// The time-zone database that calendar dates are read in. Its local zone starts as UTC and becomes
// the device's zone once `ensureTimezones` has asked the platform's time-zone lookup for it.
#include <QByteArray>
#include <QTimeZone>
#include <QCoro/QCoroTask>
#include <functional>

#include "core/joined_run.h"

namespace koravel {

class Timezones {
public:
    // The platform's time-zone lookup: the device's zone identifier ("Europe/Istanbul").
    using DeviceZoneLookup = std::function<QCoro::Task<QByteArray>()>;

    // Without a lookup, the system's own zone identifier.
    explicit Timezones(DeviceZoneLookup lookup = {});

    // Runs its body once: load the database, make the device's zone the local one; a failure keeps
    // the default local zone. Later calls, and calls while the body runs, complete with it. Never fails.
    QCoro::Task<> ensure();
    QTimeZone local() const { return _local; }
    bool ready() const { return _ready; }

    // The process's database.
    static Timezones& shared();

private:
    QCoro::Task<> _load();

    DeviceZoneLookup _lookup;
    QTimeZone _local = QTimeZone::utc();
    bool _ready = false;
    JoinedRun _run;
};

// The process's `Timezones::ensure`.
QCoro::Task<> ensureTimezones();

}  // namespace koravel
