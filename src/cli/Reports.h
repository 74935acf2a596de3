#pragma once

#include "cli/Options.h"
#include "resync/RunEvents.h"

#include <memory>
#include <ostream>

namespace qv::cli {

/// A run shown in one output form: the terminal's lines, a JSON document or
/// an SQL script. Only the one asked for is built.
class Report : public resync::RunListener {
public:
    /// Attachments to the database besides the program's own, counted before
    /// a run that changes generators through a server.
    virtual void otherAttachments(int count) = 0;
};

/// The report the options ask for, writing to out (and failures to err).
/// showProgress: out is a terminal, so a counter may update in place.
std::unique_ptr<Report> reportFor(const Options& options, std::ostream& out, std::ostream& err, bool showProgress);

std::unique_ptr<Report> terminalReport(const Options& options, std::ostream& out, std::ostream& err,
                                       bool showProgress);
std::unique_ptr<Report> jsonReport(const Options& options, std::ostream& out);
std::unique_ptr<Report> sqlScript(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace qv::cli
