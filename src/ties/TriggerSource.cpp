#include "ties/TriggerSource.h"

#include <cctype>
#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <set>

namespace qv::ties {
namespace {

// What the reading needs of PSQL's words: names (as stored), whole numbers,
// a string literal as one token, and the rest as single characters.
// Comments are skipped whole, so that nothing inside them or inside a string
// can look like code.
struct Token {
    enum class Kind { name, number, text, other } kind;
    std::string text;
};

bool startsName(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool continuesName(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// From an opening quote to its closing one, a doubled quote standing for one;
// the position after it. An unclosed text runs to the end.
std::size_t skipQuoted(std::string_view source, std::size_t at, char quote, std::string* text)
{
    for (++at; at < source.size(); ++at) {
        if (source[at] != quote) {
            if (text) *text += source[at];
            continue;
        }
        if (at + 1 < source.size() && source[at + 1] == quote) {
            if (text) *text += quote;
            ++at;
            continue;
        }
        return at + 1;
    }
    return at;
}

// A string of the form q'<text>' opened by q' and a delimiter: it ends at
// the delimiter's partner ((, [, { and < close with ), ], } and >; any other
// with itself) followed by a quote, whatever quotes lie inside. The position
// after it; an unclosed one runs to the end.
std::size_t skipAlternativeQuoted(std::string_view source, std::size_t at)
{
    const char open = source[at + 2];
    const char close = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : open == '<' ? '>' : open;
    const std::size_t end = source.find(std::string{close, '\''}, at + 3);
    return end == std::string_view::npos ? source.size() : end + 2;
}

bool opensAlternativeQuoted(std::string_view source, std::size_t at)
{
    return (source[at] == 'q' || source[at] == 'Q') && at + 2 < source.size() && source[at + 1] == '\'' &&
           !std::isspace(static_cast<unsigned char>(source[at + 2]));
}

std::vector<Token> tokensOf(std::string_view source)
{
    std::vector<Token> tokens;
    for (std::size_t at = 0; at < source.size();) {
        const char c = source[at];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++at;
        } else if (source.substr(at, 2) == "--") {
            at = std::min(source.find('\n', at), source.size());
        } else if (source.substr(at, 2) == "/*") {
            const std::size_t end = source.find("*/", at + 2);
            at = end == std::string_view::npos ? source.size() : end + 2;
        } else if (opensAlternativeQuoted(source, at)) {
            const std::size_t end = skipAlternativeQuoted(source, at);
            const std::size_t inner = std::min(at + 3, end);
            tokens.push_back(
                {Token::Kind::text, std::string(source.substr(inner, std::max(end, inner + 2) - inner - 2))});
            at = end;
        } else if (c == '\'') {
            Token text{Token::Kind::text, {}};
            at = skipQuoted(source, at, '\'', &text.text);
            tokens.push_back(std::move(text));
        } else if (c == '"') {
            Token name{Token::Kind::name, {}};
            at = skipQuoted(source, at, '"', &name.text);
            tokens.push_back(std::move(name));
        } else if (startsName(c)) {
            Token name{Token::Kind::name, {}};
            for (; at < source.size() && continuesName(source[at]); ++at)
                name.text += static_cast<char>(std::toupper(static_cast<unsigned char>(source[at])));
            tokens.push_back(std::move(name));
        } else if (isDigit(c)) {
            Token number{Token::Kind::number, {}};
            for (; at < source.size() && continuesName(source[at]); ++at) number.text += source[at];
            tokens.push_back(std::move(number));
        } else {
            tokens.push_back({Token::Kind::other, std::string(1, c)});
            ++at;
        }
    }
    return tokens;
}

// A span of tokens, [begin, end).
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const Span&) const = default;
};

class Reading {
public:
    explicit Reading(std::string_view source) : tokens_(tokensOf(source)) {}

    std::size_t size() const { return tokens_.size(); }
    bool isName(std::size_t at, std::string_view text) const { return is(at, Token::Kind::name, text); }
    bool isOther(std::size_t at, std::string_view text) const { return is(at, Token::Kind::other, text); }
    /// The name at that token; empty where there is none.
    std::string nameAt(std::size_t at) const
    {
        return at < tokens_.size() && tokens_[at].kind == Token::Kind::name ? tokens_[at].text : std::string();
    }
    /// Where a statement may begin: after a ';' or a word that opens one.
    bool startsStatement(std::size_t at) const
    {
        if (at == 0) return true;
        const std::size_t before = at - 1;
        // END closes an inner block: the next statement may follow it directly.
        return isOther(before, ";") || isName(before, "BEGIN") || isName(before, "THEN") || isName(before, "ELSE") ||
               isName(before, "DO") || isName(before, "END") || isName(before, "AS");
    }
    bool isText(std::size_t at) const { return at < tokens_.size() && tokens_[at].kind == Token::Kind::text; }
    /// A string literal's text; empty where there is none.
    std::string textAt(std::size_t at) const { return isText(at) ? tokens_[at].text : std::string(); }
    /// The token after the parenthesis that closes the one at open.
    std::optional<std::size_t> afterClosing(std::size_t open) const
    {
        int depth = 0;
        for (std::size_t at = open; at < tokens_.size(); ++at) {
            if (isOther(at, "(")) ++depth;
            if (isOther(at, ")") && --depth == 0) return at + 1;
        }
        return std::nullopt;
    }
    /// The parts between the parenthesis at open and its partner, split at
    /// their own commas; the token after it.
    std::optional<std::pair<std::vector<Span>, std::size_t>> listAt(std::size_t open) const
    {
        if (!isOther(open, "(")) return std::nullopt;
        const auto after = afterClosing(open);
        if (!after) return std::nullopt;
        std::vector<Span> parts;
        int depth = 0;
        std::size_t begin = open + 1;
        for (std::size_t at = open + 1; at + 1 < *after; ++at) {
            if (isOther(at, "(")) ++depth;
            if (isOther(at, ")")) --depth;
            if (depth == 0 && isOther(at, ",")) {
                parts.push_back({begin, at});
                begin = at + 1;
            }
        }
        parts.push_back({begin, *after - 1});
        return std::make_pair(std::move(parts), *after);
    }
    /// The constant a span holds: digits, with a sign or none.
    std::optional<std::int64_t> constantIn(Span span) const
    {
        bool negative = false;
        if (span.end - span.begin == 2 && (isOther(span.begin, "-") || isOther(span.begin, "+"))) {
            negative = isOther(span.begin, "-");
            ++span.begin;
        }
        if (span.end - span.begin != 1 || tokens_[span.begin].kind != Token::Kind::number) return std::nullopt;
        const std::string& digits = tokens_[span.begin].text;
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        return negative ? -value : value;
    }
    /// A local variable named alone in the span: V or :V.
    std::string variableIn(Span span) const
    {
        if (span.end - span.begin == 2 && isOther(span.begin, ":")) ++span.begin;
        return span.end - span.begin == 1 ? nameAt(span.begin) : std::string();
    }

private:
    bool is(std::size_t at, Token::Kind kind, std::string_view text) const
    {
        return at < tokens_.size() && tokens_[at].kind == kind && tokens_[at].text == text;
    }

    std::vector<Token> tokens_;
};

// A draw or a read at this token, GEN_ID(G, step) or NEXT VALUE FOR G, and
// its span; a schema-qualified name by its last part.
std::optional<std::pair<Draw, Span>> drawAt(const Reading& reading, std::size_t at)
{
    Draw draw;
    const auto lastPart = [&](std::size_t name, std::size_t end) {
        while (name + 2 < end && reading.isOther(name + 1, ".") && !reading.nameAt(name + 2).empty()) name += 2;
        return name;
    };
    if (reading.isName(at, "NEXT") && reading.isName(at + 1, "VALUE") && reading.isName(at + 2, "FOR")) {
        const std::size_t name = lastPart(at + 3, reading.size());
        draw.generator = reading.nameAt(name);
        if (draw.generator.empty()) return std::nullopt;
        return std::make_pair(draw, Span{at, name + 1});
    }
    if (!reading.isName(at, "GEN_ID")) return std::nullopt;
    const auto list = reading.listAt(at + 1);
    if (!list || list->first.size() != 2) return std::nullopt;
    const Span name = list->first[0];
    const std::size_t last = lastPart(name.begin, name.end);
    draw.generator = last + 1 == name.end ? reading.nameAt(last) : std::string();
    if (draw.generator.empty()) return std::nullopt;
    const auto step = reading.constantIn(list->first[1]);
    draw.step = step ? Draw::Step::constant : Draw::Step::computed;
    draw.constantStep = step.value_or(0);
    return std::make_pair(draw, Span{at, list->second});
}

bool contains(Span outer, Span inner)
{
    return outer.begin <= inner.begin && inner.end <= outer.end;
}

// Functions of the server's own that keep a value inside the expression; a
// value given to any other call is passed on.
bool keepsValueInside(const std::string& name)
{
    static const std::set<std::string> own{
        "COALESCE", "NULLIF",      "IIF",          "ABS",     "CAST",  "MAXVALUE",  "MINVALUE", "TRIM",    "UPPER",
        "LOWER",    "CHAR_LENGTH", "OCTET_LENGTH", "EXTRACT", "ROUND", "TRUNC",     "MOD",      "SIGN",    "DATEADD",
        "DATEDIFF", "LPAD",        "RPAD",         "GEN_ID",  "IN",    "EXISTS",    "SINGULAR", "ANY",     "ALL",
        "SOME",     "VALUES",      "SELECT",       "WHERE",   "IF",    "WHILE",     "THEN",     "ELSE",    "WHEN",
        "AND",      "OR",          "NOT",          "ON",      "FROM",  "SUBSTRING", "CASE",     "RETURNS", "BETWEEN"};
    return own.count(name) > 0;
}

// Reads the source whole, then follows every value it draws, and every key
// value of its table, through what holds it (a local variable, an output
// parameter, a NEW or OLD column) to where it goes: a column, a condition that
// only reads it, or out of the source.
class ValueFollower {
    // Where a value at some place goes: into a holder, into a column, or
    // only read by a condition.
    struct Slot {
        enum class Kind { holder, column, condition } kind;
        Span value;
        std::string holder{};  // Kind::holder
        DrawnInto column{};    // Kind::column
        bool returns = false;  // its statement returns what it stores (RETURNING)
        bool plain = false;    // holder: its value is one draw or one holder, as it is
        std::size_t at = 0;    // where its statement begins
    };
    // A value held, and since where.
    struct Held {
        std::size_t value;
        bool computedOn;
        std::size_t since;
        auto operator<=>(const Held&) const = default;
    };

public:
    ValueFollower(std::string_view source, const SourceContext& context)
        : reading_(source), context_(context), opener_(reading_.size(), npos)
    {
        matchParentheses();
        findDraws();
        findVariables();
        findSlots();
        findDynamicSql();
        follow();
    }

    SourceReading result() &&
    {
        for (std::size_t i = 0; i < drawCount(); ++i) {
            Draw& draw = result_.draws[i];
            draw.columns = std::vector<DrawnInto>(stored_[i].begin(), stored_[i].end());
            draw.doubts = doubts_[i];
            if (draw.columns.empty()) draw.doubts.insert(ValueDoubt::notStored);
        }
        for (std::size_t k = 0; k < keyColumns_.size(); ++k) {
            const std::size_t value = drawCount() + k;
            KeyValueUse use{keyColumns_[k], {}, doubts_[value]};
            for (const DrawnInto& into : stored_[value])
                if (into.table != context_.ownTable || into.column != keyColumns_[k]) use.copies.push_back(into);
            use.doubts.erase(ValueDoubt::notStored);
            result_.keyValues.push_back(std::move(use));
        }
        return std::move(result_);
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t drawCount() const { return result_.draws.size(); }

    void matchParentheses()
    {
        std::vector<std::size_t> open;
        for (std::size_t at = 0; at < reading_.size(); ++at) {
            opener_[at] = open.empty() ? npos : open.back();
            if (reading_.isOther(at, "(")) open.push_back(at);
            if (reading_.isOther(at, ")") && !open.empty()) {
                open.pop_back();
                opener_[at] = open.empty() ? npos : open.back();
            }
        }
    }

    void findDraws()
    {
        for (std::size_t at = 0; at < reading_.size(); ++at)
            if (auto found = drawAt(reading_, at)) {
                result_.named.insert(found->first.generator);
                if (found->first.step == Draw::Step::constant && found->first.constantStep == 0) continue;
                drawSpans_.push_back(found->second);
                result_.draws.push_back(std::move(found->first));
            }
    }

    // A holder's key: a NEW column's begins "NEW.", a variable's ":", so
    // that the two never meet whatever a quoted name holds ("NEW.ID" may
    // name a variable).
    static std::string columnHolder(const std::string& column) { return "NEW." + column; }
    static std::optional<std::string> columnOf(const std::string& holder)
    {
        if (holder.rfind("NEW.", 0) != 0) return std::nullopt;
        return holder.substr(4);
    }
    // The holder a span of tokens names on its own: NEW.C or OLD.C of a
    // trigger's table, or a variable, V or :V. Empty where it names none.
    std::string holderIn(Span span) const
    {
        if (span.end - span.begin == 3 && !context_.ownTable.empty() && reading_.isOther(span.begin + 1, ".") &&
            (reading_.isName(span.begin, "NEW") || reading_.isName(span.begin, "OLD")) &&
            !reading_.nameAt(span.begin + 2).empty())
            return columnHolder(reading_.nameAt(span.begin + 2));
        if (span.end - span.begin == 2 && reading_.isOther(span.begin, ":")) ++span.begin;
        if (span.end - span.begin != 1) return {};
        const std::string name = reading_.nameAt(span.begin);
        return variables_.count(name) ? ":" + name : std::string();
    }
    // The holder that a place begins with, and its span.
    std::optional<std::pair<std::string, Span>> holderAt(std::size_t at) const
    {
        for (const std::size_t length : {3, 2, 1}) {
            const Span span{at, at + length};
            if (span.end > reading_.size()) continue;
            if (const std::string holder = holderIn(span); !holder.empty()) return std::make_pair(holder, span);
        }
        return std::nullopt;
    }

    // The names the source gives values to: declared, output parameters,
    // assigned, or read into.
    void findVariables()
    {
        variables_.insert(context_.outputs.begin(), context_.outputs.end());
        for (std::size_t at = 0; at < reading_.size(); ++at) {
            if (reading_.isName(at, "DECLARE")) {
                const std::size_t name = reading_.isName(at + 1, "VARIABLE") ? at + 2 : at + 1;
                if (!reading_.nameAt(name).empty()) variables_.insert(reading_.nameAt(name));
                declarations_.insert(name);
            }
            if (reading_.startsStatement(at) && reading_.isOther(at + 1, "=") && !reading_.nameAt(at).empty())
                variables_.insert(reading_.nameAt(at));
            if (reading_.isName(at, "INTO") || reading_.isName(at, "RETURNING_VALUES"))
                for (std::size_t name = at + 1; name < reading_.size(); name += 2) {
                    if (reading_.isOther(name, ":")) ++name;
                    if (reading_.nameAt(name).empty() || reading_.isOther(name + 1, ".")) break;
                    variables_.insert(reading_.nameAt(name));
                    if (!reading_.isOther(name + 1, ",")) break;
                }
        }
        // The names a table's NEW and OLD rows hold are columns, not variables.
        variables_.erase("NEW");
        variables_.erase("OLD");
    }

    // The end of an expression from at: the first of the given words, or a
    // ';' or closing parenthesis (or, in a list, a comma), at its own depth.
    std::size_t expressionEnd(std::size_t at, const std::set<std::string>& words, bool inList = false) const
    {
        for (std::size_t end = at; end < reading_.size(); ++end) {
            if (reading_.isOther(end, ";") || reading_.isOther(end, ")")) return end;
            if (inList && reading_.isOther(end, ",")) return end;
            if (words.count(reading_.nameAt(end))) return end;
            if (reading_.isOther(end, "(")) {
                const auto after = reading_.afterClosing(end);
                if (!after) return reading_.size();
                end = *after - 1;
            }
        }
        return reading_.size();
    }
    std::size_t statementEnd(std::size_t at) const { return expressionEnd(at, {}); }

    // Whether the statement from at to its end returns what it stores.
    bool returnsFrom(std::size_t at) const
    {
        const std::size_t end = statementEnd(at);
        for (std::size_t i = at; i < end; ++i)
            if (reading_.isName(i, "RETURNING") && opener_[i] == opener_[at]) return true;
        return false;
    }

    void addHolderSlot(Span value, const std::string& holder, std::size_t statement)
    {
        Slot slot{Slot::Kind::holder, value, holder, {}, false, false, statement};
        slot.plain = isPlainValue(value) || keptOrDrawn(value, holder).has_value();
        slots_.push_back(std::move(slot));
    }
    void addColumnSlot(Span value, const std::string& table, const std::string& column, bool returns,
                       std::size_t statement)
    {
        if (table.empty() || column.empty()) return;
        slots_.push_back({Slot::Kind::column, value, {}, {table, column, false}, returns, false, statement});
    }
    void addCondition(Span span) { slots_.push_back({Slot::Kind::condition, span, {}, {}, false, false, span.begin}); }

    void markTarget(Span span)
    {
        for (std::size_t at = span.begin; at < span.end; ++at) targets_.insert(at);
    }

    // A value that is one draw, or one holder, as it is.
    bool isPlainValue(Span value) const
    {
        return std::find(drawSpans_.begin(), drawSpans_.end(), value) != drawSpans_.end() || !holderIn(value).empty();
    }
    // COALESCE(H, draw) given to H itself: the draw as it is where H holds nothing.
    std::optional<Span> keptOrDrawn(Span value, const std::string& holder) const
    {
        if (!reading_.isName(value.begin, "COALESCE")) return std::nullopt;
        const auto list = reading_.listAt(value.begin + 1);
        if (!list || list->second != value.end || list->first.size() != 2) return std::nullopt;
        if (holderIn(list->first[0]) != holder) return std::nullopt;
        if (std::find(drawSpans_.begin(), drawSpans_.end(), list->first[1]) == drawSpans_.end()) return std::nullopt;
        return list->first[1];
    }

    void findSlots()
    {
        for (std::size_t at = 0; at < reading_.size(); ++at) {
            if (reading_.startsStatement(at)) assignmentAt(at);
            if (reading_.isName(at, "SELECT")) selectAt(at);
            if (reading_.isName(at, "INSERT") && reading_.isName(at + 1, "INTO")) insertAt(at, at + 2, {});
            if (reading_.isName(at, "UPDATE") && !reading_.isName(at + 1, "OR") && !reading_.isName(at - 1, "THEN"))
                updateAt(at, at + 1, {});
            if (reading_.isName(at, "MERGE") && reading_.isName(at + 1, "INTO")) mergeAt(at);
            if ((reading_.isName(at, "IF") || reading_.isName(at, "WHILE")) && reading_.isOther(at + 1, "(")) {
                if (const auto after = reading_.afterClosing(at + 1)) addCondition({at + 1, *after});
            }
            if (reading_.isName(at, "WHERE") || reading_.isName(at, "ON") || reading_.isName(at, "MATCHING")) {
                static const std::set<std::string> ends{"INTO", "DO",        "ORDER", "GROUP", "HAVING", "ROWS",
                                                        "PLAN", "RETURNING", "UNION", "THEN",  "WHEN",   "JOIN",
                                                        "LEFT", "RIGHT",     "INNER", "FULL",  "WHERE",  "USING"};
                addCondition({at + 1, expressionEnd(at + 1, ends)});
            }
        }
    }

    // H = value;
    void assignmentAt(std::size_t at)
    {
        const auto target = holderAt(at);
        if (!target || !reading_.isOther(target->second.end, "=")) return;
        const std::size_t value = target->second.end + 1;
        markTarget(target->second);
        addHolderSlot({value, statementEnd(value)}, target->first, at);
    }

    // The items of the SELECT at at, up to its FROM; nothing where it is not
    // one the reading can split.
    std::optional<std::vector<Span>> selectItems(std::size_t at) const
    {
        std::vector<Span> items;
        std::size_t begin = at + 1, end = at + 1;
        for (; end < reading_.size() && !reading_.isName(end, "FROM") && !reading_.isOther(end, ";"); ++end) {
            if (reading_.isOther(end, "(")) {
                const auto after = reading_.afterClosing(end);
                if (!after) return std::nullopt;
                end = *after - 1;
            } else if (reading_.isOther(end, ")")) {
                return std::nullopt;
            } else if (reading_.isOther(end, ",")) {
                items.push_back({begin, end});
                begin = end + 1;
            }
        }
        items.push_back({begin, end});
        return items;
    }

    // SELECT a, b … INTO :X, :Y: each item given to the holder in its place.
    void selectAt(std::size_t at)
    {
        const auto items = selectItems(at);
        if (!items) return;
        // A select inside an expression ends at its ')': its items are the expression's.
        const std::size_t into = expressionEnd(items->back().end, {"INTO", "DO"});
        if (!reading_.isName(into, "INTO")) return;
        std::size_t name = into + 1;
        for (const Span& item : *items) {
            const auto target = holderAt(name);
            if (!target) return;
            markTarget(target->second);
            selectTargets_.insert(target->second.begin);
            addHolderSlot(item, target->first, at);
            name = target->second.end;
            if (!reading_.isOther(name, ",")) break;
            ++name;
        }
    }

    // The names of a parenthesised column list; a name that is no plain one stays empty.
    std::optional<std::pair<std::vector<std::string>, std::size_t>> columnsAt(std::size_t open)
    {
        const auto list = reading_.listAt(open);
        if (!list) return std::nullopt;
        std::vector<std::string> names;
        for (const Span& column : list->first) {
            const std::size_t last = column.end > column.begin ? column.end - 1 : column.begin;
            names.push_back(reading_.nameAt(last));
            for (std::size_t i = column.begin; i < column.end; ++i) columnNames_.insert(i);
        }
        return std::make_pair(std::move(names), list->second);
    }

    // INSERT INTO T (C1, …) [OVERRIDING … VALUE] VALUES (…) | SELECT …, and
    // UPDATE OR INSERT; inside a MERGE, the merge's table.
    void insertAt(std::size_t statement, std::size_t at, std::string table)
    {
        if (table.empty()) {
            table = reading_.nameAt(at);
            if (table.empty()) return;
            ++at;
        }
        const auto columns = columnsAt(at);
        if (!columns) return;
        std::size_t next = columns->second;
        if (reading_.isName(next, "OVERRIDING")) next += 3;
        const bool returns = returnsFrom(statement);
        if (reading_.isName(next, "VALUES")) {
            const auto values = reading_.listAt(next + 1);
            if (!values || values->first.size() != columns->first.size()) return;
            for (std::size_t i = 0; i < values->first.size(); ++i)
                addColumnSlot(values->first[i], table, columns->first[i], returns, statement);
            return;
        }
        if (!reading_.isName(next, "SELECT")) return;
        const auto items = selectItems(next);
        if (!items || items->size() != columns->first.size()) return;
        for (std::size_t i = 0; i < items->size(); ++i)
            addColumnSlot((*items)[i], table, columns->first[i], returns, statement);
    }

    // UPDATE T [alias] SET C = value, …: each value stored in its column.
    void updateAt(std::size_t statement, std::size_t at, std::string table)
    {
        if (table.empty()) {
            table = reading_.nameAt(at);
            if (table.empty()) return;
            ++at;
            if (!reading_.isName(at, "SET") && !reading_.nameAt(at).empty()) ++at;
        }
        if (!reading_.isName(at, "SET")) return;
        const bool returns = returnsFrom(statement);
        static const std::set<std::string> ends{"WHERE", "RETURNING", "PLAN", "ORDER", "ROWS", "WHEN", "SKIP"};
        for (std::size_t column = at + 1; column < reading_.size();) {
            std::size_t equals = column;
            while (reading_.isOther(equals + 1, ".")) equals += 2;
            const std::string name = reading_.nameAt(equals);
            if (name.empty() || !reading_.isOther(equals + 1, "=")) return;
            for (std::size_t i = column; i <= equals; ++i) columnNames_.insert(i);
            const std::size_t valueEnd = expressionEnd(equals + 2, ends, true);
            addColumnSlot({equals + 2, valueEnd}, table, name, returns, statement);
            if (!reading_.isOther(valueEnd, ",")) return;
            column = valueEnd + 1;
        }
    }

    // MERGE INTO T … WHEN MATCHED THEN UPDATE SET … WHEN NOT MATCHED THEN INSERT (…) VALUES (…)
    void mergeAt(std::size_t at)
    {
        const std::string table = reading_.nameAt(at + 2);
        if (table.empty()) return;
        const std::size_t end = statementEnd(at);
        for (std::size_t i = at + 3; i < end; ++i) {
            if (reading_.isName(i, "THEN") && reading_.isName(i + 1, "INSERT")) insertAt(at, i + 2, table);
            if (reading_.isName(i, "THEN") && reading_.isName(i + 1, "UPDATE")) updateAt(at, i + 2, table);
        }
    }

    // EXECUTE STATEMENT 'text' or (…): a literal is kept, anything else is SQL built as it runs.
    void findDynamicSql()
    {
        for (std::size_t at = 0; at + 1 < reading_.size(); ++at) {
            if (!reading_.isName(at, "EXECUTE") || !reading_.isName(at + 1, "STATEMENT")) continue;
            std::size_t text = at + 2;
            const bool parenthesised = reading_.isOther(text, "(");
            if (parenthesised) ++text;
            const bool literal = reading_.isText(text) &&
                                 (parenthesised ? reading_.isOther(text + 1, ")") : !reading_.isOther(text + 1, "|"));
            if (literal)
                result_.sqlTexts.push_back(reading_.textAt(text));
            else
                result_.buildsSql = true;
        }
    }

    // The innermost slot a span lies in.
    const Slot* slotOf(Span span) const
    {
        const Slot* innermost = nullptr;
        for (const Slot& slot : slots_)
            if (contains(slot.value, span) &&
                (!innermost || slot.value.end - slot.value.begin < innermost->value.end - innermost->value.begin))
                innermost = &slot;
        return innermost;
    }
    // Whether a value inside a slot is handed to a routine on the way.
    bool passedOnInside(Span span, const Slot& slot) const
    {
        for (std::size_t open = opener_[span.begin]; open != npos && open >= slot.value.begin; open = opener_[open]) {
            if (open == 0) break;
            const std::string called = reading_.nameAt(open - 1);
            if (!called.empty() && !keepsValueInside(called)) return true;
        }
        return false;
    }

    // Where the value at a span goes.
    struct Flow {
        enum class Kind { holder, column, read, leaves };
        Kind kind = Kind::leaves;
        std::string holder{};
        DrawnInto column{};
        bool computedOn = false;
        bool returns = false;
        std::size_t at = 0;
        bool passedOn = false;  // handed to a routine on its way
    };
    Flow flowOf(Span span) const
    {
        const Slot* slot = slotOf(span);
        if (!slot) return {Flow::Kind::leaves};
        Flow flow = slotFlow(span, *slot);
        flow.passedOn = passedOnInside(span, *slot);
        return flow;
    }
    Flow slotFlow(Span span, const Slot& found) const
    {
        const Slot* slot = &found;
        bool plain = slot->value == span;
        if (slot->kind == Slot::Kind::holder) {
            const auto kept = keptOrDrawn(slot->value, slot->holder);
            if (kept) plain = *kept == span;
            if (kept && holderIn(span) == slot->holder) return {Flow::Kind::read};
        }
        switch (slot->kind) {
        case Slot::Kind::condition: return {Flow::Kind::read};
        case Slot::Kind::holder: return {Flow::Kind::holder, slot->holder, {}, !plain, false, slot->at};
        case Slot::Kind::column:
            return {Flow::Kind::column, {},      {slot->column.table, slot->column.column, !plain}, !plain,
                    slot->returns,      slot->at};
        }
        return {Flow::Kind::leaves};
    }

    void follow()
    {
        const std::size_t draws = drawCount();
        std::map<std::string, std::set<Held>> held;
        // A trigger's NEW and OLD columns hold its table's keys from the start.
        std::vector<std::pair<Span, std::string>> uses;
        for (std::size_t at = 0; at < reading_.size(); ++at) {
            if (targets_.count(at) || columnNames_.count(at) || declarations_.count(at)) continue;
            if (at > 0 && reading_.isOther(at - 1, ".")) continue;
            const auto holder = holderAt(at);
            if (!holder) continue;
            uses.emplace_back(holder->second, holder->first);
            at = holder->second.end - 1;
        }
        for (const auto& [span, holder] : uses)
            if (const auto column = columnOf(holder)) keyValue(*column);
        // COALESCE(NEW.C, draw) keeps a value the row was given.
        for (const Slot& slot : slots_) {
            const auto column = slot.kind == Slot::Kind::holder ? columnOf(slot.holder) : std::nullopt;
            if (column) {
                keyValue(*column);
                if (!keptOrDrawn(slot.value, slot.holder)) result_.assignedNewColumns.insert(*column);
            }
        }
        stored_.assign(draws + keyColumns_.size(), {});
        doubts_.assign(draws + keyColumns_.size(), {});
        for (std::size_t k = 0; k < keyColumns_.size(); ++k)
            held[columnHolder(keyColumns_[k])].insert({draws + k, false, 0});

        // Each draw goes where its place sends it.
        std::vector<std::pair<std::size_t, Flow>> flows;
        flows.reserve(draws);
        for (std::size_t i = 0; i < draws; ++i) flows.emplace_back(i, flowOf(drawSpans_[i]));
        const auto give = [&](std::size_t value, bool computedOn, const Flow& flow) {
            const bool computed = computedOn || flow.computedOn;
            if (flow.passedOn) doubts_[value].insert(ValueDoubt::leaves);
            switch (flow.kind) {
            case Flow::Kind::holder: return held[flow.holder].insert({value, computed, flow.at}).second;
            case Flow::Kind::column:
                stored_[value].insert({flow.column.table, flow.column.column, computed});
                if (flow.returns) doubts_[value].insert(ValueDoubt::leaves);
                if (computed) doubts_[value].insert(ValueDoubt::computedOn);
                return false;
            case Flow::Kind::leaves: doubts_[value].insert(ValueDoubt::leaves); return false;
            case Flow::Kind::read: return false;
            }
            return false;
        };
        for (const auto& [value, flow] : flows) give(value, false, flow);
        // What each holder holds goes wherever the holder is used, until nothing new arrives.
        std::vector<Flow> useFlows;
        useFlows.reserve(uses.size());
        for (const auto& [span, holder] : uses) useFlows.push_back(flowOf(span));
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t u = 0; u < uses.size(); ++u)
                for (const Held& each : std::set<Held>(held[uses[u].second]))
                    changed = give(each.value, each.computedOn, useFlows[u]) || changed;
        }
        // Stored where it ends: NEW's columns in a trigger that writes its row;
        // returned from an output parameter.
        for (const auto& [holder, values] : held) {
            const auto column = columnOf(holder);
            for (const Held& each : values) {
                // A key copied into another column of its own row is stored there too.
                const bool ownKey = column && each.value >= draws && keyColumns_[each.value - draws] == *column;
                if (column && !ownKey && context_.newRowStored)
                    give(each.value, each.computedOn, {Flow::Kind::column, {}, {context_.ownTable, *column, false}});
                if (!column && context_.outputs.count(holder.substr(1))) doubts_[each.value].insert(ValueDoubt::leaves);
            }
        }
        // A holder given another value after it took one no longer holds that one.
        for (const Slot& slot : slots_) {
            if (slot.kind != Slot::Kind::holder || slot.plain) continue;
            for (const Held& each : held[slot.holder])
                if (each.since < slot.at) doubts_[each.value].insert(ValueDoubt::changed);
        }
        for (std::size_t at = 0; at < reading_.size(); ++at) {
            if (!reading_.isName(at, "INTO") && !reading_.isName(at, "RETURNING_VALUES")) continue;
            for (std::size_t name = at + 1; name < reading_.size();) {
                const auto target = holderAt(name);
                if (!target || selectTargets_.count(target->second.begin)) break;
                for (const Held& each : held[target->first])
                    if (each.since < at) doubts_[each.value].insert(ValueDoubt::changed);
                name = target->second.end;
                if (!reading_.isOther(name, ",")) break;
                ++name;
            }
        }
    }
    void keyValue(const std::string& column)
    {
        if (std::find(keyColumns_.begin(), keyColumns_.end(), column) == keyColumns_.end())
            keyColumns_.push_back(column);
    }

    SourceReading result_;
    Reading reading_;
    SourceContext context_;
    std::vector<std::size_t> opener_;  // each token's innermost open parenthesis
    std::vector<Span> drawSpans_;
    std::set<std::string> variables_;
    std::set<std::size_t> targets_;       // where an assignment's or INTO's holder stands
    std::set<std::size_t> columnNames_;   // a column list's names and SET's targets
    std::set<std::size_t> declarations_;  // a declared variable's name
    std::vector<Slot> slots_;
    std::set<std::size_t> selectTargets_;  // where a SELECT's INTO gives its items to holders
    std::vector<std::string> keyColumns_;
    std::vector<std::set<DrawnInto>> stored_;
    std::vector<std::set<ValueDoubt>> doubts_;
};

}  // namespace

SourceReading readSource(std::string_view source, const SourceContext& context)
{
    return ValueFollower(source, context).result();
}

}  // namespace qv::ties
