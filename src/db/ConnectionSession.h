#pragma once

// Private to the data layer: what an open connection holds.

#include "db/AnswerWatch.h"
#include "db/Connection.h"
#include "db/FirebirdApi.h"

#include <memory>
#include <string>

namespace qv::db {

struct Connection::Session {
    // Declared in this order so that the attachment goes before the provider that made it.
    fb::Provider provider;
    fb::Attachment attachment;
    std::unique_ptr<AnswerWatch> answers;  // through a server with an AnswerTimeout; ends before the attachment
};

/// Makes a call that waits for the server's answer, under the session's
/// answer watch; a call the watch gave up on fails as a lost connection that
/// says why.
template <class Call>
auto awaitingAnswer(Connection::Session& session, const std::string& server, Call call) -> decltype(call())
{
    AnswerWatch* const watch = session.answers.get();
    if (!watch) return call();
    struct Waiting {
        AnswerWatch& watch;
        explicit Waiting(AnswerWatch& watched) : watch(watched) { watch.callStarted(); }
        ~Waiting() { watch.callEnded(); }
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;
    } waiting(*watch);
    try {
        return call();
    } catch (const ConnectionLost& lost) {
        if (!watch->gaveUp()) throw;
        ConnectionLost givenUp = lost;
        ConnectionAdvice advice(ConnectionCause::serverGivenUp, {}, server);
        advice.seconds = static_cast<int>(watch->bound().count());
        givenUp.setAdvice(std::move(advice));
        throw givenUp;
    }
}

}  // namespace qv::db
