#pragma once

#include "ties/GeneratorList.h"
#include "ties/CatalogueSnapshot.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace qv::ties {

/// Whether a trigger of this type fires before an insert (alone or among the
/// actions of a multi-action trigger).
bool firesBeforeInsert(int triggerType);
/// Whether it fires before an insert or an update: what it puts in NEW is stored.
bool firesBeforeWriting(int triggerType);

/// A use of a generator, or of a value it hands out, that leaves unproven
/// where its values end: the generator may be raised, never lowered.
struct TieDoubt {
    enum class Kind {
        unreadUse,      // an object uses it whose source is not read (a view, a computed column, a check …)
        buildsSql,      // EXECUTE STATEMENT of a text known only at run time: it may draw any generator
        namedInSql,     // EXECUTE STATEMENT of a text that names it
        computedStep,   // drawn with a step computed as the source runs
        computedOn,     // a value stored only computed on
        leaves,         // a value returned, passed to a routine, or used in SQL built at run time
        changed,        // a value changed after the draw, before it is stored
        notStored,      // a value stored in no column
        provesNothing,  // a value stored where no largest key is proven: a temporary or external table, a column of
                        // text
    };
    Kind kind;
    int objectType = 0;  // RDB$DEPENDENT_TYPE's code of where it is: 0 a table, 2 a trigger, 5 a procedure …
    std::string object;  // as the database stores it

    auto operator<=>(const TieDoubt&) const = default;
    bool operator==(const TieDoubt&) const = default;
};

/// What ties one generator to the columns it feeds.
struct GeneratorTie {
    std::vector<TiedColumn> columns;
    /// Why a run may only raise it; none where every use of it was read, every
    /// value it hands out was followed as drawn into a key column of a
    /// persistent table, and none goes anywhere else.
    std::set<TieDoubt> doubts;
    /// The step its sources draw it with, where they say: the smallest, or
    /// for keys numbered downward the one nearest 0.
    std::optional<std::int64_t> step;
    /// Every draw takes a negative step: its keys are numbered downward, and
    /// its columns' smallest value is what it must pass.
    bool downward = false;

    bool operator==(const GeneratorTie&) const = default;
};

/// Every column each generator feeds, by the triggers, the identity columns,
/// the stored procedures and functions and the package bodies, and why each
/// tie is a guess; a generator neither tied nor doubted is absent, one only
/// doubted has no columns. Each value a source draws is followed through
/// what holds it to the exact integer columns it is stored in, as drawn or
/// computed on; a key so stored is followed on into the columns its table's
/// triggers copy it to. Only GEN_ID with a constant step other than 0, and
/// NEXT VALUE FOR, draw: a generator only read, or only drawn by a computed
/// step, is tied to nothing. One drawn downward (a negative step) follows its
/// columns' smallest value, and one drawn both ways is tied to nothing. A
/// trigger whose source is not stored ties, as a guess, a column only where
/// its dependencies name exactly one exact integer column of its table and
/// that column is the table's single-column primary or unique key. The
/// list's own columns are keys too: the columns their tables' triggers copy
/// them to are tied to the list's generators.
std::map<std::string, GeneratorTie> tiesIn(const CatalogueSnapshot& snapshot, std::span<const ListEntry> list = {});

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

}  // namespace qv::ties
