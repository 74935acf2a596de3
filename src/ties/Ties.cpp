/*
 * Works out which table columns each generator feeds, and what leaves such a tie unproven. tiesIn
 * hands the snapshot to a TieBuilder, which reads the stored trigger and routine sources once,
 * follows each draw into columns and on through copying triggers, and then records doubts about
 * uses it could not read. Ties that need no source, from a trigger's dependencies and from
 * identity columns, are added after the builder is done. tieByName guesses from a generator's name
 * alone, and rulesNeedKeys tells whether a rule will ask for single-column keys. The last
 * functions spell names for messages and for SQL.
 */
#include "ties/Ties.h"

#include "ties/ObjectTypes.h"
#include "ties/TriggerSource.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace qv::ties {
namespace {

void addTie(std::vector<TiedColumn>& ties, TiedColumn tie)
{
    if (std::find(ties.begin(), ties.end(), tie) == ties.end()) ties.push_back(std::move(tie));
}

// A trigger without its stored source ties the one exact integer column of
// its table that it depends on, where that column is the table's
// single-column key.
std::optional<std::string> columnOfDependencies(const TriggerFacts& trigger, const CatalogueSnapshot& snapshot)
{
    std::vector<const IntegerColumn*> integers;
    // Columns the snapshot does not know as exact integers are passed over: a trigger on ID and a
    // text column still yields ID, while one on ID and PARENT_ID, both integers, yields nothing.
    for (const std::string& column : trigger.columns)
        if (const IntegerColumn* integer = snapshot.integerColumn(trigger.table, column)) integers.push_back(integer);
    if (integers.size() == 1 && integers.front()->singleColumnKey) return integers.front()->column;
    return std::nullopt;
}

int objectTypeOf(RoutineKind kind)
{
    switch (kind) {
    case RoutineKind::procedure: return procedureObject;
    case RoutineKind::function: return functionObject;
    case RoutineKind::packageBody: return packageBodyObject;
    }
    return procedureObject;
}

// One stored source as read, and where it stands.
struct ReadSource {
    // Type and name together are compared with the pairs in the snapshot's users, so both must use
    // the same codes and spelling.
    int objectType;
    std::string name;
    std::string table;  // a table trigger's
    TieSource source;
    SourceReading reading;
};

std::vector<ReadSource> readSources(const CatalogueSnapshot& snapshot)
{
    std::vector<ReadSource> sources;
    for (const TriggerFacts& trigger : snapshot.triggers) {
        // An object without a source gets no entry here, and that absence is what later earns it
        // an unreadUse doubt.
        if (!trigger.source) continue;
        // The flag says whether what ends up in NEW is stored. With an empty table the reading
        // takes neither NEW.C nor OLD.C for a holder.
        const SourceContext context{trigger.table, !trigger.table.empty() && firesBeforeWriting(trigger.type), {}};
        sources.push_back(
            {triggerObject, trigger.name, trigger.table, TieSource::trigger, readSource(*trigger.source, context)});
    }
    for (const RoutineFacts& routine : snapshot.routines) {
        if (!routine.source) continue;
        // A routine has no row of its own; a value that reaches one of its outputs is doubted as
        // leaving.
        const SourceContext context{{}, false, routine.outputs};
        sources.push_back(
            {objectTypeOf(routine.kind), routine.name, {}, TieSource::procedure, readSource(*routine.source, context)});
    }
    return sources;
}

// The step of a draw, where it is known: a constant, or the generator's own increment.
std::optional<std::int64_t> stepOf(const Draw& draw, const CatalogueSnapshot& snapshot)
{
    if (draw.step == Draw::Step::constant) return draw.constantStep;
    if (draw.step == Draw::Step::computed) return std::nullopt;
    // What remains is NEXT VALUE FOR, which steps by the generator's own increment; 1 is taken
    // where the snapshot holds none.
    const auto increment = snapshot.increments.find(draw.generator);
    return increment == snapshot.increments.end() ? 1 : increment->second;
}

TieDoubt::Kind doubtOf(ValueDoubt doubt)
{
    switch (doubt) {
    case ValueDoubt::notStored: return TieDoubt::Kind::notStored;
    case ValueDoubt::computedOn: return TieDoubt::Kind::computedOn;
    case ValueDoubt::leaves: return TieDoubt::Kind::leaves;
    case ValueDoubt::changed: return TieDoubt::Kind::changed;
    }
    return TieDoubt::Kind::leaves;
}

// Whether a text names the generator as a word of SQL would.
bool textNames(const std::string& text, const std::string& generator)
{
    const auto upper = [](std::string word) {
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return word;
    };
    // Both sides are folded to upper case, so names that differ only in case count as the same;
    // this can only add doubts.
    const std::string haystack = upper(text), needle = upper(generator);
    const auto partOfName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    // For GEN_A in GEN_ID(GEN_AB, 1)+GEN_ID(GEN_A, 1), the first match is refused because B
    // follows it; the search resumes one character on and accepts the second.
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) {
        const std::size_t end = at + needle.size();
        if ((at == 0 || !partOfName(haystack[at - 1])) && (end == haystack.size() || !partOfName(haystack[end])))
            return true;
    }
    return false;
}

// Builds every generator's tie from the sources as read.
class TieBuilder {
public:
    // The snapshot is held by reference and must outlive the builder. The sources do not change
    // after this point, so followKey can tell them apart by address.
    explicit TieBuilder(const CatalogueSnapshot& snapshot) : snapshot_(snapshot), sources_(readSources(snapshot)) {}

    // The order counts: settle needs all draws of a generator behind it, and the list's columns
    // are followed after it so that it cannot clear what they lead to. The result is moved out,
    // which leaves the builder spent.
    std::map<std::string, GeneratorTie> build(std::span<const ListEntry> list) &&
    {
        for (const ReadSource& source : sources_)
            for (const Draw& draw : source.reading.draws)
                if (snapshot_.userGenerators.count(draw.generator)) addDraw(draw, source);
        for (auto& [generator, tie] : ties_) settle(generator, tie);
        for (const ListEntry& entry : list) followListColumn(entry);
        // A generator drawn both ways without any doubt has nothing left after settle and is
        // dropped here, since the result leaves out generators neither tied nor doubted.
        std::erase_if(ties_, [](const auto& tie) { return tie.second.columns.empty() && tie.second.doubts.empty(); });
        doubtUnreadUses();
        doubtSqlBuiltAtRunTime();
        return std::move(ties_);
    }

private:
    void addDraw(const Draw& draw, const ReadSource& source)
    {
        GeneratorTie& tie = ties_[draw.generator];
        const auto step = stepOf(draw, snapshot_);
        if (!step) {
            tie.doubts.insert({TieDoubt::Kind::computedStep, source.objectType, source.name});
        } else if (*step > 0) {
            upward_.insert(draw.generator);
            // Steps 10 and 1 leave 1 here; -10 and -1 leave -1 below. A mix of signs leaves a step
            // without meaning, which settle resets.
            tie.step = std::min(tie.step.value_or(*step), *step);
        } else {
            // Settle holds this against upward_ to find a generator drawn both ways.
            tie.downward = true;
            tie.step = std::max(tie.step.value_or(*step), *step);
        }
        if (step) judged_.insert(draw.generator);
        for (const ValueDoubt doubt : draw.doubts) tie.doubts.insert({doubtOf(doubt), source.objectType, source.name});
        // Columns are followed for a computed step too. They stay tied, with the doubt, if another
        // draw has a known step; otherwise settle clears them.
        for (const DrawnInto& into : draw.columns) addColumn(tie, into, source.source, source);
    }

    // The list's own column is a key too: its table's triggers may copy it on.
    void followListColumn(const ListEntry& entry)
    {
        if (!snapshot_.integerColumn(entry.table, entry.column())) return;
        GeneratorTie& tie = ties_[entry.generator];
        // The list's column stands in the tie only while followKey runs, so that a copy leading
        // back to it counts as already tied and is not added as a trigger's column.
        tie.columns.push_back({entry.table, entry.column(), TieSource::list});
        // The list says its generator numbers that column, whatever else fills it.
        followKey(tie, entry.table, entry.column(), nullptr, false);
        // The search cannot come up empty, because the column was added above and addColumn only
        // appends.
        tie.columns.erase(std::find(tie.columns.begin(), tie.columns.end(),
                                    TiedColumn{entry.table, entry.column(), TieSource::list}));
        // The lookup above may have created this entry; one that gained nothing is removed, and
        // the reference to it must not be used afterwards.
        if (tie.columns.empty() && tie.doubts.empty()) ties_.erase(entry.generator);
    }

    // A column a value goes into, and, for a key, every column its table's
    // triggers copy it on to.
    void addColumn(GeneratorTie& tie, const DrawnInto& into, TieSource source, const ReadSource& from)
    {
        const IntegerColumn* integer = snapshot_.integerColumn(into.table, into.column);
        if (!integer) {
            tie.doubts.insert({TieDoubt::Kind::provesNothing, tableObject, into.table});
            return;
        }
        // Unlike a column that is no exact integer, this one is still tied, but with a doubt.
        if (!integer->provesMaximum) tie.doubts.insert({TieDoubt::Kind::provesNothing, tableObject, into.table});
        if (into.computedOn) tie.doubts.insert({TieDoubt::Kind::computedOn, from.objectType, from.name});
        const TiedColumn column{into.table, into.column, source};
        // This check stands after the doubts, so a second source storing into the same column
        // still leaves its own. It also ends the recursion where triggers copy a key from T1 to T2
        // and back to T1.
        for (const TiedColumn& tied : tie.columns)
            if (tied.table == into.table && tied.column == into.column) return;
        tie.columns.push_back(column);
        // Stored through NEW by a trigger of its own table, or by a statement.
        const bool throughNew = from.objectType == triggerObject && from.table == into.table;
        followKey(tie, into.table, into.column, throughNew ? &from : nullptr, true);
    }

    // A key's values, followed on into the columns its table's triggers copy
    // them to; a trigger other than the one that put it there may give the
    // row another key.
    void followKey(GeneratorTie& tie, const std::string& table, const std::string& column, const ReadSource* storedBy,
                   bool doubtChanges)
    {
        for (const ReadSource& source : sources_) {
            if (source.objectType != triggerObject || source.table != table) continue;
            // If triggers A and B both assign NEW.ID and A stored the drawn value, only B is
            // doubted. For a value stored by a statement storedBy is null, and both are.
            // COALESCE(NEW.ID, draw) does not count as assigning.
            if (doubtChanges && &source != storedBy && source.reading.assignedNewColumns.count(column))
                tie.doubts.insert({TieDoubt::Kind::changed, source.objectType, source.name});
            for (const KeyValueUse& use : source.reading.keyValues) {
                if (use.column != column) continue;
                for (const ValueDoubt doubt : use.doubts)
                    tie.doubts.insert({doubtOf(doubt), source.objectType, source.name});
                // addColumn calls followKey again for a column not yet tied, so a chain of copies
                // is walked from table to table to its end.
                for (const DrawnInto& copy : use.copies) addColumn(tie, copy, TieSource::trigger, source);
            }
        }
        // A trigger that depends on the key but has no source may copy or change it unseen.
        for (const TriggerFacts& trigger : snapshot_.triggers)
            if (trigger.table == table && !trigger.source && trigger.columns.count(column))
                tie.doubts.insert({TieDoubt::Kind::unreadUse, triggerObject, trigger.name});
    }

    // A generator drawn both ways, or by computed steps alone, hands out
    // nothing a column can judge: it keeps its doubts, and no column.
    void settle(const std::string& generator, GeneratorTie& tie)
    {
        if (!judged_.count(generator) || (upward_.count(generator) && tie.downward)) {
            tie.columns.clear();
            tie.step.reset();
            tie.downward = false;
        }
    }

    // Each user of a generator must be a source that was read and names it.
    void doubtUnreadUses()
    {
        for (const auto& [generator, users] : snapshot_.users) {
            if (!snapshot_.userGenerators.count(generator)) continue;
            for (const auto& [type, name] : users)
                if (!readSourceNames(type, name, generator)) doubt(generator, {TieDoubt::Kind::unreadUse, type, name});
        }
    }
    bool readSourceNames(int type, const std::string& name, const std::string& generator) const
    {
        // Only package bodies are read, so a use recorded for a package header is answered by the
        // body of the same name.
        const int readType = type == packageHeaderObject ? packageBodyObject : type;
        return std::any_of(sources_.begin(), sources_.end(), [&](const ReadSource& source) {
            // The named set also holds generators merely read with GEN_ID(G, 0), so such a source
            // raises no doubt here.
            return source.objectType == readType && source.name == name && source.reading.named.count(generator);
        });
    }

    // EXECUTE STATEMENT may draw any generator from a text built as it runs,
    // and the generators a literal text names.
    void doubtSqlBuiltAtRunTime()
    {
        for (const ReadSource& source : sources_) {
            for (const std::string& generator : snapshot_.userGenerators) {
                // One such source puts every user generator into the result, even those nothing
                // draws.
                if (source.reading.buildsSql)
                    doubt(generator, {TieDoubt::Kind::buildsSql, source.objectType, source.name});
                for (const std::string& text : source.reading.sqlTexts)
                    if (textNames(text, generator))
                        doubt(generator, {TieDoubt::Kind::namedInSql, source.objectType, source.name});
            }
        }
    }

    void doubt(const std::string& generator, TieDoubt doubt) { ties_[generator].doubts.insert(std::move(doubt)); }

    const CatalogueSnapshot& snapshot_;
    std::vector<ReadSource> sources_;
    std::map<std::string, GeneratorTie> ties_;
    std::set<std::string> upward_;
    std::set<std::string> judged_;  // drawn at least once by a step the source states
};

}  // namespace

// A trigger's type holds when it fires (before or after) and up to three
// actions in slots of two bits each: 1 insert, 2 update, 3 delete.
bool firesBeforeInsert(int triggerType)
{
    if (triggerType <= 0 || triggerType >= 8192) return false;  // 8192 and above: the database's own triggers
    // Adding 1 puts the moment in bit 0 and the slots in bits 1-2, 3-4 and 5-6. Type 1 becomes 2,
    // a before insert; type 17 becomes 18, whose slots read 1 and 2, before insert or update.
    const int encoded = triggerType + 1;
    if ((encoded & 1) != 0) return false;  // after
    for (int slot = 1; slot <= 3; ++slot)
        if (((encoded >> (slot * 2 - 1)) & 3) == 1) return true;
    return false;
}

bool firesBeforeWriting(int triggerType)
{
    if (triggerType <= 0 || triggerType >= 8192) return false;
    const int encoded = triggerType + 1;
    if ((encoded & 1) != 0) return false;  // after
    for (int slot = 1; slot <= 3; ++slot) {
        const int action = (encoded >> (slot * 2 - 1)) & 3;
        // Type 3 becomes 4 and its slot reads 2, an update, so it passes here but not in
        // firesBeforeInsert; type 5 becomes 6, reads 3 and fails both.
        if (action == 1 || action == 2) return true;
    }
    return false;
}

std::map<std::string, GeneratorTie> tiesIn(const CatalogueSnapshot& snapshot, std::span<const ListEntry> list)
{
    std::map<std::string, GeneratorTie> ties = TieBuilder(snapshot).build(list);
    // These ties are added after settle, so it cannot clear them, and they bring no step.
    for (const TriggerFacts& trigger : snapshot.triggers) {
        if (trigger.source || !firesBeforeInsert(trigger.type)) continue;
        for (const std::string& generator : trigger.generators)
            if (snapshot.userGenerators.count(generator))
                if (const auto column = columnOfDependencies(trigger, snapshot))
                    addTie(ties[generator].columns, {trigger.table, *column, TieSource::trigger});
    }
    // The catalogue itself names the generator here, so userGenerators is not consulted.
    for (const IntegerColumn& column : snapshot.integerColumns)
        if (!column.identityGenerator.empty())
            addTie(ties[column.identityGenerator].columns, {column.table, column.column, TieSource::identity});
    return ties;
}

std::optional<TiedColumn> tieByName(const std::string& generator, const CatalogueSnapshot& snapshot)
{
    if (snapshot.usedGenerators.count(generator)) return std::nullopt;
    std::set<std::string> names{generator};
    // Each pass walks a copy, so a shortened name is first tried against the next prefix or
    // suffix. GEN_ORDERS_ID gives ORDERS_ID, then GEN_ORDERS and ORDERS; if both ORDERS_ID and
    // ORDERS had an integer primary key, nothing would be tied.
    for (const char* prefix : {"GEN_", "SEQ_"})
        for (const std::string& name : std::set<std::string>(names))
            if (name.rfind(prefix, 0) == 0) names.insert(name.substr(std::string(prefix).size()));
    for (const char* suffix : {"_GEN", "_SEQ", "_ID"})
        for (const std::string& name : std::set<std::string>(names)) {
            const std::string end = suffix;
            // The name must be longer than the suffix, or a name that is only a suffix would be
            // cut to nothing.
            if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
                names.insert(name.substr(0, name.size() - end.size()));
        }
    std::vector<const IntegerColumn*> keys;
    for (const std::string& table : names)
        if (const IntegerColumn* key = snapshot.integerPrimaryKey(table)) keys.push_back(key);
    if (keys.size() != 1) return std::nullopt;
    return TiedColumn{keys.front()->table, keys.front()->column, TieSource::name};
}

bool rulesNeedKeys(std::span<const ListEntry> list, const CatalogueSnapshot& snapshot)
{
    // Two rules lean on these keys: columnOfDependencies for triggers without source, and
    // tieByName for unused generators.
    for (const TriggerFacts& trigger : snapshot.triggers)
        if (!trigger.source && firesBeforeInsert(trigger.type)) return true;
    std::set<std::string> listedWithColumn;
    // An entry whose column the database lacks does not count, so its generator still calls for
    // the keys.
    for (const ListEntry& entry : list)
        if (snapshot.hasColumn(entry.table, entry.column())) listedWithColumn.insert(entry.generator);
    for (const std::string& generator : snapshot.userGenerators)
        if (!snapshot.usedGenerators.count(generator) && !listedWithColumn.count(generator)) return true;
    return false;
}

bool isGuess(TieSource source)
{
    return source == TieSource::name;
}

namespace {

bool isRegularIdentifier(const std::string& name)
{
    // Lower case is refused because SQL folds a plain name to upper case: ab written plain would
    // mean AB.
    const auto regular = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    };
    return !name.empty() && name.front() >= 'A' && name.front() <= 'Z' &&
           std::all_of(name.begin(), name.end(), regular);
}

}  // namespace

std::string writtenName(const std::string& name)
{
    // Only an empty name makes delimited return nothing; it is shown as a bare pair of quotes.
    return isRegularIdentifier(name) ? name : delimited(name).value_or("\"\"");
}

std::optional<std::string> nameInSql(const std::string& name, const ServerRules& rules)
{
    // Where double quotes delimit strings, a delimited name would be read as a text, so only a
    // regular name can be used.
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
        // The name A"B comes out as "A""B", which SQL reads back as the same three characters.
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

}  // namespace qv::ties
