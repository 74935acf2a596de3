#include "resync/TriggerSource.h"

#include <cctype>
#include <set>
#include <vector>

namespace qv::resync {
namespace {

// What the search needs of PSQL's words: names (as stored), and the rest as
// single characters. Comments and string literals are skipped whole, so that
// nothing inside them can look like an assignment.
struct Token {
    enum class Kind { name, other } kind;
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
        } else if (c == '\'') {
            at = skipQuoted(source, at, '\'', nullptr);
            tokens.push_back({Token::Kind::other, "'"});
        } else if (c == '"') {
            Token name{Token::Kind::name, {}};
            at = skipQuoted(source, at, '"', &name.text);
            tokens.push_back(std::move(name));
        } else if (startsName(c)) {
            Token name{Token::Kind::name, {}};
            for (; at < source.size() && continuesName(source[at]); ++at)
                name.text += static_cast<char>(std::toupper(static_cast<unsigned char>(source[at])));
            tokens.push_back(std::move(name));
        } else {
            tokens.push_back({Token::Kind::other, std::string(1, c)});
            ++at;
        }
    }
    return tokens;
}

class TokenReader {
public:
    TokenReader(const std::vector<Token>& tokens, std::size_t at) : tokens_(tokens), at_(at) {}

    bool name(std::string_view text) { return next(Token::Kind::name, text); }
    bool other(std::string_view text) { return next(Token::Kind::other, text); }
    /// Any name; empty when the next token is none.
    std::string anyName()
    {
        if (at_ >= tokens_.size() || tokens_[at_].kind != Token::Kind::name) return {};
        return tokens_[at_++].text;
    }

private:
    bool next(Token::Kind kind, std::string_view text)
    {
        if (at_ >= tokens_.size() || tokens_[at_].kind != kind || tokens_[at_].text != text) return false;
        ++at_;
        return true;
    }

    const std::vector<Token>& tokens_;
    std::size_t at_;
};

// GEN_ID(G, or NEXT VALUE FOR G.
bool drawsFrom(TokenReader& reader, std::string_view generator)
{
    if (reader.name("GEN_ID")) return reader.other("(") && reader.anyName() == generator && reader.other(",");
    return reader.name("NEXT") && reader.name("VALUE") && reader.name("FOR") && reader.anyName() == generator;
}

// COALESCE(NEW.C, : the column keeps a value the insert gives it.
bool keepsItsOwnValue(TokenReader& reader, std::string_view column)
{
    return reader.name("COALESCE") && reader.other("(") && reader.name("NEW") && reader.other(".") &&
           reader.anyName() == column && reader.other(",");
}

// The table an INSERT INTO names, at this token; empty where there is none.
std::string insertedInto(const std::vector<Token>& tokens, std::size_t at)
{
    TokenReader reader(tokens, at);
    if (!reader.name("INSERT") || !reader.name("INTO")) return {};
    return reader.anyName();
}

}  // namespace

std::optional<std::string> columnAssignedFrom(std::string_view source, std::string_view generator)
{
    const std::vector<Token> tokens = tokensOf(source);
    std::set<std::string> columns;
    for (std::size_t at = 0; at < tokens.size(); ++at) {
        TokenReader reader(tokens, at);
        if (!reader.name("NEW") || !reader.other(".")) continue;
        const std::string column = reader.anyName();
        if (column.empty() || !reader.other("=")) continue;
        TokenReader keeping = reader;
        if (drawsFrom(reader, generator) || (keepsItsOwnValue(keeping, column) && drawsFrom(keeping, generator)))
            columns.insert(column);
    }
    if (columns.size() != 1) return std::nullopt;
    return *columns.begin();
}

bool drawsFromGenerator(std::string_view source, std::string_view generator)
{
    const std::vector<Token> tokens = tokensOf(source);
    for (std::size_t at = 0; at < tokens.size(); ++at) {
        TokenReader reader(tokens, at);
        if (drawsFrom(reader, generator)) return true;
    }
    return false;
}

std::set<std::string> tablesInsertedInto(std::string_view source)
{
    const std::vector<Token> tokens = tokensOf(source);
    std::set<std::string> tables;
    for (std::size_t at = 0; at < tokens.size(); ++at)
        if (std::string table = insertedInto(tokens, at); !table.empty()) tables.insert(std::move(table));
    return tables;
}

}  // namespace qv::resync
