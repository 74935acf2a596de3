#include "db/Connection.h"

#include "Version.h"
#include "db/ClientEntryPoints.h"
#include "db/ConnectionSession.h"
#include "db/DbError.h"
#include "db/Utf8Text.h"
#include "Utf8ThreadLocale.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace qv::db {
namespace {

// With no server, the embedded engine alone: a failed open must not go on to
// a server on this machine that nobody named, carrying the password there.
const char* providersFor(std::string_view server)
{
    return server.empty() ? "Providers = " QUELVARN_FIREBIRD_ENGINE : "Providers = Remote";
}

// The attachment's answer to one number's item (isc_info_ods_version, say):
// the item, a 2-byte length, then the number, little-endian; 0 without one.
int numberOf(Firebird::IAttachment* attachment, unsigned char item, fb::ThrowingStatus& status)
{
    const unsigned char items[] = {item, isc_info_end};
    unsigned char answer[16] = {};
    attachment->getInfo(&status, sizeof items, items, sizeof answer, answer);
    if (answer[0] != item) return 0;
    const auto portableInteger = fb::clientEntryPoints().portableInteger;
    const short length = static_cast<short>(portableInteger(answer + 1, 2));
    if (length <= 0 || length > 8) return 0;
    return static_cast<int>(portableInteger(answer + 3, length));
}

// The first version of the database's on-disk structure each server major
// version writes: 12 for Firebird 3, 13 for 4 and 5.
int majorVersionOfOds(int odsMajorVersion)
{
    // 4.0 and 5.0 share ODS 13; Firebird 6 brings ODS 14.
    if (odsMajorVersion >= 14) return odsMajorVersion - 8;
    return odsMajorVersion == 13 ? 4 : odsMajorVersion == 12 ? 3 : 0;
}

// The server's version as soon as the attachment is made; where a server
// does not say it, the on-disk structure it opened tells the same.
int serverMajorVersionOf(Firebird::IAttachment* attachment, fb::ThrowingStatus& status)
{
    const unsigned char items[] = {isc_info_firebird_version, isc_info_end};
    unsigned char answer[512] = {};
    attachment->getInfo(&status, sizeof items, items, sizeof answer, answer);
    if (const int major = majorVersionInAnswer(answer, sizeof answer)) return major;
    return majorVersionOfOds(numberOf(attachment, isc_info_ods_version, status));
}

// What lies at a database's path on this machine that is plainly no
// database: a folder, a FIFO, a device, an empty file.
std::optional<StandingThere> noDatabaseAt(std::string_view databasePath)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(std::u8string(databasePath.begin(), databasePath.end()));
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) return StandingThere::folder;
    if (fs::is_fifo(status)) return StandingThere::fifo;
    if (fs::is_character_file(status) || fs::is_block_file(status)) return StandingThere::device;
    if (fs::is_regular_file(status) && fs::file_size(path, error) == 0) return StandingThere::emptyFile;
    return std::nullopt;
}

// The file a failed input or output names ("open" of which file): the
// second of an I/O error's arguments.
std::string ioFile(const DbError& failure)
{
    const std::vector<std::string>& arguments = failure.details().arguments;
    return failure.has(isc_io_error) && arguments.size() >= 2 ? arguments[1] : std::string();
}

// The embedded engine, which opens the database when no server is named, as
// this machine's client library finds it. Debian ships it apart from the
// client library; where its module is there and still does not load, the
// process lacked what loading takes.
enum class EmbeddedEngine { loads, failsToLoad, missing };

bool engineModuleIsPresent()
{
    namespace fs = std::filesystem;
    const char* folder = fb::master()->getConfigManager()->getDirectory(Firebird::IConfigManager::DIR_PLUGINS);
    std::error_code error;
    if (!folder) return false;
    for (const fs::directory_entry& module : fs::directory_iterator(fs::path(folder), error))
        if (module.path().filename().string().find(QUELVARN_FIREBIRD_ENGINE) != std::string::npos) return true;
    return false;
}

EmbeddedEngine embeddedEngine()
{
    try {
        fb::ThrowingStatus status;
        Firebird::IPluginManager* plugins = fb::master()->getPluginManager();
        const std::unique_ptr<Firebird::IPluginSet, fb::Releaser> engines(
            plugins->getPlugins(&status, Firebird::IPluginManager::TYPE_PROVIDER, QUELVARN_FIREBIRD_ENGINE, nullptr));
        if (Firebird::IPluginBase* engine = engines->getPlugin(&status)) {
            plugins->releasePlugin(engine);
            return EmbeddedEngine::loads;
        }
    } catch (const Firebird::FbException&) {
    }
    return engineModuleIsPresent() ? EmbeddedEngine::failsToLoad : EmbeddedEngine::missing;
}

// Whether the failure's words, or the texts it was given, hold the words.
bool mentions(const DbError& failure, std::string_view words)
{
    const std::vector<std::string>& arguments = failure.details().arguments;
    return std::string_view(failure.what()).find(words) != std::string_view::npos ||
           std::any_of(arguments.begin(), arguments.end(),
                       [&](const std::string& text) { return text.find(words) != std::string::npos; });
}

// Whether this process is at its limit of open files: the engine may say so
// only as a configuration it could not read, and gives its files back before
// it fails. Room for a few more, tried on the database's own file, is what
// any attachment needs.
bool atOpenFilesLimit(std::string_view databasePath)
{
    constexpr int roomNeeded = 16;
    std::vector<std::unique_ptr<std::FILE, int (*)(std::FILE*)>> opened;
    errno = 0;
    while (opened.size() < roomNeeded) {
        std::FILE* file = std::fopen(std::string(databasePath).c_str(), "rb");
        if (!file) return errno == EMFILE || errno == ENFILE;
        opened.emplace_back(file, &std::fclose);
    }
    return false;
}

// The embedded engine, short of memory while it starts, can crash the whole
// process rather than fail: it is entered only with room for its start.
bool roomForEmbeddedEngine()
{
    constexpr std::size_t engineStartBytes = std::size_t{48} << 20;
    const std::unique_ptr<void, void (*)(void*)> room(std::malloc(engineStartBytes), &std::free);
    return room != nullptr;
}

// Whether what failed was the process's own means, not the database: memory,
// or a thread the engine could not start.
bool processLackedMeans(const DbError& failure)
{
    using SystemFailure = StatusDetails::SystemFailure;
    if (failure.details().systemFailure == SystemFailure::outOfResources || failure.has(isc_virmemexh) ||
        failure.has(isc_bufexh))
        return true;
    return failure.has(isc_bug_check) && mentions(failure, "cannot start");
}

// The process's own means ran short: said before the words of what failed.
DbError lackingMeans(const std::string& words)
{
    DbError failure(std::string(dataLayerTags) + words);
    failure.setAdvice(ConnectionAdvice(ConnectionCause::processLackedMeans));
    return failure;
}

// The watch's thread is one more a process short of memory or threads may
// not get: that is said as any other such shortage.
std::unique_ptr<AnswerWatch> answerWatchOf(Firebird::IAttachment* attachment, int seconds)
{
    try {
        return std::make_unique<AnswerWatch>(attachment, std::chrono::seconds(seconds));
    } catch (const std::system_error& failure) {
        throw lackingMeans(failure.what());
    }
}

}  // namespace

std::optional<ConnectionAdvice> connectionFailureAdvice(const DbError& failure, const ConnectionSettings& settings)
{
    const std::string_view server = settings.server;
    const std::string_view databasePath = settings.database;
    const auto advice = [&](ConnectionCause cause) {
        return ConnectionAdvice(cause, std::string(databasePath), std::string(server));
    };
    // The client library takes a path only as UTF-8.
    if (const std::string shown = validUtf8(databasePath); shown != databasePath) {
        ConnectionAdvice pathNotUtf8 = advice(ConnectionCause::pathNotUtf8);
        pathNotUtf8.database = shown;
        return pathNotUtf8;
    }
    if (processLackedMeans(failure)) return advice(ConnectionCause::processLackedMeans);
    if (failure.details().systemFailure == StatusDetails::SystemFailure::tooManyOpenFiles) {
        ConnectionAdvice tooManyOpenFiles = advice(ConnectionCause::tooManyOpenFiles);
        tooManyOpenFiles.file = ioFile(failure);
        return tooManyOpenFiles;
    }
    // The engine loads the ICU library for character sets; only memory or a broken install keeps it from loading.
    if (mentions(failure, "ICU library")) return advice(ConnectionCause::characterSetsUnloaded);
    if (failure.has(isc_network_error)) return advice(ConnectionCause::serverUnreachable);
    if (failure.has(isc_connect_reject)) {
        ConnectionAdvice silent = advice(ConnectionCause::serverSilentAtConnect);
        silent.seconds = settings.connectTimeoutSeconds;
        return silent;
    }
    // Notepad saves a new file as quelvarn.conf.txt: no password reaches the server then.
    if (failure.has(isc_login) && settings.password.empty()) return advice(ConnectionCause::passwordNotGiven);
    if (failure.has(isc_login)) return advice(ConnectionCause::loginRefused);
    if (failure.has(isc_shutdown)) return advice(ConnectionCause::databaseShutDown);
    if (failure.has(isc_already_opened)) return advice(ConnectionCause::databaseOpenedElsewhere);
    if (failure.has(isc_unavailable) && server.empty()) {
        const EmbeddedEngine engine = embeddedEngine();
        if (engine == EmbeddedEngine::missing) return advice(ConnectionCause::embeddedEngineMissing);
        if (engine == EmbeddedEngine::failsToLoad) return advice(ConnectionCause::processLackedMeans);
        return advice(ConnectionCause::databaseNotOnThisMachine);
    }
    // The embedded engine opens the file for writing, even for a check.
    if (failure.has(isc_no_priv) && server.empty()) return advice(ConnectionCause::databaseNotWritable);
    // A file the embedded engine opened that is not the database: one of its locks.
    const std::string openedFile = ioFile(failure);
    const bool engineFile = failure.has(isc_io_open_err) && !openedFile.empty() && openedFile != databasePath;
    if ((failure.has(isc_sys_request) || failure.has(isc_lock_dir_access) || engineFile) && server.empty())
        return advice(ConnectionCause::lockFolderUnusable);
    // The window's rule: DIR and the file's name are joined as they stand.
    const std::string_view folder = settings.folder;
    if (failure.has(isc_io_open_err) && !folder.empty() && folder.back() != '/' && folder.back() != '\\') {
        ConnectionAdvice withoutSeparator = advice(ConnectionCause::folderWithoutSeparator);
        withoutSeparator.folder = folder;
        return withoutSeparator;
    }
    if (failure.has(isc_io_open_err)) return advice(ConnectionCause::databaseFileMissing);
    // Opened on this machine, what stands there can be told; a server's file, only that it is no database.
    std::optional<StandingThere> there = server.empty() ? noDatabaseAt(databasePath) : std::nullopt;
    if (!there && (failure.has(isc_bad_db_format) || failure.has(isc_io_read_err)))
        there = server.empty() ? StandingThere::otherFile : StandingThere::serverFile;
    if (there && (failure.has(isc_io_error) || failure.has(isc_bad_db_format))) {
        ConnectionAdvice noDatabase = advice(ConnectionCause::noDatabaseThere);
        noDatabase.there = *there;
        return noDatabase;
    }
    if (server.empty() && atOpenFilesLimit(databasePath)) return advice(ConnectionCause::tooManyOpenFiles);
    return std::nullopt;
}

int majorVersionInAnswer(const unsigned char* answer, std::size_t size)
{
    // The item, a 2-byte length, the count of texts, then the first text's length and text.
    if (size < 6 || answer[0] != isc_info_firebird_version) return 0;
    const std::size_t length = answer[4];
    if (5 + length > size) return 0;
    const std::string_view text(reinterpret_cast<const char*>(answer + 5), length);
    // The platform, a dash, the build's letter (V a release, T a test build, B a beta …), then the version.
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const std::size_t mark = text.find('-');
    if (mark == std::string_view::npos || mark + 2 >= text.size() || isDigit(text[mark + 1]) ||
        !isDigit(text[mark + 2]))
        return 0;
    int major = 0;
    for (std::size_t i = mark + 2; i < text.size() && isDigit(text[i]) && major < 1000; ++i)
        major = major * 10 + (text[i] - '0');
    return major;
}

std::string attachAddress(std::string_view server, std::string_view databasePath)
{
    if (server.empty()) return std::string(databasePath);
    return std::string(server) + ":" + std::string(databasePath);
}

Connection::Connection() = default;

Connection::~Connection() = default;

bool Connection::connected() const
{
    return session_ && session_->attachment;
}

Connection::Session& Connection::session()
{
    if (!connected()) throw DbError(std::string(dataLayerTags) + "connection is not open");
    return *session_;
}

void Connection::close()
{
    session_.reset();
}

void Connection::open(ConnectionSettings settings)
{
    attach(std::move(settings), [](fb::Provider& provider, fb::ThrowingStatus& status, const std::string& address,
                                   Firebird::IXpbBuilder& dpb) {
        return provider->attachDatabase(&status, address.c_str(), dpb.getBufferLength(&status), dpb.getBuffer(&status));
    });
}

void Connection::create(ConnectionSettings settings)
{
    attach(std::move(settings), [](fb::Provider& provider, fb::ThrowingStatus& status, const std::string& address,
                                   Firebird::IXpbBuilder& dpb) {
        dpb.insertInt(&status, isc_dpb_force_write, 0);
        return provider->createDatabase(&status, address.c_str(), dpb.getBufferLength(&status), dpb.getBuffer(&status));
    });
}

void Connection::drop()
{
    session().attachment.finish<fb::DropDatabase>();
    close();
}

template <class Attach>
void Connection::attach(ConnectionSettings settings, Attach attachWith)
{
    close();
    settings_ = std::move(settings);
    const BusyScope busy(*this);
    const std::string address = attachAddress(settings_.server, settings_.database);
    auto session = std::make_unique<Session>();
    if (settings_.server.empty() && !roomForEmbeddedEngine())
        throw lackingMeans("too little memory left to start the embedded engine");
    try {
        fb::translated([&] {
            fb::ThrowingStatus status;
            session->provider = fb::Provider(fb::master()->getDispatcher());
            fb::DisposablePtr<Firebird::IXpbBuilder> dpb(
                fb::master()->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
            // The file name and every string of ours are UTF-8, whatever the system's code page.
            dpb->insertTag(&status, isc_dpb_utf8_filename);
            dpb->insertString(&status, isc_dpb_user_name, settings_.user.c_str());
            // Text arrives in UTF-8 whatever its column's character set (WIN1252,
            // ISO8859_1 …); only a column without one (NONE) passes its bytes as stored.
            dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
            // Without a password of our own the client library's conventions apply
            // (ISC_PASSWORD; the embedded engine asks for none).
            if (!settings_.password.empty())
                dpb->insertString(&status, isc_dpb_password, settings_.password.reveal().c_str());
            if (settings_.connectTimeoutSeconds > 0)
                dpb->insertInt(&status, isc_dpb_connect_timeout, settings_.connectTimeoutSeconds);
            dpb->insertString(&status, isc_dpb_config, providersFor(settings_.server));
            const fb::Utf8ThreadLocale utf8;
            session->attachment = fb::Attachment(attachWith(session->provider, status, address, *dpb));
            if (!settings_.server.empty() && settings_.answerTimeoutSeconds > 0)
                session->answers = answerWatchOf(session->attachment.get(), settings_.answerTimeoutSeconds);
            serverMajorVersion_ = serverMajorVersionOf(session->attachment.get(), status);
            sqlDialect_ = numberOf(session->attachment.get(), isc_info_db_sql_dialect, status);
        });
    } catch (DbError& failure) {
        if (auto advice = connectionFailureAdvice(failure, settings_)) failure.setAdvice(std::move(*advice));
        throw;
    }
    session_ = std::move(session);
}

BusyScope::BusyScope(const Connection& connection) : handler_(connection.busyHandler_)
{
    if (handler_) handler_(true);
}

BusyScope::~BusyScope()
{
    if (handler_) handler_(false);
}

}  // namespace qv::db
