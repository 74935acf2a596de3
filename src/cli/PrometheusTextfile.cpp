#include "cli/ReportWords.h"
#include "cli/Reports.h"
#include "settings/InstallPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>

#include <random>
#endif

namespace qv::cli {
namespace {

// A label value as the text exposition format writes it, of the name as
// every output shows it: no control character reaches whoever reads the file.
std::string labelValue(const std::string& text)
{
    std::string escaped;
    for (const char c : printableName(text)) {
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

struct Sample {
    std::string labels;
    std::string value;
};

void family(std::ostringstream& text, const char* name, const char* help, const std::vector<Sample>& samples)
{
    text << "# HELP " << name << " " << help << "\n# TYPE " << name << " gauge\n";
    for (const Sample& sample : samples)
        text << name << (sample.labels.empty() ? "" : "{" + sample.labels + "}") << " " << sample.value << "\n";
}

// An identity column's generator is named by the server (RDB$1 …) and
// renamed by a backup and restore: its series are its table's and column's.
// A generator that numbers several columns is named by the one its maximum,
// and so its lag, comes from.
std::string entryLabels(const std::string& installation, const resync::PlannedEntry& entry,
                        const resync::EntryResult& result)
{
    const resync::TiedColumn& tie = entry.columns[columnOfMaximum(result)].tie;
    const std::string column = "table=\"" + labelValue(tie.table) + "\",column=\"" + labelValue(tie.column) + "\"";
    if (entry.identity) return installation + "," + column + ",identity=\"true\"";
    return installation + ",generator=\"" + labelValue(entry.generator) + "\"," + column;
}

}  // namespace

// A check that failed still has its metrics, with quelvarn_check_success 0,
// so that the alert can fire.
std::string prometheusMetrics(const RunRecord& record, const std::string& installationName, double durationSeconds,
                              long long unixTime)
{
    const std::string installation = "installation=\"" + labelValue(installationName) + "\"";
    std::vector<Sample> values;
    std::vector<Sample> maxima;
    std::vector<Sample> lags;
    std::vector<Sample> ranges;
    for (const RecordedEntry& recorded : record.entries) {
        if (recorded.outcome != RecordedEntry::Outcome::done) continue;
        const resync::PlannedEntry& entry = recorded.entry;
        const resync::EntryResult& result = recorded.result;
        const std::string labels = entryLabels(installation, entry, result);
        values.push_back({labels, std::to_string(result.before)});
        maxima.push_back({labels, maximumText(result)});
        lags.push_back({labels, result.lag.text()});
        if (result.rangeUsed) ranges.push_back({labels, number(*result.rangeUsed)});
    }
    const char* const failure = checkFailureReason(record);
    std::vector<Sample> failures;
    for (const char* reason : checkFailureReasons)
        failures.push_back(
            {installation + ",reason=\"" + reason + "\"", failure && std::string(failure) == reason ? "1" : "0"});
    std::ostringstream text;
    family(text, "quelvarn_generator_value", "The generator's current value.", values);
    family(text, "quelvarn_generator_column_maximum", "The largest value stored in the generator's key column.",
           maxima);
    family(text, "quelvarn_generator_lag", "How far the generator lags behind its column's maximum (0 when not).",
           lags);
    family(text, "quelvarn_generator_range_used_ratio",
           "The share of its key column type's range the generator has reached.", ranges);
    family(text, "quelvarn_check_success", "Whether the last check read every generator (1) or not (0).",
           {{installation, failure ? "0" : "1"}});
    family(text, "quelvarn_check_failure",
           "Why the last check did not read every generator: 1 for the reason that stopped it.", failures);
    family(text, "quelvarn_check_untied_generators",
           "The database's generators that no rule ties to a column, and so were not checked.",
           {{installation, std::to_string(record.summary ? record.summary->untied : 0)}});
    family(text, "quelvarn_check_duration_seconds", "How long the last check took.",
           {{installation, number(durationSeconds)}});
    family(text, "quelvarn_check_last_run_timestamp_seconds", "When the last check ran, in Unix time.",
           {{installation, std::to_string(unixTime)}});
    return text.str();
}

namespace {

// Why the textfile was not written, naming it.
std::string notWritten(const std::string& file, const std::string& what)
{
    return "o arquivo de métricas \"" + file + "\" não foi gravado: " + what;
}

#ifndef _WIN32
// What stands at the target's name, where it is not a regular file: a
// planted link or node must never be written through or replaced silently.
std::optional<std::string> notARegularFile(const std::filesystem::path& path)
{
    struct stat found {};
    if (lstat(path.c_str(), &found) != 0 || S_ISREG(found.st_mode)) return std::nullopt;
    if (S_ISLNK(found.st_mode)) return "um link simbólico";
    if (S_ISDIR(found.st_mode)) return "uma pasta";
    if (S_ISFIFO(found.st_mode)) return "um FIFO";
    if (S_ISCHR(found.st_mode) || S_ISBLK(found.st_mode)) return "um dispositivo";
    return "algo que não é um arquivo comum";
}

// Writes the whole text to the open file; false with errno set where it could not.
bool writeAll(int descriptor, const std::string& text)
{
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t wrote = write(descriptor, text.data() + written, text.size() - written);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        written += static_cast<std::size_t>(wrote);
    }
    return true;
}

// The temporary file is created new, under a name no one can foretell, by
// exclusive creation (which follows no link), readable by the collector;
// written, flushed to disk, then renamed over the target. What failed, where
// something did.
std::optional<std::string> replaceWhole(const std::filesystem::path& target, const std::string& text)
{
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        return "não foi possível criar um arquivo temporário na pasta (" + std::string(std::strerror(errno)) +
               "); o usuário que roda o check precisa poder escrever nela";
    const bool written = fchmod(descriptor, 0644) == 0 && writeAll(descriptor, text) && fsync(descriptor) == 0;
    const int writeError = errno;
    if (close(descriptor) != 0 || !written) {
        unlink(temporary.c_str());
        return "a escrita de \"" + temporary + "\" falhou (" + std::strerror(written ? errno : writeError) + ")";
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        unlink(temporary.c_str());
        return "não pôde tomar o lugar do anterior (" + std::string(std::strerror(renameError)) + ")";
    }
    return std::nullopt;
}
#else
// What stands at the target's name, where it is not a plain file: a planted
// link or folder must never be written through or replaced silently.
std::optional<std::string> notARegularFile(const std::filesystem::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "um link simbólico";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "uma pasta";
    return std::nullopt;
}

std::string systemWords(DWORD error)
{
    return "erro " + std::to_string(error) + " do Windows";
}

// A name no one can foretell, from the system's own random source (which
// std::random_device draws on with mingw-w64).
std::wstring unforeseeableSuffix()
{
    std::random_device random;
    wchar_t text[32];
    swprintf(text, sizeof text / sizeof *text, L"%08x%08x", random(), random());
    return text;
}

// The temporary file is created new (CREATE_NEW fails on any name already
// there, a planted link included) under a name no one can foretell; written,
// flushed to disk, then moved over the target. What failed, where something
// did.
std::optional<std::string> replaceWhole(const std::filesystem::path& target, const std::string& text)
{
    const std::filesystem::path temporary =
        target.parent_path() / (L"." + target.filename().wstring() + L"." + unforeseeableSuffix() + L".tmp");
    const HANDLE handle =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return "não foi possível criar um arquivo temporário na pasta (" + systemWords(GetLastError()) +
               "); o usuário que roda o check precisa poder escrever nela";
    bool written = true;
    for (std::size_t done = 0; written && done < text.size();) {
        DWORD wrote = 0;
        written =
            WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &wrote, nullptr) && wrote > 0;
        done += wrote;
    }
    written = written && FlushFileBuffers(handle);
    const DWORD writeError = GetLastError();
    if (!CloseHandle(handle) || !written) {
        DeleteFileW(temporary.c_str());
        return "a escrita de \"" + settings::pathText(temporary) + "\" falhou (" +
               systemWords(written ? GetLastError() : writeError) + ")";
    }
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD moveError = GetLastError();
        DeleteFileW(temporary.c_str());
        return "não pôde tomar o lugar do anterior (" + systemWords(moveError) + ")";
    }
    return std::nullopt;
}
#endif

}  // namespace

std::optional<std::string> writeTextfile(const std::string& file, const std::string& text)
{
    const std::filesystem::path target = settings::pathFromText(file);
    if (const auto there = notARegularFile(target))
        return notWritten(file, "já existe ali " + *there + ", não um arquivo comum; apague-o ou escolha outro nome");
    if (const auto failed = replaceWhole(target, text)) return notWritten(file, *failed);
    return std::nullopt;
}

}  // namespace qv::cli
