#pragma once

// Private to the data layer: a bound on how long a server may take to answer.

#include <firebird/Interface.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qv::db {

/// Watches one attachment to a server from a thread of its own. While a call
/// waits for the server's answer, a server that gives none within the bound
/// (stopped, its machine gone without a word) is given up: the client side
/// of the connection is closed, so that the waiting call fails as a lost
/// connection instead of waiting for ever.
class AnswerWatch {
public:
    AnswerWatch(Firebird::IAttachment* attachment, std::chrono::seconds bound);
    ~AnswerWatch();
    AnswerWatch(const AnswerWatch&) = delete;
    AnswerWatch& operator=(const AnswerWatch&) = delete;

    /// A call to the server begins, or ends.
    void callStarted();
    void callEnded();
    /// Whether the server was given up: it did not answer within the bound.
    bool gaveUp() const;
    std::chrono::seconds bound() const { return bound_; }

private:
    void watch();

    Firebird::IAttachment* const attachment_;
    const std::chrono::seconds bound_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool gaveUp_ = false;
    bool ending_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;  // last: it starts once everything it reads is made
};

}  // namespace qv::db
