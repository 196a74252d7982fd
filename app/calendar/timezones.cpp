#include "calendar/timezones.h"

#include "core/log.h"

namespace koravel {

namespace {

QCoro::Task<QByteArray> systemZoneId() { co_return QTimeZone::systemTimeZoneId(); }

}  // namespace

Timezones::Timezones(DeviceZoneLookup lookup) : _lookup(std::move(lookup))
{
    if (!_lookup) _lookup = &systemZoneId;
}

Timezones& Timezones::shared()
{
    static Timezones timezones;
    return timezones;
}

QCoro::Task<> Timezones::ensure()
{
    if (_ready) co_return;
    const JoinedRun::Step load = [this] { return _load(); };
    try {
        co_await _run.join(load);
    } catch (...) {
        // _load swallows its failures; this is the owner ending first.
    }
}

QCoro::Task<> Timezones::_load()
{
    // The database is Qt's own (the system's or ICU's), present from the start; a zone it does not
    // know comes back invalid.
    std::optional<QTimeZone> device;
    try {
        const QByteArray id = co_await _lookup();
        device = QTimeZone(id);
    } catch (...) {
        qCDebug(lcSync) << "device time zone not known:" << failureKind(std::current_exception());
    }
    if (device && device->isValid()) _local = *device;
    _ready = true;  // succeeded or not: it is not asked again
}

QCoro::Task<> ensureTimezones() { return Timezones::shared().ensure(); }

}  // namespace koravel
