// What each statement's decoder makes of the rows a server may return,
// without a database: by column name, a NULL, a text that is no integer, a
// value beyond BIGINT, an entry whose own part failed.
#include "db/DbError.h"
#include "db/StatementRunner.h"
#include "resync/EntryStatements.h"
#include "resync/ReadingTogether.h"
#include "resync/Refusals.h"
#include "resync/TextKeyStatements.h"
#include "words/FailureWords.h"

#include <gtest/gtest.h>

#include <variant>

using namespace qv::resync;

using namespace qv::ties;
using qv::db::Column;
using qv::db::Row;

namespace {

// A std::monostate in the variant is how a row carries a database NULL. A NULL in a column that is
// present differs from a column left out of the row altogether, which throws DbError, as the
// refusal cases check.
Column::Value null()
{
    return std::monostate{};
}

// Names the columns T.C0, T.C1 and so on, which is why the refusals below speak of T.C0. The wide
// flag applies to all the columns at once, and entryWith(1) gives one narrow column under
// Handling::tellSet.
PlannedEntry entryWith(std::size_t columns, bool wide = false, Handling handling = Handling::tellSet)
{
    PlannedEntry entry{.generator = "G", .generatorInSql = "G", .columns = {}, .handling = handling};
    for (std::size_t i = 0; i < columns; ++i)
        entry.columns.push_back({.tie = {"T", "C" + std::to_string(i), TieSource::list},
                                 .sql = {"T", "C" + std::to_string(i)},
                                 .largest = INT64_MAX,
                                 .wide = wide});
    return entry;
}

}  // namespace

TEST(Decoders, ReadAnEntrysValueAndMaximaByName)
{
    // The rows differ in column order and in type, integer or text, because the decoder has to
    // find a value by its name and read both forms. In the last case KEY_MAXIMUM is NULL, and the
    // expected 77 comes from MAXIMUM_1 and MAXIMUM_2, the larger of 77 and 12.
    struct Case {
        const char* what;
        PlannedEntry entry;
        std::vector<Column> row;
        std::int64_t before;
        std::int64_t maximum;
        std::vector<std::int64_t> columnMaxima;
        // Holds the server's own digits when the maximum does not fit in 64 bits. The field
        // maximum is then capped, so the 21-digit value sent here appears as INT64_MAX there and
        // as its text here.
        std::optional<std::string> beyondRange;
    } const cases[] = {
        {"one column",
         entryWith(1),
         {{"GENERATOR_VALUE", std::int64_t{4}}, {"KEY_MAXIMUM", std::int64_t{9}}},
         4,
         9,
         {9},
         {}},
        {"the '0' of a CASE over an empty table",
         entryWith(1),
         {{"KEY_MAXIMUM", std::string("0")}, {"GENERATOR_VALUE", std::int64_t{-3}}},
         -3,
         0,
         {0},
         {}},
        {"several columns",
         entryWith(2),
         {{"GENERATOR_VALUE", std::int64_t{1}},
          {"KEY_MAXIMUM", std::int64_t{8}},
          {"MAXIMUM_1", std::int64_t{8}},
          {"MAXIMUM_2", std::int64_t{2}}},
         1,
         8,
         {8, 2},
         {}},
        {"a wide column beyond BIGINT",
         entryWith(1, true),
         {{"GENERATOR_VALUE", std::int64_t{5}}, {"KEY_MAXIMUM", std::string("100000000000000000000")}},
         5,
         INT64_MAX,
         {INT64_MAX},
         "100000000000000000000"},
        {"wide columns, one within BIGINT",
         entryWith(2, true),
         {{"GENERATOR_VALUE", std::int64_t{5}},
          {"KEY_MAXIMUM", null()},
          {"MAXIMUM_1", std::string("77")},
          {"MAXIMUM_2", std::int64_t{12}}},
         5,
         77,
         {77, 12},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EntryOutcome outcome = currentAndMaximum(c.entry).decode(Row(c.row));
        EXPECT_EQ(outcome.before, c.before);
        EXPECT_EQ(outcome.maximum, c.maximum);
        EXPECT_EQ(outcome.columnMaxima, c.columnMaxima);
        EXPECT_EQ(outcome.maximumBeyondRange, c.beyondRange);
        EXPECT_EQ(outcome.after, std::nullopt) << "a reading changes nothing";
    }
}

TEST(Decoders, RefuseWhatIsNoIntegerAndWhatLiesBelowAGeneratorsRange)
{
    // The refusal is the beginning of the message, naming the generator or the column and the
    // offending value. 8.00 is refused although it equals a whole number, and a NULL is shown as
    // an empty text between quotes.
    struct Case {
        const char* what;
        PlannedEntry entry;
        std::vector<Column> row;
        const char* refusal;
    } const cases[] = {
        {"a NULL value",
         entryWith(1),
         {{"GENERATOR_VALUE", null()}, {"KEY_MAXIMUM", std::int64_t{1}}},
         "O valor atual de G (\"\") não é um número inteiro"},
        {"a decimal maximum",
         entryWith(1),
         {{"GENERATOR_VALUE", std::int64_t{1}}, {"KEY_MAXIMUM", std::string("8.00")}},
         "O maior valor de T.C0 (\"8.00\") não é um número inteiro"},
        {"a wide maximum below BIGINT",
         entryWith(1, true),
         {{"GENERATOR_VALUE", std::int64_t{1}}, {"KEY_MAXIMUM", std::string("-100000000000000000000")}},
         "O maior valor de T.C0 (-100000000000000000000) fica abaixo da faixa de um generator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            currentAndMaximum(c.entry).decode(Row(c.row));
            // ADD_FAILURE does not stop the test, so the remaining cases still run. An exception
            // other than ValueRefused is not caught here and ends the whole test as failed.
            ADD_FAILURE() << "accepted";
        } catch (const ValueRefused& refused) {
            const std::string words = qv::words::failureText(qv::resync::failureOf(refused));
            // Searching backwards from position 0 can match nowhere but at the start, so this is a
            // prefix test: the message may go on after the expected words.
            EXPECT_EQ(words.rfind(c.refusal, 0), 0u) << words;
        }
    }
    EXPECT_THROW(currentAndMaximum(entryWith(1)).decode(Row({{"GENERATOR_VALUE", std::int64_t{1}}})), qv::db::DbError)
        << "a column the statement lacks is no value";
}

TEST(Decoders, ASharedStatementGivesEachEntryItsOwnOutcomeOrNone)
{
    const PlannedEntry changed = entryWith(1, false, Handling::set);
    const PlannedEntry read = entryWith(1, false, Handling::tellSet);
    const PlannedEntry failing = entryWith(1, false, Handling::raise);
    // The place in this array, counted from 1, is the ENTRY_NO that a row carries: changed is 1,
    // read is 2 and failing is 3.
    const PlannedEntry* entries[] = {&changed, &read, &failing};
    const auto row = [](std::int64_t place, std::int64_t failed, Column::Value before, Column::Value after) {
        return Row({{"ENTRY_NO", place},
                    {"FAILED", failed},
                    {"GENERATOR_VALUE", std::move(before)},
                    {"KEY_MAXIMUM", std::int64_t{30}},
                    {"VALUE_AFTER", std::move(after)}});
    };
    // The rows arrive as 2, 1, 3, so the outcomes match the entries only if the decoder places
    // them by ENTRY_NO. The third row's NULLs would be refused as no integers if FAILED were not
    // looked at first.
    const auto outcomes =
        readingTogether(entries).decode({row(2, 0, std::int64_t{7}, std::int64_t{7}),
                                         row(1, 0, std::int64_t{50}, std::int64_t{30}), row(3, 1, null(), null())});
    ASSERT_EQ(outcomes.size(), 3u);
    ASSERT_TRUE(outcomes[0]);
    EXPECT_EQ(outcomes[0]->before, 50);
    EXPECT_EQ(outcomes[0]->after, 30) << "the value the statement left";
    ASSERT_TRUE(outcomes[1]);
    // The row does carry a VALUE_AFTER of 7 for this entry; under Handling::tellSet the decoder
    // has to leave it out.
    EXPECT_EQ(outcomes[1]->after, std::nullopt) << "an entry only read was not changed";
    EXPECT_FALSE(outcomes[2]) << "its own part failed";
}

TEST(Decoders, APlainRaiseCannotTellTheValueBefore)
{
    PlannedEntry plain = entryWith(1, false, Handling::raise);
    // With plainQueries set, the GENERATOR_VALUE of 30 in the row must not be passed off as the
    // value before the raise. The field before stays empty, while after is still read from
    // VALUE_AFTER.
    plain.plainQueries = true;
    const Row row(
        {{"GENERATOR_VALUE", std::int64_t{30}}, {"KEY_MAXIMUM", std::int64_t{30}}, {"VALUE_AFTER", std::int64_t{30}}});
    const EntryOutcome outcome = raising(plain).decode(row);
    EXPECT_EQ(outcome.before, std::nullopt);
    EXPECT_EQ(outcome.after, 30);
    EXPECT_EQ(raisingTo(plain, 30).decode(row).maximum, 30);
    EXPECT_EQ(largestWholeNumber(plain.columns.front().sql).decode(Row()), std::nullopt) << "no row: no number";
    // Text with leading zeros still counts as an integer: "0042" gives 42.
    EXPECT_EQ(largestWholeNumber(plain.columns.front().sql).decode(Row({{"WHOLE_MAXIMUM", std::string("0042")}})), 42);
}
