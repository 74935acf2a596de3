#pragma once

#include <optional>

namespace qv::resync {

/// What a command-line run does to the generators it reads.
enum class Action {
    report,       // changes nothing; tells what a run that sets would execute
    reportRaise,  // changes nothing; tells what a run that only raises would do
    set,          // sets each generator to its columns' maximum, up or down
    raise,        // raises only, by the difference: safe while others draw values
};

/// What the action does to the generators that only the database ties to a column.
enum class TiedGenerators {
    reported,  // read and reported; the action holds for the list's generators alone
    changed,   // the action holds for them too, and a list generator the database lacks is absent
};

/// The kind of a run: the window's, or a command-line run with its action.
/// Only these two can be made, so no combination that means nothing exists.
class RunKind {
public:
    /// The window's run: the two statements per list entry, and nothing else read.
    static RunKind window() { return RunKind(std::nullopt, TiedGenerators::reported); }
    /// A command-line run: every generator's value and maximum read, then the action.
    static RunKind commandLine(Action action, TiedGenerators tied) { return RunKind(action, tied); }

    bool isWindow() const { return !action_; }
    /// Sets or raises generators (a report changes nothing).
    bool changes() const { return action_ == Action::set || action_ == Action::raise; }
    /// Its statement is the raising one: a raise, or a report of what one would do.
    bool raises() const { return action_ == Action::raise || action_ == Action::reportRaise; }
    bool changesEveryTied() const { return tied_ == TiedGenerators::changed; }

private:
    RunKind(std::optional<Action> action, TiedGenerators tied) : action_(action), tied_(tied) {}

    std::optional<Action> action_;
    TiedGenerators tied_;
};

}  // namespace qv::resync
