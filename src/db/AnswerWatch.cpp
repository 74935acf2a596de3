#include "db/AnswerWatch.h"

#include "db/FirebirdApi.h"

namespace qv::db {

AnswerWatch::AnswerWatch(Firebird::IAttachment* attachment, std::chrono::seconds bound)
    : attachment_(attachment), bound_(bound), thread_([this] { watch(); })
{
}

AnswerWatch::~AnswerWatch()
{
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_one();
    thread_.join();
}

void AnswerWatch::callStarted()
{
    {
        const std::lock_guard lock(mutex_);
        waiting_ = true;
        deadline_ = std::chrono::steady_clock::now() + bound_;
    }
    changed_.notify_one();
}

void AnswerWatch::callEnded()
{
    const std::lock_guard lock(mutex_);
    waiting_ = false;
}

bool AnswerWatch::gaveUp() const
{
    const std::lock_guard lock(mutex_);
    return gaveUp_;
}

void AnswerWatch::watch()
{
    std::unique_lock lock(mutex_);
    while (!ending_) {
        if (!waiting_ || gaveUp_) {
            changed_.wait(lock);
            continue;
        }
        const auto deadline = deadline_;
        if (changed_.wait_until(lock, deadline) != std::cv_status::timeout) continue;
        if (!waiting_ || deadline_ != deadline) continue;
        // The client library's one way to end a call that waits on a silent
        // server: its side of the connection is closed, and the call fails.
        Firebird::CheckStatusWrapper status(fb::master()->getStatus());
        attachment_->cancelOperation(&status, fb_cancel_abort);
        status.dispose();
        gaveUp_ = true;
    }
}

}  // namespace qv::db
