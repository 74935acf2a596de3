#pragma once

#include "db/ClientLibrary.h"
#include "db/DbError.h"
#include "settings/ProgramSettings.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <variant>

namespace qv::resync {

/// Why a value a statement returned, or the change it asks for, may not be
/// used: the generator, or the identity column, is left alone.
enum class ValueProblem {
    notAnInteger,             // value: as it came
    belowGeneratorRange,      // value: as written
    beyondDialectOne,         // value: the maximum; bound: the largest a dialect-1 program receives
    identityBeyondBigint,     // value: the maximum the identity column keeps
    identityWithOthersThere,  // bound: the other attachments to the database
};

/// Whose value a refusal names.
enum class ValueOwner {
    columnMaximum,   // the key column's largest value
    generatorValue,  // the generator's current value
    identityColumn,  // the identity column, restarted in the generator's place
};

struct ValueRefusal {
    ValueProblem problem = ValueProblem::notAnInteger;
    ValueOwner owner = ValueOwner::columnMaximum;
    std::string column;     // the key column, qualified by its table
    std::string generator;  // as the list names it
    std::string value;
    std::int64_t bound = 0;
};

/// A value a statement returned may not be used: it must not become part of
/// a statement, and the generator is left alone.
class ValueRefused : public std::runtime_error {
public:
    explicit ValueRefused(ValueRefusal refusal)
        : std::runtime_error("value refused: " + refusal.value), refusal_(std::move(refusal))
    {
    }
    const ValueRefusal& refusal() const noexcept { return refusal_; }

private:
    ValueRefusal refusal_;
};

/// The server is no Firebird the program knows: majorVersion 0 where it did
/// not say which it is.
struct UnknownServer {
    int majorVersion = 0;
};

/// An earlier run of ours stayed on the database past the wait.
struct TurnNotCome {
    std::int64_t attachment = 0;
    std::string program;
    int seconds = 0;
};

/// This process ran out of memory.
struct OutOfMemory {};

/// Why something failed, in the run's terms, for the front ends to put in
/// their words: its cause with the values the words name, where one is
/// known, then the failure's own words (the client library's, after their
/// origin tags), where it gave some.
struct Failure {
    using Cause = std::variant<std::monostate, OutOfMemory, settings::PasswordFileRefusal, db::ClientLibraryFailure,
                               db::ConnectionAdvice, ValueRefusal, UnknownServer, TurnNotCome>;

    Cause cause;
    std::string ownWords;
    /// The database's catalogue, read before the run, could not be read.
    bool catalogueUnread = false;
};

/// The failure a caught exception tells of.
Failure failureOf(const std::exception& caught);

}  // namespace qv::resync
