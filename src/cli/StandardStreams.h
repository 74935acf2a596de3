#pragma once

#include <memory>
#include <ostream>

namespace qv::cli {

/// The streams the command line writes its report and its failures to, as
/// this system hands them over. Made first thing at start: a standard stream
/// the caller closed is opened on the null device, so that no file the
/// program or the embedded engine opens next (the engine's shared lock
/// files, a server's socket) takes its place and gets the report.
class StandardStreams {
public:
    StandardStreams();
    ~StandardStreams();
    StandardStreams(const StandardStreams&) = delete;
    StandardStreams& operator=(const StandardStreams&) = delete;

    std::ostream& out();
    std::ostream& err();
    /// The report goes to a terminal or a console, where a counter may update in place.
    bool outIsTerminal() const;
    /// Started in a console that no other program shares: opened from the
    /// file manager by a double-click, with nobody there to choose a mode.
    bool startedInOwnConsole() const;
    /// Holds a console of its own open until its reader presses Enter.
    void waitForEnter();

private:
    struct Platform;
    std::unique_ptr<Platform> platform_;
};

}  // namespace qv::cli
