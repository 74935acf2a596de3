/*
 * Prints a run's events as they arrive: results on out, full failure messages and warnings on err.
 * Where progress is shown, entryStarted leaves a counter on an unfinished line, which
 * clearProgress erases before results are printed. Some events only store what a later one prints:
 * runStarted and entryStarted keep the total and position for failure messages, entryAbsent
 * collects names for generatorsUnmatched, and entryInDoubt keeps the first name for
 * connectionLostInFlight. The quiet option drops results that need no attention and the closing
 * lines, but not failures.
 */
#include "cli/ReportWords.h"
#include "cli/Reports.h"
#include "words/FailureWords.h"

namespace qv::cli {
namespace {

using resync::PlannedEntry;

// Lines for an administrator: one per generator, failures in full on the
// error stream, and on a terminal a counter in place.
class TerminalReport : public resync::RunListener {
public:
    TerminalReport(const Options& options, std::ostream& out, std::ostream& err, bool showProgress)
        : options_(options), out_(out), err_(err), showProgress_(showProgress)
    {
    }

    void startFailed(resync::StartFailure, const resync::Failure& why) override
    {
        err_ << printableLines(words::failureText(why)) << "\n";
    }
    void connected(const std::string&, const std::string&) override {}
    void otherAttachmentsCounted(int count) override
    {
        // A generator set while others insert can hand out a value twice; say so.
        if (count == 0) return;
        err_ << "Atenção: há " << count << (count == 1 ? " outra conexão" : " outras conexões") << " a este banco. ";
        if (options_.raiseOnly)
            err_ << "--raise-only eleva cada generator sem perder nem repetir os valores entregues a elas.\n";
        else
            err_ << "Um generator acertado enquanto outros inserem pode entregar um valor repetido; "
                    "com o sistema em uso, prefira --raise-only.\n";
    }
    void waitingForTurn(std::int64_t attachment, const std::string& program, int seconds) override
    {
        err_ << "Aguardando a vez: outra execução do quelvarn (conexão " << attachment << ", " << printableName(program)
             << ") está neste banco; espera até " << seconds << " s.\n";
    }
    void runStarted(int total) override { total_ = total; }
    void entryStarted(int position, const PlannedEntry& entry) override
    {
        // Kept even when no counter is shown, because the message for a lost connection names the
        // position.
        position_ = position;
        if (!showProgress_) return;
        // Returns to the start of the line and erases it, then writes for example "[3/12] " and
        // the name without a line break, so the next counter overwrites it. The flush is needed
        // because no line end follows to push the text out.
        out_ << "\r\033[K[" << position << "/" << total_ << "] "
             << (options_.changesGenerators() ? "Atualizando " : "Verificando ") << printableName(entry.generator)
             << std::flush;
    }
    void entryFailed(const PlannedEntry& entry, const resync::EntryFailed& failed) override
    {
        const std::string text = words::failureText(failed.why);
        clearProgress();
        // A lost connection gets a short fixed line on out, and its message on err says how far
        // the run had come. Other failures appear twice: with the text on one line on out, and
        // with its line breaks kept on err.
        if (failed.failure == resync::EntryFailure::connectionLost) {
            out_ << printableName(entry.generator) << ": falhou: a conexão caiu\n";
            err_ << printableLines(connectionLostText(printableName(entry.generator), position_, total_, text)) << "\n";
            return;
        }
        out_ << printableName(entry.generator) << ": falhou: " << oneLine(text) << "\n";
        err_ << printableLines(entryFailureText(options_.changesGenerators(), printableName(entry.generator), text))
             << "\n";
    }
    void entryDone(const PlannedEntry& entry, const resync::EntryResult& result) override
    {
        // Comes before the quiet test, so that the counter is erased even when nothing is printed
        // for this entry.
        clearProgress();
        // A quiet check tells only what needs someone's attention.
        if (options_.quiet && !result.needsAttention) return;
        out_ << printableName(entry.generator);
        // Tied by the database, not by the list, or its maximum from another column: say which.
        const std::size_t largest = columnOfMaximum(result);
        // The column is left out only when the entry comes from the list and its first column
        // holds the maximum. With maxima of 120 and 340 in two columns, largest is 1 and the
        // second column is named.
        if (entry.source != ties::TieSource::list || largest > 0)
            out_ << " [" << tiedColumnWords(entry.columns[largest].tie) << "]";
        out_ << ": atual " << result.before << ", " << boundWords(entry) << " " << maximumText(result);
        // The lag rule's step, where the generator hands out values by another than 1.
        if (entry.increment != 1) out_ << ", passo " << entry.increment;
        out_ << ": " << stateWord(result.state);
        // An empty action adds neither comma nor words, so the line ends at the state.
        if (const std::string action = actionWords(result); !action.empty()) out_ << ", " << action;
        out_ << "\n";
        // Gives a line to each column other than the one whose maximum is reported above: with
        // three columns and largest 1, columns 0 and 2. A single column gives none. columnMaxima
        // is read by the same index as the entry's columns, so both must have the same order and
        // length.
        for (std::size_t i = 0; i < entry.columns.size(); ++i)
            if (i != largest && (i > 0 || largest > 0))
                out_ << printableName(entry.generator) << ": também numera " << tiedColumnWords(entry.columns[i].tie)
                     << ", maior valor " << result.columnMaxima[i] << "\n";
        for (const resync::Finding& finding : result.findings)
            out_ << printableName(entry.generator) << ": " << findingText(entry, result, finding) << "\n";
        // Why a generator that a run would otherwise set is only raised.
        if (!options_.raiseOnly && !options_.quiet)
            for (const ties::TieDoubt& doubt : entry.doubts)
                out_ << printableName(entry.generator) << ": " << doubtText(doubt) << "\n";
    }
    // Prints nothing yet; the names wait, already in printable form, until generatorsUnmatched
    // joins them in one line.
    void entryAbsent(int, const PlannedEntry& entry) override { absent_.push_back(printableName(entry.generator)); }
    void generatorsUnmatched(const std::vector<std::string>& untied,
                             const std::vector<std::string>& unquotable) override
    {
        clearProgress();
        if (options_.quiet) return;
        // One line for the list's generators the database lacks, however many.
        if (!absent_.empty()) out_ << absentText(absent_) << "\n";
        for (const std::string& generator : untied) out_ << printableName(generator) << ": sem coluna conhecida\n";
        for (const std::string& name : unquotable)
            out_ << printableName(name)
                 << ": nome que nenhum comando deste banco (dialeto SQL 1) pode escrever; deixado de lado\n";
    }
    void entryFinished(const PlannedEntry&) override {}
    void entryNotTried(int, const PlannedEntry& entry) override
    {
        out_ << printableName(entry.generator) << ": não tentado\n";
    }
    void entryInDoubt(int, const PlannedEntry& entry, std::optional<std::int64_t> held) override
    {
        clearProgress();
        // Only the first entry in doubt sets the name; later ones find it filled and leave it.
        if (firstInDoubt_.empty()) firstInDoubt_ = printableName(entry.generator);
        out_ << printableName(entry.generator) << ": " << inDoubtWords(held) << "\n";
    }
    void connectionLostInFlight(int position, int count, int unread, const resync::Failure& why) override
    {
        const std::string text = words::failureText(why);
        // Takes its name from an earlier entryInDoubt, so that call has to come first.
        err_ << printableLines(connectionLostInFlightText(firstInDoubt_, position, count, unread, total_, text))
             << "\n";
    }
    void runBroken(int handled, const resync::Failure& why) override
    {
        clearProgress();
        err_ << printableLines(runBrokenText(handled, total_, words::failureText(why))) << "\n";
    }
    void runFinished(const resync::RunSummary& summary) override
    {
        clearProgress();
        // Quiet leaves out the closing summary too, so a run with nothing to report prints no
        // results at all.
        if (options_.quiet) return;
        if (const std::string text = otherSchemaText(summary, options_.all); !text.empty()) out_ << text << "\n";
        out_ << summaryText(summary, options_.changesGenerators(), total_) << "\n";
    }

private:
    void clearProgress()
    {
        // Tested so that escape sequences stay out of output that shows no counter. Clearing an
        // already empty line changes nothing, so handlers may call this whether or not a counter
        // stands there. The flush makes the counter vanish before a message on err reaches the
        // same terminal.
        if (showProgress_) out_ << "\r\033[K" << std::flush;
    }

    // The options and both streams are held by reference and must outlive the listener.
    const Options& options_;
    std::ostream& out_;
    std::ostream& err_;
    const bool showProgress_;
    int position_ = 0;
    int total_ = 0;
    std::string firstInDoubt_;  // where a connection lost in flight is said to have been lost
    std::vector<std::string> absent_;
};

}  // namespace

std::unique_ptr<resync::RunListener> terminalReport(const Options& options, std::ostream& out, std::ostream& err,
                                                    bool showProgress)
{
    return std::make_unique<TerminalReport>(options, out, err, showProgress);
}

}  // namespace qv::cli
