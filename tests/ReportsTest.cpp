// Each output of the command line is a function of the run's record: fed
// recorded results, with no database.
#include "cli/ReportWords.h"
#include "cli/Reports.h"
#include "resync/Verdicts.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <nlohmann/json.hpp>

#include <sstream>

using namespace qv::resync;

using namespace qv::ties;
using qv::cli::Options;
using qv::cli::PluginStatus;
using qv::cli::RecordedEntry;
using qv::cli::RunRecord;

namespace {

// The source decides the rest: a listed entry gets its plain name in SQL and holds to the run's
// action, any other gets a quoted name and is marked tiedOnly. Passing nullopt as the largest
// value stands for a key that is no exact integer, which leaves the entry without a range share.
PlannedEntry planned(const std::string& generator, const std::string& table, TieSource source = TieSource::list,
                     std::optional<std::int64_t> largest = INT64_MAX)
{
    const bool listed = source == TieSource::list;
    // Members not named here keep their defaults; a test that needs an identity sets that flag
    // afterwards.
    return {.generator = generator,
            .generatorInSql = listed ? generator : "\"" + generator + "\"",
            .source = source,
            .columns = {{.tie = {table, "ID", source}, .sql = {table, "ID", MaximumRead::index}, .largest = largest}},
            .treatment = listed ? Treatment::actionHolds : Treatment::tiedOnly};
}

// A result as the run computes it, its verdicts by the run's own rules.
EntryResult result(const PlannedEntry& entry, std::int64_t before, std::int64_t maximum, EntryAction action,
                   std::string statement)
{
    // The facts hold one maximum per column, in the order of the entry's columns. The helper
    // writes just one, so an entry with more columns needs its facts built by hand.
    EntryResult facts;
    facts.before = before;
    facts.maximum = maximum;
    // Only a set moves the generator: from 4 with a maximum of 517, a set ends at 517, while a
    // reported or tiedOnly entry stays at 4.
    facts.after = action == EntryAction::set ? maximum : before;
    facts.columnMaxima = {maximum};
    facts.statement = std::move(statement);
    // The verdicts come from the run's own function, so these tests cannot drift from its rules.
    // The action is not among the facts and is filled in afterwards.
    EntryResult result = judged(entry, std::move(facts));
    result.action = action;
    return result;
}

// Collects entries in the order of the calls and turns them into a finished record. The calls
// chain by reference, and finished() returns a copy, so a record made from a temporary builder
// outlives it.
struct RecordBuilder {
    RunRecord record;

    RecordBuilder() { record.connectedTo = RunRecord::Location{"", "/srv/gestao/dados/"}; }
    RecordBuilder& done(const PlannedEntry& entry, std::int64_t before, std::int64_t maximum,
                        EntryAction action = EntryAction::reported, std::string statement = "")
    {
        // The position is taken before the entry is added, so the first one gets 1.
        RecordedEntry recorded{position(), entry, RecordedEntry::Outcome::done, {}, {}, {}, {}, {}};
        recorded.result = result(entry, before, maximum, action, std::move(statement));
        record.entries.push_back(std::move(recorded));
        return *this;
    }
    // Adds an entry whose statement failed: it carries the error's text and, where given, the SQL,
    // but its result stays empty and must not be read as values.
    RecordBuilder& failed(const PlannedEntry& entry, const std::string& text, const std::string& statement = "")
    {
        record.entries.push_back({position(),
                                  entry,
                                  RecordedEntry::Outcome::failed,
                                  {},
                                  EntryFailure::statementFailed,
                                  text,
                                  {},
                                  statement});
        return *this;
    }
    RunRecord finished(bool interrupted = false)
    {
        // The total is simply the number of entries added so far, so an interrupted record of one
        // entry reads as 1 of 1. Entries pushed onto the returned record later are not counted
        // here.
        record.total = static_cast<int>(record.entries.size());
        RunSummary summary;
        summary.handled = record.total;
        // Finished entries are tallied by the run's own count(); failed ones have no result to
        // judge, so they are added by hand.
        for (const RecordedEntry& recorded : record.entries) {
            if (recorded.outcome == RecordedEntry::Outcome::done)
                count(recorded.result, summary);
            else
                ++summary.failed;
        }
        summary.interrupted = interrupted;
        record.tiesRead = true;
        record.summary = summary;
        return record;
    }

private:
    int position() const { return static_cast<int>(record.entries.size()) + 1; }
};

// An output of the record as the command line writes it: drawn from the
// record and the model worked out of it once.
std::string rendered(qv::cli::Renderer render, const RunRecord& record, const Options& options = {}, double seconds = 0,
                     std::ostream* err = nullptr)
{
    // The model depends on the options, thresholds included, so these must be complete before it
    // is worked out.
    const qv::cli::CheckModel model = qv::cli::checkModelFor(record, options);
    std::ostringstream out;
    std::ostringstream discarded;
    // The last member, left empty, is the output failure: nothing went wrong writing a textfile.
    // The error stream is thrown away unless the test asks for it.
    render({record, model, options, seconds, {}}, out, err ? *err : discarded);
    return out.str();
}

Options ofInstallation(const std::string& installation)
{
    Options options;
    options.instance = installation;
    return options;
}

// The time of the run is passed in rather than read from the clock, so the text can be compared
// digit for digit.
std::string metricsOf(const RunRecord& record, const std::string& installation, double seconds, long long unixTime)
{
    const Options options = ofInstallation(installation);
    const qv::cli::CheckModel model = qv::cli::checkModelFor(record, options);
    return qv::cli::prometheusMetrics({record, model, options, seconds, {}}, unixTime);
}

std::string zabbixOf(const RunRecord& record, const std::string& installation, double seconds)
{
    return rendered(qv::cli::writeZabbix, record, ofInstallation(installation), seconds);
}

// The plugin's output for installation "loja", with -w and -c where given.
std::string pluginOutput(const RunRecord& record, PluginStatus& status, std::optional<double> warning = std::nullopt,
                         std::optional<double> critical = std::nullopt,
                         const std::optional<std::string>& outputFailure = std::nullopt)
{
    // The mode, the output option and both thresholds are set before the model is made from them;
    // set later, the model would be built on the defaults.
    Options options = ofInstallation("loja");
    options.mode = qv::cli::Mode::check;
    options.outputOption = qv::cli::outputRuleFor("--nagios");
    options.warningPercent = warning;
    options.criticalPercent = critical;
    const qv::cli::CheckModel model = qv::cli::checkModelFor(record, options);
    // The text and the status are drawn from the same rendering, which is what lets a test compare
    // what the plugin says with what it would exit with.
    const qv::cli::Rendering rendering{record, model, options, 0, outputFailure};
    std::ostringstream out;
    std::ostringstream err;
    qv::cli::writeNagios(rendering, out, err);
    status = qv::cli::pluginStatusOf(rendering);
    return out.str();
}

}  // namespace

TEST(Reports, ThePluginsStatusIsTheWorstOfWhatTheRecordHolds)
{
    // With a BIGINT key, small values round to 0.0% of the range, so this entry shows lags and
    // failures without range warnings. The next one ends at 100, so its value is also its
    // percentage.
    const PlannedEntry caixa = planned("GEN_CAIXA_ID", "CAIXA");
    const PlannedEntry narrow = planned("GEN_NOTAS_ID", "NOTAS", TieSource::list, 100);
    // In each first line, what follows '|' is the perfdata, as
    // value;warning;critical;minimum;maximum. In the row with a lag, 5000000000 - 4 gives
    // 4999999996, more than 32 bits hold. Its second generator stands at 90 over a maximum of 9,
    // so it counts as ahead and yet uses 90.0% of its range. A range warning beside a lag leaves
    // the status CRITICAL.
    struct Case {
        const char* what;
        RunRecord record;
        PluginStatus status;
        std::string firstLine;
    } const cases[] = {
        {"all in line", RecordBuilder().done(caixa, 7, 7).finished(), PluginStatus::ok,
         "QUELVARN OK - loja: 1 generators em dia ou adiantados | 'lagging'=0;;0;0;1 'ahead'=0;;;0;1 'failed'=0;;0;0;1 "
         "'largest_lag'=0;;0;0 'largest_range_used'=0.0%;@85:;@95:;0;100 'untied'=0;;;0"},
        {"a warning share", RecordBuilder().done(narrow, 85, 85).finished(), PluginStatus::warning,
         "QUELVARN WARNING - loja: 1 perto do fim da faixa: GEN_NOTAS_ID (85.0%) | 'lagging'=0;;0;0;1 'ahead'=0;;;0;1 "
         "'failed'=0;;0;0;1 'largest_lag'=0;;0;0 'largest_range_used'=85.0%;@85:;@95:;0;100 'untied'=0;;;0"},
        {"a lag", RecordBuilder().done(caixa, 4, 5000000000).done(narrow, 90, 9).finished(), PluginStatus::critical,
         "QUELVARN CRITICAL - loja: 1 atrasados: GEN_CAIXA_ID (4999999996 atrás); 1 perto do fim da faixa: GEN_NOTAS_ID "
         "(90.0%) | 'lagging'=1;;0;0;2 'ahead'=1;;;0;2 'failed'=0;;0;0;2 'largest_lag'=4999999996;;0;0 "
         "'largest_range_used'=90.0%;@85:;@95:;0;100 'untied'=0;;;0"},
        {"a lag from far below zero, past BIGINT's range", RecordBuilder().done(caixa, INT64_MIN + 10, 5).finished(),
         PluginStatus::critical,
         "QUELVARN CRITICAL - loja: 1 atrasados: GEN_CAIXA_ID (9223372036854775803 atrás) | 'lagging'=1;;0;0;1 "
         "'ahead'=0;;;0;1 'failed'=0;;0;0;1 'largest_lag'=9223372036854775803;;0;0 "
         "'largest_range_used'=0.0%;@85:;@95:;0;100 'untied'=0;;;0"},
        {"a failure", RecordBuilder().failed(caixa, "Table unknown | CAIXA").finished(), PluginStatus::critical,
         "QUELVARN CRITICAL - loja: 1 com falha: GEN_CAIXA_ID | 'lagging'=0;;0;0;1 'ahead'=0;;;0;1 'failed'=1;;0;0;1 "
         "'largest_lag'=0;;0;0 'largest_range_used'=0.0%;@85:;@95:;0;100 'untied'=0;;;0"},
        {"interrupted, nothing worse", RecordBuilder().done(caixa, 7, 7).finished(true), PluginStatus::unknown,
         "QUELVARN UNKNOWN - loja: interrompido após 1 | 'lagging'=0;;0;0;1 'ahead'=0;;;0;1 'failed'=0;;0;0;1 "
         "'largest_lag'=0;;0;0 'largest_range_used'=0.0%;@85:;@95:;0;100 'untied'=0;;;0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginStatus status{};
        const std::string output = pluginOutput(c.record, status);
        EXPECT_EQ(status, c.status);
        // Just the text up to the first line break is compared; the lines after it give details
        // for each generator.
        EXPECT_EQ(output.substr(0, output.find('\n')), c.firstLine);
    }
    PluginStatus status{};
    const std::string failure = pluginOutput(RecordBuilder().failed(caixa, "Table unknown | CAIXA").finished(), status);
    // A '|' starts the perfdata in a plugin's output, so the one in the error text has to become
    // '/'.
    EXPECT_NE(failure.find("\nGEN_CAIXA_ID: falhou: Table unknown / CAIXA\n"), std::string::npos) << failure;
}

TEST(Reports, ThePluginsThresholdsAndItsPerfdataAgreeWithItsStatus)
{
    const PlannedEntry narrow = planned("GEN_NOTAS_ID", "NOTAS", TieSource::list, 100);
    // Thresholds count from the value itself: 85 already warns and 84 does not, and 70 is critical
    // with -c 70. The perfdata must say the same, hence the '@', which makes the range from 85
    // upward the alarming one; a plain "85:" would alarm below 85.
    const struct {
        int value;
        std::optional<double> warning, critical;
        PluginStatus status;
        const char* thresholds;
    } cases[] = {
        {84, std::nullopt, std::nullopt, PluginStatus::ok, "%;@85:;@95:;0;100"},
        {85, std::nullopt, std::nullopt, PluginStatus::warning, "%;@85:;@95:;0;100"},
        {95, std::nullopt, std::nullopt, PluginStatus::critical, "%;@85:;@95:;0;100"},
        {85, 90.0, std::nullopt, PluginStatus::ok, "%;@90:;@95:;0;100"},
        {70, 60.0, 70.0, PluginStatus::critical, "%;@60:;@70:;0;100"},
        {65, 60.0, 70.5, PluginStatus::warning, "%;@60:;@70.5:;0;100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        PluginStatus status{};
        // The value and the maximum are equal, so nothing lags and the range share alone moves the
        // status.
        const std::string output =
            pluginOutput(RecordBuilder().done(narrow, c.value, c.value).finished(), status, c.warning, c.critical);
        EXPECT_EQ(status, c.status);
        EXPECT_NE(output.find(c.thresholds), std::string::npos) << output;
    }
    // A textfile that could not be written: UNKNOWN, its cause first on the line.
    PluginStatus status{};
    // The entry itself is in line, so UNKNOWN can come only from the output failure handed over.
    // Searching backwards from position 0 finds the text only at the very start, which makes this
    // a test that the line begins so.
    const std::string output =
        pluginOutput(RecordBuilder().done(narrow, 7, 7).finished(), status, std::nullopt, std::nullopt,
                     std::string("o arquivo de métricas \"/x.prom\" não foi gravado: (Permission denied)"));
    EXPECT_EQ(status, PluginStatus::unknown);
    EXPECT_EQ(output.rfind("QUELVARN UNKNOWN - loja: o arquivo de métricas \"/x.prom\" não foi gravado: (Permission "
                           "denied); 1 generators em dia ou adiantados | ",
                           0),
              0u)
        << output;
}

TEST(Reports, APluginThatCouldNotStartSaysWhyOnItsOnlyLine)
{
    RunRecord unreachable;
    // A database that cannot be reached is CRITICAL, while settings that cannot be found are
    // UNKNOWN. The carriage returns in the message fold into one space, because a break would cut
    // the plugin's line short.
    unreachable.startFailure = RunRecord::StartFailure{StartFailure::connection, "Não foi possível\r\ralcançar"};
    PluginStatus status{};
    EXPECT_EQ(pluginOutput(unreachable, status), "QUELVARN CRITICAL - loja: Não foi possível alcançar\n");
    EXPECT_EQ(status, PluginStatus::critical);
    RunRecord noSettings;
    noSettings.startFailure = RunRecord::StartFailure{StartFailure::settingsFile, "USUALG.ini não localizado"};
    EXPECT_EQ(pluginOutput(noSettings, status), "QUELVARN UNKNOWN - loja: USUALG.ini não localizado\n");
    EXPECT_EQ(status, PluginStatus::unknown);
}

TEST(Reports, TheJsonDocumentCarriesTheRunsVerdicts)
{
    // 96 of 100 is past the default critical share of 95, which gives the range-critical finding
    // and the summary's atRangeEnd.
    const PlannedEntry narrow = planned("GEN_NOTAS_ID", "NOTAS", TieSource::list, 100);
    const PlannedEntry tied = planned("GEN_ENTREGAS", "ENTREGAS", TieSource::trigger);
    const RunRecord record = RecordBuilder()
                                 .done(narrow, 96, 96, EntryAction::set, "SET GENERATOR GEN_NOTAS_ID TO 96")
                                 .done(tied, 0, 1500, EntryAction::tiedOnly)
                                 .finished();
    std::ostringstream out;
    out << rendered(qv::cli::writeJson, record);
    const auto document = nlohmann::json::parse(out.str());
    EXPECT_EQ(document["mode"], "run");
    EXPECT_EQ(document["folder"], "/srv/gestao/dados/");
    const auto& first = document["entries"][0];
    EXPECT_EQ(first["state"], "em dia");
    // The recorded action is a set, but from 96 to 96: the output tells what changed, and that is
    // nothing.
    EXPECT_EQ(first["action"], "mantido");
    EXPECT_EQ(first["findings"][0]["code"], "range-critical");
    EXPECT_EQ(first["columns"][0]["maximum"], 96);
    const auto& second = document["entries"][1];
    EXPECT_EQ(second["source"], "trigger");
    EXPECT_EQ(second["action"], "não alterado: só com --all");
    EXPECT_EQ(document["summary"]["atRangeEnd"], 1);
    EXPECT_EQ(document["summary"]["lagging"], 1);
    // An empty array, not null: null is kept for what was never learnt.
    EXPECT_EQ(document["unmatched"], nlohmann::json::array());
}

// A reader takes every entry, and every document, by one shape: what was
// never learnt is null, not missing.
TEST(Reports, EveryJsonEntryAndDocumentHasTheSameFields)
{
    // Comparing names as a set ignores the fields' order and values, so the check is about the
    // shape alone.
    const auto keysOf = [](const nlohmann::json& object) {
        std::set<std::string> keys;
        for (const auto& item : object.items()) keys.insert(item.key());
        return keys;
    };
    const auto jsonOf = [](const RunRecord& record) {
        std::ostringstream out;
        out << rendered(qv::cli::writeJson, record);
        return nlohmann::json::parse(out.str());
    };
    const PlannedEntry caixa = planned("GEN_CAIXA_ID", "CAIXA");
    RunRecord record =
        RecordBuilder().done(caixa, 5, 9).failed(caixa, "lock conflict", "SELECT MAX(CAIXA.ID) FROM CAIXA").finished();
    // The builder makes only finished and failed entries, so the other outcomes are pushed by hand
    // with their positions. The record's total and summary still speak of the first two, which
    // does not matter here as only the entries' shape is read.
    record.entries.push_back({3, caixa, RecordedEntry::Outcome::notTried, {}, {}, {}, {}, {}});
    // The 12 comes out as the entry's "after"; the next entry is the same doubt with no value
    // known, and must give null instead.
    record.entries.push_back({4, caixa, RecordedEntry::Outcome::inDoubt, {}, {}, "caiu", 12, {}});
    record.entries.push_back({5, caixa, RecordedEntry::Outcome::inDoubt, {}, {}, "caiu", std::nullopt, {}});
    record.entries.push_back({6, caixa, RecordedEntry::Outcome::absent, {}, {}, {}, {}, {}});
    const nlohmann::json document = jsonOf(record);
    const auto& entries = document["entries"];
    ASSERT_EQ(entries.size(), 6u);
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.dump());
        // The first entry is the measure for the rest, its columns too, so a field written for one
        // outcome alone fails here.
        EXPECT_EQ(keysOf(entry), keysOf(entries[0]));
        EXPECT_EQ(keysOf(entry["columns"][0]), keysOf(entries[0]["columns"][0]));
        EXPECT_TRUE(entry["state"].is_string());
    }
    // nullptr in a json member is JSON's null, whereas in errorKind it means that the entry has no
    // error at all.
    const struct {
        std::size_t entry;
        const char* state;
        nlohmann::json after;
        nlohmann::json columnMaximum;
        const char* errorKind;
        nlohmann::json statement;  // the error's
    } expected[] = {
        {0, "atrasado", 5, 9, nullptr, nullptr},
        {1, "falhou", nullptr, nullptr, "statement-failed", "SELECT MAX(CAIXA.ID) FROM CAIXA"},
        {2, "não tentado", nullptr, nullptr, "not-tried", nullptr},
        {3, "em dúvida", 12, nullptr, "in-doubt", nullptr},
        {4, "em dúvida", nullptr, nullptr, "in-doubt", nullptr},
        {5, "ausente", nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& e : expected) {
        const auto& entry = entries[e.entry];
        SCOPED_TRACE(entry.dump());
        EXPECT_EQ(entry["state"], e.state);
        EXPECT_EQ(entry["after"], e.after);
        EXPECT_EQ(entry["columns"][0]["maximum"], e.columnMaximum);
        // A missing error and a missing expected kind both become "", so one comparison covers
        // rows with and without an error.
        EXPECT_EQ(entry["error"].is_null() ? "" : entry["error"]["kind"].get<std::string>(),
                  e.errorKind ? e.errorKind : "");
        // An error's statement is null when no SQL was recorded, yet the field is there.
        if (!entry["error"].is_null()) {
            EXPECT_EQ(keysOf(entry["error"]), (std::set<std::string>{"kind", "message", "statement"}));
            EXPECT_EQ(entry["error"]["statement"], e.statement);
        }
    }
    EXPECT_TRUE(entries[1]["before"].is_null());
    // Null findings mean that the entry was never judged; the finished entry has an empty array,
    // which says that it was judged and nothing was found.
    EXPECT_TRUE(entries[1]["findings"].is_null());
    EXPECT_EQ(entries[0]["findings"], nlohmann::json::array());

    // A run that never started must still give the full document: no server and no summary, an
    // empty list of entries, and the cause under startFailure.
    RunRecord unreachable;
    unreachable.startFailure = RunRecord::StartFailure{StartFailure::connection, "Não foi possível alcançar"};
    const nlohmann::json failed = jsonOf(unreachable);
    EXPECT_EQ(keysOf(failed), keysOf(document));
    EXPECT_TRUE(failed["server"].is_null());
    EXPECT_TRUE(failed["summary"].is_null());
    EXPECT_EQ(failed["entries"], nlohmann::json::array());
    EXPECT_EQ(failed["startFailure"]["kind"], "connection");
    EXPECT_TRUE(document["startFailure"].is_null());
    EXPECT_TRUE(document["runFailure"].is_null());
}

// The lag is the verdict's, one for every output: the plugin's line, its
// perfdata and the textfile say the same digits, far below zero and beyond
// BIGINT's range alike.
TEST(Reports, EveryOutputSaysTheOneLag)
{
    const PlannedEntry caixa = planned("GEN_CAIXA_ID", "CAIXA");
    // Built by hand because a maximum past 64 bits does not fit the builder's parameter: the
    // number is held at INT64_MAX and the real digits travel as text. The lag expected below is
    // those digits as they stand, with the 5 not taken off.
    EntryResult beyond;
    beyond.before = 5;
    beyond.maximum = INT64_MAX;
    beyond.maximumBeyondRange = "100000000000000000000";
    beyond.columnMaxima = {INT64_MAX};
    beyond.after = 5;
    RunRecord beyondRange = RecordBuilder().done(caixa, 0, 0).finished();
    // The entry is made with 0 and 0 and its result then replaced. The summary is not counted
    // again, so the lag stands in the entry alone.
    beyondRange.entries[0].result = judged(caixa, beyond);
    // From INT64_MIN to INT64_MAX the distance is 2^64 - 1, which overflows a signed subtraction
    // but still fits an unsigned 64-bit number. That is why JSON gives it back exactly, while
    // 10^20 is parsed as a double and printed as 1e+20.
    struct Case {
        const char* what;
        RunRecord record;
        const char* lag;
        const char* zabbixLag;  // a JSON number: exact, or as near as a double comes
    } const cases[] = {
        {"far below zero", RecordBuilder().done(caixa, INT64_MIN, INT64_MAX).finished(), "18446744073709551615",
         "18446744073709551615"},
        {"beyond BIGINT's range", beyondRange, "100000000000000000000", "1e+20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.record.entries[0].result.lag.text(), c.lag);
        PluginStatus status{};
        const std::string plugin = pluginOutput(c.record, status);
        EXPECT_NE(plugin.find(std::string("GEN_CAIXA_ID (") + c.lag + " atrás)"), std::string::npos) << plugin;
        EXPECT_NE(plugin.find(std::string("'largest_lag'=") + c.lag + ";;0;0"), std::string::npos) << plugin;
        const std::string metrics = metricsOf(c.record, "loja", 0, 0);
        EXPECT_NE(metrics.find(std::string("quelvarn_generator_lag{installation=\"loja\",generator=\"GEN_CAIXA_ID\","
                                           "table=\"CAIXA\",column=\"ID\"} ") +
                               c.lag + "\n"),
                  std::string::npos)
            << metrics;
        std::ostringstream zabbix;
        zabbix << zabbixOf(c.record, "loja", 0);
        // The lag is dumped back to text so that the comparison sees how the number was parsed,
        // not a value already converted.
        EXPECT_EQ(nlohmann::json::parse(zabbix.str())["generators"][0]["lag"].dump(), c.zabbixLag) << zabbix.str();
    }
}

// A generator shared by two tables: its series name the column its maximum
// and its lag come from, as the terminal does.
TEST(Reports, TheSeriesNameTheColumnTheMaximumComesFrom)
{
    PlannedEntry shared = planned("GEN_VENDAS_ID", "VENDAS");
    // The second column is appended after the listed one, and columnMaxima below must follow the
    // same order.
    shared.columns.push_back(
        {.tie = {"OUTRA", "ID", TieSource::trigger}, .sql = {"OUTRA", "ID"}, .largest = INT64_MAX});
    EntryResult facts;
    facts.before = 1;
    facts.maximum = 500;
    // VENDAS holds 3 and OUTRA 500, so the overall maximum is OUTRA's and the lag is 500 - 1 =
    // 499.
    facts.columnMaxima = {3, 500};
    facts.after = 1;
    RunRecord record = RecordBuilder().done(shared, 0, 0).finished();
    record.entries[0].result = judged(shared, facts);
    const std::string metrics = metricsOf(record, "loja", 0, 0);
    EXPECT_NE(metrics.find("quelvarn_generator_lag{installation=\"loja\",generator=\"GEN_VENDAS_ID\",table=\"OUTRA\","
                           "column=\"ID\"} 499\n"),
              std::string::npos)
        << metrics;
    // No series may name VENDAS, or the generator would appear under two tables with one value.
    EXPECT_EQ(metrics.find("table=\"VENDAS\""), std::string::npos) << metrics;
}

TEST(Reports, TheScriptHoldsWhatARunWouldExecuteAndCommentsTheRest)
{
    const PlannedEntry caixa = planned("GEN_CAIXA_ID", "CAIXA");
    const PlannedEntry tipo = planned("TIPO_61_ID", "TIPO_61");
    const PlannedEntry tied = planned("GEN_ENTREGAS", "ENTREGAS", TieSource::trigger);
    const RunRecord record = RecordBuilder()
                                 .done(caixa, 4, 517, EntryAction::reported, "SET GENERATOR GEN_CAIXA_ID TO 517")
                                 .failed(tipo, "Table unknown\r\rTIPO_61")
                                 .done(tied, 0, 1500, EntryAction::reported, "SET GENERATOR \"GEN_ENTREGAS\" TO 1500")
                                 .finished();
    Options options;
    // The renderer is picked by the call below; the mode is set as well so that the model is built
    // for the same kind of run.
    options.mode = qv::cli::Mode::sql;
    std::ostringstream out;
    std::ostringstream err;
    out << rendered(qv::cli::writeSqlScript, record, options, 0, &err);
    const std::string script = out.str();
    // The failed entry and the one that needs --all appear as comments, so running the script
    // changes just the first generator, and COMMIT comes after everything. The breaks in the error
    // text must be folded: a line break would end the "--" comment and leave TIPO_61 to be run as
    // SQL.
    EXPECT_NE(script.find("\nSET GENERATOR GEN_CAIXA_ID TO 517;\n-- TIPO_61_ID: falhou: Table unknown TIPO_61\n"
                          "-- GEN_ENTREGAS: só com --all: SET GENERATOR \"GEN_ENTREGAS\" TO 1500;\nCOMMIT;\n"),
              std::string::npos)
        << script;
    // On the error stream the same text keeps its breaks, each carriage return becoming a line
    // break.
    EXPECT_EQ(err.str(), "Erro ao ler Generator TIPO_61_ID\n\nTable unknown\n\nTIPO_61\n");
}

TEST(Reports, TheMetricsNameEachGeneratorAndWhetherTheCheckReadThemAll)
{
    const PlannedEntry caixa = planned("GEN_CAIXA_ID", "CAIXA");
    // This entry tries two things at once: quotes in the name, which must be escaped inside a
    // label, and a key without an integer limit, which gets no range share.
    const PlannedEntry quoted = planned("gen \"x\"", "Itens", TieSource::trigger, std::nullopt);
    PlannedEntry identity = planned("RDB$7", "NOTAS", TieSource::identity);
    identity.identity = true;
    // The lag of the first is 517 - 4 = 513. The second stands at 9 over a maximum of 3, and being
    // ahead gives 0, not -6. The failed entry alone turns check_success to 0 and sets the reason
    // "reading".
    const std::string metrics = metricsOf(
        RecordBuilder().done(caixa, 4, 517).done(quoted, 9, 3).done(identity, 2, 2).failed(caixa, "x").finished(),
        "loja", 0.25, 1700000000);
    for (
        const char* line :
        {"quelvarn_generator_value{installation=\"loja\",generator=\"GEN_CAIXA_ID\",table=\"CAIXA\",column=\"ID\"} 4\n",
         "quelvarn_generator_lag{installation=\"loja\",generator=\"GEN_CAIXA_ID\",table=\"CAIXA\",column=\"ID\"} 513\n",
         "quelvarn_generator_lag{installation=\"loja\",generator=\"gen \\\"x\\\"\",table=\"Itens\",column=\"ID\"} 0\n",
         "quelvarn_generator_value{installation=\"loja\",table=\"NOTAS\",column=\"ID\",identity=\"true\"} 2\n",
         "quelvarn_check_success{installation=\"loja\"} 0\n",
         "quelvarn_check_failure{installation=\"loja\",reason=\"reading\"} 1\n",
         "quelvarn_check_failure{installation=\"loja\",reason=\"connection\"} 0\n",
         "quelvarn_check_duration_seconds{installation=\"loja\"} 0.25\n",
         "quelvarn_check_last_run_timestamp_seconds{installation=\"loja\"} 1700000000\n"})
        EXPECT_NE(metrics.find(line), std::string::npos) << line << metrics;
    // The identity's series is told apart by table, column and identity="true"; with the
    // generator's name in a label, a restore would start a new series.
    EXPECT_EQ(metrics.find("RDB$7"), std::string::npos) << "a restore renames an identity's generator";
    EXPECT_EQ(metrics.find("quelvarn_generator_range_used_ratio{installation=\"loja\",generator=\"gen"),
              std::string::npos)
        << "no range share where the key's type is no exact integer";
    // The generator still lags by 513 here, yet success is 1: it says that the check could read
    // everything, not that all is in line.
    const std::string clean = metricsOf(RecordBuilder().done(caixa, 4, 517).finished(), "loja", 0, 0);
    EXPECT_NE(clean.find("quelvarn_check_success{installation=\"loja\"} 1\n"), std::string::npos);
    EXPECT_EQ(clean.find("reason=\"reading\"} 1"), std::string::npos);
}

namespace {

// The series of textfiles as one collector reads them: each name with its
// labels once; false at the first one met twice.
bool addSeries(const std::string& textfile, std::set<std::string>& series, std::string& repeated)
{
    std::istringstream lines(textfile);
    for (std::string line; std::getline(lines, line);) {
        // Lines starting with '#' describe a metric and may well stand in several files, so they
        // are no series.
        if (line.empty() || line.front() == '#') continue;
        // The key ends at the last space, before the value. A label's value may hold spaces
        // itself, so cutting at the first one would make different series look equal.
        const std::string key = line.substr(0, line.rfind(' '));
        // The set belongs to the caller and grows over several calls, which is how a repeat across
        // two files is found.
        if (!series.insert(key).second) {
            repeated = key;
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(Reports, TwoInstallationsTextfilesInOneFolderNeverRepeatASeries)
{
    const PlannedEntry caixa = planned("GEN_CAIXA_ID", "CAIXA");
    const RunRecord record = RecordBuilder().done(caixa, 4, 517).finished();
    std::set<std::string> series;
    std::string repeated;
    // Both files come from one record, so the installation label is all that can keep their series
    // apart.
    EXPECT_TRUE(addSeries(metricsOf(record, "srv-gestao", 1, 2), series, repeated)) << repeated;
    EXPECT_TRUE(addSeries(metricsOf(record, "srv-loja", 1, 2), series, repeated)) << repeated;
    EXPECT_FALSE(addSeries(metricsOf(record, "srv-loja", 1, 2), series, repeated))
        << "the same installation twice is a repeat";
}

// The advice for a column near the end of its range: widen it, unless it is
// already as wide as a generator goes.
TEST(Reports, AColumnNearItsRangesEndIsAdvisedByHowFarItCanGrow)
{
    // The first row of each pair is critical and the second a warning: 2100000000 is about 97.8%
    // of INT32_MAX and 1900000000 about 88.5%; for BIGINT the two are about 97.6% and 86.7%. The
    // urgency shows in the advice for the narrower column, while for BIGINT the text is the same
    // because it cannot be widened.
    const struct {
        std::int64_t largest, maximum;
        const char* advice;
    } cases[] = {
        {INT32_MAX, 2100000000, "Amplie a coluna (por exemplo para BIGINT) já."},
        {INT32_MAX, 1900000000, "Planeje ampliar a coluna (por exemplo para BIGINT)."},
        {INT64_MAX, 9000000000000000000, "A coluna já vai até o fim da faixa de um generator"},
        {INT64_MAX, 8000000000000000000, "A coluna já vai até o fim da faixa de um generator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maximum);
        const PlannedEntry entry = planned("GEN_CAIXA_ID", "CAIXA", TieSource::list, c.largest);
        const EntryResult judgedResult = result(entry, 1, c.maximum, EntryAction::set, "");
        // Exactly one finding is needed: front() on an empty list is undefined, and a second
        // finding could hide which one the advice belongs to.
        ASSERT_EQ(judgedResult.findings.size(), 1u);
        const std::string text = qv::cli::findingText(entry, judgedResult, judgedResult.findings.front());
        EXPECT_NE(text.find(c.advice), std::string::npos) << text;
    }
}

// Names that differ are shown apart: a tab and a backslash followed by "t",
// a byte that is no UTF-8 and the four characters that would spell it.
TEST(Reports, NoTwoNamesAreShownAlike)
{
    const std::string names[] = {"G\tX", "G\\tX", "G\xffX", "G\\xFFX", "G\\\\X", "G\\"};
    std::set<std::string> shown;
    // The set is the check: if two names were shown alike, it would hold fewer than six.
    for (const std::string& name : names) shown.insert(qv::cli::printableName(name));
    // Doubling each backslash is what keeps them apart. The tab becomes \t, while a name that
    // already spells \t becomes \\t.
    EXPECT_EQ(shown, (std::set<std::string>{"G\\tX", "G\\\\tX", "G\\xFFX", "G\\\\xFFX", "G\\\\\\\\X", "G\\\\"}));

    RecordBuilder lagging;
    // Each goes from 1 to 5 and so lags by 4, which puts all six names into every output that
    // lists lagging generators.
    for (const std::string& name : names) lagging.done(planned(name, "T", TieSource::trigger), 1, 5);
    const RunRecord record = lagging.finished();
    std::set<std::string> series;
    std::string repeated;
    EXPECT_TRUE(addSeries(metricsOf(record, "loja", 0, 0), series, repeated)) << repeated;
    // The plugin's line names the first three that lag.
    PluginStatus status{};
    const std::string plugin = pluginOutput(record, status);
    // With equal lags the names appear in the record's order, and the remaining three are only
    // counted.
    EXPECT_NE(plugin.find(": G\\tX (4 atrás), G\\\\tX (4 atrás), G\\xFFX (4 atrás) e mais 3 |"), std::string::npos)
        << plugin;
    std::ostringstream zabbix;
    zabbix << zabbixOf(record, "loja", 0);
    // The parser refuses bytes that are no valid UTF-8, so this also shows that the raw 0xFF was
    // escaped before it was written.
    const nlohmann::json answer = nlohmann::json::parse(zabbix.str());
    std::set<std::string> zabbixNames;
    for (const auto& generator : answer["generators"]) zabbixNames.insert(generator["generator"].get<std::string>());
    EXPECT_EQ(zabbixNames, shown);
}

namespace {

nlohmann::json zabbixAnswer(const RunRecord& record, const std::string& installation = "loja")
{
    std::ostringstream out;
    out << zabbixOf(record, installation, 0.5);
    // The first line break must be the last character. EXPECT is used because this helper returns
    // a value, and ASSERT works only in functions that return nothing.
    EXPECT_EQ(out.str().find('\n'), out.str().size() - 1) << "one line: " << out.str();
    return nlohmann::json::parse(out.str());
}

}  // namespace

// Each generator's key stands unquoted in the template's item keys and
// JSONPath filters: whatever the database calls it, the key is made of
// letters, digits, '_' and '.', and no two generators share one.
TEST(Reports, TheZabbixAnswerKeysEachGeneratorByANameItsItemsCanTake)
{
    const PlannedEntry caixa = planned("GEN_CAIXA_ID", "CAIXA");
    // A name with other characters becomes 'x' and its bytes in hexadecimal: g, e, n are 67, 65,
    // 6e, then 20 for the space, and so on up to 5d for ']'.
    const PlannedEntry quoted = planned("gen \"x\"']", "Itens", TieSource::trigger, std::nullopt);
    // This name is spelled exactly like the key of "gen". Although its characters would be
    // allowed, it is encoded too, as x78363736353665; taken as it is, both generators would share
    // x67656e.
    const PlannedEntry spelledLikeHex = planned("x67656e", "Outra", TieSource::trigger);
    const PlannedEntry lower = planned("gen", "Outra", TieSource::trigger);
    // An identity is keyed by its table and column after "identity.", each part encoded on its
    // own: "Notas Fiscais" needs hexadecimal because of its space and small letters, "ID" stays as
    // it is.
    PlannedEntry identity = planned("RDB$7", "Notas Fiscais", TieSource::identity);
    identity.identity = true;
    const auto answer = zabbixAnswer(RecordBuilder()
                                         .done(caixa, 4, 517)
                                         .done(quoted, 9, 3)
                                         .done(spelledLikeHex, 1, 1)
                                         .done(lower, 1, 1)
                                         .done(identity, 2, 2)
                                         .finished());
    std::vector<std::string> keys;
    for (const auto& generator : answer["generators"]) keys.push_back(generator["key"]);
    // The comparison covers the order as well: the generators come in the order of the record.
    EXPECT_EQ(keys, (std::vector<std::string>{"GEN_CAIXA_ID", "x67656e20227822275d", "x78363736353665", "x67656e",
                                              "identity.x4e6f7461732046697363616973.ID"}));
    const auto& first = answer["generators"][0];
    EXPECT_EQ(first["state"], "atrasado");
    EXPECT_EQ(first["lag"], 513);
    EXPECT_EQ(first["value"], 4);
    EXPECT_EQ(first["source"], "catalogue");
    EXPECT_EQ(first["installation"], "loja");
    // The field is left out rather than null, unlike in the JSON document, where each entry has
    // the same fields.
    EXPECT_FALSE(answer["generators"][1].contains("rangeUsed")) << "no range share where the key is no exact integer";
    EXPECT_EQ(answer["generators"][4]["table"], "Notas Fiscais");
    EXPECT_EQ(answer["success"], 1);
    EXPECT_EQ(answer["failure"], "");
    EXPECT_EQ(answer["durationSeconds"], 0.5);
}

TEST(Reports, TheZabbixAnswerSaysWhyACheckFailedAndKeepsTheLastValuesOfWhatItCouldNotRead)
{
    const PlannedEntry caixa = planned("GEN_CAIXA_ID", "CAIXA");
    const PlannedEntry tipo = planned("TIPO_61_ID", "TIPO_61");
    // The installation's name holds an escape character, which must be shown as the text \x1b
    // rather than sent to a terminal, and the error's line break pair becomes one space in the
    // message.
    const auto reading = zabbixAnswer(
        RecordBuilder().done(caixa, 4, 517).failed(tipo, "Table unknown\r\nTIPO_61").finished(), "loja\x1b[2J");
    EXPECT_EQ(reading["success"], 0);
    EXPECT_EQ(reading["failure"], "reading");
    EXPECT_EQ(reading["message"], "TIPO_61_ID: falhou: Table unknown TIPO_61");
    EXPECT_EQ(reading["installation"], "loja\\x1b[2J");
    // The entry is still listed with its state, so the failure is visible, but the numbers that
    // were not read are left out.
    const auto& failed = reading["generators"][1];
    EXPECT_EQ(failed["state"], "falhou");
    EXPECT_FALSE(failed.contains("lag") || failed.contains("value")) << "a made-up 0 would resolve a lag's problem";

    // The one entry was read, but an interrupted check still counts as a failure with its own
    // reason. The "1 de 1" follows from the builder, whose total is the entries it was given.
    const auto interrupted = zabbixAnswer(RecordBuilder().done(caixa, 4, 517).finished(true));
    EXPECT_EQ(interrupted["failure"], "interrupted");
    EXPECT_EQ(interrupted["message"], "interrompido após 1 de 1");

    // With a start failure nothing was read, so the whole list of generators is missing; an empty
    // one would say that the database has none.
    RunRecord refused;
    refused.startFailure = RunRecord::StartFailure{StartFailure::connection, "Servidor não responde\nem 10 s"};
    const auto connection = zabbixAnswer(refused);
    EXPECT_EQ(connection["failure"], "connection");
    EXPECT_EQ(connection["message"], "Servidor não responde em 10 s");
    EXPECT_FALSE(connection.contains("generators")) << "the discovery keeps what it found last";
}
