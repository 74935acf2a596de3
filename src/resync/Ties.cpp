/*
 * Works out which table columns a generator's values go into, from a catalogue snapshot, and puts
 * names into the form SQL text needs. Evidence comes from draws read in trigger and procedure
 * sources, from the dependencies of before-insert triggers without source, and from identity
 * columns; tiesIn merges these into one map by generator. tieByName is a separate guess from the
 * generator's name, refused for a generator the snapshot counts as used. rulesNeedKeys tells
 * beforehand whether either rule that looks at keys could apply. Results are built from the
 * snapshot passed in, and no state is kept between calls.
 */
#include "resync/Ties.h"

#include "resync/TriggerSource.h"

#include <algorithm>
#include <set>

namespace qv::resync {
namespace {

void addTie(std::vector<TiedColumn>& ties, TiedColumn tie)
{
    // Several draws may store into the same column; it is listed once, where it was first found.
    if (std::find(ties.begin(), ties.end(), tie) == ties.end()) ties.push_back(std::move(tie));
}

// A trigger without its stored source ties the one exact integer column of
// its table that it depends on, where that column is the table's
// single-column key.
std::optional<std::string> columnOfDependencies(const TriggerFacts& trigger, const CatalogueSnapshot& snapshot)
{
    std::vector<const IntegerColumn*> integers;
    for (const std::string& column : trigger.columns)
        if (const IntegerColumn* integer = snapshot.integerColumn(trigger.table, column)) integers.push_back(integer);
    // Two integer columns among the dependencies give no tie, even when one of them is the key:
    // nothing here tells which one the generator fills.
    if (integers.size() == 1 && integers.front()->singleColumnKey) return integers.front()->column;
    return std::nullopt;
}

// A draw and what kind of source it was read in.
struct SourcedDraw {
    Draw draw;
    TieSource source;
};

// Every value the stored sources draw, by generator.
std::map<std::string, std::vector<SourcedDraw>> drawsByGenerator(const CatalogueSnapshot& snapshot)
{
    std::map<std::string, std::vector<SourcedDraw>> draws;
    for (const TriggerFacts& trigger : snapshot.triggers) {
        if (!trigger.source) continue;
        // NEW's columns are a key's only before an insert.
        const std::string ownTable = firesBeforeInsert(trigger.type) ? trigger.table : std::string();
        for (Draw& draw : drawsIn(*trigger.source, ownTable)) {
            // The key is copied out first, because the draw that holds it is moved from in the
            // next statement.
            const std::string generator = draw.generator;
            draws[generator].push_back({std::move(draw), TieSource::trigger});
        }
    }
    for (const ProcedureFacts& procedure : snapshot.procedures)
        for (Draw& draw : drawsIn(procedure.source, {})) {
            const std::string generator = draw.generator;
            draws[generator].push_back({std::move(draw), TieSource::procedure});
        }
    return draws;
}

// The step of a draw, where it is known: a constant, or the generator's own increment.
std::optional<std::int64_t> stepOf(const Draw& draw, const CatalogueSnapshot& snapshot)
{
    if (draw.step == Draw::Step::constant) return draw.constantStep;
    if (draw.step == Draw::Step::computed) return std::nullopt;
    const auto increment = snapshot.increments.find(draw.generator);
    // A generator with no recorded increment counts as stepping by 1.
    return increment == snapshot.increments.end() ? 1 : increment->second;
}

// A generator's draws as a tie: the exact integer columns they are stored in;
// nothing where none is, or where it is drawn both upward and downward.
std::optional<GeneratorTie> tieOfDraws(const std::vector<SourcedDraw>& draws, const CatalogueSnapshot& snapshot)
{
    GeneratorTie tie;
    bool upward = false;
    for (const auto& [draw, source] : draws) {
        const auto step = stepOf(draw, snapshot);
        if (step && *step > 0) {
            upward = true;
            // Keeps the step nearest zero: upward draws of 10 and 1 leave 1, and downward draws of
            // -10 and -1 leave -1 through the max below.
            tie.step = std::min(tie.step.value_or(*step), *step);
        } else if (step && *step < 0) {
            tie.downward = true;
            tie.step = std::max(tie.step.value_or(*step), *step);
        }
        bool storedAsDrawn = false;
        for (const DrawnInto& into : draw.columns)
            if (snapshot.integerColumn(into.table, into.column)) {
                addTie(tie.columns, {into.table, into.column, source});
                storedAsDrawn = storedAsDrawn || !into.computedOn;
            }
        // One draw is enough to clear this for good: one whose step is unknown, or that reaches no
        // integer column without being computed on. The tie itself is still returned if some
        // column was found.
        tie.followed = tie.followed && storedAsDrawn && step.has_value();
    }
    if (tie.columns.empty() || (upward && tie.downward)) return std::nullopt;
    return tie;
}

}  // namespace

// A trigger's type holds when it fires (before or after) and up to three
// actions in slots of two bits each: 1 insert, 2 update, 3 delete.
bool firesBeforeInsert(int triggerType)
{
    if (triggerType <= 0 || triggerType >= 8192) return false;  // 8192 and above: the database's own triggers
    // Adding one turns the lowest bit into the before/after flag: type 1 becomes 2, even, so
    // before; type 2 becomes 3, odd, so after.
    const int encoded = triggerType + 1;
    if ((encoded & 1) != 0) return false;  // after
    // Type 17 becomes 18, binary 10010: slot 1 holds 1 (insert) and slot 2 holds 2 (update), so it
    // fires before an insert. Type 3 becomes 4, whose only filled slot holds 2, so it does not.
    for (int slot = 1; slot <= 3; ++slot)
        if (((encoded >> (slot * 2 - 1)) & 3) == 1) return true;
    return false;
}

std::map<std::string, GeneratorTie> tiesIn(const CatalogueSnapshot& snapshot)
{
    // The draws go first because their loop assigns whole ties; the two loops after it only add
    // columns, and would lose them if they ran earlier.
    std::map<std::string, GeneratorTie> ties;
    for (const auto& [generator, draws] : drawsByGenerator(snapshot))
        if (snapshot.userGenerators.count(generator))
            if (auto tie = tieOfDraws(draws, snapshot)) ties[generator] = std::move(*tie);
    for (const TriggerFacts& trigger : snapshot.triggers) {
        if (trigger.source || !firesBeforeInsert(trigger.type)) continue;
        for (const std::string& generator : trigger.generators)
            if (snapshot.userGenerators.count(generator))
                if (const auto column = columnOfDependencies(trigger, snapshot))
                    addTie(ties[generator].columns, {trigger.table, *column, TieSource::trigger});
    }
    for (const IntegerColumn& column : snapshot.integerColumns)
        if (!column.identityGenerator.empty())
            addTie(ties[column.identityGenerator].columns, {column.table, column.column, TieSource::identity});
    return ties;
}

std::optional<TiedColumn> tieByName(const std::string& generator, const CatalogueSnapshot& snapshot)
{
    if (snapshot.usedGenerators.count(generator)) return std::nullopt;
    std::set<std::string> names{generator};
    for (const char* prefix : {"GEN_", "SEQ_"})
        for (const std::string& name : std::set<std::string>(names))
            if (name.rfind(prefix, 0) == 0) names.insert(name.substr(std::string(prefix).size()));
    // Suffixes come off the names the prefixes left, so GEN_ORDERS_ID yields GEN_ORDERS, ORDERS_ID
    // and ORDERS besides itself. Each pass walks a copy of the set, so a name inserted during a
    // pass is not stripped again by the same affix.
    for (const char* suffix : {"_GEN", "_SEQ", "_ID"})
        for (const std::string& name : std::set<std::string>(names)) {
            const std::string end = suffix;
            if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
                names.insert(name.substr(0, name.size() - end.size()));
        }
    std::vector<const IntegerColumn*> keys;
    for (const std::string& table : names)
        if (const IntegerColumn* key = snapshot.integerPrimaryKey(table)) keys.push_back(key);
    // If both ORDERS and ORDERS_ID are tables with an integer primary key, the name is ambiguous
    // and no tie is guessed.
    if (keys.size() != 1) return std::nullopt;
    return TiedColumn{keys.front()->table, keys.front()->column, TieSource::name};
}

bool rulesNeedKeys(std::span<const ListEntry> list, const CatalogueSnapshot& snapshot)
{
    // Such a trigger is tied through columnOfDependencies, which accepts only a single-column key.
    for (const TriggerFacts& trigger : snapshot.triggers)
        if (!trigger.source && firesBeforeInsert(trigger.type)) return true;
    std::set<std::string> listedWithColumn;
    for (const ListEntry& entry : list)
        if (snapshot.hasColumn(entry.table, entry.column())) listedWithColumn.insert(entry.generator);
    // What remains are generators tieByName may be asked about, and it looks up primary keys. A
    // list entry naming a column the snapshot lacks does not spare its generator this.
    for (const std::string& generator : snapshot.userGenerators)
        if (!snapshot.usedGenerators.count(generator) && !listedWithColumn.count(generator)) return true;
    return false;
}

bool isGuess(TieSource source)
{
    return source == TieSource::name;
}

namespace {

// Unquoted names are folded to upper case by the server, so a name with a lower-case letter does
// not pass and has to be quoted to keep its spelling.
bool isRegularIdentifier(const std::string& name)
{
    const auto regular = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    };
    return !name.empty() && name.front() >= 'A' && name.front() <= 'Z' &&
           std::all_of(name.begin(), name.end(), regular);
}

}  // namespace

std::string writtenName(const std::string& name)
{
    // Only an empty name has no delimited form; it is written as a bare pair of quotes, so there
    // is always something to show.
    return isRegularIdentifier(name) ? name : delimited(name).value_or("\"\"");
}

std::optional<std::string> nameInSql(const std::string& name, const ServerRules& rules)
{
    // Where double quotes delimit strings, a quoted name would be read as text, so only a regular
    // identifier can be written, and any other name gives nothing. Elsewhere even regular names
    // are quoted.
    if (!rules.quotesDelimitStrings()) return delimited(name);
    if (!isRegularIdentifier(name)) return std::nullopt;
    return name;
}

std::optional<std::string> delimited(const std::string& name)
{
    if (name.empty()) return std::nullopt;
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        // A quote inside the name is doubled so that it does not end the identifier: A"B becomes
        // "A""B".
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

}  // namespace qv::resync
