#include "ops/reminder_rounds.h"

#include "db/database.h"
#include "domain/dates.h"
#include "domain/reminders.h"

#include <iostream>

namespace koravel::ops {

ReminderRounds::ReminderRounds(db::Database& database, std::chrono::seconds interval) :
    _database(database), _interval(interval)
{
}

ReminderRounds::~ReminderRounds()
{
    stop();
    if (_thread.joinable()) _thread.join();
}

void ReminderRounds::start()
{
    if (!_thread.joinable()) _thread = std::thread([this] { _run(); });
}

void ReminderRounds::stop()
{
    {
        std::lock_guard lock(_mutex);
        _stopped = true;
    }
    _wake.notify_all();
}

void ReminderRounds::_run()
{
    auto failed = [](const std::string&, const std::exception& e) {
        // The farm is left out of the log: its id says nothing to an operator reading it.
        std::cerr << "koravel-service: raising a farm's reminders failed: " << e.what() << "\n";
    };
    for (;;) {
        {
            std::lock_guard lock(_mutex);
            if (_stopped) break;
        }
        try {
            // This thread's own connection, opened on the first round.
            reminders::raiseDueEverywhere(_database.conn(), clock::today(), failed);
        } catch (const std::exception& e) {
            std::cerr << "koravel-service: raising the due reminders failed: " << e.what() << "; trying again in "
                      << _interval.count() << " s\n";
        }
        std::unique_lock lock(_mutex);
        if (_wake.wait_for(lock, _interval, [this] { return _stopped; })) break;
    }
}

}  // namespace koravel::ops
