#pragma once

#include "resync/GeneratorList.h"
#include "resync/CatalogueSnapshot.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv::resync {

/// Whether a trigger of this type fires before an insert (alone or among the
/// actions of a multi-action trigger).
bool firesBeforeInsert(int triggerType);

/// What ties one generator to the columns it feeds.
struct GeneratorTie {
    std::vector<TiedColumn> columns;
    /// Every value a source draws from it was followed, as drawn, to a column:
    /// a run may lower it. Otherwise (a value stored only computed on, or not
    /// stored, or a step computed as the source runs) the tie is a guess that
    /// only raises.
    bool followed = true;
    /// The step its sources draw it with, where they say: the smallest, or
    /// for keys numbered downward the one nearest 0.
    std::optional<std::int64_t> step;
    /// Every draw takes a negative step: its keys are numbered downward, and
    /// its columns' smallest value is what it must pass.
    bool downward = false;

    bool operator==(const GeneratorTie&) const = default;
};

/// Every column each generator feeds, by the triggers, the identity columns
/// and the stored procedures; a generator no rule ties is absent. Where a
/// trigger's or a procedure's source is stored, each value it draws from a
/// generator is followed, through local variables, to the exact integer
/// columns it is stored in, as drawn or computed on (NEW.C of a before-insert
/// trigger's table, or a column of an INSERT or UPDATE OR INSERT): a
/// generator is tied to every such column of every draw; one drawn downward
/// (a negative step) follows its columns' smallest value, and one drawn both
/// ways is tied to nothing. A trigger
/// whose source is not stored ties a column only where its dependencies name
/// exactly one exact integer column of its table and that column is the
/// table's single-column primary or unique key.
std::map<std::string, GeneratorTie> tiesIn(const CatalogueSnapshot& snapshot);

/// A guess, for a generator nothing in the database uses: the one table whose
/// name its own name gives, once a prefix or suffix such as GEN_, SEQ_, _GEN,
/// _SEQ or _ID is taken off, and whose primary key is a single exact integer
/// column. Nothing where no table, or more than one, answers.
std::optional<TiedColumn> tieByName(const std::string& generator, const CatalogueSnapshot& snapshot);

/// Whether a rule needs the tables' single-column keys for this list and
/// snapshot: a trigger without its stored source, or a generator nothing
/// uses that the list does not tie to a column the database has.
bool rulesNeedKeys(std::span<const ListEntry> list, const CatalogueSnapshot& snapshot);

/// Whether a tie is a guess, which may only raise a generator: raising by
/// mistake leaves a gap, lowering by mistake hands out stored keys again.
bool isGuess(TieSource source);

/// A name as a delimited identifier, any inner double quote doubled; nothing
/// for an empty name. A control character stays as it is: the reports show
/// such a name escaped.
std::optional<std::string> delimited(const std::string& name);
/// A name as Firebird writes it in its own messages: plain where a regular
/// identifier spells it, delimited otherwise, so that "A.B".C and A."B.C"
/// read apart.
std::string writtenName(const std::string& name);
/// A name the database stores as it enters the run's SQL: a delimited
/// identifier, but where double quotes delimit a string (SQL dialect 1) the
/// plain name, and nothing for one that only a delimited identifier could
/// spell (lower case, a blank …).
std::optional<std::string> nameInSql(const std::string& name, const ServerRules& rules);

}  // namespace qv::resync
