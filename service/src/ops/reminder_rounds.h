// The reminders of every farm, raised on a thread of their own: once at start, then every interval,
// so a reminder falls due in the farm's list (and reaches the app's poll) without anyone reading it.
// Each round runs reminders::raiseDueEverywhere; a round that fails is logged and the next one comes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace koravel::db {
class Database;
}

namespace koravel::ops {

class ReminderRounds {
public:
    ReminderRounds(db::Database& database, std::chrono::seconds interval);
    ~ReminderRounds();  // stops and joins
    ReminderRounds(const ReminderRounds&) = delete;
    ReminderRounds& operator=(const ReminderRounds&) = delete;

    void start();
    // Ends the waiting at once; a round under way finishes its farm's short writes first. Idempotent.
    void stop();

private:
    void _run();
    db::Database& _database;
    std::chrono::seconds _interval;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopped = false;
    std::thread _thread;
};

}  // namespace koravel::ops
