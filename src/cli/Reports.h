#pragma once

#include "cli/Options.h"
#include "resync/RunEvents.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace qv::cli {

/// A run shown in one output form: the terminal's lines, a JSON document or
/// an SQL script. Only the one asked for is built.
class Report : public resync::RunListener {
public:
    /// Attachments to the database besides the program's own, counted before
    /// a run that changes generators through a server.
    virtual void otherAttachments(int) {}
    /// The exit status, given the one the command line would give; a report
    /// whose readers expect statuses of their own (a monitoring plugin), or
    /// that could not be written, says so here.
    virtual int exitStatus(int usual) const { return usual; }
};

/// The reports the options ask for, writing to out (and failures to err).
/// showProgress: out is a terminal, so a counter may update in place.
std::unique_ptr<Report> reportFor(const Options& options, std::ostream& out, std::ostream& err, bool showProgress);

std::unique_ptr<Report> terminalReport(const Options& options, std::ostream& out, std::ostream& err,
                                       bool showProgress);
std::unique_ptr<Report> jsonReport(const Options& options, std::ostream& out);
std::unique_ptr<Report> sqlScript(const Options& options, std::ostream& out, std::ostream& err);
std::unique_ptr<Report> nagiosReport(std::ostream& out);
std::unique_ptr<Report> prometheusTextfile(const std::string& file, std::ostream& err);
/// Tells every report what happens, in order; each one's exit status is
/// handed to the next, the last one's word final.
std::unique_ptr<Report> reportSet(std::vector<std::unique_ptr<Report>> reports);

/// The monitoring plugin's status for a usage error.
int nagiosUsageError(const std::string& message, std::ostream& out);

}  // namespace qv::cli
