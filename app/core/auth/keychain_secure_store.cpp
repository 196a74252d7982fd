/*
 * Carries out each store call as one QtKeychain job and waits for it without blocking. An
 * operation gets its configured job from makeJob, run starts it and suspends until it finishes,
 * and the operation then turns the job's error into a value, nullopt or a SecureStoreError.
 */
#include "core/auth/keychain_secure_store.h"

#include <QCoro/QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace koravel {

namespace {

struct JobDeleter {
    // Deletion waits for the event loop, since the coroutine that owns the job may be resumed from
    // the job's own finished signal.
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename JobT>
std::unique_ptr<JobT, JobDeleter> makeJob(const QString& service, const QString& key)
{
    std::unique_ptr<JobT, JobDeleter> job(new JobT(service));
    // A QtKeychain job deletes itself after finishing by default; here the error and text are read
    // afterwards, and the unique_ptr is the sole owner.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<> run(QKeychain::Job* job)
{
    job->start();
    // The wait begins after start(), so it relies on finished not being emitted inside that call.
    co_await qCoro(job, &QKeychain::Job::finished);
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : _service(std::move(service)) { }

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) throw SecureStoreError(job->errorString());
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError) throw SecureStoreError(job->errorString());
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecureStoreError(job->errorString());
}

}  // namespace koravel
